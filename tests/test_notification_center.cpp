/*
 * Tests NotificationCenter and MainThread: which observers a post reaches, on which thread and
 * when, how observers are removed, and how removal behaves while handlers run. Posting-thread
 * observers run inside post on the caller's thread, and main-thread observers are queued to the
 * application thread. The helpers spinUntil and drainMainThread turn the main event loop so queued
 * deliveries actually run. Threads are ordered with Gate objects, whose timed wait reports whether
 * the gate opened in time. The tests assume they run on the application thread with a
 * QCoreApplication alive.
 */
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Turns the main event loop until `done` holds; false when it did not within the guard time.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    // The timer is the only exit besides `done`, so a delivery that never comes fails the caller's
    // ASSERT instead of hanging the run.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.hasExpired(timeoutMs)) {
            return false;
        }
        // processEvents runs events for the calling thread only, so this helper must be called
        // from the main thread for MainThread work to run.
        QCoreApplication::processEvents();
        // Yielding gives worker threads that feed `done` a chance to progress between loop turns.
        QThread::yieldCurrentThread();
    }
    return true;
}

// Returns once everything queued to the main thread before the call has run.
bool drainMainThread() {
    bool reached = false;
    // Posted work runs in posting order (checked in PostRunsLaterOnTheMainThreadInOrder), so once
    // this marker runs, everything posted before it has run or been dropped.
    MainThread::post([&reached] { reached = true; });
    return spinUntil([&reached] { return reached; });
}

// The thread owning the application object is the one MainThread::post targets and
// MainThread::isCurrent accepts.
QThread* mainThread() {
    return QCoreApplication::instance()->thread();
}

using Delivery = NotificationCenter::Delivery;

TEST(NotificationCenterTest, DeliversToObserversMatchingNameAndSender) {
    NotificationCenter center;
    QObject context;
    QObject senderA;
    QObject senderB;
    QStringList calls;
    const auto record = [&calls](const QString& label) {
        return [&calls, label](const Notification&) { calls.append(label); };
    };
    // A null sender in addObserver matches posts from any sender, including posts with no sender.
    center.addObserver("X", nullptr, &context, Delivery::PostingThread, record("anyX"));
    center.addObserver("X", &senderA, &context, Delivery::PostingThread, record("fromA"));
    center.addObserver("Y", nullptr, &context, Delivery::PostingThread, record("anyY"));

    const struct {
        QString name;
        QObject* sender;
        QStringList expected;
    } cases[] = {
        {"X", &senderA, {"anyX", "fromA"}}, {"X", &senderB, {"anyX"}}, {"X", nullptr, {"anyX"}},
        {"Y", &senderA, {"anyY"}},          {"Z", &senderA, {}},
    };
    for (const auto& c : cases) {
        calls.clear();
        center.post(c.name, c.sender);
        // Comparing whole lists also checks the order: both observers of "X" from senderA are
        // called in registration order, anyX before fromA.
        EXPECT_EQ(calls, c.expected) << c.name.toStdString();
    }
}

TEST(NotificationCenterTest, HandlerReceivesNameSenderAndUserInfo) {
    NotificationCenter center;
    QObject context;
    QObject sender;
    Notification received;
    center.addObserver("PrintCodeNotification", nullptr, &context, Delivery::PostingThread,
                       [&received](const Notification& n) { received = n; });

    center.post("PrintCodeNotification", &sender, {{"URL_OF_IMAGE_TO_PRINT", "/tmp/p.jpg"}});

    EXPECT_EQ(received.name, "PrintCodeNotification");
    // The sender comes back as the same object, read through the guarded `object` member's data().
    EXPECT_EQ(received.object.data(), &sender);
    EXPECT_EQ(received.userInfo.value("URL_OF_IMAGE_TO_PRINT").toString(), "/tmp/p.jpg");
}

