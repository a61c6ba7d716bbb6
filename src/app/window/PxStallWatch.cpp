#include "app/window/PxStallWatch.h"

#include "foundation/VTaskManager.h"
#include "platform/foundation/PlLog.h"
#include "runtime/SbPGlue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

PxStallWatch::Environment PxStallWatch::programEnvironment() {
    Environment env;
    env.lastBeat = [] {
        return std::max({gThreadHeartbeat1.load(), gThreadHeartbeat2.load(), gThreadModalHeartbeat.load()});
    };
    env.lastMachineStall = [] { return gLastMachineSleepOrBreakpoint.load(); };
    env.now = [] { return static_cast<std::uint64_t>(SbPGlue::GetMilliS()); };
    env.log = [](int level, const std::string& line) {
        platform::PlLog(level ? platform::PlLogLevel::Warning : platform::PlLogLevel::Info, line);
    };
    return env;
}

PxStallWatch::PxStallWatch(Environment environment, std::uint64_t limitMillis)
    : env_(std::move(environment)), limit_(limitMillis) {}

PxStallWatch::~PxStallWatch() {
    stop();
}

void PxStallWatch::check() {
    const std::uint64_t beat = env_.lastBeat ? env_.lastBeat() : 0;
    const std::uint64_t now = env_.now ? env_.now() : 0;
    // This watch itself stood still (the machine slept): look again next time.
    const std::uint64_t previous = std::exchange(lastCheck_, now);
    if (previous != 0 && now > previous && now - previous > 2500) return;
    if (beat == 0 || now < beat) return;
    const std::uint64_t silent = now - beat;
    if (!stalled_.load()) {
        if (silent < limit_) return;
        // The machine itself stood still: the program did nothing wrong.
        const std::uint64_t machine = env_.lastMachineStall ? env_.lastMachineStall() : 0;
        if (machine != 0 && machine >= beat) return;
        stalled_.store(true);
        stalledSince_ = beat;
        reports_.fetch_add(1);
        char line[160];
        std::snprintf(line, sizeof line,
                      "the main thread has not turned for %llu s: the window and the update timer stand still",
                      static_cast<unsigned long long>(silent / 1000));
        if (env_.log) env_.log(1, line);
        return;
    }
    if (beat > stalledSince_ && silent < limit_) {
        stalled_.store(false);
        char line[120];
        std::snprintf(line, sizeof line, "the main thread turns again after standing %.1f s",
                      static_cast<double>(beat - stalledSince_) / 1000.0);
        if (env_.log) env_.log(0, line);
    }
}

void PxStallWatch::start() {
    if (thread_.joinable()) return;
    {
        std::lock_guard lock(mu_);
        stop_ = false;
    }
    thread_ = std::thread([this] {
        std::unique_lock lock(mu_);
        while (!stop_) {
            wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_; });
            if (stop_) break;
            lock.unlock();
            check();
            lock.lock();
        }
    });
}

void PxStallWatch::stop() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}
