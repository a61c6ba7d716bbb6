#pragma once

// Clocks of the process: the monotonic up-time in nanoseconds that every frame
// clock, millisecond clock, idler and time-out is built on, the wall clock,
// the reference-date time (seconds since 2001-01-01 UTC) and absolute-deadline
// sleeps. All of them read through one installable clock, so that tests can
// drive time themselves (ManualClock) wherever code counts ticks.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

// Up-time in nanoseconds of the monotonic clock (the machine's suspended time
// is not counted). "Absolute" units are nanoseconds throughout.
using AbsoluteTime = std::uint64_t;

// A duration in the multiprocessing services' form: a positive value counts
// milliseconds, a negative one microseconds; 0 means "do not wait".
using Duration = std::int32_t;
inline constexpr Duration kDurationImmediate = 0;
inline constexpr Duration kDurationForever = 0x7FFFFFFF;
inline constexpr Duration kDurationMillisecond = 1;
inline constexpr Duration kDurationMicrosecond = -1;

// Seconds between the epochs the program's data use and the reference date.
inline constexpr double kAbsoluteTimeIntervalSince1970 = 978307200.0;
inline constexpr double kAbsoluteTimeIntervalSince1904 = 3061152000.0;

// Where time comes from. SystemClock is the real one; tests install a
// ManualClock. Implementations are thread-safe.
class Clock {
public:
    // How a thread that waits for an event with a deadline on this clock must
    // wait (task queues and thread run loops honour it).
    enum class WaitStyle {
        kRealTime, // block on the monotonic clock until the deadline
        kInstant,  // a wait that would block moves the clock to its deadline at once
        kPolled,   // look for the event, then at the clock, every millisecond of real time
    };

    virtual ~Clock() = default;
    virtual AbsoluteTime UpTimeNanos() = 0;
    // Nanoseconds since 1970-01-01 UTC.
    virtual std::int64_t WallNanos() = 0;
    // Returns once UpTimeNanos() has reached the deadline.
    virtual void SleepUntil(AbsoluteTime deadline) = 0;
    virtual WaitStyle Style() const = 0;
};

// CLOCK_MONOTONIC and CLOCK_REALTIME; sleeps are clock_nanosleep with
// TIMER_ABSTIME, so a chain of deadlines does not drift.
class SystemClock final : public Clock {
public:
    static SystemClock& Instance();
    AbsoluteTime UpTimeNanos() override;
    std::int64_t WallNanos() override;
    void SleepUntil(AbsoluteTime deadline) override;
    WaitStyle Style() const override { return WaitStyle::kRealTime; }
};

// A clock the test drives. Both the up-time and the wall clock move only when
// told to (Advance, Set…), and move together. With auto-advance on (the
// default) a sleep or a timed wait moves the clock to its deadline at once, so
// code that sleeps runs through time without waiting; with it off a sleeping
// thread blocks until the test advances the clock past its deadline.
class ManualClock final : public Clock {
public:
    explicit ManualClock(AbsoluteTime upTime = 1'000'000'000, std::int64_t wallNanos = kDefaultWallNanos,
                         bool autoAdvance = true);

    AbsoluteTime UpTimeNanos() override;
    std::int64_t WallNanos() override;
    void SleepUntil(AbsoluteTime deadline) override;
    WaitStyle Style() const override;

    void Advance(std::chrono::nanoseconds by);
    // Moves the up-time forward to `upTime` (never backwards: the up-time is monotonic).
    void AdvanceTo(AbsoluteTime upTime);
    // Sets the wall clock alone (the operator changed the system time).
    void SetWallNanos(std::int64_t wallNanos);
    void SetAutoAdvance(bool on);
    // Sleepers currently blocked in SleepUntil (auto-advance off), so a test
    // can wait until the code under test has gone to sleep.
    int Sleepers() const;

    // 2021-01-01 00:00:00 UTC.
    static constexpr std::int64_t kDefaultWallNanos = 1'609'459'200'000'000'000;

private:
    mutable std::mutex mu_;
    std::condition_variable moved_;
    AbsoluteTime upTime_;
    std::int64_t wallNanos_;
    bool autoAdvance_;
    int sleepers_ = 0;
};

// The clock everything below reads; SystemClock unless a test installed
// another. Installing returns the previous one; the caller keeps the clock
// alive while it is installed. nullptr restores the system clock.
Clock& CurrentClock();
Clock* InstallClock(Clock* clock);

// Installs a clock for the lifetime of the object.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : previous_(InstallClock(&clock)) {}
    ~ScopedClock() { InstallClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

// The up-time counter and its conversions.
AbsoluteTime UpTime();
inline std::uint64_t AbsoluteToNanoseconds(AbsoluteTime t) {
    return t;
}
inline AbsoluteTime NanosecondsToAbsolute(std::uint64_t ns) {
    return ns;
}
// Microseconds (negative) while they fit, else milliseconds, else forever.
Duration AbsoluteToDuration(AbsoluteTime t);
// kDurationForever gives the largest absolute time.
AbsoluteTime DurationToAbsolute(Duration d);

// Milliseconds since 1970 (the log's and the shell-command time-out's clock).
std::int64_t WallClockMillis();
// Seconds since 2001-01-01 00:00:00 UTC.
double CurrentAbsoluteTime();

// Sleeps on the current clock until the up-time reaches `deadline`.
void SleepUntil(AbsoluteTime deadline);
void SleepFor(std::chrono::nanoseconds duration);

// Adds without wrapping past the largest absolute time.
inline AbsoluteTime AddSaturating(AbsoluteTime t, std::uint64_t ns) {
    return t > UINT64_MAX - ns ? UINT64_MAX : t + ns;
}

} // namespace platform
