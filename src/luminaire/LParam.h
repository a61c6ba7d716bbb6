#pragma once

#include "luminaire/DynamicState.h"
#include "luminaire/HtpCtrl.h"
#include "luminaire/LumTypes.h"
#include "runtime/SlabPool.h"

#include <array>
#include <cstdint>

struct ZKHeader;
class VFuncFilter;
class VMsg;

namespace vlum {

class Fixture;
class GenOutputMgr;
class LumStream;

// One slot of a parameter: the level a submaster (or the operator) asks for,
// with its times, dynamic and references.
struct LParamSubmasterState {
    // What a frame's step reads of its slot first: the goal, who holds the
    // value, and the dynamic's kind, which ends the parameter's second line.
    std::uint16_t mGoal;
    SubInfo mValueSub;
    DynamicState mDynamic;
    SubInfo mDynamicSub;
    std::uint16_t mDelay;
    std::uint16_t mTime;
    std::uint16_t mCue;
    std::uint16_t mEffectNullValue;
    std::uint8_t mInUse;
    std::uint16_t mPalette;
    std::uint16_t mPreset;
    std::uint8_t mPresetDynamic;
    std::uint8_t mSourceConsole;
};

// The slots of a parameter. The first lives in the parameter itself; the
// others (the stack of submasters above it and the highlight) are made
// together the first time one of them is written or pointed at, which most
// parameters never need: a show drives them through the first slot alone.
// An unmade slot reads as a fresh one.
class LParamSlots {
public:
    static constexpr int kCount = 12;

    LParamSlots();
    LParamSlots(const LParamSlots& other);
    LParamSlots& operator=(const LParamSlots& other);
    ~LParamSlots();

    // A slot to write to or point at (made if it is not).
    LParamSubmasterState& operator[](int i) { return i == 0 ? mFirst : Others()[i - 1]; }
    // A slot to read.
    const LParamSubmasterState& operator[](int i) const { return Peek(i); }
    const LParamSubmasterState& Peek(int i) const {
        return i == 0 ? mFirst : mOthers ? OthersOf(mOthers)[i - 1] : Fresh();
    }
    LParamSubmasterState& First() { return mFirst; }
    // Whether slot i is there to be changed (an unmade one holds nothing).
    bool Made(int i) const { return i == 0 || mOthers != nullptr; }
    // The index of one of these slots (a made one), or -1.
    int IndexOf(const LParamSubmasterState* slot) const;
    // A slot as a parameter starts it: no times, no dynamic, nothing else.
    static const LParamSubmasterState& Fresh();

private:
    struct Block;
    static const LParamSubmasterState* OthersOf(const Block* block);
    LParamSubmasterState* Others();

    LParamSubmasterState mFirst;
    Block* mOthers = nullptr;
};

// What a crossfade between stacked submasters remembers of each slot's
// share (the slot, its level and value). Made at a parameter's first
// crossfade; a parameter without one reads as remembering nothing.
class LParamCrossfade {
public:
    static constexpr int kEntries = 11;

    LParamCrossfade() = default;
    LParamCrossfade(const LParamCrossfade& other);
    LParamCrossfade& operator=(const LParamCrossfade& other);
    ~LParamCrossfade();

    bool Made() const { return mMemory != nullptr; }
    LParamSubmasterState* PrevSlot(int e) const { return mMemory ? mMemory->mSlot[e] : nullptr; }
    std::int32_t PrevLevel(int e) const { return mMemory ? mMemory->mLevel[e] : -1; }
    std::int32_t PrevValue(int e) const { return mMemory ? mMemory->mValue[e] : -1; }
    void Set(int e, LParamSubmasterState* slot, std::int32_t level, std::int32_t value);
    // Back to remembering nothing.
    void Reset();
    // The slots remembered, to point them elsewhere (a copy's own).
    template <class F>
    void RepointSlots(F&& to) {
        if (mMemory)
            for (LParamSubmasterState*& s : mMemory->mSlot)
                if (s) s = to(s);
    }

private:
    struct Memory {
        LParamSubmasterState* mSlot[kEntries];
        std::int32_t mLevel[kEntries];
        std::int32_t mValue[kEntries];
    };
    Memory* mMemory = nullptr;
};

// Default values, dynamic rates, sizes and shape words of a parameter from
// identifier 4 on.
struct ParamDefaults {
    std::uint16_t mValue[2];
    std::uint16_t mDynamicRate[2];
    std::uint16_t mDynamicSize[2];
    std::uint16_t mDynamicShape[2];

