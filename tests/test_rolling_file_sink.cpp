/*
 * Tests RollingFileSink, which writes spdlog messages into time-named files in one folder, starts
 * new files by size and age, deletes old files by count and total size, and recovers when its
 * folder or open file breaks. The fixture gives each test a temporary root and a clock, now_, that
 * the sink reads through the lambda passed at construction, so tests move time by assigning now_
 * instead of sleeping. logLine hands messages straight to sink.log, so file names follow now_
 * while the stamp at the start of each line follows the message's own time. The expected names are
 * built with nameFor and compared with the folder listing as newline-joined, name-sorted text.
 * StderrCapture points descriptor 2 at a temporary file to catch the one-line notices the sink
 * prints when it cannot write.
 */
#include "platform/Log.h"
#include "platform/RollingFileSink.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <unistd.h>

namespace {

using TimePoint = std::chrono::system_clock::time_point;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Builds the time point from calendar fields in the machine's local zone, so the expected names
// and stamps, which are local-time text, come out the same in any zone.
TimePoint localTime(int year, int month, int day, int hour, int minute, int second,
                    int millisecond) {
    const QDateTime time(QDate(year, month, day), QTime(hour, minute, second, millisecond));
    return TimePoint(milliseconds(time.toMSecsSinceEpoch()));
}

// The default clock reading; its 12 ms part shows up in file names as "-012".
const TimePoint kStart = localTime(2024, 3, 5, 7, 8, 9, 12);

// Expected file name for a clock reading, cut to whole milliseconds, e.g. kStart gives "app
// 2024-03-05--07-08-09-012.log".
QString nameFor(TimePoint time) {
    const qint64 msecs = std::chrono::duration_cast<milliseconds>(time.time_since_epoch()).count();
    return QStringLiteral("app ") +
           QDateTime::fromMSecsSinceEpoch(msecs).toString(
               QStringLiteral("yyyy-MM-dd--HH-mm-ss-zzz")) +
           QStringLiteral(".log");
}

// Lists as one text, so that a failing comparison prints readably.
std::string joined(const QStringList& list) {
    return list.join(QLatin1Char('\n')).toStdString();
}

// The message has an empty logger name and info level; its time, kStart unless given, is what the
// sink stamps on the line, whatever now_ says.
void logLine(RollingFileSink& sink, const std::string& text, TimePoint time = kStart) {
    const spdlog::details::log_msg message(time, spdlog::source_loc{}, spdlog::string_view_t{},
                                           spdlog::level::info, text);
    sink.log(message);
}

// A file that cannot be opened reads as an empty array, so a deleted path compares equal to an
// empty file.
QByteArray contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// Redirects the process's stderr into a file while it exists.
class StderrCapture {
public:
    // Opens the temporary file before taking its handle. Flushing first sends anything already
    // buffered to the real stderr, then a duplicate of descriptor 2 is kept so it can be put back.
    StderrCapture() {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Restores before reading, so buffered output has reached the file and stderr is back in place
    // for the test's own messages.
    QByteArray text() {
        restore();
        return contents(file_.fileName());
    }

private:
    // The saved_ check lets text() and the destructor both call this while the descriptor is put
    // back only once.
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }

    QTemporaryFile file_;
    // -1 means there is nothing to put back.
    int saved_ = -1;
};

class RollingFileSinkTest : public ::testing::Test {
protected:
    // Two levels below the root, so the sink has to create both; tests check the folder is absent
    // before the first line.
    QString folder() const { return root_.path() + QStringLiteral("/Logs/app"); }
    QString pathOf(const QString& name) const { return folder() + QLatin1Char('/') + name; }

    // The clock lambda captures this and returns now_ on each call, so the sink must not outlive
    // the fixture.
    std::shared_ptr<RollingFileSink> makeSink(const RollingFileOptions& options = {}) {
        return std::make_shared<RollingFileSink>(folder(), QStringLiteral("app"), options,
                                                 [this] { return now_; });
    }

    // Lists files and folders alike, so anything the sink leaves or creates in the folder shows in
    // the comparison.
    std::string namesInFolder() const {
        return joined(
            QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name));
    }

    static QStringList namesOf(const QList<TimePoint>& times) {
        QStringList names;
        for (const TimePoint time : times) {
            names.append(nameFor(time));
        }
        return names;
    }

    // Sorted to match namesInFolder's by-name listing; with zero-padded times in the names, name
    // order is also time order.
    static std::string logNames(const QList<TimePoint>& times) {
        QStringList names = namesOf(times);
        names.sort();
        return joined(names);
    }

