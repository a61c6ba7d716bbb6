/*
 * Reads and writes the records that cues and presets hold for one parameter, and builds its status
 * reports and copy-channel messages. A record is a flag byte, a value or preset number, optional
 * delay and time words, and an optional seven-byte dynamic. The stream carries a running delay and
 * time that records can refer to, so records are read in the order written, and the skip methods
 * read the times too. Recalls fill the slot chosen by StackSubmStart and then set up a move.
 * Stores write a zero flag byte first and patch it when the body is known.
 */
#include "foundation/TRef.h"
#include "foundation/VFuncFilter.h"
#include "foundation/VMsg.h"
#include "luminaire/Advisory.h"
#include "luminaire/CommBuffer.h"
#include "luminaire/CurrentMsg.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Fixture.h"
#include "luminaire/LParam.h"
#include "luminaire/LumStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vlum {

// While this is null, DeliverEngineMsg only releases its messages.
EngineMsgSink gEngineMsgSink = nullptr;

namespace {

// Record flags.
constexpr std::uint8_t kRecDynamic = 0x80;
// The record holds a preset number in place of a value. It takes one byte plus the high bits, even
// for a parameter with wide values.
constexpr std::uint8_t kRecPresetRef = 0x40;
// The no-time and no-delay bits are tested before the same-as-running bits. With neither set, a
// word follows in the stream, delay before time.
constexpr std::uint8_t kRecNoTime = 0x20;
constexpr std::uint8_t kRecSameTime = 0x10;
constexpr std::uint8_t kRecNoDelay = 0x08;
constexpr std::uint8_t kRecSameDelay = 0x04;
// Bits 8 and 9 of a narrow value or preset number: 700 is stored as 2 here and 188 in the byte
// that follows.
constexpr std::uint8_t kRecHighBits = 0x03;
// One kind byte and the three words that WriteDynamic puts out.
constexpr std::uint16_t kDynamicBytes = 7;
// Below this much room only a timing-control dynamic still goes in.
constexpr std::uint16_t kRoomForDynamics = 30;
// Within the ten bits that a reference has, which reach 1023.
constexpr std::uint16_t kMaxPresetRef = 1000;

bool FrozenOrWaiting(std::uint32_t moveFlags) {
    return (moveFlags & (LParam::kMoveFrozen | LParam::kMoveHeldBySub)) != 0;
}

bool SpeedKind(std::uint8_t kind) {
    return kind == DynamicState::kSpeed || kind == DynamicState::kSpeed2 || kind == DynamicState::kTimingControl;
}

void WriteDynamic(LumStream& s, const DynamicState& d) {
    s.WriteByte(d.mKind);
    s.WriteWord(static_cast<std::uint16_t>(d.mRate));
    s.WriteWord(static_cast<std::uint16_t>(d.mSize));
    // Shape and orientation share a word, seven bits above nine: shape 0x0400 with orientation 90
    // goes out as 0x045A.
    s.WriteWord(static_cast<std::uint16_t>((d.mShape & 0xFE00) | (d.mOrientation & 0x1FF)));
}

void SkipBytes(LumStream& s, std::uint16_t n) {
    for (std::uint16_t i = 0; i < n; ++i) s.ReadByte();
}

// The kind byte of a dynamic that follows, without reading past it.
std::uint8_t PeekByte(LumStream& s) {
    const std::uint16_t at = s.Position();
    const std::uint8_t b = s.ReadByte();
    s.SetPosition(at);
    return b;
}

} // namespace

// Two marks are laid over the submaster number: 0x80 for a nonzero mInfo, and 0x40 for an
// intensity whose fixture has a grandmaster level other than 255.
std::uint8_t LParam::StatusSourceByte() const {
    std::uint8_t b = Hot().mCurSlot->mValueSub.mSubmaster;
    if (Hot().mCurSlot->mValueSub.mInfo) b |= 0x80;
    if (IsIntensity() && mFixture && mFixture->mGrandmasterLevel != 255) b |= 0x40;
    return b;
}

// Grabbed and command are states that GetStatus sets anew, so on their own they count only if
// mStatusPending says they changed since the last report. Any other flag is enough to send.
int LParam::NeedToSendStatus() {
    const std::uint16_t w = Hot().mStatusFlags;
    if (w == 0 || w == kStatusGrabbed || w == kStatusCommand || w == (kStatusGrabbed | kStatusCommand))
        return mStatusPending;
    return 1;
}

std::uint8_t LParam::StatusWasUpdated() {
    return StatusFlagWasUpdated(kStatusGrabbed | kStatusCommand);
}

std::uint8_t LParam::StatusFlagWasUpdated(std::uint16_t flag) {
    // The exclusive-or keeps the bits that differ from the last report, so a flag that went off
    // counts as much as one that came on.
    return ((Hot().mStatusFlags ^ mLastStatusFlags) & flag) != 0;
}

