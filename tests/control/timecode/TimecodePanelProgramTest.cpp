// The real program on a virtual display: a click on the timecode panel's
// play button plays the show, which an independent DMX receiver (the Open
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

std::string Shell(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "popen failed";
    char line[256];
    std::string said;
    while (std::fgets(line, sizeof line, pipe)) said += line;
    const int status = ::pclose(pipe);
    return status == 0 ? std::string() : said + " (status " + std::to_string(status) + ")";
}

TEST(TimecodePanelProgram, AClickOnThePlayButtonPlaysTheShowAndItsDmxFollows) {
    PX_NEED_PRIVATE_NETWORK();
    for (const char* tool : {"Xvfb", "xdotool", "olad", "ola_patch", "nsenter", "setpriv", "unshare", "curl", "ip"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    if (!getpwnam("olad")) PX_MISSING_INSTALL("needs the user olad that the ola package makes");
    OlaPeer ola({"pxp", "10.77.13", false});
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;

    VirtualDisplay display;
    const std::string screen = display.name();
    ASSERT_FALSE(screen.empty()) << "the virtual display did not start";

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
                          "-x", "-noprompt", DemoShowCopy(home, "10.77.13.2")});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("start-up complete", 90)) << program.Output();
    ASSERT_TRUE(program.WaitForText("play button on screen at", 30)) << program.Output();
    std::smatch at;
    const std::string out = program.Output();
    ASSERT_TRUE(std::regex_search(out, at, std::regex("play button on screen at (-?[0-9]+),(-?[0-9]+)"))) << out;
    ASSERT_TRUE(WaitForSlot(ola, program, 1, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20))
        << "the show's start before the click" << ola.OladOutput();

    const std::string said =
        Shell("DISPLAY=" + screen + " xdotool mousemove " + at[1].str() + " " + at[2].str() + " click 1 2>&1");
    ASSERT_TRUE(said.empty()) << said;
    // The demo's second keyframe is two seconds in.
    EXPECT_TRUE(WaitForSlot(ola, program, 1, kDemoKeyframedSlot, kDemoSecondKeyframeValue, 20))
        << "the click did not play the show\n"
        << program.Output();

    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

} // namespace
