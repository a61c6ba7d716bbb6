/*
 * Turns an intensity's owner, level, dynamic and fade into a level per frame for DMX-style output
 * and, with motor feedback on, into motor commands. The level comes from one of three modes in
 * mSubMode: manual, LTP with a single owning submaster, or HTP, where the controller behind mHtp
 * picks the winning slot. Event methods change the mode, the current slot and the move;
 * ExecuteIntenMove then steps the result once per call and decides whether to write it. Setting
 * mLastOutput to -1 is how the other methods force that next write. After a controller change, the
 * slot's mValueSub is refreshed from ComputeSubmasterInfo so the two agree on the owner.
 */
#include "luminaire/Intensity.h"

#include "luminaire/Console.h"
#include "luminaire/CurrentMsg.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Fixture.h"
#include "luminaire/Submaster.h"

#include <algorithm>
#include <cstring>

namespace vlum {

namespace {

// Splits the controller's packed word, low byte first: 0x0105 gives 5 and 1.
SubInfo ToSubInfo(std::uint16_t info) {
    return SubInfo{static_cast<std::uint8_t>(info & 0xFF), static_cast<std::uint8_t>(info >> 8)};
}

// A range test, so it relies on the wave kinds standing side by side in the enumeration, from
// kRock to kTriangle.
bool IsWaveKind(std::uint8_t kind) {
    return kind >= DynamicState::kRock && kind <= DynamicState::kTriangle;
}

} // namespace

// Levels run from 0 to 255, so an mLastOutput of -1 matches none of them and the first frame that
// may write does so.
Intensity::Intensity(Fixture* fixture, std::uint8_t blind)
    : LParam(0, 1, 0, 255, fixture, 1), mHtp(nullptr), mDimmerCurve(nullptr), mLastOutput(-1),
      mSubMode(kManual), mLevelCode(-1), mHoldOff(0), mCurveReceived(0), mDownDelay(kNoTime),
      mDownTime(kNoTime), mDownTimeFlag(0), mGrandmasterConsole(Console::mPrimaryConsole),
      mMakesHtp(blind ? 0 : 1) {
    mRateDivisor = 1;
}

Intensity::~Intensity() {
    // A blind copy shares the live intensity's curve and controller.
    if (!IsBlindFixture()) {
        delete[] mDimmerCurve;
        delete mHtp;
    }
}

// An intensity without a fixture counts as live, so its destructor frees the curve and the
// controller.
bool Intensity::IsBlindFixture() const {
    return mFixture != nullptr && mFixture->mBlind != 0;
}

bool Intensity::LtpSetting() {
    return (Console::mSystemSettings & 1) != 0;
}

// The owner is read from the current slot at each call, so the result follows both a moved fader
// and a change of owner.
std::uint8_t Intensity::ValueSubmasterLevel() const {
    return SubmasterLevel(Hot().mCurSlot->mValueSub.mSubmaster);
}

bool Intensity::HtpMarksSubmasterActive(std::uint8_t submaster) const {
    return mSubMode == kHtp && mHtp != nullptr && mHtp->IsActive(submaster);
}

// Fills the table with the identity curve, so level n comes out as n. An existing buffer is
// reused, which keeps pointers shared with a blind copy valid.
void Intensity::InitDimmerCurve() {
    if (mDimmerCurve == nullptr) mDimmerCurve = new std::uint8_t[256];
    for (int i = 0; i < 256; ++i) mDimmerCurve[i] = static_cast<std::uint8_t>(i);
}

// The table must hold 256 bytes, one per level; null leaves the present curve in place. The bytes
// are copied, so the caller keeps its buffer.
void Intensity::ChangeDimmerCurve(const std::uint8_t* table) {
    if (table == nullptr) return;
    if (mDimmerCurve == nullptr) mDimmerCurve = new std::uint8_t[256];
    std::memcpy(mDimmerCurve, table, 256);
    mCurveReceived = 1;
}

void Intensity::ExecuteIntenMove(std::uint8_t& darkCount, std::uint8_t output) {
    // True for a single frame, the one in which the count reaches zero. From 4, three frames leave
    // 3, 2 and 1, and the fourth sets it.
    bool holdOffExpired = false;
    if (mHoldOff != 0) {
        --mHoldOff;
        holdOffExpired = mHoldOff == 0;
    }

    if (mSubMode == kHtp && mHtp != nullptr) {
        HtpCtrl& htp = *mHtp;
        // The controller's pending bits are moved over and cleared, so each one is reported once.
        Hot().mStatusFlags |= htp.mPendingStatus;
        htp.mPendingStatus = 0;
        if (htp.mFadingMask != 0) {
            const std::uint32_t before = htp.mFadingMask;
            const std::uint8_t v = htp.ExecSubFades();
            // The fades have already been stepped above; a grabbed or highlighted intensity lets
            // them run on but does not show their level.
            if (!mGrabbed && !Hot().mHighlightActive) {
                Hot().mCurrentValue = v;
                // During a fade the 16-bit output can change while the 8-bit level stays the same,
                // so comparing levels would miss steps. This forces a write.
                mLastOutput = -1;
            }
            // A fade that ends can change what the slot should show even if the winner stays,
            // hence the comparison of the whole mask.
            if (htp.mTopSub != htp.mPrevTopSub || htp.mFadingMask != before) UpdateCurStateWithHighSub(1);
            if (htp.Winner() == nullptr) darkCount = kDarkStart;
        } else if (!mGrabbed) {
            // With no fade running, the previous winner catches up here, so the motor code below
            // does not see the same change again in later frames.
            htp.mPrevTopSub = htp.mTopSub;
            const std::uint16_t v = Hot().mHighlightActive ? mSlots.Peek(kHighlightSlot).mGoal : htp.mHighest;
            if (v != Hot().mCurrentValue) {
                Hot().mCurrentValue = v;
                mLastOutput = -1;
            }
        }
        // The adjustment works on an int, so a result outside 0 to 255 survives until the clamp
        // instead of wrapping in 16 bits.
        int value = Hot().mCurrentValue;
        CalcIFCBValue(value);
        Hot().mCurrentValue = static_cast<std::uint16_t>(std::clamp(value, 0, 255));
    } else {
        // When this branch is taken, the move is not stepped in this frame. If the hold-off ends
        // but the move is frozen, held or still in its delay, control falls to the next branch and
        // the step runs at once.
        if (holdOffExpired && !(Hot().mMoveFlags & (kMoveFrozen | kMoveHeldBySub)) &&
            Hot().mDelayRemaining == 0) {
            // The fader moved under a fading output: tell the device again
            // where the move goes; the normal step waits for the next frame.
            if (Hot().mFadeRemaining != 0 && GrandmasterLevel() != 0 &&
                (mSubMode != kLtp || ValueSubmasterLevel() == 0)) {
                if (mLiveDynamic.mKind != DynamicState::kNone || (Hot().mMoveFlags & kMoveDynamic)) {
                    mOutputMode = 2;
                    CommandMotor(Hot().mCurrentValue, 0);
                } else {
                    // The remaining fade is divided by ten to get hundredths: 2500 is sent as 250.
                    CommandMotor(Hot().mCurSlot->mGoal,
                                 static_cast<std::uint32_t>(Hot().mFadeRemaining / 10));
                }
            }
        } else if (mHoldOff == 0) {
            ExecuteMove();
            // A goal above zero, or a level code of -1, cancels the dark countdown. Otherwise it
            // runs one step per frame, once the level has really reached zero.
            if (Hot().mCurSlot->mGoal != 0 || mLevelCode == -1) {
                darkCount = 0;
            } else if (Hot().mCurrentValue == 0) {
                if (Hot().mCurSlot->mDynamic.mKind != DynamicState::kNone) StopDynamic(1);
                if (darkCount > 0) --darkCount;
            }
            // A running dynamic moves the level all the time, so the output is rewritten every
            // frame and the motor follows with no fade time.
            if (mLiveDynamic.mKind != DynamicState::kNone) {
                mLastOutput = -1;
                if (mMotorFeedback) {
                    mOutputMode = 2;
                    CommandMotor(Hot().mCurrentValue, 0);
                }
            }
        }
    }

    if (mMotorFeedback && mSubMode == kHtp && mHtp != nullptr) {
        const bool winnerChanged = mHtp->mTopSub != mHtp->mPrevTopSub;
        // The hold-off test keeps a dynamic from sending the motor new commands while a fader
        // movement is still being held.
        const bool winnerDynamic =
            mHoldOff == 0 && mHtp->Winner() != nullptr && (mHtp->mDynamicMask & HtpCtrl::Bit(mHtp->mTopSub));
        if (winnerChanged || holdOffExpired || winnerDynamic) {
            std::uint8_t level;
            std::uint32_t hundredths;
            mOutputMode = mHtp->GetHighest(level, hundredths);
            // If the hold-off ends with no time left and the same winner, the motor already has
            // this level from the fader movement, so nothing is sent again.
            if (!(holdOffExpired && hundredths == 0 && !winnerChanged)) CommandMotor(level, hundredths);
        }
    }

    // With output at 0, mLastOutput stays as it was, so the change is still pending for a later
    // call that may write.
    if (output && Hot().mCurrentValue != mLastOutput) {
        mLastOutput = Hot().mCurrentValue;
        DoOutput();
    }
}

// Read off ExecuteIntenMove: only its plain branch, at rest, with nothing to
// count down and nothing new to write.
bool Intensity::IntenMoveSettled(std::uint8_t darkCount) const {
    if (mHoldOff != 0 || (mSubMode == kHtp && mHtp != nullptr) || mMotorFeedback) return false;
    if (!IsSettled() || darkCount != 0 || mLiveDynamic.mKind != DynamicState::kNone) return false;
    const LParamSubmasterState& slot = *Hot().mCurSlot;
    // In this state ExecuteIntenMove would still stop the slot's dynamic, so the intensity is not
    // yet settled.
    if (slot.mGoal == 0 && mLevelCode != -1 && Hot().mCurrentValue == 0 &&
        slot.mDynamic.mKind != DynamicState::kNone)
        return false;
    return Hot().mCurrentValue == mLastOutput;
}

// Scaling comes before the curve, and each division rounds down. Level 200 with the grandmaster at
// 128 gives 100; in LTP a submaster at 128 then gives 50, and the curve is read at 50. HTP skips
// the submaster factor because its slots carry their own master level.
std::uint8_t Intensity::GetCurvedVal() {
    std::uint32_t v = Hot().mCurrentValue;
    const std::uint32_t g = GrandmasterLevel();
    if (g != 255) v = v * g / 255;
    if (mSubMode == kLtp) v = v * ValueSubmasterLevel() / 255;
    return Curve(v);
}

std::uint16_t Intensity::GetCurvedVal16() {
    // Outside an HTP fade there is no fraction to show, so the 8-bit result moves to the high byte
    // and the low byte is zero.
    if (!(mSubMode == kHtp && mHtp != nullptr && mHtp->mFadingMask != 0 && !Hot().mHighlightActive))
        return static_cast<std::uint16_t>(GetCurvedVal() * 256);
    // Dividing 16.16 by 256 leaves 8.8: a level of 100.5 becomes 25728, that is 100 * 256 + 128.
    std::uint32_t v = mHtp->GetCurrentPrecise() / 256;
    const std::uint32_t g = GrandmasterLevel();
    if (g < 255) v = v * g / 255;
    v = std::min<std::uint32_t>(v, 0xFFFF);
    const unsigned i = std::min<unsigned>(v / 256, 255);
    const std::uint32_t c = Curve(i);
    // Where the curve leaves this level unchanged, the fraction passes through as it is.
    if (c == i) return static_cast<std::uint16_t>(v);
    // Spread the fraction over the curve's slope just below this level.
    const std::uint32_t f = v % 256;
    // The rise is taken over ten levels, which is why the fraction is later divided by 10. Below
    // level 10 there are not ten levels beneath, so the rise from 0 to 10 stands in.
    const std::int32_t s = i >= 10 ? Curve(i) - Curve(i - 10) : Curve(10) - Curve(0);
    if (s <= 0) return static_cast<std::uint16_t>(c * 256);
    // With Curve(100) = 80, Curve(90) = 70 and a fraction of 128, this gives 80 * 256 + 10 * 128 /
    // 10 = 20608. The product is at most 255 * 255, so the modulo does not alter it.
    const std::uint32_t result = c * 256 + ((static_cast<std::uint32_t>(s) * f) % 65536) / 10;
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(result, 65535));
}