// Writes one status record and returns 1, or returns 0 when there is nothing to send. Flags gather
// in mStatusFlags until a record is complete, so a change noticed in a call that returns 0 is
// still reported later.
int LParam::GetStatus(LumStream& stream) {
    LParamSubmasterState& slot = *Hot().mCurSlot;
    const std::uint16_t source = static_cast<std::uint16_t>(StatusSourceByte() << 8 | slot.mSourceConsole);
    if (slot.mPreset != mReportedPreset || source != mReportedSource || slot.mCue != mReportedCue ||
        slot.mPalette != mReportedPalette) {
        mReportedPreset = slot.mPreset;
        mReportedSource = source;
        mReportedCue = slot.mCue;
        mReportedPalette = slot.mPalette;
        Hot().mStatusFlags |= kStatusSource;
    }
    if (mDynamicSizeChanged) {
        Hot().mStatusFlags |= kStatusDynamic;
        mDynamicSizeChanged = 0;
    }
    Hot().mStatusFlags =
        static_cast<std::uint16_t>((Hot().mStatusFlags & ~(kStatusGrabbed | kStatusCommand)) |
                                   (mGrabbed ? kStatusGrabbed : 0) | (mStatusChanged ? kStatusCommand : 0));
    // Must come after the two state bits are rewritten and before NeedToSendStatus reads the
    // result.
    mStatusPending = StatusWasUpdated();

    const std::uint16_t start = stream.Position();
    std::uint8_t ownValue = 0;
    bool written = false;
    if (IsIntensity() || mParamId == 18) {
        // The parameter may write its status word and value itself.
        ownValue = StreamStatusVal(stream);
        // The stream position shows whether StreamStatusVal wrote the status word. If it did not,
        // an intensity is done, while parameter 18 goes on to the common path below.
        written = stream.Position() != start;
        if (!written && IsIntensity()) return 0;
    }
    if (!written) {
        const std::uint16_t value = mMotorFeedback ? GetMotorPosn() : Hot().mCurrentValue;
        if (value != mLastStatusValue) {
            mLastStatusValue = value;
            Hot().mStatusFlags |= kStatusValue;
        }
        if (!NeedToSendStatus()) return 0;
        stream.WriteWord(Hot().mStatusFlags);
        if (Hot().mStatusFlags & kStatusValue) {
            // The width follows the parameter's range: up to 255 a byte is enough.
            if (mRange > 255)
                stream.WriteWord(value);
            else
                stream.WriteByte(static_cast<std::uint8_t>(value));
        }
    }
    if (Hot().mStatusFlags & (kStatusDelay | kStatusTime)) {
        // Times equal to the stream's running ones are left out. The flags are edited in a copy,
        // because mLastStatusFlags below takes the unedited word; the copy's low byte then
        // replaces the one already written.
        std::uint16_t flags = Hot().mStatusFlags;
        if (slot.mDelay != stream.mRunningDelay) {
            stream.WriteWord(slot.mDelay);
            stream.mRunningDelay = slot.mDelay;
        } else {
            flags = static_cast<std::uint16_t>((flags & ~kStatusDelay) | 0x20);
        }
        if (slot.mTime != stream.mRunningTime) {
            stream.WriteWord(slot.mTime);
            stream.mRunningTime = slot.mTime;
        } else {
            flags = static_cast<std::uint16_t>((flags & ~kStatusTime) | 0x20);
        }
        // The record's first byte (the low byte of a big-endian word, the
        // high byte otherwise) tells the reader which times were left out.
        const std::uint16_t firstAt = stream.mBigEndian ? static_cast<std::uint16_t>(start + 1) : start;
        stream.PutByteAt(firstAt, static_cast<std::uint8_t>(flags & 0xFF));
    }
    if (Hot().mStatusFlags & kStatusDynamic) WriteDynamic(stream, slot.mDynamic);
    if (Hot().mStatusFlags & kStatusSource) {
        stream.WriteByte(StatusSourceByte());
        stream.WriteByte(slot.mSourceConsole);
        std::uint16_t ref = slot.mPreset;
        // Without a preset the palette takes its place, raised by 1000 when below 3000: palette
        // 1005 goes out as 2005, and 3005 as it is.
        if (ref == 0 && slot.mPalette != 0) ref = slot.mPalette < 3000 ? slot.mPalette + 1000 : slot.mPalette;
        if (ownValue) ref = 0;
        stream.WriteWord(ref);
        stream.WriteWord(slot.mCue);
    }
    if (Hot().mStatusFlags & kStatusExtra) GetExtraStatus(stream);
    if (Hot().mStatusFlags & kStatusRemaining) {
        stream.WriteWord(CurrentMsg::PackTime(Hot().mDelayRemaining / 10));
        stream.WriteWord(CurrentMsg::PackTime(Hot().mFadeRemaining / 10));
    }
    // Saved for StatusFlagWasUpdated to compare with next time, before the flags are cleared.
    mLastStatusFlags = Hot().mStatusFlags;
    Hot().mStatusFlags = 0;
    return 1;
}

void LParam::RecallUpTime(LumStream&, std::uint8_t) {}

