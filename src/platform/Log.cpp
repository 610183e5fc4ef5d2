/*
 * Routes log lines from any thread through one background writer thread into spdlog sinks. write()
 * stamps each line on the calling thread and enqueues it with a sequence number. The worker swaps
 * out the whole queue, writes each line to every sink, then advances writtenCount_ so that
 * waitFor() callers wake. mutex_ guards the queue and counters, and sinksMutex_ guards the sinks
 * and the early-line buffer, so loggers never wait on a slow sink just to enqueue. Lines logged
 * before any sink exists are buffered and replayed when sinks are added.
 */
#include "platform/Log.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <spdlog/details/log_msg.h>
#include <spdlog/details/os.h>
#include <spdlog/sinks/sink.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Maps the five levels onto spdlog's. The final return catches a value outside the enumerators,
// such as a cast integer, and logs it as info.
spdlog::level::level_enum toSpdlog(LogLevel level) {
    switch (level) {
    case LogLevel::Verbose:
        return spdlog::level::trace;
    case LogLevel::Debug:
        return spdlog::level::debug;
    case LogLevel::Info:
        return spdlog::level::info;
    case LogLevel::Warning:
        return spdlog::level::warn;
    case LogLevel::Error:
        return spdlog::level::err;
    }
    return spdlog::level::info;
}

// Captured on the calling thread, so the written line carries the caller's time and thread id
// rather than the writer thread's.
struct Line {
    spdlog::log_clock::time_point time;
    size_t threadId = 0;
    spdlog::level::level_enum level = spdlog::level::info;
    std::string text;
};

// One writer thread drains the queue into the sinks. Sequence numbers let a caller wait until
// its own line is written.
class Dispatcher {
public:
    // worker_ is the last member, so every other member is constructed before run() starts.
    Dispatcher() : worker_([this] { run(); }) {}

    // stopping_ is set under the lock, so the worker cannot miss the wake-up. run() writes
    // anything still queued before it returns, so join() waits for those writes.
    ~Dispatcher() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    // The replay runs under sinksMutex_, which writeToSinks also takes, so no live line reaches
    // this sink before the early ones. early_ is kept here and cleared only when the worker next
    // writes, so every sink added before then gets the replay.
    void addSink(const Log::SinkPtr& sink) {
        std::lock_guard lock(sinksMutex_);
        sinks_.push_back(sink);
        for (const Line& line : early_) {
            writeTo(*sink, line);
        }
    }

    // Flushes first, so lines logged before the removal still reach this sink.
    void removeSink(const Log::SinkPtr& sink) {
        flush();
        std::lock_guard lock(sinksMutex_);
        sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
    }

    // Sequences start at 1: the first line gets 1, and waitFor(1) returns once writtenCount_
    // reaches 1.
    uint64_t enqueue(Line line) {
        uint64_t sequence = 0;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(line));
            sequence = ++enqueued_;
        }
        wake_.notify_all();
        return sequence;
    }

    // Lines are written in order and the count grows by whole batches, so reaching `sequence`
    // means this line and all earlier ones are written. Example: with 5 enqueued and a batch of 3
    // done, waitFor(5) blocks until the next batch adds 2.
    void waitFor(uint64_t sequence) {
        std::unique_lock lock(mutex_);
        written_.wait(lock, [&] { return writtenCount_ >= sequence; });
    }

    // Snapshots enqueued_, so only lines logged before the call are waited for.
    void flush() {
        uint64_t sequence = 0;
        {
            std::lock_guard lock(mutex_);
            sequence = enqueued_;
        }
        waitFor(sequence);
        std::lock_guard lock(sinksMutex_);
        for (const auto& sink : sinks_) {
            sink->flush();
        }
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Returns only with an empty queue, so lines queued at shutdown are still written.
            if (queue_.empty() && stopping_) {
                return;
            }
            // The lock is released while the sinks write, so other threads can keep enqueuing.
            std::deque<Line> batch;
            batch.swap(queue_);
            lock.unlock();
            bool wroteError = false;
            for (const Line& line : batch) {
                writeToSinks(line);
                // Sinks are flushed before writtenCount_ advances, so an error caller waiting in
                // write() returns only after the flush.
                wroteError = wroteError || line.level >= spdlog::level::err;
            }
            if (wroteError) {
                flushSinks();
            }
            lock.lock();
            writtenCount_ += batch.size();
            written_.notify_all();
        }
    }

    void writeToSinks(const Line& line) {
        std::lock_guard lock(sinksMutex_);
        if (sinks_.empty()) {
            // Start-up logs before its sinks exist; keep those lines for the first sinks.
            if (!sawSink_) {
                early_.push_back(line);
                // Keeps the newest 1000: the 1001st line pushes out the first.
                if (early_.size() > kMaxEarlyLines) {
                    early_.pop_front();
                }
            }
            return;
        }
        // From here on, lines logged while no sink is attached are dropped rather than buffered.
        sawSink_ = true;
        early_.clear();
        for (const auto& sink : sinks_) {
            writeTo(*sink, line);
        }
    }

    // Uses an empty source location and logger name, and replaces the writer's thread id with the
    // caller's.
    static void writeTo(spdlog::sinks::sink& sink, const Line& line) {
        spdlog::details::log_msg message(line.time, spdlog::source_loc{}, spdlog::string_view_t{},
                                         line.level, line.text);
        message.thread_id = line.threadId;
        try {
            sink.log(message);
        } catch (const std::exception& failure) {
            // A sink that cannot write (a full disk, say) must not take the others down.
            std::fprintf(stderr, "log sink failed: %s\n", failure.what());
        }
    }

    void flushSinks() {
        std::lock_guard lock(sinksMutex_);
        for (const auto& sink : sinks_) {
            try {
                sink->flush();
            } catch (const std::exception& failure) {
                std::fprintf(stderr, "log sink failed to flush: %s\n", failure.what());
            }
        }
    }

    // Guards queue_, enqueued_, writtenCount_ and stopping_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::deque<Line> queue_;
    uint64_t enqueued_ = 0;
    uint64_t writtenCount_ = 0;
    bool stopping_ = false;

    static constexpr size_t kMaxEarlyLines = 1000;
    // Guards sinks_, early_ and sawSink_.
    std::mutex sinksMutex_;
    std::vector<Log::SinkPtr> sinks_;
    std::deque<Line> early_;
    bool sawSink_ = false;

    std::thread worker_;
};

Dispatcher& dispatcher() {
    // Never destroyed: worker threads may still log while static objects are torn down.
    static auto* instance = [] {
        auto* created = new Dispatcher;
        // Lines still queued when the program ends normally are written before it goes.
        std::atexit([] { dispatcher().flush(); });
        return created;
    }();
    return *instance;
}

} // namespace

namespace Log {

// Only Error waits. The wait covers both the write and the sink flush.
void write(LogLevel level, const QString& message) {
    Line line;
    line.time = spdlog::log_clock::now();
    line.threadId = spdlog::details::os::thread_id();
    line.level = toSpdlog(level);
    line.text = message.toStdString();
    const uint64_t sequence = dispatcher().enqueue(std::move(line));
    if (level == LogLevel::Error) {
        dispatcher().waitFor(sequence);
    }
}

void addSink(const SinkPtr& sink) {
    dispatcher().addSink(sink);
}

void removeSink(const SinkPtr& sink) {
    dispatcher().removeSink(sink);
}

void flush() {
    dispatcher().flush();
}

} // namespace Log
