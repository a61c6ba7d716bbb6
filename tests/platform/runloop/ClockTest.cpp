#include "platform/runloop/Clock.h"
#include "platform/runloop/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(Clock, DurationsConvertInBothUnits) {
    struct Case {
        Duration duration;
        AbsoluteTime absolute;
    };
    const Case cases[] = {
        {kDurationImmediate, 0},
        {kDurationMillisecond, 1'000'000},
        {kDurationMicrosecond, 1'000},
        {1000, 1'000'000'000},
        {-16'667, 16'667'000},
        {-INT32_MAX, 2'147'483'647'000},
        {INT32_MAX - 1, 2'147'483'646'000'000},
        {kDurationForever, UINT64_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(DurationToAbsolute(c.duration), c.absolute) << c.duration;
}

TEST(Clock, AbsoluteToDurationPrefersMicrosecondsWhileTheyFit) {
    struct Case {
        AbsoluteTime absolute;
        Duration duration;
    };
    const Case cases[] = {
        {0, 0},
        {999, 0}, // less than a microsecond is no wait at all
        {1'500, -1},
        {16'666'667, -16'666},
        {2'147'483'647'000, -INT32_MAX},
        {2'147'483'648'000, 2'147'483}, // too many microseconds: milliseconds
        {2'147'483'646'000'000, INT32_MAX - 1},
        {2'147'483'647'000'000, kDurationForever},
        {UINT64_MAX, kDurationForever},
    };
    for (const Case& c : cases) EXPECT_EQ(AbsoluteToDuration(c.absolute), c.duration) << c.absolute;
}

TEST(Clock, EveryTimeReadsThroughTheInstalledClock) {
    // 2001-01-01 00:00:01.5 UTC.
    ManualClock manual(5'000'000'000, 978'307'201'500'000'000);
    {
        ScopedClock scoped(manual);
        EXPECT_EQ(UpTime(), 5'000'000'000u);
        EXPECT_EQ(WallClockMillis(), 978'307'201'500);
        EXPECT_DOUBLE_EQ(CurrentAbsoluteTime(), 1.5);

        manual.Advance(250ms);
        EXPECT_EQ(UpTime(), 5'250'000'000u);
        EXPECT_EQ(WallClockMillis(), 978'307'201'750);

        // The operator setting the system time moves the wall clock alone.
        manual.SetWallNanos(978'307'200'000'000'000 - 2'000'000'000);
        EXPECT_DOUBLE_EQ(CurrentAbsoluteTime(), -2.0);
        EXPECT_EQ(UpTime(), 5'250'000'000u);
    }
    EXPECT_EQ(&CurrentClock(), &SystemClock::Instance());
}

TEST(Clock, ManualUpTimeNeverRunsBackwards) {
    ManualClock manual(1'000);
    manual.AdvanceTo(500);
    manual.Advance(-5ms);
    EXPECT_EQ(manual.UpTimeNanos(), 1'000u);
}

TEST(Clock, AutoAdvancingSleepsJumpToTheirDeadline) {
    ManualClock manual(1'000'000'000);
    ScopedClock scoped(manual);
    const std::int64_t wall = manual.WallNanos();
    SleepFor(16'666'667ns);
    SleepUntil(1'000'000'000); // already past: no move
    EXPECT_EQ(UpTime(), 1'016'666'667u);
    EXPECT_EQ(manual.WallNanos(), wall + 16'666'667);
}

TEST(Clock, ManualSleeperWakesOnlyOnceTheTestPassesItsDeadline) {
    ManualClock manual(0, ManualClock::kDefaultWallNanos, /*autoAdvance=*/false);
    std::atomic<bool> woke{false};
    Thread sleeper = Thread::Start({.name = "sleeper"}, [&] {
        manual.SleepUntil(100'000'000);
        woke = true;
    });
    while (manual.Sleepers() == 0) std::this_thread::yield();
    manual.Advance(50ms);
    EXPECT_FALSE(woke.load());
    manual.Advance(50ms);
    sleeper.Join();
    EXPECT_TRUE(woke.load());
    EXPECT_EQ(manual.UpTimeNanos(), 100'000'000u);
}

TEST(Clock, SystemSleepEndsAtOrAfterItsAbsoluteDeadline) {
    SystemClock& clock = SystemClock::Instance();
    const AbsoluteTime start = clock.UpTimeNanos();
    AbsoluteTime deadline = start;
    for (int i = 0; i < 3; ++i) {
        deadline += 2'000'000;
        clock.SleepUntil(deadline);
        EXPECT_GE(clock.UpTimeNanos(), deadline);
    }
}

} // namespace
} // namespace platform