TEST(NotificationCenterTest, PostingThreadDeliveryRunsOnThePosterBeforePostReturns) {
    NotificationCenter center;
    QObject context;
    QThread* handlerThread = nullptr;
    center.addObserver(
        "X", nullptr, &context, Delivery::PostingThread,
        [&handlerThread](const Notification&) { handlerThread = QThread::currentThread(); });

    QThread* posterThread = nullptr;
    bool deliveredBeforeReturn = false;
    std::thread poster([&] {
        posterThread = QThread::currentThread();
        // No event loop runs on this std::thread, so delivery here can only be synchronous.
        center.post("X");
        // Read right after post returns: a queued delivery would leave handlerThread still null
        // here.
        deliveredBeforeReturn = handlerThread != nullptr;
    });
    poster.join();

    EXPECT_TRUE(deliveredBeforeReturn);
    EXPECT_EQ(handlerThread, posterThread);
    EXPECT_NE(handlerThread, mainThread());
}

TEST(NotificationCenterTest, MainThreadDeliveryIsQueuedToTheMainThread) {
    NotificationCenter center;
    QObject context;
    std::vector<QThread*> handlerThreads;
    center.addObserver("X", nullptr, &context, Delivery::MainThread,
                       [&handlerThreads](const Notification&) {
                           handlerThreads.push_back(QThread::currentThread());
                       });

    // One post from a worker and one from the main thread, both of which must be queued.
    std::thread poster([&center] { center.post("X"); });
    poster.join();
    center.post("X");
    // Even the post from the main thread itself must not run the handler inline.
    EXPECT_TRUE(handlerThreads.empty()) << "delivered synchronously";

    // Both queued deliveries run once the loop turns here, each on the main thread.
    ASSERT_TRUE(spinUntil([&] { return handlerThreads.size() == 2; }));
    for (QThread* thread : handlerThreads) {
        EXPECT_EQ(thread, mainThread());
    }
}

TEST(NotificationCenterTest, RemovedObserversAreNotCalled) {
    const struct {
        const char* label;
        std::function<void(NotificationCenter&, NotificationCenter::Token, const QObject*)> remove;
        QStringList expectedForX;
        QStringList expectedForY;
    } cases[] = {
        {"by token",
         [](NotificationCenter& c, NotificationCenter::Token token, const QObject*) {
             // Removing by token drops only firstX, so first's "Y" observer still fires.
             c.removeObserver(token);
         },
         {"other"},
         {"firstY"}},
        {"by context",
         [](NotificationCenter& c, NotificationCenter::Token, const QObject* context) {
             // Removing by context drops every observer of `first`, for "X" and "Y" alike.
             c.removeObserver(context);
         },
         {"other"},
         {}},
        {"by context and name",
         [](NotificationCenter& c, NotificationCenter::Token, const QObject* context) {
             // Removing by context and name drops first's "X" observer but keeps its "Y" one.
             c.removeObserver(context, "X");
         },
         {"other"},
         {"firstY"}},
    };
    for (const auto& c : cases) {
        NotificationCenter center;
        QObject first;
        QObject other;
        QStringList calls;
        const auto record = [&calls](const QString& label) {
            return [&calls, label](const Notification&) { calls.append(label); };
        };
        const auto firstX =
            center.addObserver("X", nullptr, &first, Delivery::PostingThread, record("firstX"));
        center.addObserver("Y", nullptr, &first, Delivery::PostingThread, record("firstY"));
        center.addObserver("X", nullptr, &other, Delivery::PostingThread, record("other"));

        // `other` has its own context and must survive every kind of removal.
        c.remove(center, firstX, &first);

        center.post("X");
        EXPECT_EQ(calls, c.expectedForX) << c.label;
        calls.clear();
        center.post("Y");
        EXPECT_EQ(calls, c.expectedForY) << c.label;
    }
}

TEST(NotificationCenterTest, DestroyingTheContextRemovesItsObservers) {
    NotificationCenter center;
    auto probe = std::make_shared<int>(0);
    auto* context = new QObject;
    center.addObserver("X", nullptr, context, Delivery::PostingThread,
                       [probe](const Notification&) { ++*probe; });
    center.post("X");
    ASSERT_EQ(*probe, 1);

    // Deleting the context must remove its observer without an explicit removeObserver call.
    delete context;
    center.post("X");

    EXPECT_EQ(*probe, 1);
    // use_count 1 shows the center released its copy of the handler, not just stopped calling it.
    EXPECT_EQ(probe.use_count(), 1) << "the handler is still held";
}

