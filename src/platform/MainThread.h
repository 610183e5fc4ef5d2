#pragma once

#include <functional>

// Work for the main thread (the thread of the QCoreApplication).
namespace MainThread {

bool isCurrent();
// Queues `work` to run on the main thread after `delayMs` milliseconds (0: next loop turn).
void post(std::function<void()> work, int delayMs = 0);

} // namespace MainThread
