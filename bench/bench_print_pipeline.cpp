// The print pipeline under load: records arrive on the main thread as the front end would hand
// them over, each is prefetched on the prefetch queue with auto-print on, its photo and profile
// photo come from a loopback HTTP server, it is composed into the shipped 4 x 6 template
// "Garden Wedding" (1800 x 1200) and every print request is copied into a sink folder.
//
// Reports composed prints per second, the time from a record's arrival to its print request
// (median and 95th percentile), the longest stall of the main thread's event loop (a 1 ms timer
// records the largest gap between its ticks) and the resident memory before and after the run,
// both taken with the queues idle, after three warm-up prints.
//
//   bench_print_pipeline [--records N] [--interval-ms MS]
//
// With --interval-ms 0 (the default) all records arrive at once, one per turn of the event loop;
// otherwise one arrives every MS milliseconds.

#include "SamplePhoto.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "print/PrintInfo.h"
#include "print/PrintPipeline.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"
#include "templates/TETemplateLibrary.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <signal.h>
#include <spdlog/sinks/base_sink.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QString kTemplateName = QStringLiteral("Garden Wedding");

double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0.0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0.0;
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The sample photo as JPEG bytes, as the loopback server hands it out.
QByteArray samplePhotoJpeg(int side, QColor accent) {
    const QImage image = samplePhoto(side, accent);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

struct Options {
    int records = 500;
    int intervalMs = 0;
};

Options parseOptions(const QStringList& arguments) {
    Options options;
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--records")) {
            options.records = std::max(1, arguments[i + 1].toInt());
        } else if (arguments[i] == QLatin1String("--interval-ms")) {
            options.intervalMs = std::max(0, arguments[i + 1].toInt());
        }
    }
    return options;
}

// Print requests as the printing side would take them: each image is copied into the sink.
class FileSink {
public:
    explicit FileSink(const QString& folder) : folder_(folder) {
        QDir().mkpath(folder_);
        NotificationCenter::defaultCenter().addObserver(
            kPrintCodeNotification, nullptr, &context_, NotificationCenter::Delivery::PostingThread,
            [this](const Notification& notification) { take(notification); });
    }

    void expect(const QString& id, Clock::time_point arrival) {
        QMutexLocker lock(&mutex_);
        arrivals_.insert(id, arrival);
    }
    int received() const {
        QMutexLocker lock(&mutex_);
        return received_;
    }
    std::vector<double> latenciesMs() const {
        QMutexLocker lock(&mutex_);
        return latenciesMs_;
    }
    Clock::time_point lastRequest() const {
        QMutexLocker lock(&mutex_);
        return lastRequest_;
    }
    int failedCopies() const {
        QMutexLocker lock(&mutex_);
        return failedCopies_;
    }

private:
    void take(const Notification& notification) {
        const Clock::time_point now = Clock::now();
        const QString path = notification.userInfo.value(kUrlOfImageToPrintKey).toString();
        const QString name = path.section(QLatin1Char('/'), -1);
        const QString target = folder_ + QLatin1Char('/') + name;
        QFile::remove(target);
        const bool copied = QFile::copy(path, target);
        QMutexLocker lock(&mutex_);
        ++received_;
        if (!copied) {
            ++failedCopies_;
        }
        const QString id = name.chopped(4);
        const auto arrival = arrivals_.constFind(id);
        if (arrival != arrivals_.cend()) {
            latenciesMs_.push_back(milliseconds(now - *arrival));
        }
        lastRequest_ = now;
    }

    QString folder_;
    QObject context_;
    mutable QMutex mutex_;
    QHash<QString, Clock::time_point> arrivals_;
    std::vector<double> latenciesMs_;
    Clock::time_point lastRequest_;
    int received_ = 0;
    int failedCopies_ = 0;
};

// The largest gap between ticks of a 1 ms timer on the main thread, beyond the 1 ms itself.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            longestMs_ = std::max(longestMs_, milliseconds(now - last_) - 1.0);
            last_ = now;
        });
    }
    void start() {
        last_ = Clock::now();
        longestMs_ = 0.0;
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double longestMs() const { return longestMs_; }

private:
    QTimer timer_;
    Clock::time_point last_;
    double longestMs_ = 0.0;
};

// Warnings and errors on stderr, once enabled.
class ConsoleSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::atomic<bool> enabled{false};

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        if (enabled && message.level >= spdlog::level::warn) {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(message.payload.size()),
                         message.payload.data());
        }
    }
    void flush_() override {}
};

// The loopback photo server runs in a child process, so its threads and buffers do not count
// towards this process's memory.
class PhotoServerProcess {
public:
    // False when the child could not be started.
    bool start() {
        int portPipe[2];
        int lifePipe[2];
        if (pipe2(portPipe, O_CLOEXEC) != 0 || pipe2(lifePipe, O_CLOEXEC) != 0) {
            return false;
        }
        pid_ = fork();
        if (pid_ < 0) {
            return false;
        }
        if (pid_ == 0) {
            close(portPipe[0]);
            close(lifePipe[1]);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            serve(portPipe[1], lifePipe[0]);
            _exit(0);
        }
        close(portPipe[1]);
        close(lifePipe[0]);
        keepAlive_ = lifePipe[1];
        quint16 port = 0;
        const bool gotPort = read(portPipe[0], &port, sizeof port) == sizeof port;
        close(portPipe[0]);
        port_ = port;
        return gotPort && port != 0;
    }
    ~PhotoServerProcess() {
        if (pid_ > 0) {
            close(keepAlive_);
            waitpid(pid_, nullptr, 0);
        }
    }

    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }

