// The media server's engine inside real fixtures: chosen by the profiles'
// support name, shared by the server and its children, told where each
// layer control lies, and run by the global master's frame.

#include "fixtures/FixtureTestSupport.h"

#include "app/patchops/PxO_support.h"

#include <gtest/gtest.h>

using namespace fixturetest;

namespace {

class SceneModeOff : public PxOSupportEnvironment {
public:
    bool isInSceneMode() override { return false; }
    bool pausedWhileMouseDragging() override { return false; }
    bool globalTimeLock() override { return true; }
    int globalTimeLockIncrement() override { return 1; }
};

class EngineInFixtures : public FixtureTest {
protected:
    SceneModeOff environment;
};

TEST_F(EngineInFixtures, TheServerAndItsChildrenShareOneEngine) {
    MediaServerRig rig;
    InstallFixtureSupportEngines(&environment);
    rig.build();
    auto* engine = dynamic_cast<PxO_support*>(rig["Halvor"]->getFixtureSupport());
    ASSERT_NE(engine, nullptr);
    for (const char* name : {"Halvor Master", "Halvor Output 1", "Halvor Layer 1", "Halvor Layer 2"})
        EXPECT_EQ(rig[name]->getFixtureSupport(), engine) << name;
    EXPECT_EQ(rig["Halvor Master"]->getSupportRec()->isGlobalMaster, 1);
    EXPECT_EQ(rig["Halvor Layer 2"]->getSupportRec()->layerNumOneBased, 2);

    // Each layer's controls announced their offsets: Opacity (support
    // value 4) at DMX 1, Library (1) at 2, Play Speed (8) at 8.
    for (int layer : {0, 1}) {
        const int* offsets = engine->layerDmx(layer);
        ASSERT_NE(offsets, nullptr);
        EXPECT_EQ(offsets[4], 0) << layer;
        EXPECT_EQ(offsets[1], 1) << layer;
        EXPECT_EQ(offsets[8], 7) << layer;
        EXPECT_EQ(offsets[kPxOSyncStreamSupportValue], -1) << layer;
    }
    EXPECT_EQ(engine->layerDmx(2)[1], -1);
    EXPECT_EQ(engine->layerDmx(16), nullptr);
}

TEST_F(EngineInFixtures, TheGlobalMastersFrameTakesTheTimeLock) {
    MediaServerRig rig;
    InstallFixtureSupportEngines(&environment);
    rig.build();
    auto* engine = dynamic_cast<PxO_support*>(rig["Halvor"]->getFixtureSupport());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->layer(0).locked, 0);
    CueValueController::setCurrentTimeValue(3600, false);
    rig["Halvor Layer 1"]->runFixture(TCValWithDouble(3600), kPbSequenceMode);
    EXPECT_EQ(engine->layer(0).locked, 0) << "a layer's frame does not run the engine's step";
    rig["Halvor Master"]->runFixture(TCValWithDouble(3600), kPbSequenceMode);
    EXPECT_EQ(engine->layer(0).locked, 1);
    EXPECT_EQ(engine->layer(1).locked, 1);
}

// The global master stands once its step would change nothing; a time-lock
// change since its last step makes it run again, and the step unlocks the
// layers.
TEST_F(EngineInFixtures, AStandingGlobalMasterRunsAgainWhenTheTimeLockChanges) {
    class Switchable : public SceneModeOff {
    public:
        bool globalTimeLock() override { return lock; }
        int globalTimeLockIncrement() override { return increment; }
        bool lock = true;
        int increment = 1;
    } switchable;
    MediaServerRig rig;
    InstallFixtureSupportEngines(&switchable);
    rig.build();
    auto* engine = dynamic_cast<PxO_support*>(rig["Halvor"]->getFixtureSupport());
    ASSERT_NE(engine, nullptr);
    FixtureCell* master = rig["Halvor Master"];
    CueValueController::setCurrentTimeValue(3600, false);
    for (int frame = 0; frame < 4; ++frame) master->runFixture(TCValWithDouble(3600 + frame / 60.0), kPbSequenceMode);
    ASSERT_EQ(engine->layer(0).locked, 1);
    EXPECT_TRUE(master->standing()) << "nothing left for its step";

    switchable.lock = false;
    ++switchable.increment;
    master->runFixture(TCValWithDouble(3600 + 4 / 60.0), kPbSequenceMode);
    EXPECT_EQ(engine->layer(0).locked, 0) << "the step ran";
    EXPECT_EQ(engine->layer(1).locked, 0);
}

} // namespace