    QTemporaryDir root_;
    TimePoint now_ = kStart;
};

// The folder and file appear only with the first line. The name comes from the clock (.012), not
// from the first message (.345), and all three lines go into one file even across a year end,
// because the message times play no part in starting files. Each line is the local stamp
// "yyyy/MM/dd HH:mm:ss:zzz", two blanks, the message bytes unchanged and a line feed.
TEST_F(RollingFileSinkTest, NamesTheFileByCreationTimeAndWritesTimeTwoBlanksAndMessage) {
    auto sink = makeSink();
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_TRUE(sink->currentLogFilePath().isEmpty());

    logLine(*sink, "TETemplateLibrary - template folder (a) has invalid xml...",
            localTime(2024, 3, 5, 7, 8, 9, 345));
    logLine(*sink, "second", localTime(2024, 12, 31, 23, 59, 59, 999));
    logLine(*sink,
            "Gr\xc3\xbc\xc3\x9f"
            "e",
            localTime(2025, 1, 1, 0, 0, 0, 7));

    EXPECT_EQ(sink->directory().toStdString(), folder().toStdString());
    EXPECT_EQ(sink->currentLogFilePath().toStdString(),
              pathOf("app 2024-03-05--07-08-09-012.log").toStdString());
    EXPECT_EQ(namesInFolder(), "app 2024-03-05--07-08-09-012.log");
    EXPECT_EQ(contents(sink->currentLogFilePath()),
              QByteArray("2024/03/05 07:08:09:345  TETemplateLibrary - template folder (a) has "
                         "invalid xml...\n"
                         "2024/12/31 23:59:59:999  second\n"
                         "2025/01/01 00:00:00:007  Gr\xc3\xbc\xc3\x9f"
                         "e\n"));
}

// With 50-byte lines and a 100-byte limit, the second line fills the first file to exactly 100 and
// still goes in; the third finds the size at the limit and opens a file named by the clock at
// kStart + 2 s.
TEST_F(RollingFileSinkTest, StartsANewFileOnceTheCurrentOneReachesTheSizeLimit) {
    RollingFileOptions options;
    options.maximumFileSize = 100;
    auto sink = makeSink(options);
    QStringList opened;
    // The handler is called with the path of each file the sink opens.
    sink->setFileOpenedHandler([&opened](const QString& path) { opened.append(path); });
    const std::string message(24, 'x'); // 25 bytes of time and blanks + 24 + line feed = 50

    logLine(*sink, message);
    now_ += seconds(1);
    logLine(*sink, message);
    now_ += seconds(1);
    logLine(*sink, message);

    EXPECT_EQ(namesInFolder(), logNames({kStart, kStart + seconds(2)}));
    EXPECT_EQ(contents(pathOf(nameFor(kStart))).size(), 100);
    EXPECT_EQ(contents(pathOf(nameFor(kStart + seconds(2)))).size(), 50);
    EXPECT_EQ(sink->currentLogFilePath().toStdString(),
              pathOf(nameFor(kStart + seconds(2))).toStdString());
    // The crash handler follows the file through this.
    EXPECT_EQ(joined(opened),
              joined({pathOf(nameFor(kStart)), pathOf(nameFor(kStart + seconds(2)))}));
}

// Age is counted from the file's own name time: 86399 s later the file is kept, at 86400 s a new
// one starts, leaving two lines in the first.
TEST_F(RollingFileSinkTest, StartsANewFileWhenTheCurrentOneIsADayOld) {
    auto sink = makeSink();
    logLine(*sink, "first");
    now_ = kStart + seconds(86399);
    logLine(*sink, "still the first file");
    EXPECT_EQ(namesInFolder(), logNames({kStart}));

    now_ = kStart + seconds(86400);
    logLine(*sink, "second file");
    EXPECT_EQ(namesInFolder(), logNames({kStart, kStart + seconds(86400)}));
    EXPECT_TRUE(contents(sink->currentLogFilePath()).endsWith("  second file\n"));
    EXPECT_EQ(contents(pathOf(nameFor(kStart))).count('\n'), 2);
}

