/*
 * Builds a multipart form mail and posts it to the mail service, then sorts the answer into
 * exactly one callback. Both send overloads write the text fields through textFieldsBody, add file
 * parts that read their bytes with GetDataFromFile, close the form and hand it to
 * sendEmailWithBody. The endpoint is worked out once by baseURL and kept in baseURL_. Every
 * failure writes a log line and gives the failure callback a shorter text for the operator.
 */
#include "support/SendGrid.h"

#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>
#include <exception>
#include <utility>

namespace {

// Templates for log lines. The operator-facing texts are kStatusFailureText, kServiceFailureText
// and kConnectionFailureText.
const QString kTransportErrorLine = QStringLiteral("error: %1");
const QString kJsonErrorLine = QStringLiteral("Error parsing JSON: %1");
const QString kStatusErrorLine =
    QStringLiteral("SendGrid - the mail service answered with HTTP status %1: %2");
const QString kServiceErrorLine =
    QStringLiteral("SendGrid - the mail service reported an error: %1");
const QString kReadErrorLine = QStringLiteral("ERROR: %1");
const QString kReadExceptionLine = QStringLiteral("NSException %1. localPath: %2");
const QString kNotLocalFileText = QStringLiteral("%1 is not a local file");
const QString kCannotReadText = QStringLiteral("Can't read %1: %2");
const QString kStatusFailureText = QStringLiteral("The mail service answered with HTTP status %1.");
const QString kServiceFailureText = QStringLiteral("The mail service reported an error.");

// The answer's own body is small; anything larger is not the mail service.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

// Every part, text or file, opens with this delimiter line built from kBoundary.
QByteArray partStart() {
    return QByteArray("--") + SendGrid::kBoundary + "\r\n";
}

// Name and value go in as UTF-8 exactly as given, followed by the CRLF that ends the part's
// content.
QByteArray textField(const QString& name, const QString& value) {
    return "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"\r\n\r\n" +
           value.toUtf8() + "\r\n";
}

const QByteArray kPhotoType = "Content-Type: image/jpeg\r\n\r\n";
const QByteArray kFileType = "Content-Type: html/text\r\n\r\n";

// One file part: the headers, the file's bytes (none when unreadable) and the part end.
QByteArray filePart(const QByteArray& disposition, const QByteArray& type, const QUrl& url) {
    QByteArray part = partStart() + disposition + type;
    // An unreadable file still gets its headers and part end, with an empty content;
    // GetDataFromFile has already logged why.
    if (const std::optional<QByteArray> data = SendGrid::GetDataFromFile(url)) {
        part += *data;
    }
    return part + "\r\n";
}

// The final delimiter carries a trailing "--", which tells the service the form is complete.
QByteArray closing() {
    return QByteArray("--") + SendGrid::kBoundary + "--\r\n";
}

// The service's own explanation: the texts of its "errors" list, strings or objects with a
// "message".
QString serviceErrorText(const QJsonDocument& answer) {
    QStringList texts;
    // An answer that is not an object, or has no "errors" array, yields an empty list. For
    // example, errors ["bad key", {"message": "no to"}] gives "bad key; no to", and empty texts
    // are skipped.
    for (const QJsonValue& error : answer.object().value(QLatin1String("errors")).toArray()) {
        const QString text = error.isObject()
                                 ? error.toObject().value(QLatin1String("message")).toString()
                                 : error.toString();
        if (!text.isEmpty()) {
            texts.append(text);
        }
    }
    return texts.join(QLatin1String("; "));
}

// A file's name as it stands in the part's header: quotes and line breaks would end the header.
QByteArray headerFileName(const QUrl& url) {
    // For example, a file named a"b.txt appears as a_b.txt, so the name cannot close the quoted
    // header value or start a new header line.
    QByteArray name = url.fileName().toUtf8();
    for (char& c : name) {
        if (c == '"' || c == '\r' || c == '\n') {
            c = '_';
        }
    }
    return name;
}

// Only an object whose "message" is exactly the string "error" counts; an array answer never does.
bool reportsError(const QJsonDocument& answer) {
    return answer.isObject() &&
           answer.object().value(QLatin1String("message")).toString() == QLatin1String("error");
}

} // namespace

SendGrid::SendGrid(std::optional<QString> apiUser, std::optional<QString> apiKey)
    : apiUser_(std::move(apiUser)), apiKey_(std::move(apiKey)) {}

// Built once and cached. A base without a trailing slash gets one before kEndpointPath, so the
// setting may be written either way.
QString SendGrid::baseURL() {
    if (baseURL_.isEmpty()) {
        QString base = UserDefaults::standard().stringForKey(SettingsKeys::MAIL_API_BASE_URL);
        if (base.isEmpty()) {
            base = QString::fromLatin1(kDefaultApiBaseUrl);
        }
        if (!base.endsWith(QLatin1Char('/'))) {
            base += QLatin1Char('/');
        }
        baseURL_ = base + QLatin1String(kEndpointPath);
    }
    return baseURL_;
}

QByteArray SendGrid::textFieldsBody(const EmailMessage& message) const {
    // An unset optional leaves its field out of the form altogether. The reply address fills both
    // fromname and replyto.
    const std::pair<QString, std::optional<QString>> fields[] = {
        {QStringLiteral("api_user"), apiUser_},
        {QStringLiteral("api_key"), apiKey_},
        {QStringLiteral("to"), message.to},
        {QStringLiteral("from"), QString::fromLatin1(kFromAddress)},
        {QStringLiteral("fromname"), message.replyto},
        {QStringLiteral("replyto"), message.replyto},
        {QStringLiteral("subject"), message.subject},
        {QStringLiteral("html"), message.body},
        {QStringLiteral("x-smtpapi"), QString::fromLatin1(kSmtpApi)},
    };
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (value.has_value()) {
            body += partStart() + textField(name, *value);
        }
    }
    return body;
}

