/*
 * Runs submaster effects on a fixture and passes submaster and console changes on to its
 * parameters. TriggerEffect works out which step falls to this fixture, runs that step's actions
 * and, for a timed step, starts a countdown in mEffectSteps. DoEffectTicService counts down and,
 * at zero, sets up the current message and calls DecayEffect, which plays the effect's last step
 * as a release. Much of the input arrives through CurrentMsg, which must describe the right
 * submaster before these methods are called. mEffectSubs marks running countdowns, while
 * mSubmasters marks the submasters the fixture takes part in.
 */
#include "foundation/VLog.h"
#include "luminaire/Advisory.h"
#include "luminaire/Console.h"
#include "luminaire/CurrentMsg.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Fixture.h"
#include "luminaire/HtpCtrl.h"
#include "luminaire/Intensity.h"
#include "luminaire/LParam.h"
#include "luminaire/MsgReader.h"
#include "luminaire/Submaster.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vlum {

namespace {

// Effect mode bits.
constexpr std::uint8_t kModeTriggered = 0x80;
// A fixture waits in mPending until the pattern reaches step 0.
constexpr std::uint8_t kModeBounceReturn = 0x40;
// Positions beyond the loop take their step from the gModLastStep table.
constexpr std::uint8_t kModeRandom = 0x10;
constexpr std::uint8_t kDirectionMask = 0x0F;

// Action codes of a step.
constexpr std::uint8_t kActionValuesOnly = 129;
// Recalls the preset whose number is the action's operand.
constexpr std::uint8_t kActionPreset = 130;
constexpr std::uint8_t kActionNone1 = 131;
constexpr std::uint8_t kActionNone2 = 132;
// Returns the parameters to the state StoreEffectNullState kept.
constexpr std::uint8_t kActionNullState = 134;
// Codes 1 up to this one are parameter IDs, one higher than the identifier.
constexpr std::uint8_t kMaxParamAction = 58;

// The shortest step an effect takes.
constexpr std::int32_t kMinStepMs = 60;

// The erased bit alone does not block a fixture.
bool Blocked(std::uint8_t state) {
    return (state & (Fixture::kStateDisabled | Fixture::kStateProfileChanging)) != 0;
}

// Bit n - 1, for mEffectSubs; 0 and numbers above 32 give no bit. HoldBit, used for mSubmasters,
// counts from bit 0 instead: submaster 5 is 0x10 here and 0x20 there, so the two masks must not be
// mixed.
std::uint32_t EffectBit(unsigned n) {
    return n >= 1 && n <= 32 ? 1u << (n - 1) : 0;
}

std::uint32_t HoldBit(unsigned n) {
    return n <= 31 ? 1u << n : 0;
}

// Copied byte by byte because a step is raw data with no promise of alignment.
std::uint16_t StepWord(const std::uint8_t* step, int offset) {
    std::uint16_t v;
    std::memcpy(&v, step + offset, sizeof v);
    return v;
}

// Milliseconds; a negative time means the step has no countdown.
std::int32_t StepTime(const std::uint8_t* step) {
    std::int32_t t;
    std::memcpy(&t, step + Submaster::kStepTime, sizeof t);
    return t;
}

} // namespace

void Fixture::StoreEffectNullState() {
    WakeLeadingParams();
    for (LParam* p : mParams)
        if (p) p->StoreEffectNullState();
}

