#pragma once
// Tells the operator's log when the main thread stops turning: a thread of
// its own looks at the main thread's heartbeats (the event loop waking, the
// update tick, a modal loop's timer) twice a second and writes one warning
// when none of them has beaten for the limit, and one line when the main
// thread turns again, with how long it stood. A stall of the whole machine
// (sleep, a debugger) is no stall of the program and is not reported.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class PxStallWatch {
public:
    struct Environment {
        // The newest main-thread heartbeat, milliseconds (0: none yet).
        std::function<std::uint64_t()> lastBeat;
        // When the whole machine last stood still, milliseconds (0: never).
        std::function<std::uint64_t()> lastMachineStall;
        std::function<std::uint64_t()> now;
        // level 0 information, 1 warning.
        std::function<void(int level, const std::string& line)> log;
    };
    static constexpr std::uint64_t kDefaultLimitMillis = 5000;

    // The program's heartbeats and log.
    static Environment programEnvironment();

    explicit PxStallWatch(Environment environment, std::uint64_t limitMillis = kDefaultLimitMillis);
    ~PxStallWatch();
    PxStallWatch(const PxStallWatch&) = delete;
    PxStallWatch& operator=(const PxStallWatch&) = delete;

    // One look; tests drive it with their own clock.
    void check();
    bool stalled() const { return stalled_.load(); }
    int stallsReported() const { return reports_.load(); }

    // Looks twice a second on a thread of its own until stop().
    void start();
    void stop();

private:
    Environment env_;
    std::uint64_t limit_;
    std::atomic<bool> stalled_{false};
    std::atomic<int> reports_{0};
    std::uint64_t stalledSince_ = 0;
    std::uint64_t lastCheck_ = 0;
    std::mutex mu_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};
