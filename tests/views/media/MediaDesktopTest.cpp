// The program on a desktop with the show's media server on a loopback
// address: the catalogue it cached before is shown at Window > Media
// Library, the picker's fetch button brings the server's new catalogue into
// the program's cache (the server sees the program's requests), and another
// program's remote content number selects a texture of it; the class strip
// opens the palette window. The picker's first show places its window under
// the shown layer's panel, and a later run keeps the frame the operator left.

#include "MediaTestServer.h"
#include "app/NetDmxTestSupport.h"
#include "app/ProgramTestSupport.h"
#include "platform/foundation/PlDistributedNotificationCenter.h"
#include "platform/foundation/PlPropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace programtest;
using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

namespace {

// What xdotool says, empty when it fails.
std::string XdoToolSays(const VirtualDisplay& display, const std::string& arguments) {
    const std::string command = "DISPLAY=" + display.name() + " xdotool " + arguments + " 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string said;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) said += line;
    return ::pclose(pipe) == 0 ? said : std::string();
}

int XdoTool(const VirtualDisplay& display, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"/usr/bin/env", "DISPLAY=" + display.name(), "xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess tool(argv);
    return tool.Started() ? tool.Stop(0, 30) : -1;
}

std::string Xml(const platform::PlObject& o) {
    const platform::PlData d = platform::PlPropertyList::dataWithPropertyList(o, platform::PlPropertyListFormat::XML);
    return std::string(reinterpret_cast<const char*>(d.bytes()), d.length());
}

PlDictionary Catalogue(int files) {
    PlArray media = PlArray::mutableArray();
    media.addObject(PlDictionary::dictionaryWith(
        {{"file", PlNumber::numberWithInt(999)}, {"folder", PlNumber::numberWithInt(4)}, {"name", PlString("004.Sea")}}));
    for (int file = 1; file <= files; ++file)
        media.addObject(PlDictionary::dictionaryWith(
            {{"file", PlNumber::numberWithInt(file)}, {"folder", PlNumber::numberWithInt(4)},
             {"name", PlString("Wave " + std::to_string(file))},
             {"thumb", PlString("media_thumbs/004/" + std::to_string(file) + ".png")}}));
    return PlDictionary::dictionaryWith({{"Media", media}});
}

// "… at X,Y" of the last line holding `what`.
bool PointAfter(const std::string& output, const std::string& what, int* x, int* y) {
    const std::size_t line = output.rfind(what);
    if (line == std::string::npos) return false;
    const std::size_t at = output.find(" at ", line);
    return at != std::string::npos && std::sscanf(output.c_str() + at + 4, "%d,%d", x, y) == 2;
}

#define PX_NEED_DESKTOP_TOOLS()                                                                                       \
    for (const char* tool : {"Xvfb", "xdotool"})                                                                    \
        if (!netdmxtest::HaveProgram(tool)) {                                                                       \
            if (std::getenv("CI")) FAIL() << tool << " is installed by scripts/setup.sh";                           \
            GTEST_SKIP() << "needs " << tool << " (packages xvfb and xdotool)";                                     \
        }

TEST(MediaDesktop, TheFetchButtonBringsTheShowsMediaServerIntoTheProgramsCache) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_DESKTOP_TOOLS();
    mediatest::MediaTestServer server;
    ASSERT_TRUE(server.ok());
    server.page("/Pexa/PxO_Media_List.txt", Xml(Catalogue(3)));
    server.page("/Pexa/ModificationDate.txt", "2026-12-24 08:00:00 +0000");
    for (int file = 1; file <= 3; ++file) server.page("/Pexa/media_thumbs/004/" + std::to_string(file) + ".png", "NEW");

