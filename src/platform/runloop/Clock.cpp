#include "platform/runloop/Clock.h"

#include <cerrno>
#include <ctime>

namespace platform {

namespace {

std::atomic<Clock*> gInstalledClock{nullptr};

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

std::uint64_t ToNanos(const timespec& ts) {
    return static_cast<std::uint64_t>(ts.tv_sec) * kNanosPerSecond + static_cast<std::uint64_t>(ts.tv_nsec);
}

} // namespace

SystemClock& SystemClock::Instance() {
    static SystemClock clock;
    return clock;
}

AbsoluteTime SystemClock::UpTimeNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ToNanos(ts);
}

std::int64_t SystemClock::WallNanos() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * static_cast<std::int64_t>(kNanosPerSecond) + ts.tv_nsec;
}

void SystemClock::SleepUntil(AbsoluteTime deadline) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline / kNanosPerSecond);
    ts.tv_nsec = static_cast<long>(deadline % kNanosPerSecond);
    // A signal handler interrupts the sleep; the absolute deadline lets it go
    // on without recomputing anything.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

ManualClock::ManualClock(AbsoluteTime upTime, std::int64_t wallNanos, bool autoAdvance)
    : upTime_(upTime), wallNanos_(wallNanos), autoAdvance_(autoAdvance) {}

AbsoluteTime ManualClock::UpTimeNanos() {
    std::lock_guard lk(mu_);
    return upTime_;
}

std::int64_t ManualClock::WallNanos() {
    std::lock_guard lk(mu_);
    return wallNanos_;
}

void ManualClock::SleepUntil(AbsoluteTime deadline) {
    std::unique_lock lk(mu_);
    if (upTime_ >= deadline) return;
    if (autoAdvance_) {
        wallNanos_ += static_cast<std::int64_t>(deadline - upTime_);
        upTime_ = deadline;
        moved_.notify_all();
        return;
    }
    ++sleepers_;
    moved_.notify_all();
    moved_.wait(lk, [&] { return upTime_ >= deadline || autoAdvance_; });
    --sleepers_;
    if (upTime_ < deadline) {
        wallNanos_ += static_cast<std::int64_t>(deadline - upTime_);
        upTime_ = deadline;
    }
}

Clock::WaitStyle ManualClock::Style() const {
    std::lock_guard lk(mu_);
    return autoAdvance_ ? WaitStyle::kInstant : WaitStyle::kPolled;
}

void ManualClock::Advance(std::chrono::nanoseconds by) {
    if (by.count() <= 0) return;
    std::lock_guard lk(mu_);
    upTime_ = AddSaturating(upTime_, static_cast<std::uint64_t>(by.count()));
    wallNanos_ += by.count();
    moved_.notify_all();
}

void ManualClock::AdvanceTo(AbsoluteTime upTime) {
    std::lock_guard lk(mu_);
    if (upTime <= upTime_) return;
    wallNanos_ += static_cast<std::int64_t>(upTime - upTime_);
    upTime_ = upTime;
    moved_.notify_all();
}

void ManualClock::SetWallNanos(std::int64_t wallNanos) {
    std::lock_guard lk(mu_);
    wallNanos_ = wallNanos;
}

void ManualClock::SetAutoAdvance(bool on) {
    std::lock_guard lk(mu_);
    autoAdvance_ = on;
    moved_.notify_all();
}

int ManualClock::Sleepers() const {
    std::lock_guard lk(mu_);
    return sleepers_;
}

Clock& CurrentClock() {
    Clock* c = gInstalledClock.load(std::memory_order_acquire);
    return c ? *c : SystemClock::Instance();
}

Clock* InstallClock(Clock* clock) {
    return gInstalledClock.exchange(clock, std::memory_order_acq_rel);
}

AbsoluteTime UpTime() {
    return CurrentClock().UpTimeNanos();
}

Duration AbsoluteToDuration(AbsoluteTime t) {
    const std::uint64_t micros = t / 1000;
    if (micros <= static_cast<std::uint64_t>(INT32_MAX)) return -static_cast<Duration>(micros);
    const std::uint64_t millis = t / 1'000'000;
    if (millis < static_cast<std::uint64_t>(kDurationForever)) return static_cast<Duration>(millis);
    return kDurationForever;
}

AbsoluteTime DurationToAbsolute(Duration d) {
    if (d == kDurationForever) return UINT64_MAX;
    if (d >= 0) return static_cast<AbsoluteTime>(d) * 1'000'000;
    return static_cast<AbsoluteTime>(-static_cast<std::int64_t>(d)) * 1000;
}

std::int64_t WallClockMillis() {
    const std::int64_t ns = CurrentClock().WallNanos();
    // Floor, so that times before 1970 still count whole milliseconds down.
    return ns >= 0 ? ns / 1'000'000 : -((-ns + 999'999) / 1'000'000);
}

double CurrentAbsoluteTime() {
    constexpr std::int64_t kReferenceDateNanos = 978'307'200LL * 1'000'000'000LL;
    return static_cast<double>(CurrentClock().WallNanos() - kReferenceDateNanos) / 1e9;
}

void SleepUntil(AbsoluteTime deadline) {
    CurrentClock().SleepUntil(deadline);
}

void SleepFor(std::chrono::nanoseconds duration) {
    if (duration.count() <= 0) return;
    Clock& clock = CurrentClock();
    clock.SleepUntil(AddSaturating(clock.UpTimeNanos(), static_cast<std::uint64_t>(duration.count())));
}

} // namespace platform
