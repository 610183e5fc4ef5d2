/*
 * Dispatches named notifications to observers kept in observers_ under mutex_. Each observer
 * shares a Slot holding its handler, an active flag and a count of running calls. post() copies
 * the matching slots under the lock and then calls them outside it, either directly or queued to
 * the application object's thread. Removal takes observers out under the lock; retire() then
 * clears each slot's flag and waits until only calls on the removing thread's own stack remain
 * before releasing the handler. tRunningSlots is what lets a handler remove its own observer
 * without waiting for itself.
 */
#include "platform/NotificationCenter.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <algorithm>

namespace {

const char* const kNoApplicationMessage =
    "NotificationCenter - no application, %1 is not delivered on the main thread";

// The slots whose handlers run on this thread, innermost call last: a removal from inside a
// handler does not wait for the calls it is nested in.
thread_local std::vector<const void*> tRunningSlots;

} // namespace

// A function-local static, created on first use.
NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

// Retires every remaining observer, which waits for their calls running on other threads.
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
    // An empty handler yields token 0. nextToken_ starts at 1, so 0 is never issued and removing
    // it matches nothing.
    if (!handler) {
        return 0;
    }
    Observer observer;
    observer.name = name;
    observer.sender = sender;
    observer.context = context;
    observer.contextKey = context;
    observer.delivery = delivery;
    observer.slot = std::make_shared<Slot>();
    observer.slot->handler = std::make_shared<const Handler>(std::move(handler));
    if (context) {
        const QObject* key = context;
        // The connection is stored so that retire() can disconnect it. It removes every observer
        // with this context, not just this one.
        observer.destroyedConnection =
            QObject::connect(context, &QObject::destroyed, [this, key] { removeObserver(key); });
    }
    QMutexLocker lock(&mutex_);
    observer.token = nextToken_++;
    observers_.push_back(std::move(observer));
    // back() is read while the lock is still held, so a concurrent add cannot shift it.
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
    // Capturing name by reference is sound here, because the predicate runs only inside this call.
    removeObservers([context, &name](const Observer& observer) {
        return observer.contextKey == context && observer.name == name;
    });
}

// A stable in-place compaction, so the kept observers stay in registration order. Example: with
// [A, B, C] and B matching, removed is [B] and observers_ is [A, C].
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
        QObject::disconnect(observer.destroyedConnection);
        Slot& slot = *observer.slot;
        // Counts this slot's calls already on this thread's stack, including nested posts.
        // Example: one call here and one on another thread gives running 2 and ownCalls 1, so the
        // wait ends when running drops to 1.
        const auto ownCalls = std::count(tRunningSlots.cbegin(), tRunningSlots.cend(), &slot);
        std::shared_ptr<const Handler> handler;
        {
            std::unique_lock lock(slot.mutex);
            // Cleared before waiting, under the mutex that call() checks, so no new call can
            // start.
            slot.active = false;
            slot.callReturned.wait(lock, [&slot, ownCalls] { return slot.running == ownCalls; });
            handler.swap(slot.handler);
        }
        // Released outside the lock: its captures may observe or remove again when destroyed.
        // A call this removal is nested in holds its own reference until it returns.
        handler.reset();
    }
    removed.clear();
}

void NotificationCenter::call(Slot& slot, bool hasContext, const QPointer<QObject>& context,
                              const Notification& notification) {
    std::shared_ptr<const Handler> handler;
    {
        std::lock_guard lock(slot.mutex);
        // hasContext tells "no context given" apart from "context destroyed", since the QPointer
        // is null in both cases.
        if (!slot.active || (hasContext && context.isNull())) {
            return;
        }
        // This reference keeps the handler alive for the call even if retire() swaps it out.
        handler = slot.handler;
        ++slot.running;
    }
    // Ends the call also when the handler throws, so that no removal waits for it for ever.
    struct Running {
        Slot& slot;
        explicit Running(Slot& s) : slot(s) { tRunningSlots.push_back(&slot); }
        // Notifies only when the slot is inactive, since only retire() waits on callReturned.
        ~Running() {
            tRunningSlots.pop_back();
            std::lock_guard lock(slot.mutex);
            --slot.running;
            if (!slot.active) {
                slot.callReturned.notify_all();
            }
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } running(slot);
    (*handler)(notification);
}

// Matches are collected under the lock and called outside it, so handlers can add, remove or post
// without blocking on mutex_.
void NotificationCenter::post(const QString& name, QObject* object, const QVariantMap& userInfo) {
    struct Pending {
        Delivery delivery;
        bool hasContext;
        QPointer<QObject> context;
        std::shared_ptr<Slot> slot;
    };

    std::vector<Pending> pending;
    {
        QMutexLocker lock(&mutex_);
        for (const Observer& observer : observers_) {
            // A null sender matches any object; otherwise only the identical pointer matches.
            if (observer.name == name && (!observer.sender || observer.sender == object)) {
                pending.push_back({observer.delivery, observer.contextKey != nullptr,
                                   observer.context, observer.slot});
            }
        }
    }

    const Notification notification{name, object, userInfo};
    for (Pending& entry : pending) {
        if (entry.delivery == Delivery::PostingThread) {
            // Runs synchronously on this thread, in registration order.
            call(*entry.slot, entry.hasContext, entry.context, notification);
            continue;
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            Log::warning(QString::fromLatin1(kNoApplicationMessage).arg(name));
            continue;
        }
        // The shared Slot outlives a removal. If the observer is gone by the time this runs,
        // call() sees it inactive and drops the delivery.
        QMetaObject::invokeMethod(
            app,
            [entry = std::move(entry), notification] {
                call(*entry.slot, entry.hasContext, entry.context, notification);
            },
            Qt::QueuedConnection);
    }
}
