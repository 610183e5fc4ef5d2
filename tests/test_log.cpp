/*
 * Exercises the process-wide Log front end, the rolling file sink, logger setup and the crash
 * handler. In-process tests attach capture sinks or a TemporaryFileSink and read what reached
 * them. Setup and crash tests run inside gtest death tests whose threadsafe style starts a fresh
 * run of this binary, so each child begins with no logger added. Children report through their
 * exit status and stderr. Any files they write go into a folder whose path FolderSharedWithChild
 * passes through the environment, so the parent can inspect them after the child dies.
 */
#include "platform/CrashHandler.h"
#include "platform/Log.h"
#include "platform/LoggingSetup.h"
#include "platform/RollingFileSink.h"
#include "support/LogCapture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <ostream>
#include <spdlog/details/os.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Returns an empty array when the file can't be opened, so a missing log file shows up as failed
// text checks rather than as an error.
QByteArray contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// Joins the lines into one string so that a mismatch prints the whole sequence in a single failure
// message.
std::string joined(const QStringList& list) {
    return list.join(QLatin1Char('\n')).toStdString();
}

// Adds a rolling file sink in a temporary folder to the process-wide logger while it exists.
class TemporaryFileSink {
public:
    // The initializer may use dir_.path() because dir_ is declared before sink_ and is built
    // first; members are destroyed in reverse order, so the sink is released before its folder is
    // deleted.
    TemporaryFileSink()
        : sink_(std::make_shared<RollingFileSink>(dir_.path(), QStringLiteral("test"))) {
        Log::addSink(sink_);
    }
    // Detaching in the destructor keeps later log calls from writing into a folder that is about
    // to be removed.
    ~TemporaryFileSink() { Log::removeSink(sink_); }
    TemporaryFileSink(const TemporaryFileSink&) = delete;
    TemporaryFileSink& operator=(const TemporaryFileSink&) = delete;

    // The current file as it is on disk now, without flushing anything.
    QByteArray text() const { return contents(sink_->currentLogFilePath()); }

private:
    QTemporaryDir dir_;
    std::shared_ptr<RollingFileSink> sink_;
};

