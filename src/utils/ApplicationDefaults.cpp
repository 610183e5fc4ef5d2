/*
 * Registers fallback settings on the given UserDefaults in two groups: one for the main window and
 * one for launch. registerApplicationDefaults applies both groups, the main-window group first.
 */
#include "utils/ApplicationDefaults.h"

#include "platform/UserDefaults.h"
#include "utils/SettingsKeys.h"

void registerMainWindowDefaults(UserDefaults& defaults) {
    defaults.registerDefaults({{SettingsKeys::MAX_ALLOWED_PRINTS, QVariant(qint64(0))}});
}

void registerLaunchDefaults(UserDefaults& defaults) {
    defaults.registerDefaults({
        {SettingsKeys::NSApplicationCrashOnExceptions, QVariant(true)},
        {SettingsKeys::DOWNLOAD_TIMEOUT_SECONDS,
         QVariant(qint64(SettingsKeys::kDefaultDownloadTimeoutSeconds))},
    });
}

void registerApplicationDefaults(UserDefaults& defaults) {
    registerMainWindowDefaults(defaults);
    registerLaunchDefaults(defaults);
}
