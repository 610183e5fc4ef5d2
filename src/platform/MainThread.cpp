#include "platform/MainThread.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <deque>
#include <mutex>

namespace {

const char* const kNoApplicationMessage = "MainThread - no application, work is dropped";

// Work waiting for the main thread. It is handed over under a lock of ours rather than inside
// Qt's event, whose queue the thread checker cannot see.
struct Pending {
    std::function<void()> work;
    int delayMs = 0;
};

std::mutex& pendingMutex() {
    static std::mutex mutex;
    return mutex;
}

std::deque<Pending>& pending() {
    static std::deque<Pending> queue;
    return queue;
}

void runOldest() {
    Pending next;
    {
        const std::lock_guard lock(pendingMutex());
        if (pending().empty()) {
            return;
        }
        next = std::move(pending().front());
        pending().pop_front();
    }
    if (next.delayMs <= 0) {
        next.work();
        return;
    }
    QTimer::singleShot(next.delayMs, QCoreApplication::instance(), std::move(next.work));
}

} // namespace

namespace MainThread {

bool isCurrent() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void post(std::function<void()> work, int delayMs) {
    if (!work) {
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        Log::warning(QString::fromLatin1(kNoApplicationMessage));
        return;
    }
    {
        const std::lock_guard lock(pendingMutex());
        pending().push_back(Pending{std::move(work), delayMs});
    }
    // One queued call per posted piece of work; each takes the oldest, so the order is kept.
    QMetaObject::invokeMethod(
        app, [] { runOldest(); }, Qt::QueuedConnection);
}

} // namespace MainThread
