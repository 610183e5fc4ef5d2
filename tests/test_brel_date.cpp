/*
 * Tests date formatting and parsing with ICU patterns through BrelUtils and BrelDate. The fixture
 * sets TZ to Europe/Berlin and ICU's default locale to en_GB for each test, then restores both, so
 * results depend only on what a test sets. The cases show that the default pattern prints the
 * week-based year, repeats the month in the minutes slot and puts hundredths in the seconds slot.
 * They also show that formatters are cached per thread, pattern and locale.
 */
#include "support/LogCapture.h"
#include "utils/BrelDate.h"
#include "utils/BrelUtils.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <unicode/locid.h>
#include <vector>

namespace {

// Sets TZ and ICU's default locale for one test and puts both back afterwards.
class BrelDateTest : public ::testing::Test {
protected:
    void SetUp() override {
        hadTz_ = qEnvironmentVariableIsSet("TZ");
        savedTz_ = qgetenv("TZ");
        savedLocale_ = icu::Locale::getDefault();
        useTimeZone("Europe/Berlin");
        useLocale("en_GB");
    }

    void TearDown() override {
        // An unset TZ is restored as unset, not as an empty value.
        if (hadTz_) {
            qputenv("TZ", savedTz_);
        } else {
            qunsetenv("TZ");
        }
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(savedLocale_, status);
    }

    static void useTimeZone(const char* zone) { qputenv("TZ", zone); }

    static void useLocale(const char* id) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(id), status);
        ASSERT_TRUE(U_SUCCESS(status));
    }

    // The date uses local time, so its instant depends on the TZ in force.
    static QDateTime local(int year, int month, int day, int hour, int minute, int second, int ms) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms));
    }

private:
    bool hadTz_ = false;
    QByteArray savedTz_;
    icu::Locale savedLocale_;
};

TEST_F(BrelDateTest, DateToStringUsesTheWeekYearAndTheMonthTwice) {
    struct Case {
        const char* locale;
        QDateTime date;
        QString expected;
    };
    // Worked example: 2021-01-01 is a Friday. With weeks starting on Monday and four days needed
    // in week one, it belongs to the last week of 2020, so it prints 2020. The minutes slot
    // repeats the month (01), and 56.789 seconds prints as 78, the first two fraction digits.
    const std::vector<Case> cases = {
        // Week-based years with weeks from Monday and four days in the first week.
        {"en_GB", local(2021, 1, 1, 12, 34, 56, 789), "2020-01-01 12:01:78"},
        {"en_GB", local(2019, 12, 31, 8, 0, 0, 0), "2020-12-31 08:12:00"},
        {"en_GB", local(2020, 12, 31, 23, 59, 59, 999), "2020-12-31 23:12:99"},
        {"en_GB", local(2016, 5, 4, 13, 2, 9, 187), "2016-05-04 13:05:18"},
        // Weeks from Sunday with one day in the first week.
        {"en_US", local(2020, 12, 31, 10, 0, 0, 120), "2021-12-31 10:12:12"},
        {"en_US", local(2021, 1, 1, 10, 0, 0, 0), "2021-01-01 10:01:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        useLocale(c.locale);
        EXPECT_EQ(BrelUtils::dateToString(c.date), c.expected);
    }
}

TEST_F(BrelDateTest, FollowsTimeZoneChangesOnTheSameThread) {
    // The expected texts differ only in the hour: +9 in Tokyo and −4 in New York under summer
    // time. The last case checks that switching back to UTC gives the first result again.
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(1462366929187, QTimeZone::utc());
    const std::vector<std::pair<const char*, QString>> cases = {
        {"UTC", "2016-05-04 13:05:18"},
        {"Asia/Tokyo", "2016-05-04 22:05:18"},
        {"America/New_York", "2016-05-04 09:05:18"},
        {"UTC", "2016-05-04 13:05:18"},
    };
    for (const auto& [zone, expected] : cases) {
        useTimeZone(zone);
        EXPECT_EQ(BrelUtils::dateToString(instant), expected) << zone;
    }
}

TEST_F(BrelDateTest, FollowsLocaleChangesUnlessALocaleIsGiven) {
    const QDateTime date = local(2020, 12, 31, 10, 0, 0, 0);
    const QString pattern = "YYYY";
    useLocale("en_GB");
    EXPECT_EQ(BrelDate::format(date, pattern), "2020");
    useLocale("en_US");
    // The same Thursday before New Year gives 2020 or 2021 depending on the default locale; an
    // explicit locale ignores the default.
    EXPECT_EQ(BrelDate::format(date, pattern), "2021");
    EXPECT_EQ(BrelDate::format(date, pattern, "de_DE"), "2020");
    EXPECT_EQ(BrelDate::format(date, "EEEE d MMMM", "de_DE"), "Donnerstag 31 Dezember");
}

TEST_F(BrelDateTest, StringToDateReadsTheWholeText) {
    const std::vector<std::pair<QString, QDateTime>> cases = {
        {"2016-05-04 13:05:18", local(2016, 5, 4, 13, 0, 0, 180)},
        // The later month field wins.
        {"2016-05-04 13:06:18", local(2016, 6, 4, 13, 0, 0, 180)},
        {"2016-05-04 00:05:00", local(2016, 5, 4, 0, 0, 0, 0)},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<QDateTime> parsed = BrelUtils::stringToDate(text);
        ASSERT_TRUE(parsed.has_value()) << text.toStdString();
        EXPECT_EQ(*parsed, expected) << text.toStdString();
    }
}

TEST_F(BrelDateTest, StringToDateRejectsTextsThatDontMatch) {
    // Each text must match the whole pattern: a missing time, month 13, day 32, hour 25 and
    // trailing text all fail.
    for (const QString text :
         {"", "2016-05-04", "2016-13-04 13:13:18", "2016-05-32 13:05:18", "2016-05-04 25:05:18",
          "2016-05-04 13:05:18 and more", "yesterday"}) {
        EXPECT_FALSE(BrelUtils::stringToDate(text).has_value()) << text.toStdString();
    }
}

TEST_F(BrelDateTest, ParsesInTheLocalTimeZone) {
    useTimeZone("Asia/Tokyo");
    // The text is read as Tokyo time, so the expected epoch value only matches when parsing
    // follows TZ.
    const auto parsed = BrelDate::parse("2016-05-04 22:02", "yyyy-MM-dd HH:mm");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->toMSecsSinceEpoch(), 1462366920000);
}

