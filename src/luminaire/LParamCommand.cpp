/*
 * Applies commands to one LParam by editing the submaster slot that Hot().mCurSlot points to.
 * ProcessGenericMsg picks an action by command type, changes the slot's goal, times or dynamic,
 * and hands PostProcessGenericMsg a code for what changed, which marks status and drops stale
 * references. Sneak commands branch off to DoSneakCmd, which does its own bookkeeping and ends in
 * a timed move. The code reads the sender, submaster and timing state from CurrentMsg, so these
 * must describe the message being processed. Relative changes pass through DoFanAdjustment, which
 * keeps a fractional remainder between calls.
 */
#include "foundation/VFuncFilter.h"
#include "foundation/VMsg.h"
#include "luminaire/Advisory.h"
#include "luminaire/CommBuffer.h"
#include "luminaire/CurrentMsg.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Fixture.h"
#include "luminaire/LParam.h"
#include "luminaire/MsgReader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vlum {

namespace {

// Upper bound for a dynamic's effective size. Auto-fit in type 22 scales a parameter's range down
// towards this same figure.
constexpr std::int32_t kMaxDynamicSize = 1024;

// These two kinds are the ones that carry a size, an orientation and shape bits which can be
// stored as defaults.
bool IsRockOrRandom(std::uint8_t kind) {
    return kind == DynamicState::kRock || kind == DynamicState::kRandom;
}

// Guards the size, orientation and bias edits that are also allowed while no dynamic runs, so that
// they can be set up before a kind is chosen.
bool NoneRockOrRandom(std::uint8_t kind) {
    return kind == DynamicState::kNone || IsRockOrRandom(kind);
}

// For these kinds a full dynamic command loads no size or shape, and PostProcessGenericMsg does
// not issue the goal again.
bool KeepsRates(std::uint8_t kind) {
    return kind == DynamicState::kSpeed || kind == DynamicState::kSpeed2 || kind == DynamicState::kTimingControl;
}

// Clears a dynamic but keeps its rates, for the kinds whose rate is a speed.
void ClearKeepingRates(DynamicState& d) {
    const std::int32_t base = d.mBaseRate, rate = d.mRate, effective = d.mEffectiveRate;
    d.Clear();
    d.mBaseRate = base;
    d.mRate = rate;
    d.mEffectiveRate = effective;
}

// Takes 32 bits so that a sum of two 16-bit sizes reaches the clamp intact: 1000 + 100 gives 1024,
// and -5 gives 0.
std::int16_t ClampSize(std::int32_t size) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(size, 0, kMaxDynamicSize));
}

} // namespace

// Scales a change by the fixture's fan factor if the sending console is fanning, else returns it
// untouched. The fraction cut off is carried to the next call: with a factor of 0.25, a change of
// 2 gives 0 and leaves 0.5, and the next 2 gives 1. Call it once per message, since each fanned
// call alters the remainder.
std::int16_t LParam::DoFanAdjustment(std::int16_t change) {
    const unsigned source = CurrentMsg::mSource;
    // Consoles 1 to 32 map to bits 0 to 31. The range test must come before the shift, because a
    // shift by 32 or more is undefined.
    if (mFixture == nullptr || source < 1 || source > 32 || !(mFixture->mFanConsoles & (1u << (source - 1))))
        return change;
    const float exact = static_cast<float>(change) * mFixture->mFanFactor + mFanRemainder;
    const std::int32_t whole = static_cast<std::int32_t>(exact);
    mFanRemainder = exact - static_cast<float>(whole);
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(whole, -32768, 32767));
}

namespace {

// Past a limit a parameter stops there, or, when it wraps, comes round at
// the other end.
std::int32_t LimitOrWrap(std::int32_t v, std::int32_t lower, std::int32_t upper, bool wraps) {
    // A wrapping parameter lands exactly on the opposite limit and the overshoot is dropped: with
    // limits 0 and 255, 260 becomes 0, not 4.
    if (v > upper) return wraps ? lower : upper;
    if (v < lower) return wraps ? upper : lower;
    return v;
}

} // namespace