// Ignores the current level and the submaster: it answers what a given percentage of the
// grandmaster would put out. Percentages above 100 count as 100, and a full grandmaster at 50
// reads the curve at 127.
std::uint8_t Intensity::GetCurvedOutput(std::uint16_t percent) {
    return Curve(static_cast<unsigned>(GrandmasterLevel()) * std::min<unsigned>(percent, 100) / 100);
}

void Intensity::ClearSourceInfo() {
    // On this path just the message's submaster is released, and the intensity turns manual if no
    // other submaster is left as owner.
    if (gCorruptStreamData) {
        if (mHtp) {
            const std::uint8_t n = CurrentMsg::mSubmasterInfo.mSubmaster;
            if (n != 0) mHtp->ClearSubmaster(n, 0);
            Hot().mCurSlot->mValueSub = ToSubInfo(mHtp->ComputeSubmasterInfo());
        } else {
            Hot().mCurSlot->mValueSub = {};
        }
        if (Hot().mCurSlot->mValueSub.mSubmaster == 0) {
            mSubMode = kManual;
            mLastOutput = -1;
        }
        return;
    }
    if (mSubMode == kHtp && mHtp) {
        // The winning level and its remaining time must be read before the slots are cleared
        // below; they become an ordinary move that carries the fade on. The limit of 0x3FFF keeps
        // the time out of the 0x4000 bit joined to it.
        const std::uint16_t goal = mHtp->mHighest;
        Hot().mCurSlot->mGoal = goal;
        const HtpSlot* w = mHtp->Winner();
        const std::int32_t hundredths = w ? std::min<std::int32_t>(w->mFadeRemaining / 10, 0x3FFF) : 0;
        SetupMove(goal, kNoTime, static_cast<std::uint16_t>(0x4000 | hundredths), 0);
    }
    if (mHtp)
        for (int n = 1; n <= kSubmasterCount; ++n) mHtp->ClearSubmaster(static_cast<std::uint8_t>(n), 0);
    mSubMode = kManual;
    mLastOutput = -1;
    LParam::ClearSourceInfo();
}