TEST_F(BrelDateTest, InvalidInputGivesEmptyResults) {
    EXPECT_EQ(BrelDate::format(QDateTime(), "yyyy"), "");

    // "j" is no pattern letter.
    LogCapture capture;
    EXPECT_EQ(BrelDate::format(local(2016, 5, 4, 0, 0, 0, 0), "yyyy j"), "");
    EXPECT_FALSE(BrelDate::parse("2016 j", "yyyy j").has_value());
    // Both calls fail on the same pattern, yet only one error line is expected.
    EXPECT_EQ(capture.lines(), QStringList{"error: BrelDate: can't use the date pattern [yyyy j] - "
                                           "U_INVALID_FORMAT_ERROR"});
}

TEST_F(BrelDateTest, FormattersAreCachedPerThreadAndPattern) {
    // A pattern this thread has not used before, also when the test is repeated.
    static int run = 0;
    const QString label = QStringLiteral("cache test %1").arg(++run);
    const QString pattern = "'" + label + "' yyyy";
    const QDateTime date = local(2016, 5, 4, 13, 2, 9, 187);

    const int before = BrelDate::cachedFormatterCount();
    BrelDate::format(date, pattern);
    BrelDate::format(date, pattern);
    BrelDate::parse(label + " 2016", pattern);
    // Two formats and one parse with the same pattern add only one formatter, so parsing shares
    // the cached one. An explicit locale adds a second.
    EXPECT_EQ(BrelDate::cachedFormatterCount(), before + 1);
    BrelDate::format(date, pattern, "de_DE");
    EXPECT_EQ(BrelDate::cachedFormatterCount(), before + 2);

    int otherThreadCount = -1;
    QString otherThreadText;
    std::thread other([&] {
        otherThreadText = BrelDate::format(date, pattern);
        otherThreadCount = BrelDate::cachedFormatterCount();
    });
    other.join();
    // A new thread starts with an empty cache and ends with one entry; its work leaves the main
    // thread's count unchanged.
    EXPECT_EQ(otherThreadCount, 1);
    EXPECT_EQ(otherThreadText, label + " 2016");
    EXPECT_EQ(BrelDate::cachedFormatterCount(), before + 2);
}

} // namespace