// Returns 0 when nothing needs follow-up, 1 for a value change, 2 to 5 for a change to the dynamic
// and 6 for timing. Type 8 returns DoSneakCmd's result instead. The sending console is recorded in
// the slot before the type is examined, so even an ignored type updates it.
std::uint8_t LParam::ProcessGenericMsg(ZKHeader* header) {
    const MsgReader msg(header);
    if (!msg.Valid()) return 0;
    LParamSubmasterState& slot = *Hot().mCurSlot;
    slot.mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
    const std::uint8_t type = msg.SubId();
    const std::int16_t value = ParamCmdLayout::Value(msg);
    const bool wraps = (mParamFlags & kParamWraps) != 0;
    DynamicState& dyn = slot.mDynamic;

    // Types outside 1 to 42 matter only to parameters in the framing group. Type 53 centres the
    // parameter here, and the others go to the fixture.
    if (type < 1 || type > 42) {
        if (!kParamFramingGroup.HasParam(mParamId + 1u)) return 0;
        if (type == 53) {
            // The midpoint is rounded down and then raised by one: limits 0 and 65535 give 32768.
            DoManualMove((mUpperLimit + mLowerLimit) / 2 + 1, slot.mDelay, slot.mTime, 0);
            return PostProcessGenericMsg(1);
        }
        if (mFixture) mFixture->DoFramingGeneric(header);
        return 0;
    }

    switch (type) {
    case 1:
        DoManualMove(std::clamp<int>(value, mLowerLimit, mUpperLimit), slot.mDelay, slot.mTime, 0);
        return PostProcessGenericMsg(1);
    case 2: {
        // The change is added to the value without the dynamic, so a running effect's momentary
        // offset does not end up in the new goal.
        const std::int32_t v = LimitOrWrap(GetValueWithoutDynamic() + value, mLowerLimit, mUpperLimit, wraps);
        DoManualMove(v, slot.mDelay, slot.mTime, 0);
        return PostProcessGenericMsg(1);
    }
    case 3:
    case 34: {
        // A pending fade or delay is cancelled first, because this change takes effect at once
        // through SetupImmediateMove and not with the slot's times.
        Hot().mFadeRemaining = 0;
        Hot().mDelayRemaining = 0;
        std::int32_t change = DoFanAdjustment(value);
        if ((mParamFlags & kParamInverted) && !IsIntensity()) change = -change;
        std::int32_t step;
        if (type == 34) {
            // The change counts in sixteenths of a step here. Two changes of 10 give step 0 with
            // remainder 10, then 20 / 16 = 1 with remainder 4. Division truncates towards zero and
            // the remainder keeps its sign, so downward moves accumulate the same way.
            const std::int32_t total = change + mSixteenthRemainder;
            step = total / 16;
            mSixteenthRemainder = static_cast<std::int16_t>(total % 16);
        } else if ((mParamFlags & kParamFractionalSteps) && mEncoderStep != 0) {
            // In this mode mEncoderStep is a divisor, where the branch below multiplies by it.
            // With a step of 4, a change of 6 moves by 1 and carries 2, against 24 below. The zero
            // test above prevents a division by zero.
            const std::int32_t total = change + mEncoderRemainder;
            step = total / mEncoderStep;
            mEncoderRemainder = static_cast<std::int8_t>(total % mEncoderStep);
        } else {
            step = change * mEncoderStep;
        }
        const std::int32_t v = LimitOrWrap(GetValueWithoutDynamic() + step, mLowerLimit, mUpperLimit, wraps);
        mOutputMode = 2;
        SetupImmediateMove(static_cast<std::uint16_t>(v));
        return PostProcessGenericMsg(1);
    }
    case 4:
    case 5:
        if (mDefaults == nullptr) return PostProcessGenericMsg(0);
        // Types 4 and 5 recall stored values 0 and 1, which types 6 and 7 write from the slot's
        // goal.
        DoManualMove(mDefaults->mValue[type - 4], slot.mDelay, slot.mTime, 0);
        return PostProcessGenericMsg(1);
    case 6:
    case 7:
        if (mDefaults) {
            mDefaults->mValue[type - 6] = slot.mGoal;
            UploadDefaults(static_cast<std::uint16_t>(mParamId + 1), mDefaults);
        }
        // Storing a default leaves the parameter itself alone, so code 0 skips the status and
        // reference changes.
        return PostProcessGenericMsg(0);
    case 8:
        // Sneak messages have their own word layout and follow-up, so the result bypasses
        // PostProcessGenericMsg.
        Hot().mIgnoreDynamic = 0;
        return DoSneakCmd(header);
    case 9:
    case 41:
    case 42: {
        // Timing is edited in a local copy and written back afterwards. The two words are the
        // delay and the time, and only type 9 uses both.
        TimeStruct times{slot.mDelay, slot.mTime};
        std::uint8_t flag = 0;
        std::int16_t words[2] = {value, msg.SWord(ParamCmdLayout::ValueOffset(msg) + 2)};
        const std::uint8_t r = ProcessGenericTiming(header, times, &flag, words, value);
        slot.mDelay = times.mDelay;
        slot.mTime = times.mTime;
        return PostProcessGenericMsg(r);
    }
    case 10: {
        const std::uint8_t kind = static_cast<std::uint8_t>(value);
        // Choosing the kind already in force keeps the dynamic's settings but still reports 2, so
        // the follow-up runs.
        if (value >= 0 && kind == dyn.mKind) return PostProcessGenericMsg(2);
        // Values 2 to 4 change the kind and keep all settings, 1, 5 and 6 keep only the rates, and
        // anything else clears the dynamic.
        if (value >= 2 && value <= 4) {
            dyn.mKind = kind;
        } else if (value == 1 || value == 5 || value == 6) {
            ClearKeepingRates(dyn);
            dyn.mKind = kind;
        } else {
            dyn.Clear();
        }
        return PostProcessGenericMsg(2);
    }
    case 11:
        dyn.mBaseRate = value;
        dyn.mRate = value;
        return PostProcessGenericMsg(3);
    case 12:
    case 13:
    case 32:
    case 33: {
        std::int32_t change = DoFanAdjustment(value);
        // The rate and the pacing rule are read before the Clear below, so the edit continues from
        // the old rate and by the old kind's rule.
        std::int32_t rate = dyn.mRate;
        const bool paced = IsRockOrRandom(dyn.mKind) || dyn.mKind == DynamicState::kTriangle;
        const std::uint16_t deviceType = mFixture ? mFixture->mProfileNumber : 0;
        if ((type == 32 || type == 33) && deviceType != 18 && deviceType != 25) {
            if (dyn.mKind != DynamicState::kSpeed) dyn.Clear();
            Hot().mFadeRemaining = 0;
            Hot().mDelayRemaining = 0;
            if (type == 33) {
                // Sixteenths again, as for type 34, but with a remainder of its own so that value
                // and rate edits do not mix.
                const std::int32_t total = change + mRateRemainder;
                change = total / 16;
                mRateRemainder = static_cast<std::int16_t>(total % 16);
            }
        }
        if (!paced) {
            // Without pacing there is no floor, so the rate may go below zero.
            rate += change;
        } else {
            // Type 13 steps faster at high rates and finer at low ones. At rate 600 a change of 3
            // becomes 30, giving 630. At rate 110 a change of -20 would fall below 100, so it
            // becomes -5, giving 105.
            if (type == 13) {
                if (rate > 500 && std::abs(change) >= 2)
                    change *= 10;
                else if (rate < 100 || (change < -3 && rate + change < 100))
                    change /= 4;
            }
            // A paced rate never drops below 10 for intensity or 20 for other parameters.
            rate = std::max<std::int32_t>(rate + change, IsIntensity() ? 10 : 20);
        }
        dyn.mBaseRate = rate;
        dyn.mRate = rate;
        return PostProcessGenericMsg(3);
    }
    case 14:
    case 15:
        if (dyn.mKind == DynamicState::kNone) return PostProcessGenericMsg(0);
        // Rock and random use fixed rates here, while other kinds take the stored rate. Without
        // stored defaults the rate stays as it was.
        if (IsRockOrRandom(dyn.mKind)) {
            dyn.mBaseRate = dyn.mRate = type == 14 ? 500 : 100;
        } else if (mDefaults) {
            dyn.mBaseRate = dyn.mRate = mDefaults->mDynamicRate[type - 14];
        }
        return PostProcessGenericMsg(3);
    case 16:
    case 17:
        if (dyn.mKind != DynamicState::kNone && mDefaults) {
            mDefaults->mDynamicRate[type - 16] = static_cast<std::uint16_t>(dyn.mRate);
            UploadDefaults(static_cast<std::uint16_t>(mParamId + 1), mDefaults);
        }
        return PostProcessGenericMsg(0);
    case 18:
        if (dyn.mKind == DynamicState::kNone || dyn.mKind == DynamicState::kTimingControl)
            return PostProcessGenericMsg(0);
        // The base keeps the size as sent, while the effective size is held within 0 to 1024.
        dyn.mBaseSize = value;
        dyn.mSize = ClampSize(value);
        return PostProcessGenericMsg(4);
    case 19:
    case 20: {
        if (dyn.mKind == DynamicState::kNone || dyn.mKind == DynamicState::kTimingControl)
            return PostProcessGenericMsg(0);
        const std::int32_t change = DoFanAdjustment(value);
        // Base and effective size are clamped separately, so their distance can shrink at a limit:
        // 1000 and 900 changed by 50 give 1024 and 950.
        dyn.mBaseSize = ClampSize(dyn.mBaseSize + change);
        dyn.mSize = ClampSize(dyn.mSize + change);
        return PostProcessGenericMsg(4);
    }
    case 21:
        if (!NoneRockOrRandom(dyn.mKind)) return PostProcessGenericMsg(0);
        dyn.mBaseSize = dyn.mSize = IsPanOrTilt() ? 50 : 200;
        return PostProcessGenericMsg(4);
    case 22: {
        if (!NoneRockOrRandom(dyn.mKind)) return PostProcessGenericMsg(0);
        // Auto-fit finds the room between the goal and the limits. A biased shape uses one side
        // only, an unbiased one twice the smaller side. For limits 0 and 65535, goal 16384 and an
        // mRange of 65536, that is 32768, which scales by 64 to 512. Biased up it is 49151, which
        // scales to 767.
        const std::int32_t up = mUpperLimit - slot.mGoal;
        const std::int32_t down = slot.mGoal - mLowerLimit;
        std::int32_t size;
        if (dyn.mShape & DynamicState::kShapeBiasUp)
            size = up;
        else if (dyn.mShape & DynamicState::kShapeBiasDown)
            size = down;
        else
            size = 2 * std::min(up, down);
        if (mRange > 1024) size /= mRange / 1024;
        size = std::min(size, kMaxDynamicSize);
        // There is no room when the goal sits on the limit that matters, for example an unbiased
        // shape with the goal at the lower limit. The old size is then kept and a note is sent.
        if (size <= 0) {
            if (mFixture) mFixture->MarkLogChannel();
            Advisory::SendInfo("Note: Cannot auto-fit Dynamic Size because of bias", 4);
            return PostProcessGenericMsg(0);
        }
        dyn.mBaseSize = dyn.mSize = static_cast<std::int16_t>(size);
        return PostProcessGenericMsg(4);
    }
    case 23:
    case 24:
        if (IsRockOrRandom(dyn.mKind) && mDefaults) {
            mDefaults->mDynamicSize[type - 23] = static_cast<std::uint16_t>(dyn.mSize);
            UploadDefaults(static_cast<std::uint16_t>(mParamId + 1), mDefaults);
        }
        return PostProcessGenericMsg(0);
    case 25:
        if (!NoneRockOrRandom(dyn.mKind)) return PostProcessGenericMsg(0);
        // One word carries both settings: the low nine bits are the orientation and the upper
        // seven the shape. 0x0A5A gives orientation 90 and shape bits 0x0A00. Types 30 and 31 pack
        // them back the same way.
        dyn.mOrientation = static_cast<std::int16_t>(value & 0x1FF);
        dyn.mShape = static_cast<std::uint16_t>(value & 0xFE00);
        return PostProcessGenericMsg(5);
    case 26:
    case 27: {
        if (!NoneRockOrRandom(dyn.mKind)) return PostProcessGenericMsg(0);
        std::int32_t o = dyn.mOrientation + DoFanAdjustment(value);
        const unsigned source = CurrentMsg::mSource;
        // The same test as in DoFanAdjustment. Only an unfanned change stops at zero; a fanned one
        // may leave a negative orientation.
        const bool fanning = mFixture && source >= 1 && source <= 32 &&
                             (mFixture->mFanConsoles & (1u << (source - 1)));
        if (!fanning && o < 0) o = 0;
        dyn.mOrientation = static_cast<std::int16_t>(o);
        return PostProcessGenericMsg(5);
    }
    case 28:
    case 29:
        if (!NoneRockOrRandom(dyn.mKind)) return PostProcessGenericMsg(0);
        dyn.mOrientation = type == 28 ? 0 : 180;
        return PostProcessGenericMsg(5);
    case 30:
    case 31:
        if (IsRockOrRandom(dyn.mKind) && mDefaults) {
            mDefaults->mDynamicShape[type - 30] =
                static_cast<std::uint16_t>((dyn.mShape & 0xFE00) | (dyn.mOrientation & 0x1FF));
            UploadDefaults(static_cast<std::uint16_t>(mParamId + 1), mDefaults);
        }
        return PostProcessGenericMsg(0);
    case 35:
        // Type 35 builds a rock dynamic between two values. The first command marks the present
        // goal as the start, either by ending a running dynamic or by sending value 0. A later
        // nonzero value, once the goal has moved, creates the dynamic from that start to the new
        // goal.
        if (dyn.mKind == DynamicState::kTimingControl) return PostProcessGenericMsg(0);
        if (dyn.mKind != DynamicState::kNone) {
            dyn.mStartPoint = static_cast<std::int16_t>(slot.mGoal);
            dyn.mKind = DynamicState::kNone;
            return PostProcessGenericMsg(2);
        }
        if (value == 0) {
            dyn.mStartPoint = static_cast<std::int16_t>(slot.mGoal);
            return PostProcessGenericMsg(0);
        }
        // The start is stored signed, so it must be cast back before comparing: a goal of 40000 is
        // held as -25536. Equal points span nothing and are ignored.
        if (static_cast<std::uint16_t>(dyn.mStartPoint) == slot.mGoal) return PostProcessGenericMsg(0);
        {
            // Copied out before the Clear for value 1, so the conversion still gets the marked
            // start.
            const std::uint16_t start = static_cast<std::uint16_t>(dyn.mStartPoint);
            if (value == 1) {
                const std::int32_t rate = dyn.mRate;
                dyn.Clear();
                mLiveDynamic.Clear();
                dyn.mRate = dyn.mBaseRate = rate;
            }
            dyn.mKind = DynamicState::kRock;
            dyn.ConvertStartPoint(start, slot.mGoal, mRange);
            // A dynamic without a rate gets 500, the same rate that type 14 sets for rock.
            if (dyn.mRate == 0) dyn.mRate = dyn.mBaseRate = 500;
            slot.mPalette = 0;
            slot.mPreset = 0;
            slot.mPresetDynamic = 0;
        }
        return PostProcessGenericMsg(4);
    case 36:
        // A random dynamic is stopped and turned into rock when a waveform is picked. This changes
        // the kind, so it reports 2, where a plain waveform change reports 5.
        if (dyn.mKind == DynamicState::kRandom) {
            StopDynamic(1);
            dyn.mKind = DynamicState::kRock;
            dyn.mShape = static_cast<std::uint16_t>((dyn.mShape & ~DynamicState::kShapeWaveform) |
                                                    (value & DynamicState::kShapeWaveform));
            return PostProcessGenericMsg(2);
        }
        if (dyn.mKind != DynamicState::kNone && dyn.mKind != DynamicState::kRock) return PostProcessGenericMsg(0);
        dyn.mShape = static_cast<std::uint16_t>((dyn.mShape & ~DynamicState::kShapeWaveform) |
                                                (value & DynamicState::kShapeWaveform));
        return PostProcessGenericMsg(5);
    case 37:
    case 38:
    case 39: {
        if (type == 37 && !NoneRockOrRandom(dyn.mKind)) return PostProcessGenericMsg(0);
        const std::uint16_t bits = type == 37   ? (DynamicState::kShapeBiasUp | DynamicState::kShapeBiasDown)
                                   : type == 38 ? DynamicState::kShapeReverse
                                                : DynamicState::kShapeGravity;
        // Only the bits this type owns are replaced, and the other shape bits survive.
        dyn.mShape = static_cast<std::uint16_t>((dyn.mShape & ~bits) | (value & bits));
        return PostProcessGenericMsg(5);
    }
    case 40: {
        if (dyn.mKind == DynamicState::kTimingControl) return PostProcessGenericMsg(0);
        dyn.Clear();
        mLiveDynamic.Clear();
        std::uint8_t kind = static_cast<std::uint8_t>(msg.Word(ParamCmdLayout::kFullKind));
        // A kind beyond the last known one is treated as no dynamic.
        if (kind > DynamicState::kTimingControl) kind = DynamicState::kNone;
        const std::int32_t rate = msg.Word(ParamCmdLayout::kFullRate);
        const std::int16_t size = msg.SWord(ParamCmdLayout::kFullSize);
        const std::uint16_t shape = msg.Word(ParamCmdLayout::kFullShape);
        dyn.mKind = kind;
        dyn.mBaseRate = dyn.mRate = rate;
        if (!KeepsRates(kind)) {
            dyn.mBaseSize = size;
            dyn.mSize = ClampSize(size);
            dyn.mOrientation = static_cast<std::int16_t>(shape & 0x1FF);
            dyn.mShape = static_cast<std::uint16_t>(shape & 0xFE00);
        }
        const std::uint16_t flags = msg.Word(ParamCmdLayout::kFullFlags);
        const std::uint16_t ref = msg.Word(ParamCmdLayout::kFullRef);
        // Both masks are zeroed while the nested move and recalls run, then restored. A return
        // added before the restore would leave them zeroed for later code.
        const std::uint16_t timeIncluded = CurrentMsg::mMsgTimeIncluded;
        const std::uint16_t dynIncluded = CurrentMsg::mMsgDynIncluded;
        CurrentMsg::mMsgTimeIncluded = 0;
        CurrentMsg::mMsgDynIncluded = 0;
        if (flags & 0x02) {
            std::int32_t level = value;
            if (IsIntensity()) {
                const std::uint8_t low = static_cast<std::uint8_t>(level & 0xFF);
                // The test looks at the low byte only, so -2 and -1 match as well as 254 and 255.
                // The level then goes to the lower limit.
                if (low == 254 || low == 255) {
                    SpecialLevel(static_cast<std::int8_t>(low));
                    level = mLowerLimit;
                } else {
                    // Turns percent into 0 to 255, rounded to nearest by adding half the divisor:
                    // 50 gives 2560 / 20 = 128. From 100 up the result is held at 255.
                    level = level >= 100 ? 255 : (level * 51 + 10) / 20;
                }
            }
            DoManualMove(std::clamp<int>(level, mLowerLimit, mUpperLimit), slot.mDelay, slot.mTime, 0);
            slot.mPalette = 0;
            slot.mPreset = 0;
            slot.mPresetDynamic = 0;
            slot.mCue = 0;
        }
        if (mFixture) {
            if (flags & 0x04) mFixture->RecallPresetForParam(ref, mParamId, 0);
            if (flags & 0x08) mFixture->RecallPaletteEntry(ref, 1, kNoTime, mParamId);
            if (flags & 0x10) mFixture->RecallCueForParam(ref, mParamId);
        }
        CurrentMsg::mMsgTimeIncluded = timeIncluded;
        CurrentMsg::mMsgDynIncluded = dynIncluded;
        return PostProcessGenericMsg(2);
    }
    default:
        return PostProcessGenericMsg(0);
    }
}

