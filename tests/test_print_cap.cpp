/*
 * Tests the per-user print cap. PrintCap reads the MAX_ALLOWED_PRINTS setting at every check,
 * looks up the post's username in the MediaCache, and then counts the print or refuses it.
 * Refusals are logged and raised through OperatorNotice. The fixture gives each test a fresh
 * TestHome, a cache and a cap bound to that cache, and posts must be added to the cache as JSON
 * before they can be counted. NoticeRecorder replaces the notice presenter so tests can check each
 * notice's kind, text, delay and thread, and the event-loop helpers let the notices posted to the
 * main thread run.
 */
#include "composition/MediaCache.h"
#include "platform/UserDefaults.h"
#include "print/OperatorNotice.h"
#include "print/PrintCap.h"
#include "support/LogCapture.h"
#include "support/TestHome.h"
#include "utils/SettingsKeys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// One notice as the presenter received it; onMainThread records whether the presenter ran on the
// application's thread.
struct ShownNotice {
    OperatorNotice::Kind kind;
    QString message;
    double delaySeconds;
    bool onMainThread;
};

// Collects the notices the operator would see.
class NoticeRecorder {
public:
    // Installs the presenter for the recorder's lifetime and the destructor removes it. Copying is
    // deleted because the installed lambda points at this one instance.
    NoticeRecorder() {
        OperatorNotice::setPresenter(
            [this](OperatorNotice::Kind kind, const QString& message, double delaySeconds) {
                // The presenter can be called from any thread, so appends are locked, and
                // notices() hands out a copy under the same lock.
                std::lock_guard lock(mutex_);
                notices_.push_back(
                    {kind, message, delaySeconds, QThread::currentThread() == qApp->thread()});
            });
    }
    ~NoticeRecorder() { OperatorNotice::setPresenter({}); }
    NoticeRecorder(const NoticeRecorder&) = delete;
    NoticeRecorder& operator=(const NoticeRecorder&) = delete;

