/*
 * Turns the web engine's sandbox off through an environment variable only when the effective user
 * is root, logging one warning.
 */
#include "web/WebEngineSandbox.h"

#include "platform/Log.h"

#include <QtGlobal>

namespace WebEngineSandbox {

bool turnOffForRoot(uid_t effectiveUserId) {
    if (effectiveUserId != 0) {
        return false;
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    Log::warning(QString::fromLatin1(kRootSandboxOffLine));
    return true;
}

} // namespace WebEngineSandbox
