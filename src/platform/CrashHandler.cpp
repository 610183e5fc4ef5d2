#include "platform/CrashHandler.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

// Everything the signal handler touches is prepared beforehand; the handler itself only uses
// async-signal-safe calls (clock_gettime, open, write, close, sigaction, raise) plus backtrace(),
// which is loaded once at installation so that it does not allocate when it matters.

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kPathCapacity = 4096;
constexpr int kMaximumFrames = 64;

// Two path buffers: a new path is written into the one the handler is not reading, then made
// the active one.
char gPaths[2][kPathCapacity];
std::atomic<int> gActivePath{-1};
std::mutex gPathMutex;

// Local time's offset from UTC in seconds, refreshed whenever the log file changes.
std::atomic<long> gUtcOffset{0};

std::atomic<bool> gReporting{false};

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "unknown";
    }
}

void refreshUtcOffset() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) != nullptr) {
        gUtcOffset.store(local.tm_gmtoff);
    }
}

// A fixed-size text buffer that never allocates.
class Text {
public:
    void append(const char* text) { append(text, std::strlen(text)); }

    void append(const char* text, size_t length) {
        length = std::min(length, sizeof data_ - length_);
        std::memcpy(data_ + length_, text, length);
        length_ += length;
    }

    void appendNumber(long long value, int width = 0) {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        unsigned long long magnitude =
            negative ? 0ULL - static_cast<unsigned long long>(value) : value;
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0 && count < static_cast<int>(sizeof digits));
        while (count < width && count < static_cast<int>(sizeof digits)) {
            digits[count++] = '0';
        }
        if (negative) {
            append("-");
        }
        while (count > 0) {
            append(&digits[--count], 1);
        }
    }

    const char* data() const { return data_; }
    size_t size() const { return length_; }

private:
    char data_[512];
    size_t length_ = 0;
};

// The log file's time stamp, "yyyy/MM/dd HH:mm:ss:SSS" and two blanks, without localtime().
void appendTimestamp(Text& text) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long local = static_cast<long long>(now.tv_sec) + gUtcOffset.load();
    long long days = local / 86400;
    long long secondOfDay = local % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
    const long long shifted = days + 719468;
    const long long era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const long long dayOfEra = shifted - era * 146097;
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    text.appendNumber(year, 4);
    text.append("/");
    text.appendNumber(month, 2);
    text.append("/");
    text.appendNumber(day, 2);
    text.append(" ");
    text.appendNumber(secondOfDay / 3600, 2);
    text.append(":");
    text.appendNumber(secondOfDay / 60 % 60, 2);
    text.append(":");
    text.appendNumber(secondOfDay % 60, 2);
    text.append(":");
    text.appendNumber(now.tv_nsec / 1000000, 3);
    text.append("  ");
}

void writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
}

int openLogFile() {
    const int active = gActivePath.load();
    if (active < 0) {
        return -1;
    }
    return ::open(gPaths[active], O_WRONLY | O_APPEND | O_CLOEXEC);
}

// Writes the message as a log file line and as a line on stderr, each followed by the
// backtrace when one is given.
void report(const char* message, size_t length, void* const* frames, int frameCount) {
    const int savedErrno = errno;
    Text fileLine;
    appendTimestamp(fileLine);
    fileLine.append(message, length);
    fileLine.append("\n");
    const int fd = openLogFile();
    if (fd >= 0) {
        writeAll(fd, fileLine.data(), fileLine.size());
        if (frameCount > 0) {
            ::backtrace_symbols_fd(frames, frameCount, fd);
        }
        ::close(fd);
    }
    Text consoleLine;
    consoleLine.append(message, length);
    consoleLine.append("\n");
    writeAll(STDERR_FILENO, consoleLine.data(), consoleLine.size());
    if (frameCount > 0) {
        ::backtrace_symbols_fd(frames, frameCount, STDERR_FILENO);
    }
    errno = savedErrno;
}

void handleFatalSignal(int signal) {
    if (gReporting.exchange(true)) {
        // Another thread is reporting its crash and will end the process.
        for (;;) {
            ::pause();
        }
    }
    void* frames[kMaximumFrames];
    const int frameCount = ::backtrace(frames, kMaximumFrames);
    Text message;
    message.append("Fatal signal ");
    message.appendNumber(signal);
    message.append(" (");
    message.append(signalName(signal));
    message.append(") - backtrace:");
    report(message.data(), message.size(), frames, frameCount);

    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signal, &defaultAction, nullptr);
    // Delivered once the handler returns (the signal is blocked while it runs).
    ::raise(signal);
}

[[noreturn]] void handleTerminate() {
    std::string message = "Terminate called without an active exception";
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& exception) {
            message =
                std::string("Terminate called after an uncaught exception - ") + exception.what();
        } catch (...) {
            message = "Terminate called after an uncaught exception of an unknown type";
        }
    }
    report(message.data(), message.size(), nullptr, 0);
    std::abort();
}

void installAlternateStack() {
    const size_t size = std::max<size_t>(SIGSTKSZ, 64 * 1024);
    // Kept for the life of the process: the handler may run on it at any time.
    void* memory = std::malloc(size);
    if (memory == nullptr) {
        return;
    }
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    stack.ss_flags = 0;
    if (::sigaltstack(&stack, nullptr) != 0) {
        std::free(memory);
    }
}

} // namespace

void setCrashLogFilePath(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    std::lock_guard lock(gPathMutex);
    refreshUtcOffset();
    if (encoded.isEmpty() || static_cast<size_t>(encoded.size()) >= kPathCapacity) {
        gActivePath.store(-1);
        return;
    }
    const int next = gActivePath.load() == 0 ? 1 : 0;
    std::memcpy(gPaths[next], encoded.constData(), static_cast<size_t>(encoded.size()) + 1);
    gActivePath.store(next);
}

void installCrashHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        refreshUtcOffset();
        // The first call loads the unwinder; later calls (in the handler) then do not allocate.
        void* frames[1];
        ::backtrace(frames, 1);
        installAlternateStack();

        struct sigaction action {};
        action.sa_handler = handleFatalSignal;
        action.sa_flags = SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (const int signal : kFatalSignals) {
            sigaddset(&action.sa_mask, signal);
        }
        for (const int signal : kFatalSignals) {
            ::sigaction(signal, &action, nullptr);
        }
        std::set_terminate(handleTerminate);
    });
}