// Common follow-up for an edit already made in the slot. Code 0 has no side effects. The return
// value is the code passed in, or 0 if a dynamic edit is refused.
std::uint8_t LParam::PostProcessGenericMsg(std::uint8_t what) {
    if (what == 0) return 0;
    mStatusChanged = 1;
    Hot().mIgnoreDynamic = 0;
    if (mFixture) mFixture->mEffectsPaused = 0;
    Hot().mCurSlot->mCue = 0;
    StackManualCmd();
    // The slot is looked up after StackManualCmd, so the changes below land in whichever slot is
    // current once that call returns.
    LParamSubmasterState& slot = *Hot().mCurSlot;
    if (CurrentMsg::mSubmasterInfo.mSubmaster != 0 || slot.mValueSub.mInfo == 0) {
        slot.mValueSub = {};
        slot.mDynamicSub = {};
    }
    switch (what) {
    case 1:
        slot.mPreset = 0;
        slot.mPresetDynamic = 0;
        slot.mPalette = 0;
        break;
    case 2:
    case 3:
    case 4:
    case 5: {
        // The caller has already edited the dynamic by now, so for a parameter that allows none it
        // is stopped and the edit reported as nothing.
        if (!mDynamicsAllowed) {
            StopDynamic(1);
            return 0;
        }
        const std::uint8_t kind = slot.mDynamic.mKind;
        // Kinds that work around a value get the present goal issued again with the slot's own
        // times.
        if (kind != DynamicState::kNone && !KeepsRates(kind))
            DoManualMove(slot.mGoal, slot.mDelay, slot.mTime, 0);
        Hot().mStatusFlags |= kStatusDynamic;
        slot.mPalette = 0;
        // A preset reference survives a dynamic edit unless the preset supplied the dynamic or the
        // kind is a speed. The palette reference is always dropped above.
        if (slot.mPresetDynamic || kind == DynamicState::kSpeed || kind == DynamicState::kSpeed2) {
            slot.mPreset = 0;
            slot.mPresetDynamic = 0;
        }
        break;
    }
    case 6:
        Hot().mStatusFlags |= kStatusDelay | kStatusTime;
        break;
    default:
        break;
    }
    return what;
}

