#pragma once

// A plain (non-recursive) lock with the timed forms the program's locks offer:
// try once, or wait until a deadline. Also usable with std::lock_guard and
// std::unique_lock.

#include "platform/runloop/TimedMutex.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace platform {

class Lock {
public:
    Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    // Taking the lock again on the holding thread deadlocks; use RecursiveLock
    // where code may re-enter. The timed forms answer false instead.
    void lock() {
        mutex_.lock();
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    bool tryLock() { return !IsHeldByCurrentThread() && Took(mutex_.try_lock()); }
    bool try_lock() { return tryLock(); }
    // Waits at most until the deadline; false when it passed with the lock still taken.
    bool lockBeforeDate(std::chrono::steady_clock::time_point deadline) {
        return !IsHeldByCurrentThread() && Took(mutex_.try_lock_until(deadline));
    }
    template <class Rep, class Period>
    bool lockFor(std::chrono::duration<Rep, Period> timeout) {
        return !IsHeldByCurrentThread() &&
               Took(mutex_.try_lock_until(std::chrono::steady_clock::now() + timeout));
    }
    // Only the holder can unlock; any other thread's unlock is refused (false)
    // instead of corrupting the lock.
    bool unlock() {
        if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return false;
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
        return true;
    }
    bool IsHeldByCurrentThread() const {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    bool Took(bool took) {
        if (took) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return took;
    }

    TimedMutex mutex_;
    std::atomic<std::thread::id> owner_{};
};

} // namespace platform
