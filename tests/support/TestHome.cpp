/*
 * Points HOME and the XDG variables into the object's temporary folder, then restores each one
 * afterwards, either to its earlier value or to unset. The standard settings store is reloaded
 * after each switch, so it reads from whichever home is current.
 */
#include "support/TestHome.h"

#include "platform/UserDefaults.h"

#include <QDir>

namespace {
// Lists every variable the constructor sets or removes, so the destructor can put each one back.
const QList<QByteArray> kVariables = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                      "XDG_STATE_HOME", "XDG_CACHE_HOME",  "XDG_PICTURES_DIR",
                                      "XDG_RUNTIME_DIR"};
}

TestHome::TestHome() {
    for (const QByteArray& name : kVariables) {
        if (qEnvironmentVariableIsSet(name.constData())) {
            saved_.insert(name, qgetenv(name.constData()));
        } else {
            unset_.append(name);
        }
    }
    const QString home = dir_.path();
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + "/.local/state"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + "/.cache"));
    qunsetenv("XDG_PICTURES_DIR");
    QDir().mkpath(home + "/.config");
    // Qt wants a private runtime folder and complains on stderr without one.
    const QString runtime = home + "/.runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // Runs last, once every variable points into the temporary home.
    UserDefaults::reloadStandard();
}

TestHome::~TestHome() {
    // The body runs before the member folder is deleted, so the variables are restored while it
    // still exists. The closing reload moves the settings store off the temporary home.
    for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
        qputenv(it.key().constData(), it.value());
    }
    for (const QByteArray& name : unset_) {
        qunsetenv(name.constData());
    }
    UserDefaults::reloadStandard();
}
