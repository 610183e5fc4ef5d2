/*
 * Keeps one process-wide presenter behind a mutex and routes each notice either to that presenter,
 * posted to the main thread, or to the log. setPresenter and present both reach the presenter only
 * through slot() under its mutex.
 */
#include "print/OperatorNotice.h"

#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

namespace {

// %1 is the message text; this format is used only for the logged fallback.
const char* const kLoggedNoticeMessage = "OperatorNotice - %1";

struct PresenterSlot {
    QMutex mutex;
    OperatorNotice::Presenter presenter;
};

// A function-local static is built on first use, and that initialisation is thread-safe in C++11
// and later.
PresenterSlot& slot() {
    static PresenterSlot instance;
    return instance;
}

} // namespace

void OperatorNotice::setPresenter(Presenter presenter) {
    QMutexLocker lock(&slot().mutex);
    slot().presenter = std::move(presenter);
}

void OperatorNotice::showError(const QString& message, double delaySeconds) {
    present(Kind::Error, message, delaySeconds);
}

void OperatorNotice::show(const QString& message, double delaySeconds) {
    present(Kind::Plain, message, delaySeconds);
}

void OperatorNotice::present(Kind kind, const QString& message, double delaySeconds) {
    // The presenter is copied under the lock and used outside it, so the lock is never held while
    // posting or presenting.
    Presenter presenter;
    {
        QMutexLocker lock(&slot().mutex);
        presenter = slot().presenter;
    }
    // Without a presenter or an application object there is nothing to post to, so the notice is
    // logged at once, and errors are logged as warnings.
    if (!presenter || QCoreApplication::instance() == nullptr) {
        const QString line = QString::fromLatin1(kLoggedNoticeMessage).arg(message);
        if (kind == Kind::Error) {
            Log::warning(line);
        } else {
            Log::info(line);
        }
        return;
    }
    MainThread::post([presenter = std::move(presenter), kind, message, delaySeconds] {
        presenter(kind, message, delaySeconds);
    });
}
