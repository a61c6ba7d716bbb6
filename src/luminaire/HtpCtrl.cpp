/*
 * Decides a fixture's intensity by highest level among submasters. Each submaster has a slot with
 * a goal, a fade and perhaps a dynamic, and the highest mastered level among slots at the top
 * stack position wins. StartCueFade sets up a slot's fade, ExecSubFades steps the slots by the
 * tick's length and picks the winner, and Report and the getters read that winner. Bit masks tell
 * which slots are active or fading; a slot without its fading bit is not stepped. mPrecise is a
 * 16.16 level before the master, or after it while mFromStart is set; mLevel is the mastered whole
 * level.
 */
#include "luminaire/HtpCtrl.h"

#include "luminaire/CurrentMsg.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Fixture.h"
#include "luminaire/LParam.h"
#include "luminaire/Submaster.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace vlum {

// StartCueFade raises it once its arguments have passed. It is one flag per thread, shared by the
// controllers that thread works on, not one per fixture.
constinit thread_local std::uint8_t HtpCtrl::sFadeStarted = 0;

namespace {

// One whole level in the 16.16 format of mPrecise.
constexpr std::uint32_t kOne = 65536;

// A submaster that is not found ranks at position 0, the bottom of the stack.
std::uint8_t StackPosOf(unsigned n) {
    const Submaster* s = FindSubmaster(n);
    return s ? s->mStackPos : 0;
}

// The master rule: a crossfading submaster is applied at full here; any
// other at its level (effect fade, owner's fader, or full without owner).
std::uint8_t MasterOf(unsigned n) {
    return SubmasterCrossfades(n) ? 255 : SubmasterLevel(n);
}

// A goal plus a dynamic's offset can fall outside 0 to 255 on either side, hence the signed
// argument.
std::int32_t Clamp255(std::int32_t v) {
    return std::clamp<std::int32_t>(v, 0, 255);
}

// Takes whole levels and 16.16 values alike; the product is formed in 64 bits. The division rounds
// down: 200 at master 128 is 25600 / 255 = 100. A master of 255 returns the value untouched.
std::uint32_t Scale(std::uint32_t v, std::uint32_t master) {
    return master == 255 ? v : static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) * master / 255u);
}

// A packed time rescaled by a submaster rate ratio (1024 = 1.0), staying in
// its class the way a move's times are rescaled.
std::uint16_t RescaleByRatio(std::uint16_t t, std::uint32_t ratio) {
    // A zero ratio would divide by zero below, so it leaves the time as it is; holding a fade is
    // the work of UpdateIntensRate.
    if (t == kNoTime || ratio == 0) return t;
    const std::uint32_t cls = t & 0xC000u;
    // This class is a speed, so it is multiplied where the times below are divided: 20 at ratio
    // 2048 becomes 40.
    if (cls == 0xC000u) {
        const std::uint32_t r = ratio * (t & 0x3FFFu) / 1024u;
        return static_cast<std::uint16_t>(r < 0x4000u ? 0xC000u | r : 0xFFFFu);
    }
    if (cls == 0x8000u) {
        // Class 0x8000 counts seconds, or hundredths when 0x2000 is set. Hundredths that outgrow
        // 13 bits turn into seconds: 5000 at ratio 512 is 10000, above 8191, and is stored as 100
        // seconds.
        const bool flagged = (t & 0x2000u) != 0;
        const std::uint32_t r = (t & 0x1FFFu) * 1024u / ratio;
        if (!flagged) return static_cast<std::uint16_t>(0x8000u | std::min(r, 0x1FFFu));
        if (r <= 0x1FFFu) return static_cast<std::uint16_t>(0xA000u | r);
        return static_cast<std::uint16_t>(0x8000u | std::min(r / 100u, 0x1FFFu));
    }
    // Class 0x4000 counts hundredths in 14 bits and also changes to seconds on overflow: 10000 at
    // ratio 512 is 20000, above 16383, and is stored as 200 seconds. The remaining class stops at
    // its largest value.
    const std::uint32_t r = (t & 0x3FFFu) * 1024u / ratio;
    if (r < 0x4000u) return static_cast<std::uint16_t>(cls | r);
    if (cls == 0x4000u) return static_cast<std::uint16_t>(0x8000u | std::min(r / 100u, 0x1FFFu));
    return static_cast<std::uint16_t>(cls | 0x3FFFu);
}

// State 1 drops the time, 2 and 3 rescale it, and other states leave it as the cue gave it.
std::uint16_t ApplyTiming(std::uint16_t t, std::uint8_t timingState, std::uint32_t ratio) {
    switch (timingState) {
    case 1:
        return kNoTime;
    case 2:
    case 3:
        return RescaleByRatio(t, ratio);
    default:
        return t;
    }
}

// Milliseconds of a packed fade time. The distance, in levels, matters for a speed alone, which
// counts tens of levels per second: 255 levels at speed 5 take 255000 / 50 = 5100 ms. No time or a
// zero speed gives 0, an immediate move.
std::int32_t FadeMs(std::uint16_t t, std::int32_t distance) {
    if (t == kNoTime) return 0;
    switch (t & 0xC000) {
    case 0x4000:
        return (t & 0x3FFF) * 10;
    case 0x8000:
        return (t & 0x2000) ? (t & 0x1FFF) * 10 : (t & 0x3FFF) * 1000;
    case 0xC000: {
        const std::int32_t r = t & 0x3FFF;
        return r == 0 ? 0 : std::abs(distance) * 1000 / (r * 10);
    }
    default:
        return 0;
    }
}

// A delay covers no distance, so a speed counts as no delay here.
std::int32_t DelayMs(std::uint16_t d) {
    if (d == kNoTime) return 0;
    switch (d & 0xC000) {
    case 0x4000:
        return (d & 0x3FFF) * 10;
    case 0x8000:
        return (d & 0x3FFF) * 1000;
    default:
        return 0;
    }
}

template <typename F>
void ForEachBit(std::uint32_t mask, F f) {
    // Bit 0 stands for submaster 1. The mask is a copy taken at the call, so f may clear bits in
    // the member masks during the walk, but it is still called for the bits the copy holds.
    while (mask) {
        const unsigned n = static_cast<unsigned>(std::countr_zero(mask)) + 1;
        mask &= mask - 1;
        f(n);
    }
}

} // namespace