// All nine files are opened at the same clock reading; each later one is named 1 ms after the
// previous (kStart + 0 .. + 8 ms) so names stay distinct, and after pruning the seven newest, + 2
// .. + 8 ms, remain.
TEST_F(RollingFileSinkTest, FilesOfTheSameMillisecondGetDistinctNamesAndOnlySevenAreKept) {
    RollingFileOptions options;
    options.maximumFileSize = 1; // every line after the first starts a new file
    auto sink = makeSink(options);
    for (int line = 0; line < 9; ++line) {
        logLine(*sink, "line " + std::to_string(line));
    }

    QList<TimePoint> kept;
    for (int bump = 2; bump < 9; ++bump) {
        kept.append(kStart + milliseconds(bump));
    }
    EXPECT_EQ(namesInFolder(), logNames(kept));
    EXPECT_EQ(sink->currentLogFilePath().toStdString(),
              pathOf(nameFor(kStart + milliseconds(8))).toStdString());
    EXPECT_TRUE(contents(pathOf(nameFor(kStart + milliseconds(2)))).endsWith("  line 2\n"));
    EXPECT_TRUE(contents(sink->currentLogFilePath()).endsWith("  line 8\n"));
}

// Nine counted files from 1 to 9 days old are present before the sink opens its first file.
// Opening it leaves the new file and the six newest old ones, seven in all, and removes the three
// oldest.
TEST_F(RollingFileSinkTest, AtStartDeletesTheOldestCountedFilesAndLeavesOtherFilesAlone) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    QList<TimePoint> old;
    for (int day = 1; day <= 9; ++day) {
        old.append(kStart - hours(24 * day));
        EXPECT_TRUE(writeFile(pathOf(nameFor(old.last())), "old line\n"));
    }
    // Names that differ from "app <time>.log" in base, blank, prefix or suffix; their 4096 bytes
    // each show they also play no part in the counting.
    const QStringList others = {
        "quillary_log.txt",
        "app.log",
        "app2024-01-01--00-00-00-000.log",
        "app-cli 2020-01-01--00-00-00-000.log",
        "other 2020-01-01--00-00-00-000.log",
        "app 2020-01-01--00-00-00-000.log.gz",
        "app 2020-01-01--00-00-00-000.txt",
    };
    for (const QString& name : others) {
        EXPECT_TRUE(writeFile(pathOf(name), QByteArray(4096, 'z')));
    }
    // A folder with a counted name; it is neither deleted nor listed.
    ASSERT_TRUE(QDir().mkpath(pathOf("app 2019-01-01--00-00-00-000.log")));

    auto sink = makeSink();
    logLine(*sink, "new run");

    QStringList expected = others;
    expected.append("app 2019-01-01--00-00-00-000.log");
    expected.append(namesOf({kStart, old[0], old[1], old[2], old[3], old[4], old[5]}));
    expected.sort();
    EXPECT_EQ(namesInFolder(), joined(expected));
    // sortedLogFilePaths lists just the seven counted files, not the folder.
    EXPECT_EQ(sink->sortedLogFilePaths().size(), 7);
}

TEST_F(RollingFileSinkTest, DeletesOldestFilesWhileTheTotalSizeExceedsTheQuota) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    QList<TimePoint> old;
    for (int day = 1; day <= 5; ++day) {
        old.append(kStart - hours(24 * day));
        EXPECT_TRUE(writeFile(pathOf(nameFor(old.last())), QByteArray(300, 'o')));
    }
    RollingFileOptions options;
    // The quota is compared with the total size of counted files; the new file is still empty when
    // the check runs.
    options.totalSizeQuota = 1000;
    auto sink = makeSink(options);
    logLine(*sink, "new run");

    // 5 * 300 bytes: the two oldest go, 900 bytes stay beside the new, empty file.
    EXPECT_EQ(namesInFolder(), logNames({kStart, old[0], old[1], old[2]}));
}

// The first run opens kStart's file and deletes the 300-byte old one for the 10-byte quota; its
// two 38-byte lines (25 + 12 + line feed) stay under the 100-byte limit, so the second run one
// second later appends to the same file.
TEST_F(RollingFileSinkTest, TheCurrentFileIsNeverDeletedForTheQuota) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    EXPECT_TRUE(writeFile(pathOf(nameFor(kStart - hours(48))), QByteArray(300, 'o')));
    RollingFileOptions options;
    options.totalSizeQuota = 10;
    options.maximumFileSize = 100;
    {
        auto first = makeSink(options);
        logLine(*first, "first run, 1");
        logLine(*first, "first run, 2");
    }
    EXPECT_EQ(namesInFolder(), logNames({kStart}));

    // The reused file alone is over the quota and stays.
    now_ += seconds(1);
    auto second = makeSink(options);
    logLine(*second, "second run");
    EXPECT_EQ(namesInFolder(), logNames({kStart}));
    EXPECT_EQ(contents(second->currentLogFilePath()).count('\n'), 3);
}

