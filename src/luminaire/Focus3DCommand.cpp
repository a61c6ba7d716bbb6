/*
 * Turns console messages and cue or preset records into pan and tilt moves, and keeps the target
 * point x, y, z alongside them. A point command changes the coordinates, runs the forward
 * computation into mPanOut and mTiltOut and then moves both parameters; a direct pan or tilt
 * command moves one of them and drops the point by clearing mXYZValid. Status, store and update
 * then ask Compute3dFromRadius for a new point. In a stream, focus is pan, then tilt, then
 * optionally six bytes of point, so code that does not want a part still has to consume its bytes
 * for the cursor to stay in step.
 */
#include "foundation/VFuncFilter.h"
#include "foundation/VMsg.h"
#include "luminaire/Advisory.h"
#include "luminaire/CurrentMsg.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Fixture.h"
#include "luminaire/Focus3D.h"
#include "luminaire/LumStream.h"
#include "luminaire/MsgReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <utility>

namespace vlum {

namespace {

// Bits of the focus block in the last byte of a stream or status filter.
constexpr std::uint8_t kPanBit = 0x02;
constexpr std::uint8_t kTiltBit = 0x04;
constexpr std::uint8_t kPointBit = 0x08;

// Bits of the flags byte that opens a pan or tilt record: a dynamic state follows, or the value is
// a preset number instead of a level. The two lowest bits hold the top of a short value, see
// ReadValue.
constexpr std::uint8_t kRecDynamic = 0x80;
constexpr std::uint8_t kRecPresetRef = 0x40;

// For sums formed in 32 bits: 32000 + 1000 gives 32767 here, where a plain cast would wrap to
// -32536 and send the beam to the other side.
std::int16_t Saturate(std::int32_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

// The lower bound is -32767, so -32768 folds onto the number that LParam3D reads as not given.
std::int16_t Coordinate(std::int32_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32767, 32767));
}

// Makes a slot purely manual once a command has set it by hand. The submaster links go only if the
// message comes from a submaster or the slot has no submaster info; otherwise a message without a
// submaster leaves the slot's links alone.
void ClearManualMarks(LParamSubmasterState& slot) {
    slot.mCue = 0;
    if (CurrentMsg::mSubmasterInfo.mSubmaster != 0 || slot.mValueSub.mInfo == 0) {
        slot.mValueSub.mSubmaster = 0;
        slot.mDynamicSub.mSubmaster = 0;
    }
    slot.mPreset = 0;
    slot.mPresetDynamic = 0;
}

// Reads a level or a preset number. Wide parameters store a level as a full word, but a preset
// reference is short even for them: two bits from the flags and one byte. Flags 0x42 followed by
// 0x05 give 0x205, preset 517.
std::uint16_t ReadValue(LumStream& s, std::uint8_t flags, bool wide) {
    if (wide && !(flags & kRecPresetRef)) return s.ReadWord();
    return static_cast<std::uint16_t>((flags & 0x03) << 8 | s.ReadByte());
}

} // namespace

