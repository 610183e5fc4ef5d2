/*
 * Tests PictureCache::load, which keeps decoded pictures and shares them between callers until the
 * file's modification time changes. A file that is not a picture, or is missing, gives a null
 * image; the first also writes a log line.
 */
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "templates/PictureCache.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

bool writePng(const QString& path, const QColor& colour) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

TEST(PictureCache, ReturnsTheSamePixelsUntilTheFileChanges) {
    QTemporaryDir dir;
    const QString path = dir.filePath("frame.png");
    ASSERT_TRUE(writePng(path, Qt::red));
    // Modification times are fixed so that the rewrite can be told apart by its timestamp alone.
    ASSERT_TRUE(setModified(path, QDateTime::fromSecsSinceEpoch(1'600'000'000)));

    const QImage first = PictureCache::load(path);
    const QImage second = PictureCache::load(path);
    ASSERT_FALSE(first.isNull());
    // Equal pixel pointers show the second load returned the cached decode, not a new one.
    EXPECT_EQ(first.constBits(), second.constBits()); // decoded once, shared

    // A new picture of the same size under the same name is decoded again.
    ASSERT_TRUE(writePng(path, Qt::blue));
    // The rewrite keeps the size, so only the timestamp, 100 seconds later, marks the change.
    ASSERT_TRUE(setModified(path, QDateTime::fromSecsSinceEpoch(1'600'000'100)));
    const QImage third = PictureCache::load(path);
    EXPECT_EQ(third.pixelColor(0, 0), QColor(Qt::blue));
    // Images handed out earlier keep their old pixels after the cache decodes again.
    EXPECT_EQ(first.pixelColor(0, 0), QColor(Qt::red));
}

TEST(PictureCache, AnUnreadableFileGivesANullImageAndALogLine) {
    LogCapture log;
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    EXPECT_TRUE(PictureCache::load(path).isNull());
    EXPECT_FALSE(log.lines().isEmpty());
    // A missing file also gives a null image; its log output is not checked.
    EXPECT_TRUE(PictureCache::load(dir.filePath("missing.png")).isNull());
}

} // namespace