// Edits only the times passed in, so the caller must write them back to the slot. Returns 6 for a
// timing type and 0 for any other.
std::uint8_t LParam::ProcessGenericTiming(ZKHeader* header, TimeStruct& times, std::uint8_t* flagOut,
                                          std::int16_t* words, std::int16_t value) {
    const MsgReader msg(header);
    Hot().mCurSlot->mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
    switch (msg.SubId()) {
    case 42: {
        const int hundredths = static_cast<int>(CurrentMsg::UnpackTime(times.mDelay)) + DoFanAdjustment(value);
        times.mDelay = CurrentMsg::PackTime(hundredths);
        return 6;
    }
    case 41: {
        // The flag unpacked with the time is packed again with the new one, so a relative change
        // does not lose it.
        std::uint8_t flag = 0;
        const int hundredths = static_cast<int>(CurrentMsg::UnpackTime(times.mTime, &flag)) + DoFanAdjustment(value);
        times.mTime = CurrentMsg::PackTime(hundredths, flag);
        if (flagOut) *flagOut = flag;
        return 6;
    }
    case 9:
        if (words) {
            // Each word is tested on its own as unsigned, and one below kNoTime leaves the
            // matching time unchanged.
            if (static_cast<std::uint16_t>(words[0]) >= kNoTime) times.mDelay = static_cast<std::uint16_t>(words[0]);
            if (static_cast<std::uint16_t>(words[1]) >= kNoTime) times.mTime = static_cast<std::uint16_t>(words[1]);
        }
        return 6;
    default:
        return 0;
    }
}

