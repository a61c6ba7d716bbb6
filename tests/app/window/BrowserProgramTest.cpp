// The server browser in the real program on a virtual display: a click on
// the master tile of the strip selects the master instead of the layer the
// program started with, and an OSC feedback client (liblo's oscdump) sees
// the master's selection button light up and the layer's go out.

#include "../NetDmxTestSupport.h"
#include "../ProgramTestSupport.h"
#include "control/osc/OscToolCheck.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace programtest;

namespace {

// The demo show with OSC in and out on loopback.
std::string OscDemoShow(const Home& home) {
    platform::PlDictionary top = DemoShow();
    ForEachLocation(top, [](platform::PlDictionary location) {
        location.setObject(platform::PlString("127.0.0.1"), "IP_addr");
    });
    top.dictionaryForKey("Data").setObject(
        platform::PlDictionary::mutableDictionaryWith({{"kOscEnabledKey", platform::PlNumber::numberWithBool(true)},
                                                        {"kOscInputPortKey", platform::PlNumber::numberWithInt(9000)},
                                                        {"kOscOutputPortKey", platform::PlNumber::numberWithInt(8000)}}),
        "kOscPrefsKey");
    return WriteShow(home, top, "OscDemo.pexashow");
}

int RunTool(const std::vector<std::string>& argv) {
    ChildProcess tool(argv);
    return tool.Started() ? tool.Stop(0, 30) : -1;
}

TEST(BrowserProgram, AClickOnTheMasterTileSelectsItAndTheButtonFeedbackLeaves) {
    PX_NEED_PRIVATE_NETWORK();
    PX_OSC_NEED_TOOLS("Xvfb", "xdotool", "oscsend", "oscdump");
    ChildProcess dump({"/usr/bin/oscdump", "-L", "8000"});
    ASSERT_TRUE(dump.Started());

    Home home;
    const std::string show = OscDemoShow(home);
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
    ChildProcess program(ProgramOnDisplay(display.name(), home, show));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("OSC listening on 127.0.0.1:9000", 90)) << program.Output();
    ASSERT_TRUE(program.WaitForText("start-up complete", 90)) << program.Output();
    ASSERT_TRUE(program.WaitForText("browser tiles on screen:", 30)) << program.Output();
    // A message makes this machine a feedback client.
    ASSERT_EQ(RunTool({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/server1/layer1/opacity", "f", "1.0"}), 0);
    // The first pass with feedback on sends the buttons selected at start.
    ASSERT_TRUE(dump.WaitForText("/wy/menu/layer1 f 1.000000", 20)) << dump.Output() << program.Output();
    // Where the tiles last settled.
    const std::string out = program.Output();
    const std::string last = out.substr(out.rfind("browser tiles on screen:"));
    std::smatch line;
    ASSERT_TRUE(std::regex_search(last, line, std::regex("browser tiles on screen: servers([^;]*); layers([^\\n]*)")))
        << out;
    std::vector<std::pair<int, int>> layers;
    {
        std::istringstream words(line[2].str());
        for (std::string w; words >> w;) {
            const auto comma = w.find(',');
            layers.emplace_back(std::stoi(w.substr(0, comma)), std::stoi(w.substr(comma + 1)));
        }
    }
    // The demo server's global master, its output and its layer.
    ASSERT_EQ(layers.size(), 3u) << out;

    const std::pair<int, int> tile = layers.front();
    ASSERT_EQ(RunTool({"/usr/bin/env", "DISPLAY=" + display.name(), "xdotool", "mousemove", std::to_string(tile.first),
                   std::to_string(tile.second), "click", "1"}),
              0);
    EXPECT_TRUE(dump.WaitForText("/wy/menu/master f 1.000000", 20)) << "no selection feedback\n"
                                                                     << dump.Output() << program.Output();
    // The first layer, selected at start, is let go.
    EXPECT_TRUE(dump.WaitForText("/wy/menu/layer1 f 0.000000", 10)) << dump.Output();

    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

TEST(BrowserProgram, AShowWithoutServersEndsTheAddPromptInItsTipWhoseCancelPutsItAway) {
    PX_NEED_PRIVATE_NETWORK();
    PX_OSC_NEED_TOOLS("Xvfb", "xdotool");
    Home home;
    platform::PlDictionary top = DemoShow();
    top.dictionaryForKey("Data").setObject(platform::PlDictionary::mutableDictionary(), "DataByFixtureName");
    const std::string show = WriteShow(home, top, "Empty.pexashow");
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
    ChildProcess program(ProgramOnDisplay(display.name(), home, show));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("start-up complete", 90)) << program.Output();
    // Five seconds of the add button flashing, then its tip.
    ASSERT_TRUE(program.WaitForText("add-server tip shown: ", 60)) << program.Output();
    const std::string out = program.Output();
    std::smatch at;
    ASSERT_TRUE(std::regex_search(out, at, std::regex("add-server tip shown: Quick Start Guide at [0-9]+,[0-9]+, "
                                                      "Tip of the Day at [0-9]+,[0-9]+, Cancel at ([0-9]+),([0-9]+)")))
        << out;
    ASSERT_EQ(RunTool({"/usr/bin/env", "DISPLAY=" + display.name(), "xdotool", "mousemove", at[1].str(), at[2].str(),
                       "click", "1"}),
              0);
    EXPECT_TRUE(program.WaitForText("browser: overlay panels put away", 20)) << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

}  // namespace
