#pragma once

#include "support/EmailMessage.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// Sends mail through the mail service's web interface: one multipart form POST per mail to
// "<API base>api/mail.send.json", authenticated by the account name and key in the form.
//
// The send blocks the calling thread until the answer arrives or the time-out passes, and calls
// exactly one of the callbacks on that thread before it returns. An answer counts as sent when it
// has a 2xx status and is JSON that does not report an error ("message": "error"). Server
// certificates are verified unless the setting ALLOW_INVALID_CERTIFICATES is on. The account key
// is never logged.
class SendGrid {
public:
    // The parsed JSON answer (an object or an array).
    using SuccessCallback = std::function<void(const QJsonDocument& answer)>;
    // What went wrong, as the operator is shown it.
    using FailureCallback = std::function<void(const QString& message)>;

    // The form's multipart boundary.
    static constexpr const char* kBoundary = "HIEGGK_YEGHJIBN_LOYWOT";
    // The mail service's API base address unless the setting MAIL_API_BASE_URL gives one.
    static constexpr const char* kDefaultApiBaseUrl = "https://api.sendgrid.com/";
    static constexpr const char* kEndpointPath = "api/mail.send.json";
    // The sender every request carries.
    static constexpr const char* kFromAddress = "no-reply@quillary.example";
    static constexpr const char* kSmtpApi = "{ \"category\" : \"Vantrel_mac\" }";
    static constexpr int kDefaultTimeoutMs = 30000;
    // The failure text of a request that got no usable answer.
    static constexpr const char* kConnectionFailureText = "Internet connection not available";

    SendGrid(std::optional<QString> apiUser, std::optional<QString> apiKey);

    const std::optional<QString>& apiUser() const { return apiUser_; }
    const std::optional<QString>& apiKey() const { return apiKey_; }

    // The endpoint. Unless set, the first read makes it from MAIL_API_BASE_URL (else
    // kDefaultApiBaseUrl), a "/" when that lacks one, and kEndpointPath, and keeps it.
    QString baseURL();
    void setBaseURL(const QString& url) { baseURL_ = url; }

    // The limit for the whole request; 30 seconds unless set.
    int timeoutMs() const { return timeoutMs_; }
    void setTimeoutMs(int milliseconds) { timeoutMs_ = milliseconds; }

    // The text fields, then the photo part when `imageUrl` is not empty, then the log file part
    // when `fileUrl` is not empty.
    void sendEmailWithMessage(const EmailMessage& message, const QUrl& imageUrl,
                              const QUrl& fileUrl, const SuccessCallback& success,
                              const FailureCallback& failure);
    // The text fields, then one part per file, in the given order, named after the file.
    void sendEmailWithMessage(const EmailMessage& message, const QList<QUrl>& fileURLsToUpload,
                              const SuccessCallback& success, const FailureCallback& failure);
    // Sends a ready multipart body.
    void sendEmailWithBody(const QByteArray& body, const SuccessCallback& success,
                           const FailureCallback& failure);

    // The whole content of a local file; std::nullopt (and an error line) when it can't be read.
    static std::optional<QByteArray> GetDataFromFile(const QUrl& fileUrl);

private:
    QByteArray textFieldsBody(const EmailMessage& message) const;

    std::optional<QString> apiUser_;
    std::optional<QString> apiKey_;
    QString baseURL_;
    int timeoutMs_ = kDefaultTimeoutMs;
};
