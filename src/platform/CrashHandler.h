#pragma once

#include <QString>

// Reports a crash before the process dies: on SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT a line
// "Fatal signal <number> (<name>) - backtrace:" and the backtrace go to the current log file and
// to stderr, and the process then dies of the signal as it would have without the handler. An
// uncaught exception is reported with one line and ends in abort(). Stack overflows on the
// installing thread are reported too (the handler runs on its own stack there).
void installCrashHandler();

// The log file crash reports are appended to (empty: none). The file logger keeps it current.
void setCrashLogFilePath(const QString& path);
