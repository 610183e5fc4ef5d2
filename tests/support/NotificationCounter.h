/*
 * Observes one notification name on the default NotificationCenter for the counter's lifetime,
 * appending each sender to objects on the posting thread. The constructor registers the observer
 * and the destructor removes it by its token; context_ serves as the observer's context object.
 */
#pragma once

#include "platform/NotificationCenter.h"

#include <QObject>
#include <QString>
#include <vector>

// Records the sender of every notification of one name posted while it exists.
class NotificationCounter {
public:
    explicit NotificationCounter(const QString& name) {
        token_ = NotificationCenter::defaultCenter().addObserver(
            name, nullptr, &context_, NotificationCenter::Delivery::PostingThread,
            [this](const Notification& n) { objects.push_back(n.object.data()); });
    }
    // Removal runs in the destructor body, while objects and context_ still exist.
    ~NotificationCounter() { NotificationCenter::defaultCenter().removeObserver(token_); }
    NotificationCounter(const NotificationCounter&) = delete;
    NotificationCounter& operator=(const NotificationCounter&) = delete;

    // Senders in posting order; the pointers are not kept alive by this list.
    std::vector<QObject*> objects;

private:
    QObject context_;
    NotificationCenter::Token token_ = 0;
};