// Times are read and the running times updated before the check on mMsgTimeIncluded, so a message
// that ignores times still leaves the stream ready for what follows.
void LParam::RecallTime(LumStream& stream, std::uint8_t flags) {
    std::uint16_t delay = kNoTime, time = kNoTime;
    if (flags & kRecNoDelay)
        delay = kNoTime;
    else if (flags & kRecSameDelay)
        delay = stream.mRunningDelay;
    else
        stream.mRunningDelay = delay = stream.ReadWord();
    if (flags & kRecNoTime)
        time = kNoTime;
    else if (flags & kRecSameTime)
        time = stream.mRunningTime;
    else
        stream.mRunningTime = time = stream.ReadWord();
    // Parameters 24 to 29 consume their times here but do not take them into the slot.
    if (CurrentMsg::mMsgTimeIncluded && !(mParamId >= 24 && mParamId <= 29)) {
        Hot().mCurSlot->mDelay = delay;
        Hot().mCurSlot->mTime = time;
        Hot().mStatusFlags |= kStatusDelay | kStatusTime;
    }
}

// Reads a dynamic into the current slot and returns 1 if one was taken that is not kNone. A
// parameter that allows no dynamics logs the cue, raises gCorruptStreamData and leaves the seven
// bytes unread, so a caller that has to read on must test mDynamicsAllowed first, as
// UpdateTimeAndDynState does.
std::uint8_t LParam::RecallDynState(LumStream& stream) {
    if (!mDynamicsAllowed) {
        std::snprintf(gLogString, sizeof gLogString, "\\I%d (or Preset): %s has bogus dynamic state data",
                      mRecallingCue, Label());
        if (mFixture) mFixture->MarkLogChannel();
        Advisory::SendInfo(gLogString, 4);
        gCorruptStreamData = 1;
        return 0;
    }
    std::uint8_t kind = stream.ReadByte();
    // A kind beyond the last one is taken as kTimingControl.
    if (kind > DynamicState::kTimingControl) kind = DynamicState::kTimingControl;
    const std::uint16_t rawRate = stream.ReadWord();
    // The rate is unsigned for timing control and signed for the other kinds, so 0xFFFF means
    // 65535 or -1.
    const std::int32_t rate =
        kind == DynamicState::kTimingControl ? rawRate : static_cast<std::int16_t>(rawRate);
    const std::int16_t size = static_cast<std::int16_t>(stream.ReadWord());
    const std::uint16_t shape = stream.ReadWord();
    // Tested only after the whole dynamic is read, so one that is turned down still leaves the
    // stream in place. The kinds in SpeedKind are taken even when the message excludes dynamics.
    if (!(CurrentMsg::mMsgDynIncluded || SpeedKind(kind))) return 0;
    DynamicState& d = Hot().mCurSlot->mDynamic;
    const bool had = d.mKind != DynamicState::kNone;
    const std::int32_t previousEffective = d.mEffectiveRate;
    d.Clear();
    d.mKind = kind;
    d.mBaseRate = d.mRate = rate;
    d.mBaseSize = d.mSize = size;
    d.mOrientation = static_cast<std::int16_t>(shape & 0x1FF);
    d.mShape = static_cast<std::uint16_t>(shape & 0xFE00);
    // If a dynamic was already there, its effective rate is carried over the Clear into the new
    // one.
    if (had) d.mEffectiveRate = previousEffective;
    d.mRateSub = CurrentMsg::mSubmasterInfo.mSubmaster;
    Hot().mCurSlot->mDynamicSub = CurrentMsg::mSubmasterInfo;
    Hot().mStatusFlags |= kStatusDynamic;
    Hot().mIgnoreDynamic = CurrentMsg::mUseDynamic ? 0 : 1;
    return kind != DynamicState::kNone;
}

namespace {

// Flags 0x43 followed by the byte 232 give 3 * 256 + 232 = 1000, a preset number. Only a wide
// parameter's plain value is a full word.
std::uint16_t ReadRecordValue(LumStream& s, std::uint8_t flags, bool wide) {
    if (wide && !(flags & kRecPresetRef)) return s.ReadWord();
    return static_cast<std::uint16_t>((flags & kRecHighBits) << 8 | s.ReadByte());
}

} // namespace

// Plays one cue record. The slot is chosen first because all that is read goes into it, and the
// move is set up only when goal, times and dynamic are known. StackSubmFinish comes last, so a
// slot the submaster has left is dropped only after its new one is filled.
void LParam::RecallCue(LumStream& stream, std::uint16_t cue, std::uint8_t remember) {
    mStatusChanged = 0;
    mRecallingCue = cue;
    StackSubmStart(0);
    const std::uint8_t flags = stream.ReadByte();
    const bool isRef = (flags & kRecPresetRef) != 0;
    const std::uint16_t value = ReadRecordValue(stream, flags, WideValue());
    if (!isRef) {
        // A plain value is held within the parameter's limits and cuts the slot's links to preset
        // and palette.
        Hot().mCurSlot->mGoal = std::clamp<std::uint16_t>(value, mLowerLimit, mUpperLimit);
        Hot().mCurSlot->mPalette = 0;
        Hot().mCurSlot->mPreset = 0;
        Hot().mCurSlot->mPresetDynamic = 0;
    } else if (mFixture) {
        mFixture->RecallPresetForParam(value, mParamId, 0);
    }
    RecallTime(stream, flags);
    LParamSubmasterState& slot = *Hot().mCurSlot;
    if (flags & kRecDynamic) {
        // With a preset reference, a first byte beyond kTimingControl does not describe a dynamic
        // to recall. Its seven bytes are skipped, and the slot keeps a dynamic only if the preset
        // supplied it.
        if (!isRef || PeekByte(stream) <= DynamicState::kTimingControl) {
            RecallDynState(stream);
        } else {
            SkipBytes(stream, kDynamicBytes);
            if (!slot.mPresetDynamic) slot.mDynamic.mKind = DynamicState::kNone;
        }
        slot.mPresetDynamic = 0;
    } else if ((!isRef || !slot.mPresetDynamic) && slot.mDynamic.mKind != DynamicState::kTimingControl &&
               slot.mDynamic.mKind != DynamicState::kNone) {
        // A record without a dynamic stops the one in the slot, unless it came with the referenced
        // preset or is timing control.
        slot.mDynamic.mKind = DynamicState::kNone;
        slot.mDynamic.mOffset = 0;
        Hot().mStatusFlags |= kStatusDynamic;
    }
    // Submaster 0 does not take over a slot whose owner has a nonzero mInfo; a nonzero submaster
    // does.
    if (CurrentMsg::mSubmasterInfo.mSubmaster != 0 || slot.mValueSub.mInfo == 0) {
        slot.mValueSub = CurrentMsg::mSubmasterInfo;
        slot.mDynamicSub = CurrentMsg::mSubmasterInfo;
    }
    SetupMove(slot.mGoal, slot.mDelay, slot.mTime, CurrentMsg::mTimingState);
    if (remember) {
        // Has to be asked before StackSubmFinish, which may make another slot current.
        if (StackIsCmdLive()) mLastCue = cue;
        slot.mCue = cue;
        slot.mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
    }
    StackSubmFinish(0);
}

