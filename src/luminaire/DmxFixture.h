#pragma once

#include "luminaire/Generic.h"
#include "luminaire/LParam.h"

#include <cstdint>
#include <memory>

namespace vlum {

class dmxPort;

// What the fixture model fills in for one generic DMX fixture.
struct SGenFixtureInfo {
    std::uint16_t mFixtureNumber = 0;
    std::uint8_t mTiltInvert = 0;
    std::uint8_t mPanInvert = 0;
    std::uint8_t mSwap = 0;
    std::uint8_t mBlind = 0;
    std::uint32_t mDefaultsArg = 0;
    // Not owned.
    GenericProfile* mProfile = nullptr;
    // The fixture's first slot, 0-based.
    std::uint16_t mBaseSlot = 0;
    std::uint8_t mSeparateIntensity = 0;
    std::uint16_t mIntensitySlot = 0;
    dmxPort* mIntensityPort = nullptr;
    dmxPort* mPort = nullptr;
    // The fixture model's name for the fixture, for the lines the build
    // logs; read only while the fixture is built, and null for none.
    const char* mName = nullptr;
};

// A luminaire built from a generic profile and patched at a base slot of
// one universe: an intensity, one parameter and output manager per further
// record, a 3D focus when it has pan and tilt, and its start, douse and
// reset scripts.
class DmxFixture : public Generic {
public:
    // mScriptId.
    static constexpr std::uint8_t kNoScript = 0;
    static constexpr std::uint8_t kStartScript = 1;
    static constexpr std::uint8_t kDouseScript = 2;
    static constexpr std::uint8_t kResetScript = 3;

    DmxFixture(const SGenFixtureInfo& info, std::uint16_t logChannel);
    ~DmxFixture() override;

    void DefaultPosn() override;
    void DoOutputs() override;
    void DoResetCmd(std::uint8_t kind) override;
    void DoArcBulbCtrl(ZKHeader* header) override;
    void ReconfigureMultiChannel(std::int16_t, std::int8_t) override {}
    void ClearChannels() override;
    void ProfileIsChanging() override;

    std::uint8_t StartScript(std::uint8_t kind);
    std::uint8_t SanityCheckScript();
    void DoResetTicService();
    static void SanityCheckScripts(const GenericProfile* profile);
    // Whether record r may write its slot: the last record on a slot owns
    // it, earlier ones keep writing only while every later one yields.
    static bool IsWritable(const GenericProfile* profile, int r);

    // Whether a tick and the outputs now would change nothing and write
    // nothing: every parameter settled, no effect, script or focus dynamic
    // running. A fixture stays so until a parameter moves (mMoved).
    bool IsSettled() const;

    // For whoever ticks many fixtures in turn: what a tick, its outputs and
    // IsSettled read first is asked for in two stages, a turn or more apart.
    // The first asks for the fixture's own fields; the second reads them
    // (arrived by then) and asks for its first parameters' step lines.
    void PrefetchTicFields() const;
    void PrefetchTicSteps() const;
    // For a crossing that starts the moves of many fixtures in turn: what
    // the first move's start and write read of the fixture, in three stages
    // a turn apart, each reading what the one before asked for. Stage 0 asks
    // for the fixture's move marks and its port's address, 1 for the port,
    // 2 for the footprint's bytes of the port's frame.
    void PrefetchMoveTargets(int stage) const;

    // Whether the footprint fits the universe; a fixture that does not was
    // refused when it was built and never writes.
    bool IsRefused() const { return mRefused != 0; }

