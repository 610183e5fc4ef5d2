#pragma once

#include "composition/MediaRecord.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <optional>
#include <utility>

// The posts the front end has handed over, by id, for the whole run. Entries are added or
// replaced, never removed. Every member may be called from any thread: the main thread adds
// records while the print queues look them up.
class MediaCache {
public:
    using Records = QHash<QString, MediaRecord>;

    // The log line for a record whose id can't name a file; "%1" is the id.
    static constexpr const char* kUnsafeIdMessage =
        "MediaCache - media id (%1) can't be used as a file name so the record is dropped";

    MediaCache() = default;
    MediaCache(const MediaCache&) = delete;
    MediaCache& operator=(const MediaCache&) = delete;

    // Parses the record and stores it under its id, replacing any record stored there, and
    // returns that id; the caller then starts the record's download. A null text is ignored
    // silently, text that is not a JSON object is logged and dropped, a record without an id is
    // dropped silently, and one whose id is not a safe file name is logged and dropped.
    std::optional<QString> addMediaToCache(const QString& jsonText);
    // Stores an already parsed record under its id, with the same id rules. False when dropped.
    bool insert(const MediaRecord& record);

    std::optional<MediaRecord> recordForId(const QString& id) const;
    bool contains(const QString& id) const;
    qsizetype count() const;

    // Runs `work` with the cache locked and hands it the records. Whatever must change in one
    // step with a lookup (the per-user print counter's check and count) runs inside such a call;
    // `work` must not call back into the cache.
    template <typename Work> decltype(auto) withLockedRecords(Work&& work) const {
        QMutexLocker lock(&mutex_);
        return std::forward<Work>(work)(std::as_const(records_));
    }

private:
    mutable QMutex mutex_;
    Records records_;
};