    // One for nearly every parameter of a show, tens of thousands: from the
    // general heap each would take twice its 16 bytes.
    using Pool = SlabPool<16, 16, std::size_t{64} << 10>;
    static void* operator new(std::size_t size) { return Pool::Allocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { Pool::Release(p, size); }
};
static_assert(sizeof(ParamDefaults) == 16, "a parameter's defaults travel as a 16-byte record");

// One sneak move of a parameter: what the console asks of it.
struct MoveSubCmd {
    // mFlags.
    static constexpr std::uint8_t kRelative = 0x01;
    static constexpr std::uint8_t kAbsolute = 0x04;

    std::uint8_t mType = 0;
    std::uint8_t mFlags = 0;
    std::int16_t mChange = 0;
    std::uint16_t mAbsLevel = 0;
    std::uint16_t mLevel = 0;
};

// One parameter's record as the tracking of consecutive cues reads it.
struct TrackRecord {
    std::uint8_t mFlags = 0;
    std::uint16_t mValue = 0;
    std::uint16_t mDelay = kNoTime;
    std::uint16_t mTime = kNoTime;
    std::uint8_t mDynKind = 0;
    std::uint16_t mRate = 0;
    std::uint16_t mSize = 0;
    std::uint16_t mShape = 0;
    std::uint16_t mDownDelay = kNoTime;
    std::uint16_t mDownTime = kNoTime;
    std::uint16_t mPalette = 0;
};

// The records the tracking of consecutive cues read last: the one now and
// the one before it. Made at a parameter's first record read; a show's
// parameters almost never track, so an unmade pair reads as two fresh
// records and costs a pointer.
class LParamTrack {
public:
    LParamTrack() = default;
    LParamTrack(const LParamTrack& other);
    LParamTrack& operator=(const LParamTrack& other);
    ~LParamTrack();