// Adds a 16.16 delta and returns 1 once the whole part has reached limit. A sum that wraps past 32
// bits shows up as smaller than before and is set to the cap.
std::uint8_t AddPreciseDelta16(std::uint32_t& value, std::uint16_t limit, std::uint32_t delta) {
    const std::uint32_t before = value;
    value += delta;
    const std::uint32_t cap = static_cast<std::uint32_t>(limit) << 16;
    if (value < before || (value >> 16) > limit) value = cap;
    return (value >> 16) >= limit ? 1 : 0;
}

// Tests delta against value first, because the unsigned difference would wrap. Going from 10 down
// by 3 with limit 8 lands on 8 and returns 1.
std::uint8_t SubtractPreciseDelta16(std::uint32_t& value, std::uint16_t limit, std::uint32_t delta) {
    const std::uint32_t floor = static_cast<std::uint32_t>(limit) << 16;
    if (delta > value || value - delta < floor)
        value = floor;
    else
        value -= delta;
    return value <= floor ? 1 : 0;
}

HtpCtrl::HtpCtrl(Fixture* fixture)
    : mTopSub(kNoSub), mPrevTopSub(kNoSub), mPendingStatus(0), mFadingMask(0), mDynamicMask(0),
      mPresetDynamicMask(0), mHighest(0), mStartLevel(0), mZeroState(0), mTopPriority(0), mFixture(fixture),
      mSlots(), mActiveMask(0), mZeroPendingMask(0) {
    // Slots are indexed by submaster number, so slot 0 exists but has no bit in the masks.
    for (int n = 0; n <= kSubmasterCount; ++n) {
        HtpSlot& s = mSlots[n];
        s.mSubmaster = n;
        s.mUpDelay = s.mUpTime = s.mDownDelay = s.mDownTime = kNoTime;
        s.mRawUpTimes = {};
        s.mRawDownTimes = {};
        s.mDynamic.Clear();
    }
}

// Refreshes mTopPriority and returns the bits of the active slots that share the highest stack
// position. With submasters 1 and 3 at position 2 and submaster 2 at position 5, the result is
// submaster 2's bit.
std::uint32_t HtpCtrl::FindTopPriority() {
    mTopPriority = 0;
    std::uint32_t best = 0;
    std::uint32_t result = 0;
    ForEachBit(mActiveMask, [&](unsigned n) {
        HtpSlot& s = mSlots[n];
        const std::uint8_t p = StackPosOf(n);
        if (p != s.mPriority) {
            // A slot whose position has changed is marked fading so that the next ExecSubFades
            // steps it again.
            mFadingMask |= Bit(n);
            s.mPriority = p;
        }
        if (p == best) {
            result |= Bit(n);
        } else if (p > best) {
            mTopPriority = p;
            best = p;
            result = Bit(n);
        }
    });
    return result;
}

bool HtpCtrl::InTop(const HtpSlot& s) const {
    // StartCueFade refreshes a slot's priority but not mTopPriority, so a slot may stand above the
    // recorded top until FindTopPriority runs; it counts as top already.
    return s.mPriority >= mTopPriority;
}