TEST(NotificationCenterTest, QueuedDeliveryIsDroppedWhenContextOrObserverGoesAway) {
    NotificationCenter center;
    int calls = 0;
    const auto count = [&calls](const Notification&) { ++calls; };

    auto* doomed = new QObject;
    center.addObserver("X", nullptr, doomed, Delivery::MainThread, count);
    QObject kept;
    const auto token = center.addObserver("Y", nullptr, &kept, Delivery::MainThread, count);

    // Both deliveries are queued here; the context is deleted and the token removed before the
    // loop runs them.
    center.post("X");
    center.post("Y");
    delete doomed;
    center.removeObserver(token);

    // Draining runs the queued deliveries, which must then see that their observers are gone and
    // do nothing.
    ASSERT_TRUE(drainMainThread());
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenterTest, HandlersMayPostAndChangeObservers) {
    NotificationCenter center;
    QObject context;
    QStringList calls;
    // The handler captures the tokens by reference, so `later` holds its real value by the time
    // the handler runs.
    NotificationCenter::Token self = 0;
    NotificationCenter::Token later = 0;

    self = center.addObserver(
        "X", nullptr, &context, Delivery::PostingThread, [&](const Notification&) {
            calls.append("self");
            center.removeObserver(self);
            center.removeObserver(later);
            center.addObserver("X", nullptr, &context, Delivery::PostingThread,
                               [&calls](const Notification&) { calls.append("added"); });
            center.post("Y");
        });
    later = center.addObserver("X", nullptr, &context, Delivery::PostingThread,
                               [&calls](const Notification&) { calls.append("later"); });
    center.addObserver("Y", nullptr, &context, Delivery::PostingThread,
                       [&calls](const Notification&) { calls.append("nested"); });

    center.post("X");
    // `later` was removed mid-dispatch before its turn, so it is skipped; the observer added
    // mid-dispatch waits for the next post, and the nested "Y" post is delivered inside the
    // handler.
    EXPECT_EQ(calls, QStringList({"self", "nested"}));

    calls.clear();
    center.post("X");
    // Only the observer added during the first post remains for "X".
    EXPECT_EQ(calls, QStringList({"added"}));
}

TEST(NotificationCenterTest, DestroyedCenterNeitherDeliversNorReactsToContexts) {
    QObject context;
    int calls = 0;
    {
        NotificationCenter center;
        center.addObserver("X", nullptr, &context, Delivery::MainThread,
                           [&calls](const Notification&) { ++calls; });
        // A main-thread delivery is queued while the center is alive, then the center is destroyed
        // before the loop runs it.
        center.post("X");
    }
    // The queued delivery must find its center gone and call nothing.
    ASSERT_TRUE(drainMainThread());
    EXPECT_EQ(calls, 0);
    // `context` is destroyed after the center: its destruction must not reach the dead center.
}

TEST(NotificationCenterTest, ConcurrentPostsReachEveryStableObserver) {
    NotificationCenter center;
    QObject context;
    std::atomic<int> calls{0};
    // Exactly one stable observer counts calls; churned observers with a null context do nothing.
    center.addObserver("X", nullptr, &context, Delivery::PostingThread,
                       [&calls](const Notification&) { ++calls; });

    constexpr int kThreads = 4;
    constexpr int kPosts = 500;
    std::atomic<bool> posting{true};
    // Adding and removing observers on another thread while posts iterate must never cause the
    // stable observer to be skipped or called twice.
    std::thread churn([&] {
        while (posting.load()) {
            const auto token = center.addObserver("X", nullptr, nullptr, Delivery::PostingThread,
                                                  [](const Notification&) {});
            center.removeObserver(token);
        }
    });
    std::vector<std::thread> posters;
    for (int i = 0; i < kThreads; ++i) {
        posters.emplace_back([&center] {
            for (int j = 0; j < kPosts; ++j) {
                center.post("X");
            }
        });
    }
    for (auto& poster : posters) {
        poster.join();
    }
    posting = false;
    churn.join();

    // 4 threads times 500 posts gives exactly 2000 calls.
    EXPECT_EQ(calls.load(), kThreads * kPosts);
}

