/*
 * Tests DebugLog. It combines the newest counted log files of a folder into one quillary_log.txt,
 * with a numbered header before each part, and logs which files it used. It reports when the
 * combined file cannot be written, makes five-letter case ids, and builds the support mail and its
 * thank-you text. It takes the mail account from the settings when they hold one. DebugLogTest
 * gives each test a fresh home and a LogCapture, so tests can check the log lines written while
 * they run.
 */
#include "platform/UserDefaults.h"
#include "support/DebugLog.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// The header expected before each file's contents. The number is the file's position among the
// chosen files, oldest first.
QByteArray header(int number) {
    return "****************Details of Log file (" + QByteArray::number(number) +
           ") **********\n\n";
}

class DebugLogTest : public ::testing::Test {
protected:
    QString folder() const { return home_.file("logs"); }
    QString logFile(int day) const {
        // The "0%1" pattern only fits days 1 to 9, which is all these tests use.
        return folder() + QStringLiteral("/quillary 2024-03-0%1--10-00-00-000.log").arg(day);
    }

    TestHome home_;
    LogCapture log_;
};

// Of four files only the three newest are joined; the oldest is left out and left unchanged, as
// the last check shows.
TEST_F(DebugLogTest, JoinsTheThreeNewestLogFilesOldestFirst) {
    ASSERT_TRUE(writeFile(logFile(1), "2024/03/01 10:00:00:000  first day\n"));
    ASSERT_TRUE(writeFile(logFile(2), "2024/03/02 10:00:00:000  second day\n"));
    // UTF-8 bytes and a second line must come through byte for byte.
    ASSERT_TRUE(writeFile(logFile(3), "2024/03/03 10:00:00:000  caf\xc3\xa9\nline two\n"));
    // The newest file has no final newline, and the combined file must not add one.
    ASSERT_TRUE(writeFile(logFile(4), "2024/03/04 10:00:00:000  newest"));
    // Neither a counted log file nor the old combined file takes part.
    ASSERT_TRUE(writeFile(folder() + "/notes.txt", "not a log"));
    // A combined file from an earlier run is overwritten, not joined into the new one.
    ASSERT_TRUE(writeFile(folder() + "/quillary_log.txt", "stale combined file"));

    const std::optional<QString> combined =
        DebugLog::writeCombinedLogFileOf(folder(), QStringLiteral("quillary"));

    ASSERT_TRUE(combined.has_value());
    EXPECT_EQ(*combined, QDir(folder()).filePath("quillary_log.txt"));
    EXPECT_EQ(readFile(*combined), header(1) + "2024/03/02 10:00:00:000  second day\n" + header(2) +
                                       "2024/03/03 10:00:00:000  caf\xc3\xa9\nline two\n" +
                                       header(3) + "2024/03/04 10:00:00:000  newest");
    EXPECT_TRUE(log_.contains(
        QStringLiteral("Debug Log files: (%1, %2, %3)").arg(logFile(2), logFile(3), logFile(4))));
    EXPECT_EQ(readFile(logFile(1)), "2024/03/01 10:00:00:000  first day\n");
}

TEST_F(DebugLogTest, AFileThatCannotBeReadKeepsItsNumber) {
    ASSERT_TRUE(writeFile(logFile(1), "one"));
    ASSERT_TRUE(writeFile(logFile(3), "three"));
    // The list is given newest first, and logFile(2) was never written.
    const QStringList newestFirst = {logFile(3), logFile(2), logFile(1)};

    const std::optional<QString> combined = DebugLog::writeCombinedLogFile(newestFirst, folder());

    ASSERT_TRUE(combined.has_value());
    // The unreadable file gets no section, but the files around it keep their numbers 1 and 3.
    EXPECT_EQ(readFile(*combined), header(1) + "one" + header(3) + "three");
}

TEST_F(DebugLogTest, WithoutLogFilesTheCombinedFileIsEmpty) {
    const std::optional<QString> combined =
        DebugLog::writeCombinedLogFileOf(folder(), QStringLiteral("quillary"));

    ASSERT_TRUE(combined.has_value());
    // Even with nothing to join, an empty combined file is created and its path returned.
    EXPECT_TRUE(QFileInfo(*combined).isFile());
    EXPECT_EQ(readFile(*combined), QByteArray());
    EXPECT_TRUE(log_.contains(QStringLiteral("Debug Log files: ()")));
}

