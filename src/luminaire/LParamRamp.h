#pragma once

// A plain ramp's start (LParam::SetupPlainScrubRamp and what it does),
// which a keyframe crossing does for every ramping value of the show at
// once. It is defined here, for the cue value's step of a crossing to
// compile into its own: there a call's arguments, saved registers and
// checks of what the caller already knows were a sizeable part of each
// value's turn.

#include "luminaire/DmxFixture.h"
#include "luminaire/DmxPort.h"
#include "luminaire/Fixture.h"
#include "luminaire/LParam.h"
#include "luminaire/Submaster.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vlum {

// What the start shares with the parameter's other moves.
namespace ramp {

constexpr std::uint32_t kDeg270 = 270u << 16;

inline std::uint32_t AbsDiff(std::int32_t a, std::int32_t b) {
    return static_cast<std::uint32_t>(a > b ? a - b : b - a);
}

// The milliseconds of a fade over `distance` whose packed time is a rate
// (class 0xC000) under the parameter's divisor; none for a rate of 0.
inline std::int32_t RateFadeMs(std::uint32_t distance, std::uint16_t time, std::uint16_t rateDivisor) {
    const std::uint32_t r = time & 0x3FFFu;
    if (r == 0) return 0;
    const std::uint32_t divisor = static_cast<std::uint32_t>(rateDivisor == 0 ? 1 : rateDivisor) * r;
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(distance) * 1000u / divisor);
}

// Only a fixture's lanes take the fields away from home, which then lead
// their lane.
inline DmxFixture::ParamLane* LaneOf(LParam& p) {
    if (p.HotHome().AtHome()) return nullptr;
    return reinterpret_cast<DmxFixture::ParamLane*>(&p.Hot());
}

// The plain manager's output of the lane's value, written where it writes
// it: the coarse byte, then the low byte to the fine slot (a narrow lane's
// fine slot is its coarse one, and its one byte is written once).
inline void WritePlainLane(const DmxFixture::ParamLane& lane, dmxPort& port) {
    const std::uint16_t value = lane.mHot.mCurrentValue;
    if (lane.mWide) port.WriteSlot(lane.mCoarseSlot, static_cast<std::uint8_t>(value >> lane.mWide));
    port.WriteSlot(lane.mFineSlot, static_cast<std::uint8_t>(value));
}

// A plain lane's copy brought up to date after a move that leaves its slot
// without a dynamic and the live one neither swinging nor offsetting, as a
// copy requires (see DmxFixture::ParamLane).
inline void TakePlainLaneCopy(DmxFixture::ParamLane& lane) {
    lane.mQuietSlot = lane.mHot.mCurSlot;
    lane.mGoal = lane.mHot.mCurSlot->mGoal;
}

// The move flags a ramp's start keeps of those before it: none that holds,
// times, swings, brakes, turns or curves; at rest until its step.
inline std::uint32_t StartedRampFlags(std::uint32_t before) {
    return (before & ~(LParam::kMoveHolds | LParam::kMoveTimed | LParam::kMoveDynamic | LParam::kMoveBraking |
                       LParam::kMoveToTurn | LParam::kMoveSCurve)) |
           LParam::kMoveAtRest;
}

// TimedMoveDelta's work on the step's fields: the direction and the step
// of a fade of h.mFadeRemaining from the current value to the target.
// Answers the distance.
inline std::uint32_t StepDelta(LParamHot& h) {
    h.mDirectionUp = h.mTarget > h.mCurrentValue ? 1 : 0;
    const std::uint32_t distance = AbsDiff(h.mTarget, h.mCurrentValue);
    h.mStep = distance << 16;
    // A fade of 0 or 1 ms leaves the whole distance as one step.
    if (h.mFadeRemaining >= 2) h.mStep = (distance << 16) / static_cast<std::uint32_t>(h.mFadeRemaining);
    return distance;
}

// StepStartedRamp's work on the step's fields, wherever they live.
inline void StepStarted(LParamHot& h, std::uint64_t elapsedMs) {
    const std::uint16_t before = h.mCurrentValue;
    const std::int32_t fadeLeft = h.mFadeRemaining;
    // The tick never passes the fade (which a move's start keeps far below
    // 32 bits), so that neither clock value needs its cut.
    const std::uint32_t ms = elapsedMs < static_cast<std::uint64_t>(fadeLeft)
                                 ? static_cast<std::uint32_t>(elapsedMs)
                                 : static_cast<std::uint32_t>(fadeLeft);
    h.mFadeRemaining = fadeLeft - static_cast<std::int32_t>(ms);
    h.mIfcbLevel = -1;
    if ((h.mMoveFlags & LParam::kMoveTimed) && h.mCurrentValue != h.mTarget)
        h.mMoveFlags &= ~LParam::kMoveAtRest;
    // The target is the slot's goal, a 16-bit value.
    const auto target = static_cast<std::uint16_t>(h.mTarget);
    const auto step = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(ms) * h.mStep, std::numeric_limits<std::uint32_t>::max()));
    h.mCurrentValue =
        PlainRampStep(h.mPosition, h.mCurrentValue, target, h.mDirectionUp != 0, h.mFadeRemaining == 0, step);
    h.mOutputDelta = h.mCurrentValue - before;
    if (h.mCurrentValue != before) h.mStatusFlags |= LParam::kStatusRemaining;
}