// Routes by parameter number: 2 and 3 are pan and tilt, 57 to 59 the single coordinates, 4 the
// whole point. A direct pan or tilt command is carried out by the parameter itself, and the shared
// state is put right afterwards.
void Focus3D::ProcessMsg(ZKHeader* header, std::uint8_t paramNumber) {
    const MsgReader msg(header);
    if (!msg.Valid()) return;
    const std::uint8_t type = msg.SubId();
    auto panOrTilt = [&](LParam* p, bool pan) {
        if (p == nullptr) return;
        LParam* other = pan ? mTilt : mPan;
        // Read before the command runs, because the command may change it; it is compared with the
        // other axis at the end.
        const std::uint16_t formerPreset = p->Hot().mCurSlot->mPreset;
        // On a moving head, sub id 51 points the beam the same way from the opposite pose: pan
        // goes half a turn round and tilt is mirrored. Each axis gets its own message and handles
        // its own half.
        if (type == 51 && mType == kMovingHead) {
            std::int32_t goal;
            if (pan) {
                const std::int32_t e =
                    static_cast<std::int32_t>(p->Hot().mCurSlot->mGoal + mUnitsPer180 + 0.5f);
                // Picks the direction that stays in the travel: from mPanOrth upwards pan turns
                // back, below it turns on. With mPanOrth 30000 and 20000 units per 180 degrees, a
                // goal of 35000 goes to 15000 and a goal of 10000 to 30000. The limits 0 and
                // mRange cut off what would run past the ends.
                if (e >= mPanOrth + mUnitsPer180)
                    goal = std::max<std::int32_t>(
                        static_cast<std::int32_t>(p->Hot().mCurSlot->mGoal - mUnitsPer180), 0);
                else
                    goal = std::min<std::int32_t>(e, p->mRange);
            } else {
                // Mirrors tilt about mTiltOrth: with 32768 there, a goal of 40000 becomes 25536.
                goal = std::clamp<std::int32_t>(2 * mTiltOrth - p->Hot().mCurSlot->mGoal, 0, p->mRange);
            }
            p->DoManualMove(goal, p->Hot().mCurSlot->mDelay, p->Hot().mCurSlot->mTime, 0);
            ClearManualMarks(*p->Hot().mCurSlot);
        } else {
            const std::uint8_t r = p->ProcessGenericMsg(header);
            if (pan && r == 3 && p->mLiveDynamic.mKind == DynamicState::kRock) mSyncMsgNum = CurrentMsg::mMsgNum;
            // Other results leave the point and the other axis's preset as they were. Sub id 8
            // goes on whatever the result.
            if (r != 1 && type != 8) return;
        }
        // Tilt may not keep a kSpeed dynamic, so one that the command has started is stopped at
        // once; pan may keep it.
        if (!pan && p->Hot().mCurSlot->mDynamic.mKind == DynamicState::kSpeed) p->StopDynamic(1);
        // The angles no longer come from the point, so it must not be reported or stored until it
        // has been worked out again.
        mXYZValid = 0;
        mXYZGiven = 0;
        // A preset shared by both axes counts as one reference for the pair. If both were on
        // preset 12 and this axis has left it, the other loses its 12 too; a different preset on
        // the other axis stays.
        if (p->Hot().mCurSlot->mPreset != 0) return;
        if (other && other->Hot().mCurSlot->mPreset == formerPreset) other->Hot().mCurSlot->mPreset = 0;
    };
    switch (paramNumber) {
    case 2:
        panOrTilt(mPan, true);
        break;
    case 3:
        panOrTilt(mTilt, false);
        break;
    case 4:
        // Sub id 43, and sub id 1 with 4 in word 4, write all three coordinates, so passing mX and
        // 57 does not limit the command to x.
        if (type == 1 || type == 43) Process3dCmd(header, mX, 57);
        break;
    case 57:
        Process3dCmd(header, mX, 57);
        break;
    case 58:
        Process3dCmd(header, mY, 58);
        break;
    case 59:
        Process3dCmd(header, mZ, 59);
        break;
    default:
        break;
    }
}

