#include "platform/Http.h"

#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

// The schemes libcurl may fetch, also after a redirect. It never reads the disk itself: file://
// URLs are read below, where the local file root is enforced, so neither a redirect nor a URL
// that libcurl understands differently from us can reach a local file.
constexpr const char* kAllowedProtocols = "http,https";
// Applies only to GET and download requests. libcurl fails the transfer once a response would need
// an eleventh redirect.
constexpr long kMaxRedirects = 10;
// A request body goes only to a web server.
constexpr const char* kUploadProtocols = "http,https";

// call_once makes concurrent first requests run the global initialisation only once, before any
// handle is created.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// Where the body goes: into memory or into a file, never more than `maxBytes`.
struct BodySink {
    // 0 means no limit, because writeBody() checks `maxBytes > 0`. `received` counts the bytes
    // accepted so far across all callbacks. Each of `memory` and `file` gets the data when it is
    // non-null.
    qint64 maxBytes = 0;
    qint64 received = 0;
    QByteArray* memory = nullptr;
    QSaveFile* file = nullptr;
    QString failure; // why the write callback stopped the transfer
};

// This is libcurl's write callback; readLocalFile() also calls it, with size 1. Returning 0 makes
// libcurl abort the transfer, and `failure` then holds the reason, which perform() prefers over
// libcurl's own text. Example: with maxBytes 100 and received 90, a 20-byte chunk gives 110 > 100,
// so it is refused and nothing is appended. A body of exactly maxBytes is accepted.
size_t writeBody(char* data, size_t size, size_t count, void* context) {
    auto* sink = static_cast<BodySink*>(context);
    const size_t bytes = size * count;
    if (sink->maxBytes > 0 && sink->received + static_cast<qint64>(bytes) > sink->maxBytes) {
        sink->failure = QStringLiteral("The response is larger than %1 bytes").arg(sink->maxBytes);
        return 0;
    }
    sink->received += static_cast<qint64>(bytes);
    if (sink->memory != nullptr) {
        sink->memory->append(data, static_cast<qsizetype>(bytes));
    }
    if (sink->file != nullptr &&
        sink->file->write(data, static_cast<qint64>(bytes)) != static_cast<qint64>(bytes)) {
        sink->failure = QStringLiteral("Can't write %1: %2")
                            .arg(sink->file->fileName(), sink->file->errorString());
        return 0;
    }
    return bytes;
}

struct Transfer {
    Http::Response response;
    // downloadToFile() uses this to skip its 2xx check, since a file read leaves the status at 0.
    bool fromFile = false; // the body came from a file:// URL
};

constexpr qint64 kFileChunkBytes = 64 * 1024;

bool isFileUrl(const QUrl& url) {
    return url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
}

// Whether `path` is `folder` or lies below it; both are canonical.
bool isWithin(const QString& path, const QString& folder) {
    // The trailing slash stops "/data" from matching "/database". A root of "/" already ends in a
    // slash, so every absolute path lies within it.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path == folder || path.startsWith(prefix);
}

// The canonical path of the local file `path` when it lies below `root`. Otherwise nothing, with
// the reason in `error`; a refusal is also logged.
std::optional<QString> resolveWithinRoot(const QString& path, const QString& root, QString* error) {
    const auto refuse = [&](const QString& reason) {
        *error = QStringLiteral("Refusing local file %1: %2").arg(path, reason);
        Log::error(*error);
        return std::nullopt;
    };
    if (root.isEmpty()) {
        return refuse(QStringLiteral("local files are not allowed"));
    }
    // canonicalFilePath() resolves symbolic links and "..", and it is empty for a path that
    // doesn't exist. A missing root therefore refuses every file.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty()) {
        return refuse(QStringLiteral("outside %1").arg(root));
    }
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    // A missing file sets the error without logging it; only refusals are logged.
    if (canonicalPath.isEmpty()) {
        *error = QStringLiteral("Can't read %1: no such file").arg(path);
        return std::nullopt;
    }
    if (!isWithin(canonicalPath, canonicalRoot)) {
        return refuse(QStringLiteral("outside %1").arg(canonicalRoot));
    }
    return canonicalPath;
}