// Sets up submaster n's fade to level and returns the level of the present winner, or of this slot
// if there is none. The caller sets mStartLevel beforehand, either to a level to take over or to
// kStartUnknown, as the call overwrites it with the start it used. A bad number or null state
// changes nothing.
std::uint8_t HtpCtrl::StartCueFade(std::uint8_t n, std::int16_t level, TimeStruct downTimes,
                                   std::uint16_t preset, std::uint16_t cue, LParamSubmasterState* state) {
    if (!IsSubmaster(n) || state == nullptr) return mHighest;
    sFadeStarted = 1;
    HtpSlot& s = mSlots[n];
    s.mPriority = StackPosOf(n);

    // 1. The level, or the code of a zero level. A level beyond 8 bits is
    //    taken as full.
    std::int32_t d;
    if (level <= 0) {
        // Zero, -1 and -2 all have goal 0; the code keeps them apart for Release and
        // ComputeZeroState.
        s.mLevelCode = static_cast<std::int8_t>(level & 0xFF);
        d = 0;
    } else {
        d = std::min<std::int32_t>(level, 255);
        s.mLevelCode = 0;
        if (s.mPriority >= mTopPriority) mZeroState = 0;
    }

    // A new fade cancels a pending clear and a freeze, but kHeldByRate is left standing.
    mFadingMask |= Bit(n);
    mActiveMask |= Bit(n);
    mZeroPendingMask &= ~Bit(n);
    s.mFreeze &= static_cast<std::uint8_t>(~kFrozen);
    // The old goal, compared with the new one below to tell whether this is a real change.
    const std::int32_t e = s.mGoal;

    // 2. The dynamic.
    bool dynamicChanged = false;
    std::int32_t f = e;
    DynamicState& asked = state->mDynamic;
    if (asked.mKind == DynamicState::kNone || asked.mKind == DynamicState::kTimingControl) {
        // Losing a dynamic has to restart the fade even when level and times are the same.
        if (s.mDynamic.mKind != DynamicState::kNone) dynamicChanged = true;
        s.mDynamic.mKind = DynamicState::kNone;
        s.mDynamic.mOffset = 0;
        s.mDynamic.mSizeRamp = 0;
        mDynamicMask &= ~Bit(n);
    } else {
        asked.AdjustRate(n);
        s.mDynamic.mEffectiveRate = asked.mEffectiveRate;
        const Submaster* sub = FindSubmaster(n);
        if (sub && (sub->mSubId & 0x02)) {
            // The cue asked for no dynamics: keep it, do not run it.
            if (s.mDynamic.mOffset != 0) dynamicChanged = true;
            s.mDynamic = asked;
            s.mDynamic.mOffset = 0;
            s.mDynamic.mSizeRamp = 0;
            mDynamicMask &= ~Bit(n);
        } else if (RunsDynamic(n) && s.mDynamic.mRate == asked.mRate) {
            f = ((s.mDynamic.mFlags & kDynamicFading) && s.mFadeRemaining > 0)
                    ? static_cast<std::int32_t>(s.mDynPrecise >> 16)
                    : e;
            if (s.mDynamic.mSize != asked.mSize || s.mDynamic.mOrientation != asked.mOrientation ||
                s.mDynamic.mShape != asked.mShape) {
                s.mDynamic.UpdateOrientAndSizeAndSource(&asked);
                s.mDynamic.ApplyWaveform(DynamicState::kNoRamp);
                dynamicChanged = true;
            }
        } else {
            // A new dynamic starts its phase from the orientation but keeps the old size ramp, so
            // the swing grows or shrinks from its present width instead of jumping.
            f = s.mFadeRemaining > 0 ? static_cast<std::int32_t>(s.mPrecise >> 16) : e;
            const std::int32_t ramp = s.mDynamic.mSizeRamp;
            s.mDynamic = asked;
            s.mDynamic.mSizeRamp = ramp;
            mDynamicMask |= Bit(n);
            s.mDynamic.mPhase = static_cast<std::int16_t>(WrapPhase(s.mDynamic.mOrientation * 64));
            s.mDynamic.ApplyWaveform(DynamicState::kNoRamp);
            dynamicChanged = true;
        }
    }

    s.mPreset = preset;
    if (state->mPresetDynamic)
        mPresetDynamicMask |= Bit(n);
    else
        mPresetDynamicMask &= ~Bit(n);
    s.mCue = cue;

    // 3. Goal with the dynamic's offset, scaled by the master.
    std::int32_t h = d;
    // Here h is the goal before the master and t after it: d = 200 with offset -40 gives h = 160,
    // and master 128 makes t = 80.
    if (RunsDynamic(n) && s.mDynamic.mOffset != 0) h = Clamp255(d + s.mDynamic.mOffset);
    s.mScaledGoal = static_cast<std::uint16_t>(h);
    const std::uint8_t master = MasterOf(n);
    std::int32_t t = h;
    if (master != 255) {
        t = h * master / 255;
        s.mScaledGoal = static_cast<std::uint16_t>(t);
    }
    s.mMaster = master;

    // 4. Where the fade starts.
    if (mStartLevel != kStartUnknown) {
        // A level was handed over. It is an output level, so this fade may have to run on the
        // mastered scale.
        s.mFromStart = 1;
    } else {
        s.mFromStart = 0;
        // A slot that already wins, or will end below the present output, starts from its own
        // level. Otherwise it starts at the output, so that it need not climb unseen beneath it.
        // That level is taken back through the master: 100 at master 128 becomes 199.
        if (mTopSub == n || t < mHighest)
            mStartLevel = static_cast<std::uint16_t>(s.mPrecise >> 16);
        else
            mStartLevel = static_cast<std::uint16_t>(master ? mHighest * 255 / master : 0);
    }

    // 5. The times, rescaled by the submaster's rate.
    const TimeStruct up{state->mDelay, state->mTime};
    // Kept as the cue gave them, before the rate is applied.
    s.mRawUpTimes = up;
    s.mRawDownTimes = downTimes;
    std::uint16_t times[4] = {up.mDelay, up.mTime, downTimes.mDelay, downTimes.mTime};
    // The message holds the rate and timing state of its own submaster. For another one they are
    // exchanged for n's and must be put back, or the rest of the message would be timed at n's
    // rate.
    if (CurrentMsg::mSubmasterInfo.mSubmaster == n) {
        for (std::uint16_t& time : times)
            time = ApplyTiming(time, CurrentMsg::mTimingState, CurrentMsg::mSubmasterRateRatio);
    } else {
        std::uint16_t savedRate;
        std::uint8_t savedTiming;
        CurrentMsg::TempChangeToSub(n, savedRate, savedTiming);
        for (std::uint16_t& time : times)
            time = ApplyTiming(time, CurrentMsg::mTimingState, CurrentMsg::mSubmasterRateRatio);
        CurrentMsg::mSubmasterRate = savedRate & 0xFF;
        // The saved rate is a percentage and the ratio follows from it: 50 gives 512, 100 gives
        // 1024.
        CurrentMsg::mSubmasterRateRatio = static_cast<std::uint16_t>((savedRate & 0xFF) * 1024u / 100u);
        CurrentMsg::mTimingState = savedTiming;
    }

    // An equal level counts as rising and takes the up times. Only the pair in use is compared
    // with the slot's previous times.
    const bool rising = h >= mStartLevel;
    std::uint16_t delay, time;
    bool timesChanged;
    if (rising) {
        delay = times[0];
        time = times[1];
        timesChanged = delay != s.mUpDelay || time != s.mUpTime;
    } else {
        delay = times[2];
        time = times[3];
        timesChanged = delay != s.mDownDelay || time != s.mDownTime;
    }
    s.mUpDelay = times[0];
    s.mUpTime = times[1];
    s.mDownDelay = times[2];
    s.mDownTime = times[3];

    // A repeated cue with the same goal, times and dynamic leaves the running fade alone rather
    // than starting it over.
    if (timesChanged || d != e || dynamicChanged || s.mFromStart) {
        s.mGoal = static_cast<std::uint16_t>(d);
        s.mDynamic.mFlags &= static_cast<std::uint8_t>(~kDynamicFading);
        const std::int32_t fade = FadeMs(time, h - static_cast<std::int32_t>(mStartLevel));
        const std::int32_t delayMs = DelayMs(delay);
        s.mFadeRemaining = fade;
        s.mDelayRemaining = delayMs;

        // The wave's size has yet to reach its target, held in 1024ths. Without a fade time it is
        // applied at once and the goal recomputed with the new offset; otherwise it gets a step
        // per millisecond: from 0 to size 50 over 2000 ms is 51200 / 2000 = 25.
        if (RunsDynamic(n) && s.mDynamic.mSize * 1024 != s.mDynamic.mSizeRamp) {
            if (fade == 0) {
                s.mDynamic.ApplyWaveform(0);
                h = Clamp255(d + s.mDynamic.mOffset);
                s.mScaledGoal = static_cast<std::uint16_t>(h);
                const std::uint8_t m = SubmasterLevel(n);
                s.mMaster = m;
                if (m != 255) s.mScaledGoal = static_cast<std::uint16_t>(h * m / 255);
            } else {
                s.mDynamic.mSizeRampStep = std::abs(s.mDynamic.mSize * 1024 - s.mDynamic.mSizeRamp) / fade;
            }
        }

        if (delayMs != 0 || fade != 0) {
            const std::uint8_t m = s.mMaster;
            std::int32_t from = mStartLevel, to = h;
            bool decided = false;
            // Falling from a handed-over level stays on the mastered scale, with mFromStart left
            // set, so the output starts exactly at that level.
            if (s.mFromStart && s.mScaledGoal < mStartLevel) {
                // Fading down from a level taken over.
                s.mPrecise = static_cast<std::uint32_t>(mStartLevel) << 16;
                s.mLevel = mStartLevel;
                if (RunsDynamic(n)) {
                    s.mDynamic.mFlags |= kDynamicFading;
                    s.mDynPrecise = static_cast<std::uint32_t>(mStartLevel) << 16;
                    // With a dynamic the step is sized for the distance to the bottom of the
                    // swing, not to its centre.
                    std::int32_t y = std::max<std::int32_t>(0, d - s.mDynamic.mSize);
                    if (m != 255) y = y * m / 255;
                    from = mStartLevel;
                    to = y;
                } else {
                    from = mStartLevel;
                    to = s.mScaledGoal;
                }
                decided = true;
            } else if (s.mFromStart) {
                // Not falling, so the start is converted to the scale before the master and the
                // slot goes on as an ordinary fade: 100 at master 128 starts from 199.
                s.mFromStart = 0;
                mStartLevel = static_cast<std::uint16_t>(m ? mStartLevel * 255 / m : 0);
                from = mStartLevel;
            }
            if (!decided) {
                s.mPrecise = static_cast<std::uint32_t>(mStartLevel) << 16;
                s.mLevel = static_cast<std::uint16_t>(Scale(mStartLevel, m));
                // The centre fades from f to d, while ExecSubFades adds the wave's offset on top
                // of it.
                if (RunsDynamic(n) && m != 0 && (dynamicChanged || d != e)) {
                    s.mDynamic.mFlags |= kDynamicFading;
                    s.mDynPrecise = static_cast<std::uint32_t>(f) << 16;
                    from = f;
                    to = d;
                } else {
                    from = mStartLevel;
                    to = h;
                }
            }
            s.mDirectionUp = to > from ? 1 : 0;
            // The 16.16 change per millisecond: 0 to 255 over 2000 ms is 16711680 / 2000 = 8355. A
            // fade shorter than 2 ms keeps the whole distance as one step.
            s.mStep = static_cast<std::uint32_t>(std::abs(to - from)) << 16;
            if (fade >= 2)
                s.mStep /= static_cast<std::uint32_t>(fade);
            else
                s.mFromStart = 0;
            // A long fade over a short distance can round to zero; the smallest step keeps it
            // moving.
            if (s.mStep == 0) s.mStep = 1;
        } else {
            // Neither delay nor fade: the slot stands at its goal now.
            s.mLevel = s.mScaledGoal;
            s.mPrecise = static_cast<std::uint32_t>(h) << 16;
            s.mFromStart = 0;
        }
    }

    const HtpSlot* winner = IsSubmaster(mTopSub) ? &mSlots[mTopSub] : &s;
    const std::uint8_t result = static_cast<std::uint8_t>(std::min<std::uint32_t>(winner->mLevel, 255));
    const std::uint8_t msgSub = CurrentMsg::mSubmasterInfo.mSubmaster;
    // Comes last, because the fade was marked as running above: a held submaster must have that
    // bit taken away again. The times and step remain, ready for the rate to return.
    if (const Submaster* sub = IsSubmaster(msgSub) ? FindSubmaster(msgSub) : nullptr; sub && sub->mHeld)
        UpdateIntensRate(msgSub, 0);
    return result;
}