void Intensity::SwitchToManual() {
    if (mSubMode == kManual) return;
    StackManualCmd();
    // Read after StackManualCmd, so the decision rests on the slot that is current after that
    // call.
    const SubInfo info = Hot().mCurSlot->mValueSub;
    if (info.mInfo == 1 && info.mSubmaster != 0) {
        // ManualAssign leaves the mode at LTP or HTP, so manual has to be set again after it.
        ManualAssign(static_cast<std::uint8_t>(CurrentMsg::mSource), info);
        mSubMode = kManual;
        mLastOutput = -1;
        return;
    }
    if (info.mInfo == 0) {
        Hot().mCurSlot->mValueSub.mSubmaster = 0;
        Hot().mCurSlot->mDynamicSub.mSubmaster = 0;
    }
    if (mSubMode == kHtp && mHtp) mHtp->HaltFades();
    mSubMode = kManual;
    mLastOutput = -1;
}

// Copies the winning slot's dynamic, and on request its times, into the current slot and raises
// status flags for what differs. Up times belong to the slot, down times to the intensity itself.
void Intensity::TakeWinnerState(const HtpSlot& w, std::uint8_t takeTimes) {
    LParamSubmasterState& slot = *Hot().mCurSlot;
    DynamicState& sd = slot.mDynamic;
    const DynamicState& wd = w.mDynamic;
    const bool sameSimple =
        sd.mKind == wd.mKind && !IsWaveKind(sd.mKind) && sd.mRate == wd.mRate && sd.mBaseRate == wd.mBaseRate;
    // The comparison must come before the copy below, after which both sides would be equal. Wave
    // kinds are also compared by size, orientation, shape and effective rate.
    bool changed = (sd.mKind == DynamicState::kNone && wd.mKind != DynamicState::kNone) ||
                   sd.mKind != wd.mKind || sd.mRate != wd.mRate || sd.mBaseRate != wd.mBaseRate;
    if (IsWaveKind(sd.mKind) && sd.mKind == wd.mKind)
        changed = changed || sd.mSize != wd.mSize || sd.mBaseSize != wd.mBaseSize ||
                  sd.mOrientation != wd.mOrientation || sd.mShape != wd.mShape ||
                  sd.mEffectiveRate != wd.mEffectiveRate;
    if (!((sd.mKind == DynamicState::kNone && wd.mKind == DynamicState::kNone) || sameSimple)) sd = wd;
    if (changed) Hot().mStatusFlags |= kStatusDynamic;
    mLiveDynamic = sd;

    if (!takeTimes) return;
    if (w.mRawUpTimes.mDelay != slot.mDelay || w.mRawUpTimes.mTime != slot.mTime) {
        slot.mDelay = w.mRawUpTimes.mDelay;
        slot.mTime = w.mRawUpTimes.mTime;
        Hot().mStatusFlags |= kStatusDelay | kStatusTime;
    }
    if (w.mRawDownTimes.mDelay != mDownDelay || w.mRawDownTimes.mTime != mDownTime) {
        mDownDelay = w.mRawDownTimes.mDelay;
        mDownTime = w.mRawDownTimes.mTime;
        Hot().mStatusFlags |= kStatusExtra;
    }
}

