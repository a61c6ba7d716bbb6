/*
 * Takes a parameter from its current value to its goal, at once or through a delay and a fade.
 * TimedMove and ImmediateMove store the goal, unpack the times, bring the slot's dynamic over to
 * the live one and work out the target. GenericExecuteMove then runs once per tick: it counts down
 * the delay, then the fade, and moves mPosition, the 16.16 fixed-point form of the value, toward
 * mTarget. Wherever a timed move starts or is re-based, target and position are set before
 * ComputeTimedMoveDelta is called. SetupPlainJump and SetupScrubMove are shorter ways to the same
 * state.
 */
#include "foundation/VFuncFilter.h"
#include "luminaire/CurrentMsg.h"
#include "luminaire/DmxFixture.h"
#include "luminaire/DmxPort.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Fixture.h"
#include "luminaire/LParam.h"
#include "luminaire/LParamRamp.h"
#include "luminaire/SinTable.h"
#include "luminaire/Submaster.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

namespace vlum {

namespace {

using ramp::AbsDiff;
using ramp::kDeg270;
using ramp::LaneOf;
using ramp::TakePlainLaneCopy;
using ramp::WritePlainLane;
constexpr std::uint32_t kDeg90 = 90u << 16;

} // namespace

// The top two bits of a packed time select its class, the rest is the amount. 0x4064 is 100
// hundredths, so 1000 ms; 0x8003 is 3 seconds, so 3000 ms. The two other classes mean no delay.
std::int32_t DelayToMs(std::uint16_t delay) {
    if (delay == kNoTime) return 0;
    switch (delay & 0xC000) {
    case 0x4000:
        return (delay & 0x3FFF) * 10;
    case 0x8000:
        // Seconds, and the flagged class read as whole seconds of its 13 bits.
        return (delay & 0x1FFF) * 1000;
    default:
        return 0;
    }
}

static_assert(std::is_standard_layout_v<DmxFixture::ParamLane> && offsetof(DmxFixture::ParamLane, mHot) == 0,
              "a lane's fields lead it");

// Has to run whenever the slot, the goal or the live dynamic is about to change: it takes away the
// copy a lane holds of the parameter, or counts a stir on the fixture where there is no lane.
// Without a fixture there is nobody to tell.
void LParam::MarkMoved() {
    if (!mFixture) return;
    if (DmxFixture::ParamLane* lane = LaneOf(*this))
        lane->mQuietSlot = nullptr;
    else
        ++mFixture->mStirs;
    NoteFixtureMoved();
}

// Tells the fixture but leaves the lane's copy and the stir count as they are, unlike MarkMoved.
void LParam::MarkTimingMoved() {
    if (!mFixture) return;
    NoteFixtureMoved();
}

// Scales a packed time by the submaster rate ratio (1024 = 1.0). Every
// result stays inside its own class: a seconds value too large for the
// class saturates rather than spilling into the flag bit, and a flagged
// time is scaled on its 13-bit value and keeps its S-curve flag.
std::uint16_t LParam::RescaleTime(std::uint16_t t) const {
    const std::uint32_t ratio = CurrentMsg::mSubmasterRateRatio;
    // A ratio of 0 would divide by zero below, so it leaves the time as it is.
    if (t == kNoTime || ratio == 0) return t;
    const std::uint32_t cls = t & 0xC000u;
    if (cls == 0xC000u) {
        // This class holds a rate and not a duration, so it is multiplied where the others are
        // divided: at ratio 2048 a rate of 100 becomes 200, while a time of 100 becomes 50.
        const std::uint32_t r = ratio * (t & 0x3FFFu) / 1024u;
        return static_cast<std::uint16_t>(r < 0x4000u ? 0xC000u | r : 0xFFFFu);
    }
    if (cls == 0x8000u) {
        const bool flagged = (t & 0x2000u) != 0;
        const std::uint32_t r = (t & 0x1FFFu) * 1024u / ratio;
        if (!flagged) return static_cast<std::uint16_t>(0x8000u | std::min(r, 0x1FFFu));
        if (r <= 0x1FFFu) return static_cast<std::uint16_t>(0xA000u | r);
        // A flagged value counts hundredths. Past 13 bits it turns into plain whole seconds and
        // the flag is gone: 8191 at ratio 512 gives 16382, which becomes 163 seconds, 0x80A3.
        return static_cast<std::uint16_t>(0x8000u | std::min(r / 100u, 0x1FFFu));
    }
    const std::uint32_t r = (t & 0x3FFFu) * 1024u / ratio;
    if (r < 0x4000u) return static_cast<std::uint16_t>(cls | r);
    // Hundredths too large for 14 bits go over to the seconds class in the same way: 16383 at
    // ratio 512 gives 32766, which becomes 327 seconds.
    if (cls == 0x4000u) return static_cast<std::uint16_t>(0x8000u | std::min(r / 100u, 0x1FFFu));
    return static_cast<std::uint16_t>(cls | 0x3FFFu);
}

// Tells whether the slot's dynamic would play differently from the live one. TimedMove uses the
// answer to recognise a repeated move and to decide whether the live record must be replaced.
bool LParam::DynamicDiffers(const DynamicState& slot, std::uint8_t timingState) const {
    const DynamicState& live = mLiveDynamic;
    if (slot.mKind != live.mKind) return true;
    if (slot.mKind == DynamicState::kNone) return false;
    if (slot.mRate != live.mRate) return true;
    if (slot.IsMoving()) {
        if (slot.mSize != live.mSize || slot.mOrientation != live.mOrientation || slot.mShape != live.mShape)
            return true;
        // State 4 is set by TimedMove when the message's submaster is not the one that set the
        // rate; the effective rates may then differ without counting as a change.
        if (timingState != 4) {
            std::int32_t expected = slot.mEffectiveRate;
            // The live rate is compared with what the current ratio would make of the slot's: a
            // rate of 200 at ratio 2048 is expected to run at 100.
            if (timingState == 2 && CurrentMsg::mSubmasterRateRatio != 0)
                expected = static_cast<std::int32_t>(slot.mRate * 1024LL / CurrentMsg::mSubmasterRateRatio);
            if (live.mEffectiveRate != expected) return true;
        }
    }
    return false;
}

// The slot's dynamic takes over from the live one (or the live one stops):
// a running pan or tilt brakes first, and the dynamic starts only once no
// delay remains.
void LParam::MakeSlotDynamicLive(bool brake) {
    LParamSubmasterState& slot = *Hot().mCurSlot;
    DynamicState& live = mLiveDynamic;
    if (slot.mDynamic.mKind == DynamicState::kNone) {
        slot.mPalette = 0;
        if (slot.mPresetDynamic) {
            slot.mPreset = 0;
            slot.mPresetDynamic = 0;
        }
        live.mBrakeCount = 0;
        // ImmediateMove leaves mMaxStep equal to mUpperLimit, so a parameter last placed by a
        // plain jump is not braked.
        if (brake && mMaxStep != 0 && mMaxStep < mUpperLimit) {
            std::uint32_t count = 0;
            if (IsPanOrTilt() && live.mKind != DynamicState::kSpeed)
                BrakePanTilt(slot.mGoal, count, Hot().mMoveFlags);
            if (live.mKind == DynamicState::kRandom)
                count += static_cast<std::uint32_t>(live.mEffectiveRate / 4);
            if (live.mKind == DynamicState::kRock) {
                const std::int64_t size = static_cast<std::int64_t>(live.mSize) * (mRange > 1024 ? 64 : 1);
                const std::int64_t rate = live.mEffectiveRate;
                const std::int64_t distance = AbsDiff(slot.mGoal, Hot().mCurrentValue);
                // One period covers the swing twice, so the way back to the goal at swing speed
                // takes distance * rate / (2 * size): 50 units at size 200 and rate 100 take 12
                // frames.
                std::int64_t h = size > 0 ? distance * rate / (2 * size) : rate;
                if (rate < h && rate > 100) h = rate;
                // Braking frames are added when they exceed half the way back: with h = 12, a
                // count of 9 gives 21, while a count of 5 leaves 12.
                count = count > h / 2 ? static_cast<std::uint32_t>(h + count) : static_cast<std::uint32_t>(h);
            }
            // Written after BrakePanTilt, which stores its own count in the same field; TimedMove
            // reads the final one to set the fade.
            live.mBrakeCount = static_cast<std::int32_t>(count);
        }
        // Cleared last, because the branches above still choose by the kind that was running.
        live.mKind = DynamicState::kNone;
        live.mOffset = 0;
        slot.mDynamic.mOffset = 0;
        return;
    }
    // During a delay the old dynamic stays live. GenericExecuteMove calls this method again when
    // the delay has run out.
    if (Hot().mDelayRemaining != 0) return;
    // Relies on the order of the kinds: those up to kSpeed2 need the full setup, the later ones
    // run at their rate as it stands.
    if (slot.mDynamic.mKind <= DynamicState::kSpeed2)
        SetupDynamic();
    else
        slot.mDynamic.mEffectiveRate = slot.mDynamic.mRate;
    mLiveDynamic = Hot().mCurSlot->mDynamic;
}

void LParam::SetupMove(std::uint16_t goal, std::uint16_t delay, std::uint16_t time,
                       std::uint8_t timingState) {
    TimedMove(goal, delay, time, timingState, false);
}

// The common body of timed moves. With quiet set, the caller has already marked the parameter
// moved and checked that its slot is live, and it writes the output itself afterwards; no motor
// command is sent from here.
void LParam::TimedMove(std::uint16_t goal, std::uint16_t delay, std::uint16_t time, std::uint8_t timingState,
                       bool quiet) {
    if (!quiet) {
        MarkMoved();
        // A slot under a higher submaster's slot only stores.
        if (!IsSlotLive()) return;
    }
    Hot().mMoveFlags &= ~kMoveHolds;

    switch (timingState) {
    case 0:
        break;
    case 1:
        if (quiet)
            ImmediateMove(goal, true);
        else
            SetupImmediateMove(goal);
        return;
    case 3:
        // State 3 is state 2 with the move held as well: the flag keeps GenericExecuteMove from
        // sending the value on its way until the slot's value submaster is 0.
        Hot().mMoveFlags |= kMoveHeldBySub;
        [[fallthrough]];
    case 2:
        // A current message that is itself immediate overrides the times; otherwise they follow
        // the submaster's rate.
        if (CurrentMsg::mTimingState == 1) {
            delay = kNoTime;
            time = kNoTime;
        } else {
            delay = RescaleTime(delay);
            time = RescaleTime(time);
        }
        break;
    default:
        LogDetail("invalid timing state in move");
        timingState = 0;
        break;
    }

    LParamSubmasterState& slot = *Hot().mCurSlot;
    const std::uint8_t msgSub = CurrentMsg::mSubmasterInfo.mSubmaster;
    // From here on the state serves DynamicDiffers alone; the times have already been rescaled by
    // the original one.
    if (msgSub != 0 && msgSub != slot.mDynamic.mRateSub) timingState = 4;

    bool dynamicChanged = DynamicDiffers(slot.mDynamic, timingState);
    // A crossfading submaster counts as a change even when goal and times repeat, so this branch
    // never reaches the early return below.
    if (SubmasterCrossfades(slot.mDynamicSub.mSubmaster)) {
        ResetIfcbVariables();
        Hot().mIfcbActive = 1;
        IFCBAdjustDynam(slot.mDynamicSub.mSubmaster);
        dynamicChanged = true;
    } else if (!dynamicChanged && goal == mLastGoal && delay == mLastDelay && time == mLastTime) {
        return; // a repeated move does nothing
    }

    // Cleared after the early return, so that a repeated move leaves the one in progress with its
    // braking and curve.
    Hot().mMoveFlags &= ~(kMoveDynamic | kMoveBraking | kMoveToTurn | kMoveSCurve);
    mLastGoal = goal;
    mLastDelay = delay;
    mLastTime = time;
    slot.mGoal = goal;

    // Set before the dynamic is taken over, because MakeSlotDynamicLive looks at it to decide
    // whether the dynamic has to wait.
    Hot().mDelayRemaining = DelayToMs(delay);

    if (dynamicChanged) {
        Hot().mStatusFlags |= kStatusDynamic;
        MakeSlotDynamicLive(true);
    }

    // Needs the live dynamic in place, since its offset enters the target, and comes before the
    // fade is read, since a rate-class time is worked out from the distance to that target.
    ComputeGoalWithDynamic();

    Hot().mFadeRemaining = 0;
    if (time == kNoTime) {
        Hot().mMoveFlags &= ~kMoveTimed;
    } else {
        switch (time & 0xC000) {
        case 0x4000:
            Hot().mFadeRemaining = (time & 0x3FFF) * 10;
            break;
        case 0x8000:
            // The flag turns the amount into hundredths with an S-curve: 0xA064 fades for 1000 ms,
            // whereas 0x8064 fades for 100 seconds.
            if (time & 0x2000) {
                Hot().mFadeRemaining = (time & 0x1FFF) * 10;
                Hot().mMoveFlags |= kMoveSCurve;
            } else {
                Hot().mFadeRemaining = (time & 0x3FFF) * 1000;
            }
            break;
        case 0xC000:
            // A rate gives no duration of its own; the fade follows from how far the value has to
            // travel, so the same time word fades longer over a longer way.
            Hot().mFadeRemaining =
                ramp::RateFadeMs(AbsDiff(Hot().mTarget, Hot().mCurrentValue), time, mRateDivisor);
            break;
        default:
            break;
        }
        Hot().mMoveFlags |= kMoveTimed;
        const int wave = mLiveDynamic.Waveform();
        if (mLiveDynamic.mKind == DynamicState::kRock && (wave == 2 || wave == 4 || wave == 5))
            Hot().mMoveFlags &= ~kMoveTimed;
    }

    if (IsPanOrTilt()) {
        // The rate counts hundredths of a second: at 200, fades from 500 to 2000 ms are replaced
        // by the length left in mBrakeCount, so that 21 frames become 210 ms.
        const std::int32_t rate = mLiveDynamic.mEffectiveRate;
        if (mLiveDynamic.mBrakeCount > 0 && Hot().mFadeRemaining >= (rate / 4) * 10 &&
            Hot().mFadeRemaining <= rate * 10)
            Hot().mFadeRemaining = mLiveDynamic.mBrakeCount * 10;
        else if (mLiveDynamic.mKind == DynamicState::kRock)
            StartPanTiltDynamic(Hot().mMoveFlags);
    }

    if (mLiveDynamic.IsMoving()) Hot().mMoveFlags |= kMoveDynamic;

    // Neither delay nor fade: the value stands on the target at once and no step is computed.
    if (Hot().mFadeRemaining == 0 && Hot().mDelayRemaining == 0) {
        Hot().mCurrentValue = HighlightOr(static_cast<std::uint16_t>(Hot().mTarget));
        // HighlightOr may answer with another value than the target; mPosition is moved along when
        // the two agree.
        if (Hot().mCurrentValue == Hot().mTarget)
            Hot().mPosition = static_cast<std::uint32_t>(Hot().mTarget) << 16;
        if (!quiet) CommandMotor(static_cast<std::uint16_t>(Hot().mTarget), 0);
    } else {
        // A move that still has a delay gets its command from GenericExecuteMove when the delay
        // ends. The motor takes its time in hundredths, hence the division by 10.
        if (!quiet && Hot().mFadeRemaining != 0 && Hot().mDelayRemaining == 0 &&
            !(Hot().mMoveFlags & kMoveHeldBySub))
            CommandMotor(static_cast<std::uint16_t>(Hot().mTarget),
                         static_cast<std::uint32_t>(Hot().mFadeRemaining / 10));
        // The move starts from the whole value, without the fraction an earlier fade may have
        // left, and ComputeTimedMoveDelta comes after that.
        Hot().mPosition = static_cast<std::uint32_t>(Hot().mCurrentValue) << 16;
        ComputeTimedMoveDelta();
    }
}

void LParam::SetupImmediateMove(std::uint16_t goal) {
    ImmediateMove(goal, false);
}

// Puts the parameter on its goal in one go and forgets delay and fade. The quiet form has the same
// terms as in TimedMove: the caller marks, checks the slot and writes the output.
void LParam::ImmediateMove(std::uint16_t goal, bool quiet) {
    if (!quiet) {
        MarkMoved();
        if (!IsSlotLive()) return;
    }
    Hot().mDelayRemaining = 0;
    Hot().mFadeRemaining = 0;
    mLastGoal = goal;
    // Recorded as a move without times, so that TimedMove and SetupPlainJump recognise the same
    // jump when it is repeated.
    mLastDelay = kNoTime;
    mLastTime = kNoTime;
    Hot().mCurSlot->mGoal = goal;
    // No step limit applies to a jump. SetupDynamic below may replace this with the step of a
    // swing that starts here.
    mMaxStep = mUpperLimit;
    Hot().mMoveFlags &= ~(kMoveTimed | kMoveDynamic | kMoveBraking | kMoveToTurn | kMoveSCurve);
    Hot().mMoveFlags |= kMoveAtRest;
    DynamicState& slotDynamic = Hot().mCurSlot->mDynamic;
    if (slotDynamic.mKind != DynamicState::kNone) {
        if (slotDynamic.mKind <= DynamicState::kSpeed2)
            SetupDynamic();
        else
            slotDynamic.mEffectiveRate = slotDynamic.mRate;
        mLiveDynamic = Hot().mCurSlot->mDynamic;
    } else {
        mLiveDynamic.mKind = DynamicState::kNone;
        mLiveDynamic.mOffset = 0;
        slotDynamic.mOffset = 0;
    }
    // Comes after the live record is settled, since its offset belongs in the target.
    ComputeGoalWithDynamic();
    Hot().mCurrentValue = HighlightOr(static_cast<std::uint16_t>(Hot().mTarget));
    if (Hot().mCurrentValue == Hot().mTarget)
        Hot().mPosition = static_cast<std::uint32_t>(Hot().mTarget) << 16;
    if (mLiveDynamic.IsMoving()) Hot().mMoveFlags |= kMoveDynamic;
    if (!quiet) CommandMotor(Hot().mCurrentValue, 0);
}

void LParam::DoManualMove(int goal, std::uint16_t delay, std::uint16_t time, std::uint8_t highlight) {
    mStatusChanged = 1;
    if (highlight) {
        // The highlight slot stays the current one after this returns, so the move below and later
        // ones work on it.
        Hot().mCurSlot = &mSlots[kHighlightSlot];
        Hot().mHighlightActive = 1;
        mStatusChanged = 0;
    }
    // Clamped while still an int: a negative goal cast to 16 bits first would come out near the
    // top of the range.
    goal = std::clamp<int>(goal, mLowerLimit, mUpperLimit);
    SetupMove(static_cast<std::uint16_t>(goal), delay, time, CurrentMsg::mTimingState);
}

void LParam::SetupSubmasterMove(std::uint16_t goal, std::uint16_t delay, std::uint16_t time, SubInfo sub) {
    if (sub.mSubmaster == 0) {
        DoManualMove(goal, delay, time, 0);
        StackManualCmd();
        return;
    }
    // The submaster cue a parameter builds for itself: only the message ID,
    // the submaster, the rate, the filter and the length that covers them are
    // set. It stays installed as
    // the current message after this returns, so it cannot live on the stack
    // (and, as the current message, it is the thread's own).
    static thread_local std::uint8_t cue[34];
    std::memset(cue, 0, sizeof cue);
    cue[0] = kMsgSubmasterCueRecall;
    // The length leaves out the first 8 bytes of the buffer: 34 - 8 = 26, which reaches just past
    // the filter copied in at byte 18.
    const std::uint16_t length = sizeof cue - 8;
    const std::uint16_t number = sub.mSubmaster;
    const std::uint16_t rate = 100;
    std::memcpy(&cue[6], &length, sizeof length);
    std::memcpy(&cue[8], &number, sizeof number);
    std::memcpy(&cue[16], &rate, sizeof rate);
    std::memcpy(&cue[18], kFullFilter.GetBytes(), VFuncFilter::kNumBytes);
    CurrentMsg::PreProcess(reinterpret_cast<const ZKHeader*>(cue));

    StackSubmStart(0);
    // The slot is looked up again after StackSubmStart, so goal and times go into whichever slot
    // is current by then.
    Hot().mCurSlot->mGoal = goal;
    Hot().mCurSlot->mDelay = delay;
    Hot().mCurSlot->mTime = time;
    SetupMove(goal, delay, time, CurrentMsg::mTimingState);
    StackSubmFinish(0);
}

// Does the work of a manual move without times in one pass. It returns false before anything has
// been changed, so the caller can still take the full path.
bool LParam::SetupPlainJump(std::uint16_t goal) {
    LParamHot& h = Hot();
    LParamSubmasterState& slot = mSlots[0];
    // Made is asked before Peek, so the highlight slot is looked at just when it exists. A
    // dynamic, a crossfade, pan or tilt, or another slot on the stack would each need steps that
    // are left out here.
    if (CurrentMsg::mTimingState != 0 || mStackTop != 0 || h.mCurSlot != &slot || h.mHighlightActive ||
        (mSlots.Made(kHighlightSlot) && mSlots.Peek(kHighlightSlot).mInUse) ||
        slot.mDynamic.mKind != DynamicState::kNone || mLiveDynamic.mKind != DynamicState::kNone ||
        mLiveDynamic.mOffset != 0 || h.mIfcbActive || Submaster::sIFCBsubs != 0 || IsPanOrTilt() ||
        SubmasterCrossfades(slot.mDynamicSub.mSubmaster))
        return false;
    // DoManualMove, TimedMove and StackManualCmd as they run on such a
    // parameter: the slot is live, the dynamics stay as they are, and the
    // stack is already what the manual command makes it. The last two each
    // mark the parameter moved: a parameter without a lane counts two stirs.
    mStatusChanged = 1;
    goal = static_cast<std::uint16_t>(std::clamp<int>(goal, mLowerLimit, mUpperLimit));
    MarkMoved();
    // The lane is looked up once and kept for the write and for the copy further down.
    DmxFixture::ParamLane* const lane = LaneOf(*this);
    const bool plain = lane != nullptr && lane->mPlain;
    if (mFixture && lane == nullptr) ++mFixture->mStirs;
    h.mMoveFlags &= ~kMoveHolds;
    // The same test for a repeated move as in TimedMove: if goal and times are unchanged, neither
    // the state nor the output is touched.
    if (goal != mLastGoal || mLastDelay != kNoTime || mLastTime != kNoTime) {
        h.mMoveFlags &= ~(kMoveDynamic | kMoveBraking | kMoveToTurn | kMoveSCurve | kMoveTimed);
        mLastGoal = goal;
        mLastDelay = kNoTime;
        mLastTime = kNoTime;
        slot.mGoal = goal;
        h.mDelayRemaining = 0;
        h.mTarget = goal;
        h.mFadeRemaining = 0;
        h.mCurrentValue = goal;
        h.mPosition = static_cast<std::uint32_t>(goal) << 16;
        // A plain lane's manager writes the value as it is (see
        // SetupPlainScrubRamp): the lane stands for it.
        if (plain)
            WritePlainLane(*lane, *static_cast<DmxFixture*>(mFixture)->mPort);
        else
            CommandMotor(goal, 0);
    }
    // The test spares the slot a write when the mark is already clear.
    if (slot.mInUse) slot.mInUse = 0;
    // The move took a plain lane's copy away (MarkMoved). The guards above
    // keep the parameter on its first slot, with no dynamic in it and a live
    // one that neither swings nor offsets, as a copy requires, so the copy is
    // brought up to date, as a ramp's start does (MarkRampMoved). A crossing of every value
    // would otherwise leave each held one to read its slot again at the tick
    // after it, a line no ordinary frame reads.
    if (plain) TakePlainLaneCopy(*lane);
    return true;
}

// Places the parameter where the move would have brought it after elapsedMs: it jumps to the start
// value, sets the move up and runs a single long step. The value reached is returned.
std::uint16_t LParam::SetupScrubMove(std::uint16_t goal, std::uint16_t delay, std::uint16_t time,
                                     std::uint8_t timingState, std::uint16_t startValue,
                                     std::uint64_t elapsedMs, std::uint8_t hold) {
    if (SetupPlainScrubRamp(goal, delay, time, timingState, startValue, elapsedMs, hold))
        return Hot().mCurrentValue;
    // Each of the three steps below may write the output. Where the last
    // write is all the universe keeps, the first two are overwritten by the
    // step's or else stand for the value it leaves: the steps then run
    // without output (and mark the parameter moved once), and the state they
    // end in is written once.
    const bool once = OutputKeepsLastWrite() && IsSlotLive();
    if (once) {
        // The quiet calls below do not mark the parameter themselves, so it is done here, once,
        // before any of them changes it.
        MarkMoved();
        if (!StartPlainRamp(goal, delay, time, timingState, startValue)) {
            ImmediateMove(startValue, true);
            TimedMove(goal, delay, time, timingState, true);
        }
    } else {
        SetupImmediateMove(startValue);
        SetupMove(goal, delay, time, timingState);
    }
    // A step longer than the fade is cut to it: with 2000 ms of fade, an elapsed time of 5000 runs
    // 2000 and lands at the end.
    if (static_cast<std::uint64_t>(Hot().mFadeRemaining) < elapsedMs)
        elapsedMs = static_cast<std::uint64_t>(Hot().mFadeRemaining);
    const std::uint64_t tics = gCurrentTics;
    const std::uint64_t ticMs = gCurrentTicMillisecs;
    // These clocks are shared, so they are borrowed for the one step and put back straight after
    // it. Nothing between may return early, or other parameters would be stepped by elapsedMs.
    gCurrentTics = elapsedMs;
    gCurrentTicMillisecs = elapsedMs;
    GenericExecuteMove(once ? 0 : 1);
    gCurrentTics = tics;
    gCurrentTicMillisecs = ticMs;
    if (once) DoOutput();
    // Set after the step has run, so that the hold applies to later ticks and not to this
    // placement.
    if (hold) Hot().mMoveFlags |= kMoveScrubHold;
    return Hot().mCurrentValue;
}

std::uint16_t LParam::ComputeGoalWithDynamic() {
    Hot().mTarget = Hot().mCurSlot->mGoal;
    // The sum is kept inside the limits: with an upper limit of 1023, a goal of 1000 and an offset
    // of 100 give 1023. Without an offset the goal is taken as stored.
    if (mLiveDynamic.mOffset != 0)
        Hot().mTarget =
            std::clamp<std::int32_t>(Hot().mTarget + mLiveDynamic.mOffset, mLowerLimit, mUpperLimit);
    // Crossfading submasters have the last word on the target. Once there are none, what the
    // parameter still remembers of a crossfade is dropped.
    if (Submaster::sIFCBsubs != 0) {
        int value = Hot().mTarget;
        CalcIFCBValue(value);
        Hot().mTarget = value;
    } else if (Hot().mIfcbActive) {
        ResetIfcbVariables();
    }
    return static_cast<std::uint16_t>(Hot().mTarget);
}

void LParam::ComputeTimedMoveDelta() {
    TimedMoveDelta();
}

// Read off the step below, part by part: every branch that would change a
// field or write the output is ruled out.
bool LParam::IsSettled() const {
    if (Hot().mMoveFlags & (kMoveHolds | kMoveBraking)) return false;
    // ImmediateMove and GenericExecuteMove set this flag when the value has no timed way left to
    // go.
    if (!(Hot().mMoveFlags & kMoveAtRest)) return false;
    if (Hot().mDelayRemaining != 0 || Hot().mFadeRemaining != 0 || Hot().mOutputDelta != 0) return false;
    const LParamSubmasterState& slot = *Hot().mCurSlot;
    // IFCBAdjustDynam: no crossfade memory to start or keep.
    if (Hot().mIfcbLevel != -1) return false;
    if (slot.mDynamic.mKind != DynamicState::kNone && SubmasterCrossfades(slot.mDynamicSub.mSubmaster)) return false;
    if (Submaster::sIFCBsubs != 0 || Hot().mIfcbActive) return false;
    const DynamicState& live = mLiveDynamic;
    if ((live.mKind == DynamicState::kRock || live.mKind == DynamicState::kRandom) && !Hot().mIgnoreDynamic)
        return false;
    if (Hot().mHighlightActive) return false;
    // ComputeGoalWithDynamic would give the target it has, and the value
    // and position stand on it.
    std::int32_t target = slot.mGoal;
    if (live.mOffset != 0) target = std::clamp<std::int32_t>(target + live.mOffset, mLowerLimit, mUpperLimit);
    // The position has to match in its fraction too; a value that merely rounds down to the target
    // has not settled.
    return target == Hot().mTarget && Hot().mCurrentValue == Hot().mTarget &&
           Hot().mPosition == static_cast<std::uint32_t>(Hot().mTarget) << 16;
}

// One tick of the parameter. A held move stops here first, then a delay, then a brake; past those,
// the target is brought up to date for this tick and the position takes one step toward it. Output
// goes out only when the value has changed, except while held.
void LParam::GenericExecuteMove(std::uint8_t output) {
    LParamSubmasterState& slot = *Hot().mCurSlot;
    DynamicState& live = mLiveDynamic;

    if ((Hot().mMoveFlags & kMoveHeldBySub) && slot.mValueSub.mSubmaster == 0)
        Hot().mMoveFlags &= ~kMoveHeldBySub;
    // Neither delay nor fade is counted down while held, so the move later goes on with all of its
    // time.
    if (Hot().mMoveFlags & kMoveHolds) {
        if (output) DoOutput();
        return;
    }

    if (Hot().mDelayRemaining != 0) {
        Hot().mOutputDelta = 0;
        Hot().mDelayRemaining -= MoveTicMillisecs();
        Hot().mStatusFlags |= kStatusRemaining;
        if (Hot().mDelayRemaining > 0) return;
        Hot().mDelayRemaining = 0;
        const DynamicState& s = slot.mDynamic;
        // A difference here means the slot's dynamic was waiting for the delay. With
        // mDelayRemaining now 0, MakeSlotDynamicLive lets it start.
        if (s.mKind != live.mKind || s.mSize != live.mSize || s.mRate != live.mRate ||
            s.mEffectiveRate != live.mEffectiveRate || s.mShape != live.mShape) {
            MakeSlotDynamicLive(true);
            ComputeGoalWithDynamic();
            // The target may have shifted with the new dynamic, so position and step are set again
            // for the fade that follows.
            Hot().mPosition = static_cast<std::uint32_t>(Hot().mCurrentValue) << 16;
            ComputeTimedMoveDelta();
            Hot().mStatusFlags |= kStatusDynamic;
        }
        // The fade starts in the next frame.
        CommandMotor(static_cast<std::uint16_t>(Hot().mTarget),
                     static_cast<std::uint32_t>(Hot().mFadeRemaining / 10));
        return;
    }

    const std::uint16_t before = Hot().mCurrentValue;
    Hot().mFadeRemaining = std::max<std::int32_t>(0, Hot().mFadeRemaining - MoveTicMillisecs());

    // IFCBAdjustDynam's answer for a slot without a dynamic, without the call.
    if (slot.mDynamic.mKind == DynamicState::kNone)
        Hot().mIfcbLevel = -1;
    else
        IFCBAdjustDynam(slot.mDynamicSub.mSubmaster);

    if (Hot().mMoveFlags & kMoveBraking) {
        // While braking, the value stands at the stopping point BrakePanTilt worked out, and the
        // frames are just counted until the movement has run out.
        Hot().mCurrentValue = HighlightOr(static_cast<std::uint16_t>(live.mBrakeValue));
        if (Hot().mCurrentValue == Hot().mTarget)
            Hot().mPosition = static_cast<std::uint32_t>(Hot().mTarget) << 16;
        bool ended = false;
        if (live.mBrakeFrames > 0) {
            --live.mBrakeFrames;
        } else {
            ended = true;
            Hot().mPosition = static_cast<std::uint32_t>(Hot().mCurrentValue) << 16;
            // After the brake either the waiting swing is joined, or the parameter is sent on to
            // its plain target with what is left of the fade.
            if (live.mKind != DynamicState::kNone) {
                Hot().mMoveFlags &= ~kMoveBraking;
                if (live.mKind == DynamicState::kRock) StartPanTiltDynamic(Hot().mMoveFlags);
            } else {
                Hot().mMoveFlags &= ~(kMoveBraking | kMoveDynamic);
                CommandMotor(Hot().mCurrentValue, static_cast<std::uint32_t>(Hot().mFadeRemaining / 10));
            }
            ComputeTimedMoveDelta();
        }
        // The last frame reports no movement, so that a following BrakePanTilt does not take the
        // end of one brake for a new motion.
        Hot().mOutputDelta = ended ? 0 : Hot().mCurrentValue - before;
        if (Hot().mCurrentValue != before) {
            Hot().mStatusFlags |= kStatusRemaining;
            if (output) DoOutput();
        }
        return;
    }

    if ((Hot().mMoveFlags & kMoveTimed) && Hot().mCurrentValue != Hot().mTarget)
        Hot().mMoveFlags &= ~kMoveAtRest;
    else
        Hot().mMoveFlags |= kMoveAtRest;

    std::int32_t dynamicStep = 0;
    if ((live.mKind == DynamicState::kRock || live.mKind == DynamicState::kRandom) && !Hot().mIgnoreDynamic) {
        const std::int32_t oldOffset = live.mOffset;
        if (live.mKind == DynamicState::kRock)
            live.ExecuteRock(1);
        else
            StepRandomDynamic();
        dynamicStep = live.mOffset - oldOffset;
        // On the way to a turning point the target is that end of the swing and not the goal plus
        // offset. This lasts until the value gets there or the fade is used up; from then on the
        // value follows the swing.
        if (Hot().mMoveFlags & kMoveToTurn) {
            std::int32_t lower, upper;
            SwingEnds(live, lower, upper);
            Hot().mTarget = Hot().mDirectionUp ? upper : lower;
            const bool reached = Hot().mDirectionUp ? Hot().mCurrentValue >= Hot().mTarget
                                                    : Hot().mCurrentValue <= Hot().mTarget;
            if (reached || Hot().mFadeRemaining == 0) Hot().mMoveFlags &= ~kMoveToTurn;
        } else {
            ComputeGoalWithDynamic();
            // The swing has come back past the value: moving up at 500 with a target of 495, the
            // value drops onto 495 and follows the swing from there.
            const bool behind = Hot().mDirectionUp ? Hot().mTarget < Hot().mCurrentValue
                                                   : Hot().mTarget > Hot().mCurrentValue;
            if ((Hot().mMoveFlags & kMoveAtRest) || behind) {
                Hot().mCurrentValue = HighlightOr(static_cast<std::uint16_t>(Hot().mTarget));
                if (Hot().mCurrentValue == Hot().mTarget)
                    Hot().mPosition = static_cast<std::uint32_t>(Hot().mTarget) << 16;
                Hot().mMoveFlags |= kMoveAtRest;
            }
        }
    } else if (live.mOffset == 0 && Submaster::sIFCBsubs == 0 && !Hot().mIfcbActive) {
        // ComputeGoalWithDynamic with nothing to add to the slot's goal.
        Hot().mTarget = slot.mGoal;
    } else {
        ComputeGoalWithDynamic();
    }

    if (Hot().mFadeRemaining == 0 || Hot().mCurrentValue == Hot().mTarget) {
        Hot().mCurrentValue = HighlightOr(static_cast<std::uint16_t>(Hot().mTarget));
        if (Hot().mCurrentValue == Hot().mTarget)
            Hot().mPosition = static_cast<std::uint32_t>(Hot().mTarget) << 16;
    }

    std::uint64_t extra = 0;
    // When the swing moves the same way as the fade, its step is added, up to mMaxStep, so that
    // the fade keeps up with a target that runs ahead of it.
    if ((dynamicStep > 0 && Hot().mDirectionUp) || (dynamicStep < 0 && !Hot().mDirectionUp))
        extra = static_cast<std::uint64_t>(std::min<std::uint32_t>(AbsDiff(dynamicStep, 0), mMaxStep)) << 16;
    std::uint64_t fade = 0;
    if (Hot().mMoveFlags & kMoveSCurve) {
        // Once the fade has arrived the curve has nothing left to give; and
        // the phase never passes its end angle, however short the fade, so
        // the table is never read outside its range.
        if (Hot().mFadeRemaining != 0) {
            // The half turn of the curve is spread over the fade: 1000 ms give 11796 per
            // millisecond, about 0.18 degrees in 16.16. A fade total of 0 counts as 1 to keep the
            // division valid.
            const std::uint32_t perMs = (180u << 16) / (mFadeTotal != 0 ? mFadeTotal : 1u);
            const std::uint64_t turn = static_cast<std::uint64_t>(perMs) * static_cast<std::uint32_t>(MoveTics());
            mPhase = (mPhase > kDeg90 && mPhase - kDeg90 > turn) ? mPhase - static_cast<std::uint32_t>(turn)
                                                                 : kDeg90;
            const std::int32_t s = InterpolateSin(mPhase >> 16, mPhase & 0xFFFFu, 65536);
            // The sum says how far along the curve the fade is in all. What moves the value is the
            // gain since the last tick, so mCurveSum must be carried from tick to tick.
            const std::uint32_t sum = static_cast<std::uint32_t>(s + 32767) * mDistance;
            fade = sum > mCurveSum ? sum - mCurveSum : 0;
            mCurveSum = sum;
        }
    } else {
        // mStep is 16.16 as well: half a unit per tic (0x8000) over 4 tics gives 0x20000, two
        // whole units.
        fade = static_cast<std::uint64_t>(MoveTics()) * Hot().mStep;
    }
    // Added up in 64 bits and capped, because the position is changed by a 32-bit amount and a
    // wrapped step would fall short.
    const std::uint64_t step =
        std::min<std::uint64_t>(extra + fade, std::numeric_limits<std::uint32_t>::max());

    const std::uint64_t target16 = static_cast<std::uint64_t>(static_cast<std::uint32_t>(Hot().mTarget))
                                   << 16;
    bool arrive;
    if (Hot().mDirectionUp) {
        // A target already passed counts as reached, which also keeps the unsigned difference from
        // wrapping. At position 100 with target 103 and a step of 4, the value lands on 103 and
        // does not overshoot.
        arrive = target16 < Hot().mPosition || target16 - Hot().mPosition <= step;
        if (!arrive) Hot().mPosition += static_cast<std::uint32_t>(step);
    } else {
        arrive = target16 > Hot().mPosition || Hot().mPosition - target16 <= step;
        if (!arrive) Hot().mPosition -= static_cast<std::uint32_t>(step);
    }
    if (arrive) {
        // Set exactly, so that no fraction is left to keep IsSettled from holding.
        Hot().mPosition = static_cast<std::uint32_t>(target16);
        Hot().mCurrentValue = HighlightOr(static_cast<std::uint16_t>(Hot().mTarget));
    } else {
        Hot().mCurrentValue = HighlightOr(static_cast<std::uint16_t>(Hot().mPosition >> 16));
    }

    // This is the speed BrakePanTilt goes by on the next move; IsSettled needs it to be 0.
    Hot().mOutputDelta = Hot().mCurrentValue - before;
    if (Hot().mCurrentValue != before) {
        Hot().mStatusFlags |= kStatusRemaining;
        if (output) DoOutput();
    }
}

void LParam::ExecuteMove() {
    GenericExecuteMove(1);
    if (!mMotorFeedback) return;
    // With motor feedback, a moving dynamic on these parameters is sent as a fresh position in
    // every tick, even when the step above did not change the value.
    if (mParamId >= 4 && mLiveDynamic.IsMoving()) {
        mOutputMode = 2;
        CommandMotor(Hot().mCurrentValue, 0);
    } else if ((Hot().mMoveFlags & kMoveDynamic) && mLiveDynamic.mKind == DynamicState::kNone) {
        mOutputMode = 2;
    }
}

void LParam::ClearTime() {
    // Just the slot's stored time goes; a fade already running keeps its mFadeRemaining.
    Hot().mCurSlot->mTime = kNoTime;
    Hot().mStatusFlags |= kStatusTime;
}

// Works out the two ends between which a swing moves. For goal 500 and size 200 they are 400 and
// 600, with an upward bias 500 and 700, with a downward bias 300 and 500. Both are held to the
// limits, so a goal near a limit has a shorter swing.
void LParam::SwingEnds(const DynamicState& d, std::int32_t& lower, std::int32_t& upper) const {
    const std::int32_t goal = Hot().mCurSlot->mGoal;
    const std::int32_t size = d.mSize * (mRange > 1024 ? 64 : 1);
    if (d.mShape & DynamicState::kShapeBiasUp) {
        lower = goal;
        upper = goal + size;
    } else if (d.mShape & DynamicState::kShapeBiasDown) {
        lower = goal - size;
        upper = goal;
    } else {
        lower = goal - size / 2;
        upper = goal + size / 2;
    }
    lower = std::clamp<std::int32_t>(lower, mLowerLimit, mUpperLimit);
    upper = std::clamp<std::int32_t>(upper, mLowerLimit, mUpperLimit);
}

// Lets a pan or tilt that is running away from its new goal slow down before it turns. It stores
// the stopping value and the frames in the live dynamic and adds the frames to brakeCount. If no
// brake is needed, the current value is returned and nothing is changed.
std::uint16_t LParam::BrakePanTilt(std::uint16_t goal, std::uint32_t& brakeCount, std::uint32_t& moveFlags) {
    const std::int32_t current = Hot().mCurrentValue;
    const bool moving = Hot().mOutputDelta != 0 && (moveFlags & kMoveTimed);
    const bool otherSide =
        (Hot().mOutputDelta > 0 && goal < current) || (Hot().mOutputDelta < 0 && goal > current);
    if (!moving || !otherSide) return Hot().mCurrentValue;

    // The cap is the same in both scales: 30 * 64 = 1920, just as the decrement below is 4 or 4 *
    // 64 = 256.
    const std::uint32_t limit = mRange <= 1024 ? 30 : 1920;
    std::uint32_t fadeStep = Hot().mFadeRemaining > 0 ? Hot().mStep >> 16 : 0;
    if (fadeStep > limit) fadeStep = 0;
    const std::uint32_t allowed = fadeStep + (mMaxStep <= limit ? mMaxStep : 0);
    // A last step larger than fade and swing together can explain was a jump and no steady
    // movement, so there is nothing to slow down.
    if (AbsDiff(Hot().mOutputDelta, 0) > allowed) return Hot().mCurrentValue;

    const std::int32_t decrement = mRange > 1024 ? 256 : 4;
    std::int32_t step = Hot().mOutputDelta;
    std::int32_t value = current;
    std::int16_t frames = 0;
    // From a step of 10 the brake runs 6, then 2, then stops: two frames and 8 units further. Nine
    // frames are the most it takes, whatever the speed.
    while (frames < 9) {
        step = step > 0 ? std::max(0, step - decrement) : std::min(0, step + decrement);
        if (step == 0) break;
        value += step;
        ++frames;
        ++brakeCount;
    }
    value = std::clamp<std::int32_t>(value, mLowerLimit, mUpperLimit);
    mLiveDynamic.mBrakeValue = static_cast<std::int16_t>(value);
    mLiveDynamic.mBrakeCount = static_cast<std::int32_t>(brakeCount);
    mLiveDynamic.mBrakeFrames = frames;
    // A step no larger than the decrement ends in no frames at all, and the move turns without
    // braking.
    if (frames >= 1) {
        moveFlags |= kMoveBraking;
        if (!mMotorFeedback) moveFlags |= kMoveDynamic;
    }
    return static_cast<std::uint16_t>(value);
}

// Finds a moment at which the parameter can join a running swing smoothly. It aims at one of the
// swing's turning points, where the swing changes direction, and picks the time to it so that the
// speed stays within bounds.
void LParam::StartPanTiltDynamic(std::uint32_t& moveFlags) {
    const DynamicState& d = mLiveDynamic;
    if (!IsPanOrTilt() || d.mKind != DynamicState::kRock || Hot().mCurrentValue == Hot().mTarget) return;
    const std::int32_t period = d.mEffectiveRate;
    if (period <= 0) return;

    std::int32_t lower, upper;
    SwingEnds(d, lower, upper);

    // Times to the waveform's turning points (90 degrees is the upper end,
    // 270 the lower), counted the way the phase runs.
    const std::int32_t degree = WrapPhase(d.mPhase) / 64;
    // Adding 360 before the second modulo keeps the angle positive. At 30 degrees with a period of
    // 200, the upper end is 60 degrees or 33 away and the lower end 240 degrees or 133.
    auto timeTo = [&](std::int32_t turn) {
        std::int32_t angle = d.Reversed() ? degree - turn : turn - degree;
        angle = ((angle % 360) + 360) % 360;
        return angle * period / 360;
    };
    const std::int32_t toUpper = timeTo(90);
    const std::int32_t toLower = timeTo(270);
    const bool upperFirst = toUpper <= toLower;
    const std::int32_t firstTime = upperFirst ? toUpper : toLower;

    const std::int32_t current = Hot().mCurrentValue;
    const bool outside = current < lower || current > upper;
    const std::int32_t nearer = AbsDiff(current, lower) < AbsDiff(current, upper) ? lower : upper;
    const std::uint32_t cap = mRange <= 1024 ? 30 : 1920;
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::min<std::uint32_t>(cap, mMaxStep + (Hot().mStep >> 16))) << 16;
    const std::uint64_t quick = (static_cast<std::uint64_t>(mMaxStep) << 16) / 4;

