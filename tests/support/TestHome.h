#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

// A fresh, empty home for one test: HOME and the XDG folders point into a temporary folder for
// the object's lifetime, and the standard settings store follows them.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    QString path() const { return dir_.path(); }
    // A path below the home.
    QString file(const QString& relative) const { return dir_.filePath(relative); }

private:
    QTemporaryDir dir_;
    QMap<QByteArray, QByteArray> saved_;
    QList<QByteArray> unset_;
};