// Takes a preset or palette record into the slot. For message type 1 it leaves owner, cue and
// source console alone and sets up a move only for a palette. Preset records carry no times, so
// moves use the delay and time already in the slot.
void LParam::RecallPreset(LumStream& stream, std::uint16_t preset, std::uint16_t palette, std::uint8_t highlight) {
    StackSubmStart(highlight);
    const std::uint8_t flags = stream.ReadByte();
    // A preset record holds the value itself, so the reference bit is masked out; left in, it
    // would make a wide value be read as a narrow one.
    const std::uint16_t value = ReadRecordValue(stream, flags & ~kRecPresetRef, WideValue());
    LParamSubmasterState& slot = *Hot().mCurSlot;
    if (!(flags & kRecDynamic)) {
        const std::uint8_t kind = slot.mDynamic.mKind;
        if (CurrentMsg::mPresetDynIncluded || kind == DynamicState::kSpeed || kind == DynamicState::kSpeed2) {
            slot.mDynamic.mKind = DynamicState::kNone;
            slot.mDynamic.mOffset = 0;
        }
    } else if (RecallDynState(stream)) {
        slot.mPresetDynamic = 1;
    }
    const bool recall = CurrentMsg::mMsgType == 1;
    slot.mGoal = std::clamp<std::uint16_t>(value, mLowerLimit, mUpperLimit);
    if (!recall) {
        slot.mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
        if (CurrentMsg::mSubmasterInfo.mSubmaster != 0 || slot.mValueSub.mInfo == 0) {
            slot.mValueSub = CurrentMsg::mSubmasterInfo;
            slot.mDynamicSub = CurrentMsg::mSubmasterInfo;
        }
        slot.mCue = 0;
        // Without a submaster or highlight the stack collapses into slot 0. The code below goes
        // through mCurSlot again because slot may now name the slot that was left.
        if (CurrentMsg::mSubmasterInfo.mSubmaster == 0 && !highlight) StackManualCmd();
        SetupMove(Hot().mCurSlot->mGoal, Hot().mCurSlot->mDelay, Hot().mCurSlot->mTime,
                  CurrentMsg::mTimingState);
    }
    LParamSubmasterState& now = *Hot().mCurSlot;
    // Palette and preset exclude each other in a slot, so setting one zeroes the other.
    if (palette != 0) {
        now.mPalette = palette;
        now.mPreset = 0;
        if (recall) SetupMove(now.mGoal, now.mDelay, now.mTime, CurrentMsg::mTimingState);
        if (!highlight) mStatusChanged = 1;
    } else {
        now.mPreset = preset;
        now.mPalette = 0;
    }
    StackSubmFinish(highlight);
}

// Stores what the parameter shows, not just where it is going: the crossfade result if there is
// one, then the current value of a frozen or held move, and otherwise the goal.
void LParam::StoreValue(LumStream& stream, std::uint8_t* flags) {
    std::uint16_t v = Hot().mCurSlot->mGoal;
    if (Hot().mIfcbActive && mIfcbLastValue >= 0)
        v = static_cast<std::uint16_t>(mIfcbLastValue);
    else if (FrozenOrWaiting(Hot().mMoveFlags))
        v = Hot().mCurrentValue;
    if (WideValue()) {
        stream.WriteWord(v);
        return;
    }
    *flags = static_cast<std::uint8_t>((*flags & ~kRecHighBits) | ((v >> 8) & kRecHighBits));
    stream.WriteByte(static_cast<std::uint8_t>(v & 0xFF));
}

