/*
 * Checks MediaRecord, which parses a media JSON object and reads its fields through key paths that
 * treat nulls and wrong types as missing. Also checks MediaCache, which keeps the latest record
 * for each id. Records come from fromJson or fromJsonText, and parse failures and ids that can't
 * serve as file names are logged and caught with LogCapture. The cache tests cover replacement on
 * a repeated id, the inputs the cache drops, and concurrent readers while one thread adds records.
 */
#include "composition/MediaCache.h"
#include "composition/MediaRecord.h"
#include "support/LogCapture.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimeZone>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

namespace {

// A failed parse fails the test but still returns a default record, so the remaining checks run.
MediaRecord recordFrom(const char* json) {
    const std::optional<MediaRecord> record = MediaRecord::fromJson(QByteArray(json));
    EXPECT_TRUE(record.has_value()) << json;
    return record.value_or(MediaRecord());
}

// With an empty detail this gives the common prefix, which callers match with startsWith because
// the parser's detail text varies.
QString parseErrorLine(const QString& detail) {
    return QStringLiteral("error: addMediaToCacheForID: can't convert media json string to "
                          "NSJson, error %1")
        .arg(detail);
}

// Pinning the zone to UTC keeps expected dates independent of the machine's time zone.
QDateTime utc(qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

// created_time holds seconds as a string, so 1420075800 s becomes 1420075800000 ms, which is 01:30
// UTC on the first day of 2015.
const char* const kFullRecord = R"({
    "id": "1234_5678",
    "images": {"standard_resolution": {"url": "https://photos.example/p/1234.jpg", "width": 1080}},
    "user": {"username": "ann.lee", "profile_picture": "https://photos.example/u/ann.jpg"},
    "caption": {"text": "At the wedding #garden"},
    "link": "https://www.photos.example/p/1234/",
    "created_time": "1420075800",
    "source": "instagram",
    "likes": {"count": 3}
})";

// valueAt reaches likes.count, a field with no accessor of its own, which shows the record keeps
// the whole object.
TEST(MediaRecordTest, ReadsEveryFieldOfAFullRecordAndKeepsTheRest) {
    const MediaRecord record = recordFrom(kFullRecord);
    EXPECT_EQ(record.id(), QStringLiteral("1234_5678"));
    EXPECT_TRUE(record.hasImages());
    EXPECT_EQ(record.photoUrl(), QStringLiteral("https://photos.example/p/1234.jpg"));
    EXPECT_EQ(record.username(), QStringLiteral("ann.lee"));
    EXPECT_EQ(record.profilePictureUrl(), QStringLiteral("https://photos.example/u/ann.jpg"));
    EXPECT_EQ(record.captionText(), QStringLiteral("At the wedding #garden"));
    EXPECT_EQ(record.link(), QStringLiteral("https://www.photos.example/p/1234/"));
    EXPECT_EQ(record.source(), QStringLiteral("instagram"));
    EXPECT_FALSE(record.isTwitter());
    EXPECT_EQ(record.createdDate(), utc(1420075800000));
    EXPECT_EQ(record.valueAt({u"likes", u"count"}).toInt(), 3);
}

// Nulls, wrong types and non-object steps anywhere in a key path read as missing.
TEST(MediaRecordTest, NullsAndWrongTypesInKeyPathsReadAsMissing) {
    // Each flag says whether that accessor must return a value for the case's JSON.
    struct Case {
        const char* json;
        bool hasImages;
        bool hasPhotoUrl;
        bool hasUsername;
        bool hasProfilePicture;
        bool hasCaption;
    };
    // hasImages only needs images to be an object: with standard_resolution set to null or to a
    // string it is still true, while photoUrl is empty.
    const std::vector<Case> cases = {
        {R"({"id": "a"})", false, false, false, false, false},
        {R"({"images": null, "user": null, "caption": null})", false, false, false, false, false},
        {R"({"images": "x", "user": 7, "caption": ["text"]})", false, false, false, false, false},
        {R"({"images": {"standard_resolution": null}, "user": {"username": null}})", true, false,
         false, false, false},
        {R"({"images": {"standard_resolution": "u"}, "user": {"profile_picture": 5}})", true, false,
         false, false, false},
        {R"({"images": {"standard_resolution": {"url": 12}}, "caption": {"text": true}})", true,
         false, false, false, false},
        {R"({"images": {"standard_resolution": {"url": "u"}}, "user": {"username": "n",
            "profile_picture": "p"}, "caption": {"text": "c"}})",
         true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const MediaRecord record = recordFrom(c.json);
        EXPECT_EQ(record.hasImages(), c.hasImages);
        EXPECT_EQ(record.photoUrl().has_value(), c.hasPhotoUrl);
        EXPECT_EQ(record.username().has_value(), c.hasUsername);
        EXPECT_EQ(record.profilePictureUrl().has_value(), c.hasProfilePicture);
        EXPECT_EQ(record.captionText().has_value(), c.hasCaption);
    }
    // Scalar fields follow the same rule, so a number id, a null link or a number source read as
    // missing.
    EXPECT_FALSE(recordFrom(R"({"id": 42})").id().has_value());
    EXPECT_FALSE(recordFrom(R"({"link": null, "source": 1})").link().has_value());
}

