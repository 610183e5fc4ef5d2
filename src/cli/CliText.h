#pragma once

#include <QString>

// Text that came from files, archives or services, made safe to print as part of one line on a
// terminal: every control character (line breaks, escapes) becomes "?".
QString oneLine(const QString& text);