// Builds a message holding the two bytes of n followed by the defaults. Does nothing without
// defaults.
void LParam::UploadDefaults(std::uint16_t n, ParamDefaults* defaults) {
    if (defaults == nullptr) return;
    TRef<VMsg*> msg(new CommBuffer(kMsgUploadParameterDefaults, 0, Advisory::kAdvisoryDestination));
    msg->SetMsgSource(mFixture ? mFixture->mFixtureNumber : 0);
    std::uint8_t* data = msg->GetDataPtr();
    std::memcpy(data, &n, sizeof n);
    std::memcpy(data + 2, defaults, sizeof(ParamDefaults));
    // The length is two bytes for n plus 16 for the defaults, so it must follow any change in the
    // size of ParamDefaults.
    msg->SetMsgDataLength(18);
    // Nothing takes the upload here; the message is only released.
}

// With check zero the record overwrites the defaults; otherwise the two are only compared. Returns
// 1 after a copy or a match and 0 with an error report otherwise. The record must hold at least
// sizeof(ParamDefaults) bytes.
int LParam::DownloadDefaults(std::uint8_t* record, std::uint8_t check) {
    if (mFixture) mFixture->MarkLogChannel();
    if (mDefaults == nullptr || record == nullptr) {
        std::snprintf(gLogString, sizeof gLogString, "invalid param defaults for param id %d", mParamId);
        Advisory::SendError(gLogString, 2);
        return 0;
    }
    if (!check) {
        std::memcpy(mDefaults, record, sizeof(ParamDefaults));
        return 1;
    }
    if (std::memcmp(mDefaults, record, sizeof(ParamDefaults)) == 0) return 1;
    std::snprintf(gLogString, sizeof gLogString, "lights' defaults param id %d does not match show file", mParamId);
    Advisory::SendError(gLogString, 2);
    return 0;
}

