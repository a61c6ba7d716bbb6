// The browser strip's tiles in the real program on a virtual display: the
// demo server, which no server answers, shows its status text in amber in
// the band over its thumbnail and, selected as it is at start, the fix
// button; the picture of the tile is kept for people to look at. With the
// media-server stand-in answering there, the live pictures reach the tiles.

#include "../NetDmxTestSupport.h"
#include "../ProgramTestSupport.h"
#include "control/osc/OscToolCheck.h"
#include "foundation/colors/VNSColorCategory.h"
#include "ui/draw/Drawing.h"
#include "ui/kit/UiTestKit.h"
#include "servers/PexaStandIn.h"

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <regex>
#include <string>

using namespace programtest;

namespace {

int CountNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    return n;
}

TEST(BrowserTileProgram, TheServerTileShowsItsStatusBandAndFixButton) {
    PX_NEED_PRIVATE_NETWORK();
    PX_OSC_NEED_TOOLS("Xvfb");
    Home home;
    platform::PlDictionary top = DemoShow();
    ForEachLocation(top, [](platform::PlDictionary location) {
        location.setObject(platform::PlString("127.0.0.1"), "IP_addr");
    });
    const std::string show = WriteShow(home, top, "TileDemo.pexashow");
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
    ChildProcess program(ProgramOnDisplay(display.name(), home, show));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("start-up complete", 90)) << program.Output();
    ASSERT_TRUE(program.WaitForText("browser tiles on screen:", 30)) << program.Output();
    const std::string out = program.Output();
    std::smatch where;
    ASSERT_TRUE(std::regex_search(out, where, std::regex("browser tiles on screen: servers (-?\\d+),(-?\\d+)"))) << out;
    const int cx = std::stoi(where[1].str()), cy = std::stoi(where[2].str());

    // The tile's 68 x 60 points around its centre, as the display shows them.
    const std::string png = (home.root / "tile.png").string();
    // The strip may paint a moment after it logged where its tiles are: a
    // few grabs, one after the other.
    QImage tile, last;
    for (int attempt = 0; attempt < 20 && tile.isNull(); ++attempt) {
        ChildProcess grab({"/usr/bin/env", "DISPLAY=" + display.name(),
                           "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:strict_string_checks=0", PX_X11_GRAB, png, "0", std::to_string(cx - 34),
                           std::to_string(cy - 30), "68", "60"});
        ASSERT_TRUE(grab.Started());
        if (const int rc = grab.Stop(0, 30); rc != 0) {
            ADD_FAILURE() << "grab " << rc << ": " << grab.Output();
            continue;
        }
        QImage picture(QString::fromStdString(png));
        last = picture;
        // The status band is drawn once the strip painted after start-up.
        const QColor amber = ui::ToQColor(VNSColorCategory::sabrelHighlight());
        if (!picture.isNull() && CountNear(picture, QRect(2, 2, 64, 36), amber, 60) > 0) tile = picture;
    }
    if (tile.isNull() && !last.isNull()) uitest::SaveScreenshot(last, "program_browser_server_tile");
    ASSERT_FALSE(tile.isNull()) << "no amber status text in the server tile at " << cx << "," << cy << "\n"
                                << program.Output();
    uitest::SaveScreenshot(tile, "program_browser_server_tile");
    // The strip as a whole, for people to look at.
    const std::string strip = (home.root / "strip.png").string();
    ChildProcess whole({"/usr/bin/env", "DISPLAY=" + display.name(),
                        "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:strict_string_checks=0", PX_X11_GRAB, strip, "0",
                        "0", std::to_string(std::max(0, cy - 60)), "1600", "140"});
    if (whole.Started() && whole.Stop(0, 30) == 0)
        uitest::SaveScreenshot(QImage(QString::fromStdString(strip)), "program_browser_strip");
    // Under the text, the fix button's gradient lies lighter than the black band.
    EXPECT_LT(CountNear(tile, QRect(6, 26, 56, 8), Qt::black, 8), 56 * 8);
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

// What xdotool printed (its first line), or its failure.
std::string Xdo(const std::string& display, const std::string& what) {
    std::string said;
    const int status = XdoOn(display, what, &said);
    if (status != 0) return "xdotool failed (" + std::to_string(status) + "): " + said;
    return said.substr(0, said.find('\n'));
}