    // What a frame's step of one parameter from identifier 4 on reads and
    // writes, in one line per parameter, side by side in the order the tick
    // walks them: the parameter's own per-frame fields (see LParamHot),
    // which live here for as long as the fixture does, and, found when the
    // fixture is built, the slots its 8- or 16-bit manager writes, so that a
    // plain ramp's step and output visit neither the parameter nor its
    // manager. A parameter whose manager is of another kind, or does more
    // than write its value, is not plain and takes the full step.
    // A plain lane's manager writes to the fixture's port (mPort); its
    // slots never change while the fixture lives (a re-patch builds a new
    // fixture).
    // A plain lane also keeps what its step last read in the parameter: the
    // goal of the slot in use, while that slot has no dynamic and the live
    // dynamic neither swings nor offsets. The copy holds while the parameter
    // still uses that slot and has not moved since (its own move takes the
    // copy away, LParam::MarkMoved), nothing of the fixture without a lane
    // has moved either (Fixture::mStirs), and while each step of it was the
    // plain one; otherwise the step reads the slot and the live dynamic
    // again. A plain ramp's start (LParam::MarkRampMoved) brings the copy up
    // to date instead. One parameter's move leaves the other lanes' copies
    // standing: a crossing moves every parameter of the fixture, each of
    // which would otherwise make the tick after it read all of them again.
    struct alignas(64) ParamLane {
        LParamHot mHot;
        // The slot mGoal was read from; null when there is no copy.
        const LParamSubmasterState* mQuietSlot;
        std::uint16_t mCoarseSlot;
        std::uint16_t mFineSlot;
        std::uint16_t mGoal;
        // Nonzero for a 16-bit lane: how far its value is shifted for the
        // coarse slot's byte (8); an 8-bit lane's is 0.
        std::uint8_t mWide;
        std::uint8_t mPlain;
    };
    static_assert(sizeof(ParamLane) == 64, "a lane fills one line");
    // Identifiers 4 on, in mOtherParams' order (lane i is mOtherParams[i]'s);
    // null when there are none or no memory was left for them (the tick
    // then walks mOtherParams, whose fields stay in the parameters).
    const ParamLane* Lanes() const { return mLanes.get(); }
    // Whether nothing of the fixture outside its lanes has moved since its
    // last tick, so that every copy a lane kept then still holds.
    bool LaneCopiesCurrent() const { return mStirs == mLaneStirs; }
    // Takes the stirs since as leaving every copy true (see mRampStirs).
    void KeepLaneCopies() { mLaneStirs = mStirs; }
    std::size_t LaneCount() const { return mLaneCount; }

    void TicService() override;

    dmxPort* mPort;
    std::uint16_t mBaseSlot;
    // The whole channel count: footprints beyond 255 slots stay whole.
    std::uint16_t mFootprint;
    std::uint8_t mScriptId;
    std::uint8_t mScriptStep;
    std::uint8_t mScriptLength;
    std::int32_t mScriptWait;

private:
    void Build(const SGenFixtureInfo& info);
    void LinkSpeedRings();
    void StopScript() { mScriptId = kNoScript; }
    const GenericScript* RunningScript() const;
    void WriteFootprint(std::uint8_t value, bool passthroughOff);
    void BuildLanes();
    // Hands every parameter its per-frame fields back, as they are, and
    // lets the lanes go.
    void ReleaseLanes();
    // IsSettled of lane i's parameter, from the lane alone while its copy
    // holds.
    bool LaneSettled(std::size_t i) const;
    // Asks for what the step of kept full lane k reads first (see
    // mFullLaneAsks). Forced inline, as the other asks: GCC 12 at -O3 takes
    // a call that does nothing but ask for lines for a pure one and drops it.
    [[gnu::always_inline]] inline void AskFullLane(std::size_t k) const;

    std::uint8_t mRefused;
    // Whether the last tick left every plain lane with its copy: the next
    // tick then walks the lanes asking for nothing beyond them but what its
    // few full lanes read. It only steers what is asked for ahead; every
    // step still checks its own copy.
    std::uint8_t mLanesKeepCopies = 0;
    // What the tick reads of the lanes before it walks them lies on the
    // line of the port and script fields (see PrefetchTicFields).
    std::unique_ptr<ParamLane[]> mLanes;
    // A fixture has fewer than kOtherParams lanes.
    std::uint32_t mLaneCount = 0;
    // How many lanes are not plain (fewer than kOtherParams), and the first
    // kKeptFullLanes of them.
    static constexpr std::size_t kKeptFullLanes = 3;
    std::uint8_t mFullLaneCount = 0;
    std::uint8_t mFullLanes[kKeptFullLanes] = {};
    // mStirs as the lanes' copies last saw it.
    std::uint32_t mLaneStirs = 0;
    // The last lane whose value the last tick moved, which IsSettled asks
    // first; mLaneCount (or beyond) for none. Only a hint: any lane will do.
    std::uint32_t mMovedLane = 0;
    // What the step of each kept full lane reads first: its parameter and
    // the manager it writes through. Found through mOtherParams, both came
    // only at the tick, and a full lane at the head of the walk waited for
    // the one and then the other; from here they are asked for a fixture's
    // turn ahead (PrefetchTicSteps, from the line PrefetchTicFields asked
    // for). A parameter keeps its manager while it lives.
    struct FullLaneAsk {
        const LParam* param;
        const GenOutputMgr* manager;
    };
    FullLaneAsk mFullLaneAsks[kKeptFullLanes] = {};
};

} // namespace vlum