namespace {

// The words of a sneak command, counted from the start of the header.
enum SneakWord : std::size_t {
    kSneakFlags = 6,
    kSneakRef = 7,
    kSneakKind = 8,
    kSneakDelay = 9,
    kSneakTime = 10,
    kSneakLevel = 11,
    kSneakSlotDelay = 12,
    kSneakSlotTime = 13,
    kSneakDynKind = 14,
    kSneakDynRate = 15,
    kSneakDynSize = 16,
    kSneakDynShape = 17,
    kSneakDownDelay = 19,
    kSneakDownTime = 20,
};

} // namespace

// The same level word fills three fields, and DoSneakParm uses one of them according to the flags.
// 0xFFF6 is -10 when read as a change. Only the low flag byte is passed on, so 0x100 and 0x200
// stay with DoSneakCmd.
MoveSubCmd SneakMoveOf(const ZKHeader* header) {
    const MsgReader msg(header);
    MoveSubCmd cmd;
    cmd.mType = msg.SubId();
    cmd.mFlags = static_cast<std::uint8_t>(msg.W(kSneakFlags) & 0xFF);
    cmd.mChange = static_cast<std::int16_t>(msg.W(kSneakLevel));
    cmd.mAbsLevel = msg.W(kSneakLevel);
    cmd.mLevel = msg.W(kSneakLevel);
    return cmd;
}

