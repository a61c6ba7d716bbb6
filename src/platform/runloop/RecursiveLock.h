#pragma once

// A lock its holder may take again; it is free once every lock has been
// matched by an unlock. The play-thread lock is one: the frame takes it once
// and code the frame calls takes it again.

#include "platform/runloop/TimedMutex.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace platform {

class RecursiveLock {
public:
    RecursiveLock() = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void lock() {
        if (Reenter()) return;
        mutex_.lock();
        Own();
    }
    bool tryLock() {
        if (Reenter()) return true;
        if (!mutex_.try_lock()) return false;
        Own();
        return true;
    }
    bool try_lock() { return tryLock(); }
    bool lockBeforeDate(std::chrono::steady_clock::time_point deadline) {
        if (Reenter()) return true;
        if (!mutex_.try_lock_until(deadline)) return false;
        Own();
        return true;
    }
    template <class Rep, class Period>
    bool lockFor(std::chrono::duration<Rep, Period> timeout) {
        return lockBeforeDate(std::chrono::steady_clock::now() + timeout);
    }
    // Undoes one lock of the holder; false (and nothing changes) when the
    // calling thread does not hold the lock.
    bool unlock() {
        if (!IsHeldByCurrentThread()) return false;
        if (--depth_ == 0) {
            owner_.store(std::thread::id(), std::memory_order_relaxed);
            mutex_.unlock();
        }
        return true;
    }
    bool IsHeldByCurrentThread() const {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    // How many times the calling thread holds the lock (0 when it does not).
    int HoldCount() const { return IsHeldByCurrentThread() ? depth_ : 0; }

private:
    bool Reenter() {
        if (!IsHeldByCurrentThread()) return false;
        ++depth_;
        return true;
    }
    void Own() {
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        depth_ = 1;
    }

    TimedMutex mutex_;
    // Written only by the holder; another thread reading it sees either no
    // owner or an owner that is not itself, which is all it needs to know.
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0; // touched only by the holder
};

} // namespace platform
