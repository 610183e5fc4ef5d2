/*
 * Provides a window that asks for an e-mail address and sends the process's recent debug log to
 * support. Send reads the address on the main thread and starts a worker thread. The worker builds
 * the log file through logFileSource_, sends it with DebugLog::sendLogFile and posts the outcome
 * back to the main thread. finishSending then either swaps the form for a thank-you text and an OK
 * button, or shows a short failure notice through the shared ProgressWindow while leaving the form
 * up for a retry. The sending_ flag keeps more than one send from running at a time and keeps Send
 * disabled until it ends.
 */
#include "support/SendDebugLogWindowController.h"

#include "platform/Log.h"
#include "platform/MainThread.h"
#include "support/DebugLog.h"
#include "support/ProgressWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <system_error>
#include <thread>

namespace {

// How long the failure notice stays.
constexpr double kFailureNoticeSeconds = 3;
const QString kCannotStartLine =
    QStringLiteral("SendDebugLogWindowController - can't start sending: %1");

} // namespace

// The window has no Qt parent and is owned by window_, so it goes away with the controller.
SendDebugLogWindowController::SendDebugLogWindowController()
    : window_(std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint)),
      logFileSource_(DebugLog::writeCombinedLogFileOfThisProcess) {
    QWidget* window = window_.get();
    window->setObjectName(QStringLiteral("SendDebugLogWindowController"));
    window->setWindowTitle(tr("Send Debug Log"));
    window->setMinimumWidth(440);

    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    wrapperView_ = new QWidget(window);
    wrapperView_->setObjectName(QStringLiteral("wrapperView"));
    auto* form = new QVBoxLayout(wrapperView_);
    form->setContentsMargins(0, 0, 0, 0);
    auto* explanation =
        new QLabel(tr("Enter your e-mail address to send the application's recent log files to "
                      "our support team."),
                   wrapperView_);
    explanation->setWordWrap(true);
    emailInputField_ = new QLineEdit(wrapperView_);
    emailInputField_->setObjectName(QStringLiteral("emailInputField"));
    emailInputField_->setPlaceholderText(tr("Your e-mail address"));
    progressIndicator_ = new QProgressBar(wrapperView_);
    progressIndicator_->setObjectName(QStringLiteral("progressIndicator"));
    // A range of 0 to 0 makes the bar show as busy instead of showing a percentage.
    progressIndicator_->setRange(0, 0);
    progressIndicator_->setTextVisible(false);
    progressIndicator_->setMaximumWidth(120);
    progressIndicator_->hide();
    cancelButton_ = new QPushButton(tr("Cancel"), wrapperView_);
    sendButton_ = new QPushButton(tr("Send"), wrapperView_);
    sendButton_->setObjectName(QStringLiteral("sendButton"));
    sendButton_->setDefault(true);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(progressIndicator_);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(sendButton_);
    form->addWidget(explanation);
    form->addWidget(emailInputField_);
    form->addLayout(buttons);

    statusTextField_ = new QLabel(window);
    statusTextField_->setObjectName(QStringLiteral("statusTextField"));
    statusTextField_->setWordWrap(true);
    // Plain text keeps the status from being read as markup; selection lets the user copy it.
    statusTextField_->setTextFormat(Qt::PlainText);
    statusTextField_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusTextField_->hide();
    okButton_ = new QPushButton(tr("OK"), window);
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->hide();

    column->addWidget(wrapperView_);
    column->addWidget(statusTextField_);
    column->addWidget(okButton_, 0, Qt::AlignRight);

    connect(sendButton_, &QPushButton::clicked, this, &SendDebugLogWindowController::sendDebugLog);
    connect(emailInputField_, &QLineEdit::returnPressed, this,
            &SendDebugLogWindowController::sendDebugLog);
    connect(cancelButton_, &QPushButton::clicked, this, &SendDebugLogWindowController::closeWindow);
    connect(okButton_, &QPushButton::clicked, this, &SendDebugLogWindowController::closeWindow);
}

