#include "luminaire/CurrentMsg.h"
#include "luminaire/Fixture.h"
#include "luminaire/LParam.h"
#include "luminaire/Submaster.h"

#include <algorithm>

namespace vlum {

namespace {

std::uint8_t PositionOf(unsigned submaster) {
    const Submaster* s = FindSubmaster(submaster);
    return s ? std::min<std::uint8_t>(s->mStackPos, LParam::kStackSlots - 1) : 0;
}

} // namespace

void LParam::ChangeIndependent(std::uint8_t, SubInfo info) {
    if (Hot().mCurSlot->mValueSub.mSubmaster != info.mSubmaster) return;
    Hot().mCurSlot->mValueSub = info;
    Hot().mCurSlot->mDynamicSub = info;
}

void LParam::FreezeSubmaster(std::uint8_t n, std::uint8_t freeze) {
    if (PositionOf(n) < mStackTop || Hot().mCurSlot->mValueSub.mSubmaster != n) return;
    LParamSubmasterState& slot = *Hot().mCurSlot;
    if (freeze) {
        mLiveDynamic.mKind = DynamicState::kNone;
        Hot().mMoveFlags |= kMoveFrozen;
        // A motor that reports its position stays where it really is.
        const std::uint16_t here =
            (mMotorFeedback && (mParamFlags & 0x02)) ? GetMotorPosn() : Hot().mCurrentValue;
        CommandMotor(here, 0);
        return;
    }
    Hot().mMoveFlags &= ~kMoveFrozen;
    if (!(Hot().mMoveFlags & kMoveHeldBySub) && Hot().mDelayRemaining <= 0) {
        mLiveDynamic.mKind = slot.mDynamic.mKind;
        CommandMotor(slot.mGoal, static_cast<std::uint32_t>(std::max(Hot().mFadeRemaining, 0) / 10));
    }
}

void LParam::UpdateSubmasterRate(std::uint16_t n, std::uint32_t ratio) {
    if (PositionOf(n) < mStackTop) return;
    const std::int32_t target = Hot().mDelayRemaining > 0 ? Hot().mCurSlot->mGoal : ComputeGoalWithDynamic();
    if (Hot().mCurSlot->mValueSub.mSubmaster != n) return;
    if (Hot().mCurrentValue == target && !mLiveDynamic.IsMoving()) return;
    if (ratio == 0) {
        Hot().mMoveFlags |= kMoveHeldBySub;
        CommandMotor(Hot().mCurrentValue, 0);
        return;
    }
    Hot().mMoveFlags &= ~kMoveHeldBySub;
    Hot().mDelayRemaining =
        static_cast<std::int32_t>(static_cast<std::int64_t>(Hot().mDelayRemaining) * 1024 / ratio);
    Hot().mFadeRemaining =
        static_cast<std::int32_t>(static_cast<std::int64_t>(Hot().mFadeRemaining) * 1024 / ratio);
    Hot().mTarget = target;
    ComputeTimedMoveDelta();
    if (mLiveDynamic.mKind != DynamicState::kNone && mLiveDynamic.mRateSub == n) AdjustDynamRate(n);
    if (Hot().mDelayRemaining <= 0)
        CommandMotor(static_cast<std::uint16_t>(target),
                     static_cast<std::uint32_t>(Hot().mFadeRemaining / 10));
    if (Hot().mStep == 0) Hot().mStep = 1;
}

void LParam::EmergencyClearIndependent() {
    for (int i = 0; i < kStackSlots && mSlots.Made(i); ++i) {
        mSlots[i].mValueSub.mSubmaster = 0;
        mSlots[i].mDynamicSub.mSubmaster = 0;
    }
}

void LParam::ManualCmdClear() {
    Hot().mCurSlot->mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
    Hot().mIgnoreDynamic = 0;
    if (mFixture) mFixture->mEffectsPaused = 0;
    Hot().mCurSlot->mCue = 0;
    StackManualCmd();
    LParamSubmasterState& slot = *Hot().mCurSlot;
    if (CurrentMsg::mSubmasterInfo.mSubmaster != 0 || slot.mValueSub.mInfo == 0) {
        slot.mValueSub = {};
        slot.mDynamicSub = {};
    }
    slot.mPalette = 0;
    slot.mPreset = 0;
    slot.mPresetDynamic = 0;
}

void LParam::SetupEffectParamMove(std::uint16_t goal, std::uint16_t time) {
    StackSubmStart(0);
    LParamSubmasterState& slot = *Hot().mCurSlot;
    if (slot.mDynamic.mKind != DynamicState::kNone) {
        slot.mDynamic.mKind = DynamicState::kNone;
        slot.mPresetDynamic = 0;
        slot.mPreset = 0;
        slot.mPalette = 0;
        slot.mDynamic.mOffset = 0;
        Hot().mStatusFlags |= kStatusDynamic;
    }
    SetupMove(goal, kNoTime, time, CurrentMsg::mTimingState);
    if (IsSlotLive()) mLastCue = 0;
    slot.mCue = 0;
    slot.mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
    slot.mValueSub = CurrentMsg::mSubmasterInfo;
    slot.mDynamicSub = CurrentMsg::mSubmasterInfo;
    StackSubmFinish(0);
}

void LParam::StoreEffectNullState() {
    const std::uint8_t n = CurrentMsg::mSubmasterInfo.mSubmaster;
    const std::uint8_t p = PositionOf(n);
    LParamSubmasterState& slot = mSlots[p];
    std::uint32_t v = p < mStackTop ? slot.mGoal : Hot().mCurrentValue;
    if (IsIntensity()) {
        if (p >= mStackTop) {
            const std::uint8_t level = SubmasterLevel(n);
            if (level >= 1 && level <= 254) v = v * 255 / level;
            v = std::min<std::uint32_t>(v, 255);
        }
        v = (v * 100 + 127) / 255;
    }
    slot.mEffectNullValue = static_cast<std::uint16_t>(v);
}

void LParam::RecallEffectNullState(std::uint16_t time) {
    const SubInfo sub = CurrentMsg::mSubmasterInfo;
    const std::uint8_t p = PositionOf(sub.mSubmaster);
    const std::uint16_t nullValue = mSlots.Peek(p).mEffectNullValue;
    if (IsIntensity()) {
        if (Hot().mCurSlot->mValueSub.mSubmaster == sub.mSubmaster || HtpMarksSubmasterActive(sub.mSubmaster))
            SetupEffectParamMove(nullValue, time);
        return;
    }
    if (mSlots.Peek(p).mValueSub.mSubmaster != sub.mSubmaster) return;
    StackSubmStart(0);
    LParamSubmasterState& slot = *Hot().mCurSlot;
    if (IsSlotLive()) {
        if (!(Hot().mTarget == nullValue && Hot().mCurrentValue == nullValue)) {
            SetupMove(nullValue, kNoTime, time, CurrentMsg::mTimingState);
            mLastCue = 0;
        }
    } else {
        slot.mGoal = nullValue;
    }
    slot.mCue = 0;
    slot.mPreset = 0;
    slot.mPalette = 0;
    slot.mPresetDynamic = 0;
    slot.mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
    slot.mValueSub = sub;
    slot.mDynamicSub = sub;
    StackSubmFinish(0);
}

} // namespace vlum
