// The real program on a virtual display: a click on its timeline's ruler
// moves the show's playhead, which an independent DMX receiver (the Open
// Lighting Architecture daemon) sees as the demo layer's second keyframe.

#include "PxToolCheck.h"
#include "app/OlaPeer.h"
#include "app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <pwd.h>

using namespace netdmxtest;
using namespace programtest;

namespace {

// Waits until the slot of the universe holds the value in what OLA received.
bool WaitForSlot(OlaPeer& ola, ChildProcess& program, int universe, int slot, int value, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        const std::vector<int> held = ola.Dmx(universe);
        if (held.size() == 512 && held[static_cast<std::size_t>(slot - 1)] == value) return true;
        program.WaitForTextMs("\x01", 100);
    }
    return false;
}

TEST(TimelineProgram, AClickOnTheRulerMovesTheShowsPlayheadAndItsDmxFollows) {
    PX_NEED_PRIVATE_NETWORK();
    for (const char* tool : {"Xvfb", "xdotool", "olad", "ola_patch", "nsenter", "setpriv", "unshare", "curl", "ip"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    if (!getpwnam("olad")) PX_MISSING_INSTALL("needs the user olad that the ola package makes");
    OlaPeer ola({"pxt", "10.77.12", false});
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;

    // A display of its own; the server writes the number it took.
    ChildProcess display({"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
    ASSERT_TRUE(display.Started());
    std::smatch number;
    for (int i = 0; i < 100; ++i) {
        const std::string out = display.Output();
        if (std::regex_search(out, number, std::regex("(^|\\n)([0-9]+)\\n"))) break;
        display.WaitForTextMs("\n", 100);
    }
    ASSERT_TRUE(std::regex_search(display.Output(), number, std::regex("(^|\\n)([0-9]+)\\n"))) << display.Output();
    const std::string screen = ":" + number[2].str();

    Home home;
    ChildProcess program({"/usr/bin/env", "HOME=" + home.root.string(),
                          "XDG_DATA_HOME=" + (home.root / "data").string(),
                          "XDG_CONFIG_HOME=" + (home.root / "config").string(),
                          "XDG_STATE_HOME=" + (home.root / "state").string(),
                          "XDG_CACHE_HOME=" + (home.root / "cache").string(), "DISPLAY=" + screen,
                          "QT_QPA_PLATFORM=xcb",
                          // The X keyboard library hands strndup a buffer
                          // without a terminator.
                          "ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=0", PX_HELMAR_BINARY,
                          "-x", "-noprompt", DemoShowCopy(home, "10.77.12.2")});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("timeline ruler on screen at", 90)) << program.Output();
    ASSERT_TRUE(program.WaitForText("start-up complete", 60)) << program.Output();
    std::smatch at;
    const std::string out = program.Output();
    ASSERT_TRUE(std::regex_search(out, at, std::regex("timeline ruler on screen at (-?[0-9]+),(-?[0-9]+) size ([0-9]+)x([0-9]+)")))
        << out;
    const int x = std::stoi(at[1]), y = std::stoi(at[2]), w = std::stoi(at[3]), h = std::stoi(at[4]);
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 4);
    ASSERT_TRUE(WaitForSlot(ola, program, 1, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20))
        << "the show's start before the click" << ola.OladOutput();

    // Three quarters along the fitted sequence lies past its second keyframe.
    const std::string command = "DISPLAY=" + screen + " xdotool mousemove " + std::to_string(x + w * 3 / 4) + " " +
                                std::to_string(y + h / 4) + " click 1 2>&1";
    std::FILE* pointer = ::popen(command.c_str(), "r");
    ASSERT_NE(pointer, nullptr);
    char line[256];
    std::string said;
    while (std::fgets(line, sizeof line, pointer)) said += line;
    ASSERT_EQ(::pclose(pointer), 0) << said;
    EXPECT_TRUE(WaitForSlot(ola, program, 1, kDemoKeyframedSlot, kDemoSecondKeyframeValue, 20))
        << "the click did not move the playhead past the second keyframe\n"
        << program.Output();

    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
    display.Stop(SIGTERM, 10);
}

} // namespace
