#pragma once

#include "luminaire/DynamicState.h"
#include "luminaire/LumTypes.h"

#include <cstdint>

namespace vlum {

class Fixture;
struct LParamSubmasterState;

// A packed delay and a packed fade time, the delay first; passed by value as
// one 32-bit word.
struct TimeStruct {
    std::uint16_t mDelay = kNoTime;
    std::uint16_t mTime = kNoTime;

    friend bool operator==(const TimeStruct&, const TimeStruct&) = default;
};

// One submaster's claim on an intensity: its own goal, times, fade, dynamic
// and master level.
struct HtpSlot {
    std::int32_t mSubmaster;
    std::uint16_t mLevel;
    std::uint16_t mGoal;
    std::uint16_t mScaledGoal;
    std::uint8_t mMaster;
    std::int8_t mLevelCode;
    std::uint16_t mUpDelay;
    std::uint16_t mUpTime;
    std::uint16_t mDownDelay;
    std::uint16_t mDownTime;
    TimeStruct mRawUpTimes;
    TimeStruct mRawDownTimes;
    std::int32_t mFadeRemaining;
    std::int32_t mDelayRemaining;
    std::uint32_t mStep;
    std::uint8_t mDirectionUp;
    std::uint8_t mFreeze;
    std::uint8_t mFromStart;
    std::uint8_t mPriority;
    std::uint32_t mPrecise;
    std::uint32_t mDynPrecise;
    std::uint16_t mPreset;
    std::uint16_t mCue;
    DynamicState mDynamic;
};

// Decides the level of one intensity while submasters own it: every
// submaster gets a slot with its own fade; among the slots whose submasters
// stand highest in the stack, the highest level wins. Levels are 8-bit,
// fades unsigned 16.16 fixed point stepped once per engine tick.
class HtpCtrl {
public:
    // mFreeze bits.
    static constexpr std::uint8_t kFrozen = 0x01;
    static constexpr std::uint8_t kHeldByRate = 0x02;
    // The dynamic's flag bit that marks its fade as running.
    static constexpr std::uint8_t kDynamicFading = 0x04;
    // mPendingStatus bits.
    static constexpr std::uint16_t kPendingDynamicStopped = 0x08;
    static constexpr std::uint16_t kPendingFaderMoved = 0x10;
    static constexpr std::uint8_t kNoSub = 255;
    static constexpr std::uint16_t kStartUnknown = 0xFFFF;

    explicit HtpCtrl(Fixture* fixture);
    HtpCtrl(const HtpCtrl&) = delete;
    HtpCtrl& operator=(const HtpCtrl&) = delete;

    static constexpr std::uint32_t Bit(unsigned n) { return 1u << (n - 1); }
    static bool IsSubmaster(unsigned n) { return n >= 1 && n <= kSubmasterCount; }

    std::uint8_t StartCueFade(std::uint8_t n, std::int16_t level, TimeStruct downTimes, std::uint16_t preset,
                              std::uint16_t cue, LParamSubmasterState* state);
    std::uint8_t ExecSubFades();
    std::uint32_t FindTopPriority();
    std::uint32_t UpdateIntensRate(std::uint16_t n, std::uint32_t ratio);
    void ClearSubmaster(std::uint8_t n, std::uint8_t keepFadingOut);
    void ClearOtherSubs(std::uint16_t n);
    void HaltFades();
    void FreezeSubmaster(std::uint8_t n, std::uint8_t freeze);
    void StopDynamic();
    std::uint8_t AdjustSubFader(std::uint8_t n);
    void ManualAssign(std::uint8_t n, std::uint16_t preset, std::uint16_t cue, LParamSubmasterState* state);
    std::uint8_t ComputeHighest(std::uint8_t& level, std::uint32_t& hundredths);
    std::uint8_t GetHighest(std::uint8_t& level, std::uint32_t& hundredths);
    std::uint16_t ComputeSubmasterInfo();
    void ComputeZeroState();
    std::uint8_t GetTransitionTimes(int& delay, int& fade);
    std::uint16_t GetValueWithoutDynamic();
    std::uint32_t GetCurrentPrecise();
    void ComputeStoreValue(std::uint16_t& preset, std::uint16_t& level, std::int8_t& code,
                           std::uint8_t ignored, DynamicState& dynamic, std::uint8_t& presetDynamic);

    // The winning slot, or null.
    HtpSlot* Winner() { return IsSubmaster(mTopSub) ? &mSlots[mTopSub] : nullptr; }
    bool IsActive(unsigned n) const { return IsSubmaster(n) && (mActiveMask & Bit(n)) != 0; }

    std::uint8_t mTopSub;
    std::uint8_t mPrevTopSub;
    std::uint16_t mPendingStatus;
    std::uint32_t mFadingMask;
    std::uint32_t mDynamicMask;
    std::uint32_t mPresetDynamicMask;
    std::uint8_t mHighest;
    std::uint16_t mStartLevel;
    std::uint8_t mZeroState;
    std::uint8_t mTopPriority;
    Fixture* mFixture;
    HtpSlot mSlots[kSubmasterCount + 1];
    std::uint32_t mActiveMask;
    std::uint32_t mZeroPendingMask;

    // Set by every StartCueFade; the effect trigger clears and tests it.
    static constinit thread_local std::uint8_t sFadeStarted;

private:
    bool RunsDynamic(unsigned n) const { return (mDynamicMask & Bit(n)) != 0; }
    bool InTop(const HtpSlot& s) const;
    void Evaluate(std::uint32_t top);
    void Release(std::uint8_t n);
    std::uint8_t Report(std::uint8_t& level, std::uint32_t& hundredths, bool fromStartCounts);
};

// 16.16 level arithmetic that stops at a limit: the result is the limit on
// overflow, underflow or passing it. Add answers whether the level has
// reached the limit; subtract whether it is at or below it.
std::uint8_t AddPreciseDelta16(std::uint32_t& value, std::uint16_t limit, std::uint32_t delta);
std::uint8_t SubtractPreciseDelta16(std::uint32_t& value, std::uint16_t limit, std::uint32_t delta);

} // namespace vlum