// linesBefore is how many 50-byte lines the first sink writes, later is the clock offset for the
// second sink, and reused says whether the second sink should append to kStart's file.
struct RestartCase {
    const char* name;
    int linesBefore;
    std::chrono::seconds later;
    bool reused;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const RestartCase& restart, std::ostream* out) {
    *out << restart.name;
}

class RollingFileSinkRestartTest : public RollingFileSinkTest,
                                   public ::testing::WithParamInterface<RestartCase> {};

// The newest file is taken up again after a restart when it is less than 86400 s old and below the
// size limit; with two lines it holds exactly 100 bytes and counts as full.
TEST_P(RollingFileSinkRestartTest, ReusesTheNewestFileOnlyWhenItIsYoungAndSmall) {
    const RestartCase& restart = GetParam();
    RollingFileOptions options;
    options.maximumFileSize = 100;
    const std::string message(24, 'x'); // 50-byte lines
    {
        auto first = makeSink(options);
        for (int line = 0; line < restart.linesBefore; ++line) {
            logLine(*first, message);
        }
    }
    // The first sink's file is named kStart, so this offset is the file's age when the second sink
    // starts.
    now_ = kStart + restart.later;
    auto second = makeSink(options);
    logLine(*second, "after the restart");

    if (restart.reused) {
        EXPECT_EQ(namesInFolder(), logNames({kStart}));
        EXPECT_EQ(second->currentLogFilePath().toStdString(),
                  pathOf(nameFor(kStart)).toStdString());
        EXPECT_EQ(contents(pathOf(nameFor(kStart))).count('\n'), restart.linesBefore + 1);
    } else {
        EXPECT_EQ(namesInFolder(), logNames({kStart, now_}));
        EXPECT_EQ(second->currentLogFilePath().toStdString(), pathOf(nameFor(now_)).toStdString());
        EXPECT_EQ(contents(second->currentLogFilePath()).count('\n'), 1);
    }
}

// The last argument names each instance after its case, e.g.
// Cases/RollingFileSinkRestartTest.ReusesTheNewestFileOnlyWhenItIsYoungAndSmall/FileFull.
INSTANTIATE_TEST_SUITE_P(Cases, RollingFileSinkRestartTest,
                         ::testing::Values(RestartCase{"HourLater", 1, seconds(3600), true},
                                           RestartCase{"JustUnderADay", 1, seconds(86399), true},
                                           RestartCase{"ADayLater", 1, seconds(86400), false},
                                           RestartCase{"FileFull", 2, seconds(1), false}),
                         [](const ::testing::TestParamInfo<RestartCase>& info) {
                             return info.param.name;
                         });

// Files whose names hold a time are ordered newest first by that time, one day, two days, three
// days, whatever their modification times. "app unnamed.log" is ordered by its modification time
// of 36 hours ago, between one and two days, and the .txt file is not listed. No line is logged,
// so listing does not need an open file.
TEST_F(RollingFileSinkTest, ListsCountedFilesNewestFirstByTheTimeInTheirNames) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    const TimePoint dayAgo = kStart - hours(24);
    const TimePoint twoDaysAgo = kStart - hours(48);
    const TimePoint threeDaysAgo = kStart - hours(72);
    // Modification times opposite to the times in the names.
    for (const TimePoint time : {twoDaysAgo, threeDaysAgo, dayAgo}) {
        EXPECT_TRUE(writeFile(pathOf(nameFor(time)), "line\n"));
    }
    // A counted name without a time in it is placed by its modification time.
    EXPECT_TRUE(writeFile(pathOf("app unnamed.log"), "line\n"));
    QFile unnamed(pathOf("app unnamed.log"));
    ASSERT_TRUE(unnamed.open(QIODevice::ReadWrite));
    // 36 hours before kStart, chosen to fall between dayAgo and twoDaysAgo.
    const qint64 ms =
        std::chrono::duration_cast<milliseconds>((kStart - hours(36)).time_since_epoch()).count();
    ASSERT_TRUE(
        unnamed.setFileTime(QDateTime::fromMSecsSinceEpoch(ms), QFileDevice::FileModificationTime));
    unnamed.close();
    EXPECT_TRUE(writeFile(pathOf("quillary_log.txt"), "combined\n"));

    const auto sink = makeSink();
    EXPECT_EQ(joined(sink->sortedLogFilePaths()),
              joined({pathOf(nameFor(dayAgo)), pathOf("app unnamed.log"),
                      pathOf(nameFor(twoDaysAgo)), pathOf(nameFor(threeDaysAgo))}));
}

