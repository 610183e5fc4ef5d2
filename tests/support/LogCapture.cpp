/*
 * Plugs an extra spdlog sink into the application's Log for as long as the object lives. Each
 * message is stored as "<level>: <text>". Every reader and clear() flushes Log first, so queued
 * lines land in the sink before they are read or discarded. messages() and contains() work on the
 * text after the level prefix.
 */
#include "support/LogCapture.h"

#include "platform/Log.h"

#include <mutex>
#include <spdlog/sinks/base_sink.h>

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
public:
    QStringList lines() {
        // base_sink takes the same mutex_ around sink_it_, so reads here never interleave with an
        // append.
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        // Indexed by spdlog's level order (trace, debug, info, warn, err, critical, off), so
        // critical is reported as "error".
        static const char* const names[] = {"verbose", "debug", "info",   "warning",
                                            "error",   "error", "verbose"};
        const QString text = QString::fromUtf8(message.payload.data(),
                                               static_cast<qsizetype>(message.payload.size()));
        lines_.append(QString::fromLatin1(names[message.level]) + ": " + text);
    }
    void flush_() override {}

private:
    QStringList lines_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
    // Lines still queued from earlier work belong to nobody here.
    Log::flush();
    Log::addSink(sink_);
}

LogCapture::~LogCapture() {
    Log::removeSink(sink_);
}

QStringList LogCapture::lines() const {
    Log::flush();
    return sink_->lines();
}

std::vector<std::string> LogCapture::printableLines() const {
    std::vector<std::string> result;
    for (const QString& line : lines()) {
        result.push_back(line.toStdString());
    }
    return result;
}

QStringList LogCapture::messages() const {
    QStringList result;
    for (const QString& line : lines()) {
        // section keeps everything after the first ": ", so "error: bad: x" yields "bad: x".
        result.append(line.section(": ", 1));
    }
    return result;
}

bool LogCapture::contains(const QString& message) const {
    // An entry matches only when the whole message equals `message`; partial text does not count.
    return messages().contains(message);
}

void LogCapture::clear() {
    Log::flush();
    // The flush comes first so lines still pending cannot arrive just after the clear.
    sink_->clear();
}