// Works in three stages: change the coordinates or recall them, compute pan and tilt from the
// point, then move both and mark the slots as manual. Storing a default, an unknown sub id and a
// refused sneak step return before anything moves.
void Focus3D::Process3dCmd(ZKHeader* header, LParam3D& c, std::uint16_t paramNumber) {
    const MsgReader msg(header);
    mXYZValid = 1;
    const std::uint8_t state = PatchState();
    if (state == Patch3DInfo::kNone) {
        LogFocus("luminaire received no 3D position patch information", 130);
        return;
    }
    // Only a missing patch ends the command; an invalid one is logged and the command goes on.
    if (state == Patch3DInfo::kInvalid) LogFocus("console sent invalid 3D patch information to luminaire", 130);
    if (mPan == nullptr || mTilt == nullptr) return;

    const std::uint8_t kind = msg.SubId();
    const std::int16_t w6 = static_cast<std::int16_t>(msg.W(6));
    std::uint16_t delay = kNoTime, time = kNoTime;
    bool timed = false;
    bool recalled = false;
    switch (kind) {
    case 1:
        if (msg.W(4) == 4) {
            mXYZGiven = 1;
            mX.mValue = w6;
            mY.mValue = static_cast<std::int16_t>(msg.W(7));
            mZ.mValue = static_cast<std::int16_t>(msg.W(8));
        } else {
            c.mValue = w6;
        }
        break;
    case 43:
        mXYZGiven = 1;
        mX.mValue = w6;
        mY.mValue = static_cast<std::int16_t>(msg.W(7));
        mZ.mValue = static_cast<std::int16_t>(msg.W(8));
        break;
    // Sub ids 3 and 2 both add a signed offset to one coordinate. 3 moves with delay 0 and kNoTime
    // through SetupMove, while 2 goes through DoManualMove with the timing already in the slots.
    case 3:
        mXYZGiven = 1;
        timed = true;
        delay = 0;
        time = kNoTime;
        [[fallthrough]];
    case 2:
        c.mValue = Saturate(c.mValue + w6);
        mOutputMode = 2;
        break;
    // Sub ids 4 and 5 load default 0 or 1 into the coordinate; 6 and 7 store the coordinate as
    // default 0 or 1, upload it and move nothing.
    case 4:
    case 5:
        mXYZGiven = 1;
        if (c.mDefaults) c.mValue = static_cast<std::int16_t>(c.mDefaults->mValue[kind - 4]);
        break;
    case 6:
    case 7:
        if (c.mDefaults) {
            c.mDefaults->mValue[kind - 6] = static_cast<std::uint16_t>(c.mValue);
            UploadDefaults(paramNumber, c.mDefaults);
        }
        return;
    case 8: {
        // Motor feedback would pull the kept values back to where the
        // motors are; it stays off until the sneak has set its goals.
        const std::uint8_t panFeedback = mPan->mMotorFeedback, tiltFeedback = mTilt->mMotorFeedback;
        const std::uint16_t panValue = mPan->Hot().mCurrentValue, tiltValue = mTilt->Hot().mCurrentValue;
        mPan->mMotorFeedback = 0;
        mTilt->mMotorFeedback = 0;
        // Has to run on each way out of this case, or motor feedback would stay off. It puts back
        // the current values saved above, except that an axis in highlight takes the goal of its
        // highlight slot. An axis already at its target also gets its 16.16 position set to
        // exactly that target, with no fraction left over.
        auto restore = [&] {
            for (auto [p, v, fb] : {std::tuple{mPan, panValue, panFeedback}, std::tuple{mTilt, tiltValue, tiltFeedback}}) {
                p->Hot().mCurrentValue =
                    p->Hot().mHighlightActive ? p->mSlots.Peek(LParam::kHighlightSlot).mGoal : v;
                if (p->Hot().mCurrentValue == p->Hot().mTarget)
                    p->Hot().mPosition = static_cast<std::uint32_t>(p->Hot().mTarget) << 16;
                p->mMotorFeedback = fb;
            }
        };
        const std::uint16_t flags = msg.W(6);
        switch (msg.W(8)) {
        case 1:
            // Flag 0x04 makes the step conditional: it applies only if a point has been given
            // before, and otherwise nothing moves. Without the flag the step itself counts as
            // giving the point.
            if (!(flags & 0x04))
                mXYZGiven = 1;
            else if (mXYZGiven != 1) {
                restore();
                return;
            }
            // Flag 0x01 makes word 7 an offset from the present coordinate instead of a new value.
            c.mValue = Coordinate((flags & 0x01) ? c.mValue + static_cast<std::int16_t>(msg.W(7))
                                                 : static_cast<std::int16_t>(msg.W(7)));
            break;
        case 2:
            if (mFixture) mFixture->RecallCueForParam(msg.W(7), 3);
            recalled = true;
            break;
        case 3:
            if (mFixture) {
                LFuncFilter filter;
                for (unsigned id = 1; id <= 3; ++id) filter.Set(mFixture->mFilterInfo.CodeOf(id));
                mFixture->RecallPreset(msg.W(7), filter, 1, 3, 0);
            }
            recalled = true;
            // If pan did not end up on the requested preset, flag 0x04 allows the coordinate to
            // come from word 21 of the message, where 0x8000 stands for not given.
            if (mPan->Hot().mCurSlot->mPreset != msg.W(7) && (flags & 0x04)) {
                const std::uint16_t w21 = msg.W(21);
                c.mValue = w21 == 0x8000 ? LParam3D::kNotGiven : static_cast<std::int16_t>(w21);
            }
            break;
        default:
            break;
        }
        restore();
        delay = msg.W(9);
        time = msg.W(10);
        timed = delay != 0 || time != 0;
        break;
    }
    default:
        return;
    }

    // The coordinates may have changed, so a radius kept from an earlier point must not be reused
    // as it is.
    mRadiusStale = 1;
    if (mFixture) mFixture->mEffectsPaused = 0;
    if (mType == kMovingHead)
        FastComputeMovingHead3DPos(mPan->Hot().mCurSlot->mGoal, mTilt->Hot().mCurSlot->mGoal);
    else
        FastComputeMirror3DPos();
    // Output mode 2 is handed on to pan and tilt, which own the outputs, and holds for this one
    // command only.
    if (mOutputMode == 2) {
        mPan->mOutputMode = 2;
        mTilt->mOutputMode = 2;
        mOutputMode = 1;
    }
    // The computed outputs are 32 bits wide and may lie outside the travel. Clamping turns -200
    // into 0 and 70000 into 65535, where a bare cast would wrap 70000 to 4464.
    const std::uint16_t panOut = static_cast<std::uint16_t>(std::clamp<std::int32_t>(mPanOut, 0, 65535));
    const std::uint16_t tiltOut = static_cast<std::uint16_t>(std::clamp<std::int32_t>(mTiltOut, 0, 65535));
    if (timed) {
        mPan->SetupMove(panOut, delay, time, 0);
        mTilt->SetupMove(tiltOut, delay, time, 0);
    } else {
        mPan->DoManualMove(panOut, mPan->Hot().mCurSlot->mDelay, mPan->Hot().mCurSlot->mTime, 0);
        mTilt->DoManualMove(tiltOut, mTilt->Hot().mCurSlot->mDelay, mTilt->Hot().mCurSlot->mTime, 0);
    }
    Hot().mStatusFlags |= kStatusValue;
    // A recalled cue or preset has left its own references in the slots, and the clearing below
    // would wipe them out. It is meant for moves made by hand.
    if (recalled) return;
    LParamSubmasterState& pan = *mPan->Hot().mCurSlot;
    LParamSubmasterState& tilt = *mTilt->Hot().mCurSlot;
    pan.mSourceConsole = tilt.mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
    if (CurrentMsg::mSubmasterInfo.mSubmaster != 0 || pan.mValueSub.mInfo == 0)
        for (LParamSubmasterState* s : {&pan, &tilt}) {
            s->mValueSub.mSubmaster = 0;
            s->mDynamicSub.mSubmaster = 0;
        }
    Hot().mCurSlot->mCue = 0;
    pan.mCue = tilt.mCue = 0;
    pan.mPreset = tilt.mPreset = 0;
}

