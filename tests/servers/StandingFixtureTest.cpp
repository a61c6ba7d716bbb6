// A show that stands: its fixtures' frames are skipped while nothing can
// change them, and every kind of outside input that changes one brings its
// runs back, so that what it sets reaches the universe in the next frames
// exactly as it would have without the skipping.

#include "app/BlueprintShow.h"

#include "app/netdmx/DmxLocation.h"
#include "app/netdmx/NetworkController.h"
#include "app/patchops/PxO_support.h"
#include "fixtures/CueValueController.h"
#include "fixtures/ValueEditEvent.h"
#include "luminaire/Fixture.h"
#include "luminaire/LParam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

FixtureCell* CellNamed(PxOController& c, const std::string& name) {
    for (const auto& cell : c.fixtureCells())
        if (cell->fixtureName().str() == name) return cell.get();
    return nullptr;
}

// The first controller of the fixture that drives an engine parameter and
// writes a slot of its own.
CueValueController* EngineController(FixtureCell& cell) {
    for (CueValueController* c : cell.controlList())
        if (c->lParam && c->hasDmxAddress && c->dmxAddress >= 0 && c->controlType != kCueValueTiming) return c;
    return nullptr;
}

std::vector<std::uint8_t> SlotsOf(FixtureCell& cell) {
    const std::uint8_t* at = cell.dmxBufferPtr();
    return at ? std::vector<std::uint8_t>(at, at + 64) : std::vector<std::uint8_t>();
}

class StandingShow : public ::testing::Test {
protected:
    void SetUp() override {
        blueprintshow::ShowSpec spec;
        spec.universes = 4;
        spec.motion = blueprintshow::Motion::Static;
        spec.seconds = 30;
        c_ = &rig_.Open(rig_.Compose(spec));
        // The go-to to the start, the keyframe taken, its repeats sent.
        for (; frame_ < 90; ++frame_) rig_.Frame(frame_ / 60.0, frame_ == 1);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i, ++frame_) rig_.Frame(frame_ / 60.0);
    }

    blueprintshow::Rig rig_;
    PxOController* c_ = nullptr;
    int frame_ = 0;
};

TEST_F(StandingShow, EveryFixtureStandsWhileTheShowStandsAndItsUniversesStillGoOut) {
    int masters = 0;
    for (const auto& cell : c_->fixtureCells()) {
        // A server's global master too: no layer waits for its engine's
        // step and no stream follows the time.
        masters += cell->getSupportRec()->isGlobalMaster != 0;
        EXPECT_TRUE(cell->standsStill()) << cell->fixtureName().str();
    }
    EXPECT_EQ(masters, 2);

    // What stood still goes on the wire as before: the same slots, and a
    // keep-alive once two seconds passed without a change.
    std::vector<std::vector<std::uint8_t>> before;
    std::vector<double> sentBefore;
    rig_.ForEachUniverse([&](NetworkLocation& l) {
        before.emplace_back(l.buffer(), l.buffer() + 512);
        sentBefore.push_back(static_cast<DmxLocation&>(l).lastSendTime);
    });
    Frames(150);
    std::size_t u = 0;
    rig_.ForEachUniverse([&](NetworkLocation& l) {
        EXPECT_EQ(std::vector<std::uint8_t>(l.buffer(), l.buffer() + 512), before[u]) << "universe " << l.universe();
        EXPECT_GT(static_cast<DmxLocation&>(l).lastSendTime, sentBefore[u]) << "universe " << l.universe();
        ++u;
    });
}

// A fixture sent back to the start of its cue list while the show stands
// takes its first keyframe again in the next frame, though the frames
// passed its cue step over while nothing was due.
TEST_F(StandingShow, AFixtureSentBackToItsFirstKeyframeStepsToItInTheNextFrame) {
    FixtureCell* cell = CellNamed(*c_, "Server 1 Layer 2");
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->standsStill());
    // Past its only keyframe.
    ASSERT_EQ(cell->nextCueTime().tcInt, kTCValInvalidPacked);
    {
        std::lock_guard lock(c_->playthreadLock);
        cell->goToStartOfCueList();
    }
    ASSERT_NE(cell->nextCueTime().tcInt, kTCValInvalidPacked);
    Frames(1);
    EXPECT_EQ(cell->nextCueTime().tcInt, kTCValInvalidPacked);
}

