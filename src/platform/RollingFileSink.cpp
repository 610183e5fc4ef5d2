/*
 * An spdlog sink that writes each message as one timestamped line into rolling log files in one
 * folder. For each message, sink_it_ decides whether to roll or re-check the open file, then opens
 * a file if none is open, and finally has writeLine format the line and write it.
 * openNewestOrNewFile reuses the newest counted file or falls to openNewFile, and both end in
 * adoptFile, which records the descriptor, identity, size and creation time that needsRoll and
 * fileStillInPlace read later. removeSurplusFiles runs after each open, and countedFiles gives it
 * the same newest-first list the public sortedLogFilePaths returns. All sink state is used under
 * spdlog's base_sink mutex, except currentPath_, which has its own mutex so other threads can read
 * the current path.
 */
#include "platform/RollingFileSink.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using TimePoint = std::chrono::system_clock::time_point;

// Writes the time into each file name and parses it back in countedFiles, so both sides must use
// this same pattern.
const QString kNameTimeFormat = QStringLiteral("yyyy-MM-dd--HH-mm-ss-zzz");
const QString kSuffix = QStringLiteral(".log");

qint64 toMSecs(TimePoint time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

TimePoint fromMSecs(qint64 msecs) {
    return TimePoint(std::chrono::milliseconds(msecs));
}

QString nameTime(TimePoint time) {
    return QDateTime::fromMSecsSinceEpoch(toMSecs(time)).toString(kNameTimeFormat);
}

} // namespace

// Turning "/" into "_" keeps every file directly inside directory_; an empty clock falls back to
// the system clock.
RollingFileSink::RollingFileSink(const QString& directory, const QString& prefix,
                                 const RollingFileOptions& options, Clock clock)
    : directory_(QDir::cleanPath(directory)), prefix_(QString(prefix).replace('/', '_')),
      options_(options),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })) {}

RollingFileSink::~RollingFileSink() {
    closeFile();
}

void RollingFileSink::setFileOpenedHandler(std::function<void(const QString&)> handler) {
    std::lock_guard lock(mutex_);
    fileOpened_ = std::move(handler);
}

QString RollingFileSink::currentLogFilePath() const {
    std::lock_guard lock(pathMutex_);
    return currentPath_;
}

QStringList RollingFileSink::sortedLogFilePaths() const {
    QStringList paths;
    for (const LogFile& file : countedFiles()) {
        paths.append(file.path);
    }
    return paths;
}

QList<RollingFileSink::LogFile> RollingFileSink::countedFiles() const {
    // Counted names are "<prefix> <time>.log"; a name whose middle does not parse as a time still
    // counts, with its modification time as its age.
    const QString head = prefix_ + QLatin1Char(' ');
    QList<LogFile> files;
    const QFileInfoList entries =
        QDir(directory_)
            .entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        // The length check keeps the middle taken by mid below from having a negative length.
        if (!name.startsWith(head) || !name.endsWith(kSuffix) ||
            name.size() < head.size() + kSuffix.size()) {
            continue;
        }
        const QDateTime named = QDateTime::fromString(
            name.mid(head.size(), name.size() - head.size() - kSuffix.size()), kNameTimeFormat);
        LogFile file;
        file.path = entry.absoluteFilePath();
        file.created = fromMSecs(named.isValid() ? named.toMSecsSinceEpoch()
                                                 : entry.lastModified().toMSecsSinceEpoch());
        file.size = entry.size();
        files.append(file);
    }
    // Newest first; equal times fall back to the path in descending order, so the order is the
    // same on every listing.
    std::sort(files.begin(), files.end(), [](const LogFile& a, const LogFile& b) {
        if (a.created != b.created) {
            return a.created > b.created;
        }
        return a.path > b.path;
    });
    return files;
}

