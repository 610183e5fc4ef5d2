#include "platform/NotificationCenter.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QMutexLocker>

namespace {

const char* const kNoApplicationMessage =
    "NotificationCenter - no application, %1 is not delivered on the main thread";

} // namespace

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::~NotificationCenter() {
    std::vector<Observer> removed;
    {
        QMutexLocker lock(&mutex_);
        removed.swap(observers_);
    }
    retire(removed);
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name,
                                                          const QObject* sender, QObject* context,
                                                          Delivery delivery, Handler handler) {
    if (!handler) {
        return 0;
    }
    Observer observer;
    observer.name = name;
    observer.sender = sender;
    observer.context = context;
    observer.contextKey = context;
    observer.delivery = delivery;
    observer.handler = std::move(handler);
    observer.active = std::make_shared<std::atomic<bool>>(true);
    if (context) {
        const QObject* key = context;
        observer.destroyedConnection =
            QObject::connect(context, &QObject::destroyed, [this, key] { removeObserver(key); });
    }
    QMutexLocker lock(&mutex_);
    observer.token = nextToken_++;
    observers_.push_back(std::move(observer));
    return observers_.back().token;
}

void NotificationCenter::removeObserver(Token token) {
    removeObservers([token](const Observer& observer) { return observer.token == token; });
}

void NotificationCenter::removeObserver(const QObject* context) {
    if (!context) {
        return;
    }
    removeObservers([context](const Observer& observer) { return observer.contextKey == context; });
}

void NotificationCenter::removeObserver(const QObject* context, const QString& name) {
    if (!context) {
        return;
    }
    removeObservers([context, &name](const Observer& observer) {
        return observer.contextKey == context && observer.name == name;
    });
}

template <typename Predicate> void NotificationCenter::removeObservers(Predicate matches) {
    std::vector<Observer> removed;
    {
        QMutexLocker lock(&mutex_);
        auto keep = observers_.begin();
        for (auto it = observers_.begin(); it != observers_.end(); ++it) {
            if (matches(*it)) {
                removed.push_back(std::move(*it));
            } else {
                if (keep != it) {
                    *keep = std::move(*it);
                }
                ++keep;
            }
        }
        observers_.erase(keep, observers_.end());
    }
    // Handlers and connections are released outside the lock: a handler's captures may observe or
    // remove again when they are destroyed.
    retire(removed);
}

void NotificationCenter::retire(std::vector<Observer>& removed) {
    for (Observer& observer : removed) {
        observer.active->store(false);
        QObject::disconnect(observer.destroyedConnection);
    }
    removed.clear();
}

void NotificationCenter::post(const QString& name, QObject* object, const QVariantMap& userInfo) {
    struct Pending {
        Delivery delivery;
        bool hasContext;
        QPointer<QObject> context;
        std::shared_ptr<std::atomic<bool>> active;
        Handler handler;

        bool live() const { return active->load() && (!hasContext || !context.isNull()); }
    };

    std::vector<Pending> pending;
    {
        QMutexLocker lock(&mutex_);
        for (const Observer& observer : observers_) {
            if (observer.name == name && (!observer.sender || observer.sender == object)) {
                pending.push_back({observer.delivery, observer.contextKey != nullptr,
                                   observer.context, observer.active, observer.handler});
            }
        }
    }

    const Notification notification{name, object, userInfo};
    for (Pending& entry : pending) {
        if (entry.delivery == Delivery::PostingThread) {
            if (entry.live()) {
                entry.handler(notification);
            }
            continue;
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            Log::warning(QString::fromLatin1(kNoApplicationMessage).arg(name));
            continue;
        }
        QMetaObject::invokeMethod(
            app,
            [entry = std::move(entry), notification] {
                if (entry.live()) {
                    entry.handler(notification);
                }
            },
            Qt::QueuedConnection);
    }
}
