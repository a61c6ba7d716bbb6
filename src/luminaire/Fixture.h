#pragma once

#include "luminaire/LumStream.h"
#include "luminaire/LumTypes.h"
#include "luminaire/LumTypes.h"
#include "luminaire/VFuncFilterInfo.h"
#include "runtime/ZeroNew.h"

#include <atomic>
#include <cstdint>

struct ZKHeader;
class VFuncFilter;

namespace vlum {

class LParam;
class Intensity;
class Focus3D;
struct MsgPatch3D;

// Where one fixture stands in the effect a submaster runs on it.
struct EffectStepState {
    std::uint8_t mPending;
    std::uint8_t mDirection;
    std::uint16_t mStep;
    std::int32_t mTimeLeft;
};

// The engine's luminaire: owns the parameters of one fixture (intensity,
// pan, tilt, the 3D focus and further parameters, by identifier), steps
// them, and carries out the console family's luminaire messages. Its memory
// starts zero-filled, so every field no constructor sets reads 0. The
// generic DMX fixture is its concrete kind.
class Fixture : public ZeroNew {
public:
    // mState bits.
    static constexpr std::uint8_t kStateDisabled = 0x01;
    static constexpr std::uint8_t kStateProfileChanging = 0x02;
    static constexpr std::uint8_t kStateErased = 0x04;
    static constexpr int kEffectSetEntries = 1000;

    Fixture() : Fixture(0, 0, 0) {}
    Fixture(std::uint8_t blind, std::uint16_t fixtureNumber, std::uint16_t logChannel);
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    virtual ~Fixture();

    virtual void Reconfigure(std::uint8_t tiltInvert, std::uint8_t panInvert, std::uint8_t swap,
                             std::uint16_t logChannel);
    virtual void DefaultPosn() {}
    virtual void TicService() {}
    virtual void DoOutputs() {}
    virtual std::uint16_t GetConfigFlags(std::uint16_t paramId);
    virtual void ForceOutput() {}
    virtual void DoPatchPreheat(std::uint8_t) {}
    virtual void DoResetCmd(std::uint8_t) {}
    virtual std::uint8_t IsPatchReceived() { return 0; }
    virtual void DoIntensity(ZKHeader* header);
    // A parameter command and a colour command for the parameter with an ID
    // (identifier + 1); the parameters' own command handling answers them.
    virtual void DoParamCommand(ZKHeader* header, std::uint8_t id);
    virtual void DoColor(ZKHeader* header, std::uint8_t id);
    virtual void DoShutter(ZKHeader*) {}
    virtual void DoGoboWheel(ZKHeader*) {}
    virtual void DoRotatingGobo(ZKHeader*) {}
    virtual void DoRotoGoboIndex(ZKHeader*) {}
    virtual void DoFraming(ZKHeader*) {}
    virtual void DoEffectsWheel(ZKHeader*) {}
    virtual void DoPrism(ZKHeader*) {}
    virtual void DoEffectsIndex(ZKHeader*) {}
    virtual void DoMotorSpeed(ZKHeader*) {}
    virtual void DoArcBulbCtrl(ZKHeader*) {}
    virtual void ProcessDmx(std::uint8_t*) {}
    virtual std::uint8_t GetCalibrationInfo(std::uint8_t* out);
    virtual void ReconfigureMultiChannel(std::int16_t, std::int8_t) {}
    virtual void ClearChannels() {}
    virtual void ProfileIsChanging() {}
    virtual const void* GetProfilePtr() { return nullptr; }
    virtual void SetProfilePtr(const void*) {}

    // Initialisation and the resets the home positions and the tick use.
    void InitDefaults(std::uint32_t unused);
    void InitBlind(Fixture* live);
    void ResetEffectAndDynamInfo();
    void EraseData();
    void StopDynamic(const LFuncFilter& filter);
    void ClearSourceInfo();
    void ForceStatusChange();
    // A command may change what the intensity, pan and tilt rest on without
    // a move: their next tick steps them again (see mLeadRests).
    void WakeLeadingParams() { mLeadRests = 0; }