void Intensity::UpdateCurStateWithHighSub(std::uint8_t takeTimes) {
    HtpCtrl* htp = Htp();
    if (htp == nullptr) return;
    StackSubmStartHighlight();
    LParamSubmasterState& slot = *Hot().mCurSlot;
    slot.mValueSub = ToSubInfo(htp->ComputeSubmasterInfo());
    // The owner is updated first because this test depends on it. While that submaster crossfades,
    // the slot keeps its cue, preset, dynamic and times.
    if (!SubmasterCrossfades(slot.mValueSub.mSubmaster)) {
        if (const HtpSlot* w = htp->Winner()) {
            slot.mCue = w->mCue;
            mLastCue = w->mCue;
            slot.mPresetDynamic = (htp->mPresetDynamicMask & HtpCtrl::Bit(htp->mTopSub)) ? 1 : 0;
            slot.mPreset = w->mPreset;
            TakeWinnerState(*w, takeTimes);
        }
    }
    StackSubmFinishHighlight();
}

std::uint16_t Intensity::GetValueWithoutDynamic() {
    if (mLiveDynamic.mOffset == 0) return Hot().mCurrentValue;
    std::int32_t v;
    // At a limit the sum may have been cut off, so subtracting would give a wrong base. A goal of
    // 250 with an offset of 20 shows 255, and 255 - 20 would give 235; the goal is used instead.
    if (Hot().mCurrentValue != mLowerLimit && Hot().mCurrentValue != mUpperLimit)
        v = Hot().mCurrentValue - mLiveDynamic.mOffset;
    else if (mSubMode == kHtp && mHtp)
        v = mHtp->Winner() ? mHtp->GetValueWithoutDynamic() : Hot().mCurSlot->mGoal;
    else
        v = Hot().mCurSlot->mGoal;
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(v, mLowerLimit, mUpperLimit));
}

