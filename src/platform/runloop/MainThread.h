#pragma once

// Handing work to the main thread, from any thread: the calls run on the main
// run loop (the application's event loop), one after the other in the order
// they were made, in every mode of the loop.

#include <functional>

namespace platform {

// Queues `fn` for the main thread and returns at once; from the main thread
// itself too (the call then runs on a later pass of the loop, never inline).
void PerformOnMainThread(std::function<void()> fn);

// Runs `fn` on the main thread and returns when it has run: inline when called
// on the main thread. The caller must not hold anything the main thread may be
// waiting for.
void PerformOnMainThreadAndWait(std::function<void()> fn);

// True on the process's initial thread, the one that runs the event loop.
bool IsMainThread();

} // namespace platform