// Reads the file a file:// URL names into `sink`, only from below the options' local file root.
Transfer readLocalFile(const QUrl& url, const Http::Options& options, BodySink& sink) {
    Transfer transfer;
    Http::Response& response = transfer.response;
    const QString host = url.host();
    const QString path = url.path(QUrl::FullyDecoded);
    const bool localHost =
        host.isEmpty() || host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1");
    if (!url.isValid() || !localHost || !path.startsWith(QLatin1Char('/')) ||
        path.contains(QChar(u'\0'))) {
        response.error = QStringLiteral("Malformed file URL");
        return transfer;
    }
    const std::optional<QString> resolved =
        resolveWithinRoot(path, options.localFileRoot, &response.error);
    if (!resolved) {
        return transfer;
    }
    // Only plain files: a device or a pipe could block or never end.
    QFile file(*resolved);
    // When isFile() is false, open() is never tried, so the device error is still NoError and the
    // text reads "not a file".
    if (!QFileInfo(*resolved).isFile() || !file.open(QIODevice::ReadOnly)) {
        response.error =
            QStringLiteral("Can't read %1: %2")
                .arg(path, file.error() == QFileDevice::NoError ? QStringLiteral("not a file")
                                                                : file.errorString());
        return transfer;
    }
    // The file is read in 64 KiB chunks through writeBody(), so maxBytes applies as it does to
    // network bodies. A larger file fails partway through.
    QByteArray chunk(kFileChunkBytes, Qt::Uninitialized);
    while (true) {
        const qint64 count = file.read(chunk.data(), chunk.size());
        if (count < 0) {
            response.error = QStringLiteral("Can't read %1: %2").arg(path, file.errorString());
            return transfer;
        }
        if (count == 0) {
            break;
        }
        if (writeBody(chunk.data(), 1, static_cast<size_t>(count), &sink) == 0) {
            response.error = sink.failure;
            return transfer;
        }
    }
    // The status stays 0, because a file has no HTTP status.
    transfer.fromFile = true;
    response.ok = true;
    return transfer;
}