// Carries out the actions of one step on the parameters the message selects.
static bool RunStepActions(Fixture& f, const std::uint8_t* step, std::uint16_t time, const LFuncFilter& filter,
                           std::uint8_t b) {
    // Bytes 1 to 3 of a step are action codes, and the words at 4, 6 and 8 are their operands.
    // This code in first place means there are no actions to run; a 0 ends the list early.
    if (step[1] == kActionValuesOnly) return true;
    for (int a = 0; a < 3; ++a) {
        const std::uint8_t code = step[1 + a];
        if (code == 0) break;
        const std::uint16_t v = StepWord(step, 4 + 2 * a);
        auto ownedByB = [b](const LParam* p) {
            // An action touches a parameter only if its current slot belongs to this submaster or
            // to none, so an effect does not take over what another submaster holds.
            const std::uint8_t s = p->Hot().mCurSlot->mValueSub.mSubmaster;
            return s == b || s == 0;
        };
        if (code >= 1 && code <= kMaxParamAction) {
            LParam* p = f.Param(code - 1u);
            if (p && filter.Has(f.mFilterInfo.CodeOf(code - 1u)) && ownedByB(p)) p->SetupEffectParamMove(v, time);
        } else if (code == kActionNullState) {
            for (unsigned id = 0; id < kParamCount; ++id)
                if (LParam* p = f.mParams[id]; p && filter.Has(f.mFilterInfo.CodeOf(id)) && ownedByB(p))
                    p->RecallEffectNullState(time);
        } else if (code == kActionPreset) {
            if (f.mRecallPreset == 0) continue;
            // The filter leaves the intensity out, so the recall below will not set it; it is told
            // to let go of the submaster's inactive cue instead.
            if (f.mIntensity && !filter.Has(f.mFilterInfo.CodeOf(0))) {
                std::uint8_t released = 0;
                f.mIntensity->RecallInactiveCue(b, CurrentMsg::mCueOutTime, released);
            }
            // The step's time is put into the slots before the recall, for the intensity and for
            // parameters that already reference this preset.
            for (unsigned id = 0; id < kParamCount; ++id)
                if (LParam* p = f.mParams[id]; p && (id == 0 || p->Hot().mCurSlot->mPreset == v))
                    p->Hot().mCurSlot->mTime = time;
            f.RecallPreset(v, filter, 0, static_cast<std::uint8_t>(kParamCount - 1), 0);
        } else if (code == kActionNone1 || code == kActionNone2) {
            continue;
        } else {
            std::snprintf(gLogString, sizeof gLogString, "invalid effect action code %x", code);
            f.MarkLogChannel();
            Advisory::SendError(gLogString, 2);
            return false;
        }
    }
    return true;
}

