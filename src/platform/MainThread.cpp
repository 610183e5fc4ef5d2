#include "platform/MainThread.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <mutex>

namespace {

const char* const kNoApplicationMessage = "MainThread - no application, work is dropped";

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
    QMetaObject::invokeMethod(
        app,
        [work = std::move(work), delayMs] {
            if (delayMs <= 0) {
                work();
                return;
            }
            QTimer::singleShot(delayMs, QCoreApplication::instance(), work);
        },
        Qt::QueuedConnection);
}

void runAndWait(const std::function<void()>& work) {
    if (!work) {
        return;
    }
    if (isCurrent()) {
        work();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        Log::warning(QString::fromLatin1(kNoApplicationMessage));
        return;
    }
    // Waits on our own lock rather than a blocking queued call, so the hand-over back to this
    // thread is visible to the thread checker (Qt's internal semaphore is not).
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    QMetaObject::invokeMethod(
        app,
        [&] {
            work();
            const std::lock_guard lock(mutex);
            done = true;
            finished.notify_one();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(mutex);
    finished.wait(lock, [&done] { return done; });
}

} // namespace MainThread
