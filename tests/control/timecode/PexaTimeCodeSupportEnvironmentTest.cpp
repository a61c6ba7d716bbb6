// The media server's engine follows the timecode input's global time lock
// and the controller's scene mode.

#include "TimecodeTestSupport.h"

#include "control/timecode/PexaTimeCodeSupportEnvironment.h"
#include "fixtures/CueRecord.h"

#include <gtest/gtest.h>

#include <array>

using namespace tctest;

namespace {

class SupportEnvironmentTest : public TimecodeFixture {
protected:
    void Library(PxO_support& engine, uint16_t value) {
        std::array<uint8_t, 12> record{};
        CueSetWord(record.data(), kCueLengthOffset, 10);
        CueSetWord(record.data(), kCueValueOffset, value);
        layer.playthread.supportVal = 1;
        layer.playthread.qdata = record.data();
        engine.performAction(kFixtureSupportValueChanged, &layer, &layer.playthread);
        layer.playthread.qdata = nullptr;
    }
    void Frame(PxO_support& engine) {
        master.playthread.tcVal_double = 3600;
        engine.performAction(kFixtureSupportRunFrame, &master, &master.playthread);
    }

    std::atomic<bool> sceneMode{false};
    std::array<uint8_t, 512> frame{};
    fixtureSupportRec master;
    fixtureSupportRec layer;
};

TEST_F(SupportEnvironmentTest, LayersLockWithTheInputOutsideSceneMode) {
    PexaTimeCodeSupportEnvironment environment(sceneMode, input.get());
    PxO_support engine(&environment);
    master.isGlobalMaster = 1;
    layer.layerNumOneBased = 1;
    layer.buffer = frame.data();
    Library(engine, 3);

    Frame(engine);
    EXPECT_EQ(engine.layer(0).locked, 0);
    input->setGlobalTimeLock(true);
    Frame(engine);
    EXPECT_EQ(engine.layer(0).locked, 1);
    sceneMode = true;
    Frame(engine);
    EXPECT_EQ(engine.layer(0).locked, 0);
    sceneMode = false;
    Frame(engine);
    EXPECT_EQ(engine.layer(0).locked, 1);
    input->setGlobalTimeLock(false);
    Frame(engine);
    EXPECT_EQ(engine.layer(0).locked, 0);
}

} // namespace