TEST_F(DebugLogTest, AnUnwritableFolderIsReported) {
    const QString blocker = home_.file("blocker");
    ASSERT_TRUE(writeFile(blocker, "a file, not a folder"));

    // The logs folder cannot be created under a regular file, so no path is returned and an error
    // line names the intended file.
    EXPECT_FALSE(DebugLog::writeCombinedLogFile({}, blocker + "/logs").has_value());

    bool reported = false;
    for (const QString& line : log_.lines()) {
        reported = reported || (line.startsWith(QLatin1String("error: DebugLog - can't write ")) &&
                                line.contains(blocker + "/logs/quillary_log.txt"));
    }
    EXPECT_TRUE(reported) << log_.lines().join('\n').toStdString();
}

TEST(DebugLogCaseId, FiveLettersFromAToY) {
    QSet<QChar> seen;
    // The ids are random, so the test draws many of them and checks each letter's range and that
    // all letters occur.
    for (int i = 0; i < 2000; ++i) {
        const QString id = DebugLog::newCaseId();
        ASSERT_EQ(id.size(), 5) << id.toStdString();
        for (const QChar c : id) {
            ASSERT_TRUE(c >= QLatin1Char('a') && c <= QLatin1Char('y')) << id.toStdString();
            seen.insert(c);
        }
    }
    // 10000 letters: every one of the 25 shows up.
    EXPECT_EQ(seen.size(), 25);
}

TEST(DebugLogMail, SubjectBodyAndAddresses) {
    const EmailMessage mail =
        DebugLog::supportMail(QStringLiteral("op@station.test"), QStringLiteral("abcde"));
    EXPECT_EQ(mail.to, QString::fromLatin1(DebugLog::kSupportAddress));
    EXPECT_EQ(mail.from, QString::fromLatin1(DebugLog::kNoReplyAddress));
    EXPECT_EQ(mail.replyto, QStringLiteral("op@station.test"));
    EXPECT_EQ(mail.subject, QStringLiteral("Quillary Support Log File. Case: abcde"));
    EXPECT_EQ(mail.body, QStringLiteral("#requester op@station.test <br />Case ID: abcde"));
    EXPECT_FALSE(mail.pathOfImageToSend.has_value());

    // Placeholders in the address are not filled in again.
    const EmailMessage odd = DebugLog::supportMail(QStringLiteral("%2 %1"), QStringLiteral("xy"));
    EXPECT_EQ(odd.body, QStringLiteral("#requester %2 %1 <br />Case ID: xy"));

    // The thank-you text names the support address and repeats the case id the user must quote.
    EXPECT_EQ(DebugLog::thankYouText(QStringLiteral("qwert")),
              QStringLiteral("Thanks, your log file has been sent. Please follow up with an "
                             "e-mail to ") +
                  DebugLog::kSupportAddress +
                  QStringLiteral(" explaining your issues and mention Case ID: qwert"));
}

TEST(DebugLogMail, TheAccountComesFromTheSettingsWhenGiven) {
    TestHome home;
    // Before any setting is stored, the client uses the built-in default account.
    const SendGrid placeholder = DebugLog::supportMailClient();
    EXPECT_EQ(placeholder.apiUser(), QString::fromLatin1(DebugLog::kDefaultMailApiUser));
    EXPECT_EQ(placeholder.apiKey(), QString::fromLatin1(DebugLog::kDefaultMailApiKey));

    // setObject takes the value first and the key second.
    UserDefaults::standard().setObject(QStringLiteral("station-7"), DebugLog::MAIL_API_USER);
    UserDefaults::standard().setObject(QStringLiteral("s3cret"), DebugLog::MAIL_API_KEY);
    const SendGrid configured = DebugLog::supportMailClient();
    EXPECT_EQ(configured.apiUser(), QStringLiteral("station-7"));
    EXPECT_EQ(configured.apiKey(), QStringLiteral("s3cret"));
}

} // namespace
