/*
 * Monitors whether a host name can be reached and reports changes from a detached background
 * thread. Each monitor is made through the factory as a shared_ptr. startNotifier stores a strong
 * reference to the monitor in itself and starts run() with copies of the probe, host name and
 * interval, plus a shared Runner. run() polls the probe, and report() passes each changed reading
 * to a callback and to a main-thread notification. stopNotifier releases the self-reference and
 * uses Runner's stopped flag and report mutex to make sure no new report starts.
 */
#include "support/Reachability.h"

#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

#include <chrono>
#include <condition_variable>
#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// Longest name the resolver takes.
constexpr qsizetype kMaxHostNameLength = 253;
// The monitor thread's name (the kernel keeps at most 15 characters).
constexpr const char* kThreadName = "reachability";

const QString kCannotStartLine =
    QStringLiteral("Reachability - can't start the notifier for %1: %2");

// Rejects an empty name, a name over 253 characters, and any space, control or null character.
bool isUsableHostName(const QString& name) {
    if (name.isEmpty() || name.size() > kMaxHostNameLength) {
        return false;
    }
    for (const QChar c : name) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.isNull()) {
            return false;
        }
    }
    return true;
}

// A failed lookup returns flags of 0, not std::nullopt. So this probe always yields a reading, and
// a resolver failure is reported as unreachable.
std::optional<Reachability::Flags> probeWithSystemResolver(const QString& hostName) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* addresses = nullptr;
    const QByteArray name = hostName.toUtf8();
    if (getaddrinfo(name.constData(), "80", &hints, &addresses) != 0) {
        return Reachability::Flags{0};
    }
    bool routed = false;
    // Stops at the first address that has a route.
    for (const addrinfo* address = addresses; address != nullptr && !routed;
         address = address->ai_next) {
        const int fd = socket(address->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            continue;
        }
        // Connecting a UDP socket only picks a route; nothing goes on the wire.
        routed = connect(fd, address->ai_addr, address->ai_addrlen) == 0;
        close(fd);
    }
    freeaddrinfo(addresses);
    return routed ? Reachability::kReachable : Reachability::Flags{0};
}

} // namespace

// Shared by the monitor and its thread, so the thread can still check stopped after the monitor is
// gone.
struct Reachability::Runner {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
    // Held while a report runs, so that stopping can wait for it.
    std::mutex reportMutex;
    std::thread::id threadId;
};

Reachability::Reachability(const QString& hostName, Probe probe)
    : hostName_(hostName), probe_(std::move(probe)) {}

// A running monitor holds a reference to itself, so by this point stopNotifier normally finds
// nothing to stop. Clearing the callbacks under the lock keeps them from being swapped during
// destruction.
Reachability::~Reachability() {
    stopNotifier();
    std::lock_guard lock(mutex_);
    reachableBlock_ = nullptr;
    unreachableBlock_ = nullptr;
}

std::shared_ptr<Reachability> Reachability::reachabilityWithHostname(const QString& hostName,
                                                                     Probe probe) {
    if (!isUsableHostName(hostName)) {
        return nullptr;
    }
    // Built with new because the constructor is private and std::make_shared cannot reach it.
    return std::shared_ptr<Reachability>(
        new Reachability(hostName, probe ? std::move(probe) : systemProbe()));
}

Reachability::Probe Reachability::systemProbe() {
    return probeWithSystemResolver;
}

// Examples: 2 gives true, 2|4 gives true, 2|4|1 = 7 gives false, and 1|4 = 5 gives false because
// the reachable bit is missing.
bool Reachability::isReachableWithFlags(Flags flags) {
    if ((flags & kReachable) == 0) {
        return false;
    }
    const Flags both = kConnectionRequired | kTransientConnection;
    return (flags & both) != both;
}

bool Reachability::isReachable() const {
    const std::optional<Flags> flags = probe_(hostName_);
    return flags.has_value() && isReachableWithFlags(*flags);
}

void Reachability::setReachableBlock(Callback callback) {
    std::lock_guard lock(mutex_);
    reachableBlock_ = std::move(callback);
}

void Reachability::setUnreachableBlock(Callback callback) {
    std::lock_guard lock(mutex_);
    unreachableBlock_ = std::move(callback);
}

