// The real program on a virtual display with a show in scene mode and OSC
// on: the scene list fills the pane under the browser, menu commands sent by
// liblo's oscsend fire the window's menu items by their titles, and a title
// no item has is reported.

#include "PxToolCheck.h"
#include "app/NetDmxTestSupport.h"
#include "app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>
#include <vector>

using namespace netdmxtest;
using namespace programtest;

namespace {

TEST(HotkeyProgram, OscMenuCommandsFireTheWindowsItems) {
    for (const char* tool : {"Xvfb", "oscsend"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    VirtualDisplay display;
    const std::string screen = display.name();
    ASSERT_FALSE(screen.empty()) << "the virtual display did not start";

    Home home;
    platform::PlDictionary top = DemoShow();
    top.dictionaryForKey("Data").setObject(
        platform::PlDictionary::mutableDictionaryWith({{"kOscEnabledKey", platform::PlNumber::numberWithBool(true)},
                                                       {"kOscInputPortKey", platform::PlNumber::numberWithInt(9000)},
                                                       {"kOscOutputPortKey", platform::PlNumber::numberWithInt(8000)}}),
        "kOscPrefsKey");
    top.dictionaryForKey("Data").setObject(platform::PlString("kPxShowSceneMode"), "kPxShowMode");
    const std::string show = WriteShow(home, top, "Osc.pexashow");
    ChildProcess program({"/usr/bin/env", "HOME=" + home.root.string(),
                          "XDG_DATA_HOME=" + (home.root / "data").string(),
                          "XDG_CONFIG_HOME=" + (home.root / "config").string(),
                          "XDG_STATE_HOME=" + (home.root / "state").string(),
                          "XDG_CACHE_HOME=" + (home.root / "cache").string(), "DISPLAY=" + screen,
                          "QT_QPA_PLATFORM=xcb",
                          // The X keyboard library hands strndup a buffer
                          // without a terminator.
                          "ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=0", PX_HELMAR_BINARY,
                          "-x", "-noprompt", show});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("start-up complete", 90)) << program.Output();
    // A show switch may start the program again: the running image's own
    // start-up and OSC port count.
    auto listening = [&] {
        const std::string out = program.Output();
        const std::size_t image = out.rfind("Console Startup (version");
        if (image == std::string::npos) return false;
        return out.find("start-up complete", image) != std::string::npos &&
               out.find("OSC listening on 127.0.0.1:9000", image) != std::string::npos;
    };
    for (int i = 0; i < 600 && !listening(); ++i) program.WaitForTextMs("\x01", 100);
    ASSERT_TRUE(listening()) << program.Output();

    EXPECT_TRUE(program.WaitForText("scene list shown in the main window", 30)) << program.Output();

    // The title's OSC form, in another case.
    ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/menu/editfadetimes", "i", "1"}), 0);
    EXPECT_TRUE(program.WaitForText("OSC menu command: success! triggered menu item 'Edit Fade Times'", 30))
        << program.Output();
    ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/menu/nosuchcommand", "i", "1"}), 0);
    EXPECT_TRUE(program.WaitForText("OSC menu command: menu item 'nosuchcommand' not found.", 30))
        << program.Output();

    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

} // namespace
