#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <spdlog/sinks/base_sink.h>

struct RollingFileOptions {
    // A file older than this is closed and a new one started.
    std::chrono::seconds rollingPeriod{86400};
    // A file that has reached this size is closed and a new one started.
    qint64 maximumFileSize = 1048576;
    // At most this many log files are kept, the current one included.
    int maximumFileCount = 7;
    // The log files together stay within this many bytes (the current file is never deleted).
    qint64 totalSizeQuota = 20971520;
    // While no file is open, the sink tries again at most this often; while one is open, it looks
    // this often whether the file is still the one at its path.
    std::chrono::seconds retryInterval{30};
};

// Writes each line as "yyyy/MM/dd HH:mm:ss:SSS", two blanks, the message and a line feed (local
// time of the message) into "<prefix> yyyy-MM-dd--HH-mm-ss-SSS.log" files in one folder, starting
// a new file by age or size and deleting the oldest files beyond the count and size limits. Only
// files named "<prefix> ….log" are counted; anything else in the folder is left alone. A "/" in
// the prefix becomes "_".
//
// The folder and the first file are made on the first line. When no file can be opened or written,
// the sink drops its lines and tries again on the first line after the retry interval, opening the
// newest file as at the start. A file deleted or replaced while open is noticed within the same
// interval and the sink starts over in the same way. It prints one notice on stderr for each streak
// of failures, which ends with the next line written; other sinks are not affected.
class RollingFileSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Decides the files' ages and the times in their names; the system clock unless given.
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    RollingFileSink(const QString& directory, const QString& prefix,
                    const RollingFileOptions& options = {}, Clock clock = {});
    ~RollingFileSink() override;
    RollingFileSink(const RollingFileSink&) = delete;
    RollingFileSink& operator=(const RollingFileSink&) = delete;

    // The counted log files in the folder, newest first (by the time in the name, else by the
    // modification time).
    QStringList sortedLogFilePaths() const;
    // The file lines go to now; empty before the first line and while no file is open.
    QString currentLogFilePath() const;
    QString directory() const { return directory_; }

    // Called with the path of every file the sink opens, on the thread that logs.
    void setFileOpenedHandler(std::function<void(const QString&)> handler);

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override;

private:
    struct LogFile {
        QString path;
        std::chrono::system_clock::time_point created;
        qint64 size = 0;
    };

    QList<LogFile> countedFiles() const;
    bool openNewestOrNewFile();
    bool openNewFile();
    bool openFile(const QString& path, std::chrono::system_clock::time_point created);
    bool adoptFile(int fd, const QString& path, std::chrono::system_clock::time_point created);
    void closeFile();
    bool fileStillInPlace() const;
    void removeSurplusFiles();
    bool needsRoll(std::chrono::system_clock::time_point now) const;
    bool intervalPassed(std::chrono::system_clock::time_point since,
                        std::chrono::system_clock::time_point now) const;
    bool writeLine(const spdlog::details::log_msg& message);
    void reportFailure(const QString& what);
    const std::string& secondsText(std::chrono::system_clock::time_point time);

    const QString directory_;
    const QString prefix_;
    const RollingFileOptions options_;
    const Clock clock_;

    int fd_ = -1;
    // The open file's identity, to tell whether its path still leads to it.
    std::uint64_t fileDevice_ = 0;
    std::uint64_t fileInode_ = 0;
    std::optional<std::chrono::system_clock::time_point> lastOpenAttempt_;
    std::chrono::system_clock::time_point lastCheck_;
    bool failureReported_ = false;
    qint64 currentSize_ = 0;
    std::chrono::system_clock::time_point currentCreated_;
    std::function<void(const QString&)> fileOpened_;

    std::time_t cachedSecond_ = -1;
    std::string cachedSecondText_;
    std::string buffer_;

    mutable std::mutex pathMutex_;
    QString currentPath_;
};