// Blocks until a send in progress ends. Its posted result then finds the QPointer null and is
// dropped.
SendDebugLogWindowController::~SendDebugLogWindowController() {
    // The worker reads settings and logs: it must not outlive what it uses.
    if (sender_.joinable()) {
        sender_.join();
    }
}

// An empty source falls back to the combined log of this process.
void SendDebugLogWindowController::setLogFileSource(LogFileSource source) {
    logFileSource_ =
        source ? std::move(source) : LogFileSource(DebugLog::writeCombinedLogFileOfThisProcess);
}

// Resets to the form. stopProgressIndicator keeps Send disabled if a send is still running.
void SendDebugLogWindowController::showWindow() {
    wrapperView_->show();
    statusTextField_->hide();
    okButton_->hide();
    stopProgressIndicator();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void SendDebugLogWindowController::closeWindow() {
    window_->hide();
}

// Being shown is what counts as animating here.
bool SendDebugLogWindowController::isProgressIndicatorAnimating() const {
    return !progressIndicator_->isHidden();
}

void SendDebugLogWindowController::startProgressIndicator() {
    progressIndicator_->show();
    sendButton_->setEnabled(false);
}

void SendDebugLogWindowController::stopProgressIndicator() {
    progressIndicator_->hide();
    // Send is re-enabled only after finishSending has cleared sending_.
    sendButton_->setEnabled(!sending_);
}

void SendDebugLogWindowController::sendDebugLog() {
    // Both the Send button and Return in the field reach this method; a second press while sending
    // is ignored.
    if (sending_) {
        return;
    }
    const QString replyTo = emailInputField_->text();
    sending_ = true;
    startProgressIndicator();
    const QString caseId = DebugLog::newCaseId();

    // The last worker has handed over its outcome, so it is ending, if not gone already.
    if (sender_.joinable()) {
        sender_.join();
    }
    // The worker copies the values it needs and holds only a guarded pointer, so it never reads
    // the controller's members. The pointer is checked on the main thread before use.
    const QPointer<SendDebugLogWindowController> self(this);
    const LogFileSource source = logFileSource_;
    const int timeoutMs = sendTimeoutMs_;
    try {
        sender_ = std::thread([self, source, replyTo, caseId, timeoutMs] {
            // Built now, so that it holds every line logged until Send was pressed.
            const QString logFilePath = source().value_or(QString());
            const DebugLog::SendOutcome outcome =
                DebugLog::sendLogFile(logFilePath, replyTo, caseId, timeoutMs);
            MainThread::post([self, outcome, caseId, logFilePath] {
                if (self) {
                    self->finishSending(outcome.sent, caseId, outcome.failureText, logFilePath);
                }
            });
        });
    } catch (const std::system_error& error) {
        Log::error(kCannotStartLine.arg(QString::fromLocal8Bit(error.what())));
        finishSending(false, caseId, QString::fromLatin1(SendGrid::kConnectionFailureText),
                      QString());
    }
}

void SendDebugLogWindowController::finishSending(bool sent, const QString& caseId,
                                                 const QString& failureText,
                                                 const QString& logFilePath) {
    // Cleared before stopProgressIndicator so that call re-enables Send. The log path is kept from
    // every attempt, including failed ones.
    sending_ = false;
    logFilePath_ = logFilePath;
    if (sent) {
        wrapperView_->hide();
        okButton_->show();
        statusTextField_->setText(DebugLog::thankYouText(caseId));
        statusTextField_->show();
        stopProgressIndicator();
    } else {
        // The form stays visible for a retry; the notice closes after three seconds.
        stopProgressIndicator();
        ProgressWindowController::sharedPrgoressWindowController()
            .showWindowWithErrorImageAndMessage(failureText, kFailureNoticeSeconds);
    }
    // Emitted on both outcomes, after the window has been updated.
    Q_EMIT sendFinished(sent, caseId);
}