// Returns 0 without writing when there is no usable number, and StoreCueOrPreset then stores a
// plain value. Bit 15 is dropped before the second check, so 0x8005 is stored as 5, while 1200
// stays over the limit and is refused.
std::uint8_t LParam::StoreValidPresetRef(LumStream& stream, std::uint8_t, std::uint8_t* flags) {
    std::uint16_t ref = Hot().mIfcbActive ? mIfcbPreset : Hot().mCurSlot->mPreset;
    if (ref > kMaxPresetRef) ref &= 0x7FFF;
    if (ref == 0 || ref > kMaxPresetRef) return 0;
    *flags = static_cast<std::uint8_t>((*flags & ~kRecHighBits) | kRecPresetRef | ((ref >> 8) & kRecHighBits));
    stream.WriteByte(static_cast<std::uint8_t>(ref & 0xFF));
    return 1;
}

// The counterpart of RecallTime: a time equal to the running one costs a flag bit and no word. The
// running time changes only when a word is written, just as the reader changes it only when it
// reads one, which keeps the two in step.
void LParam::StoreTimeAndDynState(LumStream& stream, std::uint8_t* flags, std::uint8_t cue) {
    const LParamSubmasterState& slot = *Hot().mCurSlot;
    if (cue) {
        if (slot.mDelay == kNoTime) {
            *flags |= kRecNoDelay;
        } else if (slot.mDelay == stream.mRunningDelay) {
            *flags |= kRecSameDelay;
        } else {
            stream.WriteWord(slot.mDelay);
            stream.mRunningDelay = slot.mDelay;
        }
        if (slot.mTime == kNoTime) {
            *flags |= kRecNoTime;
        } else if (slot.mTime == stream.mRunningTime) {
            *flags |= kRecSameTime;
        } else {
            stream.WriteWord(slot.mTime);
            stream.mRunningTime = slot.mTime;
        }
    }
    StoreDynState(stream, flags, cue);
}

void LParam::StoreDynState(LumStream& stream, std::uint8_t* flags, std::uint8_t cue) {
    const LParamSubmasterState& slot = *Hot().mCurSlot;
    const DynamicState& d = slot.mDynamic;
    if (d.mKind == DynamicState::kNone) return;
    // Rock and random dynamics are left out while the parameter is frozen or held by a submaster.
    if ((d.mKind == DynamicState::kRock || d.mKind == DynamicState::kRandom) &&
        FrozenOrWaiting(Hot().mMoveFlags))
        return;
    // A cue leaves out a dynamic that its preset brings along. A preset record takes the kinds in
    // SpeedKind regardless, and others only when mPresetDynIncluded is set.
    const bool wanted = cue ? !slot.mPresetDynamic : (CurrentMsg::mPresetDynIncluded || SpeedKind(d.mKind));
    if (!wanted) return;
    // Fewer than 7 bytes left is an overflow. With 7 to 29 left, timing control is still written
    // and other kinds are dropped without setting mOverflow.
    if (stream.Remaining() < kDynamicBytes) {
        *flags &= static_cast<std::uint8_t>(~kRecDynamic);
        stream.mOverflow = 1;
        return;
    }
    if (stream.Remaining() < kRoomForDynamics && d.mKind != DynamicState::kTimingControl) return;
    WriteDynamic(stream, d);
    *flags |= kRecDynamic;
}

void LParam::StoreCueOrPreset(LumStream& stream, std::uint8_t cue) {
    if (stream.Remaining() == 0) {
        stream.mOverflow = 1;
        return;
    }
    // During a highlight the record is made from the top submaster slot, and the highlight slot
    // becomes current again at the end.
    LParamSubmasterState* const kept = Hot().mCurSlot;
    if (Hot().mHighlightActive) Hot().mCurSlot = &mSlots[mStackTop];
    const std::uint16_t flagsAt = stream.Position();
    std::uint8_t flags = 0;
    stream.WriteByte(0);
    if (!(cue && StoreValidPresetRef(stream, cue, &flags))) StoreValue(stream, &flags);
    StoreTimeAndDynState(stream, &flags, cue);
    stream.PutByteAt(flagsAt, flags);
    // Once its state is stored as a preset, the slot is linked to that preset. mPresetDynamic is
    // set only if the dynamic really went into the record.
    if (!cue) {
        mStatusChanged = 0;
        Hot().mCurSlot->mPreset = mFixture ? mFixture->mRecallPreset : 0;
        Hot().mCurSlot->mPalette = 0;
        Hot().mCurSlot->mPresetDynamic = (flags & kRecDynamic) ? 1 : 0;
    }
    Hot().mCurSlot = kept;
}

