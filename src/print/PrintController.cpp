/*
 * Turns print notifications into prints on the main thread, one at a time. A notification is
 * delivered on the posting thread and becomes an operation on the print operations queue, which
 * posts the path to the main thread. There, enqueueOnMainThread either prints it or, when a print
 * or setup is under way, appends it to pending_. exclusively() marks its work with busy_ and, when
 * it is the outermost run, drains pending_ before clearing the flag.
 */
#include "print/PrintController.h"

#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "print/PrintInfo.h"

#include <QPointer>

PrintController::PrintController(OperationQueue& printOperationsQueue, PrintSetup setup,
                                 ImagePrinter::PrintFunction print, QObject* parent)
    : QObject(parent), printOperationsQueue_(printOperationsQueue), setup_(std::move(setup)),
      print_(std::move(print)) {
    NotificationCenter::defaultCenter().addObserver(
        kPrintCodeNotification, nullptr, this, NotificationCenter::Delivery::PostingThread,
        [this](const Notification& notification) {
            printImageNotificationDidReceived(notification);
        });
}

PrintController::~PrintController() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void PrintController::printImageNotificationDidReceived(const Notification& notification) {
    const QString path = notification.userInfo.value(kUrlOfImageToPrintKey).toString();
    // The posted call may run after the controller has been destroyed; the QPointer turns it into
    // a no-op then.
    const QPointer<PrintController> controller(this);
    printOperationsQueue_.addOperation([controller, path](const Operation&) {
        MainThread::post([controller, path] {
            if (controller) {
                controller->enqueueOnMainThread(path);
            }
        });
    });
}

template <typename Work> auto PrintController::exclusively(Work work) {
    // A nested call, such as showPrintSetup reached while a print's dialog is open, runs its work
    // directly and leaves the draining to the outermost run.
    const bool outermost = !busy_;
    busy_ = true;
    const auto result = work();
    if (outermost) {
        // Example: print A opens the setup dialog, and its event loop delivers B and C. Both wait
        // in pending_ and are printed in order after A, and a request arriving during B's own
        // dialog joins the queue and is printed too. Only A's result is returned.
        while (!pending_.empty()) {
            const QString next = pending_.front();
            pending_.pop_front();
            printNow(next);
        }
        busy_ = false;
    }
    return result;
}

void PrintController::enqueueOnMainThread(const QString& path) {
    if (busy_) {
        pending_.push_back(path);
        return;
    }
    prinImageFromURL(path);
}

PrintResult PrintController::prinImageFromURL(const QString& path) {
    return exclusively([this, &path] { return printNow(path); });
}

PrintSetup::Outcome PrintController::showPrintSetup() {
    return exclusively([this] { return runSetup(); });
}

void PrintController::printSettingsInsideButtonDidClicked() {
    showPrintSetup();
}

PrintResult PrintController::printNow(const QString& path) {
    // Calls runSetup rather than showPrintSetup because printNow already runs with busy_ set,
    // either inside exclusively or in its draining loop.
    return ImagePrinter::printImageFile(
        path, [this] { runSetup(); }, print_);
}

PrintSetup::Outcome PrintController::runSetup() {
    const PrintSetup::Outcome outcome = setup_.showPrintSetup();
    // Only a Saved outcome emits printSettingsChanged; any other outcome returns quietly.
    if (outcome == PrintSetup::Outcome::Saved) {
        Q_EMIT printSettingsChanged();
    }
    return outcome;
}
