#pragma once

#include <QString>
#include <memory>

namespace spdlog::sinks {
class sink;
}

enum class LogLevel { Verbose, Debug, Info, Warning, Error };

// The process-wide leveled logger. Every level passes. Lines are handed to the sinks on the
// logging thread in the order they were logged; an error line is written before its call returns,
// so it reaches the disk even if the process dies right after. Lines logged before the first sink
// is added (up to 1000) are handed to the sinks added before the next line is written, so start-up
// messages that come before the log set-up are not lost.
namespace Log {

void write(LogLevel level, const QString& message);

inline void error(const QString& message) {
    write(LogLevel::Error, message);
}
inline void warning(const QString& message) {
    write(LogLevel::Warning, message);
}
inline void info(const QString& message) {
    write(LogLevel::Info, message);
}
inline void debug(const QString& message) {
    write(LogLevel::Debug, message);
}
inline void verbose(const QString& message) {
    write(LogLevel::Verbose, message);
}

using SinkPtr = std::shared_ptr<spdlog::sinks::sink>;

void addSink(const SinkPtr& sink);
void removeSink(const SinkPtr& sink);

// Blocks until every line logged before the call has been written and the sinks are flushed.
void flush();

} // namespace Log