    std::vector<ShownNotice> notices() const {
        std::lock_guard lock(mutex_);
        return notices_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<ShownNotice> notices_;
};

// Pumps the event loop in 20 ms slices until done() holds or 10 seconds pass. On timeout it
// returns quietly and leaves the failure to the caller's assertions.
void processEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Runs the posted main-thread work that is due now.
void drainMainThread() {
    // Several passes, so that work posted while earlier events were handled also gets its turn.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// Builds the smallest post JSON: an id alone, or an id plus user.username. For example, ("a0",
// "x") gives {"id":"a0","user":{"username":"x"}}. Nothing is escaped, so ids and names must not
// contain quotes.
QString postJson(const QString& id, const std::optional<QString>& username) {
    if (!username) {
        return QStringLiteral(R"({"id":"%1"})").arg(id);
    }
    return QStringLiteral(R"({"id":"%1","user":{"username":"%2"}})").arg(id, *username);
}

class PrintCapTest : public ::testing::Test {
protected:
    void setCap(const QVariant& cap) {
        UserDefaults::standard().setObject(cap, SettingsKeys::MAX_ALLOWED_PRINTS);
    }
    // A failed ASSERT here only leaves the helper; the test goes on, but it is marked as failed.
    void addPost(const QString& id, const std::optional<QString>& username) {
        ASSERT_TRUE(cache.addMediaToCache(postJson(id, username)).has_value());
    }

    TestHome home;
    MediaCache cache;
    // Declared after cache, so the cache is built first and the cap is destroyed before it.
    PrintCap cap{cache};
};

TEST(PrintCapRuleTest, AllowedWhenTheCapIsZeroOrAboveTheCount) {
    struct Case {
        qint64 count;
        qint64 cap;
        bool allowed;
    };
    // Zero means no cap, a positive cap allows a print while count < cap, and a negative cap
    // refuses everything. For example, count 1 with cap 2 is allowed, but count 2 with cap 2 is
    // not.
    const Case cases[] = {
        {0, 0, true},  {1000, 0, true}, {0, 2, true},   {1, 2, true},
        {2, 2, false}, {3, 2, false},   {0, -1, false}, {5, -3, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintCap::isPrintAllowed(c.count, c.cap), c.allowed)
            << "count " << c.count << ", cap " << c.cap;
    }
}

TEST_F(PrintCapTest, CountsPrintsPerUserUpToTheCap) {
    struct Case {
        QVariant cap;
        int counted; // of five prints for one user
    };
    const Case cases[] = {
        {QVariant(), 5},    // never set: no cap
        {QVariant(0), 5},   // 0: no cap
        {QVariant(2), 2},   // the first two only
        {QVariant(-1), 0},  // negative: nothing
        {QVariant("2"), 2}, // a numeric string reads as its number
    };
    // Each case uses a new user (user0, user1, ...) because counts stay in the cap across cases.
    int round = 0;
    for (const Case& c : cases) {
        setCap(c.cap);
        const QString user = QStringLiteral("user%1").arg(round++);
        int counted = 0;
        for (int i = 0; i < 5; ++i) {
            const QString id = QStringLiteral("%1-%2").arg(user).arg(i);
            addPost(id, user);
            if (cap.countPrintIfAllowed(id) == PrintCap::CountResult::Counted) {
                ++counted;
            }
        }
        EXPECT_EQ(counted, c.counted) << "cap " << c.cap.toString().toStdString();
        // The stored count equals the prints let through, so refused attempts are not counted.
        EXPECT_EQ(cap.printCountForUser(user), c.counted);
    }
}

TEST_F(PrintCapTest, ARefusalIsLoggedAndShownAndLeavesOtherUsersAlone) {
    NoticeRecorder recorder;
    LogCapture log;
    log.clear();
    setCap(2);
    for (int i = 0; i < 3; ++i) {
        addPost(QStringLiteral("a%1").arg(i), QStringLiteral("anna"));
    }
    addPost("b0", QStringLiteral("bob"));

    // Counting within the cap writes nothing to the log.
    EXPECT_EQ(cap.countPrintIfAllowed("a0"), PrintCap::CountResult::Counted);
    EXPECT_EQ(cap.countPrintIfAllowed("a1"), PrintCap::CountResult::Counted);
    EXPECT_EQ(log.printableLines(), Lines{});
    // With the user at 2 of 2, both checks answer false before any attempt is made.
    EXPECT_FALSE(cap.checkIfMorePrintsAreAllowed("a2"));
    EXPECT_FALSE(cap.checkIfMorePrintsAreAllowedForUser(QStringLiteral("anna")));

    EXPECT_EQ(cap.countPrintIfAllowed("a2"), PrintCap::CountResult::Refused);
    EXPECT_EQ(log.printableLines(),
              Lines{"error: Maximum printing count reached for user, not printing."});
    EXPECT_EQ(cap.printCountForUser("anna"), 2);

    // Refusal is per user: a second user's post is still allowed and counted.
    EXPECT_TRUE(cap.checkIfMorePrintsAreAllowed("b0"));
    EXPECT_EQ(cap.countPrintIfAllowed("b0"), PrintCap::CountResult::Counted);

    // The notice arrives later on the main thread, so the loop is pumped until it shows up.
    // Exactly one notice is expected, for the single refusal.
    processEventsUntil([&] { return !recorder.notices().empty(); });
    const std::vector<ShownNotice> notices = recorder.notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, OperatorNotice::Kind::Error);
    EXPECT_EQ(notices[0].message, "Sorry, no more prints are allowed for this user.");
    EXPECT_DOUBLE_EQ(notices[0].delaySeconds, 5.0);
    EXPECT_TRUE(notices[0].onMainThread);
}

TEST_F(PrintCapTest, UserNamesAreComparedExactly) {
    setCap(1);
    addPost("1", QStringLiteral("Anna"));
    addPost("2", QStringLiteral("anna"));
    addPost("3", QStringLiteral("ANNA"));
    addPost("4", QStringLiteral("anna"));

    // A cap of 1 still lets "Anna", "anna" and "ANNA" each print once, because names are compared
    // case-sensitively. Only the second "anna" post is refused.
    EXPECT_EQ(cap.countPrintIfAllowed("1"), PrintCap::CountResult::Counted);
    EXPECT_EQ(cap.countPrintIfAllowed("2"), PrintCap::CountResult::Counted);
    EXPECT_EQ(cap.countPrintIfAllowed("3"), PrintCap::CountResult::Counted);
    EXPECT_EQ(cap.countPrintIfAllowed("4"), PrintCap::CountResult::Refused);
    EXPECT_EQ(cap.printCountForUser("Anna"), 1);
    EXPECT_EQ(cap.printCountForUser("anna"), 1);
}

TEST_F(PrintCapTest, APostWithoutUserNameIsNeverAllowedAndNeverCounted) {
    NoticeRecorder recorder;
    LogCapture log;
    log.clear();
    addPost("nouser", std::nullopt);
    // A user object without a username field is treated like having no user at all.
    ASSERT_TRUE(cache.addMediaToCache(R"({"id":"nouser2","user":{"full_name":"X"}})"));

    EXPECT_FALSE(cap.checkIfMorePrintsAreAllowedForUser(std::nullopt));
    // A post that is not in the cache gives NoUser as well, with no log line and no notice.
    for (const char* id : {"nouser", "nouser2", "not-cached"}) {
        EXPECT_FALSE(cap.checkIfMorePrintsAreAllowed(id)) << id;
        EXPECT_EQ(cap.countPrintIfAllowed(id), PrintCap::CountResult::NoUser) << id;
    }
    // Drained so that any notice that had been posted would already have reached the recorder.
    drainMainThread();
    EXPECT_TRUE(recorder.notices().empty());
    EXPECT_EQ(log.printableLines(), Lines{});
}

TEST_F(PrintCapTest, TheCapIsReadAtEveryCheckAndCountsStay) {
    setCap(1);
    addPost("1", QStringLiteral("anna"));
    addPost("2", QStringLiteral("anna"));
    EXPECT_EQ(cap.countPrintIfAllowed("1"), PrintCap::CountResult::Counted);
    EXPECT_FALSE(cap.checkIfMorePrintsAreAllowed("2"));

    // Raising the cap from 1 to 3 lets the same user print again with the old count kept. Lowering
    // it to 2 refuses again at count 2.
    setCap(3);
    EXPECT_TRUE(cap.checkIfMorePrintsAreAllowed("2"));
    EXPECT_EQ(cap.countPrintIfAllowed("2"), PrintCap::CountResult::Counted);
    EXPECT_EQ(cap.printCountForUser("anna"), 2);

    setCap(2);
    EXPECT_FALSE(cap.checkIfMorePrintsAreAllowedForUser(QStringLiteral("anna")));
}

TEST_F(PrintCapTest, ConcurrentCompletionsForOneUserCountOnlyUpToTheCap) {
    LogCapture log;
    log.clear();
    setCap(1);
    constexpr int kThreads = 8;
    // Thirty rounds, each with a fresh user and eight threads counting that user's own posts under
    // a cap of 1.
    for (int round = 0; round < 30; ++round) {
        const QString user = QStringLiteral("racer%1").arg(round);
        for (int t = 0; t < kThreads; ++t) {
            addPost(QStringLiteral("%1-%2").arg(user).arg(t), user);
        }
        std::atomic<int> ready{0};
        std::atomic<int> counted{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // ready counts the threads that have started, and each thread spins until all eight
            // have, so the calls overlap.
            threads.emplace_back([&, t] {
                ++ready;
                while (ready.load() < kThreads) {
                    std::this_thread::yield();
                }
                if (cap.countPrintIfAllowed(QStringLiteral("%1-%2").arg(user).arg(t)) ==
                    PrintCap::CountResult::Counted) {
                    ++counted;
                }
            });
        }
        // The cache keeps changing on this thread meanwhile.
        for (int i = 0; i < 50; ++i) {
            // Adds bystander posts to the cache while the workers read it.
            addPost(QStringLiteral("%1-extra%2").arg(user).arg(i), QStringLiteral("bystander"));
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        // Exactly one thread per round wins, whatever the interleaving.
        EXPECT_EQ(counted.load(), 1) << "round " << round;
        EXPECT_EQ(cap.printCountForUser(user), 1);
    }
    // Each round's seven losing threads each log one refusal: 30 × 7 = 210 lines.
    EXPECT_EQ(log.lines().count("error: Maximum printing count reached for user, not printing."),
              30 * (kThreads - 1));
}

TEST(OperatorNoticeTest, APresenterShowsNoticesOnTheMainThreadAfterTheCallReturns) {
    NoticeRecorder recorder;
    // Even a call on the main thread presents nothing before it returns.
    OperatorNotice::showError("from main", 5.0);
    EXPECT_TRUE(recorder.notices().empty());
    std::thread worker([] { OperatorNotice::show("from worker", 1.5); });
    worker.join();

    // Both notices, one of them from a worker thread, reach the presenter on the main thread in
    // call order.
    processEventsUntil([&] { return recorder.notices().size() == 2; });
    const std::vector<ShownNotice> notices = recorder.notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].kind, OperatorNotice::Kind::Error);
    EXPECT_EQ(notices[0].message, "from main");
    EXPECT_DOUBLE_EQ(notices[0].delaySeconds, 5.0);
    EXPECT_EQ(notices[1].kind, OperatorNotice::Kind::Plain);
    EXPECT_EQ(notices[1].message, "from worker");
    EXPECT_DOUBLE_EQ(notices[1].delaySeconds, 1.5);
    EXPECT_TRUE(notices[0].onMainThread);
    EXPECT_TRUE(notices[1].onMainThread);
}

// With no presenter, showError logs at warning level and show at info level. Each message is
// prefixed with "OperatorNotice - ", and the delay is left out.
TEST(OperatorNoticeTest, WithoutAPresenterNoticesAreLogged) {
    LogCapture log;
    log.clear();
    OperatorNotice::showError("Sorry, no more prints are allowed for this user.", 5.0);
    OperatorNotice::show("Saved", 2.0);
    EXPECT_EQ(log.printableLines(),
              (Lines{"warning: OperatorNotice - Sorry, no more prints are allowed for this user.",
                     "info: OperatorNotice - Saved"}));
}

} // namespace
