#pragma once

#include "print/ImagePrinter.h"
#include "print/PrintSetup.h"

#include <QObject>
#include <QString>
#include <deque>

class OperationQueue;
struct Notification;

// The application's printing: observes kPrintCodeNotification from the moment it is created,
// forwards each request through the print operations queue to the main thread and prints the
// image there with the stored settings, running the print setup first when none are stored.
// Prints and set-ups run one at a time: a request that arrives while one is under way (the
// setup's dialog runs its own event loop) waits for it.
class PrintController : public QObject {
    Q_OBJECT
public:
    // `printOperationsQueue` must outlive the controller.
    explicit PrintController(OperationQueue& printOperationsQueue, PrintSetup setup = PrintSetup(),
                             ImagePrinter::PrintFunction print = ImagePrinter::printImage,
                             QObject* parent = nullptr);
    ~PrintController() override;

    // Observer of kPrintCodeNotification; any thread.
    void printImageNotificationDidReceived(const Notification& notification);
    // Prints one print image; main thread only.
    PrintResult prinImageFromURL(const QString& path);
    // Runs the print setup; main thread only.
    PrintSetup::Outcome showPrintSetup();
    // The print settings window's "Printer setup…" button.
    void printSettingsInsideButtonDidClicked();

Q_SIGNALS:
    // The operator saved new print settings.
    void printSettingsChanged();

private:
    void enqueueOnMainThread(const QString& path);
    PrintResult printNow(const QString& path);
    PrintSetup::Outcome runSetup();
    // Runs `work` as the one print or setup under way; the outermost run then prints what was
    // requested meanwhile.
    template <typename Work> auto exclusively(Work work);

    OperationQueue& printOperationsQueue_;
    PrintSetup setup_;
    ImagePrinter::PrintFunction print_;
    std::deque<QString> pending_;
    bool busy_ = false;
};
