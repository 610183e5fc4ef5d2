/*
 * Tests Reachability, the host monitor, using probe functions the test controls in place of the
 * system lookup. ScriptedProbe hands out flag readings in order, and Reports records each
 * reachable or unreachable callback with its thread; both lock a mutex because the monitor polls
 * and calls back on its own thread. The tests cover the flag rule, host-name checks and direct
 * reads with isReachable. They also cover the notifier started by startNotifier: it reports the
 * first readable state and each change of flags, posts kReachabilityChangedNotification received
 * on the main thread, stops reporting after stopNotifier, keeps itself alive while running and
 * keeps a last known state that never waits on the probe.
 */
#include "platform/NotificationCenter.h"
#include "support/Reachability.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Flags = Reachability::Flags;

// A probe that answers from a script and then repeats its last answer forever. Shared with the
// monitor's thread, which may outlive a test by a moment.
struct ScriptedProbe {
    std::mutex mutex;
    // Readings still to hand out, oldest first; a nullopt entry is a reading whose flags can't be
    // read.
    std::deque<std::optional<Flags>> script;
    // Repeated once the script runs out; nullopt until the first entry is taken.
    std::optional<Flags> last;
    int calls = 0;
    // The host passed to each call, in call order.
    std::vector<QString> hosts;

    // Records the call and host, then takes the next scripted answer if there is one and otherwise
    // repeats the last; with nothing ever appended it answers nullopt.
    std::optional<Flags> next(const QString& host) {
        std::lock_guard lock(mutex);
        ++calls;
        hosts.push_back(host);
        if (!script.empty()) {
            last = script.front();
            script.pop_front();
        }
        return last;
    }
    void append(std::initializer_list<std::optional<Flags>> answers) {
        std::lock_guard lock(mutex);
        script.insert(script.end(), answers);
    }
    int callCount() {
        std::lock_guard lock(mutex);
        return calls;
    }
    bool scriptDone() {
        std::lock_guard lock(mutex);
        return script.empty();
    }
};

Reachability::Probe probeOf(const std::shared_ptr<ScriptedProbe>& probe) {
    // Captures the shared_ptr, so the probe lives as long as the monitor's copy of this function.
    return [probe](const QString& host) { return probe->next(host); };
}

// What the callbacks saw, written on the monitor's thread.
struct Reports {
    std::mutex mutex;
    std::vector<bool> reachable;
    std::vector<std::thread::id> threads;

    // Stores the value with the calling thread's id so tests can check which thread ran the
    // callbacks.
    void add(bool value) {
        std::lock_guard lock(mutex);
        reachable.push_back(value);
        threads.push_back(std::this_thread::get_id());
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return reachable.size();
    }
};

// Routes both callbacks into reports: true for reachable, false for unreachable.
void recordInto(Reachability& monitor, const std::shared_ptr<Reports>& reports) {
    monitor.setReachableBlock([reports](Reachability&) { reports->add(true); });
    monitor.setUnreachableBlock([reports](Reachability&) { reports->add(false); });
}

TEST(Reachability, FlagRule) {
    struct Case {
        Flags flags;
        bool reachable;
    };
    // 1 transient connection, 2 reachable, 4 connection required.
    const Case cases[] = {{0, false}, {1, false}, {2, true},  {3, true},  {4, false},
                          {5, false}, {6, true},  {7, false}, {10, true}, {15, false}};
    // The table expects reachable only when bit 2 is set and bits 1 and 4 are not both set: 3 and
    // 6 pass, 5 and 7 fail, and bit 8 (10, 15) changes nothing.
    for (const Case& c : cases) {
        EXPECT_EQ(Reachability::isReachableWithFlags(c.flags), c.reachable) << c.flags;
    }
}