void Fixture::TriggerEffect(std::uint16_t, ZKHeader* header, std::uint16_t d) {
    WakeLeadingParams();
    const MsgReader msg(header);
    const std::uint8_t b = CurrentMsg::mSubmasterInfo.mSubmaster;
    Submaster* sub = FindSubmaster(b);
    if (sub == nullptr || b == 0 || !msg.Valid()) return;
    EffectStepState& e = mEffectSteps[b];
    const std::uint8_t mode = sub->mEffectMode;
    const std::uint8_t direction = mode & kDirectionMask;
    // The step count is the low 14 bits; the upper two are masked off. For the loop end and the
    // last step, 255 means none and becomes -1, so the comparisons below treat it as lying before
    // step 0.
    const int stepCount = sub->mStepCount & 0x3FFF;
    const int loopEnd = sub->mLoopEnd == 255 ? -1 : sub->mLoopEnd;
    const int lastStep = sub->mLastStep == 255 ? -1 : sub->mLastStep;
    mSubmasters |= HoldBit(b);

    int dd = d;
    // A reversed chase counts positions from the far end: with 8 steps, position 3 becomes 6.
    if ((mode & kModeTriggered) && (direction == 2 || (direction == 4 && e.mDirection == 1)))
        dd = stepCount - dd + 1;
    // The pattern's length: the step count, or the loop if that is longer. It divides below, so a
    // length of 0 ends here.
    const int n = stepCount >= loopEnd + 1 ? stepCount : loopEnd + 1;
    if (n <= 0) return;

    const bool starting = msg.SubId() != 0;
    const bool keepFade = msg.Byte(30) != 0;
    if (starting) {
        // Cleared before the actions run, so that the test near the end can tell whether this
        // trigger started a fade.
        if (!keepFade) HtpCtrl::sFadeStarted = 0;
        e.mStep = 0;
        e.mDirection = 0;
        e.mPending = (mode & kModeBounceReturn) ? 1 : 0;
        // A restarted effect first gives up what the submaster held on the parameters, so no
        // values from its previous run remain underneath.
        for (LParam* p : mParams)
            if (p) p->StackSubmDeselect(b, sub->mStackPos, 0);
    }

    const int m = msg.Word(10);
    int l = -1;
    bool bounceReturn = false;
    if (mode & kModeTriggered) {
        // In a triggered chase one position acts per message. The others leave here, but still
        // flip their direction at the end of the pattern, so that the whole group turns round
        // together.
        if (dd != m) {
            if (m == n) e.mDirection ^= 1;
            return;
        }
        if (direction == 1 || direction == 2 || direction == 4 || direction == 8) {
            l = msg.Word(28);
            if (direction == 4 && dd == n) e.mDirection ^= 1;
        }
    } else {
        switch (direction) {
        case 1:
            // With 8 steps, position 3 gets step 6 at count 1 and, at count 5, 10 less 8, which is
            // step 2.
            l = n - dd + m;
            if (l >= n) l -= n;
            break;
        case 2:
            // Runs the other way: position 3 of 8 gets step 3 at count 1 and step 7 at count 5.
            // The second remainder is there because % keeps the sign of a negative dividend; the
            // result stays within 0 to n - 1.
            l = ((dd + m - 1) % n + n) % n;
            break;
        case 4:
            l = e.mDirection == 1 ? ((dd + m - 1) % n + n) % n : ((n + m - dd) % n + n) % n;
            // The direction turns after this count's step has been worked out, so the new
            // direction applies from the next message on.
            if (m == n) {
                const bool fromZero = e.mDirection == 0;
                e.mDirection ^= 1;
                if ((mode & kModeBounceReturn) &&
                    ((fromZero && dd <= loopEnd - 1) || (!fromZero && dd >= stepCount - loopEnd + 2))) {
                    e.mPending = 1;
                    bounceReturn = true;
                }
            }
            break;
        case 8:
            l = ((n + m - dd) % n + n) % n;
            break;
        default:
            break;
        }
    }
    // A waiting fixture skips steps until step 0 comes round, so it does not enter the loop
    // halfway.
    if (e.mPending && l >= 0) {
        if (l != 0)
            l = -1;
        else
            e.mPending = 0;
    }
    if (l > loopEnd) {
        const std::uint8_t* current = sub->Step(e.mStep);
        if (mode & kModeRandom)
            l = gModLastStep[std::min<int>(l, static_cast<int>(std::size(gModLastStep)) - 1)];
        else if (loopEnd < lastStep && !(current && StepWord(current, Submaster::kStepTimed) != 0))
            l = lastStep;
        else
            l = -1;
    }
    // Has to follow the waiting test above, which would otherwise discard this step.
    if (bounceReturn && loopEnd < lastStep) l = lastStep;

    bool timedStarted = false;
    const std::uint8_t* step = l >= 0 ? sub->Step(static_cast<unsigned>(l)) : nullptr;
    if (step) {
        e.mStep = static_cast<std::uint16_t>(l);
        const std::int32_t t = StepTime(step);
        if (t >= 0) {
            std::int32_t left = t;
            const std::uint32_t r = CurrentMsg::mSubmasterRateRatio;
            // A ratio of 1024 is normal speed: 2000 ms at 2048 becomes 1000 ms. The product is
            // formed in 64 bits so that long times do not overflow, and a ratio of 0 is kept out
            // of the division.
            if (CurrentMsg::mTimingState != 0 && r != 0 && r != 1024)
                left = static_cast<std::int32_t>(static_cast<std::int64_t>(left) * 1024 / r);
            e.mTimeLeft = std::max(left, kMinStepMs);
            mEffectSubs |= EffectBit(b);
            timedStarted = true;
        } else {
            mEffectSubs &= ~EffectBit(b);
        }
        std::uint8_t bytes[VFuncFilter::kNumBytes];
        msg.Copy(12, bytes, sizeof bytes);
        LFuncFilter filter;
        TranslateMessageFilter(bytes, filter);
        if (b != 0)
            for (int i = 0; i < LFuncFilter::kNumBytes; ++i) filter.mBytes[i] &= static_cast<std::uint8_t>(~mGrabFilter.mBytes[i]);
        RunStepActions(*this, step, Submaster::GetAttackTime(step), filter, b);
    }
    // The actions started no fade, so the intensity is told here to let go of the inactive cue.
    if (starting && !keepFade && !HtpCtrl::sFadeStarted) {
        if (mIntensity) {
            std::uint8_t released = 0;
            mIntensity->RecallInactiveCue(b, CurrentMsg::mCueOutTime, released);
        }
        if (!timedStarted) mEffectSubs &= ~EffectBit(b);
    }
    if (gCorruptStreamData) HandleCorruptStreamData();
}