// Writes pan, tilt and point status in that order and sets a filter bit for each part that wrote
// something, which tells the reader what the stream holds.
void Focus3D::GetFocusStatus(LumStream& stream, LFuncFilter& filter) {
    if (mPan && mPan->GetStatus(stream)) filter.mBytes[15] |= kPanBit;
    if (mTilt && mTilt->GetStatus(stream)) filter.mBytes[15] |= kTiltBit;
    ++sTimeSinceLast3dComp;
    // The counter is static, so it is shared between luminaires and goes up with each call on any
    // of them. After a reset the fifth call is the first that may derive a point. A failed attempt
    // does not reset it, so the next call tries again.
    if (!mXYZValid && sTimeSinceLast3dComp > 4) {
        Compute3dFromRadius();
        if (mXYZValid) {
            Hot().mStatusFlags |= kStatusValue;
            sTimeSinceLast3dComp = 0;
        }
    }
    // While the point is invalid the flags stay set, so a pending change is reported once a point
    // is known.
    if (!mXYZValid || Hot().mStatusFlags == 0) return;
    stream.WriteWord(Hot().mStatusFlags);
    if (Hot().mStatusFlags & kStatusValue)
        for (const LParam3D* c : {&mX, &mY, &mZ}) stream.WriteWord(static_cast<std::uint16_t>(c->mValue));
    Hot().mStatusFlags = 0;
    filter.mBytes[15] |= kPointBit;
}

// Returns 1 if a wanted axis is absent from the record. Without a point each parameter recalls its
// own record; with one, the records are taken apart here, so that both goals and the point are
// applied together.
std::uint8_t Focus3D::RecallPresetFocus(LumStream& stream, std::uint16_t preset, const LFuncFilter& inStream,
                                        const LFuncFilter& wanted, std::uint8_t highlight) {
    if (mPan == nullptr || mTilt == nullptr) return 0;
    // Done first, because everything below writes through mCurSlot and must reach the highlight
    // slots, not the live ones.
    if (highlight)
        for (LParam* p : {mPan, mTilt}) {
            p->Hot().mCurSlot = &p->mSlots[kHighlightSlot];
            p->Hot().mHighlightActive = 1;
        }
    mStatusChanged = mPan->mStatusChanged = mTilt->mStatusChanged = 0;
    const std::uint8_t in = inStream.mBytes[15], want = wanted.mBytes[15];
    const bool panIn = in & kPanBit, tiltIn = in & kTiltBit, point = in & kPointBit;
    const bool panWant = want & kPanBit, tiltWant = want & kTiltBit;
    const std::uint8_t lacks = ((panWant && !panIn) || (tiltWant && !tiltIn)) ? 1 : 0;
    // A record that is present but not wanted is skipped, not ignored, since the next one starts
    // right behind it. An axis recalled without a point makes the old point wrong.
    if (!point) {
        for (auto [p, present, wantIt] : {std::tuple{mPan, panIn, panWant}, std::tuple{mTilt, tiltIn, tiltWant}}) {
            if (!present) continue;
            if (wantIt) {
                p->RecallPreset(stream, preset, 0, highlight);
                mXYZValid = 0;
            } else {
                p->SkipPreset(stream);
            }
        }
        return lacks;
    }
    // Starts from the present goals, so an axis that is absent or not wanted keeps its angle in
    // mPanOut and mTiltOut.
    std::uint16_t goals[2] = {mPan->Hot().mCurSlot->mGoal, mTilt->Hot().mCurSlot->mGoal};
    int i = 0;
    for (auto [p, present, wantIt] : {std::tuple{mPan, panIn, panWant}, std::tuple{mTilt, tiltIn, tiltWant}}) {
        const int k = i++;
        if (!present) continue;
        const std::uint8_t flags = stream.ReadByte();
        // The reference bit is masked out because a preset holds levels: a wide parameter is read
        // as a full word here even if that bit is set.
        const std::uint16_t v = ReadValue(stream, flags & ~kRecPresetRef, p->WideValue());
        if (wantIt) goals[k] = v;
        if (flags & kRecDynamic) {
            if (wantIt)
                p->RecallDynState(stream);
            else
                for (int b = 0; b < 7; ++b) stream.ReadByte();
        } else if (wantIt && CurrentMsg::mPresetDynIncluded) {
            // A record without a dynamic ends the one in the slot only if the message says that
            // preset dynamics are included.
            p->Hot().mCurSlot->mDynamic.mKind = DynamicState::kNone;
        }
    }
    // The three coordinate words are still in the stream and have to be passed over.
    if (!panWant && !tiltWant) {
        for (int b = 0; b < 6; ++b) stream.ReadByte();
        return lacks;
    }
    StackSubmStart(highlight);
    mXYZValid = 1;
    Hot().mCurSlot->mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
    for (LParam3D* c : {&mX, &mY, &mZ}) c->mValue = static_cast<std::int16_t>(stream.ReadWord());
    Hot().mStatusFlags |= kStatusValue;
    mRadiusStale = 1;
    mPanOut = goals[0];
    mTiltOut = goals[1];
    // For message type 1 the point and the outputs are taken over, but neither axis is given a
    // move.
    if (CurrentMsg::mMsgType != 1) {
        for (auto [p, wantIt, goal] : {std::tuple{mTilt, tiltWant, goals[1]}, std::tuple{mPan, panWant, goals[0]}}) {
            // The point belongs to both recorded angles together; with one axis left where it was,
            // the beam does not meet it.
            if (!wantIt) {
                mXYZValid = 0;
                continue;
            }
            p->StackSubmStart(highlight);
            LParamSubmasterState& slot = *p->Hot().mCurSlot;
            slot.mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
            if (CurrentMsg::mSubmasterInfo.mSubmaster != 0 || slot.mValueSub.mInfo == 0) {
                slot.mValueSub = CurrentMsg::mSubmasterInfo;
                slot.mDynamicSub = CurrentMsg::mSubmasterInfo;
            }
            if (CurrentMsg::mSubmasterInfo.mSubmaster == 0 && !highlight) p->StackManualCmd();
            p->Hot().mCurSlot->mGoal = goal;
            p->SetupMove(goal, p->Hot().mCurSlot->mDelay, p->Hot().mCurSlot->mTime, CurrentMsg::mTimingState);
            p->Hot().mCurSlot->mCue = 0;
            p->Hot().mCurSlot->mPreset = preset;
            p->StackSubmFinish(highlight);
        }
    }
    StackSubmFinish(highlight);
    return lacks;
}