// Long enough for a removal that does not wait for a running handler to come back while that
// handler still runs; a removal that waits is never timed.
constexpr std::chrono::milliseconds kRemovalWindow(200);

// Every way of removing an observer, run on another thread while its handler is inside a call,
// must block until that call returns.
TEST(NotificationCenterTest, RemovalWaitsForAHandlerRunningOnAnotherThread) {
    using Remove = std::function<void(NotificationCenter&, NotificationCenter::Token, QObject*)>;
    const Remove byToken = [](NotificationCenter& c, NotificationCenter::Token token, QObject*) {
        c.removeObserver(token);
    };
    const Remove byContext = [](NotificationCenter& c, NotificationCenter::Token,
                                QObject* context) { c.removeObserver(context); };
    const Remove byContextAndName = [](NotificationCenter& c, NotificationCenter::Token,
                                       QObject* context) { c.removeObserver(context, "X"); };
    const Remove byDestroyingTheContext = [](NotificationCenter&, NotificationCenter::Token,
                                             QObject* context) { delete context; };
    const struct {
        const char* label;
        Delivery delivery;
        Remove remove;
    } cases[] = {
        {"posting thread, by token", Delivery::PostingThread, byToken},
        {"posting thread, by context", Delivery::PostingThread, byContext},
        {"posting thread, by context and name", Delivery::PostingThread, byContextAndName},
        {"posting thread, context destroyed", Delivery::PostingThread, byDestroyingTheContext},
        {"main thread, by token", Delivery::MainThread, byToken},
        {"main thread, context destroyed", Delivery::MainThread, byDestroyingTheContext},
    };
    for (const auto& c : cases) {
        NotificationCenter center;
        // The QPointer becomes null when a case deletes the context, so the delete at the end of
        // the loop touches nothing already freed.
        QPointer<QObject> context = new QObject;
        // The handler and remover use this raw pointer, fixed before any case can delete the
        // object.
        QObject* const contextObject = context.data();
        NotificationCenter::Token token = 0;
        std::atomic<int> calls{0};
        std::thread remover;
        Gate removed;
        bool removedWhileRunning = false;
        token =
            center.addObserver("X", nullptr, contextObject, c.delivery, [&](const Notification&) {
                ++calls;
                // The remover starts from inside the handler, so the removal is certain to overlap
                // the running call.
                remover = std::thread([&] {
                    c.remove(center, token, contextObject);
                    removed.open();
                });
                // A removal that waits cannot finish while this handler waits here, so the timed
                // wait must expire and give false.
                removedWhileRunning = removed.wait(kRemovalWindow);
            });

        // Posting-thread delivery runs the handler on a fresh worker; main-thread delivery runs it
        // during spinUntil on this thread.
        if (c.delivery == Delivery::PostingThread) {
            std::thread poster([&center] { center.post("X"); });
            poster.join();
        } else {
            center.post("X");
            ASSERT_TRUE(spinUntil([&calls] { return calls.load() == 1; })) << c.label;
        }
        // A joinable remover proves the handler ran and started the removal.
        ASSERT_TRUE(remover.joinable()) << c.label;
        remover.join();

        EXPECT_FALSE(removedWhileRunning) << c.label;
        // Once the handler has returned, the blocked removal must finish.
        EXPECT_TRUE(removed.wait()) << c.label;
        // A post after the removal, drained through the loop, must not reach the removed observer.
        center.post("X");
        ASSERT_TRUE(drainMainThread());
        EXPECT_EQ(calls.load(), 1) << c.label;
        // In the cases that deleted the context the QPointer is null, and deleting null does
        // nothing.
        delete context.data();
    }
}