// Four threads each log 500 numbered lines. Both capture sinks must receive the same 2000 messages
// in the same order, and within that order each thread's lines must appear as 0, 1, 2 and so on.
TEST(Log, LinesFromSeveralThreadsReachEverySinkInOneOrder) {
    LogCapture first;
    LogCapture second;
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([thread] {
            for (int line = 0; line < kLines; ++line) {
                Log::info(QStringLiteral("%1 %2").arg(thread).arg(line));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    const QStringList messages = first.messages();
    ASSERT_EQ(messages.size(), kThreads * kLines);
    EXPECT_TRUE(second.messages() == messages);
    // next[t] holds the line number expected next from thread t; a skipped, repeated or reordered
    // line breaks the equality below.
    std::vector<int> next(kThreads, 0);
    for (const QString& message : messages) {
        const int thread = message.section(' ', 0, 0).toInt();
        const int line = message.section(' ', 1, 1).toInt();
        EXPECT_EQ(line, next[thread]) << "thread " << thread;
        next[thread] = line + 1;
    }
}

// The file is read without a flush, so the error call must have put the 2000 earlier info lines
// and itself on disk before it returns: 2001 newline characters in all, ending with the error
// line.
TEST(Log, AnErrorLineIsInTheFileWhenTheCallReturns) {
    TemporaryFileSink file;
    for (int line = 0; line < 2000; ++line) {
        Log::info(QStringLiteral("queued %1").arg(line));
    }
    Log::error("BrelUtils.clearDirectory: Can't remove file - /tmp/x");

    const QByteArray text = file.text();
    // In the file format, two spaces separate the line's prefix from the message text.
    EXPECT_TRUE(text.endsWith("  BrelUtils.clearDirectory: Can't remove file - /tmp/x\n"))
        << text.right(200).data();
    EXPECT_EQ(text.count('\n'), 2001);
}

// Verbose and debug lines must pass both the capture sink and the file sink, not just the higher
// levels.
TEST(Log, EveryLevelPasses) {
    LogCapture capture;
    TemporaryFileSink file;
    Log::verbose("v");
    Log::debug("d");
    Log::info("i");
    Log::warning("w");
    Log::error("e");

    EXPECT_EQ(joined(capture.lines()),
              joined({"verbose: v", "debug: d", "info: i", "warning: w", "error: e"}));
    const QList<QByteArray> lines = file.text().split('\n');
    // Five lines plus the empty piece after the final newline give six parts.
    ASSERT_EQ(lines.size(), 6);
    const QList<QByteArray> expected = {"v", "d", "i", "w", "e"};
    for (int index = 0; index < expected.size(); ++index) {
        EXPECT_TRUE(lines[index].endsWith("  " + expected[index])) << lines[index].data();
    }
}

// The checks below need a process in which no logger was added yet, so each runs in a freshly
// started copy of this test binary; it reports by its exit status and explains on stderr.

[[noreturn]] void finishChild(const QStringList& failures) {
    for (const QString& failure : failures) {
        std::fprintf(stderr, "%s\n", failure.toLocal8Bit().constData());
    }
    // _Exit skips atexit handlers, static destructors and stdio flushing, so stderr is flushed by
    // hand and the exit status depends only on whether any failure was collected.
    std::fflush(stderr);
    std::_Exit(failures.isEmpty() ? 0 : 1);
}

void checkConsoleLogger() {
    QStringList failures;
    QTemporaryFile captured;
    captured.open();
    // stderr is duplicated and then redirected into a temporary file so the console logger's
    // output can be read back; the saved descriptor restores it after the flush.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(captured.handle(), STDERR_FILENO);
    // Adding the console logger twice under the same name must still produce exactly one line, and
    // the % in the name and in the message must come out literally.
    Logging::addConsoleLogger("quill%ary");
    Logging::addConsoleLogger("quill%ary");
    Log::info("AppWillEnterFullScreen: 100% done");
    Log::flush();
    ::dup2(saved, STDERR_FILENO);

    const QString text = QString::fromUtf8(contents(captured.fileName()));
    // The expected shape is the date, then the time with milliseconds after a colon, the logger
    // name, [pid:thread id] of this thread, and the message, with nothing else in the captured
    // output.
    const QRegularExpression line(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3} quill%ary\\[%1:%2\\] "
                       "AppWillEnterFullScreen: 100% done\\n$")
            .arg(::getpid())
            .arg(spdlog::details::os::thread_id()));
    if (!line.match(text).hasMatch()) {
        failures.append("unexpected console output: " + text);
    }
    finishChild(failures);
}

void checkFileLogger() {
    QStringList failures;
    QTemporaryDir dir;
    // Before any addFileLogger call in this fresh process, fileLogger() must be empty.
    if (Logging::fileLogger()) {
        failures.append("a file logger exists before it was added");
    }
    const auto logger = Logging::addFileLogger(dir.path() + "/Logs/quillary", "quillary");
    if (!logger || Logging::fileLogger() != logger) {
        failures.append("fileLogger() is not the added logger");
    }
    // A second call with another folder and name must return the first logger and, as checked
    // below, create no folder.
    if (Logging::addFileLogger(dir.path() + "/elsewhere", "other") != logger) {
        failures.append("a second addFileLogger made another logger");
    }
    Log::info("Starting Quillary Version 1.0.1");
    Log::flush();
    const QStringList files = logger->sortedLogFilePaths();
    // The single log file must sit in the given folder with a name that starts with the given name
    // and a space, and it must hold exactly one line.
    if (files.size() != 1 || !files[0].startsWith(dir.path() + "/Logs/quillary/quillary ")) {
        failures.append("unexpected log files: " + files.join(", "));
    } else if (!contents(files[0]).endsWith("  Starting Quillary Version 1.0.1\n")) {
        failures.append("the line is not in the file once");
    } else if (contents(files[0]).count('\n') != 1) {
        failures.append("the line is in the file more than once");
    }
    if (QDir(dir.path() + "/elsewhere").exists()) {
        failures.append("the second call made a folder");
    }
    finishChild(failures);
}

TEST(LoggingSetupDeathTest, ConsoleLineHasTimeProcessPidAndThread) {
    // The threadsafe style re-runs this binary for the child, so logger state built by earlier
    // tests in this process is absent there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkConsoleLogger(), ::testing::ExitedWithCode(0), "");
}

TEST(LoggingSetupDeathTest, FileLoggerIsAddedOncePerProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkFileLogger(), ::testing::ExitedWithCode(0), "");
}

