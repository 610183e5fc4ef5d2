#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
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
    struct Observer {
        Token token = 0;
        QString name;
        const QObject* sender = nullptr;
        QPointer<QObject> context;
        // The context's address, still comparable while it is being destroyed.
        const QObject* contextKey = nullptr;
        QMetaObject::Connection destroyedConnection;
        Delivery delivery = Delivery::PostingThread;
        Handler handler;
        // Cleared on removal; a delivery already on its way checks it before calling.
        std::shared_ptr<std::atomic<bool>> active;
    };

    template <typename Predicate> void removeObservers(Predicate matches);
    static void retire(std::vector<Observer>& removed);

    mutable QMutex mutex_;
    std::vector<Observer> observers_;
    Token nextToken_ = 1;
};
