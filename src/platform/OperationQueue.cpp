/*
 * Runs operations one at a time on a dedicated worker thread. addOperation() appends under mutex_
 * and wakes the worker. run() pops the front operation, records it in running_, and calls main()
 * outside the lock unless it was cancelled. It then marks the operation finished and notifies
 * idle_ waiters. Cancelling removes the queued operations and marks them finished without running
 * them, and flags the running one.
 */
#include "platform/OperationQueue.h"

#include "platform/Log.h"

#include <exception>

namespace {

const char* const kOperationFailedMessage = "OperationQueue %1 - operation failed: %2";
const char* const kWaitOnOwnThreadMessage =
    "OperationQueue %1 - waiting for all operations from one of its own operations is ignored";

} // namespace

OperationQueue::OperationQueue(const QString& name) : name_(name) {
    // worker_ is started in the body, after every member initializer has run.
    worker_ = std::thread([this] { run(); });
}

// The running operation is only flagged. run() returns once the queue is empty and the current
// operation ends, so join() waits for it.
OperationQueue::~OperationQueue() {
    std::deque<std::shared_ptr<Operation>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
        if (running_) {
            running_->cancel();
        }
    }
    for (const auto& operation : dropped) {
        operation->cancel();
        // Marked finished although main() never ran, so isFinished() is true for dropped
        // operations.
        operation->finished_.store(true);
    }
    wake_.notify_all();
    worker_.join();
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
    if (!operation) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(operation));
    }
    // notify_one is enough, because only the worker waits on wake_.
    wake_.notify_one();
}

void OperationQueue::addOperation(std::function<void(const Operation&)> block) {
    if (!block) {
        return;
    }
    addOperation(std::make_shared<BlockOperation>(std::move(block)));
}

void OperationQueue::cancelAllOperations() {
    std::deque<std::shared_ptr<Operation>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queue_);
        if (running_) {
            running_->cancel();
        }
    }
    for (const auto& operation : dropped) {
        operation->cancel();
        operation->finished_.store(true);
    }
    // The queue is now empty. Waiters still block while an operation is running and are woken
    // again when it ends.
    idle_.notify_all();
}

int OperationQueue::operationCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(queue_.size()) + (running_ ? 1 : 0);
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    // On the worker, running_ is the caller itself, so the wait could never end. The call is
    // logged and ignored instead.
    if (std::this_thread::get_id() == worker_.get_id()) {
        Log::error(QString::fromLatin1(kWaitOnOwnThreadMessage).arg(name_));
        return;
    }
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !running_; });
}

void OperationQueue::run() {
    for (;;) {
        std::shared_ptr<Operation> operation;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Reached with an empty queue only when stopping_ is set.
            if (queue_.empty()) {
                return;
            }
            operation = std::move(queue_.front());
            queue_.pop_front();
            running_ = operation;
        }

        // A cancelled operation skips main() but is still marked finished.
        if (!operation->isCancelled()) {
            try {
                operation->main();
            } catch (const std::exception& error) {
                // Exceptions are logged and the worker goes on to the next operation.
                Log::error(QString::fromLatin1(kOperationFailedMessage)
                               .arg(name_, QString::fromUtf8(error.what())));
            } catch (...) {
                Log::error(
                    QString::fromLatin1(kOperationFailedMessage).arg(name_, "unknown exception"));
            }
        }
        operation->finished_.store(true);

        {
            std::lock_guard lock(mutex_);
            running_.reset();
        }
        idle_.notify_all();
        // The operation is released here, outside the lock, so its destructor may use the queue.
    }
}