// A folder shared by the test and its child: the child is a new run of this binary that starts
// the test over, so the folder's path travels in the environment.
class FolderSharedWithChild {
public:
    // In the parent the variable is unset, so a temporary folder is created and its path
    // published. The child inherits the environment, runs the test body again, finds the variable
    // and reuses that path.
    FolderSharedWithChild() {
        if (qEnvironmentVariableIsSet(kVariable)) {
            path_ = qEnvironmentVariable(kVariable);
        } else {
            own_.emplace();
            path_ = own_->path();
            qputenv(kVariable, QFile::encodeName(path_));
        }
    }
    // Only the owner unsets the variable, and only the owner's QTemporaryDir removes the folder,
    // so the child's exit leaves the files in place for the parent to read.
    ~FolderSharedWithChild() {
        if (own_) {
            qunsetenv(kVariable);
        }
    }
    FolderSharedWithChild(const FolderSharedWithChild&) = delete;
    FolderSharedWithChild& operator=(const FolderSharedWithChild&) = delete;

    QString path() const { return path_; }

private:
    static constexpr const char* kVariable = "QUILLARY_TEST_CRASH_LOG_FOLDER";
    std::optional<QTemporaryDir> own_;
    QString path_;
};

void logAndExit(const QString& folder) {
    // std::exit runs normal exit processing, and the test requires that all 1000 queued lines plus
    // the last one are written by then: 1001 newline characters, ending with last words.
    Log::addSink(std::make_shared<RollingFileSink>(folder, QStringLiteral("exiting")));
    for (int line = 0; line < 1000; ++line) {
        Log::info(QStringLiteral("line %1").arg(line));
    }
    Log::info("last words");
    std::exit(0);
}

TEST(LogDeathTest, LinesStillQueuedAtANormalExitAreWritten) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FolderSharedWithChild folder;
    EXPECT_EXIT(logAndExit(folder.path()), ::testing::ExitedWithCode(0), "");

    // The rolling sink names its file after the given base name followed by a space, so exactly
    // one match is expected.
    const QStringList files = QDir(folder.path()).entryList({"exiting *.log"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QByteArray text = contents(folder.path() + "/" + files[0]);
    EXPECT_EQ(text.count('\n'), 1001);
    EXPECT_TRUE(text.endsWith("  last words\n"));
}

// It is volatile and set to the int maximum, so the recursion has a stopping point in the code but
// never reaches it in practice.
volatile int gDepthLimit = std::numeric_limits<int>::max();

int recurseForever(int depth) {
    // Each frame takes at least 4096 bytes, and adding frame[0] after the recursive call keeps
    // every frame alive until the stack overflows and the process gets SIGSEGV.
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth >= gDepthLimit) {
        return frame[0];
    }
    return recurseForever(depth + 1) + frame[0];
}

struct CrashCase {
    const char* name;
    int signal;
    const char* report;
    void (*crash)();
};

// gtest calls this to print a parameter, so failure messages name the case instead of dumping its
// bytes.
void PrintTo(const CrashCase& crash, std::ostream* out) {
    *out << crash.name;
}

class CrashHandlerDeathTest : public ::testing::TestWithParam<CrashCase> {};

// The text as a POSIX extended regular expression, which is what death tests match with.
std::string posixPattern(const QString& text) {
    // Every POSIX regular expression metacharacter gets a backslash, so signal 11 (SIGSEGV)
    // becomes signal 11 \(SIGSEGV\) and matches the report literally.
    std::string pattern;
    for (const char character : text.toStdString()) {
        if (std::strchr(".[]()*+?{}|^$\\", character) != nullptr) {
            pattern.push_back('\\');
        }
        pattern.push_back(character);
    }
    return pattern;
}

