#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A unit of work for an OperationQueue. Long work checks isCancelled() at its own check points.
class Operation {
public:
    virtual ~Operation() = default;

    virtual void main() = 0;

    bool isCancelled() const { return cancelled_.load(); }
    void cancel() { cancelled_.store(true); }
    bool isFinished() const { return finished_.load(); }

private:
    friend class OperationQueue;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
};

// An operation made of a function; the function gets the operation to check for cancellation.
class BlockOperation : public Operation {
public:
    explicit BlockOperation(std::function<void(const Operation&)> block)
        : block_(std::move(block)) {}
    void main() override { block_(*this); }

private:
    std::function<void(const Operation&)> block_;
};

// A serial queue: one worker thread runs one operation at a time, first in first out. A cancelled
// operation that has not started never runs; a running one stops at its next cancellation check.
// Destroying the queue cancels what is left and waits for the running operation.
class OperationQueue {
public:
    explicit OperationQueue(const QString& name);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    QString name() const { return name_; }

    void addOperation(std::shared_ptr<Operation> operation);
    void addOperation(std::function<void(const Operation&)> block);

    void cancelAllOperations();
    // Queued plus running.
    int operationCount() const;
    void waitUntilAllOperationsAreFinished();

private:
    void run();

    const QString name_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::shared_ptr<Operation>> queue_;
    std::shared_ptr<Operation> running_;
    bool stopping_ = false;
    std::thread worker_;
};
