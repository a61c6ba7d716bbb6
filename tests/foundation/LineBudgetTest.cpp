#include "foundation/LineBudget.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::uint64_t kMs = 1'000'000;

// A burst within the budget is said whole; beyond it lines are held back and
// counted, and the count goes out with the first line of the next second.
TEST(LineBudget, ABurstIsSaidWholeAndAFloodKeepsToTheBudgetWithItsCount) {
    LineBudget budget(3);
    struct Step {
        std::uint64_t at;
        bool said;
        std::uint32_t unsaid; // when said
    } steps[] = {
        {1000 * kMs, true, 0},  {1001 * kMs, true, 0},  {1002 * kMs, true, 0},
        {1003 * kMs, false, 0}, {1500 * kMs, false, 0}, {1999 * kMs, false, 0},
        {2000 * kMs, true, 3},  // a second after the window began
        {2001 * kMs, true, 0},
        {5 * kMs, true, 0}, // another clock, behind the window: a new one
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        std::uint32_t unsaid = 99;
        EXPECT_EQ(budget.Take(s.at, unsaid), s.said);
        EXPECT_EQ(unsaid, s.said ? s.unsaid : 99u);
    }
}

} // namespace