// Each input is what reaches a standing fixture from outside its own cue
// list; it must wake the fixture before the next frame, and (for the ones
// that move a value) the slots must follow.
struct OutsideInput {
    const char* name;
    const char* fixture;
    bool movesSlots;
    // Frames between the input and the fixture's wake.
    int framesFirst;
    void (*apply)(PxOController&, FixtureCell&);
};

class StandingFixtureWakes : public StandingShow, public ::testing::WithParamInterface<OutsideInput> {};

TEST_P(StandingFixtureWakes, ByTheInputAndItsValueReachesTheUniverse) {
    FixtureCell* cell = CellNamed(*c_, GetParam().fixture);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->standsStill());
    const std::vector<std::uint8_t> before = SlotsOf(*cell);
    {
        std::lock_guard lock(c_->playthreadLock);
        GetParam().apply(*c_, *cell);
    }
    Frames(GetParam().framesFirst);
    EXPECT_FALSE(cell->standsStill());
    Frames(40);
    if (GetParam().movesSlots) {
        EXPECT_NE(SlotsOf(*cell), before);
    }
}

void PanelEdit(PxOController&, FixtureCell& cell) {
    CueValueController* c = EngineController(cell);
    ASSERT_NE(c, nullptr);
    auto edit = ValueEditEvent::event();
    edit->setPbmode(kEditModeValue);
    edit->setFanFactor(1);
    edit->setEditValue(true);
    edit->setAbsoluteValue(c->currentVal() > 100 ? 3 : 200);
    c->executeEditEvent(*edit);
}

void OscValue(PxOController&, FixtureCell& cell) {
    CueValueController* c = EngineController(cell);
    ASSERT_NE(c, nullptr);
    PlString name = cell.oscParamString(c->controlIdent);
    if (name.isNil()) name = c->name;
    PlDictionary message = PlDictionary::mutableDictionaryWith(
        {{"path", PlString("/helmar/" + name.str())},
         {"values", PlArray::arrayWithObjects({PlNumber::numberWithInt(c->currentVal() > 100 ? 7 : 210)})}});
    OscFeedbackCache cache;
    const PlString answer = cell.oscMessage(message, name, cache, false);
    EXPECT_NE(answer.str().find(" set "), std::string::npos) << answer.str();
}

void EffectStart(PxOController&, FixtureCell& cell) {
    CueValueController* c = EngineController(cell);
    ASSERT_NE(c, nullptr);
    // A rock around the parameter's goal, as a dynamic in a cue starts it.
    vlum::DynamicState& d = c->lParam->Hot().mCurSlot->mDynamic;
    d.mKind = vlum::DynamicState::kRock;
    d.mBaseRate = d.mRate = 600;
    d.mBaseSize = d.mSize = 80;
    c->lParam->DoManualMove(c->lParam->Hot().mCurrentValue, vlum::kNoTime, 0x4000 + 10, 0);
}

void PassthroughSwitched(PxOController&, FixtureCell&) {
    // A location switching to or from pass-through input re-points every
    // fixture's output at the end of the next frame.
    ASSERT_NE(NetworkController::sInstance, nullptr);
    ++NetworkController::sInstance->mForceOutputIncrement;
}

const OutsideInput kInputs[] = {
    {"PanelEdit", "Server 1 Layer 2", true, 0, PanelEdit},
    {"Osc", "Server 2 Layer 3", true, 0, OscValue},
    {"EffectStart", "Server 1 Output 1", true, 0, EffectStart},
    // The frame that sees the switch forces every fixture's output.
    {"Passthrough", "Server 2 Output 2", false, 1, PassthroughSwitched},
};