// Runs under base_sink's mutex, so everything here is used by one thread at a time.
void RollingFileSink::sink_it_(const spdlog::details::log_msg& message) {
    const TimePoint now = clock_();
    if (fd_ >= 0) {
        // If the roll's new file cannot be opened, lastOpenAttempt_ becomes now, and the block
        // below returns at once because no time has passed. The line is dropped, and opening is
        // tried again only after retryInterval.
        if (needsRoll(now)) {
            closeFile();
            if (openNewFile()) {
                removeSurplusFiles();
                lastCheck_ = now;
            } else {
                lastOpenAttempt_ = now;
            }
        } else if (intervalPassed(lastCheck_, now)) {
            lastCheck_ = now;
            if (!fileStillInPlace()) {
                closeFile();
            }
        }
    }
    if (fd_ < 0) {
        if (lastOpenAttempt_ && !intervalPassed(*lastOpenAttempt_, now)) {
            return;
        }
        lastOpenAttempt_ = now;
        if (!openNewestOrNewFile()) {
            return;
        }
        lastCheck_ = now;
    }
    // A failed write closes the file and starts the retry wait, so a full or vanished disk is not
    // hit on every line.
    if (!writeLine(message)) {
        closeFile();
        lastOpenAttempt_ = now;
    }
}

// Every line goes to the file with its own write(2), so there is nothing buffered here: a line
// is on its way to the disk as soon as it is logged, even if the process crashes right after.
void RollingFileSink::flush_() {}

bool RollingFileSink::openNewestOrNewFile() {
    // The folder may have been removed since the last open, so it is made again here.
    if (!QDir().mkpath(directory_)) {
        reportFailure(QStringLiteral("can't create the folder"));
        return false;
    }
    const QList<LogFile> files = countedFiles();
    bool opened = false;
    if (!files.isEmpty()) {
        const LogFile& newest = files.first();
        // The newest file is continued only if it is still young and small enough; otherwise, or
        // if opening it fails, a new one is started.
        if (clock_() - newest.created < options_.rollingPeriod &&
            newest.size < options_.maximumFileSize) {
            opened = openFile(newest.path, newest.created);
        }
    }
    if (!opened && !openNewFile()) {
        return false;
    }
    removeSurplusFiles();
    return true;
}

bool RollingFileSink::openNewFile() {
    if (!QDir().mkpath(directory_)) {
        reportFailure(QStringLiteral("can't create the folder"));
        return false;
    }
    // Names follow each other in time even when the clock stands still or goes back.
    TimePoint created = std::max(clock_(), currentCreated_ + std::chrono::milliseconds(1));
    for (;;) {
        const QString path = directory_ + QLatin1Char('/') + prefix_ + QLatin1Char(' ') +
                             nameTime(created) + kSuffix;
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            return adoptFile(fd, path, created);
        }
        if (errno != EEXIST) {
            reportFailure(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // A file of the same millisecond exists already: take the next millisecond's name.
        created += std::chrono::milliseconds(1);
    }
}

bool RollingFileSink::openFile(const QString& path, TimePoint created) {
    // There is no O_CREAT here, so a file deleted since the listing fails to open, and the caller
    // makes a new one instead.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        reportFailure(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return adoptFile(fd, path, created);
}

// Takes ownership of fd: on failure it closes it, and on success it keeps it in fd_ until
// closeFile. currentSize_ starts at the file's present size, so a reopened file keeps counting
// toward maximumFileSize.
bool RollingFileSink::adoptFile(int fd, const QString& path, TimePoint created) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        reportFailure(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    fd_ = fd;
    fileDevice_ = status.st_dev;
    fileInode_ = status.st_ino;
    currentSize_ = status.st_size;
    currentCreated_ = created;
    {
        std::lock_guard lock(pathMutex_);
        currentPath_ = path;
    }
    // This runs under the sink's mutex, so the handler must not log to a logger that includes this
    // sink.
    if (fileOpened_) {
        fileOpened_(path);
    }
    return true;
}

// Clears the path even when nothing is open, so currentLogFilePath is empty whenever fd_ is -1.
void RollingFileSink::closeFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    std::lock_guard lock(pathMutex_);
    currentPath_.clear();
}