// Called when a slot has come to rest at goal 0. A plain zero or one with a pending clear leaves
// the contest; a slot with code -1 or -2 stays active so that ComputeZeroState can find it.
void HtpCtrl::Release(std::uint8_t n) {
    HtpSlot& s = mSlots[n];
    s.mFadeRemaining = 0;
    if (s.mLevelCode == 0 || (mZeroPendingMask & Bit(n))) ClearSubmaster(n, 0);
    ComputeZeroState();
}

// Compares the given slots with mHighest and mTopSub, which the caller resets first. On a tie the
// later slot wins if no other slot is fading or if it is rising: submasters 2 and 5 settled at 180
// give 5. A slot at level 0 can win when there is no winner yet.
void HtpCtrl::Evaluate(std::uint32_t top) {
    ForEachBit(top & mActiveMask, [&](unsigned n) {
        const HtpSlot& s = mSlots[n];
        const bool wins =
            s.mLevel > mHighest ||
            (s.mLevel == mHighest && (mTopSub == kNoSub || (mFadingMask & ~Bit(n)) == 0 || s.mDirectionUp));
        if (wins) {
            mHighest = static_cast<std::uint8_t>(std::min<std::uint32_t>(s.mLevel, 255));
            mTopSub = static_cast<std::uint8_t>(n);
        }
    });
}

