#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString homeDirectory() {
    return QDir::homePath();
}

QString xdgFolder(const char* variable, const QString& fallbackBelowHome) {
    const QString value = qEnvironmentVariable(variable);
    // The XDG rules ignore relative paths.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    return QDir::cleanPath(homeDirectory() + "/" + fallbackBelowHome);
}

} // namespace

namespace Paths {

QString picturesDirectory() {
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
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

QString resourcesDirectory() {
    if (QCoreApplication::instance() != nullptr) {
        const QString besideBinary = QCoreApplication::applicationDirPath() + "/resources";
        if (QFileInfo(besideBinary).isDir()) {
            return besideBinary;
        }
    }
    return QStringLiteral(QUILLARY_SOURCE_RESOURCES);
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
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace Paths