// Starts like the application: crash handler first, then the file logger.
void crashAfterLogging(const QString& folder, void (*crash)()) {
    // The handler is installed before the file logger exists and must still report into that
    // logger's file; the flush makes the info line the file's first line.
    installCrashHandler();
    Logging::addFileLogger(folder, "crashing");
    Log::info("before the crash");
    Log::flush();
    crash();
}

TEST_P(CrashHandlerDeathTest, ReportsTheSignalWithABacktraceInTheLogFileAndDiesOfIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const CrashCase& crash = GetParam();
    FolderSharedWithChild folder;
    EXPECT_EXIT(crashAfterLogging(folder.path(), crash.crash),
                ::testing::KilledBySignal(crash.signal), posixPattern(crash.report));

    const QStringList files = QDir(folder.path()).entryList({"crashing *.log"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QStringList lines =
        QString::fromUtf8(contents(folder.path() + "/" + files[0])).split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith("  before the crash"));
    const QRegularExpression reportLine("^(\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3})  " +
                                        QRegularExpression::escape(crash.report) + "$");
    const QRegularExpressionMatch match = reportLine.match(lines[1]);
    ASSERT_TRUE(match.hasMatch()) << lines[1].toStdString();
    const QDateTime reported =
        QDateTime::fromString(match.captured(1), QStringLiteral("yyyy/MM/dd HH:mm:ss:zzz"));
    // The timestamp is parsed as local time and compared with the parent's clock, allowing up to
    // 300 seconds either way.
    EXPECT_LT(std::abs(reported.secsTo(QDateTime::currentDateTime())), 300)
        << match.captured(1).toStdString();
    // backtrace_symbols_fd lines: "<object>(<symbol>+<offset>) [<address>]".
    EXPECT_TRUE(lines[2].contains("[0x")) << lines[2].toStdString();
}

// Each case gives the signal the child must die of and the exact report text. The stack-overflow
// case reaches SIGSEGV through recursion instead of raise, and the name generator names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Signals, CrashHandlerDeathTest,
    ::testing::Values(
        CrashCase{"Segv", SIGSEGV,
                  "Fatal signal 11 (SIGSEGV) - backtrace:", [] { std::raise(SIGSEGV); }},
        CrashCase{"Bus", SIGBUS,
                  "Fatal signal 7 (SIGBUS) - backtrace:", [] { std::raise(SIGBUS); }},
        CrashCase{"Fpe", SIGFPE,
                  "Fatal signal 8 (SIGFPE) - backtrace:", [] { std::raise(SIGFPE); }},
        CrashCase{"Ill", SIGILL,
                  "Fatal signal 4 (SIGILL) - backtrace:", [] { std::raise(SIGILL); }},
        CrashCase{"Abort", SIGABRT, "Fatal signal 6 (SIGABRT) - backtrace:", [] { std::abort(); }},
        CrashCase{"StackOverflow", SIGSEGV,
                  "Fatal signal 11 (SIGSEGV) - backtrace:", [] { recurseForever(0); }}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return info.param.name; });

// The exception escapes a thread's function, which calls std::terminate. The log must show the
// terminate line directly followed by the SIGABRT report line.
TEST(CrashHandlerDeathTest, AnUncaughtExceptionIsLoggedAndAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FolderSharedWithChild folder;
    EXPECT_EXIT(
        crashAfterLogging(
            folder.path(),
            [] { std::thread([] { throw std::runtime_error("no such template"); }).join(); }),
        ::testing::KilledBySignal(SIGABRT),
        "Terminate called after an uncaught exception - no such template");

    const QStringList files = QDir(folder.path()).entryList({"crashing *.log"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString text = QString::fromUtf8(contents(folder.path() + "/" + files[0]));
    EXPECT_TRUE(text.contains(
        QRegularExpression("\\d\\d:\\d{3}  Terminate called after an uncaught exception - no "
                           "such template\\n\\d{4}/\\d\\d/\\d\\d [0-9:]+  Fatal signal 6 "
                           "\\(SIGABRT\\) - backtrace:\\n")))
        << text.toStdString();
}

} // namespace
