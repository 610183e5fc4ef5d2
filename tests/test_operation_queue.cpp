/*
 * Tests OperationQueue: operations run one at a time, in order, on one thread of the queue's own.
 * They also cover cancellation of queued and running work, failures being logged, the destructor
 * and a wait made from inside an operation. A BlockOperation wraps a callable given the running
 * Operation, so long work can poll isCancelled; addOperation also accepts a bare callable. Gate
 * objects order threads, and LogCapture collects the log lines the queue writes.
 */
#include "platform/OperationQueue.h"
#include "support/LogCapture.h"
#include "support/Waiting.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(OperationQueueTest, RunsOperationsOneAtATimeInOrderOnItsOwnThread) {
    OperationQueue queue("downloads");
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::vector<std::shared_ptr<Operation>> operations;

    for (int i = 0; i < 20; ++i) {
        // `running` counts operations inside their bodies at once, and `mostAtOnce` keeps the
        // highest count seen, which must stay 1.
        auto operation = std::make_shared<BlockOperation>([&, i](const Operation&) {
            const int now = ++running;
            mostAtOnce = std::max(mostAtOnce.load(), now);
            std::this_thread::yield();
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            }
            --running;
        });
        operations.push_back(operation);
        queue.addOperation(operation);
    }
    // After this wait returns, every operation has run and the queue holds none.
    queue.waitUntilAllOperationsAreFinished();

    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(mostAtOnce.load(), 1);
    EXPECT_EQ(queue.operationCount(), 0);
    ASSERT_FALSE(threads.empty());
    // Every operation ran on one thread, and that thread is not the test's own.
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    EXPECT_TRUE(std::all_of(threads.begin(), threads.end(),
                            [&](std::thread::id id) { return id == threads.front(); }));
    EXPECT_TRUE(std::all_of(operations.begin(), operations.end(),
                            [](const auto& operation) { return operation->isFinished(); }));
}

TEST(OperationQueueTest, CancelAllDropsQueuedOperationsAndFlagsTheRunningOne) {
    OperationQueue queue("downloads");
    Gate started;
    Gate release;
    bool runningSawCancel = false;
    auto running = std::make_shared<BlockOperation>([&](const Operation& operation) {
        started.open();
        release.wait();
        runningSawCancel = operation.isCancelled();
    });
    queue.addOperation(running);
    std::atomic<int> queuedRuns{0};
    std::vector<std::shared_ptr<Operation>> queued;
    for (int i = 0; i < 3; ++i) {
        queued.push_back(std::make_shared<BlockOperation>([&](const Operation&) { ++queuedRuns; }));
        queue.addOperation(queued.back());
    }
    // The first operation is running and held by `release` while three more wait behind it.
    ASSERT_TRUE(started.wait());
    EXPECT_EQ(queue.operationCount(), 4);

    queue.cancelAllOperations();
    // Queued operations leave the count at once; the running one stays counted until it returns.
    EXPECT_EQ(queue.operationCount(), 1);
    release.open();
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_TRUE(runningSawCancel);
    EXPECT_TRUE(running->isFinished());
    EXPECT_EQ(queuedRuns.load(), 0);
    for (const auto& operation : queued) {
        EXPECT_TRUE(operation->isCancelled());
    }

    // Cancelling all marks only the operations present at that moment; later ones run normally.
    bool laterRanUncancelled = false;
    queue.addOperation(
        [&](const Operation& operation) { laterRanUncancelled = !operation.isCancelled(); });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(laterRanUncancelled);
}

TEST(OperationQueueTest, OperationCancelledWhileQueuedNeverRuns) {
    OperationQueue queue("prints");
    Gate release;
    queue.addOperation([&release](const Operation&) { release.wait(); });
    bool firstRan = false;
    bool secondRan = false;
    auto first = std::make_shared<BlockOperation>([&](const Operation&) { firstRan = true; });
    auto second = std::make_shared<BlockOperation>([&](const Operation&) { secondRan = true; });
    queue.addOperation(first);
    queue.addOperation(second);

    // Cancelling an operation still waiting in the queue skips its body but still marks it
    // finished.
    first->cancel();
    release.open();
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_FALSE(firstRan);
    EXPECT_TRUE(first->isFinished());
    EXPECT_TRUE(secondRan);
}

TEST(OperationQueueTest, FailingOperationIsLoggedAndTheQueueGoesOn) {
    LogCapture log;
    OperationQueue queue("downloads");
    auto throwsError = std::make_shared<BlockOperation>(
        [](const Operation&) { throw std::runtime_error("disk full"); });
    // A thrown value that is not a std::exception is logged as "unknown exception".
    auto throwsOther = std::make_shared<BlockOperation>([](const Operation&) { throw 42; });
    bool laterRan = false;
    queue.addOperation(throwsError);
    queue.addOperation(throwsOther);
    queue.addOperation([&laterRan](const Operation&) { laterRan = true; });
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_TRUE(laterRan);
    EXPECT_TRUE(throwsError->isFinished());
    EXPECT_TRUE(throwsOther->isFinished());
    // The log line is built from the queue's name and the exception's what() text.
    EXPECT_TRUE(log.contains("OperationQueue downloads - operation failed: disk full"));
    EXPECT_TRUE(log.contains("OperationQueue downloads - operation failed: unknown exception"));
}

TEST(OperationQueueTest, DestructorCancelsWhatIsLeftAndWaitsForTheRunningOperation) {
    Gate started;
    std::atomic<bool> runningSawCancel{false};
    std::atomic<bool> runningReturned{false};
    bool queuedRan = false;
    auto queued =
        std::make_shared<BlockOperation>([&queuedRan](const Operation&) { queuedRan = true; });
    {
        OperationQueue queue("prints");
        queue.addOperation([&](const Operation& operation) {
            started.open();
            // The operation polls cancellation every millisecond; the ten-second limit only bounds
            // a queue whose destructor never cancels.
            const auto giveUp = std::chrono::steady_clock::now() + 10s;
            while (!operation.isCancelled() && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(1ms);
            }
            runningSawCancel = operation.isCancelled();
            runningReturned = true;
        });
        queue.addOperation(queued);
        ASSERT_TRUE(started.wait());
    }

    // Leaving the scope runs the destructor, which cancels the running operation and returns only
    // after it has.
    EXPECT_TRUE(runningReturned);
    EXPECT_TRUE(runningSawCancel);
    EXPECT_FALSE(queuedRan);
    // The operation still queued at destruction is cancelled and never runs.
    EXPECT_TRUE(queued->isCancelled());
}

TEST(OperationQueueTest, WaitingFromOwnOperationReturnsInsteadOfDeadlocking) {
    LogCapture log;
    OperationQueue queue("prints");
    bool returned = false;
    queue.addOperation([&](const Operation&) {
        // A wait from the queue's own thread could never return, so it returns at once and logs an
        // error instead.
        queue.waitUntilAllOperationsAreFinished();
        returned = true;
    });
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_TRUE(returned);
    // Exactly one error line is logged, for the inner wait only; the outer wait from the test
    // thread is normal.
    EXPECT_EQ(log.lines().filter("error: OperationQueue prints").size(), 1);
}

} // namespace