// Advances delays and fades by one tick and returns the highest level. With no active slot it
// returns 0 and leaves the previous winner's fields as they were.
std::uint8_t HtpCtrl::ExecSubFades() {
    if (mActiveMask == 0) return 0;
    mPrevTopSub = mTopSub;
    mTopSub = kNoSub;
    mHighest = 0;
    const std::uint32_t top = FindTopPriority();
    const std::int32_t tick = CurrentTicMillisecs();
    const std::uint64_t tics = CurrentTics();

    ForEachBit(mActiveMask, [&](unsigned n) {
        HtpSlot& s = mSlots[n];
        if (mFadingMask & Bit(n)) {
            // The tick that ends a delay does not begin the fade; that waits for the next tick.
            // Clearing mPrevTopSub makes the previous winner unknown at that point.
            if (s.mDelayRemaining > 0) {
                s.mDelayRemaining = std::max<std::int32_t>(0, s.mDelayRemaining - tick);
                if (s.mDelayRemaining == 0) mPrevTopSub = kNoSub;
            } else {
                s.mFadeRemaining = std::max<std::int32_t>(0, s.mFadeRemaining - tick);
                const std::uint32_t master = s.mMaster;
                if (RunsDynamic(n)) {
                    DynamicState& dyn = s.mDynamic;
                    // The wave is advanced before its offset is read, so the goal below belongs to
                    // this tick.
                    dyn.ExecuteRock(s.mFadeRemaining);
                    const std::int32_t g = Clamp255(s.mGoal + dyn.mOffset);
                    s.mScaledGoal = static_cast<std::uint16_t>(Scale(static_cast<std::uint32_t>(g), master));
                    std::uint32_t end = static_cast<std::uint32_t>(g) << 16;
                    // While mFromStart is set the end must be on the mastered scale too. Dividing
                    // before multiplying keeps the result within 32 bits: 200 at master 128 ends
                    // just above 100.
                    if (s.mFromStart && master < 255)
                        end = master ? (static_cast<std::uint32_t>(g) << 16) / 255 * master : 0;
                    bool done = false;
                    bool released = false;
                    // The fade's time is over, but the fading bit stays, so later ticks come
                    // through here and let the output follow the wave.
                    if (s.mFadeRemaining == 0) {
                        s.mPrecise = end;
                        s.mDelayRemaining = 0;
                        s.mFromStart = 0;
                        if (s.mGoal == 0) {
                            Release(static_cast<std::uint8_t>(n));
                            released = true;
                        }
                    } else if (dyn.mFlags & kDynamicFading) {
                        const std::uint64_t delta = static_cast<std::uint64_t>(s.mStep) * tics;
                        // Already on the mastered scale, so it falls to mScaledGoal, not mGoal.
                        // The first comparison keeps the unsigned subtraction from wrapping.
                        if (s.mFromStart) {
                            const std::uint64_t floor = static_cast<std::uint64_t>(s.mScaledGoal) << 16;
                            if (s.mDynPrecise <= floor || s.mDynPrecise - floor <= delta) {
                                s.mDynPrecise = static_cast<std::uint32_t>(floor);
                                done = true;
                            } else {
                                s.mDynPrecise -= static_cast<std::uint32_t>(delta);
                            }
                            s.mPrecise = s.mDynPrecise;
                        } else {
                            const std::uint64_t goal = static_cast<std::uint64_t>(g) << 16;
                            // Moves towards the goal from either side and is set exactly on it
                            // when no more than one step remains, so it cannot overshoot.
                            if (s.mDynPrecise == goal) {
                                done = true;
                            } else if (s.mDynPrecise < goal) {
                                if (goal - s.mDynPrecise <= delta) {
                                    s.mDynPrecise = static_cast<std::uint32_t>(goal);
                                    done = true;
                                } else {
                                    s.mDynPrecise += static_cast<std::uint32_t>(delta);
                                }
                            } else if (s.mDynPrecise - goal <= delta) {
                                s.mDynPrecise = static_cast<std::uint32_t>(goal);
                                done = true;
                            } else {
                                s.mDynPrecise -= static_cast<std::uint32_t>(delta);
                            }
                            // The centre's whole level plus the offset, held to 0 to 255: centre
                            // 240 with offset 30 gives 255.
                            std::uint32_t p =
                                static_cast<std::uint32_t>(
                                    Clamp255(static_cast<std::int32_t>(s.mDynPrecise >> 16) + dyn.mOffset))
                                << 16;
                            // A shape biased down may not rise above the centre, and one biased up
                            // may not sink below it.
                            if ((dyn.mShape & DynamicState::kShapeBiasDown) && p > s.mDynPrecise)
                                p = s.mDynPrecise;
                            if ((dyn.mShape & DynamicState::kShapeBiasUp) && p < s.mDynPrecise)
                                p = s.mDynPrecise;
                            s.mPrecise = p;
                        }
                        if (done) {
                            s.mPrecise = end;
                            s.mFromStart = 0;
                            dyn.mFlags &= static_cast<std::uint8_t>(~kDynamicFading);
                        }
                    } else {
                        // The centre is not fading, though the size may still be ramping; the
                        // output follows the wave directly.
                        s.mPrecise = end;
                        done = true;
                    }
                    // At goal 0 the slot is let go only after the size ramp has finished as well.
                    if (!released && done && dyn.mSize * 1024 == dyn.mSizeRamp && s.mGoal == 0)
                        Release(static_cast<std::uint8_t>(n));
                } else {
                    bool ended = s.mFadeRemaining == 0;
                    if (!ended) {
                        // The target has to be on the same scale as mPrecise: mastered while
                        // mFromStart is set, unmastered otherwise.
                        const std::uint64_t target =
                            static_cast<std::uint64_t>(s.mFromStart ? s.mScaledGoal : s.mGoal) << 16;
                        const std::uint64_t step = static_cast<std::uint64_t>(s.mStep) * tics;
                        if (s.mDirectionUp) {
                            if (target > s.mPrecise && target - s.mPrecise > step)
                                s.mPrecise += static_cast<std::uint32_t>(step);
                            else
                                ended = true;
                        } else if (s.mPrecise > target && s.mPrecise - target > step) {
                            s.mPrecise -= static_cast<std::uint32_t>(step);
                        } else {
                            ended = true;
                        }
                    }
                    // Ends by the clock or by coming within one step of the target. mPrecise
                    // returns to the unmastered scale here, and without its fading bit the slot is
                    // not stepped in later ticks.
                    if (ended) {
                        s.mPrecise = static_cast<std::uint32_t>(s.mGoal) << 16;
                        mFadingMask &= ~Bit(n);
                        s.mFadeRemaining = 0;
                        s.mLevel = s.mScaledGoal;
                        s.mDelayRemaining = 0;
                        s.mFromStart = 0;
                        if (s.mGoal == 0) Release(static_cast<std::uint8_t>(n));
                    }
                }
                if (mFadingMask & Bit(n)) {
                    std::uint64_t p = s.mPrecise;
                    // Applies the master unless mPrecise already includes it.
                    if (!s.mFromStart && s.mMaster < 255)
                        p = static_cast<std::uint64_t>(static_cast<std::int32_t>(s.mPrecise) / 255) *
                            s.mMaster;
                    s.mLevel = static_cast<std::uint16_t>(p >> 16);
                }
            }
        }
        // Judged straight after its own step. Evaluate checks mActiveMask, so a slot released a
        // moment ago cannot win.
        if (top & Bit(n)) Evaluate(Bit(n));
    });
    return mHighest;
}

