/*
 * Turns console commands, cue records and preset records into an intensity's goal, level code,
 * times and dynamic, and writes the same state back as records, status and copy messages. A cue
 * record is a flags byte, a level or preset byte, the up delay and time, seven dynamic bytes, then
 * the down delay and time; a flag tells which of the optional parts are there, and a preset record
 * carries no times. Recalling, skipping, storing and updating must all walk these parts in the
 * same order, or the next record is read from the wrong place. Recalls set the slot first and then
 * start the move as manual, latest-takes-precedence or through the controller.
 */
#include "foundation/VFuncFilter.h"
#include "foundation/VMsg.h"
#include "luminaire/Console.h"
#include "luminaire/CurrentMsg.h"
#include "luminaire/Fixture.h"
#include "luminaire/Intensity.h"
#include "luminaire/LumStream.h"
#include "luminaire/MsgReader.h"
#include "luminaire/Submaster.h"

#include <algorithm>
#include <cstring>

namespace vlum {

namespace {

// Bits of a record's flags byte. The first says that seven dynamic bytes follow. The "no" bits
// leave out an up word, which then reads as kNoTime; the "is up" bits leave out a down word, which
// then equals the up one. With the preset bit, the two lowest bits are the top of a ten-bit preset
// number.
constexpr std::uint8_t kRecDynamic = 0x80;
constexpr std::uint8_t kRecPresetRef = 0x40;
constexpr std::uint8_t kRecNoUpTime = 0x20;
constexpr std::uint8_t kRecDownTimeIsUp = 0x10;
constexpr std::uint8_t kRecNoUpDelay = 0x08;
constexpr std::uint8_t kRecDownDelayIsUp = 0x04;

// Unpacks a submaster word, low byte first: 0x0203 gives submaster 3 with 2 in the second field.
SubInfo InfoOf(std::uint16_t info) {
    return SubInfo{static_cast<std::uint8_t>(info & 0xFF), static_cast<std::uint8_t>(info >> 8)};
}

void SkipBytes(LumStream& s, int n) {
    for (int i = 0; i < n; ++i) s.ReadByte();
}

// Looks at the next byte without consuming it, so that the caller can still choose between
// recalling and skipping a dynamic. An exhausted stream gives 0.
std::uint8_t NextByte(LumStream& s) {
    return s.Remaining() > 0 ? s.mCursor[0] : 0;
}

} // namespace

void Intensity::SpecialLevel(std::int8_t code) {
    mLevelCode = code;
}

// Takes the down times as given and raises kStatusExtra, as the other places here that change them
// do.
void Intensity::SneakDownTimes(std::uint16_t delay, std::uint16_t time) {
    mDownDelay = delay;
    mDownTime = time;
    Hot().mStatusFlags |= kStatusExtra;
}

// A level set by hand no longer comes from a cue, palette or preset, so those references are
// dropped before the intensity goes over to manual.
void Intensity::ClearAfterCommand() {
    LParamSubmasterState& slot = *Hot().mCurSlot;
    slot.mCue = 0;
    slot.mPalette = 0;
    slot.mPreset = 0;
    slot.mPresetDynamic = 0;
    if (mFixture) mFixture->mEffectsPaused = 0;
    SwitchToManual();
}

// Direct level commands are handled in the switch and end in ClearAfterCommand; other types go to
// the generic handler, whose result decides how much of the slot's origin is dropped.
void Intensity::ProcessMsg(ZKHeader* header, std::uint8_t) {
    const MsgReader msg(header);
    if (!msg.Valid()) return;
    LParamSubmasterState& slot = *Hot().mCurSlot;
    const std::int16_t v = ParamCmdLayout::Value(msg);
    slot.mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
    // While submasters own the intensity, their ruling state is brought in first, so that the
    // command, above all a relative one, starts from it.
    if (mSubMode != kManual) UpdateCurStateWithHighSub(0);
    // Percent to level with rounding: 50 gives 2560 / 20 = 128, and 100 gives 255. The value may
    // be negative for a relative change: -50 gives -127.
    const int level = (v * 51 + 10) / 20;
    const std::uint8_t type = msg.SubId();
    const bool masked = msg.Word(ParamCmdLayout::kParamId) == 0;
    bool manualType = false;
    switch (type) {
    case 1:
        // A rise runs on the slot's up times; a fall, or a level already reached, runs on the down
        // times.
        if (Hot().mCurrentValue < level)
            DoManualMove(level, Hot().mCurSlot->mDelay, Hot().mCurSlot->mTime, 0);
        else
            DoManualMove(level, mDownDelay, mDownTime, 0);
        mLevelCode = -1;
        manualType = true;
        break;
    case 2: {
        // The change is added to the level without its dynamic, so a running effect does not shift
        // the result. The sum can leave 0 to 255 before it goes to DoManualMove. The sign of the
        // change, not the goal, picks the times.
        const int goal = level + GetValueWithoutDynamic();
        if (level > 0)
            DoManualMove(goal, Hot().mCurSlot->mDelay, Hot().mCurSlot->mTime, 0);
        else
            DoManualMove(goal, mDownDelay, mDownTime, 0);
        mLevelCode = -1;
        manualType = true;
        break;
    }
    case 50:
        DoManualMove(255, Hot().mCurSlot->mDelay, Hot().mCurSlot->mTime, 0);
        mLevelCode = -1;
        manualType = true;
        break;
    case 51:
        // Code -2 marks a zero at which the check at the end of this method stops a running
        // dynamic. The next two types also go to zero, but with -1, which lets the dynamic run on.
        mLevelCode = -2;
        DoManualMove(0, mDownDelay, mDownTime, 0);
        manualType = true;
        break;
    case 52:
    case 53:
        mLevelCode = -1;
        DoManualMove(0, mDownDelay, mDownTime, 0);
        manualType = true;
        break;
    case 54:
        // Each word is taken only from its lower bound up; below it the old down time stays. Only
        // the cue reference is dropped, since the level and its owner do not change.
        if (msg.Word(12) > 0x3FFF) mDownDelay = msg.Word(12);
        if (msg.Word(14) >= kNoTime) mDownTime = msg.Word(14);
        Hot().mCurSlot->mCue = 0;
        if (mFixture) mFixture->mEffectsPaused = 0;
        Hot().mStatusFlags |= kStatusExtra;
        break;
    // These types change nothing beyond the source console and the submaster update made above.
    case 4:
    case 5:
    case 6:
    case 7:
        break;
    default: {
        std::uint8_t r = 0;
        const bool timing = type == 9 || type == 41 || type == 42;
        // A timing command with parameter identifier 0 addresses parameters by mask. In the last
        // mask byte, bit 0 selects the generic timing and bit 3 the down times, and both may be
        // set.
        if (timing && masked) {
            const std::uint8_t which = msg.Byte(ParamCmdLayout::kMaskLastByte);
            if (which & 0x01) r = ProcessGenericMsg(header);
            if (which & 0x08) {
                // The generic timing code works on a delay and time pair, so the down times are
                // lent to it as one and copied back. The break then leaves the whole switch, so
                // the result of the bit 0 part is not looked at; the cue and the effects pause are
                // cleared here instead.
                TimeStruct down{mDownDelay, mDownTime};
                std::int16_t words[2] = {v, msg.SWord(ParamCmdLayout::kValueMasked + 2)};
                ProcessGenericTiming(header, down, &mDownTimeFlag, words, v);
                mDownDelay = down.mDelay;
                mDownTime = down.mTime;
                Hot().mCurSlot->mCue = 0;
                if (mFixture) mFixture->mEffectsPaused = 0;
                Hot().mStatusFlags |= kStatusExtra;
                break;
            }
        } else {
            r = ProcessGenericMsg(header);
        }
        // Zero means there is nothing to drop. Any other result drops the cue; 7 also raises the
        // extra status, and 1 to 5 also drop palette and preset and make the intensity manual.
        if (r != 0) {
            Hot().mCurSlot->mCue = 0;
            if (mFixture) mFixture->mEffectsPaused = 0;
            if (r == 7) Hot().mStatusFlags |= kStatusExtra;
            if (r >= 1 && r <= 5) {
                Hot().mCurSlot->mPalette = 0;
                Hot().mCurSlot->mPreset = 0;
                Hot().mCurSlot->mPresetDynamic = 0;
                SwitchToManual();
            }
        }
        break;
    }
    }
    if (manualType) ClearAfterCommand();
    // The slot is fetched again, so the check holds even if the calls above have changed mCurSlot.
    // A goal of zero ends the dynamic unless the code is -1.
    LParamSubmasterState& now = *Hot().mCurSlot;
    if (now.mDynamic.mKind != DynamicState::kNone && now.mGoal == 0 && mLevelCode != -1) StopDynamic(1);
}

// Sets a new goal without starting a move here. A relative change works in percent: level 128
// reads as 50, plus 10 is 60, which becomes goal 153. The limits are applied last, so an excessive
// sum is cut to the range.
void Intensity::DoSneakParm(MoveSubCmd* cmd) {
    if (cmd == nullptr) return;
    int value;
    if (cmd->mFlags & MoveSubCmd::kRelative) {
        value = LevelToPercent(Hot().mCurrentValue) + cmd->mChange;
    } else {
        const std::uint16_t asked = (cmd->mFlags & MoveSubCmd::kAbsolute) ? cmd->mAbsLevel : cmd->mLevel;
        // The top bit of mLevel says that a code is sent instead of a percentage. The low byte is
        // read as signed, so 0x80FF gives code -1 with level zero.
        if (cmd->mLevel & 0x8000) {
            mLevelCode = static_cast<std::int8_t>(asked & 0xFF);
            value = 0;
        } else {
            mLevelCode = 0;
            value = asked;
        }
    }
    const int goal = (value * 255 + 50) / 100;
    LParamSubmasterState& slot = *Hot().mCurSlot;
    slot.mGoal = static_cast<std::uint16_t>(std::clamp<int>(goal, mLowerLimit, mUpperLimit));
    slot.mPreset = 0;
    slot.mPresetDynamic = 0;
    slot.mPalette = 0;
    slot.mCue = 0;
    slot.mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
    if (slot.mValueSub.mInfo == 0) {
        slot.mValueSub.mSubmaster = 0;
        slot.mDynamicSub.mSubmaster = 0;
    }
    Hot().mIgnoreDynamic = 0;
    SwitchToManual();
}

// Reads the up times of a record. The words are consumed even when the message does not include
// times, because the dynamic and the down times follow them. Only the slot then keeps its old
// times; the stream's running values are updated whenever a word is present.
void Intensity::RecallUpTime(LumStream& stream, std::uint8_t flags) {
    mStatusChanged = 0;
    LParamSubmasterState& slot = *Hot().mCurSlot;
    const bool take = CurrentMsg::mMsgTimeIncluded != 0;
    if (take) Hot().mStatusFlags |= kStatusDelay | kStatusTime;
    if (flags & kRecNoUpDelay) {
        if (take) slot.mDelay = kNoTime;
    } else {
        stream.mRunningDelay = stream.ReadWord();
        if (take) slot.mDelay = stream.mRunningDelay;
    }
    if (flags & kRecNoUpTime) {
        if (take) slot.mTime = kNoTime;
    } else {
        stream.mRunningTime = stream.ReadWord();
        if (take) slot.mTime = stream.mRunningTime;
    }
}

// Must run after RecallUpTime, because an omitted down word is copied from the slot's up times.
// Without times in the message the words are still skipped, so the stream ends at the next record.
void Intensity::ReadDownTimes(LumStream& stream, std::uint8_t flags) {
    if (!CurrentMsg::mMsgTimeIncluded) {
        SkipDownTimes(stream, flags);
        return;
    }
    Hot().mStatusFlags |= kStatusExtra;
    mDownDelay = (flags & kRecDownDelayIsUp) ? Hot().mCurSlot->mDelay : stream.ReadWord();
    mDownTime = (flags & kRecDownTimeIsUp) ? Hot().mCurSlot->mTime : stream.ReadWord();
}

void Intensity::SkipDownTimes(LumStream& stream, std::uint8_t flags) {
    if (!(flags & kRecDownDelayIsUp)) stream.ReadWord();
    if (!(flags & kRecDownTimeIsUp)) stream.ReadWord();
}

// A goal equal to the current value counts as falling here and takes the down times.
void Intensity::ManualRecallMove(std::uint16_t goal) {
    if (CurrentMsg::mTimingState != 0) {
        SetupImmediateMove(goal);
    } else if (goal > Hot().mCurrentValue) {
        SetupMove(goal, Hot().mCurSlot->mDelay, Hot().mCurSlot->mTime, 0);
    } else {
        SetupMove(goal, mDownDelay, mDownTime, 0);
    }
    SwitchToManual();
}

// Recalls one cue record and returns the resulting level, or the level code as a byte when the
// goal is zero. The ignored flag is cleared here and can only be set by RecallInactiveCue.
// StackSubmStart and StackSubmFinish bracket the work, so an early return between them would leave
// them unpaired.
std::uint8_t Intensity::RecallIntensCue(LumStream& stream, std::uint16_t cue, std::uint8_t& ignored) {
    ignored = 0;
    mRecallingCue = cue;
    mStatusChanged = 0;
    StackSubmStart(0);
    const std::uint8_t flags = stream.ReadByte();
    const bool isRef = (flags & kRecPresetRef) != 0;
    if (isRef) {
        // Flags 0x41 followed by byte 0x05 give preset 0x105, which is 261. Such a record has no
        // level of its own.
        const std::uint16_t ref = static_cast<std::uint16_t>((flags & 0x03) << 8 | stream.ReadByte());
        if (mFixture) mFixture->RecallPresetForParam(ref, 0, 0);
    } else {
        // The byte is signed: above zero it is a percentage, so 75 becomes level 191 with code 0.
        // Zero or a negative value is kept as the code of a zero level.
        const std::int8_t b = static_cast<std::int8_t>(stream.ReadByte());
        mLevelCode = b;
        if (b <= 0) {
            Hot().mCurSlot->mGoal = 0;
        } else {
            Hot().mCurSlot->mGoal = PercentToLevel(b);
            mLevelCode = 0;
        }
        Hot().mCurSlot->mPreset = 0;
    }
    RecallUpTime(stream, flags);
    LParamSubmasterState& slot = *Hot().mCurSlot;
    if (flags & kRecDynamic) {
        // Behind a preset reference, a first dynamic byte above kTimingControl is not recalled.
        // Its seven bytes are skipped, and the dynamic stays only if the preset brought one.
        if (isRef && NextByte(stream) > DynamicState::kTimingControl) {
            SkipBytes(stream, 7);
            if (!slot.mPresetDynamic) slot.mDynamic.mKind = DynamicState::kNone;
        } else {
            RecallDynState(stream);
        }
    } else if (!isRef || !slot.mPresetDynamic) {
        // A record without a dynamic ends the running one, unless the referenced preset has just
        // supplied it.
        StopDynamic(0);
    }
    ReadDownTimes(stream, flags);

    const SubInfo sub = CurrentMsg::mSubmasterInfo;
    std::uint8_t result = 0;
    if (sub.mSubmaster == 0 || LtpSetting() || !HasHtp()) {
        result = slot.mGoal != 0 ? static_cast<std::uint8_t>(slot.mGoal) : static_cast<std::uint8_t>(mLevelCode);
        // A recall without a submaster does not take the slot from an owner it already has.
        if (sub.mSubmaster != 0 || slot.mValueSub.mInfo == 0) {
            slot.mValueSub = sub;
            slot.mDynamicSub = sub;
        }
        if (slot.mValueSub.mSubmaster == 0) {
            ManualRecallMove(slot.mGoal);
        } else if (LtpSetting() || !HasHtp()) {
            if (StackIsCmdLive()) mLastCue = cue;
            mSubMode = kLtp;
            // No output level is -1, so the remembered output cannot match the next one.
            mLastOutput = -1;
            const bool falling = slot.mGoal < Hot().mCurrentValue;
            SetupMove(slot.mGoal, falling ? mDownDelay : slot.mDelay, falling ? mDownTime : slot.mTime,
                      CurrentMsg::mTimingState);
        }
        Hot().mCurSlot->mCue = cue;
    } else {
        HtpCtrl& htp = *Htp();
        // Coming from manual, the controller starts at the level now shown. Otherwise it gets that
        // level only while its top priority is below mStackTop, and kStartUnknown in the other
        // case.
        if (mSubMode == kManual) {
            htp.mStartLevel = Hot().mCurrentValue;
            mSubMode = kHtp;
        } else {
            htp.mStartLevel = htp.mTopPriority < mStackTop ? Hot().mCurrentValue : HtpCtrl::kStartUnknown;
        }
        // A zero goal is passed on as its code. Code 0 lets go of the submaster over the cue-out
        // time, while a negative code still claims it through StartCueFade.
        const std::int16_t asked = slot.mGoal != 0 ? static_cast<std::int16_t>(slot.mGoal) : mLevelCode;
        if (slot.mGoal == 0 && mLevelCode == 0) {
            RecallInactiveCue(sub.mSubmaster, CurrentMsg::mCueOutTime, ignored);
            result = 0;
        } else {
            result = htp.StartCueFade(sub.mSubmaster, asked, TimeStruct{mDownDelay, mDownTime}, slot.mPreset, cue,
                                        &slot);
            // During a highlight the shown level must stay, so the controller's result is only
            // returned.
            if (!Hot().mHighlightActive) Hot().mCurrentValue = result;
            Hot().mCurSlot->mDynamicSub = sub;
            UpdateCurStateWithHighSub(1);
            CommandHighest();
        }
    }
    Hot().mCurSlot->mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
    StackSubmFinish(0);
    return result;
}

// A preset record has only flags, level and dynamic, so the moves started here use the times
// already in the slot and the down times. A positive level sets code -1 here, where a cue sets 0.
void Intensity::RecallPreset(LumStream& stream, std::uint16_t preset, std::uint16_t, std::uint8_t highlight) {
    mStatusChanged = 0;
    StackSubmStart(highlight);
    const std::uint8_t flags = stream.ReadByte();
    const std::int8_t b = static_cast<std::int8_t>(stream.ReadByte());
    LParamSubmasterState& slot = *Hot().mCurSlot;
    if (b <= 0) {
        mLevelCode = b;
        slot.mGoal = 0;
    } else {
        slot.mGoal = PercentToLevel(b);
        mLevelCode = -1;
    }
    if (!(flags & kRecDynamic)) {
        slot.mPresetDynamic = 0;
        if ((slot.mDynamic.mKind != DynamicState::kNone && CurrentMsg::mPresetDynIncluded) ||
            (slot.mGoal == 0 && mLevelCode != -1))
            StopDynamic(0);
    } else if (slot.mGoal != 0 || mLevelCode == -1) {
        // A dynamic needs a level above zero or code -1 to run on. In the other case its seven
        // bytes are skipped and the running dynamic is stopped.
        RecallDynState(stream);
        slot.mPresetDynamic = CurrentMsg::mMsgDynIncluded ? 1 : 0;
    } else {
        SkipBytes(stream, 7);
        slot.mPresetDynamic = 0;
        StopDynamic(0);
    }
    // For message type 1 only the goal, code, dynamic and preset number are set; the owner, the
    // cue and the move are left alone.
    if (CurrentMsg::mMsgType != 1) {
        slot.mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
        slot.mCue = 0;
        const SubInfo sub = CurrentMsg::mSubmasterInfo;
        const bool effectStep = CurrentMsg::mMsgId == kCmdEffectTriggerStep;
        // Only a step of an effect goes through the highest-takes-precedence controller; other
        // presets act on the slot directly.
        if (!effectStep || LtpSetting() || !HasHtp()) {
            if (sub.mSubmaster != 0 || slot.mValueSub.mInfo == 0) {
                slot.mValueSub = sub;
                slot.mDynamicSub = sub;
            }
            if (slot.mValueSub.mSubmaster == 0) {
                ManualRecallMove(slot.mGoal);
            } else if (LtpSetting() || !HasHtp()) {
                mSubMode = kLtp;
                mLastOutput = -1;
                const bool falling = slot.mGoal < Hot().mCurrentValue;
                SetupMove(slot.mGoal, falling ? mDownDelay : slot.mDelay, falling ? mDownTime : slot.mTime,
                          CurrentMsg::mTimingState);
            }
        } else {
            HtpCtrl& htp = *Htp();
            if (mSubMode == kManual) {
                htp.mStartLevel = Hot().mCurrentValue;
                mSubMode = kHtp;
                mLastOutput = -1;
            } else {
                htp.mStartLevel = HtpCtrl::kStartUnknown;
            }
            const std::int16_t asked = slot.mGoal != 0 ? static_cast<std::int16_t>(slot.mGoal) : mLevelCode;
            const std::uint8_t result = htp.StartCueFade(sub.mSubmaster, asked, TimeStruct{mDownDelay, mDownTime},
                                                         slot.mPreset, 0, &slot);
            if (!Hot().mHighlightActive) Hot().mCurrentValue = result;
            slot.mValueSub = InfoOf(htp.ComputeSubmasterInfo());
            CommandHighest();
        }
    }
    Hot().mCurSlot->mPreset = preset;
    StackSubmFinish(highlight);
}

// Passes over a cue's level but still takes its times and dynamic when no submaster is involved.
// For a submaster the record is consumed whole, and only the stream's running times remain from
// it.
void Intensity::SkipCue(LumStream& stream) {
    const std::uint8_t flags = stream.ReadByte();
    const std::uint8_t byte = stream.ReadByte();
    if (CurrentMsg::mSubmasterInfo.mSubmaster != 0) {
        if (!(flags & kRecNoUpDelay)) stream.mRunningDelay = stream.ReadWord();
        if (!(flags & kRecNoUpTime)) stream.mRunningTime = stream.ReadWord();
        if (flags & kRecDynamic) SkipBytes(stream, 7);
        SkipDownTimes(stream, flags);
        return;
    }
    RecallUpTime(stream, flags);
    const bool isRef = (flags & kRecPresetRef) != 0;
    const std::int8_t code = static_cast<std::int8_t>(byte);
    LParamSubmasterState& slot = *Hot().mCurSlot;
    if (CurrentMsg::mUseDynamic) {
        if (flags & kRecDynamic) {
            // The second byte is a level only when the record is no preset reference. A zero level
            // with a code other than -1 cannot carry a dynamic, so it is skipped and stopped.
            if (!isRef && code <= 0 && code != -1) {
                SkipBytes(stream, 7);
                slot.mPresetDynamic = 0;
                StopDynamic(0);
            } else if (isRef && NextByte(stream) > DynamicState::kTimingControl) {
                SkipBytes(stream, 7);
                StopDynamic(1);
            } else {
                RecallDynState(stream);
                if (Hot().mStatusFlags & kStatusDynamic)
                    SetupMove(slot.mGoal, slot.mDelay, slot.mTime, CurrentMsg::mTimingState);
            }
        } else {
            StopDynamic(1);
        }
    } else if (flags & kRecDynamic) {
        // The bytes must be consumed even when dynamics are not wanted, because the down times
        // come after them.
        SkipBytes(stream, 7);
    }
    ReadDownTimes(stream, flags);
}

// Gives the level to store as a percentage, or the code when it rounds to zero: level 1 gives 0
// percent, so its code is stored, while level 2 gives 1.
std::int8_t Intensity::ComputeStoreValue(std::uint16_t resetCode) {
    StackSubmStartHighlight();
    std::int8_t result = 0;
    LParamSubmasterState& slot = *Hot().mCurSlot;
    if (mSubMode == kHtp && mHtp) {
        std::uint16_t preset = 0, level = 0;
        std::int8_t code = 0;
        std::uint8_t presetDynamic = 0;
        // The controller's result is also written into the slot and the code, so that whatever is
        // stored next from the slot matches the returned value.
        mHtp->ComputeStoreValue(preset, level, code, 0, slot.mDynamic, presetDynamic);
        slot.mPreset = preset;
        slot.mGoal = level;
        mLevelCode = code;
        slot.mPresetDynamic = presetDynamic;
        result = level != 0 ? static_cast<std::int8_t>(LevelToPercent(level)) : mLevelCode;
    } else if (mSubMode == kLtp) {
        // The stored value includes the submaster: goal 204 is 80 percent, and with the submaster
        // at 128 it becomes 40. Codes other than -1 and -2 are stored as 0.
        const int p = LevelToPercent(slot.mGoal) * ValueSubmasterLevel() / 255;
        if (p != 0)
            result = static_cast<std::int8_t>(p);
        else
            result = mLevelCode == -1 ? -1 : mLevelCode == -2 ? -2 : 0;
    } else {
        const int p = LevelToPercent(slot.mGoal);
        if (p != 0) {
            result = static_cast<std::int8_t>(p);
        } else {
            // The old code is returned first; a nonzero resetCode then changes the kept one to -1.
            result = mLevelCode;
            if (mLevelCode != -1 && resetCode) mLevelCode = -1;
        }
    }
    StackSubmFinishHighlight();
    return result;
}

// The value comes from the caller, normally as ComputeStoreValue gives it. With cue zero a preset
// is written, without references or times, and the slot is marked with the fixture's preset.
void Intensity::StoreIntenCueOrPreset(LumStream& stream, std::uint8_t cue, std::int8_t value) {
    if (stream.Remaining() == 0) {
        stream.mOverflow = 1;
        return;
    }
    StackSubmStartHighlight();
    LParamSubmasterState& slot = *Hot().mCurSlot;
    // The flags are known only once every part has been written, so a zero byte holds their place
    // and is replaced at the end.
    const std::uint16_t flagsAt = stream.Position();
    std::uint8_t flags = 0;
    stream.WriteByte(0);
    if (!(cue && StoreValidPresetRef(stream, cue, &flags))) stream.WriteByte(static_cast<std::uint8_t>(value));
    if (!cue && mFixture) slot.mPreset = mFixture->mRecallPreset;
    // Up times as words (bits 3 and 5 say none): bits 2 and 4 of an
    // intensity record belong to the down times.
    if (cue) {
        if (slot.mDelay == kNoTime)
            flags |= kRecNoUpDelay;
        else
            stream.WriteWord(slot.mDelay);
        if (slot.mTime == kNoTime)
            flags |= kRecNoUpTime;
        else
            stream.WriteWord(slot.mTime);
    }
    const std::uint8_t kind = slot.mDynamic.mKind;
    // A rock or random dynamic is left out of the record while either of the two lowest move flags
    // is set. The kind is put back right after, because the slot is live state.
    const bool hide =
        (kind == DynamicState::kRock || kind == DynamicState::kRandom) && (Hot().mMoveFlags & 0x03);
    if (hide) slot.mDynamic.mKind = DynamicState::kNone;
    StoreDynState(stream, &flags, cue);
    slot.mDynamic.mKind = kind;
    if (cue) {
        // Equal times are left out and flagged. This also covers kNoTime in both, which reads back
        // as kNoTime in both.
        if (mDownDelay == slot.mDelay)
            flags |= kRecDownDelayIsUp;
        else
            stream.WriteWord(mDownDelay);
        if (mDownTime == slot.mTime)
            flags |= kRecDownTimeIsUp;
        else
            stream.WriteWord(mDownTime);
    }
    stream.PutByteAt(flagsAt, flags);
    StackSubmFinishHighlight();
}

// Rewrites one record from in to out, taking level, up times and dynamic from the live slot or
// from the old record as fromLive says. The old record is read whole before the space check, so in
// stands at the next record even when nothing is written.
void Intensity::UpdateIntenCueOrPreset(LumStream& out, LumStream& in, std::uint8_t fromLive, std::uint8_t keepPreset,
                                       std::uint8_t cue, std::int8_t value) {
    const std::uint8_t inFlags = in.ReadByte();
    const std::uint8_t inByte = in.ReadByte();
    const bool inRef = (inFlags & kRecPresetRef) != 0;
    const std::uint16_t inUpDelay = (inFlags & kRecNoUpDelay) ? kNoTime : in.ReadWord();
    const std::uint16_t inUpTime = (inFlags & kRecNoUpTime) ? kNoTime : in.ReadWord();
    std::uint8_t dyn[7] = {};
    if (inFlags & kRecDynamic)
        for (std::uint8_t& b : dyn) b = in.ReadByte();
    const std::uint16_t inDownDelay = (inFlags & kRecDownDelayIsUp) ? inUpDelay : in.ReadWord();
    const std::uint16_t inDownTime = (inFlags & kRecDownTimeIsUp) ? inUpTime : in.ReadWord();
    if (out.Remaining() == 0) {
        out.mOverflow = 1;
        return;
    }
    LParamSubmasterState& slot = *Hot().mCurSlot;
    if (keepPreset && inRef) {
        // The old reference goes into the slot before writing starts, so the slot names that
        // preset when a live reference is stored.
        slot.mPreset = static_cast<std::uint16_t>((inFlags & 0x03) << 8 | inByte);
        if (mFixture) mFixture->RecallPresetHeader(slot.mPreset);
    }
    const std::uint16_t flagsAt = out.Position();
    std::uint8_t flags = 0;
    out.WriteByte(0);
    if (fromLive) {
        if (!(cue && StoreValidPresetRef(out, cue, &flags))) out.WriteByte(static_cast<std::uint8_t>(value));
    } else {
        // Only the reference bits are carried over; the other flags are worked out again from what
        // is written below.
        flags = static_cast<std::uint8_t>(inFlags & (kRecPresetRef | 0x03));
        out.WriteByte(inByte);
    }
    const std::uint16_t upDelay = fromLive ? slot.mDelay : inUpDelay;
    const std::uint16_t upTime = fromLive ? slot.mTime : inUpTime;
    if (cue) {
        if (upDelay == kNoTime)
            flags |= kRecNoUpDelay;
        else
            out.WriteWord(upDelay);
        if (upTime == kNoTime)
            flags |= kRecNoUpTime;
        else
            out.WriteWord(upTime);
    }
    if (fromLive) {
        StoreDynState(out, &flags, cue);
    } else if (inFlags & kRecDynamic) {
        for (std::uint8_t b : dyn) out.WriteByte(b);
        flags |= kRecDynamic;
    }
    if (cue) {
        // Live down times need a message that includes times and either sub-identifier 2 or a live
        // update; otherwise the old ones stay. They are compared with the up times just chosen,
        // not with the old ones, because a reader copies an omitted word from those.
        const bool own = CurrentMsg::mMsgTimeIncluded && (CurrentMsg::mMsgSubId == 2 || fromLive);
        const std::uint16_t downDelay = own ? mDownDelay : inDownDelay;
        const std::uint16_t downTime = own ? mDownTime : inDownTime;
        if (downDelay == upDelay)
            flags |= kRecDownDelayIsUp;
        else
            out.WriteWord(downDelay);
        if (downTime == upTime)
            flags |= kRecDownTimeIsUp;
        else
            out.WriteWord(downTime);
    }
    out.PutByteAt(flagsAt, flags);
}

// The live state fills the record only when the intensity is tracking and its track fill is on.
// Otherwise the old content is carried over, and the return value tells which was done.
std::uint8_t Intensity::TrackFillIntensity(LumStream& in, LumStream& out, std::uint8_t keepPreset, std::int8_t value) {
    const std::uint8_t fromLive = (mTracking && mTrackFill) ? 1 : 0;
    UpdateIntenCueOrPreset(out, in, fromLive, keepPreset, 1, value);
    return fromLive;
}

// Sends the level as a percentage, scaled by a latest-takes-precedence submaster: 200 with the
// submaster at 128 is level 100, sent as 39.
std::uint8_t Intensity::StreamStatusVal(LumStream& stream) {
    int level = Hot().mCurrentValue;
    if (mSubMode == kLtp) {
        const std::uint8_t master = ValueSubmasterLevel();
        if (master != 255) level = level * master / 255;
    }
    std::uint8_t value = static_cast<std::uint8_t>(LevelToPercent(level));
    if (value == 0) {
        // A percentage of zero is replaced by its code, so -1 goes out as 255. The controller is
        // read through mHtp, not Htp(), so that asking for status does not make one.
        const std::int8_t code = (mSubMode == kHtp && mHtp) ? static_cast<std::int8_t>(mHtp->mZeroState) : mLevelCode;
        value = static_cast<std::uint8_t>(code);
    }
    if (mSubMode == kHtp && mHtp) {
        int delay = 0, fade = 0;
        if (mHtp->GetTransitionTimes(delay, fade)) {
            Hot().mStatusFlags |= kStatusRemaining;
            Hot().mDelayRemaining = delay;
            Hot().mFadeRemaining = fade;
        }
    }
    // An unchanged value is not sent again unless its status flag is raised. The flags word goes
    // out alone if other status is waiting.
    if (value == mLastStatusValue && !(Hot().mStatusFlags & kStatusValue)) {
        if (NeedToSendStatus()) stream.WriteWord(Hot().mStatusFlags);
        return 0;
    }
    mLastStatusValue = value;
    Hot().mStatusFlags |= kStatusValue;
    stream.WriteWord(Hot().mStatusFlags);
    stream.WriteByte(value);
    return 0;
}

// Writes the delay first, then the time.
void Intensity::GetExtraStatus(LumStream& stream) {
    stream.WriteWord(mDownDelay);
    stream.WriteWord(mDownTime);
}

void Intensity::CopyChannel(std::uint8_t paramNumber, std::uint8_t flag1, std::uint8_t flag2,
                            const VFuncFilter& filter, std::uint8_t toConsole) {
    VMsg* msg = CopyChannelHeader(paramNumber, toConsole);
    const LParamSubmasterState& slot = *Hot().mCurSlot;
    // Must come before the fields are filled: under highest-takes-precedence it writes preset,
    // code and dynamic into the current slot. The 0 leaves the level code as it is.
    const std::int8_t store = ComputeStoreValue(0);
    CopyChannelFields f;
    f.flag1 = flag1;
    f.flag2 = flag2;
    if (filter.HasParam(1)) {
        // A palette goes before a preset, and a preset before the plain value. The value is
        // sign-extended, so code -2 travels as 0xFFFE.
        if (slot.mPalette != 0) {
            f.kind = kParamColorGroup.HasParam(mParamId + 1u) ? 4 : 5;
            f.ref = slot.mPalette;
        } else if (slot.mPreset != 0) {
            f.kind = 3;
            f.ref = slot.mPreset & 0x3FFF;
        } else {
            f.kind = 1;
            f.ref = static_cast<std::uint16_t>(static_cast<std::int16_t>(store));
        }
    }
    f.level = static_cast<std::uint16_t>(static_cast<std::int16_t>(store));
    f.deviceType = mFixture ? mFixture->mProfileNumber : 0;
    f.delay = slot.mDelay;
    f.time = slot.mTime;
    f.dynKind = slot.mDynamic.mKind;
    f.dynRate = static_cast<std::uint16_t>(slot.mDynamic.mRate);
    f.dynSize = static_cast<std::uint16_t>(slot.mDynamic.mSize);
    // Packs two values in one word, the top seven bits from the shape and the low nine from the
    // orientation: 0x0400 and 90 give 0x045A.
    f.dynShape = static_cast<std::uint16_t>((slot.mDynamic.mShape & 0xFE00) | (slot.mDynamic.mOrientation & 0x1FF));
    f.time2[0] = mDownDelay;
    f.time2[1] = mDownTime;
    FillCopyChannel(msg, f);
    DeliverEngineMsg(msg);
}

} // namespace vlum