// Takes the rest of the old record from one stream and writes it to the other, with the slot as
// scratch space. The two streams have their own running times, so a same-as-running bit must be
// resolved against the first and worked out again for the second. Delay, time, dynamic and
// mPresetDynamic are put back at the end.
void LParam::UpdateTimeAndDynState(LumStream& out, LumStream& in, std::uint8_t* flags, std::uint8_t inFlags,
                                   std::uint8_t cue, std::uint8_t fromLive) {
    LParamSubmasterState& slot = *Hot().mCurSlot;
    const std::uint16_t ownDelay = slot.mDelay, ownTime = slot.mTime;
    const DynamicState ownDynamic = slot.mDynamic;
    const std::uint8_t ownPresetDynamic = slot.mPresetDynamic;
    const std::uint16_t timeIncluded = CurrentMsg::mMsgTimeIncluded;
    const std::uint16_t dynIncluded = CurrentMsg::mMsgDynIncluded;
    // Both are forced on so that the recall methods keep what they read, whatever the current
    // message includes.
    CurrentMsg::mMsgTimeIncluded = 1;
    CurrentMsg::mMsgDynIncluded = 1;
    if (cue) RecallTime(in, inFlags);
    if (inFlags & kRecDynamic) {
        if (mDynamicsAllowed)
            RecallDynState(in);
        else
            SkipBytes(in, kDynamicBytes);
    } else if (!fromLive) {
        slot.mDynamic.Clear();
    }
    // The live dynamic wins, but the old one had to be read first to get past its bytes.
    if (fromLive) slot.mDynamic = ownDynamic;
    // Zeroed so that StoreDynState does not leave out the dynamic as one supplied by a preset.
    slot.mPresetDynamic = 0;
    CurrentMsg::mMsgTimeIncluded = timeIncluded;
    CurrentMsg::mMsgDynIncluded = dynIncluded;
    StoreTimeAndDynState(out, flags, cue);
    slot.mDelay = ownDelay;
    slot.mTime = ownTime;
    slot.mDynamic = ownDynamic;
    slot.mPresetDynamic = ownPresetDynamic;
}

// Rewrites one stored record, with its value taken from the live state or from the old record. The
// old flag byte is not copied, because its time and dynamic bits depend on what is written to the
// new stream.
void LParam::UpdateCueOrPreset(LumStream& out, LumStream& in, std::uint8_t fromLive, std::uint8_t keepPreset,
                               std::uint8_t cue) {
    const std::uint8_t inFlags = in.ReadByte();
    const bool inRef = (inFlags & kRecPresetRef) != 0;
    const std::uint16_t inValue = ReadRecordValue(in, inFlags, WideValue());
    if (out.Remaining() == 0) {
        out.mOverflow = 1;
        return;
    }
    const std::uint16_t flagsAt = out.Position();
    std::uint8_t flags = 0;
    out.WriteByte(0);
    if (keepPreset && inRef) {
        // With the old reference back in the slot, StoreValidPresetRef can write it again below
        // when a cue is stored from the live state outside a crossfade.
        Hot().mCurSlot->mPreset = inValue;
        if (mFixture) mFixture->RecallPresetHeader(inValue);
    }
    if (fromLive) {
        if (!(cue && StoreValidPresetRef(out, cue, &flags))) StoreValue(out, &flags);
    } else if (inRef) {
        flags = static_cast<std::uint8_t>(kRecPresetRef | ((inValue >> 8) & kRecHighBits));
        out.WriteByte(static_cast<std::uint8_t>(inValue & 0xFF));
    } else if (WideValue()) {
        out.WriteWord(inValue);
    } else {
        flags = static_cast<std::uint8_t>((inValue >> 8) & kRecHighBits);
        out.WriteByte(static_cast<std::uint8_t>(inValue & 0xFF));
    }
    UpdateTimeAndDynState(out, in, &flags, inFlags, cue, fromLive);
    out.PutByteAt(flagsAt, flags);
}

// Reads past a cue record without playing its value. When the message belongs to a submaster, that
// submaster is also taken off this parameter.
void LParam::SkipCue(LumStream& stream) {
    const std::uint8_t flags = stream.ReadByte();
    ReadRecordValue(stream, flags, WideValue());
    if (CurrentMsg::mSubmasterInfo.mSubmaster != 0) {
        const std::uint16_t timeIncluded = CurrentMsg::mMsgTimeIncluded;
        // With this at zero, RecallTime updates the running times but leaves the slot alone.
        CurrentMsg::mMsgTimeIncluded = 0;
        RecallTime(stream, flags);
        CurrentMsg::mMsgTimeIncluded = timeIncluded;
        if (flags & kRecDynamic) SkipBytes(stream, kDynamicBytes);
        // An index of kStackSlots asks StackSubmDeselect to search for the submaster's slot
        // itself.
        StackSubmDeselect(CurrentMsg::mSubmasterInfo.mSubmaster, kStackSlots, 0);
        return;
    }
    RecallTime(stream, flags);
    bool dynamicsAsked = false;
    if (CurrentMsg::mCurrentMsgPtr && CurrentMsg::mMsgId == kCmdCue && CurrentMsg::mMsgSubId == 3 && mFixture) {
        // The stop filter holds the parameters the message asks about.
        dynamicsAsked = mFixture->mStopFilter.Has(mFixture->mFilterInfo.CodeOf(mParamId));
    }
    if (flags & kRecDynamic) {
        if (dynamicsAsked)
            RecallDynState(stream);
        else
            SkipBytes(stream, kDynamicBytes);
    } else if (dynamicsAsked) {
        // A parameter the message asks about, but whose record has no dynamic, has its own one
        // stopped.
        StopDynamic(1);
    }
}

// Preset records contain no times, so the value and the dynamic are all there is to pass. The mask
// is there for the same reason as in RecallPreset.
void LParam::SkipPreset(LumStream& stream) {
    const std::uint8_t flags = stream.ReadByte();
    ReadRecordValue(stream, flags & ~kRecPresetRef, WideValue());
    if (flags & kRecDynamic) SkipBytes(stream, kDynamicBytes);
}

