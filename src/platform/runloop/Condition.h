#pragma once

// A lock with a condition: a waiter holds the lock, waits (which lets go of
// the lock until it is signalled) and holds it again when it wakes. Waiters
// test their own predicate in a loop, as wake-ups may be spurious.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class Condition {
public:
    Condition() = default;
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    void lock() { mutex_.lock(); }
    bool tryLock() { return mutex_.try_lock(); }
    bool try_lock() { return tryLock(); }
    void unlock() { mutex_.unlock(); }

    // The caller holds the lock.
    void wait() {
        std::unique_lock lk(mutex_, std::adopt_lock);
        cv_.wait(lk);
        lk.release();
    }
    // False when the deadline passed without a signal.
    bool waitUntilDate(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lk(mutex_, std::adopt_lock);
        const bool signalled = cv_.wait_until(lk, deadline) == std::cv_status::no_timeout;
        lk.release();
        return signalled;
    }
    template <class Rep, class Period>
    bool waitFor(std::chrono::duration<Rep, Period> timeout) {
        return waitUntilDate(std::chrono::steady_clock::now() + timeout);
    }
    // Waits until `pred` holds or the deadline passes; answers `pred`.
    template <class Pred>
    bool waitUntilDate(std::chrono::steady_clock::time_point deadline, Pred pred) {
        std::unique_lock lk(mutex_, std::adopt_lock);
        const bool ok = cv_.wait_until(lk, deadline, pred);
        lk.release();
        return ok;
    }

    void signal() { cv_.notify_one(); }
    void broadcast() { cv_.notify_all(); }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
};

} // namespace platform
