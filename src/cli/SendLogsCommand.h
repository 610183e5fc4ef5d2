#pragma once

#include <QStringList>
#include <QTextStream>

// `quillary-cli send-logs ...`. `args` holds the words after "send-logs".
// Returns the process exit status: 0 done, 1 the work failed, 2 bad arguments.
int runSendLogsCommand(const QStringList& args, QTextStream& out, QTextStream& err);