TEST(Reachability, RefusesNamesNoLookupCanTake) {
    // Empty or blank names, names with a space or newline, and a 254-character name all yield no
    // monitor.
    for (const QString& name : {QString(), QStringLiteral(" "), QStringLiteral("two words"),
                                QStringLiteral("line\nbreak"), QString(254, QLatin1Char('a')),
                                QStringLiteral("nul\0byte")}) {
        EXPECT_EQ(Reachability::reachabilityWithHostname(name), nullptr) << name.toStdString();
    }
    for (const QString& name :
         {QStringLiteral("localhost"), QStringLiteral("www.example.com"), QStringLiteral("::1")}) {
        const auto monitor = Reachability::reachabilityWithHostname(name);
        ASSERT_NE(monitor, nullptr) << name.toStdString();
        EXPECT_EQ(monitor->hostName(), name);
        // A new monitor has reachableOnWWAN on and isn't polling yet.
        EXPECT_TRUE(monitor->reachableOnWWAN());
        EXPECT_FALSE(monitor->isRunning());
    }
}

TEST(Reachability, IsReachableReadsTheProbeNow) {
    const auto probe = std::make_shared<ScriptedProbe>();
    const auto monitor =
        Reachability::reachabilityWithHostname(QStringLiteral("watched.test"), probeOf(probe));
    ASSERT_NE(monitor, nullptr);

    // Each isReachable call takes one reading: nullopt, 2, 7, 6 and 0 give false, true, false,
    // true and false.
    probe->append({std::nullopt, 2, 7, 6, 0});
    EXPECT_FALSE(monitor->isReachable()); // flags can't be read
    EXPECT_TRUE(monitor->isReachable());
    EXPECT_FALSE(monitor->isReachable());
    EXPECT_TRUE(monitor->isReachable());
    EXPECT_FALSE(monitor->isReachable());
    // The probe receives the monitor's host name.
    EXPECT_EQ(probe->hosts.front(), QStringLiteral("watched.test"));
}

TEST(Reachability, ReportsTheFirstStateAndEveryChangeOnItsOwnThread) {
    const auto probe = std::make_shared<ScriptedProbe>();
    // Unreadable at first; then 2 and 6 (both reachable, different flags), 0 twice, 7, 2.
    probe->append({std::nullopt, std::nullopt, 2, 2, 6, 0, 0, 7, 2});
    const auto monitor =
        Reachability::reachabilityWithHostname(QStringLiteral("watched.test"), probeOf(probe));
    ASSERT_NE(monitor, nullptr);
    // Polls every millisecond so the script runs out quickly.
    monitor->setPollIntervalMs(1);
    const auto reports = std::make_shared<Reports>();
    recordInto(*monitor, reports);

    QObject context;
    std::vector<QObject*> notified;
    std::vector<bool> notifiedOnMain;
    // PostingThread delivery runs the observer on whichever thread posts, so notifiedOnMain shows
    // where the monitor posts from.
    NotificationCenter::defaultCenter().addObserver(
        kReachabilityChangedNotification, nullptr, &context,
        NotificationCenter::Delivery::PostingThread, [&](const Notification& notification) {
            notified.push_back(notification.object.data());
            notifiedOnMain.push_back(QThread::currentThread() == qApp->thread());
        });

    ASSERT_TRUE(monitor->startNotifier());
    EXPECT_TRUE(monitor->isRunning());
    // Let it read the settled state a good many times more.
    ASSERT_TRUE(waitUntil([&] { return probe->scriptDone() && probe->callCount() > 30; }));
    ASSERT_TRUE(waitUntil([&] { return notified.size() >= 5; }));
    monitor->stopNotifier();
    EXPECT_FALSE(monitor->isRunning());
    // Delivers any events still queued for the main thread before the vectors are checked.
    QCoreApplication::processEvents();

    // Unreadable readings report nothing, the first readable one reports, and each change of flags
    // reports even if reachability stays the same: 2, 6, 0, 7, 2 give true, true, false, false,
    // true.
    EXPECT_EQ(reports->reachable, (std::vector<bool>{true, true, false, false, true}));
    for (const std::thread::id thread : reports->threads) {
        // All callbacks run on one thread, the monitor's, never the test's.
        EXPECT_EQ(thread, reports->threads.front());
        EXPECT_NE(thread, std::this_thread::get_id());
    }
    // Five notifications, one per report, each carrying the monitor as its object and each
    // received on the main thread.
    EXPECT_EQ(notified, std::vector<QObject*>(5, monitor.get()));
    EXPECT_EQ(notifiedOnMain, std::vector<bool>(5, true));
}

