#pragma once

#include "platform/RollingFileSink.h"

#include <QString>
#include <memory>

// The process's log destinations. Each is added once per process; later calls change nothing.
namespace Logging {

// Lines on stderr as "yyyy-MM-dd HH:mm:ss:SSS <processName>[<pid>:<thread id>] <message>".
void addConsoleLogger(const QString& processName);

// The process-wide file logger: rolling log files named "<prefix> <creation time>.log" in
// `directory`. Crash reports go to its current file. Returns the existing one when called again.
std::shared_ptr<RollingFileSink> addFileLogger(const QString& directory, const QString& prefix);

// The process-wide file logger; null until addFileLogger is called.
std::shared_ptr<RollingFileSink> fileLogger();

} // namespace Logging
