#pragma once

#include "support/SendGrid.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// The window that mails the combined log file to the support desk. It has two faces: the form
// (an e-mail address, Send and Cancel) and, after a successful send, the thank-you text with an
// OK button. Every opening shows the form again. Each Send builds the log file afresh and mails
// it on a worker thread, so the window stays responsive; the outcome comes back on the main
// thread. The controller waits for that worker when it goes. Main thread only.
class SendDebugLogWindowController : public QObject {
    Q_OBJECT
public:
    // Builds the file a send attaches and gives its path; std::nullopt when it could not be
    // written, and the mail then goes without it. Called on the worker thread of every send.
    using LogFileSource = std::function<std::optional<QString>()>;

    SendDebugLogWindowController();
    // Waits for a send under way, which ends by its time-out at the latest.
    ~SendDebugLogWindowController() override;

    QWidget* window() const { return window_.get(); }

    // Shows the window in front with the form: no thank-you text, no OK button, nothing spinning.
    void showWindow();
    void closeWindow();
    // Sends the combined log file with a new case id to the support desk, replies going to the
    // address as typed. Ignored while a send is under way.
    void sendDebugLog();
    bool isSending() const { return sending_; }

    // The combined log file of this process unless set; an empty source restores that.
    void setLogFileSource(LogFileSource source);
    // The file the last finished send attached; empty before it and when none was written.
    QString logFilePath() const { return logFilePath_; }
    // The time one send may take; 30 seconds unless set.
    void setSendTimeoutMs(int milliseconds) { sendTimeoutMs_ = milliseconds; }

    QLineEdit* emailInputField() const { return emailInputField_; }
    QWidget* wrapperView() const { return wrapperView_; }
    QLabel* statusTextField() const { return statusTextField_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* sendButton() const { return sendButton_; }
    QProgressBar* progressIndicator() const { return progressIndicator_; }
    bool isProgressIndicatorAnimating() const;

Q_SIGNALS:
    // A send ended, after the window shows its outcome.
    void sendFinished(bool sent, const QString& caseId);

private:
    void startProgressIndicator();
    void stopProgressIndicator();
    void finishSending(bool sent, const QString& caseId, const QString& failureText,
                       const QString& logFilePath);

    std::unique_ptr<QWidget> window_;
    QLineEdit* emailInputField_ = nullptr;
    QWidget* wrapperView_ = nullptr;
    QLabel* statusTextField_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QProgressBar* progressIndicator_ = nullptr;
    LogFileSource logFileSource_;
    QString logFilePath_;
    int sendTimeoutMs_ = SendGrid::kDefaultTimeoutMs;
    bool sending_ = false;
    // The worker of the last send; joined before the next one starts and on destruction.
    std::thread sender_;
};