void Reachability::setPollIntervalMs(int milliseconds) {
    std::lock_guard lock(mutex_);
    // An interval of 0 or less becomes 1 ms.
    pollIntervalMs_ = qMax(1, milliseconds);
}

bool Reachability::isRunning() const {
    std::lock_guard lock(mutex_);
    return runner_ != nullptr;
}

bool Reachability::startNotifier() {
    std::lock_guard lock(mutex_);
    if (runner_) {
        return true;
    }
    // Requires ownership by a shared_ptr, which the factory guarantees. This reference keeps the
    // monitor alive while it runs.
    reachabilityObject_ = shared_from_this();
    auto runner = std::make_shared<Runner>();
    try {
        // The thread gets copies of the probe, host name and interval, so a later
        // setPollIntervalMs applies only after a restart.
        std::thread worker(&Reachability::run, runner, weak_from_this(), probe_, hostName_,
                           pollIntervalMs_);
        // Read before detach, because a detached thread object no longer reports its id.
        runner->threadId = worker.get_id();
        worker.detach();
    } catch (const std::system_error& error) {
        Log::error(kCannotStartLine.arg(hostName_, QString::fromLocal8Bit(error.what())));
        // Drops the self-reference so a failed start does not keep the monitor alive.
        reachabilityObject_.reset();
        return false;
    }
    runner_ = std::move(runner);
    return true;
}

void Reachability::stopNotifier() {
    std::shared_ptr<Reachability> self;
    {
        std::shared_ptr<Runner> runner;
        {
            std::lock_guard lock(mutex_);
            // Both are taken under mutex_, but the waiting below happens without it. A callback
            // calling a setter locks mutex_, so waiting while holding it would deadlock.
            runner = std::move(runner_);
            self = std::move(reachabilityObject_);
        }
        if (!runner) {
            return;
        }
        {
            std::lock_guard lock(runner->mutex);
            runner->stopped = true;
        }
        runner->wake.notify_all();
        // Wait for a report in progress, unless this is that report's callback.
        if (std::this_thread::get_id() != runner->threadId) {
            // Acquired and released immediately; it only waits for a report in progress to end.
            std::lock_guard wait(runner->reportMutex);
        }
    }
    // `self` may hold the last reference: nothing below touches the monitor.
}

void Reachability::run(const std::shared_ptr<Runner>& runner, std::weak_ptr<Reachability> monitor,
                       const Probe& probe, const QString& hostName, int pollIntervalMs) {
    pthread_setname_np(pthread_self(), kThreadName);
    std::optional<Flags> reported;
    while (true) {
        const std::optional<Flags> flags = probe(hostName);
        // Readings of std::nullopt are skipped, and the first successful reading always differs
        // from the empty `reported`.
        if (flags.has_value() && flags != reported) {
            std::lock_guard reporting(runner->reportMutex);
            {
                std::lock_guard lock(runner->mutex);
                // Checked while holding reportMutex, so once stopNotifier has set the flag and
                // passed its wait, no report can start.
                if (runner->stopped) {
                    return;
                }
            }
            reported = flags;
            report(monitor, *flags);
        }
        std::unique_lock lock(runner->mutex);
        // The predicate lets a stop cut the wait short instead of sleeping the full interval.
        runner->wake.wait_for(lock, std::chrono::milliseconds(pollIntervalMs),
                              [&runner] { return runner->stopped; });
        if (runner->stopped) {
            return;
        }
    }
}

void Reachability::report(const std::weak_ptr<Reachability>& monitor, Flags flags) {
    // Ends the report if the monitor is already destroyed.
    const std::shared_ptr<Reachability> strong = monitor.lock();
    if (!strong) {
        return;
    }
    const bool reachable = isReachableWithFlags(flags);
    strong->lastKnownReachable_.store(reachable);
    Callback callback;
    {
        std::lock_guard lock(strong->mutex_);
        // Copied under the lock and called after it is released, so a callback may replace
        // callbacks or call setters.
        callback = reachable ? strong->reachableBlock_ : strong->unreachableBlock_;
    }
    if (callback) {
        callback(*strong);
    }
    // Captures the weak pointer, so the notification is dropped if the monitor is gone by the time
    // the main thread runs it.
    MainThread::post([monitor] {
        if (const std::shared_ptr<Reachability> current = monitor.lock()) {
            NotificationCenter::defaultCenter().post(kReachabilityChangedNotification,
                                                     current.get());
        }
    });
}