// Rescales what is left of a fade, with 1024 as unchanged speed and 0 as hold. Returns 0 if there
// is nothing to change. The ratio applies to the times as they stand, so calls compound: 4000 ms
// after two calls with 2048 is 1000 ms.
std::uint32_t HtpCtrl::UpdateIntensRate(std::uint16_t n, std::uint32_t ratio) {
    if (!IsActive(n)) return 0;
    HtpSlot& s = mSlots[n];
    std::int32_t v;
    if (s.mFromStart)
        v = s.mScaledGoal;
    else if (s.mDynamic.mKind != DynamicState::kNone)
        v = Clamp255(s.mGoal + s.mDynamic.mOffset);
    else
        v = s.mGoal;
    const std::uint32_t v16 = static_cast<std::uint32_t>(v) << 16;
    if (v16 == s.mPrecise && !RunsDynamic(n)) return 0;
    if (ratio == 0) {
        s.mFreeze |= kHeldByRate;
        mFadingMask &= ~Bit(n);
        return 1;
    }
    const std::uint8_t was = s.mFreeze;
    s.mFreeze &= static_cast<std::uint8_t>(~kHeldByRate);
    // Resumes only if the rate was the sole reason for standing still; a frozen slot waits for
    // FreezeSubmaster.
    if (was == kHeldByRate) mFadingMask |= Bit(n);
    if (s.mDelayRemaining > 0)
        s.mDelayRemaining =
            static_cast<std::int32_t>(static_cast<std::int64_t>(s.mDelayRemaining) * 1024 / ratio);
    s.mFadeRemaining = static_cast<std::int32_t>(static_cast<std::int64_t>(s.mFadeRemaining) * 1024 / ratio);
    // The step is worked out anew from the remaining distance and time: 100 levels in 1500 ms
    // gives 6553600 / 1500 = 4369.
    s.mStep = v16 > s.mPrecise ? v16 - s.mPrecise : s.mPrecise - v16;
    if (s.mFadeRemaining > 1) s.mStep /= static_cast<std::uint32_t>(s.mFadeRemaining);
    if (s.mDynamic.mKind != DynamicState::kNone && s.mDynamic.mKind != DynamicState::kTimingControl)
        s.mDynamic.AdjustRate(n);
    if (s.mStep == 0) s.mStep = 1;
    return 1;
}

// Takes a submaster out of the contest. With keepFadingOut, a top slot on its way down to code -2
// stays active until it gets there, marked in mZeroPendingMask so that Release or HaltFades
// finishes the clearing. Its dynamic stops in both cases.
void HtpCtrl::ClearSubmaster(std::uint8_t n, std::uint8_t keepFadingOut) {
    if (!IsSubmaster(n)) return;
    HtpSlot& s = mSlots[n];
    mDynamicMask &= ~Bit(n);
    mPresetDynamicMask &= ~Bit(n);
    s.mDynamic.mKind = DynamicState::kNone;
    s.mDynamic.mOffset = 0;
    s.mDynamic.mSizeRamp = 0;
    s.mScaledGoal = 0;

    if (keepFadingOut && s.mPriority >= mTopPriority && IsActive(n) && s.mGoal == 0 && s.mLevelCode == -2 &&
        s.mLevel != 0 && !(s.mFreeze & kFrozen) &&
        (s.mDelayRemaining > 1 || (!s.mDirectionUp && s.mFadeRemaining >= 2 && s.mStep != 0))) {
        // Kept until it has faded out.
        mZeroPendingMask |= Bit(n);
        s.mPreset = 0;
        s.mCue = 0;
        ComputeZeroState();
        return;
    }

    mActiveMask &= ~Bit(n);
    mZeroPendingMask &= ~Bit(n);
    mFadingMask &= ~Bit(n);
    s.mDelayRemaining = 0;
    s.mFadeRemaining = 0;
    s.mFromStart = 0;
    s.mLevel = 0;
    s.mPrecise = 0;
    s.mGoal = 0;
    s.mFreeze = 0;
    s.mCue = 0;
    s.mPreset = 0;
    s.mLevelCode = 0;
    // The cleared slot must not remain the recorded winner, since Report and the getters read
    // through it.
    if (mTopSub == n) {
        mTopSub = kNoSub;
        mPrevTopSub = kNoSub;
    }
    ComputeZeroState();
}

// Yields 255 if a top slot rests at code -1, else 254 for code -2, else 0. The test for 0 lets -1
// prevail whichever slot comes first. Slots with master 0 or a plain fade still running do not
// count; one running a dynamic may count for -1.
void HtpCtrl::ComputeZeroState() {
    mZeroState = 0;
    ForEachBit(mActiveMask, [&](unsigned n) {
        const HtpSlot& s = mSlots[n];
        if (!InTop(s) || s.mMaster == 0 || s.mGoal != 0) return;
        const bool fading = (mFadingMask & Bit(n)) != 0;
        if (fading && !RunsDynamic(n)) return;
        if (s.mLevelCode == -1)
            mZeroState = 255;
        else if (s.mLevelCode == -2 && !fading && mZeroState == 0)
            mZeroState = 254;
    });
}

// Wipes the other slots directly, without the fade-out that ClearSubmaster allows. mTopSub is not
// touched; ComputeSubmasterInfo sets it to n beforehand.
void HtpCtrl::ClearOtherSubs(std::uint16_t n) {
    if (!IsSubmaster(n)) return;
    ForEachBit(mActiveMask & ~Bit(n), [&](unsigned other) {
        HtpSlot& s = mSlots[other];
        s.mLevel = s.mGoal = s.mScaledGoal = 0;
        s.mPrecise = 0;
        s.mDelayRemaining = s.mFadeRemaining = 0;
        s.mPreset = s.mCue = 0;
        s.mLevelCode = 0;
        s.mFreeze = 0;
        s.mDynamic.mKind = DynamicState::kNone;
        s.mDynamic.mOffset = 0;
        s.mDynamic.mSizeRamp = 0;
    });
    mActiveMask &= Bit(n);
    mFadingMask &= Bit(n);
    mDynamicMask &= Bit(n);
    mPresetDynamicMask &= Bit(n);
    mZeroPendingMask &= Bit(n);
    ComputeZeroState();
}

// Takes the active slots to the end of their fades at once, and clears those that end at a plain
// zero or had a clear pending.
void HtpCtrl::HaltFades() {
    ForEachBit(mActiveMask, [&](unsigned n) {
        HtpSlot& s = mSlots[n];
        s.mLevel = s.mScaledGoal;
        std::int32_t g = s.mGoal;
        if (s.mDynamic.mKind != DynamicState::kNone && s.mDynamic.mOffset != 0)
            g = Clamp255(g + s.mDynamic.mOffset);
        s.mPrecise = static_cast<std::uint32_t>(g) << 16;
        s.mDelayRemaining = 0;
        s.mFadeRemaining = 0;
        s.mFromStart = 0;
        if (s.mGoal == 0 && (s.mLevelCode == 0 || (mZeroPendingMask & Bit(n))))
            ClearSubmaster(static_cast<std::uint8_t>(n), 0);
    });
    // Running dynamics keep their fading bit, because ExecSubFades would otherwise no longer
    // advance their waves. The winner is left open until the next evaluation.
    mFadingMask &= mDynamicMask;
    mTopSub = kNoSub;
    mPrevTopSub = kNoSub;
}