// Zero means no cue and is refused, as it would match fields that are simply unset. A match in
// either place clears both, along with the slot's submaster owners, and leaves the goal as it is.
void LParam::CueDeleted(std::uint16_t cue) {
    if (cue == 0) return;
    if (Hot().mCurSlot->mCue == cue || mLastCue == cue) {
        Hot().mCurSlot->mCue = 0;
        mLastCue = 0;
        Hot().mCurSlot->mValueSub.mSubmaster = 0;
        Hot().mCurSlot->mDynamicSub.mSubmaster = 0;
    }
}

// The cue number goes along with the preset link, while goal, palette and times stay.
void LParam::BreakPresetLink() {
    Hot().mCurSlot->mPreset = 0;
    Hot().mCurSlot->mPresetDynamic = 0;
    Hot().mCurSlot->mCue = 0;
}

const TrackRecord& LParamTrack::Fresh() {
    static const TrackRecord fresh{};
    return fresh;
}

LParamTrack::LParamTrack(const LParamTrack& other) : mPair(other.mPair ? new Pair(*other.mPair) : nullptr) {}

LParamTrack& LParamTrack::operator=(const LParamTrack& other) {
    if (this == &other) return *this;
    if (!other.mPair) {
        // An unmade source's records are both fresh.
        if (mPair) *mPair = Pair{};
    } else if (mPair) {
        *mPair = *other.mPair;
    } else {
        mPair = new Pair(*other.mPair);
    }
    return *this;
}

LParamTrack::~LParamTrack() {
    delete mPair;
}

// Writers come through here and so make the pair. The comparing methods use std::as_const to reach
// the const overload, which leaves an unmade pair unmade.
TrackRecord& LParamTrack::Cur() {
    if (!mPair) mPair = new Pair{};
    return mPair->mCur;
}

// Decodes a record into the track pair and not the slot, so nothing moves. Same-as-running times
// are resolved at once, while the stream still has the values they refer to.
std::uint8_t LParam::ReadFromStream(LumStream& stream) {
    TrackRecord& r = mTrack.Cur();
    // Emptied first, because a record without a dynamic leaves the dynamic fields unwritten.
    r = TrackRecord{};
    r.mFlags = stream.ReadByte();
    r.mValue = ReadRecordValue(stream, r.mFlags, WideValue());
    if (r.mFlags & kRecNoDelay)
        r.mDelay = kNoTime;
    else if (r.mFlags & kRecSameDelay)
        r.mDelay = stream.mRunningDelay;
    else
        stream.mRunningDelay = r.mDelay = stream.ReadWord();
    if (r.mFlags & kRecNoTime)
        r.mTime = kNoTime;
    else if (r.mFlags & kRecSameTime)
        r.mTime = stream.mRunningTime;
    else
        stream.mRunningTime = r.mTime = stream.ReadWord();
    if (r.mFlags & kRecDynamic) {
        r.mDynKind = stream.ReadByte();
        r.mRate = stream.ReadWord();
        r.mSize = stream.ReadWord();
        r.mShape = stream.ReadWord();
    }
    r.mPalette = 0;
    return 0;
}

// Has to follow ReadFromStream, which sets the palette to 0.
void LParam::PaletteFromStream(std::uint16_t palette) {
    mTrack.Cur().mPalette = palette;
}

// Returns 1 when the track record differs from the current slot. A reference is compared with the
// slot's preset, while a plain value matches only if the slot has no preset and the same goal.
std::uint8_t LParam::StartTrack(int* value) {
    mTrack.Advance();
    const TrackRecord& r = std::as_const(mTrack).Cur();
    const LParamSubmasterState& slot = *Hot().mCurSlot;
    const DynamicState& d = slot.mDynamic;
    const bool recRef = (r.mFlags & kRecPresetRef) != 0;
    bool differs = recRef ? r.mValue != slot.mPreset : (slot.mPreset != 0 || r.mValue != slot.mGoal);
    differs = differs || r.mDelay != slot.mDelay || r.mTime != slot.mTime || r.mDynKind != d.mKind;
    // Compared in the packed 16-bit form that WriteDynamic uses, since the record kept its words
    // as read. Kind 0 has nothing further to compare.
    if (r.mDynKind != 0)
        differs = differs || r.mRate != static_cast<std::uint16_t>(d.mRate) ||
                  r.mSize != static_cast<std::uint16_t>(d.mSize) ||
                  r.mShape != static_cast<std::uint16_t>((d.mShape & 0xFE00) | (d.mOrientation & 0x1FF));
    if (value) *value = r.mValue;
    return differs ? 1 : 0;
}

// Only clears mTrackFill, so after one difference in value, reference or palette, later records
// that match do not bring the fill back. Times and dynamics are not compared.
std::uint8_t LParam::CheckTrackFill(int* value) {
    const TrackRecord& a = mTrack.Prev();
    const TrackRecord& b = std::as_const(mTrack).Cur();
    if ((a.mFlags & kRecPresetRef) != (b.mFlags & kRecPresetRef) || a.mValue != b.mValue ||
        a.mPalette != b.mPalette)
        mTrackFill = 0;
    if (value) *value = b.mValue;
    return mTrackFill;
}

