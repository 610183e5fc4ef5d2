/*
 * Computes the user's and the application's folders. xdgFolder() uses an XDG variable only if it
 * holds an absolute path, and otherwise falls back to a folder under home. resourcesDirectory()
 * finds the program's folder from Qt, or from /proc/self/exe when there is no application. It then
 * tries the installed share location before a resources folder beside the program.
 */
#include "platform/Paths.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <mutex>

namespace {

QString homeDirectory() {
    return QDir::homePath();
}

// Example: XDG_CONFIG_HOME="cfg" is relative and gives $HOME/.config, while "/tmp/x/" is cleaned
// to "/tmp/x".
QString xdgFolder(const char* variable, const QString& fallbackBelowHome) {
    const QString value = qEnvironmentVariable(variable);
    // The XDG rules ignore relative paths.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    return QDir::cleanPath(homeDirectory() + "/" + fallbackBelowHome);
}

// Where an installed program's shipped files are: `<prefix>/share/quillary` for `<prefix>/bin`.
QString installedResources(const QString& applicationDir) {
    return QDir::cleanPath(applicationDir + "/../share/quillary");
}

} // namespace

namespace Paths {

QString picturesDirectory() {
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    // An empty list or an empty first entry falls back to ~/Pictures.
    if (!folders.isEmpty() && !folders.first().isEmpty()) {
        return folders.first();
    }
    return homeDirectory() + "/Pictures";
}

QString configDirectory() {
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

QString applicationSupportDirectory() {
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

QString logsDirectory(const QString& processName) {
    return xdgFolder("XDG_STATE_HOME", ".local/state") + "/quillary/Logs/" + processName;
}

QString resourcesDirectoryFor(const QString& applicationDir) {
    // The installed location is tried first, so it wins when both folders exist.
    for (const QString& candidate :
         {installedResources(applicationDir), QDir::cleanPath(applicationDir + "/resources")}) {
        if (QFileInfo(candidate).isDir()) {
            return candidate;
        }
    }
    return QString();
}

QString resourcesDirectory() {
    // canonicalPath resolves the /proc link to the real executable's folder.
    const QString applicationDir =
        QCoreApplication::instance() != nullptr
            ? QCoreApplication::applicationDirPath()
            : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QString found = resourcesDirectoryFor(applicationDir);
    if (!found.isEmpty()) {
        return found;
    }
    static std::once_flag reported;
    // Reports only the first miss per process; later misses still return the installed path
    // without a log line.
    std::call_once(reported, [&applicationDir] {
        Log::error(QStringLiteral("No resources found: neither %1 nor %2 is a folder")
                       .arg(installedResources(applicationDir), applicationDir + "/resources"));
    });
    return installedResources(applicationDir);
}

QString processName() {
    if (QCoreApplication::instance() != nullptr) {
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        if (!name.isEmpty()) {
            return name;
        }
    }
    return QStringLiteral("quillary");
}

bool isSingleFileName(const QString& name) {
    // QChar(0) rejects an embedded NUL.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace Paths