    const TrackRecord& Cur() const { return mPair ? mPair->mCur : Fresh(); }
    const TrackRecord& Prev() const { return mPair ? mPair->mPrev : Fresh(); }
    // The record now, to be written (made if it is not).
    TrackRecord& Cur();
    // The record now becomes the one before.
    void Advance() {
        if (mPair) mPair->mPrev = mPair->mCur;
    }

private:
    struct Pair {
        TrackRecord mCur;
        TrackRecord mPrev;
    };
    static const TrackRecord& Fresh();
    Pair* mPair = nullptr;
};

// Where the engine's outgoing parameter messages go (copy-channel answers).
// Nothing is installed in this application: the message is released.
using EngineMsgSink = void (*)(VMsg* msg);
extern EngineMsgSink gEngineMsgSink;

// What a copy-channel message carries behind its parameter number.
struct CopyChannelFields {
    std::uint8_t flag1 = 0;
    std::uint8_t flag2 = 0;
    std::uint16_t kind = 0;
    std::uint16_t ref = 0;
    std::uint16_t level = 0;
    std::uint16_t deviceType = 0;
    std::uint16_t delay = 0;
    std::uint16_t time = 0;
    std::uint16_t dynKind = 0;
    std::uint16_t dynRate = 0;
    std::uint16_t dynSize = 0;
    std::uint16_t dynShape = 0;
    std::uint16_t time2[2] = {kNoTime, kNoTime};
};
// Writes the fields into a message made by CopyChannelHeader.
void FillCopyChannel(VMsg* msg, const CopyChannelFields& fields);
// Hands an engine message to the installed sink and lets go of it.
void DeliverEngineMsg(VMsg* msg);

// The sneak move a sneak command carries.
MoveSubCmd SneakMoveOf(const ZKHeader* header);

// Labels by parameter identifier.
extern const char gParamLabels[kParamCount][8];
// Fade time in hundredths of a second by DMX speed-channel value.
extern const std::array<std::uint32_t, 256> DmxTimeConv;

// What a frame's step of a parameter reads and writes, together on one
// cache line: its slot in use, the move's flags, delay and fade left, its
// step and position, the target, the last step's change, the crossfade
// level, the value and status flags, and the few bytes every step tests.
struct LParamHot {
    LParamSubmasterState* mCurSlot;
    std::uint32_t mMoveFlags;
    std::int32_t mFadeRemaining;
    std::int32_t mDelayRemaining;
    std::uint32_t mStep;
    std::uint32_t mPosition;
    std::int32_t mTarget;
    std::int32_t mOutputDelta;
    std::int32_t mIfcbLevel;
    std::uint16_t mCurrentValue;
    std::uint16_t mStatusFlags;
    std::uint8_t mDirectionUp;
    std::uint8_t mIgnoreDynamic;
    std::uint8_t mIfcbActive;
    std::uint8_t mHighlightActive;
};
static_assert(sizeof(LParamHot) <= 48, "a lane keeps the fields and its own beside them on one line");

// A plain ramp's step of `step` (in 16.16) from `value` at `position` toward
// `goal`: a fade that is over, or a value already there, lands on the goal,
// as does a step that reaches or passes it. Answers the new value, with
// `position` on it. The direction is worked out rather than branched on: a
// frame steps a row of ramps rising and falling side by side, whose
// directions no predictor learns.
inline std::uint16_t PlainRampStep(std::uint32_t& position, std::uint16_t value, std::uint16_t goal, bool up,
                                   bool fadeOver, std::uint32_t step) {
    const std::int64_t target16 = static_cast<std::int64_t>(goal) << 16;
    const std::int64_t from = fadeOver || value == goal ? target16 : static_cast<std::int64_t>(position);
    // All ones where the ramp falls, which turns its distance and its step
    // around.
    const std::int64_t falls = -static_cast<std::int64_t>(!up);
    // How far the goal lies ahead in the ramp's direction: behind it, or no
    // more than a step ahead, the step arrives.
    const std::int64_t ahead = ((target16 - from) ^ falls) - falls;
    const std::int64_t stepped = from + ((static_cast<std::int64_t>(step) ^ falls) - falls);
    position = static_cast<std::uint32_t>(ahead <= static_cast<std::int64_t>(step) ? target16 : stepped);
    return static_cast<std::uint16_t>(position >> 16);
}

// Where a parameter's LParamHot lives. A parameter keeps it itself until
// its fixture moves it into an array the fixture's tick walks in order (see
// DmxFixture::ParamLane), and takes it back before that array goes. Copying
// one home to another copies the fields, never where they live: a blind
// copy takes the live parameter's values into its own place.
class LParamHotHome {
public:
    LParamHotHome() : mAt(&mOwn), mOwn() {}
    LParamHotHome(const LParamHotHome& other) : mAt(&mOwn), mOwn(*other.mAt) {}
    LParamHotHome& operator=(const LParamHotHome& other) {
        *mAt = *other.mAt;
        return *this;
    }

