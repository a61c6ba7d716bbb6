#pragma once

#include <cstdint>

namespace vlum {

// sin(d degrees) × 32768 for d = 0 to 360, truncated toward zero and limited
// to ±32767, padded with zeros to 368 entries so that the entry after 360
// can be read. Shared by the S-shaped fade and the waveform dynamics.
inline constexpr int kSinEntries = 368;
extern const std::int16_t gSinShift16[kSinEntries];

// The table value at a fractional degree: entry a moved towards entry a + 1
// by frac / one of the difference. a must lie in 0 to 360.
inline std::int32_t InterpolateSin(std::uint32_t a, std::uint32_t frac, std::uint32_t one) {
    const std::int32_t s0 = gSinShift16[a];
    const std::int32_t s1 = gSinShift16[a + 1];
    const std::int32_t diff = s1 - s0;
    const std::int32_t mag = static_cast<std::int32_t>(static_cast<std::uint32_t>(diff < 0 ? -diff : diff) *
                                                       static_cast<std::uint64_t>(frac) / one);
    return diff < 0 ? s0 - mag : s0 + mag;
}

} // namespace vlum
