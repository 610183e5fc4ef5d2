#pragma once

#include <QString>

// The user's folders as the desktop defines them (XDG), read afresh at every call.
namespace Paths {

// The user's Pictures folder ($HOME/Pictures unless user-dirs.dirs says otherwise).
QString picturesDirectory();
// $XDG_CONFIG_HOME (default ~/.config).
QString configDirectory();
// $XDG_DATA_HOME (default ~/.local/share).
QString applicationSupportDirectory();
// $XDG_STATE_HOME/quillary/Logs/<processName> (default state home ~/.local/state).
QString logsDirectory(const QString& processName);
// The application's shipped files (templates, the bundled front end) for a program in the folder
// `applicationDir`: `<prefix>/share/quillary` for a program installed in `<prefix>/bin`, else
// `resources/` beside the program (a build folder links it to the source tree's). Empty when
// neither is there.
QString resourcesDirectoryFor(const QString& applicationDir);
// resourcesDirectoryFor the running program. When there are none, an error line names the folders
// looked in and the installed location is returned, so every read from it fails visibly.
QString resourcesDirectory();
// The running program's name ("quillary", "quillary-cli").
QString processName();
// Whether `name` is one path component that stays inside the folder it is joined to: not empty,
// not "." or "..", no "/" and no NUL.
bool isSingleFileName(const QString& name);

} // namespace Paths