// Applies a changed master to a slot, keeping a fade under way where it can. Returns 0 for an
// inactive slot.
std::uint8_t HtpCtrl::AdjustSubFader(std::uint8_t n) {
    if (!IsActive(n)) return 0;
    HtpSlot& s = mSlots[n];
    mPendingStatus |= kPendingFaderMoved;
    const std::uint8_t m = MasterOf(n);
    s.mMaster = m;
    std::int32_t g = s.mGoal;
    if (s.mDynamic.mOffset != 0) g = Clamp255(g + s.mDynamic.mOffset);
    s.mScaledGoal = static_cast<std::uint16_t>(g * m / 255);

    if (mFadingMask & Bit(n)) {
        const std::uint32_t target = static_cast<std::uint32_t>(g) << 16;
        if (s.mDirectionUp) {
            // The output is still below its new goal, so the fade goes on from the present output,
            // taken back through the new master: level 60 at master 128 continues from 119. The
            // check for m also guards that division.
            if (s.mLevel < s.mScaledGoal && m != 0) {
                // Carry on from where the output stands, on the unscaled scale.
                s.mPrecise = static_cast<std::uint32_t>(s.mLevel * 255 / m) << 16;
                if (s.mPrecise < target) {
                    s.mStep = target - s.mPrecise;
                    if (s.mFadeRemaining >= 2) s.mStep /= static_cast<std::uint32_t>(s.mFadeRemaining);
                    if (s.mStep == 0) s.mStep = 1;
                    return 1;
                }
            }
            // The output has already reached the new goal, so the fade ends here. A dynamic keeps
            // its fading bit and carries on.
            if (RunsDynamic(n)) {
                s.mPrecise = target;
                s.mLevel = static_cast<std::uint16_t>(m == 255 ? target >> 16 : m * (target / 255) / kOne);
            } else {
                mFadingMask &= ~Bit(n);
                s.mPrecise = static_cast<std::uint32_t>(s.mGoal) << 16;
                s.mLevel = s.mScaledGoal;
            }
            s.mDelayRemaining = 0;
            s.mFadeRemaining = 0;
            return 1;
        }
        if (s.mFromStart) {
            // A fall from a handed-over level is already on the mastered scale and just continues,
            // unless the new goal has risen to meet it.
            if (s.mScaledGoal < (s.mPrecise >> 16)) return 1;
            s.mPrecise = target;
            s.mLevel = s.mScaledGoal;
            s.mDelayRemaining = 0;
            s.mFadeRemaining = 0;
            if (!RunsDynamic(n)) mFadingMask &= ~Bit(n);
            return 1;
        }
    }
    // mPrecise is unmastered here, so the new master applies directly: 200 at master 128 gives
    // 100.
    s.mLevel = static_cast<std::uint16_t>(static_cast<std::uint64_t>(m) * s.mPrecise / (255u * kOne));
    return 1;
}

// Level, step and remaining times stay, so a thawed fade goes on where it stopped. It resumes only
// if the rate is not holding it too, the counterpart of the test in UpdateIntensRate.
void HtpCtrl::FreezeSubmaster(std::uint8_t n, std::uint8_t freeze) {
    if (!IsActive(n)) return;
    HtpSlot& s = mSlots[n];
    if (freeze) {
        s.mFreeze |= kFrozen;
        mFadingMask &= ~Bit(n);
    } else {
        s.mFreeze &= static_cast<std::uint8_t>(~kFrozen);
        if (!(s.mFreeze & kHeldByRate)) mFadingMask |= Bit(n);
    }
}

// Drops the dynamics of the top slots and puts each at its plain goal.
void HtpCtrl::StopDynamic() {
    ForEachBit(mActiveMask, [&](unsigned n) {
        HtpSlot& s = mSlots[n];
        if (!InTop(s)) return;
        s.mDynamic.mKind = DynamicState::kNone;
        s.mDynamic.mOffset = 0;
        s.mDynamic.mSizeRamp = 0;
        mDynamicMask &= ~Bit(n);
        s.mScaledGoal = static_cast<std::uint16_t>(Scale(s.mGoal, s.mMaster));
        s.mLevel = s.mScaledGoal;
        s.mPrecise = static_cast<std::uint32_t>(s.mGoal) << 16;
        s.mFromStart = 0;
        mPendingStatus |= kPendingDynamicStopped;
        // A preset that supplied the dynamic no longer describes the slot, so its number is
        // dropped as well.
        if (mPresetDynamicMask & Bit(n)) {
            mPresetDynamicMask &= ~Bit(n);
            s.mPreset = 0;
        }
    });
}

// Gives submaster n the level handed over in mStartLevel or, without one, the level the winner has
// now. A winner at 0 passes its code on, so -1 stays -1. Resetting mStartLevel first lets
// StartCueFade choose the start itself.
void HtpCtrl::ManualAssign(std::uint8_t n, std::uint16_t preset, std::uint16_t cue,
                           LParamSubmasterState* state) {
    std::int32_t s = mStartLevel;
    mStartLevel = kStartUnknown;
    if (s == kStartUnknown) {
        s = 0;
        if (const HtpSlot* w = Winner()) {
            if (w->mPrecise >> 16)
                s = static_cast<std::int32_t>(w->mPrecise >> 16);
            else
                s = w->mLevelCode;
        }
    }
    StartCueFade(n, static_cast<std::int16_t>(s), TimeStruct{}, preset, cue, state);
}

// Gives the level being headed for and the hundredths left to reach it: 2500 ms is 250. Returns 2
// when the winner runs a dynamic, otherwise 1.
std::uint8_t HtpCtrl::Report(std::uint8_t& level, std::uint32_t& hundredths, bool fromStartCounts) {
    const HtpSlot* w = Winner();
    if (w == nullptr) {
        level = 0;
        hundredths = 0;
        return 1;
    }
    // Standing still or waiting, the slot reports its present level with no time.
    if ((w->mFreeze & kFrozen) || w->mDelayRemaining > 0) {
        level = static_cast<std::uint8_t>(std::min<std::uint32_t>(w->mLevel, 255));
        hundredths = 0;
        return 1;
    }
    if (RunsDynamic(mTopSub)) {
        level = static_cast<std::uint8_t>(std::min<std::uint32_t>(w->mLevel, 255));
        hundredths = 0;
        return 2;
    }
    level = static_cast<std::uint8_t>(std::min<std::uint32_t>(w->mScaledGoal, 255));
    // A fade that a zero master or grandmaster hides is reported without a time. ComputeHighest
    // lets a handed-over fade count despite a zero master; GetHighest does not.
    const bool mastered = w->mMaster != 0 || (fromStartCounts && w->mFromStart);
    const bool gmUp = mFixture == nullptr || mFixture->mGrandmasterLevel != 0;
    hundredths = mastered && gmUp ? static_cast<std::uint32_t>(w->mFadeRemaining / 10) : 0;
    return 1;
}