// Reads both axis records before acting on either, as only then is it known whether they share a
// preset. References are resolved next, then the point is read, and the moves come last, from the
// final goals.
void Focus3D::RecallCueFocus(LumStream& stream, VFuncFilter& filter, std::uint16_t cue, std::uint8_t remember) {
    if (mPan == nullptr || mTilt == nullptr) return;
    mStatusChanged = mPan->mStatusChanged = mTilt->mStatusChanged = 0;
    const bool panWant = filter.HasParam(2), tiltWant = filter.HasParam(3);
    // Kept apart from the parameters, as the recall of a shared preset may
    // replace theirs; each thread's own.
    static thread_local DynamicState preservePanDynam{}, preserveTiltDynam{};
    static thread_local std::uint8_t panStreamFlags = 0, tiltStreamFlags = 0;
    std::uint16_t refs[2] = {0, 0};
    bool keptDynamic[2] = {false, false};
    int i = 0;
    for (auto [p, wantIt] : {std::pair{mPan, panWant}, std::pair{mTilt, tiltWant}}) {
        const int k = i++;
        if (!wantIt) {
            p->SkipCue(stream);
            continue;
        }
        p->StackSubmStart(0);
        LParamSubmasterState& slot = *p->Hot().mCurSlot;
        if (CurrentMsg::mSubmasterInfo.mSubmaster != 0 || slot.mValueSub.mInfo == 0) {
            slot.mValueSub = CurrentMsg::mSubmasterInfo;
            slot.mDynamicSub = CurrentMsg::mSubmasterInfo;
        }
        const std::uint8_t flags = stream.ReadByte();
        (k == 0 ? panStreamFlags : tiltStreamFlags) = flags;
        // A reference supplies no goal yet; that comes from the preset recall below. A plain level
        // replaces the angle at once, so the point is dropped until the record supplies one.
        if (flags & kRecPresetRef) {
            refs[k] = ReadValue(stream, flags, false);
            slot.mPreset = refs[k];
        } else {
            slot.mGoal = ReadValue(stream, flags, p->WideValue());
            mXYZValid = 0;
        }
        p->RecallTime(stream, flags);
        // Looks at the next byte without consuming it. After a preset reference, a kind above
        // kTimingControl means that the block holds no dynamic of its own; its seven bytes are
        // then skipped and the kind is cleared.
        const bool refWithoutDynamic = (flags & kRecPresetRef) && stream.Remaining() > 0 &&
                                       stream.mCursor[0] > DynamicState::kTimingControl;
        if ((flags & kRecDynamic) && !refWithoutDynamic) {
            p->RecallDynState(stream);
            (k == 0 ? preservePanDynam : preserveTiltDynam) = p->Hot().mCurSlot->mDynamic;
            keptDynamic[k] = true;
        } else {
            if (flags & kRecDynamic)
                for (int b = 0; b < 7; ++b) stream.ReadByte();
            p->Hot().mCurSlot->mDynamic.mKind = DynamicState::kNone;
        }
        if (remember) {
            p->Hot().mCurSlot->mCue = cue;
            if (p->StackIsCmdLive()) p->mLastCue = cue;
        }
    }
    if (mFixture) {
        // One recall for both axes lets the preset's point survive, as RecallPresetFocus clears
        // mXYZValid when only one axis is wanted. References 12 and 12 make one recall, 12 and 7
        // make two. Ids 1 and 2 here are pan and tilt, which the filter numbers 2 and 3.
        if (refs[0] != 0 && refs[0] == refs[1]) {
            LFuncFilter both;
            both.Set(mFixture->mFilterInfo.CodeOf(1));
            both.Set(mFixture->mFilterInfo.CodeOf(2));
            mFixture->RecallPreset(refs[0], both, 1, 2, 0);
        } else {
            if (refs[0]) mFixture->RecallPresetForParam(refs[0], 1, 0);
            if (refs[1]) mFixture->RecallPresetForParam(refs[1], 2, 0);
        }
    }
    // A dynamic recorded in the cue itself takes precedence over the preset's, which the recall
    // may just have put in the slot.
    if (keptDynamic[0] && refs[0]) mPan->Hot().mCurSlot->mDynamic = preservePanDynam;
    if (keptDynamic[1] && refs[1]) mTilt->Hot().mCurSlot->mDynamic = preserveTiltDynam;
    // Bit 0x80 tells that the record ends with a point, the same bit that the store and update
    // methods return.
    if (mFixture && (mFixture->mStreamXYZ & 0x80)) {
        if (panWant || tiltWant) {
            if (CurrentMsg::mSubmasterInfo.mSubmaster != 0 || Hot().mCurSlot->mValueSub.mInfo == 0) {
                Hot().mCurSlot->mValueSub = CurrentMsg::mSubmasterInfo;
                Hot().mCurSlot->mDynamicSub = CurrentMsg::mSubmasterInfo;
            }
            Hot().mCurSlot->mCue = cue;
            if (remember && StackIsCmdLive()) mLastCue = cue;
            Hot().mCurSlot->mSourceConsole = static_cast<std::uint8_t>(CurrentMsg::mSource);
            for (LParam3D* c : {&mX, &mY, &mZ}) c->mValue = static_cast<std::int16_t>(stream.ReadWord());
            mXYZValid = 1;
            Hot().mStatusFlags |= kStatusValue;
            mRadiusStale = 1;
            mPanOut = mPan->Hot().mCurSlot->mGoal;
            mTiltOut = mTilt->Hot().mCurSlot->mGoal;
        } else {
            for (int b = 0; b < 6; ++b) stream.ReadByte();
        }
    }
    // With only one axis recalled, the other still has its old angle, so the point just read does
    // not describe the beam.
    if (panWant != tiltWant) mXYZValid = 0;
    // Completes what StackSubmStart began for each wanted axis. Timing and goal are read from the
    // slot again because the preset recalls above may have changed them.
    for (LParam* p : {mTilt, mPan}) {
        if (!(p == mPan ? panWant : tiltWant)) continue;
        p->SetupMove(p->Hot().mCurSlot->mGoal, p->Hot().mCurSlot->mDelay, p->Hot().mCurSlot->mTime,
                     CurrentMsg::mTimingState);
        p->StackSubmFinish(0);
    }
}