    LParamHot& Fields() { return *mAt; }
    const LParamHot& Fields() const { return *mAt; }
    bool AtHome() const { return mAt == &mOwn; }
    // The fields go to `place`, as they are now, and live there from now on.
    void MoveTo(LParamHot& place) {
        place = *mAt;
        mAt = &place;
    }
    // The fields come back, as they are in the place they lived.
    void MoveHome() {
        if (mAt == &mOwn) return;
        mOwn = *mAt;
        mAt = &mOwn;
    }

private:
    LParamHot* mAt;
    LParamHot mOwn;
};

// One controllable parameter of one luminaire: the goal it moves to, where
// it is now, the move's delay and fade, a dynamic on top, and a small stack
// of slots so that several submasters can each own a level for it.
class LParam {
public:
    static constexpr int kStackSlots = LParamCrossfade::kEntries;
    static constexpr int kHighlightSlot = 11;
    static constexpr int kSlotCount = LParamSlots::kCount;
    static constexpr std::uint8_t kNoPendingClear = 11;

    // mMoveFlags.
    static constexpr std::uint32_t kMoveFrozen = 0x01;
    static constexpr std::uint32_t kMoveHeldBySub = 0x02;
    static constexpr std::uint32_t kMoveScrubHold = 0x04;
    static constexpr std::uint32_t kMoveHolds = 0x07;
    static constexpr std::uint32_t kMoveTimed = 0x08;
    static constexpr std::uint32_t kMoveAtRest = 0x10;
    static constexpr std::uint32_t kMoveDynamic = 0x40;
    static constexpr std::uint32_t kMoveBraking = 0x80;
    static constexpr std::uint32_t kMoveToTurn = 0x100;
    static constexpr std::uint32_t kMoveSCurve = 0x200;

    // mStatusFlags.
    static constexpr std::uint16_t kStatusValue = 0x01;
    static constexpr std::uint16_t kStatusDelay = 0x02;
    static constexpr std::uint16_t kStatusTime = 0x04;
    static constexpr std::uint16_t kStatusDynamic = 0x08;
    static constexpr std::uint16_t kStatusSource = 0x10;
    static constexpr std::uint16_t kStatusExtra = 0x40;
    static constexpr std::uint16_t kStatusRemaining = 0x80;
    static constexpr std::uint16_t kStatusGrabbed = 0x100;
    static constexpr std::uint16_t kStatusCommand = 0x200;

    // mParamFlags.
    static constexpr std::uint8_t kParamInverted = 0x01;
    static constexpr std::uint8_t kParamWraps = 0x02;
    static constexpr std::uint8_t kParamFractionalSteps = 0x10;

    LParam(std::uint16_t paramId, std::int16_t encoderStep, std::uint8_t paramFlags, std::uint16_t range,
           Fixture* fixture, std::uint8_t dynamicsAllowed);
    LParam(const LParam&) = delete;

    virtual ~LParam();
    virtual void InitDefaults();
    virtual void InitBlind(LParam* live, Fixture* blind);
    virtual void DoOutput();
    virtual void ProcessMsg(ZKHeader* header, std::uint8_t flag);
    virtual void ProcessDmx(int value, std::uint8_t speed);
    virtual void CommandMotor(std::uint16_t value, std::uint32_t hundredths);
    virtual void ReExecuteMove();
    virtual void DoManualMove(int goal, std::uint16_t delay, std::uint16_t time, std::uint8_t highlight);
    virtual void ExecuteMove();
    virtual void GenericExecuteMove(std::uint8_t output);
    virtual std::uint8_t StreamStatusVal(LumStream& stream);
    virtual void GetExtraStatus(LumStream& stream);
    virtual void ForceStatusChange();
    virtual void ManualAssign(std::uint8_t console, SubInfo info);
    virtual std::uint16_t GetMotorPosn();
    virtual std::uint8_t CheckDynamMoveDone();
    virtual std::uint16_t GetValueWithoutDynamic();
    virtual void SetDefaults();
    virtual void ClearSourceInfo();
    virtual void SetupImmediateMove(std::uint16_t goal);