// A request body sent with POST.
struct Upload {
    // These are references, so an Upload must not outlive the body and content type. post() keeps
    // them alive across perform(), and libcurl reads the POST body in place.
    const QByteArray& body;
    const QByteArray& contentType;
};

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// Runs one transfer into `sink`, a POST of `upload` when given. `response.ok` tells whether it
// completed.
Transfer perform(const QString& url, const Http::Options& options, BodySink& sink,
                 const Upload* upload = nullptr) {
    Transfer transfer;
    // The URL reaches libcurl as a C string, which would silently end at an embedded NUL.
    if (url.contains(QChar(u'\0'))) {
        transfer.response.error = QStringLiteral("Malformed URL");
        return transfer;
    }
    // A CR or LF in the content type would split the Content-Type header into extra header lines.
    if (upload != nullptr &&
        (upload->contentType.contains('\r') || upload->contentType.contains('\n'))) {
        transfer.response.error = QStringLiteral("Malformed content type");
        return transfer;
    }
    // A negative limit is treated as 0, meaning no limit.
    sink.maxBytes = qMax<qint64>(0, options.maxBytes);
    if (const QUrl parsed(url); upload == nullptr && isFileUrl(parsed)) {
        return readLocalFile(parsed, options, sink);
    }
    initialiseCurlOnce();
    CurlHandle handle(curl_easy_init());
    if (!handle) {
        transfer.response.error = QStringLiteral("Can't create an HTTP request");
        return transfer;
    }
    CURL* curl = handle.get();
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray userAgent = options.userAgent.toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    HeaderList headers;
    if (upload != nullptr) {
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kUploadProtocols);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(upload->body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, upload->body.constData());
        // The whole body goes at once, without waiting for a "100 Continue".
        const QByteArray contentType = "Content-Type: " + upload->contentType;
        // `headers` owns the list from its first node. Appending returns that same head, or null
        // on failure, in which case the list is still owned and freed. An "Expect:" with no value
        // stops libcurl from sending its own Expect header.
        headers.reset(curl_slist_append(nullptr, contentType.constData()));
        curl_slist* withExpect = headers ? curl_slist_append(headers.get(), "Expect:") : nullptr;
        if (withExpect == nullptr) {
            transfer.response.error = QStringLiteral("Can't create an HTTP request");
            return transfer;
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    } else {
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    }
    // Keeps libcurl from using signals for its timeouts, since requests may run on any thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A value of 2 for VERIFYHOST also requires the certificate to match the host name.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, options.verifyCertificates ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, options.verifyCertificates ? 2L : 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(qMax(0, options.timeoutMs)));
    if (options.stallTimeoutMs > 0) {
        // Below one byte per second for the whole stall time counts as stalled.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Milliseconds are truncated to whole seconds, with a minimum of 1. For example, 60000
        // gives 60 and 500 gives 1.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(std::max(1, options.stallTimeoutMs / 1000)));
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(qMax(0, options.connectTimeoutMs)));
    // This lets libcurl refuse a body whose declared length is too large before receiving it.
    // writeBody() still enforces the limit when no length is declared.
    if (options.maxBytes > 0) {
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(options.maxBytes));
    }
    if (!userAgent.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.constData());
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

    const CURLcode result = curl_easy_perform(curl);
    // The error text comes from the first available source: the sink's reason, then libcurl's
    // detailed error buffer, then the generic text for the result code.
    if (result != CURLE_OK) {
        transfer.response.timedOut = result == CURLE_OPERATION_TIMEDOUT;
        if (!sink.failure.isEmpty()) {
            transfer.response.error = sink.failure;
        } else if (errorBuffer[0] != '\0') {
            transfer.response.error = QString::fromUtf8(errorBuffer);
        } else {
            transfer.response.error = QString::fromUtf8(curl_easy_strerror(result));
        }
        return transfer;
    }
    long status = 0;
    // The status is recorded for every completed transfer, including 4xx and 5xx answers; `ok`
    // only says that the transfer finished.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.ok = true;
    transfer.response.status = status;
    return transfer;
}

} // namespace

namespace Http {

Response get(const QString& url, const Options& options) {
    QByteArray body;
    BodySink sink;
    sink.memory = &body;
    Transfer transfer = perform(url, options, sink);
    // The body is moved in only on success, so a failed Response carries an empty body.
    if (transfer.response.ok) {
        transfer.response.body = std::move(body);
    }
    return transfer.response;
}

Response downloadToFile(const QString& url, const QString& path, const Options& options) {
    // QSaveFile writes to a temporary file and replaces `path` only on commit(). cancelWriting()
    // discards the temporary file and leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        Response response;
        response.error = QStringLiteral("Can't write %1: %2").arg(path, file.errorString());
        return response;
    }
    BodySink sink;
    sink.file = &file;
    Transfer transfer = perform(url, options, sink);
    Response& response = transfer.response;
    if (!response.ok) {
        file.cancelWriting();
        return response;
    }
    const bool success = response.status >= 200 && response.status < 300;
    // File reads are exempt from the status check because their status is 0.
    if (!success && !transfer.fromFile) {
        file.cancelWriting();
        response.ok = false;
        response.error = QStringLiteral("HTTP status %1").arg(response.status);
        return response;
    }
    // A failed commit also resets the status, so the Response shows that no HTTP result was
    // delivered to `path`.
    if (!file.commit()) {
        response.ok = false;
        response.status = 0;
        response.error = QStringLiteral("Can't write %1: %2").arg(path, file.errorString());
    }
    return response;
}

Response post(const QString& url, const QByteArray& body, const QByteArray& contentType,
              const Options& options) {
    QByteArray answer;
    BodySink sink;
    sink.memory = &answer;
    const Upload upload{body, contentType};
    // Passing the upload makes perform() send the body as a POST, without following redirects.
    Transfer transfer = perform(url, options, sink, &upload);
    if (transfer.response.ok) {
        transfer.response.body = std::move(answer);
    }
    return transfer.response;
}

} // namespace Http
