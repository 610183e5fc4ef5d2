/*
 * Holds parsed MediaRecords keyed by their id behind one mutex. addMediaToCache parses text
 * through MediaRecord, then passes the record to insert. insert checks the id before taking the
 * lock. Each lookup holds the mutex only for its single hash access.
 */
#include "composition/MediaCache.h"

#include "platform/Log.h"

std::optional<QString> MediaCache::addMediaToCache(const QString& jsonText) {
    // A null string is dropped without a log line; an empty non-null one still reaches the parser,
    // which logs it.
    if (jsonText.isNull()) {
        return std::nullopt;
    }
    const std::optional<MediaRecord> record = MediaRecord::fromJsonText(jsonText);
    if (!record || !insert(*record)) {
        return std::nullopt;
    }
    return record->id();
}

bool MediaCache::insert(const MediaRecord& record) {
    const std::optional<QString> id = record.id();
    if (!id) {
        return false;
    }
    if (!MediaRecord::isSafeFileName(*id)) {
        Log::error(QString::fromLatin1(kUnsafeIdMessage).arg(*id));
        return false;
    }
    QMutexLocker lock(&mutex_);
    // QHash::insert overwrites an existing entry, so a repeated id keeps only the latest record.
    records_.insert(*id, record);
    return true;
}

std::optional<MediaRecord> MediaCache::recordForId(const QString& id) const {
    QMutexLocker lock(&mutex_);
    const auto found = records_.constFind(id);
    if (found == records_.cend()) {
        return std::nullopt;
    }
    return *found;
}

bool MediaCache::contains(const QString& id) const {
    QMutexLocker lock(&mutex_);
    return records_.contains(id);
}

qsizetype MediaCache::count() const {
    QMutexLocker lock(&mutex_);
    return records_.size();
}
