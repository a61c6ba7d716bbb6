#pragma once

#include "luminaire/DynamicState.h"
#include "luminaire/LumTypes.h"

#include <array>
#include <cstdint>

struct ZKHeader;

namespace vlum {

class Fixture;
class GenOutputMgr;
class LumStream;

// One slot of a parameter: the level a submaster (or the operator) asks for,
// with its times, dynamic and references.
struct LParamSubmasterState {
    std::uint16_t mGoal;
    std::uint16_t mDelay;
    std::uint16_t mTime;
    DynamicState mDynamic;
    SubInfo mValueSub;
    SubInfo mDynamicSub;
    std::uint16_t mCue;
    std::uint16_t mEffectNullValue;
    std::uint8_t mInUse;
    std::uint16_t mPalette;
    std::uint16_t mPreset;
    std::uint8_t mPresetDynamic;
    std::uint8_t mSourceConsole;
};

// Default values, dynamic rates, sizes and shape words of a parameter from
// identifier 4 on.
struct ParamDefaults {
    std::uint16_t mValue[2];
    std::uint16_t mDynamicRate[2];
    std::uint16_t mDynamicSize[2];
    std::uint16_t mDynamicShape[2];
};

// Labels by parameter identifier.
extern const char gParamLabels[kParamCount][8];
// Fade time in hundredths of a second by DMX speed-channel value.
extern const std::array<std::uint32_t, 256> DmxTimeConv;

// One controllable parameter of one luminaire: the goal it moves to, where
// it is now, the move's delay and fade, a dynamic on top, and a small stack
// of slots so that several submasters can each own a level for it.
class LParam {
public:
    static constexpr int kStackSlots = 11;
    static constexpr int kHighlightSlot = 11;
    static constexpr int kSlotCount = 12;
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

    // Timed moves.
    void SetupMove(std::uint16_t goal, std::uint16_t delay, std::uint16_t time, std::uint8_t timingState);
    void SetupSubmasterMove(std::uint16_t goal, std::uint16_t delay, std::uint16_t time, SubInfo sub);
    std::uint16_t SetupScrubMove(std::uint16_t goal, std::uint16_t delay, std::uint16_t time,
                                 std::uint8_t timingState, std::uint16_t startValue, std::uint64_t elapsedMs,
                                 std::uint8_t hold);
    std::uint16_t ComputeGoalWithDynamic();
    void ComputeTimedMoveDelta();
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
    std::uint8_t StackIsCmdLive() const;
    std::uint8_t StackSubmDeselect(std::uint8_t submaster, std::uint8_t slot, std::uint8_t highlight);
    std::uint8_t CalcIFCBValue(int& value);
    int GetIFCBSubmasterList(LParamSubmasterState** list);
    std::uint8_t UpdateIFCBPrevValues(int value, LParamSubmasterState** list);
    void InterpolateValue(int& value, int last);
    std::uint8_t GetHighestPrioritySubmaster();
    void ResetIfcbVariables();
    void IFCBAdjustDynam(std::uint16_t submaster);

    // Small operations.
    std::uint8_t Grab(std::uint8_t state);
    static int ChooseFarthestGoal(int a, int b, int c);
    void LogDetail(const char* text);
    const char* Label() const;
    bool IsIntensity() const { return mParamId == 0; }
    bool IsPanOrTilt() const { return mParamId == 1 || mParamId == 2; }

    LParamSubmasterState* mCurSlot;
    std::uint8_t mStatusChanged;
    std::uint8_t mStackTop;
    DynamicState mLiveDynamic;
    std::uint32_t mMoveFlags;
    std::uint32_t mMaxStep;
    std::uint8_t mDynamicsAllowed;
    std::uint8_t mIgnoreDynamic;
    std::uint8_t mStatusPending;
    std::uint16_t mLastStatusFlags;
    std::uint16_t mStatusFlags;
    std::uint8_t mMotorFeedback;
    std::uint8_t mOutputMode;
    Fixture* mFixture;
    std::uint16_t mParamId;
    std::uint8_t mGrabbed;
    std::uint8_t mDynamicSizeChanged;
    // Crossfade memory.
    LParamSubmasterState* mIfcbPrevSlot[kStackSlots];
    std::int32_t mIfcbLevel;
    std::int32_t mIfcbPrevLevel[kStackSlots];
    std::int32_t mIfcbPrevValue[kStackSlots];
    std::int32_t mIfcbLastValue;
    std::uint16_t mIfcbPreset;
    std::uint8_t mIfcbActive;
    std::int32_t mStackDepth;
    LParamSubmasterState mSlots[kSlotCount];
    std::uint8_t mHighlightActive;
    std::uint8_t mPendingClearSlot;
    std::uint8_t mPendingDeselectSlot;
    std::uint16_t mCurrentValue;
    std::int32_t mTarget;
    std::uint16_t mRange;
    std::uint16_t mUpperLimit;
    std::uint16_t mLowerLimit;
    std::uint16_t mLastStatusValue;
    float mFanRemainder;
    GenOutputMgr* mOutputMgr;
    std::int16_t mEncoderStep;
    std::uint8_t mParamFlags;
    std::int8_t mEncoderRemainder;
    std::int32_t mFadeRemaining;
    std::int32_t mDelayRemaining;
    std::uint16_t mLastDelay;
    std::uint16_t mLastTime;
    std::uint16_t mLastGoal;
    std::uint16_t mRateDivisor;
    std::uint32_t mStep;
    std::uint32_t mFadeTotal;
    std::uint32_t mPhase;
    std::uint32_t mCurveSum;
    std::uint32_t mDistance;
    std::uint32_t mPosition;
    std::uint8_t mDirectionUp;
    std::int32_t mOutputDelta;
    ParamDefaults* mDefaults;
    std::uint16_t mLastCue;
    // What status reported last.
    std::uint16_t mReportedPreset;
    std::uint16_t mReportedFlags;
    std::uint16_t mReportedSource;
    std::uint16_t mReportedCue;
    std::uint16_t mReportedPalette;
    std::uint16_t mRecallingCue;

protected:
    // Only a blind copy takes a whole parameter's state.
    LParam& operator=(const LParam&) = default;

    // Whether the intensity's highest-takes-precedence control counts a
    // submaster as holding this parameter; only the intensity has one.
    virtual bool HtpMarksSubmasterActive(std::uint8_t submaster) const;

private:
    bool IsBlindCopy() const;
    bool IsSlotLive() const { return StackIsCmdLive() != 0; }
    std::uint16_t HighlightOr(std::uint16_t value) const;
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