// While the fill holds, the live state replaces the record's value; once it is broken, the old
// value is copied through.
void LParam::TrackFill(LumStream& in, LumStream& out, std::uint8_t keepPreset) {
    UpdateCueOrPreset(out, in, mTrackFill, keepPreset, 1);
}

// Returns the message with one count held, which DeliverEngineMsg gives up. All 36 bytes are
// zeroed, so fields not filled in later go out as zero.
VMsg* LParam::CopyChannelHeader(std::uint8_t paramNumber, std::uint8_t toConsole) {
    const std::uint16_t dest = static_cast<std::uint16_t>(9000 + CurrentMsg::mSource);
    VMsg* msg = new CommBuffer(toConsole ? kMsgCopyChannelToMac : kCmdCopyChannel, 2, dest);
    msg->IncRefCount();
    msg->SetMsgSource(toConsole && mFixture ? mFixture->mFixtureNumber : 0);
    std::uint8_t* data = msg->GetDataPtr();
    std::memset(data, 0, 36);
    const std::uint16_t words[3] = {paramNumber, 0, 4};
    std::memcpy(data, words, sizeof words);
    msg->SetMsgDataLength(36);
    return msg;
}

namespace {

// The body of a copy-channel message after its three leading words.
struct CopyChannelBody {
    std::uint8_t mFlag1;
    std::uint8_t mFlag2;
    std::uint16_t mKind;
    std::uint16_t mRef;
    std::uint16_t mZero[2];
    std::uint16_t mLevel;
    std::uint16_t mDeviceType;
    std::uint16_t mDelay;
    std::uint16_t mTime;
    std::uint16_t mDynKind;
    std::uint16_t mDynRate;
    std::uint16_t mDynSize;
    std::uint16_t mDynShape;
    std::uint16_t mTime2[2];
};
// Two flag bytes and fourteen words make 30 bytes, and with the 6 leading ones that is exactly 36.
// Another field would need a larger length in CopyChannelHeader too.
static_assert(sizeof(CopyChannelBody) + 6 <= 36);

} // namespace

// Takes over the caller's count and drops it after the sink has run, or at once when there is no
// sink. The message must not be used after this call.
void DeliverEngineMsg(VMsg* msg) {
    if (msg == nullptr) return;
    if (gEngineMsgSink) gEngineMsgSink(msg);
    msg->DecRefCount();
}

// The body starts at byte 6, after the three words that CopyChannelHeader wrote.
void FillCopyChannel(VMsg* msg, const CopyChannelFields& f) {
    CopyChannelBody b{};
    b.mFlag1 = f.flag1;
    b.mFlag2 = f.flag2;
    b.mKind = f.kind;
    b.mRef = f.ref;
    b.mLevel = f.level;
    b.mDeviceType = f.deviceType;
    b.mDelay = f.delay;
    b.mTime = f.time;
    b.mDynKind = f.dynKind;
    b.mDynRate = f.dynRate;
    b.mDynSize = f.dynSize;
    b.mDynShape = f.dynShape;
    b.mTime2[0] = f.time2[0];
    b.mTime2[1] = f.time2[1];
    std::memcpy(msg->GetDataPtr() + 6, &b, sizeof b);
}

void LParam::CopyChannel(std::uint8_t paramNumber, std::uint8_t flag1, std::uint8_t flag2,
                         const VFuncFilter& filter, std::uint8_t toConsole) {
    VMsg* msg = CopyChannelHeader(paramNumber, toConsole);
    const LParamSubmasterState& slot = *Hot().mCurSlot;
    CopyChannelFields f;
    f.flag1 = flag1;
    f.flag2 = flag2;
    // The filter is asked for the parameter's number plus one. A parameter outside it keeps the
    // default kind and reference, but its level, times and dynamic are still sent.
    if (filter.HasParam(mParamId + 1u)) {
        // A palette below 3000 goes before a preset, and a preset before the plain goal. Palette
        // 1005 is sent as kind 4 with 1005 for a colour parameter, and as kind 5 with 5 for
        // another.
        if (slot.mPalette != 0 && slot.mPalette < 3000) {
            if (kParamColorGroup.HasParam(mParamId + 1u)) {
                f.kind = 4;
                f.ref = slot.mPalette;
            } else {
                f.kind = 5;
                f.ref = static_cast<std::uint16_t>(slot.mPalette - 1000);
            }
        } else if (slot.mPreset != 0) {
            f.kind = 3;
            f.ref = slot.mPreset & 0x3FFF;
        } else {
            f.kind = 1;
            f.ref = slot.mGoal;
        }
    }
    // The level is sent whatever the kind, so a palette or preset reference travels with the goal.
    f.level = slot.mGoal;
    f.deviceType = mFixture ? mFixture->mProfileNumber : 0;
    f.delay = slot.mDelay;
    f.time = slot.mTime;
    f.dynKind = slot.mDynamic.mKind;
    f.dynRate = static_cast<std::uint16_t>(slot.mDynamic.mRate);
    f.dynSize = static_cast<std::uint16_t>(slot.mDynamic.mSize);
    f.dynShape = static_cast<std::uint16_t>((slot.mDynamic.mShape & 0xFE00) | (slot.mDynamic.mOrientation & 0x1FF));
    FillCopyChannel(msg, f);
    DeliverEngineMsg(msg);
}

} // namespace vlum
