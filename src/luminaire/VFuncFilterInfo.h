#pragma once

#include "foundation/VFuncFilter.h"
#include "luminaire/LumTypes.h"

#include <cstdint>

namespace vlum {

// A fixture's compact parameter mask: each parameter the fixture has owns
// one bit, named by a 16-bit code (byte index × 256 + bit mask).
struct LFuncFilter {
    static constexpr int kNumBytes = 16;

    std::uint8_t mBytes[kNumBytes] = {};

    void Clear() {
        for (auto& b : mBytes) b = 0;
    }
    bool IsEmpty() const {
        for (auto b : mBytes)
            if (b) return false;
        return true;
    }
    void Set(std::uint16_t code) {
        if (code != 0 && (code >> 8) < kNumBytes) mBytes[code >> 8] |= static_cast<std::uint8_t>(code & 0xFF);
    }
    void Remove(std::uint16_t code) {
        if (code != 0 && (code >> 8) < kNumBytes)
            mBytes[code >> 8] &= static_cast<std::uint8_t>(~(code & 0xFF));
    }
    bool Has(std::uint16_t code) const {
        return code != 0 && (code >> 8) < kNumBytes && (mBytes[code >> 8] & (code & 0xFF)) != 0;
    }
    friend bool operator==(const LFuncFilter&, const LFuncFilter&) = default;
};

} // namespace vlum

// The translation between the console's parameter mask (by identifier) and
// one fixture's compact mask (one bit per parameter it has).
class VFuncFilterInfo {
public:
    // Codes are handed out from byte 15 bit 0x01 upwards; the two top bits
    // of byte 0 carry a message's flags and are never given.
    static constexpr std::uint16_t kFirstCode = 0x0F01;
    static constexpr std::uint16_t kOverflowCode = 0x0040;

    void Init(const VFuncFilter& present, std::uint8_t highest);
    // For fixtures whose highest identifier is at most 23: the request's
    // identifiers 0 to 23 as compact bits. Answers the highest bit position
    // reached plus 3.
    int XlateLowFuncFilter(std::uint32_t low, vlum::LFuncFilter& out) const;
    void XlateLongFunctionFilter(const VFuncFilter& request, vlum::LFuncFilter& out) const;

    std::uint16_t CodeOf(unsigned id) const { return id < vlum::kParamCount ? mCodes[id] : 0; }
    bool IsPresent(unsigned id) const { return mPresent.HasParam(id + 1); }

    VFuncFilter mPresent;
    vlum::LFuncFilter mAll;
    std::uint16_t mStatusSize = 0;
    std::uint16_t mFilterSize = 0;
    // Bit n: identifier n (0 to 23, not 3) is present.
    std::uint32_t mLowMask = 0;
    std::uint8_t mHighest = 0;
    std::uint16_t mCodes[vlum::kParamCount] = {};
};
