// The program itself on a scene-mode show: start-up loads the show's scenes
// into the scene editor and goes to the show's start, the first scene's
// time, and the play thread recalls that scene on every fixture; OSC
// messages from liblo's oscsend recall the others by their numbers. An
// independent receiver (the Open Lighting Architecture daemon in a network
// namespace of its own) sees each scene's value in the layer's slot. A show
// whose auto-follow chain can never end leaves the program answering.

#include "PxToolCheck.h"
#include "SceneShowSupport.h"

#include "app/NetDmxTestSupport.h"
#include "app/OlaPeer.h"
#include "app/ProgramTestSupport.h"
#include "platform/foundation/PlPropertyList.h"

#include <filesystem>
#include <fstream>
#include <pwd.h>

#include <unistd.h>

using namespace netdmxtest;
using namespace scenetest;
namespace fs = std::filesystem;

namespace {

TEST(SceneProgramRun, TheSceneAtTheShowsStartAndScenesCalledOverOscReachTheWire) {
    PX_NEED_PRIVATE_NETWORK();
    for (const char* tool : {"olad", "ola_patch", "nsenter", "setpriv", "unshare", "curl", "ip"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    if (!getpwnam("olad")) PX_MISSING_INSTALL("needs the user olad that the ola package makes");
    // Art-Net only, on a link of its own: pxc0 10.77.8.1 here, pxc1 10.77.8.2 there.
    OlaPeer ola({"pxc", "10.77.8", false});
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;

    const fs::path home = fs::path(testing::TempDir()) / ("helmar-scenes-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    const std::string show = (home / "Scenes.pexashow").string();
    {
        const PlDictionary showData = SceneShow("10.77.8.2");
        // OSC on, at its usual input port on this computer.
        showData.setObject(
            PlDictionary::mutableDictionaryWith({{"kOscEnabledKey", PlNumber::numberWithBool(true)},
                                                 {"kOscInputPortKey", PlNumber::numberWithInt(9000)}}),
            "kOscPrefsKey");
        const PlDictionary top = PlDictionary::mutableDictionaryWith({{"Data", showData}});
        std::string error;
        const platform::PlData data = platform::PlPropertyList::dataWithPropertyList(
            top, platform::PlPropertyListFormat::Binary, &error);
        ASSERT_FALSE(data.isNil()) << error;
        ASSERT_TRUE(data.writeToFile(show, true));
    }
    ChildProcess program(
        {"/usr/bin/env", "HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
         "XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_STATE_HOME=" + (home / "state").string(),
         "XDG_CACHE_HOME=" + (home / "cache").string(), "QT_QPA_PLATFORM=offscreen", PX_HELMAR_BINARY, "-x",
         show});
    ASSERT_TRUE(program.WaitForText("start-up complete", 60)) << program.Output();
    auto slotBecomes = [&](int value) {
        std::vector<int> held;
        for (int i = 0; i < 200; ++i) {
            held = ola.Dmx(1);
            if (held.size() == 512 && held[kLayerSlot - 1] == value) return true;
            program.WaitForTextMs("\x01", 50);
        }
        ADD_FAILURE() << "slot " << kLayerSlot << " holds "
                      << (held.size() == 512 ? held[kLayerSlot - 1] : -1) << ", not " << value << "\n"
                      << program.Output();
        return false;
    };
    EXPECT_TRUE(slotBecomes(kSceneValues[0])) << "the first scene, at the show's start";
    if (HaveProgram("oscsend")) {
        // The scene number as the address's last part, then as the value.
        EXPECT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/scene/3"}), 0);
        EXPECT_TRUE(slotBecomes(kSceneValues[2]));
        EXPECT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/scene", "f", "2"}), 0);
        EXPECT_TRUE(slotBecomes(kSceneValues[1]));
    } else {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") ADD_FAILURE() << "oscsend (liblo-tools) is not installed";
        std::printf("oscsend (liblo-tools) is not installed: the OSC recalls are not checked\n");
    }
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
    std::error_code ec;
    fs::remove_all(home, ec);
}

// A show whose first two scenes take no time and link to each other, with
// the auto-follow box ticked: the first scene, recalled at the show's start,
// starts auto-follow, which would go round the two for ever on the play
// thread, holding the lock the window waits for. It stops there, says so,
// and the program goes on answering.
TEST(SceneProgramRun, AutoFollowRoundScenesWithoutTimeLeavesTheProgramAnswering) {
    programtest::Home home;
    programtest::WriteSettings(home, PlDictionary::mutableDictionaryWith({{"AutoFollowCheckbox", PlString("YES")}}));
    const PlDictionary showData = SceneShow();
    const PlDictionary scenes = showData.dictionaryForKey("ScenesMain");
    for (const auto& [id, link] : {std::pair{"101", "102"}, std::pair{"102", "101"}}) {
        const PlDictionary scene = scenes.dictionaryForKey(id);
        scene.setObject(PlString("0"), "autoFollowTime");
        scene.setObject(PlString(link), "linkUniqueID");
    }
    const std::string show =
        programtest::WriteShow(home, PlDictionary::mutableDictionaryWith({{"Data", showData}}), "Round.pexashow");
    auto running = home.Run({show});
    ChildProcess& program = *running;
    ASSERT_TRUE(program.WaitForText("start-up complete", 60)) << program.Output();
    EXPECT_TRUE(program.WaitForText("a chain round scenes that take no time", 60)) << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

} // namespace