// This sink uses its default options and clock. Three lines through the Log front end all reach
// the console capture, while the sink prints one notice, opens no file and creates no folder.
TEST_F(RollingFileSinkTest, AnUnwritableFolderDropsLinesAfterOneNoticeAndOtherSinksGoOn) {
    // A regular file where a parent folder should be: not even root can create the folder.
    EXPECT_TRUE(writeFile(root_.path() + "/blocked", "not a folder"));
    auto sink = std::make_shared<RollingFileSink>(root_.path() + "/blocked/Logs/app",
                                                  QStringLiteral("app"));
    LogCapture console;
    QByteArray notices;
    {
        // Scoped so stderr is restored by the destructor even if a statement inside fails.
        StderrCapture error;
        Log::addSink(sink);
        Log::info("first");
        Log::warning("second");
        Log::error("third");
        // Taken out of Log before the scope ends, so later logging does not reach this sink.
        Log::removeSink(sink);
        notices = error.text();
    }
    EXPECT_EQ(joined(console.messages()), joined({"first", "second", "third"}));
    EXPECT_EQ(notices.count("RollingFileSink - can't write log files in"), 1) << notices.data();
    EXPECT_TRUE(sink->currentLogFilePath().isEmpty());
    EXPECT_TRUE(sink->sortedLogFilePaths().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root_.path() + "/blocked/Logs"));
}

// block and unblock take the fixture's root and the log folder path.
struct BrokenFolderCase {
    const char* name;
    // Makes the log folder impossible to create or open, and lets it be made again.
    std::function<void(const QString& root, const QString& folder)> block;
    std::function<void(const QString& root, const QString& folder)> unblock;
};

void PrintTo(const BrokenFolderCase& broken, std::ostream* out) {
    *out << broken.name;
}

class RollingFileSinkBrokenFolderTest : public RollingFileSinkTest,
                                        public ::testing::WithParamInterface<BrokenFolderCase> {
protected:
    // Runs the current parameter's functions on this fixture's root and folder.
    void block() { GetParam().block(root_.path(), folder()); }
    void unblock() { GetParam().unblock(root_.path(), folder()); }
};

// The sink tries to open again 30 s after a failure: at + 29 s the folder is still absent, at + 30
// s a file named by that reading opens. Blocking again deletes that open file with its folder; the
// next check fails and clears the current path, the one after also fails, and once unblocked a
// fresh file holds just the last line. Each streak of failures gives one notice, two here.
TEST_P(RollingFileSinkBrokenFolderTest, TriesAgainOncePerIntervalWithOneNoticePerFailureStreak) {
    auto sink = makeSink();
    QByteArray notices;
    {
        StderrCapture error;
        block();
        logLine(*sink, "lost while blocked");
        unblock();
        now_ += seconds(29);
        logLine(*sink, "lost before the next try");
        EXPECT_FALSE(QFileInfo::exists(folder())) << "tried again within the interval";

        now_ += seconds(1);
        const TimePoint reopened = now_;
        logLine(*sink, "written after the next try");
        EXPECT_EQ(sink->currentLogFilePath().toStdString(),
                  pathOf(nameFor(reopened)).toStdString());
        EXPECT_EQ(namesInFolder(), logNames({reopened}));

        // A second streak: the open file disappears with its folder and nothing can take its place.
        block();
        now_ += seconds(30);
        logLine(*sink, "lost in the second streak");
        EXPECT_TRUE(sink->currentLogFilePath().isEmpty());
        now_ += seconds(30);
        logLine(*sink, "lost again in the second streak");
        unblock();
        now_ += seconds(30);
        logLine(*sink, "written after the second streak");
        EXPECT_EQ(sink->currentLogFilePath().toStdString(), pathOf(nameFor(now_)).toStdString());
        EXPECT_TRUE(
            contents(sink->currentLogFilePath()).endsWith("  written after the second streak\n"));
        EXPECT_EQ(contents(sink->currentLogFilePath()).count('\n'), 1);
        EXPECT_FALSE(QFileInfo::exists(pathOf(nameFor(reopened))));
        notices = error.text();
    }
    EXPECT_EQ(notices.count("RollingFileSink - can't write log files in"), 2) << notices.data();
}