TEST(Reachability, NothingIsReportedAfterStopping) {
    const auto probe = std::make_shared<ScriptedProbe>();
    probe->append({2});
    const auto monitor =
        Reachability::reachabilityWithHostname(QStringLiteral("watched.test"), probeOf(probe));
    ASSERT_NE(monitor, nullptr);
    monitor->setPollIntervalMs(1);
    const auto reports = std::make_shared<Reports>();
    recordInto(*monitor, reports);

    ASSERT_TRUE(monitor->startNotifier());
    ASSERT_TRUE(waitUntil([&] { return reports->count() == 1; }));
    monitor->stopNotifier();
    // Appended after stopping, so a running monitor would report false; 50 ms of silence shows
    // that none does.
    probe->append({0});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(reports->count(), 1U);

    // A new start reports the current state again.
    ASSERT_TRUE(monitor->startNotifier());
    // The restart reports the current state, false, as a new first report.
    ASSERT_TRUE(waitUntil([&] { return reports->count() == 2; }));
    monitor->stopNotifier();
    EXPECT_EQ(reports->reachable, (std::vector<bool>{true, false}));
}

TEST(Reachability, ARunningMonitorKeepsItselfAliveUntilStopped) {
    const auto probe = std::make_shared<ScriptedProbe>();
    probe->append({0});
    auto monitor =
        Reachability::reachabilityWithHostname(QStringLiteral("watched.test"), probeOf(probe));
    ASSERT_NE(monitor, nullptr);
    monitor->setPollIntervalMs(1);
    const auto reports = std::make_shared<Reports>();
    recordInto(*monitor, reports);
    const std::weak_ptr<Reachability> weak = monitor;

    ASSERT_TRUE(monitor->startNotifier());
    // Drops the test's only owner while the notifier runs; the reports that follow show the
    // monitor still polling.
    monitor.reset();
    ASSERT_TRUE(waitUntil([&] { return reports->count() == 1; }));
    probe->append({2});
    ASSERT_TRUE(waitUntil([&] { return reports->count() == 2; }));
    // Something besides the test still owns the monitor.
    ASSERT_FALSE(weak.expired());

    // lock() makes a temporary owner for the call; once that is gone at the end of the statement
    // nothing remains, so stopping released the monitor's own hold on itself.
    weak.lock()->stopNotifier();
    EXPECT_TRUE(weak.expired());
}

TEST(Reachability, ACallbackMayStopTheMonitor) {
    const auto probe = std::make_shared<ScriptedProbe>();
    probe->append({2, 0, 2});
    const auto monitor =
        Reachability::reachabilityWithHostname(QStringLiteral("watched.test"), probeOf(probe));
    ASSERT_NE(monitor, nullptr);
    monitor->setPollIntervalMs(1);
    const auto reports = std::make_shared<Reports>();
    monitor->setReachableBlock([reports](Reachability&) { reports->add(true); });
    // Stops the monitor from inside a callback, on the monitor's own thread.
    monitor->setUnreachableBlock([reports](Reachability& self) {
        reports->add(false);
        self.stopNotifier();
    });

    ASSERT_TRUE(monitor->startNotifier());
    ASSERT_TRUE(waitUntil([&] { return !monitor->isRunning(); }));
    // Waits past the stop so that a report of the final 2 would have time to appear; none may.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(reports->reachable, (std::vector<bool>{true, false}));
}