// The milliseconds of a fade whose packed time is not a rate (class 0xC000).
inline std::int32_t PlainFadeMs(std::uint16_t time) {
    if (time == kNoTime) return 0;
    switch (time & 0xC000) {
    case 0x4000:
        return (time & 0x3FFF) * 10;
    case 0x8000:
        return (time & 0x3FFF) * 1000;
    default:
        return 0;
    }
}

// NoteFixtureMoved's marks.
inline void NoteMoved(Fixture& fixture) {
    fixture.mMoved = 1;
    fixture.mLeadRests = 0;
    if (std::uint8_t* target = fixture.mStirTarget) {
        // Read first: the owner's mark is shared by all its fixtures, and a
        // crossing that moves every parameter would store it once for each
        // (from each frame worker) although it only needs setting once.
        if (*target == 0) *target = 1;
        Fixture::NoteStir();
    }
}

} // namespace ramp

inline void LParam::NoteFixtureMoved() {
    ramp::NoteMoved(*mFixture);
}

inline void LParam::MarkRampMoved() {
    if (!mFixture) return;
    // Only a plain lane keeps a copy. The slot keeps no dynamic and the live
    // one is stopped, as a copy requires.
    DmxFixture::ParamLane* lane = ramp::LaneOf(*this);
    if (lane == nullptr) {
        ++mFixture->mStirs;
        ++mFixture->mRampStirs;
    } else if (lane->mPlain) {
        ramp::TakePlainLaneCopy(*lane);
    }
    NoteFixtureMoved();
}

// ImmediateMove to the start and TimedMove to the goal, both quiet, where
// neither has anything to decide: no submaster timing or highlight, no
// dynamic in the slot, no crossfade memory and no crossfading submaster, not
// pan or tilt (whose moves brake), and a fade that is not S-shaped. Then the
// live dynamic stops, the immediate move's fields are all overwritten by the
// timed move's, and this leaves every field as the two would. False, with
// nothing touched, for any other move.
inline bool LParam::StartPlainRamp(std::uint16_t goal, std::uint16_t delay, std::uint16_t time,
                                   std::uint8_t timingState, std::uint16_t start) {
    LParamHot& h = Hot();
    LParamSubmasterState& slot = *h.mCurSlot;
    if (timingState != 0 || h.mHighlightActive || h.mIfcbActive || Submaster::sIFCBsubs != 0 ||
        slot.mDynamic.mKind != DynamicState::kNone || IsPanOrTilt() || (time & 0xE000u) == 0xA000u ||
        SubmasterCrossfades(slot.mDynamicSub.mSubmaster))
        return false;
    mMaxStep = mUpperLimit;
    mLiveDynamic.mKind = DynamicState::kNone;
    mLiveDynamic.mOffset = 0;
    slot.mDynamic.mOffset = 0;
    mLastGoal = goal;
    mLastDelay = delay;
    mLastTime = time;
    slot.mGoal = goal;
    h.mTarget = goal;
    // No delay, as every ramp a crossing sets up has, costs no call.
    h.mDelayRemaining = delay == kNoTime ? 0 : DelayToMs(delay);
    std::uint32_t flags = ramp::StartedRampFlags(h.mMoveFlags);
    std::int32_t fade = 0;
    if (time != kNoTime) {
        flags |= kMoveTimed;
        fade = (time & 0xC000) == 0xC000 ? ramp::RateFadeMs(ramp::AbsDiff(goal, start), time, mRateDivisor)
                                         : ramp::PlainFadeMs(time);
    }
    h.mMoveFlags = flags;
    h.mFadeRemaining = fade;
    if (fade == 0 && h.mDelayRemaining == 0) {
        h.mCurrentValue = goal;
        h.mPosition = static_cast<std::uint32_t>(goal) << 16;
    } else {
        h.mCurrentValue = start;
        h.mPosition = static_cast<std::uint32_t>(start) << 16;
        TimedMoveDelta();
    }
    return true;
}

// GenericExecuteMove(0) over elapsedMs as one tick, for the state a
// StartPlainRamp leaves without a delay: nothing held, braking, curved or
// swinging, no highlight and no crossfade, and the target on the slot's goal.
// Every branch the general step would take on something else is ruled out,
// and what is left sets each field as it would.
inline void LParam::StepStartedRamp(std::uint64_t elapsedMs) {
    ramp::StepStarted(Hot(), elapsedMs);
}

