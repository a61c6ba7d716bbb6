// The program on a desktop with the show's media server on a loopback
// address: the catalogue it cached before is shown at Window > Media
// Library, the picker's fetch button brings the server's new catalogue into
// the program's cache (the server sees the program's requests), and another
// program's remote content number selects a texture of it; the class strip
// opens the palette window.

#include "MediaTestServer.h"
#include "app/NetDmxTestSupport.h"
#include "app/ProgramTestSupport.h"
#include "platform/foundation/PlDistributedNotificationCenter.h"
#include "platform/foundation/PlPropertyList.h"

#include <gtest/gtest.h>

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

TEST(MediaDesktop, TheFetchButtonBringsTheShowsMediaServerIntoTheProgramsCache) {
    PX_NEED_PRIVATE_NETWORK();
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!netdmxtest::HaveProgram(tool)) {
            if (std::getenv("CI")) FAIL() << tool << " is installed by scripts/setup.sh";
            GTEST_SKIP() << "needs " << tool << " (packages xvfb and xdotool)";
        }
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
    ASSERT_EQ(XdoTool(display, {"search", "--sync", "--onlyvisible", "--name", "^Demo", "windowfocus", "--sync", "%1"}), 0);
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

} // namespace