// Returns 0x80 if a point was appended, and 0 otherwise; the caller needs this to know how long
// the record is.
std::uint8_t Focus3D::StoreCueOrPresetFocus(LumStream& stream, VFuncFilter& filter, std::uint8_t cue) {
    if (mPan == nullptr || mTilt == nullptr) return 0;
    if (!mXYZValid) Compute3dFromRadius();
    const bool both = filter.HasParam(2) && filter.HasParam(3);
    const bool noRefs = mPan->Hot().mCurSlot->mPreset == 0 && mTilt->Hot().mCurSlot->mPreset == 0;
    std::uint8_t* last = &filter.GetBytes()[15];
    // In a cue the point is stored only if neither axis refers to a preset, since a later change
    // to the preset would move the angles away from a fixed point. In a preset both axes must be
    // included for a point to mean anything.
    if (mXYZValid && (cue ? noRefs : both)) {
        mPan->StoreCueOrPreset(stream, cue);
        mTilt->StoreCueOrPreset(stream, cue);
        for (const LParam3D* c : {&mX, &mY, &mZ}) stream.WriteWord(static_cast<std::uint16_t>(c->mValue));
        *last |= kPointBit;
        return 0x80;
    }
    *last &= static_cast<std::uint8_t>(~kPointBit);
    if (filter.HasParam(2)) mPan->StoreCueOrPreset(stream, cue);
    if (filter.HasParam(3)) mTilt->StoreCueOrPreset(stream, cue);
    return 0;
}

