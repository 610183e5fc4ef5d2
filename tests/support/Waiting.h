#pragma once

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Guard times: a broken test fails after them instead of hanging; a passing one never waits them.
inline constexpr std::chrono::milliseconds kTestGuardTime = std::chrono::seconds(20);

// Runs the event loop until `done` holds; false when the guard time passes first.
template <typename Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds guard = kTestGuardTime) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A one-shot latch between threads. It opens when destroyed, so nothing waits on it for ever.
class Gate {
public:
    ~Gate() { open(); }

    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

    // False when the guard time passed before the gate opened.
    bool wait(std::chrono::milliseconds guard = kTestGuardTime) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, guard, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};
