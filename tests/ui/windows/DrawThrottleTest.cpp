#include "ui/windows/DrawThrottle.h"

#include "ui/windows/WindowTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct ThrottleCase {
    int32_t percent;
    int call;          // calls made before in this period (0-based index of the call tested)
    uint64_t elapsed;  // milliseconds since the period began
    bool sleeps;
};

class DrawThrottleTable : public ::testing::TestWithParam<ThrottleCase> {};

TEST_P(DrawThrottleTable, SleepsOnlyPastTheBudgetOrTheFirstCallsAllowance) {
    const ThrottleCase c = GetParam();
    uitest::ManualThrottleClock clock;
    gThrottlePercentage = c.percent;
    DrawThrottleStartPeriod();
    gNumDrawsSinceStartTime = c.call;
    clock.now += c.elapsed;
    waitIfNeeded();
    EXPECT_EQ(clock.sleeps.size(), c.sleeps ? 1u : 0u);
    if (c.sleeps) {
        EXPECT_EQ(clock.sleeps[0], 33000u);
        // A new period begins after the sleep.
        EXPECT_EQ(gNumDrawsSinceStartTime, 0);
        EXPECT_EQ(gDrawStartTime, clock.now);
    } else {
        // Without throttling the call returns before it counts.
        const bool throttled = c.percent >= 1 && c.percent <= 99;
        EXPECT_EQ(gNumDrawsSinceStartTime, throttled ? c.call + 1 : c.call);
    }
    gThrottlePercentage = 0;
}

// Budgets: 5 -> 3 ms (first five calls 9 ms), 50 -> 26 (78), 99 -> 50 (150); 100 and 0 never.
INSTANTIATE_TEST_SUITE_P(Budgets, DrawThrottleTable,
                         ::testing::Values(ThrottleCase{5, 0, 9, false}, ThrottleCase{5, 4, 9, false},
                                           ThrottleCase{5, 4, 10, true}, ThrottleCase{5, 5, 3, false},
                                           ThrottleCase{5, 5, 4, true}, ThrottleCase{50, 0, 78, false},
                                           ThrottleCase{50, 0, 79, true}, ThrottleCase{50, 7, 26, false},
                                           ThrottleCase{50, 7, 27, true}, ThrottleCase{99, 2, 150, false},
                                           ThrottleCase{99, 2, 151, true}, ThrottleCase{99, 9, 51, true},
                                           ThrottleCase{100, 9, 100000, false}, ThrottleCase{0, 9, 100000, false}),
                         [](const ::testing::TestParamInfo<ThrottleCase>& info) {
                             const ThrottleCase& c = info.param;
                             return "p" + std::to_string(c.percent) + "_call" + std::to_string(c.call) + "_after" +
                                    std::to_string(c.elapsed) + "ms";
                         });

TEST(DrawThrottle, AClockThatSteppedBackCountsAsFarOverBudget) {
    uitest::ManualThrottleClock clock;
    gThrottlePercentage = 50;
    DrawThrottleStartPeriod();
    clock.now -= 1;
    waitIfNeeded();
    EXPECT_EQ(clock.sleeps.size(), 1u);
    gThrottlePercentage = 0;
}

TEST(DrawThrottle, TheSettingOutsideFiveToAHundredIsStoredBackAsAHundred) {
    uitest::ScopedDefaults keys({"ThrottlePercentage"});
    auto defaults = platform::PlUserDefaults::standardUserDefaults();
    EXPECT_EQ(ThrottlePercentagePreference(), 100); // missing
    EXPECT_EQ(defaults->integerForKey("ThrottlePercentage"), 100);
    for (int64_t bad : {0, 4, 101}) {
        defaults->setInteger(bad, "ThrottlePercentage");
        EXPECT_EQ(ThrottlePercentagePreference(), 100) << bad;
        EXPECT_EQ(defaults->integerForKey("ThrottlePercentage"), 100) << bad;
    }
    for (int64_t good : {5, 50, 100}) {
        defaults->setInteger(good, "ThrottlePercentage");
        EXPECT_EQ(ThrottlePercentagePreference(), good);
    }
}

} // namespace
