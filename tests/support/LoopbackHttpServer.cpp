/*
 * Serves HTTP over raw POSIX sockets on the loopback address. start binds and listens, then an
 * acceptor thread polls the listener every 50 ms and starts one worker thread per connection. Each
 * worker reads the head and body, records the request, and writes one answer taken from an exact
 * route, else the handler, else a 404. mutex_ guards stopping_, workers_, the handler, the routes
 * and the recorded requests. The destructor sets stopping_, joins the acceptor, then the workers,
 * and closes the listener.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr qsizetype kMaxBodyBytes = 64 * 1024 * 1024;
constexpr int kPollMilliseconds = 50;

// Loops because send may write only part of the buffer. MSG_NOSIGNAL makes writing to a closed
// peer return an error instead of raising SIGPIPE. On any error the rest is dropped silently.
void sendAll(int connection, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = send(connection, bytes.constData() + sent,
                                   static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (count <= 0) {
            return;
        }
        sent += count;
    }
}

// Reads until `done` says the bytes are complete or the peer stops sending.
template <typename Done> bool receiveUntil(int connection, QByteArray& bytes, Done done) {
    char buffer[16384];
    while (!done(bytes)) {
        const ssize_t count = recv(connection, buffer, sizeof(buffer), 0);
        // Zero means the peer closed and a negative count means an error; either way the data is
        // reported incomplete.
        if (count <= 0) {
            return false;
        }
        bytes.append(buffer, count);
    }
    return true;
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer() {
    start();
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
    start();
}

LoopbackHttpServer::LoopbackHttpServer(Port port) {
    start(port.number);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (acceptor_.joinable()) {
        // The acceptor is joined first, so workers_ can no longer grow while the loop below joins
        // it without the lock. The 50 ms poll timeout bounds how long the acceptor takes to notice
        // stopping_.
        acceptor_.join();
    }
    for (std::thread& worker : workers_) {
        worker.join();
    }
    if (listener_ >= 0) {
        close(listener_);
    }
}

void LoopbackHttpServer::start(quint16 port) {
    // SOCK_CLOEXEC keeps the listener from leaking into child processes started by the tests.
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        return;
    }
    // A port given up a moment ago may still have connections winding down.
    const int reuse = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for a free port, and getsockname below reads the chosen one back.
    address.sin_port = htons(port);
    socklen_t length = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 32) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener_);
        // On any failure listener_ is -1 and port_ stays 0, so isListening() reports false.
        listener_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    // The thread starts only after port_ is known, so url() and port() are valid from construction
    // on.
    acceptor_ = std::thread([this] { acceptConnections(); });
}

QString LoopbackHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

void LoopbackHttpServer::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void LoopbackHttpServer::route(const QByteArray& path, const Response& response) {
    std::lock_guard lock(mutex_);
    routes_.insert(path, response);
}

void LoopbackHttpServer::serveBytes(const QByteArray& path, const QByteArray& body) {
    Response response;
    response.body = body;
    route(path, response);
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int LoopbackHttpServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(requests_.size());
}

void LoopbackHttpServer::acceptConnections() {
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        pollfd waiting{listener_, POLLIN, 0};
        // A timeout or error loops back, so stopping_ is checked at least every 50 ms.
        if (poll(&waiting, 1, kPollMilliseconds) <= 0) {
            continue;
        }
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, connection] {
            serve(connection);
            close(connection);
        });
    }
}

LoopbackHttpServer::Response LoopbackHttpServer::answerFor(const Request& request) const {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        const auto found = routes_.constFind(request.path);
        if (found != routes_.cend()) {
            // Routes match the exact path, query included, so a route for "/a" does not answer
            // "/a?x=1".
            return *found;
        }
        // The handler is copied and called outside the lock, so it may call route() or requests()
        // without deadlocking.
        handler = handler_;
    }
    if (handler) {
        return handler(request);
    }
    Response missing;
    missing.status = 404;
    missing.body = "Not found";
    return missing;
}

void LoopbackHttpServer::serve(int connection) {
    QByteArray bytes;
    // The head ends at the first blank line; reading stops anyway once more than 64 KiB have
    // arrived.
    const bool headComplete = receiveUntil(connection, bytes, [](const QByteArray& received) {
        return received.contains("\r\n\r\n") || received.size() > kMaxHeaderBytes;
    });
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    // An oversized head or one cut off by the peer gets no reply; the worker just closes the
    // connection.
    if (!headComplete || headEnd < 0) {
        return;
    }

    Request request;
    // Lines split on '\n' keep their trailing '\r', which trimmed() removes.
    const QList<QByteArray> lines = bytes.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0) {
            // Names are lower-cased, and a repeated header keeps only its last value.
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                   lines.at(i).mid(colon + 1).trimmed());
        }
    }
    const qsizetype bodyLength =
        qBound<qsizetype>(0, request.headers.value("content-length").toLongLong(), kMaxBodyBytes);
    // Body bytes that arrived with the head come first. With a head ending at 100 and 130 bytes
    // received, 26 bytes are already here and Content-Length 50 needs 24 more.
    QByteArray body = bytes.mid(headEnd + 4);
    receiveUntil(connection, body, [bodyLength](const QByteArray& received) {
        return received.size() >= bodyLength;
    });
    // Extra bytes beyond the declared length are cut off; a short body from an early close is kept
    // as received.
    request.body = body.left(bodyLength);
    {
        std::lock_guard lock(mutex_);
        requests_.append(request);
    }

    const Response response = answerFor(request);
    // The reason phrase is always "Answer", whatever the status.
    QByteArray head = "HTTP/1.0 " + QByteArray::number(response.status) + " Answer\r\n";
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
    }
    // Without Content-Length the client can only find the end of the body when the connection
    // closes.
    if (response.announceLength) {
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    sendAll(connection, head + "Connection: close\r\n\r\n" + response.body);
}