    // Streams (cue, preset and status records).
    virtual void RecallUpTime(LumStream& stream, std::uint8_t flags);
    virtual void RecallCue(LumStream& stream, std::uint16_t cue, std::uint8_t remember);
    virtual void RecallPreset(LumStream& stream, std::uint16_t preset, std::uint16_t palette,
                              std::uint8_t highlight);
    virtual void StoreCueOrPreset(LumStream& stream, std::uint8_t cue);
    virtual void UpdateCueOrPreset(LumStream& out, LumStream& in, std::uint8_t fromLive, std::uint8_t keepPreset,
                                   std::uint8_t cue);
    virtual void SkipCue(LumStream& stream);
    virtual void SkipPreset(LumStream& stream);
    virtual void CueDeleted(std::uint16_t cue);
    virtual void CopyChannel(std::uint8_t paramNumber, std::uint8_t flag1, std::uint8_t flag2,
                             const VFuncFilter& filter, std::uint8_t toConsole);
    virtual std::uint8_t ReadFromStream(LumStream& stream);
    virtual void PaletteFromStream(std::uint16_t palette);
    virtual std::uint8_t StartTrack(int* value);
    virtual std::uint8_t CheckTrackFill(int* value);
    virtual void TrackFill(LumStream& in, LumStream& out, std::uint8_t keepPreset);

    // Console commands.
    virtual std::uint8_t DoSneakCmd(ZKHeader* header);
    virtual void DoSneakParm(MoveSubCmd* cmd);
    virtual int DownloadDefaults(std::uint8_t* record, std::uint8_t check);

    // Submaster commands and effects.
    virtual void ChangeIndependent(std::uint8_t console, SubInfo info);
    virtual void FreezeSubmaster(std::uint8_t submaster, std::uint8_t freeze);
    virtual void SetupEffectParamMove(std::uint16_t goal, std::uint16_t time);
    virtual void StoreEffectNullState();
    virtual void RecallEffectNullState(std::uint16_t time);

    // Timed moves.
    void SetupMove(std::uint16_t goal, std::uint16_t delay, std::uint16_t time, std::uint8_t timingState);
    void SetupSubmasterMove(std::uint16_t goal, std::uint16_t delay, std::uint16_t time, SubInfo sub);
    // SetupSubmasterMove's move without a submaster, delay or time (a value
    // that jumps at a keyframe) where it has nothing to decide: no submaster
    // timing, the first slot live and on top with no highlight, no dynamic in
    // the slot or live, no crossfade memory or crossfading submaster, not pan
    // or tilt. Then it leaves every field and the output as that move would
    // and answers true; false, with nothing touched, for any other move.
    bool SetupPlainJump(std::uint16_t goal);
    std::uint16_t SetupScrubMove(std::uint16_t goal, std::uint16_t delay, std::uint16_t time,
                                 std::uint8_t timingState, std::uint16_t startValue, std::uint64_t elapsedMs,
                                 std::uint8_t hold);
    // SetupScrubMove's move where it has nothing to decide (see
    // StartPlainRamp): its output keeps only the last write, its slot is
    // live and it has no delay. Then it leaves every field and the output as
    // SetupScrubMove would and answers true; false, with nothing touched,
    // for any other move. Defined in LParamRamp.h, which its callers include.
    inline bool SetupPlainScrubRamp(std::uint16_t goal, std::uint16_t delay, std::uint16_t time,
                                    std::uint8_t timingState, std::uint16_t startValue,
                                    std::uint64_t elapsedMs, std::uint8_t hold);
    std::uint16_t ComputeGoalWithDynamic();
    void ComputeTimedMoveDelta();
    // Whether a frame's step (GenericExecuteMove with output) would change
    // nothing and write nothing: no delay or fade left, at rest on the goal
    // it would compute, no dynamic swinging, nothing held or braking.
    bool IsSettled() const;
    // Tells the fixture that a parameter of it moves again (see
    // Fixture::mMoved), and takes away what copies of this parameter's slot
    // and dynamic say: its lane's copy, if it has a lane (see
    // DmxFixture::ParamLane), else every copy of the fixture's
    // (Fixture::mStirs).
    void MarkMoved();
    // MarkMoved for a change of the slot's delay and time alone, with the
    // slot in use kept: no copy of a slot's goal (see DmxFixture::ParamLane)
    // reads those, so every lane's copy stands. A crossing retimes every
    // value of a fixture at once.
    void MarkTimingMoved();
    std::uint16_t BrakePanTilt(std::uint16_t goal, std::uint32_t& brakeCount, std::uint32_t& moveFlags);
    void StartPanTiltDynamic(std::uint32_t& moveFlags);
    void ClearTime();