void Intensity::CommandHighest() {
    if (!mMotorFeedback || !HasHtp()) return;
    std::uint8_t level = 0;
    std::uint32_t hundredths = 0;
    // A fresh controller has no winner: it reports level 0 at once.
    mOutputMode = mHtp ? mHtp->ComputeHighest(level, hundredths) : 1;
    CommandMotor(level, hundredths);
}

// Takes submaster n off this intensity. In HTP the next winner takes over, or the level fades to
// zero and turns manual; in LTP the level fades to zero if the deselect succeeds. released becomes
// 1 when a fade to zero was set up.
void Intensity::RecallInactiveCue(std::uint8_t n, std::uint16_t time, std::uint8_t& released) {
    released = 0;
    LParamSubmasterState* slot = Hot().mCurSlot;
    if (n == slot->mValueSub.mSubmaster) {
        // SwitchToManual reads a 1 here as a submaster to assign the level to; 0 makes it drop the
        // submaster.
        slot->mValueSub.mInfo = 0;
        slot->mDynamicSub.mInfo = 0;
    }

    if (!LtpSetting()) {
        if (!HasHtp()) return;
        HtpCtrl& htp = *Htp();
        std::uint8_t level;
        std::uint32_t hundredths;
        htp.ComputeHighest(level, hundredths);
        StackSubmStart(0);
        // Taken before the slot is cleared, so that the next winner can start from the level that
        // was showing.
        const std::uint16_t remembered = htp.mHighest;
        htp.ClearSubmaster(n, 1);
        htp.ComputeHighest(level, hundredths);
        // Steps down the stack until some submaster wins or the bottom slot is reached. mCurSlot
        // has to move together with mStackTop.
        while (htp.Winner() == nullptr && mStackTop > 0) {
            --mStackTop;
            Hot().mCurSlot = &mSlots[mStackTop];
            htp.ComputeHighest(level, hundredths);
        }
        slot = Hot().mCurSlot;
        if (const HtpSlot* w = htp.Winner()) {
            if (StackIsCmdLive()) {
                slot->mPresetDynamic = (htp.mPresetDynamicMask & HtpCtrl::Bit(htp.mTopSub)) ? 1 : 0;
                slot->mPreset = w->mPreset;
                slot->mCue = w->mCue;
                if (!(htp.mZeroPendingMask & HtpCtrl::Bit(htp.mTopSub))) {
                    htp.mStartLevel = remembered;
                    TakeWinnerState(*w, 1);
                    const std::int16_t goal =
                        w->mGoal != 0 ? static_cast<std::int16_t>(w->mGoal) : w->mLevelCode;
                    Hot().mCurrentValue =
                        htp.StartCueFade(htp.mTopSub, goal, TimeStruct{mDownDelay, mDownTime}, slot->mPreset,
                                         slot->mCue, slot);
                }
            }
        } else if (mSubMode != kManual) {
            slot->mDynamic.mKind = DynamicState::kNone;
            released = 1;
            mLevelCode = -1;
            slot->mCue = 0;
            slot->mPreset = 0;
            mLastCue = 0;
            // 240 is never a goal here, so the move is not skipped as a repeat.
            mLastGoal = 240;
            SetupMove(0, kNoTime, time, 0);
            mLastGoal = 240;
            SwitchToManual();
        }
        Hot().mCurSlot->mValueSub = ToSubInfo(htp.ComputeSubmasterInfo());
        CommandHighest();
        StackSubmFinish(0);
        return;
    }

    if (StackSubmDeselect(n, kNoPendingClear, 0)) {
        slot = Hot().mCurSlot;
        slot->mCue = 0;
        slot->mPreset = 0;
        slot->mValueSub = {};
        slot->mDynamicSub = {};
        // Without an owner, GetCurvedVal no longer scales by this submaster, so its factor is
        // folded into the level to avoid a jump: 200 with the submaster at 128 goes on from 100.
        if (!Hot().mHighlightActive)
            Hot().mCurrentValue = static_cast<std::uint16_t>(Hot().mCurrentValue * SubmasterLevel(n) / 255);
        slot->mGoal = 0;
        mLevelCode = 0;
        slot->mDynamic.mKind = DynamicState::kNone;
        released = 1;
        mSubMode = kLtp;
        mLastOutput = -1;
        SetupMove(0, kNoTime, time, CurrentMsg::mTimingState);
    }
}