// Plays the last step as a release. Nothing happens if the fixture holds no such effect set, is
// still waiting for step 0, or the effect has no last step.
void Fixture::DecayEffect(std::uint16_t) {
    WakeLeadingParams();
    const std::uint8_t b = CurrentMsg::mSubmasterInfo.mSubmaster;
    Submaster* sub = FindSubmaster(b);
    if (sub == nullptr || mEffectSets == nullptr) return;
    if (sub->mEffectSet >= kEffectSetEntries || mEffectSets[sub->mEffectSet] == 0) return;
    const EffectStepState& e = mEffectSteps[b];
    if (!e.mPending && sub->mLastStep != 255) {
        const std::uint8_t* release = sub->Step(sub->mLastStep);
        const std::uint8_t* current = sub->Step(e.mStep);
        std::uint16_t time = current ? StepWord(current, Submaster::kStepTimed) : 0;
        // The release time comes from the step being left; 0 there means that none was given.
        if (time == 0) time = kNoTime;
        if (release) {
            // Without a stored effect message the release covers the profile's whole filter; with
            // one, it covers the parameters that message selected.
            LFuncFilter filter = mFilterInfo.mAll;
            if (CurrentMsg::mEffectMsg) {
                const MsgReader msg(CurrentMsg::mEffectMsg);
                std::uint8_t bytes[VFuncFilter::kNumBytes];
                msg.Copy(12, bytes, sizeof bytes);
                filter.Clear();
                TranslateMessageFilter(bytes, filter);
            }
            RunStepActions(*this, release, time, filter, b);
        }
    }
    if (gCorruptStreamData) HandleCorruptStreamData();
}

void Fixture::DoEffectTicService() {
    if (mEffectsPaused) return;
    for (unsigned b = 1; b <= kSubmasterCount; ++b) {
        if (!(mEffectSubs & EffectBit(b))) continue;
        const Submaster& sub = gSubmaster[b];
        // A held or frozen submaster keeps its remaining time and resumes from there.
        if (sub.mHeld || sub.mFrozen) continue;
        EffectStepState& e = mEffectSteps[b];
        e.mTimeLeft -= CurrentTicMillisecs();
        if (e.mTimeLeft >= 1) continue;
        e.mTimeLeft = 0;
        // The bit goes first, so a countdown ends once. SetupEffectDecay must come before
        // DecayEffect, which takes the submaster from CurrentMsg and not from its argument.
        mEffectSubs &= ~EffectBit(b);
        CurrentMsg::SetupEffectDecay(static_cast<std::uint8_t>(b));
        DecayEffect(static_cast<std::uint16_t>(b));
    }
}

void Fixture::ChangeIndependent(std::uint8_t console, SubInfo info) {
    WakeLeadingParams();
    if (Blocked(mState)) return;
    for (LParam* p : mParams)
        if (p) p->ChangeIndependent(console, info);
}

void Fixture::UpdateSubmasterRate(std::uint16_t n, std::uint32_t ratio) {
    WakeLeadingParams();
    if (Blocked(mState)) return;
    if (mIntensity && mIntensity->mHtp) mIntensity->mHtp->UpdateIntensRate(n, ratio);
    for (unsigned id = 1; id < kParamCount; ++id)
        if (LParam* p = mParams[id]; p && id != 3) p->UpdateSubmasterRate(n, ratio);
    if (mEffectSubs & EffectBit(n)) {
        // A rate of 0 cannot be divided by, so it pauses the countdowns instead; that pause holds
        // for the fixture's other effects too. The next non-zero rate lifts it and rescales the
        // time left: 3000 ms at 2048 becomes 1500 ms.
        if (ratio == 0) {
            mEffectsPaused |= 0x02;
        } else {
            mEffectsPaused &= static_cast<std::uint8_t>(~0x02);
            EffectStepState& e = mEffectSteps[n <= kSubmasterCount ? n : 0];
            e.mTimeLeft = static_cast<std::int32_t>(static_cast<std::int64_t>(e.mTimeLeft) * 1024 / ratio);
        }
    }
}

void Fixture::FreezeSubmaster(std::uint16_t n, std::uint8_t freeze) {
    WakeLeadingParams();
    // The parameters take the number as a byte, so a larger one is refused rather than cut short.
    if (Blocked(mState) || n > 255) return;
    for (unsigned id = 0; id < kParamCount; ++id)
        if (LParam* p = mParams[id]; p && id != 3) p->FreezeSubmaster(static_cast<std::uint8_t>(n), freeze);
}