private:
    // In the child: serves a 1080 x 1080 photo and a 150 x 150 profile photo until the parent
    // goes away.
    static void serve(int portOut, int lifeIn) {
        const QByteArray photo = samplePhotoJpeg(1080, QColor(230, 120, 40));
        const QByteArray profile = samplePhotoJpeg(150, QColor(40, 120, 230));
        LoopbackHttpServer server([&](const LoopbackHttpServer::Request& request) {
            return LoopbackHttpServer::Response{
                200, request.path.startsWith("/profile/") ? profile : photo, {}, true};
        });
        const quint16 port = server.isListening() ? server.port() : 0;
        if (write(portOut, &port, sizeof port) != sizeof port) {
            return;
        }
        close(portOut);
        char byte = 0;
        while (read(lifeIn, &byte, 1) > 0) {
        }
    }

    pid_t pid_ = -1;
    int keepAlive_ = -1;
    quint16 port_ = 0;
};

QString recordJson(const PhotoServerProcess& server, const QString& id, int user) {
    return QStringLiteral(
               R"({"id":"%1","user":{"username":"guest%2","profile_picture":"%3"},)"
               R"("images":{"standard_resolution":{"url":"%4"}},"caption":{"text":"Dancing )"
               R"(all night #party"},"link":"https://www.example.com/p/%1/",)"
               R"("created_time":"1700000000"})")
        .arg(id)
        .arg(user)
        .arg(server.url(QStringLiteral("/profile/guest%1.jpg").arg(user)))
        .arg(server.url(QStringLiteral("/photo/%1.jpg").arg(id)));
}

// Runs the event loop until `done` or the guard time is up.
bool runUntil(QGuiApplication& app, const std::function<bool()>& done, int guardMs) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) {
            app.quit();
        }
    });
    poll.start(20);
    QTimer::singleShot(guardMs, &app, [&app] { app.quit(); });
    app.exec();
    return done();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestHome home;
    // Started before any thread of this process exists.
    PhotoServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "The loopback photo server did not start.\n");
        return 1;
    }
    QGuiApplication app(argc, argv);
    const Options options = parseOptions(app.arguments());

    // Warnings and errors of the run go to stderr; the first start's template copying is known
    // and left out.
    const auto console = std::make_shared<ConsoleSink>();
    Log::addSink(console);
    TETemplateLibrary library;
    Log::flush();
    console->enabled = true;
    for (const QVariantMap& info : library.templateInfos()) {
        if (info.value(QStringLiteral("name")).toString() == kTemplateName) {
            BrelUtils::setUserSetting(info, SettingsKeys::SELECTED_TEMPLATE);
        }
    }
    if (!UserDefaults::standard().objectForKey(SettingsKeys::SELECTED_TEMPLATE).isValid()) {
        std::fprintf(stderr, "The shipped template \"%s\" was not found.\n",
                     qPrintable(kTemplateName));
        return 1;
    }
    BrelUtils::setUserSetting(true, SettingsKeys::SHOULD_AUTO_PRINT);
    BrelUtils::setUserSetting(0, SettingsKeys::MAX_ALLOWED_PRINTS);

    FileSink sink(home.file(QStringLiteral("print-sink")));
    PrintPipeline pipeline(library);
    StallMeter stalls;

    // Warm-up: the first prints load fonts and codecs once.
    constexpr int kWarmUp = 3;
    for (int i = 0; i < kWarmUp; ++i) {
        pipeline.addMediaToCache(recordJson(server, QStringLiteral("warmup%1").arg(i), i));
    }
    if (!runUntil(
            app, [&] { return sink.received() >= kWarmUp; }, 60000)) {
        std::fprintf(stderr, "The warm-up prints did not arrive.\n");
        return 1;
    }
    pipeline.waitUntilAllOperationsAreFinished();
    const int afterWarmUp = sink.received();
    const double memoryBefore = residentMiB();

    stalls.start();
    const Clock::time_point start = Clock::now();
    int fed = 0;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        if (fed >= options.records) {
            feeder.stop();
            return;
        }
        const QString id = QStringLiteral("post%1").arg(fed);
        sink.expect(id, Clock::now());
        pipeline.addMediaToCache(recordJson(server, id, fed % 50));
        ++fed;
    });
    feeder.start(options.intervalMs);
    const bool finished = runUntil(
        app, [&] { return sink.received() - afterWarmUp >= options.records; }, 600000);
    stalls.stop();
    pipeline.waitUntilAllOperationsAreFinished();

    const double seconds = milliseconds(sink.lastRequest() - start) / 1000.0;
    const std::vector<double> measured = sink.latenciesMs();
    const double memoryAfter = residentMiB();

    std::printf("records                      %d (%s)\n", options.records,
                options.intervalMs == 0
                    ? "all at once"
                    : qPrintable(QStringLiteral("one every %1 ms").arg(options.intervalMs)));
    std::printf("print requests               %zu%s, %d failed copies\n", measured.size(),
                finished ? "" : " (timed out)", sink.failedCopies());
    std::printf("composed prints per second   %.1f\n",
                seconds > 0 ? static_cast<double>(measured.size()) / seconds : 0.0);
    std::printf("arrival to print request     median %.0f ms, 95th percentile %.0f ms\n",
                percentile(measured, 0.5), percentile(measured, 0.95));
    std::printf("longest main-thread stall    %.1f ms\n", stalls.longestMs());
    std::printf("resident memory              before %.1f MiB, after %.1f MiB\n", memoryBefore,
                memoryAfter);
    return finished ? 0 : 1;
}
