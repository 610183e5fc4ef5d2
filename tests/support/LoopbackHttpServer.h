#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// A small HTTP/1.0 server on 127.0.0.1 for tests, on a port the system picks (or a given one). Each
// connection is served on its own thread: the request (line, headers and a body of Content-Length
// bytes) is read, recorded and handed to the handler, and its answer is sent with "Connection:
// close".
class LoopbackHttpServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;                      // as sent, query included
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    struct Response {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        bool announceLength = true; // send Content-Length
    };

    using Handler = std::function<Response(const Request&)>;

    // A port to listen on, for a server that takes over the port of one that went away.
    struct Port {
        quint16 number = 0;
    };

    // Answers every request with 404 until a handler or a route is set.
    LoopbackHttpServer();
    explicit LoopbackHttpServer(Handler handler);
    // Listens on `port` instead of one the system picks; isListening() is false when it is taken.
    explicit LoopbackHttpServer(Port port);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool isListening() const { return listener_ >= 0 && port_ != 0; }
    quint16 port() const { return port_; }
    // "http://127.0.0.1:<port><path>"; `path` starts with "/".
    QString url(const QString& path) const;

    // Replaces the handler; routes are consulted first.
    void setHandler(Handler handler);
    // Answers requests for exactly `path` (query included) with `response`.
    void route(const QByteArray& path, const Response& response);
    // Answers requests for `path` with status 200 and `body`.
    void serveBytes(const QByteArray& path, const QByteArray& body);

    // Every request received so far, in arrival order.
    QList<Request> requests() const;
    int requestCount() const;

private:
    void start(quint16 port = 0);
    void acceptConnections();
    void serve(int connection);
    Response answerFor(const Request& request) const;

    int listener_ = -1;
    quint16 port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    Handler handler_;
    QMap<QByteArray, Response> routes_;
    QList<Request> requests_;
};
