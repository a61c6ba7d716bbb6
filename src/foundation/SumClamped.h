#pragma once

#include <algorithm>
#include <cstdint>

// The sum of two numbers of a show or a server, any 64-bit number each, as
// an int: each is cut to an int's range first and the sum to it after, so
// that a universe of 2147483647 and an offset of 1 make 2147483647 rather
// than a signed overflow.
inline std::int32_t SumClamped(std::int64_t a, std::int64_t b) {
    const std::int64_t sum =
        std::clamp<std::int64_t>(a, INT32_MIN, INT32_MAX) + std::clamp<std::int64_t>(b, INT32_MIN, INT32_MAX);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}
