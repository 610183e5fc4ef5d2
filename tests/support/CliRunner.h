#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

struct CliResult {
    int status = -1; // -1: the tool crashed or did not finish
    QString out;
    QString err;
};

// Runs the real quillary-cli with the test's environment plus `environment`, and a private
// runtime folder so Qt has nothing to warn about on stderr.
CliResult runCli(const QStringList& arguments, const QMap<QString, QString>& environment = {});
