#pragma once

#include <sys/types.h>

// The web engine's sandbox, which cannot run in a process of root.
namespace WebEngineSandbox {

// Logged once when the sandbox is turned off.
inline constexpr const char* kRootSandboxOffLine =
    "Running as root: the web engine's sandbox is off for this process";

// For a process of root (`effectiveUserId` 0) turns the web engine's sandbox off through
// QTWEBENGINE_DISABLE_SANDBOX, with one warning line; for anyone else changes nothing. Call it
// before the web engine starts. Returns whether it turned the sandbox off.
bool turnOffForRoot(uid_t effectiveUserId);

} // namespace WebEngineSandbox
