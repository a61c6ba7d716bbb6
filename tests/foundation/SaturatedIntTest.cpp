/*
 * Runs one table of doubles through SaturatedInt for a 32-bit, a 64-bit and an unsigned 16-bit
 * type, checking truncation toward zero, clamping at both ends and 0 for NaN.
 */
#include "foundation/SaturatedInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The rows crowd around the ends because converting an out-of-range double with a plain cast is
// undefined. 2^63 is the delicate one: int64_t's maximum is 2^63 - 1, which rounds up to 2^63 as a
// double, so a "not greater than the maximum" test would let it through. The minimum is spelled
// -2147483647 - 1 because int cannot hold 2147483648.
TEST(SaturatedInt, TruncatesWhatTheTypeHoldsAndHoldsTheRestAtItsEnds) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct Case {
        const char* what;
        double v;
        int32_t i32;
        int64_t i64;
        uint16_t u16;
    } cases[] = {
        {"a fraction", 40.75, 40, 40, 40},
        {"a negative fraction", -40.75, -40, -40, 0},
        {"just under int's top", 2147483646.99, 2147483646, 2147483646, 65535},
        {"int's top", 2147483647.0, 2147483647, 2147483647, 65535},
        {"int's bottom", -2147483648.0, -2147483647 - 1, -2147483648LL, 0},
        {"a fraction below int's bottom", -2147483648.5, -2147483647 - 1, -2147483648LL, 0},
        {"just under a word's top", 65535.99, 65535, 65535, 65535},
        {"past a word", 65536.0, 65536, 65536, 65535},
        {"the largest double below 2^63", 9223372036854774784.0, 2147483647, 9223372036854774784LL, 65535},
        {"2^63", 9223372036854775808.0, 2147483647, std::numeric_limits<int64_t>::max(), 65535},
        {"-2^63", -9223372036854775808.0, -2147483647 - 1, std::numeric_limits<int64_t>::min(), 0},
        {"huge", 1e300, 2147483647, std::numeric_limits<int64_t>::max(), 65535},
        {"infinite", inf, 2147483647, std::numeric_limits<int64_t>::max(), 65535},
        {"minus infinite", -inf, -2147483647 - 1, std::numeric_limits<int64_t>::min(), 0},
        {"not a number", nan, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SaturatedInt<int32_t>(c.v), c.i32);
        EXPECT_EQ(SaturatedInt<int64_t>(c.v), c.i64);
        EXPECT_EQ(SaturatedInt<uint16_t>(c.v), c.u16);
    }
}

} // namespace