    Home home;
    // What an earlier run cached of the server: one file, an older date.
    const std::filesystem::path cache = home.data() / "Servers" / server.address();
    std::filesystem::create_directories(cache / "media_thumbs" / "004");
    ASSERT_TRUE(platform::PlPropertyList::writeToFile(Catalogue(1), PlString((cache / "Index.plist").string()),
                                                      platform::PlPropertyListFormat::Binary));
    std::ofstream(cache / "ModificationDate.txt") << "2026-12-01 08:00:00 +0000";
    std::ofstream(cache / "media_thumbs" / "004" / "1.png") << "OLD";

    // A show without servers: no layer is shown, so the fetch button asks
    // the show's own media server.
    PlDictionary top = DemoShow();
    top.dictionaryForKey("Data").setObject(PlDictionary::mutableDictionary(), "DataByFixtureName");
    top.dictionaryForKey("Data").setObject(PlString(server.address()), "LibraryAddr");
    const std::string show = WriteShow(home, top, "Demo.pexashow");
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
    ChildProcess program(ProgramOnDisplay(display.name(), home, show));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("start-up complete", 120)) << program.Output();
    ASSERT_TRUE(program.WaitForText("main window shown", 30)) << program.Output();

    // Window > Media Library shows what the cache holds.
    ASSERT_EQ(FocusWindowOn(display.name(), "^Demo"), 0);
    ASSERT_EQ(XdoTool(display, {"key", "ctrl+l"}), 0);
    ASSERT_TRUE(program.WaitForText("media picker shown", 30)) << program.Output();
    EXPECT_NE(program.Output().find("media picker shown: ''" + server.address() + " (unpatched server)' http://" +
                                    server.address() + "/Pexa\t\tLast updated"),
              std::string::npos)
        << program.Output();
    EXPECT_EQ(server.countOf("/Pexa/PxO_Media_List.txt"), 0) << "showing the cache fetches nothing";
    int x = 0, y = 0;
    ASSERT_TRUE(PointAfter(program.Output(), "fetch button on screen", &x, &y)) << program.Output();

    // The fetch button: the server's catalogue replaces the cache.
    ASSERT_EQ(XdoTool(display, {"mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
    ASSERT_TRUE(program.WaitForText("finishRefresh", 60)) << program.Output();
    EXPECT_EQ(server.countOf("/Pexa/PxO_Media_List.txt"), 1);
    for (int file = 1; file <= 3; ++file)
        EXPECT_EQ(server.countOf("/Pexa/media_thumbs/004/" + std::to_string(file) + ".png"), 1) << file;
    std::ifstream fetched(cache / "media_thumbs" / "004" / "3.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(fetched), {}), "NEW");
    std::ifstream replaced(cache / "media_thumbs" / "004" / "1.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(replaced), {}), "NEW");

    // The class strip's Group button shows the palette window.
    ASSERT_TRUE(PointAfter(program.Output(), ", Group class", &x, &y)) << program.Output();
    ASSERT_EQ(XdoTool(display, {"mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
    EXPECT_TRUE(program.WaitForText("palette grid on screen at", 30)) << program.Output();

    // Another program names texture 004.003.
    auto& center = platform::PlDistributedNotificationCenter::defaultCenter();
    if (center.isAvailable()) {
        ASSERT_TRUE(center.postNotificationName("RemoteContentID", PlString(std::to_string((3 << 24) | (4 << 16)))));
        EXPECT_TRUE(program.WaitForText("remote content 004.003: 004.003", 30)) << program.Output();
    }
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

TEST(MediaDesktop, TheFirstShowPlacesThePickerUnderTheLayersPanelAndALaterRunKeepsItsFrame) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_DESKTOP_TOOLS();
    Home home;
    // The demo show's server on a loopback address: its first layer is
    // shown in the browser and its panel in the main window.
    const std::string show = DemoShowCopy(home, "127.0.0.3");
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
    // The X window of the picker, found by the title the program says it
    // shows, and where the X server has it.
    const auto pickerWindow = [&display](const std::string& output) {
        const std::string shown = "media picker shown: '";
        const std::size_t from = output.rfind(shown);
        if (from == std::string::npos) return std::string();
        const std::size_t to = output.find("', fetch button", from);
        std::string pattern = "^";
        for (char c : output.substr(from + shown.size(), to - from - shown.size())) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ') pattern += '\\';
            pattern += c;
        }
        const std::string id = XdoToolSays(display, "search --onlyvisible --name '" + pattern + "$'");
        return id.substr(0, id.find('\n'));
    };
    const auto windowPosition = [&display](const std::string& id, int* x, int* y) {
        const std::string geometry = id.empty() ? std::string() : XdoToolSays(display, "getwindowgeometry " + id);
        const std::size_t at = geometry.find("Position: ");
        return at != std::string::npos && std::sscanf(geometry.c_str() + at + 10, "%d,%d", x, y) == 2;
    };
    const auto showPicker = [&display](ChildProcess& program) {
        ASSERT_TRUE(program.WaitForText("start-up complete", 120)) << program.Output();
        ASSERT_TRUE(program.WaitForText("fixture panel of 'Demo Layer 1' shown", 60)) << program.Output();
        ASSERT_EQ(FocusWindowOn(display.name(), "^Demo"), 0);
        ASSERT_EQ(XdoTool(display, {"key", "ctrl+l"}), 0);
        ASSERT_TRUE(program.WaitForText("media picker shown", 30)) << program.Output();
    };
    int pictureX = 0, pictureY = 0, placedX = 0, placedY = 0, x = 0, y = 0;
    {
        ChildProcess program(ProgramOnDisplay(display.name(), home, show));
        ASSERT_TRUE(program.Started());
        showPicker(program);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(PointAfter(program.Output(), "shown, opacity field at", &x, &y));
        ASSERT_TRUE(PointAfter(program.Output(), ", picture", &pictureX, &pictureY)) << program.Output();
        ASSERT_NE(program.Output().find("media picker placed at"), std::string::npos) << program.Output();
        ASSERT_TRUE(PointAfter(program.Output(), "media picker placed", &placedX, &placedY)) << program.Output();
        EXPECT_NE(program.Output().find("for 'Demo Layer 1'"), std::string::npos) << program.Output();
        // Under the panel's header: the picker's corner stands left of and
        // below the header's picture, which stays in view.
        EXPECT_LT(placedX, pictureX);
        EXPECT_GT(placedY, pictureY);
        ASSERT_TRUE(PointAfter(program.Output(), "; window", &x, &y)) << program.Output();
        EXPECT_EQ(x, placedX);
        EXPECT_EQ(y, placedY);
        const std::string id = pickerWindow(program.Output());
        ASSERT_TRUE(windowPosition(id, &x, &y)) << program.Output();
        EXPECT_EQ(x, placedX);
        EXPECT_EQ(y, placedY);
        // The operator moves it elsewhere and quits.
        ASSERT_EQ(XdoTool(display, {"windowmove", "--sync", id, "420", "210"}), 0);
        ASSERT_TRUE(windowPosition(id, &x, &y));
        EXPECT_EQ(x, 420);
        EXPECT_EQ(y, 210);
        // The program takes the X server's events in order: once it has
        // answered a later Window > Media Library it has seen the move too.
        ASSERT_EQ(FocusWindowOn(display.name(), "^Demo"), 0);
        ASSERT_EQ(XdoTool(display, {"key", "ctrl+l"}), 0);
        for (int i = 0; i < 600 && program.Count("media picker shown") < 2; ++i) program.WaitForTextMs("\x01", 50);
        ASSERT_EQ(program.Count("media picker shown"), 2) << program.Output();
        EXPECT_NE(program.Output().rfind("; window at 420,210"), std::string::npos) << program.Output();
        EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
    }
    // The next run shows it where it was left.
    ChildProcess program(ProgramOnDisplay(display.name(), home, show));
    ASSERT_TRUE(program.Started());
    showPicker(program);
    if (HasFatalFailure()) return;
    EXPECT_EQ(program.Output().find("media picker placed"), std::string::npos) << program.Output();
    ASSERT_TRUE(windowPosition(pickerWindow(program.Output()), &x, &y)) << program.Output();
    EXPECT_EQ(x, 420);
    EXPECT_EQ(y, 210);
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

TEST(MediaDesktop, WindowMediaLibraryPutsAPinnedPickerAwayWithThePaletteWindow) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_DESKTOP_TOOLS();
    Home home;
    WriteSettings(home, PlDictionary::dictionaryWith({{"isAlwaysOnTop Media Picker", PlNumber::numberWithBool(true)}}));
    const std::string show = DemoShowCopy(home, "127.0.0.3");
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
    ChildProcess program(ProgramOnDisplay(display.name(), home, show));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("start-up complete", 120)) << program.Output();
    ASSERT_TRUE(program.WaitForText("main window shown", 30)) << program.Output();
    // The windows on screen, as the X server has them.
    const auto onScreen = [&display] {
        const std::string ids = XdoToolSays(display, "search --onlyvisible --name '.'");
        return static_cast<int>(std::count(ids.begin(), ids.end(), '\n'));
    };
    const auto windowMediaLibrary = [&display] {
        return FocusWindowOn(display.name(), "^Demo") == 0 && XdoTool(display, {"key", "ctrl+l"}) == 0;
    };
    const int before = onScreen();
    ASSERT_TRUE(windowMediaLibrary());
    ASSERT_TRUE(program.WaitForText("media picker shown", 30)) << program.Output();
    int x = 0, y = 0;
    ASSERT_TRUE(PointAfter(program.Output(), ", Group class", &x, &y)) << program.Output();
    ASSERT_EQ(XdoTool(display, {"mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
    ASSERT_TRUE(program.WaitForText("palette grid on screen at", 30)) << program.Output();
    EXPECT_EQ(onScreen(), before + 2);
    // The picker floats over the main window: the menu item puts both away
    // (the X server unmaps them a moment after the program says so).
    ASSERT_TRUE(windowMediaLibrary());
    ASSERT_TRUE(program.WaitForText("media picker put away with the palette window", 30)) << program.Output();
    for (int i = 0; i < 100 && onScreen() != before; ++i) program.WaitForTextMs("\x01", 50);
    EXPECT_EQ(onScreen(), before) << program.Output();
    // And brings both back.
    ASSERT_TRUE(windowMediaLibrary());
    for (int i = 0; i < 600 && program.Count("media picker shown") < 2; ++i) program.WaitForTextMs("\x01", 50);
    for (int i = 0; i < 100 && onScreen() != before + 2; ++i) program.WaitForTextMs("\x01", 50);
    EXPECT_EQ(onScreen(), before + 2) << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

TEST(MediaDesktop, TheLibraryRowsPickerButtonShowsThePickerOnItsTabFollowingTheLayer) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_DESKTOP_TOOLS();
    Home home;
    const std::string show = DemoShowCopy(home, "127.0.0.3");
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
    ChildProcess program(ProgramOnDisplay(display.name(), home, show));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("start-up complete", 120)) << program.Output();
    ASSERT_TRUE(program.WaitForText("fixture panel of 'Demo Layer 1' shown", 60)) << program.Output();
    int x = 0, y = 0;
    ASSERT_TRUE(PointAfter(program.Output(), ", picker button", &x, &y)) << program.Output();
    ASSERT_GE(x, 0) << "the library row is not on the shown page\n" << program.Output();
    ASSERT_EQ(XdoTool(display, {"mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
    ASSERT_TRUE(program.WaitForText("media picker shown", 30)) << program.Output();
    EXPECT_NE(program.Output().find("; tab 'Textures', switch 'Following 'Demo Layer 1''"), std::string::npos)
        << program.Output();
    EXPECT_NE(program.Output().find("media picker placed at"), std::string::npos) << program.Output();
    EXPECT_NE(program.Output().find("for 'Demo Layer 1'"), std::string::npos) << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

} // namespace
