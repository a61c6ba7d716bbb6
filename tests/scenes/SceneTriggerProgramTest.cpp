// The program itself on a scene-mode show whose Art-Net trigger is on: an
// ArtDmx that OLA sends into the trigger's universe (its five channels: a
// new enable value, the scene number, no fraction) recalls that scene, and
// the independent receiver sees the scene's value in the layer's slot.

#include "PxToolCheck.h"
#include "SceneShowSupport.h"

#include "app/NetDmxTestSupport.h"
#include "app/OlaPeer.h"
#include "app/ProgramTestSupport.h"
#include "app/netdmx/ArtNetTrigger.h"

#include <pwd.h>

using namespace netdmxtest;
using namespace scenetest;

namespace {

TEST(SceneTriggerProgram, AnArtDmxIntoTheTriggerUniverseRecallsItsScene) {
    PX_NEED_PRIVATE_NETWORK();
    for (const char* tool : {"olad", "ola_patch", "ola_streaming_client", "nsenter", "setpriv", "unshare", "curl", "ip"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    if (!getpwnam("olad")) PX_MISSING_INSTALL("needs the user olad that the ola package makes");
    // OLA receives universe 1 and sends its universe 2 as Art-Net universe 2.
    OlaPeer::Options options{"pxt", "10.77.12", false};
    options.artnetOutput = 2;
    OlaPeer ola(options);
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;

    programtest::Home home;
    const PlDictionary showData = SceneShow("10.77.12.2");
    showData.setObject(PlDictionary::mutableDictionaryWith(
                           {{ArtNetTrigger::kEnabledKey, PlNumber::numberWithBool(true)},
                            {ArtNetTrigger::kSACNEnabledKey, PlNumber::numberWithBool(false)},
                            {ArtNetTrigger::kUniverseKey, PlNumber::numberWithInt(2)},
                            {ArtNetTrigger::kChannelKey, PlNumber::numberWithInt(1)},
                            {ArtNetTrigger::kNumFractionDigitsKey, PlNumber::numberWithInt(0)}}),
                       ArtNetTrigger::kShowDataKey);
    const std::string show =
        programtest::WriteShow(home, PlDictionary::mutableDictionaryWith({{"Data", showData}}), "Trigger.pexashow");
    auto running = home.Run({show});
    ChildProcess& program = *running;
    ASSERT_TRUE(program.WaitForText("start-up complete", 60)) << program.Output();
    auto slotBecomes = [&](int value) {
        std::vector<int> held;
        for (int i = 0; i < 200; ++i) {
            held = ola.Dmx(1);
            if (held.size() == 512 && held[kLayerSlot - 1] == value) return true;
            program.WaitForTextMs("\x01", 50);
        }
        ADD_FAILURE() << "slot " << kLayerSlot << " holds " << (held.size() == 512 ? held[kLayerSlot - 1] : -1)
                      << ", not " << value << "\n"
                      << program.Output() << ola.OladOutput();
        return false;
    };
    EXPECT_TRUE(slotBecomes(kSceneValues[0])) << "the first scene, at the show's start";
    // Enable 255, scene 3, fraction 0; sent again until it is taken (the
    // listener may still be on its way up).
    bool recalled = false;
    for (int i = 0; i < 20 && !recalled; ++i) {
        ASSERT_TRUE(ola.Send(2, {255, 0, 3, 0, 0}));
        for (int j = 0; j < 10 && !recalled; ++j) {
            const std::vector<int> held = ola.Dmx(1);
            recalled = held.size() == 512 && held[kLayerSlot - 1] == kSceneValues[2];
            program.WaitForTextMs("\x01", 50);
        }
    }
    EXPECT_TRUE(recalled) << "the trigger's scene\n" << program.Output() << ola.OladOutput();
    EXPECT_NE(program.Output().find("ArtNet trigger scene"), std::string::npos) << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

} // namespace