    // Dynamics.
    void SetupDynamic();
    void AdjustDynamRate(std::uint16_t submaster);
    void StopDynamic(std::uint8_t restart);
    void StopRealDynamic(std::uint8_t restart);

    // Slot stack and crossfading.
    void StackSubmStart(std::uint8_t highlight);
    void StackSubmFinish(std::uint8_t highlight);
    std::uint8_t StackSubmStartHighlight();
    std::uint8_t StackSubmFinishHighlight();
    void StackManualCmd();
    // Whether writing these packed times into the slot in use between
    // StackSubmStart(0) and StackSubmFinish(0) would leave the parameter as
    // it is: the slot holds them already, and the pair would neither pick
    // another slot nor settle a pending clear or deselect.
    bool SlotHoldsTiming(std::uint16_t delay, std::uint16_t time) const;
    std::uint8_t StackIsCmdLive() const;
    std::uint8_t StackSubmDeselect(std::uint8_t submaster, std::uint8_t slot, std::uint8_t highlight);
    std::uint8_t CalcIFCBValue(int& value);
    int GetIFCBSubmasterList(LParamSubmasterState** list);
    std::uint8_t UpdateIFCBPrevValues(int value, LParamSubmasterState** list);
    void InterpolateValue(int& value, int last);
    std::uint8_t GetHighestPrioritySubmaster();
    void ResetIfcbVariables();
    void IFCBAdjustDynam(std::uint16_t submaster);

    // Submaster commands.
    void UpdateSubmasterRate(std::uint16_t submaster, std::uint32_t ratio);
    void EmergencyClearIndependent();
    void ManualCmdClear();

    // Status.
    int GetStatus(LumStream& stream);
    int NeedToSendStatus();
    std::uint8_t StatusWasUpdated();
    std::uint8_t StatusFlagWasUpdated(std::uint16_t flag);

    // Stream records.
    void RecallTime(LumStream& stream, std::uint8_t flags);
    std::uint8_t RecallDynState(LumStream& stream);
    void StoreValue(LumStream& stream, std::uint8_t* flags);
    std::uint8_t StoreValidPresetRef(LumStream& stream, std::uint8_t cue, std::uint8_t* flags);
    void StoreTimeAndDynState(LumStream& stream, std::uint8_t* flags, std::uint8_t cue);
    void StoreDynState(LumStream& stream, std::uint8_t* flags, std::uint8_t cue);
    void UpdateTimeAndDynState(LumStream& out, LumStream& in, std::uint8_t* flags, std::uint8_t inFlags,
                               std::uint8_t cue, std::uint8_t fromLive);
    void BreakPresetLink();
    VMsg* CopyChannelHeader(std::uint8_t paramNumber, std::uint8_t toConsole);
    // The source byte of status: the value submaster, 0x80 with its second
    // byte, 0x40 for an intensity under a grandmaster below full.
    std::uint8_t StatusSourceByte() const;
    // Whether the record's value of this parameter takes two bytes.
    bool WideValue() const { return mRange >= 1024; }

    // Console commands.
    std::uint8_t ProcessGenericMsg(ZKHeader* msg);
    std::uint8_t PostProcessGenericMsg(std::uint8_t what);
    std::uint8_t ProcessGenericTiming(ZKHeader* msg, TimeStruct& times, std::uint8_t* flagOut, std::int16_t* words,
                                      std::int16_t value);
    std::int16_t DoFanAdjustment(std::int16_t change);
    void UploadDefaults(std::uint16_t paramNumber, ParamDefaults* defaults);

