#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Posted on the main thread after every change the running monitor reports; the object is the
// monitor.
inline const QString kReachabilityChangedNotification =
    QStringLiteral("kReachabilityChangedNotification");

// Watches whether a host can be reached over the network.
//
// A probe reads the host's reachability flags. While the notifier runs, the monitor's own serial
// thread reads them at a fixed interval and reports every change: the first reading that
// succeeds, and afterwards every reading whose flags differ from the last report. A report calls
// the reachable or the unreachable callback on that thread, then posts
// kReachabilityChangedNotification on the main thread. A running monitor keeps itself alive until
// stopNotifier(), so the caller may drop its reference while it runs.
class Reachability : public QObject, public std::enable_shared_from_this<Reachability> {
    Q_OBJECT
public:
    using Flags = quint32;
    static constexpr Flags kTransientConnection = 1;
    static constexpr Flags kReachable = 2;
    static constexpr Flags kConnectionRequired = 4;

    // Reads the current flags of a host; std::nullopt when they cannot be read. Called on the
    // monitor's thread and by isReachable() on the caller's thread, so it must be thread-safe.
    using Probe = std::function<std::optional<Flags>(const QString& hostName)>;
    using Callback = std::function<void(Reachability& monitor)>;

    static constexpr int kDefaultPollIntervalMs = 5000;

    // A monitor for `hostName`, reading its flags through `probe` (systemProbe() when empty).
    // Null for a name no lookup can take: empty, too long, or holding blanks or control
    // characters.
    static std::shared_ptr<Reachability> reachabilityWithHostname(const QString& hostName,
                                                                  Probe probe = {});

    // Resolves the name and looks for a route to one of its addresses with a connected UDP
    // socket (no packet is sent): kReachable when there is one, 0 when the name does not resolve
    // or no address has a route.
    static Probe systemProbe();

    // Reachable exactly when kReachable is set and kConnectionRequired and kTransientConnection
    // are not both set.
    static bool isReachableWithFlags(Flags flags);

    ~Reachability() override;
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // Starts change reporting; true when it runs (also when it already ran).
    bool startNotifier();
    // Ends change reporting. Once it returns, no callback is running or will be called (unless it
    // is called from a callback, which then finishes first). Releases the monitor's hold on
    // itself.
    void stopNotifier();
    bool isRunning() const;

    // Reads the flags now, on the calling thread: false when they cannot be read, else the rule.
    // It may block for as long as the probe takes (a name lookup when the resolver is down).
    bool isReachable() const;
    // The answer of the last report, without reading the flags: false before the first report.
    // Never blocks; any thread.
    bool isLastKnownReachable() const { return lastKnownReachable_.load(); }

    void setReachableBlock(Callback callback);
    void setUnreachableBlock(Callback callback);

    QString hostName() const { return hostName_; }
    // Has no effect on this platform; true from creation.
    bool reachableOnWWAN() const { return reachableOnWWAN_; }
    void setReachableOnWWAN(bool value) { reachableOnWWAN_ = value; }

    // How long the running monitor waits between two readings; takes effect at the next start.
    void setPollIntervalMs(int milliseconds);

private:
    struct Runner;

    Reachability(const QString& hostName, Probe probe);
    static void run(const std::shared_ptr<Runner>& runner, std::weak_ptr<Reachability> monitor,
                    const Probe& probe, const QString& hostName, int pollIntervalMs);
    static void report(const std::weak_ptr<Reachability>& monitor, Flags flags);

    const QString hostName_;
    const Probe probe_;
    bool reachableOnWWAN_ = true;

    mutable std::mutex mutex_;
    int pollIntervalMs_ = kDefaultPollIntervalMs;
    Callback reachableBlock_;
    Callback unreachableBlock_;
    std::shared_ptr<Runner> runner_;
    // The monitor itself while the notifier runs.
    std::shared_ptr<Reachability> reachabilityObject_;
    std::atomic<bool> lastKnownReachable_ = false;
};
