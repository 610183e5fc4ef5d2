#pragma once

#include <functional>

// Work for the main thread (the thread of the QCoreApplication).
namespace MainThread {

bool isCurrent();
// Queues `work` to run on the main thread after `delayMs` milliseconds (0: next loop turn).
void post(std::function<void()> work, int delayMs = 0);
// Runs `work` on the main thread and returns when it is done; runs it directly on the main thread.
void runAndWait(const std::function<void()>& work);

} // namespace MainThread