    // The message executive.
    void ProcessMsg(ZKHeader* header);
    void ProcessManualCommand(std::uint16_t id, ZKHeader* header);
    std::uint8_t ProcessCmdGrab(ZKHeader* header);
    void ClearHighlight();
    std::uint8_t DownloadEffectsSet(ZKHeader* header);
    void HandleCorruptStreamData();
    void DoEmergencyAction(std::int16_t code);
    void AddPaletteReferences(const LFuncFilter& filter, LumStream& out, LumStream* in);

    // Recalls, stream and status roads.
    void RecallPreset(std::uint16_t preset, const LFuncFilter& filter, std::uint8_t first, std::uint8_t last,
                      std::uint8_t highlight);
    void RecallPresetForParam(std::uint16_t preset, unsigned id, std::uint8_t highlight);
    void RecallCueForParam(std::uint16_t cue, unsigned id);
    void RecallPaletteEntry(std::uint16_t entry, std::uint8_t kind, std::uint16_t time, unsigned id);
    void RecallPresetHeader(std::uint16_t preset);
    void DoFramingGeneric(ZKHeader* header);
    int GetStatus(LumStream& stream);
    void CopyChannel(const VFuncFilter& filter, std::uint8_t toConsole);
    void DownloadParamDeflts(ZKHeader* header);
    std::uint8_t ProcessCmdHighlight(ZKHeader* header);

    // Effects and submaster commands.
    void TriggerEffect(std::uint16_t effect, ZKHeader* header, std::uint16_t step);
    void DecayEffect(std::uint16_t effect);
    void DoEffectTicService();
    void StoreEffectNullState();
    void ChangeIndependent(std::uint8_t console, SubInfo info);
    void UpdateSubmasterRate(std::uint16_t submaster, std::uint32_t ratio);
    void FreezeSubmaster(std::uint16_t submaster, std::uint8_t freeze);
    void DeselectSubmaster(std::uint16_t submaster, std::uint16_t cue);
    void ManualAssign(std::uint8_t console, SubInfo info, const std::uint8_t* filterBytes);
    void AdjustGrandmaster(std::uint16_t console, std::uint32_t submasters);

    // Small commands.
    void ChangeSelect(std::uint8_t on, std::uint16_t console);
    void DoDisableOrPark(std::uint8_t kind);
    void DoPatch3D(MsgPatch3D* patch);
    void ResetPatch();
    void EnableFanMode(float factor);
    static void SendUpMsgs();

    // The filter of a message's 16 parameter bytes, with the current
    // message's time and dynamic flags taken from its first byte.
    void TranslateMessageFilter(const std::uint8_t* bytes, LFuncFilter& out);
    // Sets the advisory log's channel to this fixture's before a report.
    void MarkLogChannel() const;
    // The parameter with an identifier, or null.
    LParam* Param(unsigned id) const { return id < kParamCount ? mParams[id] : nullptr; }

