#pragma once

#include <QStringList>
#include <QTextStream>

// `quillary-cli compose ...`. `args` holds the words after "compose".
// Returns the process exit status: 0 done, 1 the work failed, 2 bad arguments.
int runComposeCommand(const QStringList& args, QTextStream& out, QTextStream& err);
