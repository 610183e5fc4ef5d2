#pragma once

class UserDefaults;

// The defaults the application registers, each at its own time: anew at every start, never stored.

// MAX_ALLOWED_PRINTS 0: registered when the main window is set up.
void registerMainWindowDefaults(UserDefaults& defaults);
// NSApplicationCrashOnExceptions true and DOWNLOAD_TIMEOUT_SECONDS 20: registered at launch.
void registerLaunchDefaults(UserDefaults& defaults);
// All of them at once, for tools that have no launch sequence (the command line tool).
void registerApplicationDefaults(UserDefaults& defaults);