void SendGrid::sendEmailWithMessage(const EmailMessage& message, const QUrl& imageUrl,
                                    const QUrl& fileUrl, const SuccessCallback& success,
                                    const FailureCallback& failure) {
    QByteArray body = textFieldsBody(message);
    // An empty URL leaves out the part. A URL that is set but unreadable still adds an empty part
    // through filePart.
    if (!imageUrl.isEmpty()) {
        body += filePart("Content-Disposition: form-data; name=\"files[photo.jpg]\"; "
                         "filename=\"photo.jpg\"\r\n",
                         kPhotoType, imageUrl);
    }
    if (!fileUrl.isEmpty()) {
        body += filePart("Content-Disposition: form-data; name=\"files[logfile.txt]\"; "
                         "filename=\"log.txt\"\r\n",
                         kFileType, fileUrl);
    }
    body += closing();
    sendEmailWithBody(body, success, failure);
}

void SendGrid::sendEmailWithMessage(const EmailMessage& message,
                                    const QList<QUrl>& fileURLsToUpload,
                                    const SuccessCallback& success,
                                    const FailureCallback& failure) {
    QByteArray body = textFieldsBody(message);
    // Each part is named after its own file name with quotes and line breaks replaced, so two
    // files with the same name give two parts with the same field name.
    for (const QUrl& url : fileURLsToUpload) {
        const QByteArray name = headerFileName(url);
        body += filePart("Content-Disposition: form-data; name=\"files[" + name +
                             "]\"; filename=\"" + name + "\"\r\n",
                         kFileType, url);
    }
    body += closing();
    sendEmailWithBody(body, success, failure);
}

void SendGrid::sendEmailWithBody(const QByteArray& body, const SuccessCallback& success,
                                 const FailureCallback& failure) {
    // Lets either callback be empty; the success path checks the same way before calling.
    const auto fail = [&failure](const QString& text) {
        if (failure) {
            failure(text);
        }
    };
    Http::Options options = BrelUtils::httpOptions();
    // One value serves for both the connect limit and the whole request. maxBytes caps the answer
    // read at kMaxAnswerBytes.
    options.timeoutMs = timeoutMs_;
    options.connectTimeoutMs = timeoutMs_;
    options.maxBytes = kMaxAnswerBytes;
    const Http::Response response = Http::post(
        baseURL(), body, QByteArray("multipart/form-data; boundary=") + kBoundary, options);
    // No usable answer at all. The transport error goes only to the log, and the operator sees the
    // generic connection text.
    if (!response.ok) {
        Log::error(kTransportErrorLine.arg(response.error));
        fail(QString::fromLatin1(kConnectionFailureText));
        return;
    }

    // The body is parsed before the status check, so an error status can still report the
    // service's own "errors" texts.
    QJsonParseError parseError;
    const QJsonDocument answer = QJsonDocument::fromJson(response.body, &parseError);
    const bool isJson = parseError.error == QJsonParseError::NoError;
    // The status is checked before JSON validity. A 400 answer without error texts, JSON or not,
    // gives "The mail service answered with HTTP status 400." rather than the connection text.
    if (response.status < 200 || response.status > 299) {
        const QString serviceText = isJson ? serviceErrorText(answer) : QString();
        Log::error(kStatusErrorLine.arg(response.status).arg(serviceText));
        fail(serviceText.isEmpty() ? kStatusFailureText.arg(response.status) : serviceText);
        return;
    }
    // A 2xx answer that is not JSON is treated like a lost connection.
    if (!isJson) {
        Log::error(kJsonErrorLine.arg(parseError.errorString()));
        fail(QString::fromLatin1(kConnectionFailureText));
        return;
    }
    // A 2xx JSON answer can still report failure; with no error texts the operator gets
    // kServiceFailureText.
    if (reportsError(answer)) {
        const QString serviceText = serviceErrorText(answer);
        Log::error(kServiceErrorLine.arg(serviceText));
        fail(serviceText.isEmpty() ? kServiceFailureText : serviceText);
        return;
    }
    if (success) {
        success(answer);
    }
}

// Only file URLs are read. Any other scheme is logged and yields std::nullopt without touching the
// network.
std::optional<QByteArray> SendGrid::GetDataFromFile(const QUrl& fileUrl) {
    if (!fileUrl.isLocalFile()) {
        Log::error(kReadErrorLine.arg(kNotLocalFileText.arg(fileUrl.toDisplayString())));
        return std::nullopt;
    }
    const QString path = fileUrl.toLocalFile();
    try {
        QFile file(path);
        // Opened unbuffered because the whole file is read in one go.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            Log::error(kReadErrorLine.arg(kCannotReadText.arg(path, file.errorString())));
            return std::nullopt;
        }
        QByteArray data = file.readAll();
        // readAll can stop part way; the device error catches that, so no partial content is
        // returned.
        if (file.error() != QFileDevice::NoError) {
            Log::error(kReadErrorLine.arg(kCannotReadText.arg(path, file.errorString())));
            return std::nullopt;
        }
        return data;
    } catch (const std::exception& exception) {
        Log::error(
            kReadExceptionLine.arg(QString::fromLocal8Bit(exception.what()), fileUrl.toString()));
        return std::nullopt;
    }
}