// Merges an old record from in with the live values into out. A bit set in keep writes the live
// value of that axis, a clear one copies the recorded value; present tells which parts the old
// record has. Returns 0x80 if out ends with a point.
std::uint8_t Focus3D::UpdateCueOrPresetFocus(LumStream& out, LumStream& in, VFuncFilter keep, VFuncFilter& present,
                                             std::uint8_t keepPreset, std::uint8_t cue) {
    if (mPan == nullptr || mTilt == nullptr) return 0;
    if (!mXYZValid) Compute3dFromRadius();
    const std::uint8_t kept = keep.GetBytes()[15], has = present.GetBytes()[15];
    for (auto [p, bit] : {std::pair{mPan, kPanBit}, std::pair{mTilt, kTiltBit}}) {
        if (!(has & bit)) continue;
        const bool keepIt = kept & bit;
        const std::uint8_t inFlags = in.ReadByte();
        const std::uint16_t inValue = ReadValue(in, inFlags, p->WideValue());
        const std::uint16_t flagsAt = out.Position();
        // For a copied value, 0x43 carries over the reference bit and the two top value bits. The
        // dynamic bit is left out here, as UpdateTimeAndDynState receives the flags to complete
        // them.
        std::uint8_t flags = keepIt ? 0 : static_cast<std::uint8_t>(inFlags & 0x43);
        // Holds the place of the flags byte, which comes first in the record but is known only
        // after the value, time and dynamic are written; PutByteAt fills it in below.
        out.WriteByte(0);
        if (!keepIt) {
            if (p->WideValue() && !(inFlags & kRecPresetRef))
                out.WriteWord(inValue);
            else
                out.WriteByte(static_cast<std::uint8_t>(inValue & 0xFF));
        } else if ((inFlags & kRecPresetRef) && keepPreset) {
            // The live slot takes over the recorded reference, which is then written again as a
            // reference. If that preset is no longer valid, the level is stored instead.
            p->Hot().mCurSlot->mPreset = inValue;
            if (!p->StoreValidPresetRef(out, cue, &flags)) p->StoreValue(out, &flags);
        } else if (p->Hot().mCurSlot->mPreset == 0 || cue == 0) {
            // A preset record gets a level even if the slot has a reference, and the slot then
            // refers to mRecallPreset.
            p->StoreValue(out, &flags);
            if (cue == 0 && mFixture) p->Hot().mCurSlot->mPreset = mFixture->mRecallPreset;
        } else if (!p->StoreValidPresetRef(out, cue, &flags)) {
            p->StoreValue(out, &flags);
        }
        p->UpdateTimeAndDynState(out, in, &flags, inFlags, cue, keepIt ? 1 : 0);
        out.PutByteAt(flagsAt, flags);
    }
    // Tested after the loop, since the loop may have given a slot a reference. The live point fits
    // only if both angles written are live ones and, in a cue, neither is a reference.
    const bool bothKept = (kept & kPanBit) && (kept & kTiltBit);
    const bool livePoint =
        mXYZValid && bothKept &&
        (cue != 1 || (mPan->Hot().mCurSlot->mPreset == 0 && mTilt->Hot().mCurSlot->mPreset == 0));
    std::int16_t point[3] = {};
    // The old point is read even if it will not be written, so that in is left behind the whole
    // record.
    if (has & kPointBit)
        for (std::int16_t& v : point) v = static_cast<std::int16_t>(in.ReadWord());
    if (livePoint) {
        for (const LParam3D* c : {&mX, &mY, &mZ}) out.WriteWord(static_cast<std::uint16_t>(c->mValue));
        if (cue == 0 && mFixture)
            mPan->Hot().mCurSlot->mPreset = mTilt->Hot().mCurSlot->mPreset = mFixture->mRecallPreset;
        return 0x80;
    }
    // With both angles copied, the old point still matches them. If one is live and one copied,
    // neither point fits and none is written.
    if ((has & kPointBit) && !(kept & (kPanBit | kTiltBit))) {
        for (std::int16_t v : point) out.WriteWord(static_cast<std::uint16_t>(v));
        return 0x80;
    }
    return 0;
}

// Passes over the point without using it; only pan and tilt read their parts.
void Focus3D::ReadFromStreamFocus(LumStream& stream) {
    if (mPan) mPan->ReadFromStream(stream);
    if (mTilt) mTilt->ReadFromStream(stream);
    if (mFixture && (mFixture->mStreamXYZ & 0x80))
        for (int b = 0; b < 6; ++b) stream.ReadByte();
}

// The combined flags are each true if either axis has them, so tracking may come from pan and fill
// from tilt. TrackFillFocus therefore tests each axis again.
std::uint8_t Focus3D::StartTrackFocus() {
    if (mPan == nullptr || mTilt == nullptr) return 0;
    int v;
    const std::uint8_t pan = mPan->StartTrack(&v), tilt = mTilt->StartTrack(&v);
    mPan->mTracking = pan;
    mTilt->mTracking = tilt;
    mTracking = (pan || tilt) ? 1 : 0;
    mTrackFill = (mPan->mTrackFill || mTilt->mTrackFill) ? 1 : 0;
    return mTracking && mTrackFill;
}

