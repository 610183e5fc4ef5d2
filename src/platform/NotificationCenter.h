#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct Notification {
    QString name;
    QPointer<QObject> object; // the sender, when there is one
    QVariantMap userInfo;
};

// Named notifications within the process. An observer names the notification it wants and,
// optionally, the one sender it listens to. It is called either on the posting thread, before
// post() returns, or later on the main thread. Observers are removed by token or by their context
// object, and automatically when the context object is destroyed.
//
// Once removeObserver() returns, no handler of the removed observers runs or starts on any thread:
// removal waits for calls already running elsewhere to return, and deliveries still queued are
// dropped. A handler may remove its own observer; that call does not wait for the handler itself.
// Because removal can wait, a handler must not wait for a thread that removes its observer, and
// nobody removes observers while holding a lock that their handlers take. The automatic removal
// runs only once the context's derived parts are destroyed; an object whose handlers use its own
// members removes its observers in its destructor.
class NotificationCenter {
public:
    enum class Delivery { PostingThread, MainThread };
    using Token = quint64;
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // `context` owns the observation: handlers are never called after it is destroyed. A null
    // `sender` accepts every sender.
    Token addObserver(const QString& name, const QObject* sender, QObject* context,
                      Delivery delivery, Handler handler);
    void removeObserver(Token token);
    void removeObserver(const QObject* context);
    void removeObserver(const QObject* context, const QString& name);

    void post(const QString& name, QObject* object = nullptr, const QVariantMap& userInfo = {});

private:
    // An observer's handler and the calls of it now running, shared with deliveries on their way.
    struct Slot {
        std::mutex mutex;
        std::condition_variable callReturned;
        // Cleared on removal; a delivery checks it before calling.
        bool active = true;
        int running = 0;
        // Released on removal, once no call on another thread is left.
        std::shared_ptr<const Handler> handler;
    };

    struct Observer {
        Token token = 0;
        QString name;
        const QObject* sender = nullptr;
        QPointer<QObject> context;
        // The context's address, still comparable while it is being destroyed.
        const QObject* contextKey = nullptr;
        QMetaObject::Connection destroyedConnection;
        Delivery delivery = Delivery::PostingThread;
        std::shared_ptr<Slot> slot;
    };

    template <typename Predicate> void removeObservers(Predicate matches);
    static void retire(std::vector<Observer>& removed);
    // Calls the handler unless the observer is removed or its context gone.
    static void call(Slot& slot, bool hasContext, const QPointer<QObject>& context,
                     const Notification& notification);

    mutable QMutex mutex_;
    std::vector<Observer> observers_;
    Token nextToken_ = 1;
};