// Passing the standing fixtures over puts out the bytes that stepping and
// running every fixture in every frame does (a stir and a cue index change
// before each frame make every one check for itself): a show whose fixtures all hold their
// keyframes stands between its crossings and jumps at each, with a go-to
// back into it and a move of the grand master along the way.
TEST(StandingFrames, PutOutWhatEveryFixtureSteppedAndRunInEveryFrameWould) {
    struct Run {
        std::vector<std::uint8_t> bytes;
        int standingMidway = 0;
        int fixtures = 0;
    };
    auto Play = [](bool stirEveryFrame, unsigned workers) {
        blueprintshow::ShowSpec spec;
        spec.universes = 4;
        spec.motion = blueprintshow::Motion::Ramp;
        spec.seconds = 6;
        spec.rampSeconds = 1;
        spec.heldEvery = 1;
        blueprintshow::Rig rig;
        PxOController& c = rig.Open(rig.Compose(spec));
        c.setFrameWorkers(workers, 0);
        Run run;
        auto frame = [&](double t, bool jump) {
            if (stirEveryFrame) {
                vlum::Fixture::NoteStir();
                FixtureCell::NoteCueIndexChange();
            }
            rig.Frame(t, jump);
            rig.ForEachUniverse([&](NetworkLocation& l) {
                run.bytes.insert(run.bytes.end(), l.buffer(), l.buffer() + 512);
                run.bytes.push_back(static_cast<DmxLocation&>(l).packet[netdmx::kArtDmxSequenceOffset]);
            });
        };
        for (int f = 0; f < 300; ++f) {
            frame(f / 60.0, f == 1);
            // Between the third and the fourth keyframe.
            if (f == 160 && !stirEveryFrame)
                for (const auto& cell : c.fixtureCells()) {
                    run.standingMidway += cell->standsStill() ? 1 : 0;
                    ++run.fixtures;
                }
        }
        {
            std::lock_guard lock(c.playthreadLock);
            c.setGrandMasterMIDI(0.5f);
        }
        for (int f = 300; f < 360; ++f) frame(f / 60.0, false);
        frame(1.5, true);
        for (int f = 1; f < 120; ++f) frame(1.5 + f / 60.0, false);
        return run;
    };
    const Run reference = Play(true, 0);
    for (const unsigned workers : {0u, 3u}) {
        const Run run = Play(false, workers);
        // Most of them stood there, or the frames passed nothing over.
        EXPECT_GT(run.standingMidway * 2, run.fixtures) << workers << " workers";
        ASSERT_EQ(run.bytes.size(), reference.bytes.size());
        const auto diff = std::mismatch(run.bytes.begin(), run.bytes.end(), reference.bytes.begin());
        EXPECT_TRUE(diff.first == run.bytes.end())
            << workers << " workers: first difference in frame " << (diff.first - run.bytes.begin()) / (4 * 513);
    }
}

// A server's global master stands while its engine's step has nothing to
// do; a switch to scene mode (which takes the global time lock away) stirs
// no fixture, yet the next frames must run the master's step, which
// unlocks the layers.
TEST(StandingMasters, AStandingGlobalMasterStepsAgainWhenTheShowChangesMode) {
    // Kept for the whole run: the engines made from here hold it.
    static struct ModeOfTheShow final : PxOSupportEnvironment {
        bool isInSceneMode() override { return scene && scene->load(); }
        bool pausedWhileMouseDragging() override { return false; }
        bool globalTimeLock() override { return !isInSceneMode(); }
        int globalTimeLockIncrement() override { return isInSceneMode() ? 2 : 1; }
        const std::atomic<bool>* scene = nullptr;
    } environment;
    InstallFixtureSupportEngines(&environment);
    blueprintshow::ShowSpec spec;
    spec.universes = 4;
    spec.motion = blueprintshow::Motion::Static;
    spec.seconds = 30;
    blueprintshow::Rig rig;
    PxOController& c = rig.Open(rig.Compose(spec));
    environment.scene = &c.isInSceneMode;
    c.isInSceneMode.store(false);
    int frame = 0;
    for (; frame < 90; ++frame) rig.Frame(frame / 60.0, frame == 1);
    FixtureCell* master = CellNamed(c, "Server 1 Master");
    ASSERT_NE(master, nullptr);
    auto* engine = dynamic_cast<PxO_support*>(master->getFixtureSupport());
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(master->standing()) << "nothing left for its step";
    ASSERT_EQ(engine->layer(0).locked, 1);

    {
        std::lock_guard lock(c.playthreadLock);
        c.isInSceneMode.store(true);
    }
    for (const int last = frame + 2; frame < last; ++frame) rig.Frame(frame / 60.0);
    EXPECT_EQ(engine->layer(0).locked, 0) << "the master's step ran";
    EXPECT_EQ(engine->layer(1).locked, 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, StandingFixtureWakes, ::testing::ValuesIn(kInputs),
                         [](const ::testing::TestParamInfo<OutsideInput>& info) { return std::string(info.param.name); });

} // namespace
