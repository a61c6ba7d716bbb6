#pragma once

#include <cstdint>

namespace vlum {

// A submaster number and the byte that travels with it. Read together they
// form the 16-bit submaster information handed with moves.
struct SubInfo {
    std::uint8_t mSubmaster = 0;
    std::uint8_t mInfo = 0;

    friend bool operator==(const SubInfo&, const SubInfo&) = default;
};

// The packed time that means "no time given".
inline constexpr std::uint16_t kNoTime = 0x4000;

// Submaster numbers run 1 to 32; parameter identifiers 0 to 58.
inline constexpr int kSubmasterCount = 32;
inline constexpr int kParamCount = 59;

} // namespace vlum