// Refreshes only the fill flags; mTracking stays as StartTrackFocus left it, so that must have run
// before.
std::uint8_t Focus3D::CheckTrackFillFocus() {
    if (mPan == nullptr || mTilt == nullptr) return 0;
    int v;
    mPan->CheckTrackFill(&v);
    mTilt->CheckTrackFill(&v);
    mTrackFill = (mPan->mTrackFill || mTilt->mTrackFill) ? 1 : 0;
    return mTracking && mTrackFill;
}

// Turns the tracking state into a keep filter for a cue update: an axis that both tracks and fills
// writes its live value, the other is copied from in. Returns 1 if at least one axis was live.
std::uint8_t Focus3D::TrackFillFocus(LumStream& in, LumStream& out, std::uint8_t keepPreset,
                                     std::uint8_t* pointWritten, std::uint8_t withPoint) {
    if (mPan == nullptr || mTilt == nullptr) return 0;
    VFuncFilter keep;
    if (mPan->mTracking && mPan->mTrackFill) keep.GetBytes()[15] |= kPanBit;
    if (mTilt->mTracking && mTilt->mTrackFill) keep.GetBytes()[15] |= kTiltBit;
    VFuncFilter present = kFFAllParms;
    // Without this, an update of a record that has no point would take the six bytes after it for
    // one.
    if (!withPoint) present.GetBytes()[15] &= static_cast<std::uint8_t>(~kPointBit);
    const std::uint8_t written = UpdateCueOrPresetFocus(out, in, keep, present, keepPreset, 1);
    if (pointWritten) *pointWritten = written;
    return (keep.GetBytes()[15] & (kPanBit | kTiltBit)) ? 1 : 0;
}

// Copies the axes first, then sends the point as three messages, numbered 57 to 59. The point goes
// out only if it was given by a command, the patch is valid and the filter has both axes.
void Focus3D::CopyChannel(std::uint8_t, std::uint8_t flag1, std::uint8_t flag2, const VFuncFilter& filter,
                          std::uint8_t toConsole) {
    if (mPan == nullptr || mTilt == nullptr) return;
    if (flag1 || flag2 || filter.HasParam(2)) mPan->CopyChannel(2, flag1, flag2, filter, toConsole);
    if (flag1 || flag2 || filter.HasParam(3)) mTilt->CopyChannel(3, flag1, flag2, filter, toConsole);
    if (mXYZGiven != 1 || PatchState() != Patch3DInfo::kValid || !filter.HasParam(2) || !filter.HasParam(3))
        return;
    const std::uint16_t preset = mPan->Hot().mCurSlot->mPreset;
    const bool sharedPreset = preset != 0 && preset == mTilt->Hot().mCurSlot->mPreset;
    std::uint8_t number = 57;
    for (const LParam3D* c : {&mX, &mY, &mZ}) {
        VMsg* msg = CopyChannelHeader(number++, toConsole);
        // Only the reference and the level: the rest stays as the header
        // made it.
        std::uint8_t* data = msg->GetDataPtr();
        // With a preset shared by both axes the message carries its number, kind 3, and the
        // coordinate goes in the level; otherwise kind 1 carries the coordinate in both places.
        const std::uint16_t kind = sharedPreset ? 3 : 1;
        const std::uint16_t ref = sharedPreset ? preset : static_cast<std::uint16_t>(c->mValue);
        const std::uint16_t level = static_cast<std::uint16_t>(c->mValue);
        std::memcpy(data + 8, &kind, 2);
        std::memcpy(data + 10, &ref, 2);
        std::memcpy(data + 16, &level, 2);
        DeliverEngineMsg(msg);
    }
}

// Takes a record of a two-byte parameter id followed by a ParamDefaults. With check zero it
// overwrites the stored defaults; otherwise it only compares them byte by byte. Returns 1 if they
// were stored or match, and 0 for no record, an unknown id, a coordinate without defaults or a
// mismatch.
int Focus3D::DownloadDefaults(std::uint8_t* record, std::uint8_t check) {
    if (mFixture) mFixture->MarkLogChannel();
    if (record == nullptr) return 0;
    std::uint16_t id;
    std::memcpy(&id, record, sizeof id);
    LParam3D* c = id == 57 ? &mX : id == 58 ? &mY : id == 59 ? &mZ : nullptr;
    if (c == nullptr) {
        std::snprintf(gLogString, sizeof gLogString, "bad bug in 3d defaults download %d", id);
        Advisory::SendError(gLogString, 0);
        return 0;
    }
    if (c->mDefaults == nullptr) {
        std::snprintf(gLogString, sizeof gLogString, "invalid param defaults for param id %d", id);
        Advisory::SendError(gLogString, 2);
        return 0;
    }
    if (!check) {
        std::memcpy(c->mDefaults, record + 2, sizeof(ParamDefaults));
        return 1;
    }
    if (std::memcmp(c->mDefaults, record + 2, sizeof(ParamDefaults)) == 0) return 1;
    std::snprintf(gLogString, sizeof gLogString, "lights' defaults param id %d does not match show file", mParamId);
    Advisory::SendError(gLogString, 2);
    return 0;
}

} // namespace vlum
