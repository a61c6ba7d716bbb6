#pragma once

#include "foundation/VFuncFilter.h"
#include "luminaire/LumTypes.h"

#include <cstdint>

struct ZKHeader;

namespace vlum {

// One of the console family's submasters: the cue it holds, its rate, owner,
// stack position and the state of its effect.
class Submaster {
public:
    Submaster();
    ~Submaster();
    Submaster(const Submaster&) = delete;
    Submaster& operator=(const Submaster&) = delete;

    // The cue the submaster holds; the second cue stands in when there is no
    // first.
    std::uint16_t GetActiveCue() const { return mHeldCue != 0 ? mHeldCue : mHeldCue2; }

    // 0 to 255: the effect fade's level while it runs, else the fader of the
    // owning console; full when nobody owns the submaster.
    std::uint8_t GetLevel() const;

    // Size of one effect step and what its bytes hold.
    static constexpr int kStepSize = 32;
    static constexpr int kStepAttack = 20;
    static constexpr int kStepSustain = 22;
    static constexpr int kStepTimed = 24;
    static constexpr int kStepTime = 28;
    // Steps a sequence block carries, and the bytes of each.
    static constexpr int kStepsPerBlock = 39;
    static constexpr int kBlockStepSize = 26;

    // Effect messages.
    void ChangeEffectState(const ZKHeader* header);
    void ChangeEffectSet(const ZKHeader* header);
    std::uint8_t ChangeEffectSequence(const ZKHeader* header);
    void ChangeEffectStep(const ZKHeader* header);
    void TriggerEffect(std::uint8_t attack, const VFuncFilter& filter);
    std::uint8_t FadeOutEffect();
    // One frame of the effect's fade; changed says whether its level moved.
    std::uint8_t DoTicService(std::uint8_t& changed);
    void ChangeEffectRate(std::uint16_t rate);
    // The attack time of a step as its moves use it.
    static std::uint16_t GetAttackTime(const std::uint8_t* step);
    // Step time in ms of a step: attack plus sustain, -1 when untimed.
    static std::int32_t ComputeStepTime(const std::uint8_t* step);
    // A step of the effect, or null past its last one.
    std::uint8_t* Step(unsigned index) const {
        return mSteps && mLastStep != 255 && index <= mLastStep ? mSteps + index * kStepSize : nullptr;
    }

    std::uint32_t mNumber;
    std::uint16_t mHeldCue;
    std::uint16_t mHeldCue2;
    std::uint16_t mCueFlags;
    std::uint8_t mInfoByte;
    std::uint16_t mRatePercent;
    std::uint8_t mHeld;
    std::uint16_t mOwner;
    std::uint8_t mFrozen;
    std::uint8_t mStackPos;
    std::uint8_t mSubId;
    std::uint16_t mSubDownTime;
    std::int32_t mAttackTime;
    std::int32_t mDecayTime;
    std::int32_t mFadeTimeLeft;
    // The effect's steps, 32 bytes each; owned.
    std::uint8_t* mSteps;
    // Parameters the effect acts on.
    VFuncFilter mEffectFilter;
    std::uint16_t mEffectWord;
    std::uint16_t mEffectSet;
    std::uint16_t mStepCount;
    std::uint8_t mFadeState;
    std::uint8_t mFadeLevel;
    std::uint8_t mLastStep;
    std::uint8_t mLoopEnd;
    std::uint8_t mEffectMode;
    std::uint8_t mHoldsCue;
    std::uint8_t mCrossfade;

    static std::uint32_t sSubCounter;
    static std::uint8_t sSubmasterStateRcvd;
    // Number of crossfading submasters; while 0 no crossfade is computed.
    static std::uint32_t sIFCBsubs;
};

// Records 0 to 32; record n is submaster n, record 0 is selected by no
// submaster number.
extern Submaster gSubmaster[kSubmasterCount + 1];

// The record of a submaster number, or null for a number beyond the table
// (numbers come from message bytes and must not index past it).
inline Submaster* FindSubmaster(unsigned n) {
    return n <= kSubmasterCount ? &gSubmaster[n] : nullptr;
}

// Level of submaster n, full for a number beyond the table.
inline std::uint8_t SubmasterLevel(unsigned n) {
    const Submaster* s = FindSubmaster(n);
    return s ? s->GetLevel() : 255;
}

// Whether submaster n crossfades; never for a number beyond the table.
inline bool SubmasterCrossfades(unsigned n) {
    const Submaster* s = FindSubmaster(n);
    return s && s->mCrossfade;
}

} // namespace vlum