// Works in order: slot times, dynamic, new goal, then the move. Returns 0 for an invalid message,
// or when no value source is named and no dynamic was taken; slot times may already have changed
// in that second case.
std::uint8_t LParam::DoSneakCmd(ZKHeader* header) {
    const MsgReader msg(header);
    if (!msg.Valid()) return 0;
    mStatusChanged = 1;
    if (mFixture) mFixture->mEffectsPaused = 0;
    LParamSubmasterState& slot = *Hot().mCurSlot;
    const std::uint16_t flags = msg.W(kSneakFlags);
    if (flags & 0x100) {
        slot.mDelay = msg.W(kSneakSlotDelay);
        slot.mTime = msg.W(kSneakSlotTime);
        Hot().mStatusFlags |= kStatusDelay | kStatusTime;
        SneakDownTimes(msg.W(kSneakDownDelay), msg.W(kSneakDownTime));
    }
    bool dynamicSet = false;
    if (mDynamicsAllowed) {
        const std::uint8_t kind = static_cast<std::uint8_t>(msg.W(kSneakDynKind));
        DynamicState& d = slot.mDynamic;
        bool take = false;
        // With 0x200 set, kinds below timing control may replace each other, while timing control
        // replaces only itself. Without it only the speed kinds are accepted. The tests rely on
        // the numeric order of the kinds.
        if (flags & 0x200) {
            take = (kind < DynamicState::kTimingControl && d.mKind <= DynamicState::kSpeed2) ||
                   (kind == DynamicState::kTimingControl && d.mKind == DynamicState::kTimingControl);
        } else {
            take = (kind == DynamicState::kSpeed || kind == DynamicState::kSpeed2) && d.mKind <= DynamicState::kSpeed2;
        }
        if (take) {
            if (KeepsRates(kind))
                ClearKeepingRates(d);
            else
                d.Clear();
            d.mKind = kind;
            d.mBaseRate = d.mRate = msg.W(kSneakDynRate);
            if (IsRockOrRandom(kind)) {
                // The cast comes first so that the word counts as signed: 0xFFFF is -1 and clamps
                // to 0, not to 1024.
                d.mSize = ClampSize(static_cast<std::int16_t>(msg.W(kSneakDynSize)));
                const std::uint16_t shape = msg.W(kSneakDynShape);
                d.mOrientation = static_cast<std::int16_t>(shape & 0x1FF);
                d.mShape = static_cast<std::uint16_t>(shape & 0xFE00);
            }
            Hot().mStatusFlags |= kStatusDynamic;
            dynamicSet = true;
        }
    }
    const std::uint16_t sneak = msg.W(kSneakKind);
    const std::uint16_t ref = msg.W(kSneakRef);
    MoveSubCmd cmd = SneakMoveOf(header);
    switch (sneak) {
    case 0:
        if (!dynamicSet) return 0;
        break;
    case 1:
        DoSneakParm(&cmd);
        break;
    case 2:
        if (mFixture) mFixture->RecallCueForParam(ref, mParamId);
        break;
    case 3:
        if (mFixture) {
            mFixture->RecallPresetForParam(ref, mParamId, 0);
            if (gCorruptStreamData) mFixture->HandleCorruptStreamData();
        }
        // If the recall did not leave this preset in the slot, the level in the message serves as
        // a fallback, provided flag 0x04 allows it. The palette case below works alike.
        if (Hot().mCurSlot->mPreset != ref && (flags & 0x04)) DoSneakParm(&cmd);
        break;
    case 4:
    case 5:
        // Sneak kinds 4 and 5 become palette arguments 1 and 2.
        if (mFixture) mFixture->RecallPaletteEntry(ref, static_cast<std::uint8_t>(sneak - 3), msg.W(kSneakTime), mParamId);
        if (Hot().mCurSlot->mPalette != ref && (flags & 0x04)) DoSneakParm(&cmd);
        break;
    default:
        break;
    }

    LParamSubmasterState& now = *Hot().mCurSlot;
    const std::uint16_t ownDelay = now.mDelay, ownTime = now.mTime;
    const std::uint8_t timing = CurrentMsg::mTimingState;
    const std::uint16_t timeIncluded = CurrentMsg::mMsgTimeIncluded;
    std::uint16_t delay = now.mDelay, time = now.mTime;
    // One nonzero word is enough for the message's pair to replace both slot times: delay 0 with
    // time 300 moves without delay even if the slot has one. The message timing state is zeroed
    // for this move only.
    if (msg.W(kSneakDelay) != 0 || msg.W(kSneakTime) != 0) {
        delay = msg.W(kSneakDelay);
        time = msg.W(kSneakTime);
        CurrentMsg::mTimingState = 0;
        CurrentMsg::mMsgTimeIncluded = 0;
    }
    // The steps above only settle the goal, and this call starts the move. The slot's own times
    // are put back afterwards, so the sneak times apply once.
    DoManualMove(now.mGoal, delay, time, 0);
    now.mDelay = ownDelay;
    now.mTime = ownTime;
    CurrentMsg::mTimingState = timing;
    CurrentMsg::mMsgTimeIncluded = timeIncluded;
    return 1;
}

