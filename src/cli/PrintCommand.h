#pragma once

#include <QStringList>
#include <QTextStream>

// `quillary-cli print-settings set|show ...` (`args` after "print-settings") and
// `quillary-cli print IMAGE` (`args` after "print").
// Return the process exit status: 0 done, 1 the work failed, 2 bad arguments.
int runPrintSettingsCommand(const QStringList& args, QTextStream& out, QTextStream& err);
int runPrintCommand(const QStringList& args, QTextStream& out, QTextStream& err);