// A handler removing its own observer must wait for the other thread's run of that handler, but
// not for its own call, which would deadlock.
TEST(NotificationCenterTest, AHandlerRemovingItselfWaitsOnlyForItsRunsOnOtherThreads) {
    NotificationCenter center;
    QObject context;
    // Counts the calls; both runs use it at the same time.
    auto probe = std::make_shared<std::atomic<int>>(0);
    NotificationCenter::Token token = 0;
    Gate secondInside;
    Gate firstRemoving;
    Gate releaseSecond;
    std::atomic<bool> secondFinished{false};
    bool secondFinishedAtRemoval = false;
    int probeAfterRemoval = -1;
    token = center.addObserver("X", nullptr, &context, Delivery::PostingThread,
                               [&, probe](const Notification& n) {
                                   ++*probe;
                                   if (n.userInfo.value("run") == "second") {
                                       secondInside.open();
                                       // The second run stays inside the handler until the test
                                       // opens releaseSecond.
                                       releaseSecond.wait();
                                       secondFinished = true;
                                       return;
                                   }
                                   // The first run removes only once the second is surely inside.
                                   secondInside.wait();
                                   firstRemoving.open();
                                   center.removeObserver(token);
                                   // True only if removeObserver blocked until the second run
                                   // returned.
                                   secondFinishedAtRemoval = secondFinished.load();
                                   // The handler's own state stays usable until it returns.
                                   probeAfterRemoval = probe->load();
                               });

    std::thread first([&center] { center.post("X", nullptr, {{"run", "first"}}); });
    std::thread second([&center] { center.post("X", nullptr, {{"run", "second"}}); });
    ASSERT_TRUE(firstRemoving.wait());
    // A removal that did not wait would return during this pause and see secondFinished still
    // false.
    std::this_thread::sleep_for(kRemovalWindow);
    releaseSecond.open();
    first.join();
    second.join();

    EXPECT_TRUE(secondFinishedAtRemoval);
    // Two shows both runs had counted before the first run read the probe after removing.
    EXPECT_EQ(probeAfterRemoval, 2);
    center.post("X");
    // The removed observer gets no third call.
    EXPECT_EQ(probe->load(), 2);
    // After removal the center no longer holds the handler or its captured probe.
    EXPECT_EQ(probe.use_count(), 1) << "the handler is still held";
}

TEST(MainThreadTest, IsCurrentOnlyOnTheApplicationThread) {
    EXPECT_TRUE(MainThread::isCurrent());
    bool onWorker = true;
    // Any thread other than the application's must report false.
    std::thread worker([&onWorker] { onWorker = MainThread::isCurrent(); });
    worker.join();
    EXPECT_FALSE(onWorker);
}

TEST(MainThreadTest, PostRunsLaterOnTheMainThreadInOrder) {
    std::vector<int> order;
    std::vector<QThread*> threads;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) {
            // Five posts from a worker thread, then one from the main thread, must run in posting
            // order.
            MainThread::post([&, i] {
                order.push_back(i);
                threads.push_back(QThread::currentThread());
            });
        }
    });
    worker.join();
    MainThread::post([&] {
        order.push_back(5);
        threads.push_back(QThread::currentThread());
    });
    // post never runs work inline, even when called on the main thread.
    EXPECT_TRUE(order.empty()) << "ran before the next loop turn";

    ASSERT_TRUE(spinUntil([&] { return order.size() == 6; }));
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3, 4, 5}));
    for (QThread* thread : threads) {
        EXPECT_EQ(thread, mainThread());
    }
}

TEST(MainThreadTest, DelayedWorkRunsAfterUndelayedWork) {
    QStringList order;
    // The second argument delays by 50 milliseconds, so work posted later without delay runs
    // first.
    MainThread::post([&order] { order.append("delayed"); }, 50);
    MainThread::post([&order] { order.append("now"); });

    ASSERT_TRUE(spinUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, QStringList({"now", "delayed"}));
}

} // namespace