// Sets the slot's goal from a sneak command without starting a move. A relative change wins over
// an absolute level, which wins over a plain one.
void LParam::DoSneakParm(MoveSubCmd* cmd) {
    if (cmd == nullptr) return;
    const std::uint16_t deviceType = mFixture ? mFixture->mProfileNumber : 0;
    // Absolute levels are filtered by device type, except for parameter ids up to 2. Types 10, 11
    // and 15 accept only one another's. Types 14 and 17 accept each other's, and also those of 12,
    // 16 and 25 unless the parameter is 7 or 9. A refused command leaves the slot untouched.
    if ((cmd->mFlags & MoveSubCmd::kAbsolute) && mParamId > 2) {
        const std::uint8_t t = cmd->mType;
        if ((deviceType == 10 || deviceType == 11 || deviceType == 15) && t != 10 && t != 11 && t != 15) return;
        if ((deviceType == 14 || deviceType == 17) && t != 14 && t != 17 &&
            !((t == 12 || t == 16 || t == 25) && mParamId != 7 && mParamId != 9))
            return;
    }
    std::int32_t value;
    if (cmd->mFlags & MoveSubCmd::kRelative) {
        // Counts from the present value and not the goal, so a change during a fade starts from
        // where the parameter is.
        value = Hot().mCurrentValue + cmd->mChange;
    } else if (cmd->mFlags & MoveSubCmd::kAbsolute) {
        value = cmd->mAbsLevel;
    } else if (IsPanOrTilt()) {
        std::int32_t level = cmd->mLevel;
        // Pan and tilt levels run from 0 to 1024, and larger ones are first divided by 64. 32768
        // becomes 512, which for an upper limit of 65535 gives 32767.
        if (level > 1024) level /= 64;
        value = static_cast<std::int32_t>(static_cast<std::int64_t>(level) * mUpperLimit / 1024);
    } else {
        value = cmd->mLevel;
    }
    // Must precede the cast to 16 bits below, or a negative sum would wrap to a high goal.
    value = std::clamp<std::int32_t>(value, mLowerLimit, mUpperLimit);
    LParamSubmasterState& slot = *Hot().mCurSlot;
    slot.mGoal = static_cast<std::uint16_t>(value);
    slot.mPreset = 0;
    slot.mPresetDynamic = 0;
    slot.mPalette = 0;
    slot.mCue = 0;
    slot.mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
    StackManualCmd();
    if (Hot().mCurSlot->mValueSub.mInfo == 0) {
        Hot().mCurSlot->mValueSub.mSubmaster = 0;
        Hot().mCurSlot->mDynamicSub.mSubmaster = 0;
    }
    Hot().mIgnoreDynamic = 0;
}

void LParam::SpecialLevel(std::int8_t) {}

void LParam::SneakDownTimes(std::uint16_t, std::uint16_t) {}

} // namespace vlum