TEST(MediaRecordTest, TextThatIsNotAJsonObjectIsLoggedAndRefused) {
    LogCapture log;
    // Empty text, a truncated object, an array, a string, a number and null are each refused with
    // exactly one log line.
    const std::vector<QByteArray> texts = {"", "{\"id\": ", "[1, 2]", "\"id\"", "42", "null"};
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        log.clear();
        EXPECT_FALSE(MediaRecord::fromJson(text).has_value());
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith(parseErrorLine(QString())));
    }

    // The expected detail comes from Qt's own parser run on the same text, formatted as the error
    // string followed by at offset and the offset.
    log.clear();
    QJsonParseError error;
    QJsonDocument::fromJson("{\"id\": ", &error);
    EXPECT_FALSE(MediaRecord::fromJsonText(QStringLiteral("{\"id\": ")).has_value());
    EXPECT_EQ(log.lines(),
              QStringList{parseErrorLine(
                  QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset))});
}

TEST(MediaRecordTest, CreatedTimeFollowsTheSourceRules) {
    struct Case {
        const char* json;
        std::optional<QDateTime> expected;
    };
    // Numeric text may have leading spaces and trailing junk, so " 1420075800.5xyz" gives
    // 1420075800500 ms. The text form applies the zone offset: 09:30 at -0530 on 5 January 2015 is
    // 15:00 UTC, 1420470000000 ms. With source exactly twitter the numeric rule is never used, so
    // a number or a missing value gives no date, while Twitter falls back to that rule and reads
    // 0.
    const std::vector<Case> cases = {
        // Seconds since 1970 as a JSON number or as the number a string starts with.
        {R"({"created_time": 1420075800})", utc(1420075800000)},
        {R"({"created_time": 1420075800.25})", utc(1420075800250)},
        {R"({"created_time": "1420075800"})", utc(1420075800000)},
        {R"({"created_time": " 1420075800.5xyz"})", utc(1420075800500)},
        {R"({"created_time": "-60"})", utc(-60000)},
        // Missing, null and non-numeric read as 0.
        {R"({})", utc(0)},
        {R"({"created_time": null})", utc(0)},
        {R"({"created_time": "soon"})", utc(0)},
        {R"({"created_time": {"s": 1}})", utc(0)},
        {R"({"created_time": "Wed Aug 27 13:08:45 +0000 2008"})", utc(0)},
        // Beyond any calendar: no date.
        {R"({"created_time": 1e300})", std::nullopt},
        // The text form, only for the exact source "twitter".
        {R"({"source": "twitter", "created_time": "Wed Aug 27 13:08:45 +0000 2008"})",
         utc(1219842525000)},
        {R"({"source": "twitter", "created_time": "Mon Jan 05 09:30:00 -0530 2015"})",
         utc(1420470000000)},
        {R"({"source": "Twitter", "created_time": "Wed Aug 27 13:08:45 +0000 2008"})", utc(0)},
        {R"({"source": "twitter", "created_time": "Wed Aug 27 2008"})", std::nullopt},
        {R"({"source": "twitter", "created_time": "Mi Aug 27 13:08:45 +0000 2008"})", std::nullopt},
        {R"({"source": "twitter", "created_time": 1420075800})", std::nullopt},
        {R"({"source": "twitter"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(recordFrom(c.json).createdDate(), c.expected);
    }
}

// Among dot names only the exact . and .. are refused, so ..a passes. Empty names and any slash,
// backslash or NUL character are refused, while ? and = are allowed.
TEST(MediaRecordTest, SafeFileNamesAreSingleNamesOnly) {
    const std::vector<std::pair<QString, bool>> cases = {
        {"1234_5678", true}, {"photo.jpg?size=150", true},
        {"..a", true},       {"", false},
        {".", false},        {"..", false},
        {"a/b", false},      {"/etc", false},
        {"..\\x", false},    {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
    };
    for (const auto& [name, safe] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(MediaRecord::isSafeFileName(name), safe);
    }
}

// addMediaToCache returns the record's id. The second add with p1 replaces the stored record, so
// link reads second and the count stays at two.
TEST(MediaCacheTest, KeepsOneRecordPerIdAndReplacesItOnEveryAdd) {
    MediaCache cache;
    EXPECT_EQ(cache.addMediaToCache(R"({"id": "p1", "link": "first"})"), QStringLiteral("p1"));
    EXPECT_EQ(cache.addMediaToCache(R"({"id": "p1", "link": "second"})"), QStringLiteral("p1"));
    EXPECT_EQ(cache.addMediaToCache(R"({"id": "p2"})"), QStringLiteral("p2"));
    EXPECT_EQ(cache.count(), 2);
    ASSERT_TRUE(cache.recordForId(QStringLiteral("p1")).has_value());
    EXPECT_EQ(cache.recordForId(QStringLiteral("p1"))->link(), QStringLiteral("second"));
    EXPECT_FALSE(cache.recordForId(QStringLiteral("p3")).has_value());
    EXPECT_TRUE(cache.contains(QStringLiteral("p2")));
}

// Empty text, a missing id and a null id are dropped without logging, unlike fromJson on empty
// text. Only text that fails to parse, or an id unusable as a file name, is logged.
TEST(MediaCacheTest, DropsRecordsItCanNotKeep) {
    LogCapture log;
    MediaCache cache;

    EXPECT_FALSE(cache.addMediaToCache(QString()).has_value());
    EXPECT_FALSE(cache.addMediaToCache(R"({"link": "no id"})").has_value());
    EXPECT_FALSE(cache.addMediaToCache(R"({"id": null})").has_value());
    EXPECT_TRUE(log.lines().isEmpty());

    EXPECT_FALSE(cache.addMediaToCache(QStringLiteral("not json")).has_value());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(parseErrorLine(QString())));

    const QStringList unsafe = {"..", "../../etc/passwd", "a\\b", ""};
    for (const QString& id : unsafe) {
        SCOPED_TRACE(id.toStdString());
        log.clear();
        // Backslashes are doubled for the JSON text, so the parsed id is the original a\b. The
        // empty id is present but unusable, so it is logged, unlike a missing id.
        const QString json =
            QStringLiteral("{\"id\": \"%1\"}").arg(QString(id).replace("\\", "\\\\"));
        EXPECT_FALSE(cache.addMediaToCache(json).has_value());
        EXPECT_EQ(log.lines(),
                  QStringList{QStringLiteral("error: MediaCache - media id (%1) can't be used as a "
                                             "file name so the record is dropped")
                                  .arg(id)});
    }
    EXPECT_EQ(cache.count(), 0);
}

// Writers on one thread, readers on two others, as the main thread and the print queues use it.
TEST(MediaCacheTest, ServesReadersWhileRecordsAreAdded) {
    MediaCache cache;
    constexpr int kRecords = 2000;
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};

    // Readers look up every 97th id (0, 97, …, 1940) while the ids are being added. A lookup may
    // find nothing yet, but a record it finds must carry the matching username.
    const auto reader = [&] {
        while (!done.load()) {
            for (int i = 0; i < kRecords; i += 97) {
                const std::optional<MediaRecord> record =
                    cache.recordForId(QStringLiteral("id%1").arg(i));
                if (record && record->username() != QStringLiteral("user%1").arg(i)) {
                    badReads.fetch_add(1);
                }
            }
        }
    };
    std::thread first(reader);
    std::thread second(reader);
    for (int i = 0; i < kRecords; ++i) {
        cache.addMediaToCache(
            QStringLiteral(R"({"id": "id%1", "user": {"username": "user%1"}})").arg(i));
    }
    done.store(true);
    first.join();
    second.join();

    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(cache.count(), kRecords);
    // withLockedRecords passes the records to the callback and returns what the callback returns,
    // here their size, which must match count().
    const qsizetype seen =
        cache.withLockedRecords([](const MediaCache::Records& records) { return records.size(); });
    EXPECT_EQ(seen, kRecords);
}

} // namespace
