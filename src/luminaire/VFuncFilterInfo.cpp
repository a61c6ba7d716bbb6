#include "luminaire/VFuncFilterInfo.h"

#include "luminaire/Advisory.h"
#include "luminaire/CurrentMsg.h"

namespace {

// Identifiers 24 to 29 form the shared group; 27 to 29 are the speed
// parameters, which go only with messages that carry times.
constexpr unsigned kSharedFirst = 24;
constexpr unsigned kSpeedFirst = 27;
constexpr unsigned kSharedLast = 29;

std::uint16_t NextCode(std::uint16_t code) {
    const std::uint16_t bit = code & 0xFF;
    if (bit == 0x80) return static_cast<std::uint16_t>(((code >> 8) - 1) << 8 | 0x01);
    return static_cast<std::uint16_t>((code & 0xFF00) | (bit << 1));
}

} // namespace

void VFuncFilterInfo::Init(const VFuncFilter& present, std::uint8_t highest) {
    mPresent = present;
    mHighest = highest;
    mLowMask = 0;
    mAll.Clear();
    for (auto& c : mCodes) c = 0;
    std::uint16_t next = kFirstCode;
    int given = 0;
    for (unsigned id = 0; id < vlum::kParamCount; ++id) {
        if (!present.HasParam(id + 1)) continue;
        if (next == kOverflowCode) {
            vlum::Advisory::SendError("Function Filter overflow in Fixture Initialization.", 2);
            break;
        }
        if (id <= 23 && id != 3) mLowMask |= 1u << id;
        mCodes[id] = next;
        mAll.Set(next);
        next = NextCode(next);
        ++given;
    }
    mStatusSize = static_cast<std::uint16_t>((given + 3 + 7) / 8);
    mFilterSize = static_cast<std::uint16_t>((given + 7) / 8);
}

int VFuncFilterInfo::XlateLowFuncFilter(std::uint32_t low, vlum::LFuncFilter& out) const {
    const std::uint32_t asked = low & mLowMask;
    int reached = -1;
    for (unsigned id = 0; id <= 23; ++id) {
        const std::uint16_t code = mCodes[id];
        if (code == 0) continue;
        const int position = (15 - (code >> 8)) * 8 + __builtin_ctz(code & 0xFF);
        if (position > reached) reached = position;
        if (asked & (1u << id)) out.Set(code);
    }
    return reached + 3;
}

void VFuncFilterInfo::XlateLongFunctionFilter(const VFuncFilter& request, vlum::LFuncFilter& out) const {
    const VFuncFilter asked = request & mPresent;
    const bool withTimes = vlum::CurrentMsg::mMsgTimeIncluded != 0;
    if (asked == mPresent) {
        out = mAll;
        if (!(request.GetBytes()[15] & 0x08)) out.mBytes[15] &= static_cast<std::uint8_t>(~0x08);
        if (!withTimes && mHighest >= kSpeedFirst)
            for (unsigned id = kSpeedFirst; id <= kSharedLast; ++id) out.Remove(mCodes[id]);
        return;
    }
    out.Clear();
    std::uint32_t low = 0;
    for (unsigned id = 0; id <= 23; ++id)
        if (asked.HasParam(id + 1)) low |= 1u << id;
    XlateLowFuncFilter(low, out);
    for (unsigned id = kSharedLast + 1; id < vlum::kParamCount; ++id)
        if (asked.HasParam(id + 1)) out.Set(mCodes[id]);
    bool hasShared = false;
    for (unsigned id = kSharedFirst; id <= kSharedLast; ++id) hasShared = hasShared || IsPresent(id);
    if (!hasShared) return;
    for (unsigned id = kSharedFirst; id <= kSharedLast; ++id) {
        if (!asked.HasParam(id + 1)) continue;
        if (id >= kSpeedFirst && !withTimes) continue;
        out.Set(mCodes[id]);
    }
}