    // Small operations.
    std::uint8_t Grab(std::uint8_t state);
    static int ChooseFarthestGoal(int a, int b, int c);
    void LogDetail(const char* text);
    const char* Label() const;
    bool IsIntensity() const { return mParamId == 0; }
    // Asks for the two lines a frame's step reads and writes (see the
    // fields). Parameters live apart on the heap, so whoever steps many asks
    // for them a few steps ahead of their turn.
    void PrefetchStep() const {
        const char* const base = reinterpret_cast<const char*>(this);
        __builtin_prefetch(base);
        __builtin_prefetch(base + 64);
    }
    bool IsPanOrTilt() const { return mParamId == 1 || mParamId == 2; }
    // Whether the slot in use is the live one (IsSlotLive).
    bool SlotInUseIsLive() const { return IsSlotLive(); }

    // What every frame's step reads and writes (see LParamHot), wherever it
    // lives now.
    LParamHot& Hot() { return mHot.Fields(); }
    const LParamHot& Hot() const { return mHot.Fields(); }
    // Where those fields live: the parameter's own first line unless its
    // fixture keeps them in an array of its own (see LParamHotHome).
    LParamHotHome& HotHome() { return mHot; }
    const LParamHotHome& HotHome() const { return mHot; }

    // The home of the step's fields comes first, so that a parameter that
    // keeps them itself finds them on its first line. After it, what a step
    // reads beside them, on the second line: the output manager, the live
    // dynamic (its kind and offset first), then the head of the first slot,
    // which a step reads through mCurSlot almost always. What only curves,
    // swings and limits read comes after.
    LParamHotHome mHot;
    GenOutputMgr* mOutputMgr;
    DynamicState mLiveDynamic;
    LParamSlots mSlots;
    std::uint32_t mMaxStep;
    std::uint32_t mFadeTotal;
    std::uint32_t mPhase;
    std::uint32_t mCurveSum;
    std::uint32_t mDistance;
    std::uint16_t mLowerLimit;
    std::uint16_t mUpperLimit;
    Fixture* mFixture;
    std::uint8_t mStatusChanged;
    std::uint8_t mStackTop;
    std::uint8_t mDynamicsAllowed;
    std::uint8_t mStatusPending;
    // Which slots a submaster pair clears or deselects when it ends, which
    // every move's start through the stack and every retiming compares.
    std::uint8_t mPendingClearSlot;
    std::uint8_t mPendingDeselectSlot;
    std::uint8_t mMotorFeedback;
    std::uint8_t mOutputMode;
    std::uint16_t mParamId;
    std::uint8_t mGrabbed;
    std::uint8_t mDynamicSizeChanged;
    // The last move, which every move start compares and writes: beside the
    // step's other fields rather than on a line of its own.
    std::uint16_t mLastDelay;
    std::uint16_t mLastTime;
    std::uint16_t mLastGoal;
    std::uint16_t mRateDivisor;
    // How deep the submaster pairs around the parameter are nested: with the
    // pending slots above, what a crossing's retiming of its slot reads, on
    // the step's lines rather than the last one.
    std::int32_t mStackDepth;
    // Crossfade memory.
    LParamCrossfade mIfcbPrev;
    std::int32_t mIfcbLastValue;
    std::uint16_t mIfcbPreset;
    std::int16_t mRateRemainder;
    // Only commands read these four. They sit where the fields above left
    // room, so that a parameter ends on its fifth line (a 320-byte slot in
    // its pool) and nothing a step or a crossing reads moves to another line.
    std::uint8_t mTracking;
    std::uint8_t mTrackFill;
    // Remainders carried by encoder commands in sixteenths and rate steps.
    std::int16_t mSixteenthRemainder;
    std::uint16_t mLastStatusFlags;
    std::uint16_t mRange;
    std::uint16_t mLastStatusValue;
    std::int16_t mEncoderStep;
    float mFanRemainder;
    std::uint8_t mParamFlags;
    std::int8_t mEncoderRemainder;
    std::uint16_t mLastCue;
    // What status reported last.
    std::uint16_t mReportedPreset;
    std::uint16_t mReportedFlags;
    ParamDefaults* mDefaults;
    std::uint16_t mReportedSource;
    std::uint16_t mReportedCue;
    std::uint16_t mReportedPalette;
    std::uint16_t mRecallingCue;
    // Tracking of consecutive cues.
    LParamTrack mTrack;

protected:
    // A full-dynamic command's level code for a parameter that keeps one (the
    // intensity); others have none.
    virtual void SpecialLevel(std::int8_t code);
    // A sneak's down times, for a parameter that has them (the intensity).
    virtual void SneakDownTimes(std::uint16_t delay, std::uint16_t time);