inline void LParam::TimedMoveDelta() {
    mFadeTotal = static_cast<std::uint32_t>(Hot().mFadeRemaining);
    mDistance = ramp::StepDelta(Hot());
    mPhase = ramp::kDeg270;
    mCurveSum = 0;
}

// SetupScrubMove's way where the last write is all the universe keeps and
// the ramp starts without a delay: it is set up quietly, stepped over the
// time elapsed and written once, and the parameter is marked moved once.
// A crossing sets up every ramp this way.
inline bool LParam::SetupPlainScrubRamp(std::uint16_t goal, std::uint16_t delay, std::uint16_t time,
                                        std::uint8_t timingState, std::uint16_t startValue,
                                        std::uint64_t elapsedMs, std::uint8_t hold) {
    // A plain lane's manager keeps the last write and writes the value as it
    // is to the lane's slots (see DmxFixture::ParamLane), so the lane stands
    // for it: neither the manager nor its port is asked. (The start takes
    // no slot with a dynamic of its own, for which the manager decides
    // whether it writes at all.)
    DmxFixture::ParamLane* const lane = ramp::LaneOf(*this);
    const bool plain = lane != nullptr && lane->mPlain;
    if ((delay != kNoTime && DelayToMs(delay) != 0) || !(plain || OutputKeepsLastWrite()) || !IsSlotLive() ||
        !StartPlainRamp(goal, delay, time, timingState, startValue))
        return false;
    // After the start, which reads nothing of the fixture that this writes.
    MarkRampMoved();
    StepStartedRamp(elapsedMs);
    if (plain)
        ramp::WritePlainLane(*lane, *static_cast<DmxFixture*>(mFixture)->mPort);
    else
        DoOutput();
    if (hold) Hot().mMoveFlags |= kMoveScrubHold;
    return true;
}

// A plain ramp's start cut in two for a crossing that sends its universes
// before it finishes its other work: the lane's half (StartPlainLane) is all
// that the tick after it, the fixture's output and the lane's own step read,
// and the parameter's half (CommitPlainLane) is what only later moves and
// the status read. Both together leave every field as SetupPlainScrubRamp
// would for a plain lane with its copy, a live slot without a dynamic, no
// highlight, no crossfade memory or crossfading submaster, no delay and a
// fade that is neither S-shaped nor a rate: the caller has made sure of that.
namespace ramp {

inline void StartPlainLane(DmxFixture::ParamLane& lane, DmxFixture& fixture, std::uint16_t goal,
                           std::uint16_t time, std::uint16_t start, std::uint64_t elapsedMs,
                           std::uint8_t hold) {
    LParamHot& h = lane.mHot;
    // StartPlainRamp's writes to the lane (the slot's goal is the
    // parameter's half).
    h.mTarget = goal;
    h.mDelayRemaining = 0;
    std::uint32_t flags = StartedRampFlags(h.mMoveFlags);
    std::int32_t fade = 0;
    if (time != kNoTime) {
        flags |= LParam::kMoveTimed;
        fade = PlainFadeMs(time);
    }
    h.mMoveFlags = flags;
    h.mFadeRemaining = fade;
    if (fade == 0) {
        h.mCurrentValue = goal;
        h.mPosition = static_cast<std::uint32_t>(goal) << 16;
    } else {
        h.mCurrentValue = start;
        h.mPosition = static_cast<std::uint32_t>(start) << 16;
        StepDelta(h);
    }
    // MarkRampMoved's, for a plain lane, and NoteFixtureMoved's.
    lane.mQuietSlot = h.mCurSlot;
    lane.mGoal = goal;
    NoteMoved(fixture);
    StepStarted(h, elapsedMs);
    WritePlainLane(lane, *fixture.mPort);
    if (hold) h.mMoveFlags |= LParam::kMoveScrubHold;
}

inline void CommitPlainLane(LParam& p, std::uint16_t goal, std::uint16_t delay, std::uint16_t time,
                            std::uint16_t start) {
    LParamSubmasterState& slot = *p.Hot().mCurSlot;
    p.mMaxStep = p.mUpperLimit;
    p.mLiveDynamic.mKind = DynamicState::kNone;
    p.mLiveDynamic.mOffset = 0;
    slot.mDynamic.mOffset = 0;
    p.mLastGoal = goal;
    p.mLastDelay = delay;
    p.mLastTime = time;
    slot.mGoal = goal;
    // TimedMoveDelta's, where the start had a fade.
    const std::int32_t fade = PlainFadeMs(time);
    if (fade == 0) return;
    p.mFadeTotal = static_cast<std::uint32_t>(fade);
    p.mDistance = AbsDiff(goal, start);
    p.mPhase = kDeg270;
    p.mCurveSum = 0;
}

} // namespace ramp

} // namespace vlum