// The slot's goal must be set before the call, since it decides the direction. An equal level
// counts as rising and uses the up times.
void Intensity::DoLtpSubmasterMove(TimeStruct down, TimeStruct up) {
    mSubMode = kLtp;
    mLastOutput = -1;
    const bool falling = Hot().mCurSlot->mGoal < Hot().mCurrentValue;
    const TimeStruct& t = falling ? down : up;
    SetupMove(Hot().mCurSlot->mGoal, t.mDelay, t.mTime, CurrentMsg::mTimingState);
}

void Intensity::ChangeIndependent(std::uint8_t console, SubInfo) {
    Hot().mCurSlot->mSourceConsole = console;
    Hot().mCurSlot->mValueSub = mHtp ? ToSubInfo(mHtp->ComputeSubmasterInfo()) : SubInfo{};
}

void Intensity::ManualAssign(std::uint8_t console, SubInfo info) {
    mStatusChanged = 0;
    LParamSubmasterState& slot = *Hot().mCurSlot;
    slot.mSourceConsole = console;
    if (LtpSetting() || !HasHtp()) {
        mSubMode = kLtp;
        mLastOutput = -1;
        slot.mValueSub = info;
        slot.mDynamicSub = info;
        if (slot.mDynamic.mKind != DynamicState::kNone) slot.mDynamic.mRateSub = info.mSubmaster;
        if (mMotorFeedback) CommandMotor(slot.mGoal, kNoTime);
        return;
    }
    // The controller receives this slot below, so the dynamic that is really running is put into
    // it first.
    slot.mDynamic = mLiveDynamic;
    HtpCtrl& htp = *Htp();
    // From manual, the fade's start is the level now showing; in the other modes it is left for
    // the controller to find.
    if (mSubMode == kManual) {
        htp.mStartLevel = Hot().mCurrentValue;
        mSubMode = kHtp;
        mLastOutput = -1;
    } else {
        htp.mStartLevel = HtpCtrl::kStartUnknown;
    }
    htp.ManualAssign(info.mSubmaster, slot.mPreset, slot.mCue, &slot);
    slot.mValueSub = ToSubInfo(htp.ComputeSubmasterInfo());
    if (slot.mDynamic.mKind != DynamicState::kNone) {
        slot.mDynamic.mRateSub = info.mSubmaster;
        slot.mDynamicSub = info;
    }
    CommandHighest();
}

void Intensity::FreezeSubmaster(std::uint8_t n, std::uint8_t freeze) {
    Hot().mCurSlot->mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
    if (!HasHtp()) return;
    // A fresh controller holds no submaster to freeze.
    if (mHtp) mHtp->FreezeSubmaster(n, freeze);
    if (n == Hot().mCurSlot->mValueSub.mSubmaster) CommandHighest();
}