    // Only a blind copy takes a whole parameter's state.
    LParam& operator=(const LParam&) = default;

    // Whether the intensity's highest-takes-precedence control counts a
    // submaster as holding this parameter; only the intensity has one.
    virtual bool HtpMarksSubmasterActive(std::uint8_t submaster) const;

    // Whether the parameter's motor commands and outputs all come to one
    // write of its current value whose last call is all the universe keeps
    // (a plain value write). Only then may a move write once at its end
    // instead of at each step; no parameter of the base's own kind claims it.
    virtual bool OutputKeepsLastWrite() const { return false; }

private:
    // SetupImmediateMove's and SetupMove's work. Quiet: the caller has
    // marked the parameter moved and found its slot live, and writes the
    // output itself, so no motor command is sent.
    void ImmediateMove(std::uint16_t goal, bool quiet);
    // What MarkMoved tells the fixture besides that copies are out of date.
    // Inline, as are the ramp start's parts below, and defined with the
    // start in LParamRamp.h: a crossing sets up every ramp of the show
    // through them, from the cue value's step that takes the start in.
    inline void NoteFixtureMoved();
    // MarkMoved for a plain ramp's start (StartPlainRamp), which changes
    // nothing of the fixture but this parameter's own fields, its slot's
    // goal and its live dynamic, stopped: its lane's copy of the goal (see
    // DmxFixture::ParamLane), if it has one, is brought up to date, and the
    // fixture's other lanes keep theirs. A crossing starts every ramp of a
    // fixture at once, and the tick after it then finds every copy standing.
    inline void MarkRampMoved();
    void TimedMove(std::uint16_t goal, std::uint16_t delay, std::uint16_t time, std::uint8_t timingState,
                   bool quiet);
    inline bool StartPlainRamp(std::uint16_t goal, std::uint16_t delay, std::uint16_t time,
                               std::uint8_t timingState, std::uint16_t start);
    inline void StepStartedRamp(std::uint64_t elapsedMs);
    // ComputeTimedMoveDelta's work, for the ramp start to take in.
    inline void TimedMoveDelta();
    bool IsBlindCopy() const;
    // The top slot, as almost always, without the call.
    bool IsSlotLive() const { return Hot().mCurSlot == &mSlots.Peek(mStackTop) || StackIsCmdLive() != 0; }
    std::uint16_t HighlightOr(std::uint16_t value) const {
        return Hot().mHighlightActive ? mSlots[kHighlightSlot].mGoal : value;
    }
    bool DynamicDiffers(const DynamicState& slot, std::uint8_t timingState) const;
    void MakeSlotDynamicLive(bool brake);
    void StepRandomDynamic();
    void SwingEnds(const DynamicState& d, std::int32_t& lower, std::int32_t& upper) const;
    std::uint16_t RescaleTime(std::uint16_t time) const;
};

// Milliseconds of a packed delay and of a packed fade time (a rate needs the
// distance, so it is handled by the move itself).
std::int32_t DelayToMs(std::uint16_t delay);

} // namespace vlum