// ParentIsAFile puts a regular file where the Logs folder goes; FolderIsAFile leaves Logs a folder
// but puts a regular file at the log folder itself. Each unblock removes just that file.
INSTANTIATE_TEST_SUITE_P(
    Cases, RollingFileSinkBrokenFolderTest,
    ::testing::Values(BrokenFolderCase{"ParentIsAFile",
                                       [](const QString& root, const QString&) {
                                           QDir(root + "/Logs").removeRecursively();
                                           EXPECT_TRUE(writeFile(root + "/Logs", "not a folder"));
                                       },
                                       [](const QString& root, const QString&) {
                                           QFile::remove(root + "/Logs");
                                       }},
                      BrokenFolderCase{
                          "FolderIsAFile",
                          [](const QString& root, const QString& folder) {
                              QDir(root + "/Logs").removeRecursively();
                              QDir().mkpath(root + "/Logs");
                              EXPECT_TRUE(writeFile(folder, "not a folder"));
                          },
                          [](const QString&, const QString& folder) { QFile::remove(folder); }}),
    [](const ::testing::TestParamInfo<BrokenFolderCase>& info) { return info.param.name; });

// remove gets the log folder and the path of the open file.
struct VanishedFileCase {
    const char* name;
    // Takes the open file away from its path.
    std::function<void(const QString& folder, const QString& path)> remove;
    // Whether the path then holds a replacement, which the sink goes on with.
    bool replaced;
};

void PrintTo(const VanishedFileCase& vanished, std::ostream* out) {
    *out << vanished.name;
}

class RollingFileSinkVanishedFileTest : public RollingFileSinkTest,
                                        public ::testing::WithParamInterface<VanishedFileCase> {};

// Within 30 s of the removal the sink goes on writing to the file it holds open, so the path's
// contents stay as removal left them. At the check it opens the path again: a replacement there is
// appended to, otherwise a new file named by the clock is made, recreating the folder if needed,
// and the line written before the check does not appear at the path.
TEST_P(RollingFileSinkVanishedFileTest, NoticesWithinAnIntervalAndReopens) {
    const VanishedFileCase& vanished = GetParam();
    auto sink = makeSink();
    QStringList opened;
    sink->setFileOpenedHandler([&opened](const QString& path) { opened.append(path); });
    logLine(*sink, "first");
    const QString first = sink->currentLogFilePath();
    ASSERT_FALSE(first.isEmpty());

    vanished.remove(folder(), first);
    // Empty when the path is gone, the replacement's text when it was replaced.
    const QByteArray left = contents(first);
    now_ += seconds(29);
    logLine(*sink, "before the check");
    EXPECT_EQ(contents(first), left) << "looked at the path within the interval";

    now_ += seconds(1);
    logLine(*sink, "after the check");

    // The replacement is appended to at the same path; otherwise the new file takes the clock's
    // name.
    const QString expected = vanished.replaced ? first : pathOf(nameFor(now_));
    EXPECT_EQ(sink->currentLogFilePath().toStdString(), expected.toStdString());
    EXPECT_EQ(joined(opened), joined({first, expected}));
    QByteArray written = contents(expected);
    ASSERT_TRUE(written.startsWith(left)) << written.data();
    // Dropping what was there before leaves only the sink's own lines, so exactly one line, the
    // one after the check, must remain.
    written.remove(0, left.size());
    EXPECT_TRUE(written.endsWith("  after the check\n")) << written.data();
    EXPECT_EQ(written.count('\n'), 1) << written.data();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RollingFileSinkVanishedFileTest,
    ::testing::Values(
        VanishedFileCase{"FileDeleted",
                         [](const QString&, const QString& path) { QFile::remove(path); }, false},
        VanishedFileCase{
            "FolderDeleted",
            [](const QString& folder, const QString&) { QDir(folder).removeRecursively(); }, false},
        VanishedFileCase{"FileReplaced",
                         [](const QString& folder, const QString& path) {
                             const QString other = folder + "/replacement";
                             EXPECT_TRUE(writeFile(other, "replacement\n"));
                             // rename puts a different file at the path in one step, so the path
                             // never goes missing and only the file behind it changes.
                             ASSERT_EQ(::rename(QFile::encodeName(other).constData(),
                                                QFile::encodeName(path).constData()),
                                       0);
                         },
                         true}),
    [](const ::testing::TestParamInfo<VanishedFileCase>& info) { return info.param.name; });

} // namespace
