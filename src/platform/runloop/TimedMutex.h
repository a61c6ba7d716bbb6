#pragma once

// The mutex under Lock and RecursiveLock: a flag guarded by a mutex and a
// condition, so that timed waits go through the condition's clock wait (which
// the thread checker understands) rather than the C library's timed mutex lock.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class TimedMutex {
public:
    void lock() {
        std::unique_lock lk(mu_);
        freed_.wait(lk, [&] { return !held_; });
        held_ = true;
    }
    bool try_lock() {
        std::lock_guard lk(mu_);
        if (held_) return false;
        held_ = true;
        return true;
    }
    bool try_lock_until(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lk(mu_);
        if (!freed_.wait_until(lk, deadline, [&] { return !held_; })) return false;
        held_ = true;
        return true;
    }
    void unlock() {
        {
            std::lock_guard lk(mu_);
            held_ = false;
        }
        freed_.notify_one();
    }

private:
    std::mutex mu_;
    std::condition_variable freed_;
    bool held_ = false;
};

} // namespace platform