bool RollingFileSink::fileStillInPlace() const {
    struct stat status {};
    if (::stat(QFile::encodeName(currentLogFilePath()).constData(), &status) != 0) {
        // Only a path that is gone means the file is; on any other error the file stays in use.
        return errno != ENOENT && errno != ENOTDIR;
    }
    // A file renamed away and replaced by a new one at the same path shows up here as a different
    // inode or device.
    return static_cast<std::uint64_t>(status.st_dev) == fileDevice_ &&
           static_cast<std::uint64_t>(status.st_ino) == fileInode_;
}

// Walks oldest first and stops as soon as both limits hold. Example: nine files within the quota,
// with at most seven allowed, loses its two oldest. The current file is never removed, and a
// failed removal changes no totals, so the walk simply moves on to newer files.
void RollingFileSink::removeSurplusFiles() {
    const QList<LogFile> files = countedFiles();
    const QString current = currentLogFilePath();
    qsizetype count = files.size();
    qint64 total = 0;
    for (const LogFile& file : files) {
        total += file.size;
    }
    for (auto file = files.crbegin(); file != files.crend(); ++file) {
        if (count <= options_.maximumFileCount && total <= options_.totalSizeQuota) {
            break;
        }
        if (file->path != current && QFile::remove(file->path)) {
            --count;
            total -= file->size;
        }
    }
}

// With the defaults, a file is rolled once it holds 1048576 bytes or is a day old, whichever comes
// first.
bool RollingFileSink::needsRoll(TimePoint now) const {
    return currentSize_ >= options_.maximumFileSize ||
           now - currentCreated_ >= options_.rollingPeriod;
}

// A clock set back counts as a passed interval, so that a jump back never delays a retry for long.
bool RollingFileSink::intervalPassed(TimePoint since, TimePoint now) const {
    return now < since || now - since >= options_.retryInterval;
}

// localtime_r and strftime run only when the second changes. The returned reference stays valid
// until the next call.
const std::string& RollingFileSink::secondsText(TimePoint time) {
    const std::time_t second =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    if (second != cachedSecond_) {
        std::tm local{};
        ::localtime_r(&second, &local);
        char text[32];
        // The text is always 20 characters, e.g. "2024/05/01 09:07:03:", which fits the 32-byte
        // buffer.
        const size_t length = std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S:", &local);
        cachedSecondText_.assign(text, length);
        cachedSecond_ = second;
    }
    return cachedSecondText_;
}

bool RollingFileSink::writeLine(const spdlog::details::log_msg& message) {
    // The millisecond is always 0 to 999, so three digits are enough: 1234.567 s gives 567,
    // written as '5', '6', '7'.
    const auto millisecond =
        (message.time - std::chrono::floor<std::chrono::seconds>(message.time)) /
        std::chrono::milliseconds(1);
    const char digits[3] = {static_cast<char>('0' + millisecond / 100),
                            static_cast<char>('0' + millisecond / 10 % 10),
                            static_cast<char>('0' + millisecond % 10)};
    // Reusing buffer_ avoids an allocation for every line.
    buffer_.clear();
    buffer_.append(secondsText(message.time));
    buffer_.append(digits, sizeof digits);
    buffer_.append("  ");
    buffer_.append(message.payload.data(), message.payload.size());
    buffer_.push_back('\n');

    const char* data = buffer_.data();
    size_t left = buffer_.size();
    // A write may be partial or interrupted, so the loop continues until the whole line is out.
    // currentSize_ counts every byte that reached the file, even if the line fails partway
    // through.
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            reportFailure(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
        currentSize_ += written;
    }
    // A written line ends the failure streak, so the next failure prints a new notice.
    failureReported_ = false;
    return true;
}

void RollingFileSink::reportFailure(const QString& what) {
    if (!failureReported_) {
        failureReported_ = true;
        // Not through the log: this runs on the logging thread, and the other sinks go on.
        std::fprintf(stderr, "RollingFileSink - can't write log files in %s: %s\n",
                     QFile::encodeName(directory_).constData(), what.toLocal8Bit().constData());
    }
}