void Fixture::DeselectSubmaster(std::uint16_t n, std::uint16_t) {
    WakeLeadingParams();
    // A submaster the fixture does not take part in is ignored, which also makes a repeated
    // deselect harmless.
    if (Blocked(mState) || n > kSubmasterCount || !(mSubmasters & HoldBit(n))) return;
    mSubmasters &= ~HoldBit(n);
    if (mIntensity) {
        std::uint8_t released = 0;
        mIntensity->RecallInactiveCue(static_cast<std::uint8_t>(n), CurrentMsg::mCueOutTime, released);
        if (released) {
            // The stop filter gathers parameters over several deselects. It is emptied only when
            // no earlier result is pending, so that those already collected are kept.
            if (mIntenMoveResult == 0) mStopFilter.Clear();
            mIntenMoveResult = 20;
        }
    }
    // A deselect that belongs to an effect's own trigger step leaves its countdown running.
    if (CurrentMsg::mMsgId != kCmdEffectTriggerStep) mEffectSubs &= ~EffectBit(n);
    for (unsigned id = 1; id < kParamCount; ++id) {
        LParam* p = mParams[id];
        if (p == nullptr) continue;
        const std::uint8_t changed = p->StackSubmDeselect(static_cast<std::uint8_t>(n), LParam::kStackSlots, 0);
        // Noted for stopping if the intensity has let go and the slot now current still carries
        // this submaster's value.
        if (mIntenMoveResult && changed && p->Hot().mCurSlot->mValueSub.mSubmaster == n)
            mStopFilter.Set(mFilterInfo.CodeOf(id));
    }
}

void Fixture::ManualAssign(std::uint8_t console, SubInfo info, const std::uint8_t* filterBytes) {
    WakeLeadingParams();
    // The range test keeps the shift valid; consoles 1 to 32 use bits 0 to 31 of the selection
    // mask.
    if (console < 1 || console > 32 || !(mSelectMask & (1u << (console - 1))) || filterBytes == nullptr) return;
    LFuncFilter filter;
    TranslateMessageFilter(filterBytes, filter);
    if (info.mSubmaster != 0) mSubmasters |= HoldBit(info.mSubmaster);
    // Drops every pause reason at once, including the one a rate of 0 set.
    mEffectsPaused = 0;
    const std::uint8_t msgSub = CurrentMsg::mSubmasterInfo.mSubmaster;
    for (unsigned id = 0; id < kParamCount; ++id) {
        LParam* p = mParams[id];
        if (p == nullptr || !filter.Has(mFilterInfo.CodeOf(id))) continue;
        const std::uint8_t s = p->Hot().mCurSlot->mValueSub.mSubmaster;
        // Values held by a different submaster are left alone, unless the message names no
        // submaster.
        if (s == 0 || s == msgSub || msgSub == 0) p->ManualAssign(console, info);
    }
}

void Fixture::AdjustGrandmaster(std::uint16_t console, std::uint32_t submasters) {
    WakeLeadingParams();
    if (Blocked(mState) || console >= Console::kConsoles) return;
    std::uint32_t level = Console::mGrandmaster[console];
    for (unsigned i = 0; i < 32; ++i) {
        // Bit i stands for submaster i + 1, and it must be set both in the request and in the
        // fixture's own mask.
        if (!((submasters & mGrandmasterMask) & (1u << i))) continue;
        const unsigned s = i + 1;
        const unsigned owner = s <= kSubmasterCount ? gSubmaster[s].mOwner : 0;
        // If the submaster has an owner whose partition includes this fixture, the owner's fader
        // counts; otherwise it is that of the console named in the call.
        const unsigned on = owner != 0 && Console::PartitionHolds(owner, mFixtureNumber) ? owner : console;
        // Faders multiply, and each division rounds down: 255 with two faders at 128 gives 128 and
        // then 64.
        level = level * Console::FaderLevel(on, s) / 255;
    }
    mGrandmasterLevel = static_cast<std::uint8_t>(level);
    if (mIntensity) mIntensity->AdjustGrandmaster(console);
}

} // namespace vlum
