/*
 * Keeps at most one console sink and one file sink per process and registers each with Log once.
 * gMutex makes concurrent first calls create only one of each, and later calls return early.
 */
#include "platform/LoggingSetup.h"

#include "platform/CrashHandler.h"
#include "platform/Log.h"

#include <mutex>
#include <spdlog/sinks/stdout_sinks.h>

namespace {

std::mutex gMutex;
std::shared_ptr<spdlog::sinks::sink> gConsoleSink;
std::shared_ptr<RollingFileSink> gFileSink;

} // namespace

namespace Logging {

void addConsoleLogger(const QString& processName) {
    std::lock_guard lock(gMutex);
    if (gConsoleSink) {
        return;
    }
    QString name = processName;
    name.replace(QLatin1Char('%'), QLatin1String("%%"));
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    // '%' in the name is doubled so that spdlog's pattern prints it literally: "a%b" becomes
    // "a%%b", which prints "a%b".
    sink->set_pattern("%Y-%m-%d %H:%M:%S:%e " + name.toStdString() + "[%P:%t] %v");
    gConsoleSink = sink;
    Log::addSink(gConsoleSink);
}

std::shared_ptr<RollingFileSink> addFileLogger(const QString& directory, const QString& prefix) {
    std::lock_guard lock(gMutex);
    if (gFileSink) {
        return gFileSink;
    }
    gFileSink = std::make_shared<RollingFileSink>(directory, prefix);
    // Hands setCrashLogFilePath to the sink as its file-opened handler.
    gFileSink->setFileOpenedHandler(setCrashLogFilePath);
    Log::addSink(gFileSink);
    return gFileSink;
}

std::shared_ptr<RollingFileSink> fileLogger() {
    std::lock_guard lock(gMutex);
    return gFileSink;
}

} // namespace Logging
