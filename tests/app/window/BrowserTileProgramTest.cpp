// The browser strip's tiles in the real program on a virtual display: the
// demo server, which no server answers, shows its status text in amber in
// the band over its thumbnail and, selected as it is at start, the fix
// button; the picture of the tile is kept for people to look at.

#include "../NetDmxTestSupport.h"
#include "../ProgramTestSupport.h"
#include "control/osc/OscToolCheck.h"
#include "foundation/colors/VNSColorCategory.h"
#include "ui/draw/Drawing.h"
#include "ui/kit/UiTestKit.h"

#include <QImage>

#include <gtest/gtest.h>

#include <csignal>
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

}  // namespace