// The last known state is what the latest report said; asking for it never reads the flags, so
// it answers at once even while the monitor's reading hangs (a resolver waiting out its time-out).
TEST(Reachability, TheLastKnownStateComesFromTheReportsNotTheProbe) {
    // A probe whose readings can be made to block on release while the test asks
    // isLastKnownReachable; hanging counts readings that blocked, and threads records every
    // calling thread.
    struct HangingProbe {
        std::mutex mutex;
        Flags flags = 2;
        bool hang = false;
        int hanging = 0;
        std::vector<std::thread::id> threads;
        Gate release;
    };
    const auto state = std::make_shared<HangingProbe>();
    const auto monitor = Reachability::reachabilityWithHostname(
        QStringLiteral("watched.test"), [state](const QString&) {
            bool hang = false;
            {
                std::lock_guard lock(state->mutex);
                state->threads.push_back(std::this_thread::get_id());
                hang = state->hang;
                state->hanging += hang ? 1 : 0;
            }
            if (hang) {
                state->release.wait();
            }
            std::lock_guard lock(state->mutex);
            return std::optional<Flags>(state->flags);
        });
    ASSERT_NE(monitor, nullptr);
    monitor->setPollIntervalMs(1);
    const auto seenInCallbacks = std::make_shared<Reports>();
    // Each callback records the last known state as seen from inside it, which must already match
    // the report being made.
    const auto record = [seenInCallbacks](Reachability& self) {
        seenInCallbacks->add(self.isLastKnownReachable());
    };
    monitor->setReachableBlock(record);
    monitor->setUnreachableBlock(record);
    const auto set = [&state](Flags flags, bool hang) {
        std::lock_guard lock(state->mutex);
        state->flags = flags;
        state->hang = hang;
    };

    // Before any report, the last known state is unreachable.
    EXPECT_FALSE(monitor->isLastKnownReachable());
    ASSERT_TRUE(monitor->startNotifier());
    ASSERT_TRUE(waitUntil([&] { return monitor->isLastKnownReachable(); }));
    set(7, false);
    ASSERT_TRUE(waitUntil([&] { return !monitor->isLastKnownReachable(); }));

    // The next reading hangs: the answer stays the last report's, given without waiting.
    set(2, true);
    // Waits until a reading is actually blocked before asking.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(state->mutex);
        return state->hanging > 0;
    }));
    // Still false from the report of 7, and the call returns while the reading hangs.
    EXPECT_FALSE(monitor->isLastKnownReachable());
    state->release.open();
    // After release, the reading of 2 becomes a report and the state turns true.
    ASSERT_TRUE(waitUntil([&] { return monitor->isLastKnownReachable(); }));
    monitor->stopNotifier();
    // Stopping keeps what was last known.
    EXPECT_TRUE(monitor->isLastKnownReachable());

    // Three reports: 2, then 7, then 2 after the hang.
    EXPECT_EQ(seenInCallbacks->reachable, (std::vector<bool>{true, false, true}));
    std::lock_guard lock(state->mutex);
    // No reading ever ran on the test thread, including during the isLastKnownReachable calls.
    for (const std::thread::id thread : state->threads) {
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

TEST(Reachability, TheSystemProbeFindsLocalhost) {
    // No probe is passed, so the monitor uses the system lookup.
    const auto monitor = Reachability::reachabilityWithHostname(QStringLiteral("localhost"));
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->isReachable());

    monitor->setPollIntervalMs(10);
    const auto reports = std::make_shared<Reports>();
    recordInto(*monitor, reports);
    ASSERT_TRUE(monitor->startNotifier());
    ASSERT_TRUE(waitUntil([&] { return reports->count() >= 1; }));
    monitor->stopNotifier();
    // The first report for localhost is reachable.
    EXPECT_EQ(reports->reachable.front(), true);
}

} // namespace