// Picks the winner afresh without advancing any fade, whereas GetHighest reports the one already
// chosen.
std::uint8_t HtpCtrl::ComputeHighest(std::uint8_t& level, std::uint32_t& hundredths) {
    mPrevTopSub = mTopSub;
    mTopSub = kNoSub;
    mHighest = 0;
    Evaluate(FindTopPriority());
    return Report(level, hundredths, true);
}

std::uint8_t HtpCtrl::GetHighest(std::uint8_t& level, std::uint32_t& hundredths) {
    return Report(level, hundredths, false);
}

// Returns the winning submaster, with 0x100 added if it is exclusive and has cleared the others:
// 0x105 for submaster 5. mHighest is not reset, so slots below the last highest level are passed
// over.
std::uint16_t HtpCtrl::ComputeSubmasterInfo() {
    if (mActiveMask == 0) return 0;
    std::uint16_t result = 0;
    bool exclusive = false;
    ForEachBit(FindTopPriority(), [&](unsigned n) {
        // ForEachBit cannot be left early, so the remaining slots, just cleared, are skipped here.
        if (exclusive) return;
        HtpSlot& s = mSlots[n];
        if (s.mLevel < mHighest) return;
        mHighest = static_cast<std::uint8_t>(std::min<std::uint32_t>(s.mLevel, 255));
        mTopSub = static_cast<std::uint8_t>(n);
        const Submaster* sub = FindSubmaster(n);
        if (sub && sub->mInfoByte && (s.mGoal != 0 || s.mLevelCode < 0)) {
            ClearOtherSubs(static_cast<std::uint16_t>(n));
            result = static_cast<std::uint16_t>(n | 0x100);
            exclusive = true;
        }
    });
    if (exclusive) return result;
    return IsSubmaster(mTopSub) ? mTopSub : 0;
}

// Both times are in milliseconds. On a 0 return the arguments are left unwritten.
std::uint8_t HtpCtrl::GetTransitionTimes(int& delay, int& fade) {
    const HtpSlot* w = Winner();
    if (mFadingMask == 0 || w == nullptr) return 0;
    delay = w->mDelayRemaining;
    fade = w->mFadeRemaining;
    return 1;
}

std::uint16_t HtpCtrl::GetValueWithoutDynamic() {
    const HtpSlot* w = Winner();
    if (w == nullptr) return 0;
    std::uint32_t v = w->mGoal;
    // While the centre is fading, mDynPrecise holds it without the wave. With mFromStart it
    // already includes the master, so it is returned unscaled.
    if ((w->mDynamic.mFlags & kDynamicFading) && w->mFadeRemaining > 0) {
        v = w->mDynPrecise >> 16;
        if (w->mFromStart) return static_cast<std::uint16_t>(v);
    }
    return static_cast<std::uint16_t>(Scale(v, w->mMaster));
}

// The winner's 16.16 value scaled by its master, or 0 without a winner.
std::uint32_t HtpCtrl::GetCurrentPrecise() {
    const HtpSlot* w = Winner();
    if (w == nullptr) return 0;
    return Scale(w->mPrecise, w->mMaster);
}

// Works out what a store should record from the top slots whose master is not 0: level, zero code,
// preset and dynamic, taken from one chosen slot.
void HtpCtrl::ComputeStoreValue(std::uint16_t& preset, std::uint16_t& level, std::int8_t& code, std::uint8_t,
                                DynamicState& dynamic, std::uint8_t& presetDynamic) {
    preset = 0;
    level = 0;
    code = 0;
    presetDynamic = 0;
    dynamic.Clear();
    int chosen = 0;
    int dynamicSlot = 0;
    std::uint16_t dynamicLevel = 0;
    ForEachBit(mActiveMask, [&](unsigned n) {
        const HtpSlot& s = mSlots[n];
        if (!InTop(s) || s.mMaster == 0) return;
        // A frozen slot offers its present level. Others offer their goal, so a store made during
        // a fade records its destination.
        if ((s.mFreeze & kFrozen) && s.mLevel > level) {
            level = s.mLevel;
            chosen = static_cast<int>(n);
        } else if (level < s.mScaledGoal) {
            level = static_cast<std::uint16_t>(Scale(s.mGoal, s.mMaster));
            if (level == 0 && s.mLevelCode == -1) code = -1;
            chosen = static_cast<int>(n);
        }
        if (level == 0) {
            if (s.mDynamic.mKind != DynamicState::kNone) {
                const std::uint16_t offered = static_cast<std::uint16_t>(Scale(s.mGoal, s.mMaster));
                // While no level has been found, the dynamic with the highest mastered goal is
                // remembered as a fallback.
                if (dynamicSlot == 0 || offered > dynamicLevel) {
                    dynamicLevel = offered;
                    dynamicSlot = static_cast<int>(n);
                }
            }
            const bool chosenHasDynamic = chosen != 0 && mSlots[chosen].mDynamic.mKind != DynamicState::kNone;
            // Code -1 outranks -2, and a chosen slot that has both a dynamic and -1 is not
            // replaced.
            if (!(chosenHasDynamic && code == -1)) {
                if (s.mLevelCode == -2) {
                    if (code == 0) code = -2;
                    chosen = static_cast<int>(n);
                } else if (s.mLevelCode == -1) {
                    code = -1;
                    chosen = static_cast<int>(n);
                }
            }
        }
    });
    if (level == 0 && dynamicSlot != 0) {
        level = dynamicLevel;
        chosen = dynamicSlot;
    }
    // A code has meaning only beside level 0.
    if (level != 0) code = 0;
    if (chosen != 0) {
        const HtpSlot& s = mSlots[chosen];
        dynamic = s.mDynamic;
        // Below full master the stored level is no longer the preset's: goal 200 at master 128 is
        // stored as 100, so the preset is left out. A coded zero does not depend on the master and
        // keeps it.
        if (s.mMaster == 255 || s.mLevelCode != 0) {
            preset = s.mPreset;
            presetDynamic = (mPresetDynamicMask & Bit(static_cast<unsigned>(chosen))) ? 1 : 0;
        } else {
            preset = 0;
        }
    }
}

} // namespace vlum