// Under a window manager, the fix button of the selected server's tile
// opens the server's configuration dialog in front of the main window, the
// active window with the keys: Escape typed next closes it.
TEST(BrowserTileProgram, TheFixButtonOpensTheConfigurationDialogInFrontWithTheKeys) {
    PX_NEED_PRIVATE_NETWORK();
    PX_OSC_NEED_TOOLS("Xvfb", "xdotool", "openbox", "xprop", "stdbuf");
    Home home;
    const std::string show = DemoShowCopy(home, "127.0.0.1");
    VirtualDisplay display("1280x800");
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
    WindowManager wm(display.name(), home);
    ASSERT_TRUE(wm.ready()) << "openbox did not take the display\n" << wm.output();
    ChildProcess program(ProgramOnDisplay(display.name(), home, show));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("start-up complete", 90)) << program.Output();
    ASSERT_TRUE(program.WaitForText("main window drawn", 60)) << program.Output();
    ASSERT_TRUE(program.WaitForText("fixture panel of 'Demo Layer 1' shown", 30)) << program.Output();
    // Where the tile settled last (the window manager moves the window
    // after the program placed it).
    const std::string out = program.Output();
    const std::smatch where = LastMatch(out, std::regex("browser server tile 'Demo' at (-?\\d+),(-?\\d+)"));
    ASSERT_FALSE(where.empty()) << out;
    // The button lies across the tile's middle, under the status text.
    const int x = std::stoi(where[1].str()), y = std::stoi(where[2].str()) + 4;
    const std::string main = Xdo(display.name(), "search --sync --onlyvisible --name '^Demo' windowactivate --sync %1");
    ASSERT_EQ(main.find("failed"), std::string::npos) << main;
    const std::string clicked =
        Xdo(display.name(), "mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    ASSERT_EQ(clicked.find("failed"), std::string::npos) << clicked;
    const std::string dialog =
        Xdo(display.name(), "search --sync --onlyvisible --name '^Change Configuration for Pexa .Demo.$'");
    ASSERT_EQ(dialog.find("failed"), std::string::npos) << dialog << "\n" << program.Output();
    // The window manager's own word for the window in front.
    std::string active;
    for (int i = 0; i < 100 && active != dialog; ++i) {
        active = Xdo(display.name(), "getactivewindow");
        if (active != dialog) program.WaitForTextMs("\x01", 100);
    }
    EXPECT_EQ(active, dialog) << "the active window is " << Xdo(display.name(), "getactivewindow getwindowname")
                              << ", not the configuration dialog";
    std::string root;
    netdmxtest::RunCommand({"/bin/sh", "-c", "DISPLAY=" + display.name() + " xprop -root _NET_ACTIVE_WINDOW 2>&1"}, &root);
    std::smatch id;
    ASSERT_TRUE(std::regex_search(root, id, std::regex("window id # (0x[0-9a-f]+)"))) << root;
    EXPECT_EQ(std::stoul(id[1].str(), nullptr, 16), std::stoul(dialog)) << root;
    // The keys are the dialog's.
    Xdo(display.name(), "key Escape");
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = Xdo(display.name(), "search --onlyvisible --name '^Change Configuration for'").rfind("xdotool failed", 0) == 0;
        if (!gone) program.WaitForTextMs("\x01", 100);
    }
    EXPECT_TRUE(gone) << "Escape did not reach the dialog; active "
                      << Xdo(display.name(), "getactivewindow getwindowname") << ", focus "
                      << Xdo(display.name(), "getwindowfocus getwindowname") << "\n"
                      << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

// A server that answers on loopback sends the live pictures the program
// asks for: they reach the tiles of the server and of its layers, whose
// picture count the display tick moves as each new picture arrives, and
// the picture of the panel on show is asked for at full size.
TEST(BrowserTileProgram, ALiveServersPicturesReachItsTiles) {
    PX_NEED_PRIVATE_NETWORK();
    PX_OSC_NEED_TOOLS("Xvfb");
    // The server's presence reaches the program on the CITP group.
    ASSERT_EQ(netdmxtest::RunCommand({"ip", "route", "add", "224.0.0.0/4", "dev", "lo"}), 0);
    // Status traffic is taken only from a server whose name says it is one.
    standin::Settings settings;
    settings.name = "PexaDemo";
    standin::PexaStandIn server(settings);
    ASSERT_TRUE(server.ok());
    Home home;
    const std::string show = DemoShowCopy(home, "127.0.0.1");
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
    ChildProcess program(ProgramOnDisplay(display.name(), home, show));
    ASSERT_TRUE(program.Started());
    // The server answers while the program starts and runs; each wait
    // below is for what the program says or asks.
    const auto serveUntil = [&](const std::function<bool()>& done, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        auto nextPresence = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= nextPresence) {
                server.Announce();
                nextPresence += std::chrono::milliseconds(300);
            }
            server.Pump();
            program.WaitForTextMs("\x01", 5);
        }
        return done();
    };
    const auto said = [&](const std::string& text) {
        return [&program, text] { return program.Output().find(text) != std::string::npos; };
    };
    // The status requests the server got with these flags.
    const auto asked = [&](uint16_t flags) {
        int n = 0;
        for (const standin::Request& r : server.requests()) n += r.operation == 10 && r.flags == flags;
        return n;
    };
    ASSERT_TRUE(serveUntil(said("start-up complete"), 90)) << program.Output();
    EXPECT_TRUE(serveUntil(said("browser tile of 'Demo' has a live picture"), 60)) << program.Output();
    EXPECT_TRUE(serveUntil(said("browser tile of 'Demo Layer 1' has a live picture"), 60)) << program.Output();
    // The pictures came from the requests for the whole output's picture
    // and for the first layer's.
    EXPECT_GT(asked(0x4000), 0);
    EXPECT_GT(asked(0x8001) + asked(0x8401), 0);
    // The first layer's panel, shown at start, has its picture asked at
    // full size.
    EXPECT_TRUE(serveUntil(said("fixture panel of 'Demo Layer 1' shown"), 60)) << program.Output();
    EXPECT_TRUE(serveUntil([&] { return asked(0x8401) > 0; }, 60)) << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

}  // namespace
