#pragma once

#include <QStringList>
#include <QTextStream>

// `quillary-cli settings list|get|set|delete ...`. `args` holds the words after "settings".
// Returns the process exit status: 0 done, 1 key absent, 2 bad arguments or value.
int runSettingsCommand(const QStringList& args, QTextStream& out, QTextStream& err);