    std::uint32_t mGrandmasterMask;
    std::uint8_t mGrandmasterLevel;
    // Dynamic synchronisation record: keeps the dynamics started by one
    // command swinging in step.
    std::int32_t mSyncPhaseOrigin;
    std::uint16_t mSyncMsgNum;
    std::uint16_t mSyncRate;
    std::uint16_t mFixtureNumber;
    std::uint16_t mProfileNumber;
    std::uint8_t mStatusOff;
    LParam* mParams[kParamCount];
    std::uint8_t mHighestParamId;
    Intensity* mIntensity;
    Focus3D* mFocus;
    // What every tick reads and writes of the fixture itself lies here, on
    // the line of the intensity and the focus: whoever runs many fixtures'
    // ticks in turn finds them in one line of each.
    std::uint32_t mEffectSubs;
    std::uint8_t mIntenMoveResult;
    std::uint8_t mState;
    // Set whenever one of the fixture's parameters starts a move, jumps, or
    // changes slot or dynamic. The engine never reads or clears it: it is for
    // whoever runs the ticks, which may skip those of a fixture whose
    // parameters all rest (DmxFixture::IsSettled) until it is set again.
    std::uint8_t mMoved;
    // Whether the intensity, pan and tilt rest, as the last tick left them:
    // their steps would change and write nothing (Generic::LeadingParamsSettled).
    // The tick passes them over while it holds. Cleared by every move,
    // jump, slot or dynamic change of a parameter (with mMoved) and by every
    // command the fixture takes (WakeLeadingParams); set again only by a tick.
    std::uint8_t mLeadRests = 0;
    // Counts the same events as mMoved for the parameters that keep their
    // own fields (a parameter with a lane takes its lane's copy away itself,
    // LParam::MarkMoved), and nobody clears it: whoever keeps a copy of what
    // a parameter's slot and dynamic say knows it is out of date once the
    // count has changed. It lies beside mMoved, so that a tick reads both on
    // one line.
    std::uint32_t mStirs = 0;
    // The part of mStirs that plain ramp starts of those parameters made
    // (LParam::MarkRampMoved): such a start changes nothing but its own
    // parameter, and leaves every lane's copy true.
    std::uint32_t mRampStirs = 0;
    // Set to 1 beside mMoved, when the owner gave one: a byte the owner reads
    // instead of this fixture's own lines to learn that it must run again.
    std::uint8_t* mStirTarget = nullptr;
    float mFanFactor;
    std::uint32_t mFanConsoles;
    std::uint8_t mSwap;
    std::uint8_t mNeedDefaults;
    std::uint8_t mNeedEffectSets;
    std::uint16_t* mEffectSets;
    EffectStepState mEffectSteps[kSubmasterCount + 1];
    std::uint8_t mBlind;
    std::uint16_t mLogChannel;
    LumStream mStream;
    LFuncFilter mStopFilter;
    VFuncFilterInfo mFilterInfo;
    LumStream mPresetStream;
    std::uint16_t mRecallPreset;
    LFuncFilter mRecallFilter;
    std::uint8_t mRecallNext;
    std::uint8_t mStreamXYZ;
    std::uint16_t mRecallChannel;
    std::uint32_t mSelectMask;
    std::uint8_t mEffectSetState;
    std::uint8_t mEffectsPaused;
    std::uint8_t mVerifyDefaults;
    std::uint8_t mVerifying;
    std::uint8_t mVerifyRequested;
    std::uint16_t mVerifyErrors;
    std::uint32_t mSubmasters;
    std::uint8_t mAnyGrabbed;
    LFuncFilter mGrabFilter;
    std::uint8_t mHighlight;
    // Message number of the last missing-parameter report of a preset recall.
    std::uint16_t mLastMissingReportMsg;

    // Set with every stir target (NoteStir) by whatever may move a standing
    // owner: one byte, on a line of its own, that tells the frame whether it
    // may skip every fixture that stood at its last run without reading any
    // of them. The frame takes it (TakeStirs) before its loops.
    static void NoteStir() {
        // Read first: a crossing of many fixtures at once writes the line
        // once, not once for every parameter on every thread.
        if (sStirred.word.load(std::memory_order_relaxed) == 0) sStirred.word.store(1, std::memory_order_relaxed);
    }
    static bool TakeStirs() { return sStirred.word.exchange(0, std::memory_order_relaxed) != 0; }

    struct alignas(64) StirWord {
        std::atomic<std::uint8_t> word{0};
    };
    static StirWord sStirred;
    static LumStream mLumStream;
    static LumStream mCopyCueStream;
    static LumStream mCopyPstStream;
    static std::uint8_t mCueUpMsg;
    static std::uint8_t mPresetUpMsg;
};

// The 3D focus's share of a pan or tilt dynamic set-up. The focus installs
// these when it is built; a fixture has a focus only then.
struct FocusDynamicLink {
    float (*setupDynamicTriangle)(Focus3D* focus, std::uint16_t paramId) = nullptr;
    void (*updateDynamSyncInfo)(Focus3D* focus, std::uint8_t paramId) = nullptr;
};
extern FocusDynamicLink gFocusDynamicLink;

} // namespace vlum
