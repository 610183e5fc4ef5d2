#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Blocking HTTP over libcurl, one handle per call, on the calling thread. http://, https:// and
// file:// URLs; a file:// URL is read straight from disk, and only from below the request's local
// file root. Server certificates are verified unless the request says otherwise.
namespace Http {

struct Options {
    int timeoutMs = 0; // 0: no limit for the whole transfer
    int connectTimeoutMs = 30000;
    // A transfer that receives nothing for this long fails, so a server that stops sending
    // cannot hold a queue for ever. 0: no limit.
    int stallTimeoutMs = 60000;
    bool verifyCertificates = true;
    qint64 maxBytes = 512LL * 1024 * 1024; // a larger body fails the request; 0: no limit
    QString userAgent;
    // file:// URLs are read only from below this folder, with symbolic links and ".." resolved on
    // both sides. Empty: every file:// URL is refused. A refusal fails the request with the
    // reason as its error text, logged as an error.
    QString localFileRoot = QStringLiteral("/");
};

struct Response {
    bool ok = false;       // the transfer completed (any status code)
    long status = 0;       // HTTP status; 0 for file:// or when the transfer failed
    QByteArray body;       // for get()
    QString error;         // transport failure text when !ok
    bool timedOut = false; // the transfer failed because a time limit ran out
};

Response get(const QString& url, const Options& options = {});
// Downloads to `path`, replacing it atomically only when the whole body arrived with a 2xx
// status (or from a file:// URL). A failure leaves `path` as it was. Here `ok` means `path` was
// replaced: an answer with another status gives ok == false, that status and an error text.
Response downloadToFile(const QString& url, const QString& path, const Options& options = {});
// Sends `body` byte for byte as one POST with the given Content-Type to an http:// or https://
// URL. Redirects are not followed. `ok` means an answer arrived, whatever its status; its body is
// in `body`.
Response post(const QString& url, const QByteArray& body, const QByteArray& contentType,
              const Options& options = {});

} // namespace Http
