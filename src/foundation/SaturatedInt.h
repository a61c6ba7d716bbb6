#pragma once
// A float or double as an integer type, truncated toward zero as a cast
// would be, for a number that outside data may have set to anything: a show
// file, a profile or a message can hold a value no integer of the type holds
// (1e30, an infinity, NaN), and converting that with a cast is undefined.
// Such a value becomes the type's nearest end, and NaN becomes 0; every value
// the type holds converts exactly as the cast does.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

template <typename Int>
Int SaturatedInt(double v) {
    static_assert(std::is_integral_v<Int>);
    // The top of a 64-bit type has no double of its own and rounds up to the
    // first value past it, which still belongs to the top.
    constexpr double kTop = static_cast<double>(std::numeric_limits<Int>::max());
    constexpr double kBottom = static_cast<double>(std::numeric_limits<Int>::min());
    if (v != v) return 0;
    if (v >= kTop) return std::numeric_limits<Int>::max();
    if (v <= kBottom) return std::numeric_limits<Int>::min();
    return static_cast<Int>(v);
}

// The sum of two numbers of a show or a server, any 64-bit number each, as
// an int: each is cut to an int's range first and the sum to it after, so
// that a universe of 2147483647 and an offset of 1 make 2147483647 rather
// than a signed overflow.
inline std::int32_t SumClamped(std::int64_t a, std::int64_t b) {
    const std::int64_t sum =
        std::clamp<std::int64_t>(a, INT32_MIN, INT32_MAX) + std::clamp<std::int64_t>(b, INT32_MIN, INT32_MAX);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}
