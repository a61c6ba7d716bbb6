/*
 * Sets up, re-rates, stops and steps the motion laid over a parameter's goal. SetupDynamic and
 * AdjustDynamRate prepare the record in the current slot (mCurSlot->mDynamic), while mLiveDynamic
 * is the record being played; MakeSlotDynamicLive and ImmediateMove copy the first over the second
 * once setup is done. StepRandomDynamic then advances the live record and leaves its result in
 * mOffset, which is added to the goal. Parameters of one fixture stay in phase through the mSync
 * fields that SetupDynamic writes and reads there.
 */
#include "luminaire/CurrentMsg.h"
#include "luminaire/Fixture.h"
#include "luminaire/LParam.h"
#include "luminaire/Submaster.h"

#include <algorithm>

namespace vlum {

FocusDynamicLink gFocusDynamicLink;

namespace {

constexpr std::int64_t kHalfRandom = 1073741823;
constexpr std::int64_t kFullRandom = 2147483647;

// Within ±1/8 of the period.
std::int32_t RandomSegmentLength(std::int32_t effectiveRate) {
    const std::int64_t r = DynamicRandom();
    // With a rate of 80 the eighth is 10, so results run from 70 to 90; below 8 the eighth is 0
    // and the rate comes back unchanged. The product needs the 64 bits of r.
    return static_cast<std::int32_t>(effectiveRate + (r - kHalfRandom) * (effectiveRate / 8) / kHalfRandom);
}

// Peaks lie between a third of the size and the whole size.
std::int16_t RandomPeak(std::int32_t size, bool up) {
    const std::int64_t third = size / 3;
    const std::int64_t r = DynamicRandom();
    // For size 200 the third is 66, so the magnitude runs from 66 to 198; a size under 3 gives 0.
    const std::int64_t magnitude = third + r * (2 * third) / kFullRandom;
    return static_cast<std::int16_t>(up ? magnitude : -magnitude);
}

Focus3D* FocusOf(const Fixture* fixture) {
    return fixture ? fixture->mFocus : nullptr;
}

} // namespace

void LParam::SetupDynamic() {
    MarkMoved();
    DynamicState& s = Hot().mCurSlot->mDynamic;
    DynamicState& live = mLiveDynamic;
    const std::uint8_t msgSub = CurrentMsg::mSubmasterInfo.mSubmaster;
    switch (s.mKind) {
    case DynamicState::kNone:
        StopDynamic(Hot().mIgnoreDynamic ? 0 : 1);
        return;
    case DynamicState::kSpeed:
    case DynamicState::kSpeed2:
        if (mParamId == 2 && s.mRate == 0)
            StopDynamic(1);
        else
            AdjustDynamRate(msgSub);
        return;
    case DynamicState::kTriangle:
        if (mParamId == 1)
            if (Focus3D* focus = FocusOf(mFixture); focus && gFocusDynamicLink.setupDynamicTriangle)
                gFocusDynamicLink.setupDynamicTriangle(focus, mParamId);
        return;
    case DynamicState::kRock:
    case DynamicState::kRandom:
        break;
    default:
        StopDynamic(0);
        return;
    }

    if (mUpperLimit > 1024) {
        // Both records need the flag: StepRandomDynamic reads it from the live one, and the slot's
        // record later replaces that one whole.
        s.mFlags |= DynamicState::kFlag16Bit;
        live.mFlags |= DynamicState::kFlag16Bit;
    } else {
        s.mFlags &= static_cast<std::uint8_t>(~DynamicState::kFlag16Bit);
        live.mFlags &= static_cast<std::uint8_t>(~DynamicState::kFlag16Bit);
    }

    AdjustDynamRate(msgSub);
    if (IsPanOrTilt())
        if (Focus3D* focus = FocusOf(mFixture); focus && gFocusDynamicLink.updateDynamSyncInfo)
            gFocusDynamicLink.updateDynamSyncInfo(focus, static_cast<std::uint8_t>(mParamId));

    if (s.mSize == 0) {
        s.mBaseSize = 200;
        s.mSize = 200;
    }
    // Below 360 the orientation times 64 still fits the 16-bit phase: 359 gives 22976. A negative
    // value becomes 0 and is not wrapped.
    s.mOrientation = static_cast<std::int16_t>(s.mOrientation < 0 ? 0 : s.mOrientation % 360);

    const bool relativeRateCommand = CurrentMsg::mMsgId == kCmdManualCommand &&
                                     (CurrentMsg::mMsgSubId == 12 || CurrentMsg::mMsgSubId == 13);
    if ((s.mKind == live.mKind && s.mRate == live.mRate) || relativeRateCommand) {
        // The same dynamic goes on: take the new orientation and size without
        // a jump in the swing.
        live.UpdateOrientAndSizeAndSource(&s);
        if (live.mKind == DynamicState::kRock) live.ApplyWaveform(1);
        // The slot's record is about to be copied over the live one, so the running offset has to
        // be carried back or the value would jump.
        s.mOffset = live.mOffset;
        if (mFixture) {
            // Taking the orientation out leaves an origin that parameters with different
            // orientations can share; each adds its own back, 64 phase units to the degree.
            mFixture->mSyncPhaseOrigin = s.mPhase - s.mOrientation * 64;
            mFixture->mSyncMsgNum = CurrentMsg::mMsgNum;
            mFixture->mSyncRate = static_cast<std::uint16_t>(s.mRate);
        }
        if (s.mKind == DynamicState::kRandom) {
            s.mFlags = static_cast<std::uint8_t>((s.mFlags & ~DynamicState::kFlagRandomUp) |
                                                 (live.mFlags & DynamicState::kFlagRandomUp));
            s.mBrakeValue = live.mBrakeValue;
            s.mBrakeFrames = live.mBrakeFrames;
            s.mBrakeCount = RandomSegmentLength(s.mEffectiveRate);
        }
    } else if (s.mKind == DynamicState::kRandom) {
        s.mBrakeCount = s.mEffectiveRate;
        const bool up = (DynamicRandom() & 1) != 0;
        s.mFlags = static_cast<std::uint8_t>(up ? s.mFlags | DynamicState::kFlagRandomUp
                                                : s.mFlags & ~DynamicState::kFlagRandomUp);
        s.mBrakeValue = RandomPeak(s.mSize, up);
        s.mBrakeCount = RandomSegmentLength(s.mEffectiveRate);
        s.mOffset = 0;
        // Previous peak minus new peak, with the goal itself as the previous one: for a peak of
        // 150 this is -150, and the first line climbs from 0.
        s.mBrakeFrames = static_cast<std::int16_t>(-s.mBrakeValue);
        s.mPhase = 0;
    } else {
        // Every parameter started by one command swings in step.
        if (mFixture && mFixture->mSyncMsgNum == CurrentMsg::mMsgNum && mFixture->mSyncRate == s.mRate) {
            s.mPhase = static_cast<std::int16_t>(WrapPhase(mFixture->mSyncPhaseOrigin + s.mOrientation * 64));
        } else {
            s.mPhase = static_cast<std::int16_t>(WrapPhase(s.mOrientation * 64));
            s.ExecuteRock(0);
            if (mFixture) {
                mFixture->mSyncPhaseOrigin = s.mPhase - s.mOrientation * 64;
                mFixture->mSyncMsgNum = CurrentMsg::mMsgNum;
                mFixture->mSyncRate = static_cast<std::uint16_t>(s.mRate);
            }
        }
    }

    // Guards the division. With size 200 and rate 100 the step is 200 * 16 / 100 = 32, or 2048
    // once a range above 1024 scales it by 64.
    if (s.mEffectiveRate != 0) {
        const int wave = s.Waveform();
        std::int64_t step;
        if (s.mKind == DynamicState::kRandom || wave == 0 || wave == 1)
            step = std::max<std::int64_t>(1, static_cast<std::int64_t>(s.mSize) * 16 / s.mEffectiveRate);
        else
            step = s.mSize;
        if (mRange > 1024) step *= 64;
        mMaxStep = static_cast<std::uint32_t>(std::max<std::int64_t>(0, step));
    }
}

void LParam::AdjustDynamRate(std::uint16_t submaster) {
    DynamicState& s = Hot().mCurSlot->mDynamic;
    if (!s.IsMoving()) {
        mLiveDynamic.mEffectiveRate = s.mEffectiveRate;
        return;
    }
    // During a crossfade just the live rate follows the submaster; the slot keeps its own and the
    // bounds below do not apply.
    if (SubmasterCrossfades(submaster)) {
        mLiveDynamic.mEffectiveRate = s.AdjustRate(submaster);
        return;
    }
    const std::int32_t bound = IsIntensity() ? 10 : 20;
    if (s.mRate == 0) s.mRate = 500;
    if (s.mRate < bound) s.mRate = bound;
    std::int32_t effective = s.AdjustRate(submaster);
    if (effective < bound) effective = bound;
    s.mEffectiveRate = effective;
    mLiveDynamic.mEffectiveRate = effective;
}

void LParam::StopDynamic(std::uint8_t restart) {
    MarkMoved();
    LParamSubmasterState& slot = *Hot().mCurSlot;
    DynamicState& s = slot.mDynamic;
    if (s.mKind == DynamicState::kTimingControl) return;
    if (s.mKind != DynamicState::kNone || mLiveDynamic.mKind != DynamicState::kNone) {
        if (slot.mPresetDynamic || s.mKind == DynamicState::kSpeed || s.mKind == DynamicState::kSpeed2) {
            slot.mPreset = 0;
            slot.mPresetDynamic = 0;
        }
        slot.mPalette = 0;
        // Must come before SetupMove: the move compares the slot's kind with the live one, and
        // this difference is what makes it wind the live dynamic down.
        s.mKind = DynamicState::kNone;
        // Glide to the plain goal with what is left of the move.
        if (restart && mLiveDynamic.mKind != DynamicState::kNone)
            SetupMove(slot.mGoal, CurrentMsg::PackTime(Hot().mDelayRemaining / 10),
                      CurrentMsg::PackTime(Hot().mFadeRemaining / 10), CurrentMsg::mTimingState);
        Hot().mStatusFlags |= kStatusDynamic;
    }
    s.mOffset = 0;
    if (IsSlotLive()) {
        mLiveDynamic.mOffset = 0;
        DoOutput();
    }
}

void LParam::StopRealDynamic(std::uint8_t restart) {
    MarkMoved();
    auto real = [](const DynamicState& d) {
        return d.mKind == DynamicState::kRock || d.mKind == DynamicState::kRandom;
    };
    if (real(mLiveDynamic) || real(Hot().mCurSlot->mDynamic)) StopDynamic(restart);
}

// The random dynamic wanders in straight lines from one peak to the next,
// each peak on the other side of the goal.
void LParam::StepRandomDynamic() {
    // The brake fields have other meanings here: mBrakeValue is the next peak, mBrakeFrames the
    // signed distance to it, mBrakeCount the segment length, and mPhase counts the frames already
    // spent.
    DynamicState& d = mLiveDynamic;
    const std::int32_t frames = d.mBrakeCount < 5 ? 1 : d.mBrakeCount / 5;
    const std::int32_t counter = d.mPhase + 1;
    d.mPhase = static_cast<std::int16_t>(std::min<std::int32_t>(counter, 0x7FFF));
    const std::int32_t peak = d.mBrakeValue;
    const std::int32_t distance = d.mBrakeFrames;
    // From 0 to a peak of 150 in 20 frames, frame 1 gives 150 + 19 * -150 / 20 = 8 and frame 20
    // gives 150.
    std::int32_t candidate = peak + (frames - counter) * distance / frames;
    // distance = previous peak - peak: negative while heading up.
    const bool reached = distance < 0 ? candidate >= peak : candidate <= peak;
    if (reached) {
        candidate = peak;
        const bool up = !(d.mFlags & DynamicState::kFlagRandomUp);
        d.mFlags = static_cast<std::uint8_t>(up ? d.mFlags | DynamicState::kFlagRandomUp
                                                : d.mFlags & ~DynamicState::kFlagRandomUp);
        d.mBrakeValue = RandomPeak(d.mSize, up);
        // Uses the old peak kept in the local, since mBrakeValue already holds the new one: 150 to
        // -100 gives 250, positive while heading down.
        d.mBrakeFrames = static_cast<std::int16_t>(peak - d.mBrakeValue);
        d.mBrakeCount = RandomSegmentLength(d.mEffectiveRate);
        d.mPhase = 0;
    }
    std::int32_t offset = candidate * ((d.mFlags & DynamicState::kFlag16Bit) ? 64 : 1);
    // Elsewhere a zero offset reads as nothing to add, so a crossing of the goal is stored as 1.
    if (offset == 0) offset = 1;
    d.mOffset = offset;
}

} // namespace vlum