    bool found = false;
    std::int32_t bestEnd = 0, bestTime = 0;
    std::uint64_t bestSpeed = 0;
    for (int k = 0; k < 5; ++k) {
        // The ends alternate, half a period apart. With the upper end first at 33, the candidates
        // are upper 33, lower 133, upper 233, lower 333 and upper 433.
        const bool atUpper = (k % 2 == 0) == upperFirst;
        // A value outside the swing aims at the end nearest to it for every candidate, so it does
        // not cross the whole swing first.
        const std::int32_t end = outside ? nearer : (atUpper ? upper : lower);
        const std::int32_t t = firstTime + k * period / 2;
        // A turning point that is happening now leaves no time to get there, and would divide by
        // zero.
        if (t <= 0) continue;
        const std::uint64_t speed =
            (static_cast<std::uint64_t>(AbsDiff(end, current)) << 16) / static_cast<std::uint32_t>(t);
        // Among the candidates within the limit and more than 100 away, the fastest wins; in the
        // example above, 33 is ruled out by its time.
        if (speed <= limit && t > 100 && (!found || speed > bestSpeed)) {
            found = true;
            bestSpeed = speed;
            bestEnd = end;
            bestTime = t;
        }
        if (speed > quick) break;
    }

    std::uint32_t count = 0;
    if (found) {
        Hot().mTarget = bestEnd;
        BrakePanTilt(static_cast<std::uint16_t>(bestEnd), count, moveFlags);
        Hot().mFadeRemaining = bestTime + static_cast<std::int32_t>(count);
        // If a brake comes first, direction and turn are left open: GenericExecuteMove calls this
        // method again when the brake has ended.
        if (!(moveFlags & kMoveBraking)) {
            Hot().mDirectionUp = bestEnd > current ? 1 : 0;
            moveFlags |= kMoveToTurn;
        }
    } else {
        // No turning point fits, so the target stays where it was and the fade is lengthened by
        // the frames spent braking.
        BrakePanTilt(static_cast<std::uint16_t>(Hot().mTarget), count, moveFlags);
        Hot().mFadeRemaining += static_cast<std::int32_t>(count);
    }
}

} // namespace vlum
