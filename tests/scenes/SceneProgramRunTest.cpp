// The program itself on a scene-mode show: start-up loads the show's scenes
// into the scene editor and goes to the show's start, the first scene's
// time, and the play thread recalls that scene on every fixture; an
// independent receiver (the Open Lighting Architecture daemon in a network
// namespace of its own) sees its value in the layer's slot.

#include "SceneShowSupport.h"

#include "app/NetDmxTestSupport.h"
#include "app/OlaPeer.h"
#include "platform/foundation/PlPropertyList.h"

#include <filesystem>
#include <fstream>
#include <pwd.h>

#include <unistd.h>

using namespace netdmxtest;
using namespace scenetest;
namespace fs = std::filesystem;

namespace {

TEST(SceneProgramRun, TheProgramRecallsTheSceneAtTheShowsStartOnTheWire) {
    PX_NEED_PRIVATE_NETWORK();
    for (const char* tool : {"olad", "ola_patch", "nsenter", "setpriv", "unshare", "curl", "ip"})
        if (!HaveProgram(tool)) GTEST_SKIP() << "needs " << tool;
    if (!getpwnam("olad")) GTEST_SKIP() << "needs the user olad that the ola package makes";
    // Art-Net only, on a link of its own: pxc0 10.77.8.1 here, pxc1 10.77.8.2 there.
    OlaPeer ola({"pxc", "10.77.8", false});
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;

    const fs::path home = fs::path(testing::TempDir()) / ("helmar-scenes-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    const std::string show = (home / "Scenes.pexashow").string();
    {
        const PlDictionary top = PlDictionary::mutableDictionaryWith({{"Data", SceneShow("10.77.8.2")}});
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
    std::vector<int> held;
    for (int i = 0; i < 200; ++i) {
        held = ola.Dmx(1);
        if (held.size() == 512 && held[kLayerSlot - 1] == kSceneValues[0]) break;
        program.WaitForTextMs("\x01", 50);
    }
    ASSERT_EQ(held.size(), 512u) << ola.OladOutput();
    EXPECT_EQ(held[kLayerSlot - 1], kSceneValues[0]) << "the first scene's value\n" << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
    std::error_code ec;
    fs::remove_all(home, ec);
}

} // namespace
