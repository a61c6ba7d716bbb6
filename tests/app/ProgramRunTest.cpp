// The program itself, started as an operator starts it (headless): on an
// empty home it makes its folders and version files and reaches the end of
// start-up; on the demo show it sends the show's DMX over Art-Net to an
// independent receiver (the Open Lighting Architecture daemon in a network
// namespace of its own); killed in the middle of saving, it leaves the show
// file whole.

#include "NetDmxTestSupport.h"
#include "OlaPeer.h"
#include "ProgramTestSupport.h"

#include "app/PxOController.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/process/Subprocess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <random>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace netdmxtest;
using namespace programtest;

namespace {

TEST(ProgramRun, OnAnEmptyHomeTheFoldersAndVersionFilesAreMadeAndStartUpCompletes) {
    Home home;
    auto program = home.Run({});
    ASSERT_TRUE(program->Started());
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();

    for (const fs::path& folder : {home.data() / "v4028", home.data() / "K415 Data" / "Show Files"})
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    const std::string tool = platform::FindSystemTool("plistutil");
    if (tool.empty()) GTEST_SKIP() << "plistutil is not installed (package libplist-utils)";
    for (const fs::path& file : {home.data() / "lastVersion.plist", home.data() / "v4028" / "version.plist"}) {
        const fs::path xml = home.root / "version.xml";
        platform::CommandResult r = platform::RunCommand({tool, "-i", file.string(), "-o", xml.string(), "-f", "xml"});
        ASSERT_TRUE(r.exited && r.exitStatus == 0) << file;
        const std::string text = ReadAll(xml);
        EXPECT_NE(text.find("<key>kPxProfilesVersion</key>\n\t<integer>4028</integer>"), std::string::npos) << text;
        EXPECT_NE(text.find("<key>CFBundleShortVersionString</key>"), std::string::npos) << text;
    }
}


TEST(ProgramRun, TheDemoShowsKeyframedValuesReachAnIndependentReceiver) {
    PX_NEED_PRIVATE_NETWORK();
    for (const char* tool : {"olad", "ola_patch", "nsenter", "setpriv", "unshare", "curl", "ip"})
        if (!HaveProgram(tool)) GTEST_SKIP() << "needs " << tool;
    if (!getpwnam("olad")) GTEST_SKIP() << "needs the user olad that the ola package makes";
    // Art-Net only, on a link of its own: pxs0 10.77.6.1 here, pxs1 10.77.6.2 there.
    OlaPeer ola({"pxs", "10.77.6", false});
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;

    Home home;
    auto program = home.Run({DemoShowCopy(home, "10.77.6.2")});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    std::vector<int> held;
    for (int i = 0; i < 200; ++i) {
        held = ola.Dmx(1);
        if (held.size() == 512 && held[kDemoKeyframedSlot - 1] == kDemoFirstKeyframeValue) break;
        program->WaitForTextMs("\x01", 50);
    }
    ASSERT_EQ(held.size(), 512u) << ola.OladOutput();
    EXPECT_EQ(held[kDemoKeyframedSlot - 1], kDemoFirstKeyframeValue);
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

TEST(ProgramRun, KillingTheProgramDuringASaveLeavesTheShowFileWhole) {
    Home home;
    const std::string show = DemoShowCopy(home, "127.0.0.1", 24u << 20);
    const std::string original = ReadAll(show);
    std::mt19937 random(11);
    int killedWhileSaving = 0;
    for (int round = 0; round < 4; ++round) {
        auto program = home.Run({show});
        ASSERT_TRUE(program->WaitForText("start-up complete", 90)) << program->Output();
        ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
        ASSERT_TRUE(program->WaitForText("Saving show to file", 30)) << program->Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
        if (program->Count("Success writing to show file") == 0) ++killedWhileSaving;
        program->Stop(SIGKILL, 30);
        const std::string bytes = ReadAll(show);
        std::string error;
        platform::PlDictionary data = PxOController::showDataFromBytes(
            platform::PlData::dataWithBytes(bytes.data(), bytes.size()), &error);
        ASSERT_FALSE(data.isNil()) << "round " << round << ": " << error;
        EXPECT_TRUE(data.dictionaryForKey("DataByFixtureName").containsKey("Demo Layer 1"));
        EXPECT_EQ(data.dataForKey("Padding").length(), 24u << 20);
    }
    EXPECT_FALSE(original.empty());
    RecordProperty("killed_while_saving", killedWhileSaving);
}

} // namespace
