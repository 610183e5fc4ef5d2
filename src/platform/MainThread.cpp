#include "platform/MainThread.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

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

} // namespace MainThread
