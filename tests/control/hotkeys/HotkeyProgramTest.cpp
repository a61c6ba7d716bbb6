// The real program on a virtual display with a show in scene mode and OSC
// on: the scene list fills the pane under the browser, menu commands sent by
// liblo's oscsend fire the window's menu items by their titles, and a title
// no item has is reported.

#include "PxToolCheck.h"
#include "app/NetDmxTestSupport.h"
#include "app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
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

// The demo show with OSC on (for the clients listed, when any are), its
// opening of shows over OSC as given, as a numbered file of the home.
std::string OscShow(const Home& home, const std::string& name, bool allowOpenShow,
                    const std::vector<std::string>& clients = {}) {
    platform::PlDictionary top = DemoShow();
    platform::PlArray list = platform::PlArray::mutableArray();
    for (const std::string& c : clients) list.addObject(platform::PlString(c));
    top.dictionaryForKey("Data").setObject(
        platform::PlDictionary::mutableDictionaryWith(
            {{"kOscEnabledKey", platform::PlNumber::numberWithBool(true)},
             {"kOscInputPortKey", platform::PlNumber::numberWithInt(9000)},
             {"kOscOutputPortKey", platform::PlNumber::numberWithInt(8000)},
             {"kOscAllowedClientsKey", list},
             {"kOscAllowOpenShowKey", platform::PlNumber::numberWithBool(allowOpenShow)}}),
        "kOscPrefsKey");
    top.dictionaryForKey("Data").setObject(platform::PlString(name), "Marker");
    return WriteShow(home, top, name);
}

// Whether the image that runs now (the last to start) has said the text.
bool SaidSinceLastStart(const ChildProcess& program, const std::string& text) {
    const std::string& out = program.Output();
    const std::size_t image = out.rfind("Console Startup (version");
    return image != std::string::npos && out.find(text, image) != std::string::npos;
}

bool WaitSinceLastStart(ChildProcess& program, const std::string& text, int seconds) {
    for (int i = 0; i < seconds * 10 && !SaidSinceLastStart(program, text); ++i) program.WaitForTextMs("\x01", 100);
    return SaidSinceLastStart(program, text);
}

// "Open Show By Number" over OSC, with opening shows off (the default):
// refused, the show stays. With it on, the show opened from outside brings
// wider OSC settings of its own (every client); the relaunched program
// keeps to the client list that ran before, and asks the operator.
TEST(HotkeyProgram, OpeningAShowOverOscPassesTheGateAndWidensNothing) {
    for (const char* tool : {"Xvfb", "oscsend", "xdotool"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    VirtualDisplay display;
    const std::string screen = display.name();
    ASSERT_FALSE(screen.empty()) << "the virtual display did not start";
    Home home;
    const std::string closed = OscShow(home, "01 Closed.pexashow", false);
    const std::string wide = OscShow(home, "02 Wide.pexashow", false);
    const std::string narrow = OscShow(home, "03 Narrow.pexashow", true, {"127.0.0.1"});
    {
        ChildProcess program(ProgramOnDisplay(screen, home, closed));
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(WaitSinceLastStart(program, "OSC listening on 127.0.0.1:9000", 90)) << program.Output();
        ASSERT_TRUE(WaitSinceLastStart(program, "start-up complete", 60)) << program.Output();
        const int starts = program.Count("Console Startup (version");
        ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/menu/openshowbynumber/2"}), 0);
        EXPECT_TRUE(program.WaitForText("menu item 'Open Show By Number' refused: opening shows over OSC or MIDI is "
                                        "turned off in the OSC settings",
                                        30))
            << program.Output();
        // Whatever a switch would have done, it would have begun at once.
        ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/menu/editfadetimes", "i", "1"}), 0);
        EXPECT_TRUE(program.WaitForText("success! triggered menu item 'Edit Fade Times'", 30)) << program.Output();
        EXPECT_EQ(program.Count("Console Startup (version"), starts) << program.Output();
        EXPECT_EQ(program.Output().find("osc opening file"), std::string::npos) << program.Output();
        EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
    }
    ChildProcess program(ProgramOnDisplay(screen, home, narrow));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitSinceLastStart(program, "OSC listening on 127.0.0.1:9000", 90)) << program.Output();
    ASSERT_TRUE(WaitSinceLastStart(program, "start-up complete", 60)) << program.Output();
    const int starts = program.Count("Console Startup (version");
    ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/menu/openshowbynumber/2"}), 0);
    ASSERT_TRUE(program.WaitForText("osc opening file 02 Wide.pexashow", 30)) << program.Output();
    for (int i = 0; i < 600 && program.Count("Console Startup (version") == starts; ++i)
        program.WaitForTextMs("\x01", 100);
    ASSERT_TRUE(WaitSinceLastStart(program, "OSC listening on 127.0.0.1:9000", 90)) << program.Output();
    EXPECT_TRUE(WaitSinceLastStart(program, "its OSC settings are held to those that ran before it (client list)", 30))
        << program.Output();
    // The window asks; Return keeps OSC as it was.
    std::string said;
    ASSERT_EQ(FocusWindowOn(screen, "^OSC Settings Held Back$", &said), 0) << said;
    ASSERT_EQ(XdoOn(screen, "key Return", &said), 0) << said;
    // The show's own list would take every client; the held-back one refuses this one.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in self = Address(IPv4("127.0.0.2"), 0);
    const sockaddr_in to = Address(0x7F000001, 9000);
    const char packet[] = "/wy\0,\0\0\0";
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&self), sizeof self), 0);
    ASSERT_EQ(::sendto(fd, packet, 8, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to), 8);
    ::close(fd);
    EXPECT_TRUE(program.WaitForText("packet refused (not in the OSC client list) from 127.0.0.2 dropped", 30))
        << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

} // namespace
