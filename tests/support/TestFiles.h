#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Writes `bytes` to `path`, creating the missing parent folders.
bool writeFile(const QString& path, const QByteArray& bytes);
// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Sets the file's access and modification times to `date` (whole seconds).
bool setModified(const QString& path, const QDateTime& date);