void Intensity::AdjustSubFader(std::uint8_t n) {
    if (Hot().mHighlightActive) return;
    mStatusChanged = 0;
    Hot().mCurSlot->mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
    // Noted before the controller is evaluated, because a new winner replaces mValueSub further
    // down.
    const bool valueSub = n == Hot().mCurSlot->mValueSub.mSubmaster;
    if (LtpSetting() || !HasHtp()) {
        if (!valueSub) return;
        mSubMode = kLtp;
        mLastOutput = -1;
        Hot().mStatusFlags |= kStatusSource;
        if (mMotorFeedback) {
            // The motor follows the fader at once with no fade time. The hold-off then waits four
            // frames before ExecuteIntenMove tells it again where the move goes.
            mOutputMode = 2;
            CommandMotor(Hot().mCurrentValue, 0);
            mHoldOff = 4;
        }
        return;
    }
    // A fresh controller holds no submaster whose fader could move it.
    if (mHtp == nullptr || !mHtp->AdjustSubFader(n)) return;
    std::uint8_t level;
    std::uint32_t hundredths;
    // ComputeHighest can replace mTopSub, so the old winner is kept for the comparison.
    const std::uint8_t before = mHtp->mTopSub;
    const std::uint8_t result = mHtp->ComputeHighest(level, hundredths);
    const bool winnerChanged = mHtp->mTopSub != before;
    if (winnerChanged || mSubMode != kHtp) {
        mSubMode = kHtp;
        mLastOutput = -1;
        UpdateCurStateWithHighSub(1);
    }
    if (!mMotorFeedback) return;
    if (valueSub) {
        mHoldOff = 4;
        mOutputMode = 2;
        CommandMotor(mHtp->mHighest, 0);
    } else if (winnerChanged) {
        mOutputMode = result;
        CommandMotor(level, hundredths);
    }
}

void Intensity::AdjustGrandmaster(std::uint16_t console) {
    mGrandmasterConsole = console;
    if (!LtpSetting() && mHtp) {
        std::uint8_t level;
        std::uint32_t hundredths;
        const std::uint8_t before = mHtp->mTopSub;
        mHtp->ComputeHighest(level, hundredths);
        if (mSubMode == kHtp && mHtp->mTopSub != before)
            Hot().mCurSlot->mValueSub = ToSubInfo(mHtp->ComputeSubmasterInfo());
    }
    if (mMotorFeedback) {
        mOutputMode = 2;
        CommandMotor(mSubMode == kHtp && mHtp ? mHtp->mHighest : Hot().mCurrentValue, 0);
    }
    Hot().mStatusFlags |= kStatusSource;
    // Written directly, because the grandmaster is applied in the curve step and mCurrentValue
    // does not change; the comparison in ExecuteIntenMove would see nothing new.
    DoOutput();
}

void Intensity::SetupEffectParamMove(std::uint16_t level, std::uint16_t time) {
    mStatusChanged = 0;
    StackSubmStart(0);
    LParamSubmasterState& slot = *Hot().mCurSlot;
    slot.mDelay = kNoTime;
    slot.mTime = time;
    mDownDelay = kNoTime;
    mDownTime = time;
    if (slot.mDynamic.mKind != DynamicState::kNone) {
        // The preset is dropped here if the dynamic came from it; a preset that did not supply the
        // dynamic stays in the slot.
        if (slot.mPresetDynamic) {
            slot.mPresetDynamic = 0;
            slot.mPreset = 0;
        }
        slot.mDynamic.mKind = DynamicState::kNone;
        slot.mPalette = 0;
        slot.mDynamic.mOffset = 0;
        mLiveDynamic.mKind = DynamicState::kNone;
        mLiveDynamic.mOffset = 0;
        Hot().mStatusFlags |= kStatusDynamic;
    }

    std::int16_t asked;
    // With the top bit set, the low byte is a signed level code: 0x80FE gives -2. A plain 0
    // becomes code -2 too, and other values are percentages.
    if (level & 0x8000) {
        mLevelCode = static_cast<std::int8_t>(level & 0xFF);
        slot.mGoal = 0;
        asked = mLevelCode;
    } else if (level == 0) {
        mLevelCode = -2;
        slot.mGoal = 0;
        asked = -2;
    } else {
        mLevelCode = -1;
        // Percent times 2.55, rounded to nearest in whole numbers: 50 gives 2560 / 20 = 128 and 1
        // gives 61 / 20 = 3. From 100 up the result is 255.
        slot.mGoal = level >= 100 ? 255 : static_cast<std::uint16_t>((level * 51 + 10) / 20);
        asked = static_cast<std::int16_t>(slot.mGoal);
    }

    if (LtpSetting() || !HasHtp()) {
        mSubMode = kLtp;
        mLastOutput = -1;
        const bool falling = slot.mGoal < Hot().mCurrentValue;
        SetupMove(slot.mGoal, falling ? mDownDelay : slot.mDelay, falling ? mDownTime : slot.mTime,
                  CurrentMsg::mTimingState);
    } else {
        HtpCtrl& htp = *Htp();
        if (mSubMode != kHtp) {
            htp.mStartLevel = Hot().mCurrentValue;
            mSubMode = kHtp;
            mLastOutput = -1;
        } else {
            htp.mStartLevel = HtpCtrl::kStartUnknown;
        }
        const std::uint8_t result = htp.StartCueFade(CurrentMsg::mSubmasterInfo.mSubmaster, asked,
                                                     TimeStruct{mDownDelay, mDownTime}, 0, 0, &slot);
        if (!Hot().mHighlightActive) Hot().mCurrentValue = result;
        slot.mValueSub = ToSubInfo(htp.ComputeSubmasterInfo());
        // The winner need not be the submaster just started, so cue and preset are taken from the
        // winning slot.
        if (const HtpSlot* w = htp.Winner()) {
            slot.mCue = w->mCue;
            mLastCue = w->mCue;
            slot.mPresetDynamic = (htp.mPresetDynamicMask & HtpCtrl::Bit(htp.mTopSub)) ? 1 : 0;
            slot.mPreset = w->mPreset;
        }
        CommandHighest();
    }
    slot.mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
    StackSubmFinish(0);
}

