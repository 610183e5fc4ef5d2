#pragma once

#include <QStringList>
#include <QTextStream>

// `quillary-cli zip export|import ...`. `args` holds the words after "zip".
// Returns the process exit status: 0 done, 1 the archive failed, 2 bad arguments.
int runZipCommand(const QStringList& args, QTextStream& out, QTextStream& err);
