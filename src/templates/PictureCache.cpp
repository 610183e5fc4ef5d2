/*
 * Keeps decoded pictures in one process-wide list ordered by recent use, guarded by a single mutex
 * and bounded by a byte total. load checks the entry for a path against the file's current
 * modification time and size. It returns a match after moving it to the front, and otherwise
 * decodes the file outside the lock and stores the result at the front. Oldest entries are then
 * dropped until the total fits kCapacityBytes.
 */
#include "templates/PictureCache.h"

#include "imaging/ImageAdditions.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMutex>
#include <list>

namespace {

// Enough for the pictures of a few large templates.
constexpr qsizetype kCapacityBytes = 96 * 1024 * 1024;

struct Entry {
    QString path;
    QDateTime modified;
    qint64 size = 0;
    QImage image;
};

// bytes is always the sum of sizeInBytes over entries; every insertion and removal adjusts it.
struct Cache {
    QMutex mutex;
    std::list<Entry> entries; // most recently used first
    qsizetype bytes = 0;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

// Drops from the back, the least recently used end.
void evictBeyondCapacity(Cache& c) {
    while (c.bytes > kCapacityBytes && !c.entries.empty()) {
        c.bytes -= c.entries.back().image.sizeInBytes();
        c.entries.pop_back();
    }
}

} // namespace

namespace PictureCache {

QImage load(const QString& path) {
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    Cache& c = cache();
    {
        QMutexLocker lock(&c.mutex);
        for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
            if (it->path == path) {
                // A path whose file changed has its stale entry removed, and the picture is
                // decoded again below.
                if (it->modified == modified && it->size == size) {
                    c.entries.splice(c.entries.begin(), c.entries, it);
                    return c.entries.front().image;
                }
                c.bytes -= it->image.sizeInBytes();
                c.entries.erase(it);
                break;
            }
        }
    }

    // Decoded outside the lock, with the same limits as every other picture.
    const std::optional<QImage> decoded = ImageAdditions::readImage(path);
    if (!decoded) {
        return QImage();
    }
    const QImage& image = *decoded;
    // A picture larger than the whole capacity is returned but never stored, so it cannot empty
    // the cache.
    if (image.sizeInBytes() <= kCapacityBytes) {
        QMutexLocker lock(&c.mutex);
        c.entries.push_front(Entry{path, modified, size, image});
        c.bytes += image.sizeInBytes();
        evictBeyondCapacity(c);
    }
    return image;
}

void clear() {
    Cache& c = cache();
    QMutexLocker lock(&c.mutex);
    c.entries.clear();
    c.bytes = 0;
}

} // namespace PictureCache