void Intensity::StopIntenDynamic() {
    // The controller's dynamics stop first, so that CommandHighest below reports a level without
    // them.
    if (!LtpSetting() && mHtp) mHtp->StopDynamic();
    if (mSubMode == kHtp) {
        StopDynamic(0);
        CommandHighest();
    } else {
        StopDynamic(1);
    }
}

void Intensity::DoEmergencyAction(std::uint16_t time) {
    // A time of 0 asks for the default: the owning submaster's down time, or the intensity's own
    // if there is no owner. It is looked up now because SwitchToManual can clear the owner.
    if (time == 0) {
        const Submaster* sub = FindSubmaster(Hot().mCurSlot->mValueSub.mSubmaster);
        time = sub && Hot().mCurSlot->mValueSub.mSubmaster != 0 ? sub->mSubDownTime : mDownTime;
    }
    StopIntenDynamic();
    SetupMove(0, kNoTime, time, 0);
    mLevelCode = -1;
    Hot().mCurSlot->mPalette = 0;
    Hot().mCurSlot->mPreset = 0;
    Hot().mCurSlot->mPresetDynamic = 0;
    SwitchToManual();
}

void Intensity::EmergencySwitchToManual(std::uint8_t level) {
    if (mSubMode == kHtp && mHtp) {
        // Read before SwitchToManual, which can halt the controller's fades; it serves as the
        // fallback if the level without the dynamic is 0.
        const std::uint16_t h = mHtp->mHighest;
        SwitchToManual();
        std::uint16_t v = mHtp->GetValueWithoutDynamic();
        if (v == 0) v = h;
        LParamSubmasterState& slot = *Hot().mCurSlot;
        slot.mGoal = v;
        slot.mDynamic.mKind = DynamicState::kNone;
        slot.mDynamic.mOffset = 0;
        mLiveDynamic.mKind = DynamicState::kNone;
        mLiveDynamic.mOffset = 0;
        // A level of 255 means no scaling; otherwise 128 on a base of 200 gives 100.
        if (level != 255) slot.mGoal = static_cast<std::uint16_t>(level * v / 255);
        SetupImmediateMove(slot.mGoal);
        return;
    }
    SwitchToManual();
    if (level != 255) {
        Hot().mCurSlot->mGoal = static_cast<std::uint16_t>(Hot().mCurSlot->mGoal * level / 255);
        SetupImmediateMove(Hot().mCurSlot->mGoal);
    }
}

void Intensity::ClearIntenTime() {}

void Intensity::InitBlindIntensity(Intensity* live, Fixture* blind) {
    if (live == nullptr) return;
    LParam::InitBlind(live, blind);
    mDownDelay = live->mDownDelay;
    mDownTime = live->mDownTime;
    mDownTimeFlag = live->mDownTimeFlag;
    // The pointer is shared, not copied, which is why the destructor leaves the curve alone for a
    // blind fixture.
    mDimmerCurve = live->mDimmerCurve;
    mLastOutput = live->mLastOutput;
    // Shared with the live intensity, which makes it now if it has not yet:
    // what the blind copy changes is the live one's.
    mHtp = live->Htp();
    mSubMode = live->mSubMode;
    mGrandmasterConsole = live->mGrandmasterConsole;
    mCurveReceived = live->mCurveReceived;
    mLevelCode = live->mLevelCode;
    mHoldOff = live->mHoldOff;
    Hot().mCurSlot->mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
    if (live->mSubMode == kHtp && mHtp) {
        const std::uint16_t level = mHtp->mHighest;
        Hot().mCurSlot->mGoal = level;
        if (!Hot().mHighlightActive) Hot().mCurrentValue = level;
        mLastOutput = -1;
        SetupImmediateMove(level);
    }
    // The copied mode is replaced by manual, so the blind copy's own frame step does not advance
    // the shared controller's fades a second time. With motor feedback off, it also sends the
    // device no motor commands from here.
    mSubMode = kManual;
    mMotorFeedback = 0;
}

} // namespace vlum
