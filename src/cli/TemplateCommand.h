#pragma once

#include <QStringList>
#include <QTextStream>

// `quillary-cli template dump|resave ...`. `args` holds the words after "template".
// Returns the process exit status: 0 done, 1 no valid template or the save failed, 2 bad arguments.
int runTemplateCommand(const QStringList& args, QTextStream& out, QTextStream& err);
