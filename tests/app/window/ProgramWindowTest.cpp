// The program on a desktop: under a virtual X display it opens its main
// window on the demo show and sends the show's first DMX frame; an operator
// at the keyboard adds a server through the menu's "Add Server..." and the
// patch dialog, saves the show, and the new server's DMX leaves for it.

#include "../BlueprintShow.h"
#include "../NetDmxTestSupport.h"
#include "../ProgramTestSupport.h"
#include "ui/kit/LayoutCheck.h"
#include "ui/kit/UiTestKit.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace programtest;

namespace {

bool HaveDisplayTools(std::initializer_list<const char*> tools, std::string* missing) {
    for (const char* tool : tools)
        if (!netdmxtest::HaveProgram(tool)) {
            *missing = tool;
            return false;
        }
    return true;
}

// A test that needs display tools skips without them, except in CI, where
// scripts/setup.sh has installed them and their absence is a fault.
#define PX_NEED_DISPLAY_TOOLS(...)                                                            \
    do {                                                                                      \
        std::string missing_;                                                                 \
        if (!HaveDisplayTools({__VA_ARGS__}, &missing_)) {                                    \
            if (std::getenv("CI")) FAIL() << missing_ << " is installed by scripts/setup.sh"; \
            GTEST_SKIP() << "needs " << missing_ << " (installed by scripts/setup.sh)";       \
        }                                                                                     \
    } while (0)

// What xdotool printed, or its failure.
std::string Xdotool(const std::string& display, const std::string& what) {
    std::string said;
    const int status = XdoOn(display, what, &said);
    return status == 0 ? said : "xdotool failed (" + std::to_string(status) + "): " + said;
}

// The main window's frame as the X server has it ("x y w h"), or why not.
std::string ServerFrame(const std::string& display) {
    const std::string said = Xdotool(display, "search --sync --onlyvisible --name '^Demo' getwindowgeometry --shell %1");
    std::smatch at;
    if (!std::regex_search(said, at, std::regex("X=(-?[0-9]+)\\s+Y=(-?[0-9]+)\\s+WIDTH=([0-9]+)\\s+HEIGHT=([0-9]+)")))
        return "no geometry: " + said;
    return std::string(at[1]) + " " + std::string(at[2]) + " " + std::string(at[3]) + " " + std::string(at[4]);
}

// The operator's size and place for the main window (larger than its panes
// need) come back at the next start; a kept frame partly off the screen
// comes back whole on it.
TEST(ProgramWindow, TheMainWindowsFrameIsKeptAcrossRunsAndComesBackWholeOnTheScreen) {
    PX_NEED_DISPLAY_TOOLS("Xvfb", "xdotool");
    Home home;
    const std::string show = DemoShowCopy(home, "127.0.0.1");
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
    auto start = [&](netdmxtest::ChildProcess& program) {
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(program.WaitForText("start-up complete", 90)) << program.Output();
        ASSERT_TRUE(program.WaitForText("splash closed", 30)) << program.Output();
    };
    {
        netdmxtest::ChildProcess program(ProgramOnDisplay(display.name(), home, show));
        start(program);
        ASSERT_FALSE(HasFailure());
        const std::string moved = Xdotool(display.name(), "search --sync --onlyvisible --name '^Demo' windowsize --sync %1 "
                                                          "1300 860 windowmove --sync %1 60 50");
        ASSERT_EQ(moved.find("failed"), std::string::npos) << moved;
        ASSERT_TRUE(program.WaitForText("main window frame kept: 60 50 1300 860", 30)) << program.Output();
        EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
    }
    {
        netdmxtest::ChildProcess program(ProgramOnDisplay(display.name(), home, show));
        start(program);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(ServerFrame(display.name()), "60 50 1300 860") << program.Output();
        EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
    }
    // Kept where the screen (1600 by 1000) no longer reaches: the window
    // keeps its size and moves inside.
    WriteSettings(home, platform::PlDictionary::mutableDictionaryWith(
                            {{"NSWindow Frame Main Window", platform::PlString("1500 900 1300 860")}}));
    {
        netdmxtest::ChildProcess program(ProgramOnDisplay(display.name(), home, show));
        start(program);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(ServerFrame(display.name()), "300 140 1300 860") << program.Output();
        EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
    }
}

// On a laptop's screen and on a large one, under a window manager, the main
// window opens whole on the screen (its info bar with the time box and the
// transport included); a picture of each is kept for people to look at.
TEST(ProgramWindow, OnASmallAndALargeScreenTheMainWindowOpensWhollyOnIt) {
    PX_NEED_DISPLAY_TOOLS("Xvfb", "xdotool", "openbox", "xprop");
    const struct {
        int width, height;
    } screens[] = {{1280, 800}, {1920, 1080}};
    for (const auto& screen : screens) {
        const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height);
        SCOPED_TRACE(size);
        Home home;
        const std::string show = DemoShowCopy(home, "127.0.0.1");
        VirtualDisplay display(size);
        ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
        WindowManager wm(display.name(), home);
        ASSERT_TRUE(wm.ready()) << "openbox did not take the display\n" << wm.output();
        netdmxtest::ChildProcess program(ProgramOnDisplay(display.name(), home, show));
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(program.WaitForText("start-up complete", 90)) << program.Output();
        ASSERT_TRUE(program.WaitForText("splash closed", 30)) << program.Output();
        // The picture is taken once the window's content is on the display,
        // not the black of a window mapped but not yet painted.
        ASSERT_TRUE(program.WaitForText("main window drawn", 60)) << program.Output();
        // The window's place on the root window as the X server has it
        // (xwininfo's absolute corner: xdotool's counts a frame's offset twice).
        const std::string id = Xdotool(display.name(), "search --sync --onlyvisible --name '^Demo'");
        std::string frame;
        netdmxtest::RunCommand({"/bin/sh", "-c", "DISPLAY=" + display.name() + " xwininfo -id " +
                                                     id.substr(0, id.find('\n')) + " 2>&1"},
                               &frame);
        std::smatch m;
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(std::regex_search(frame, m, std::regex("Absolute upper-left X: +(-?[0-9]+)\\s+Absolute upper-left Y: "
                                                           "+(-?[0-9]+)[\\s\\S]*Width: ([0-9]+)\\s+Height: ([0-9]+)")))
            << frame;
        x = std::stoi(m[1]);
        y = std::stoi(m[2]);
        w = std::stoi(m[3]);
        h = std::stoi(m[4]);
        EXPECT_GE(x, 0) << frame;
        EXPECT_GE(y, 0) << frame;
        EXPECT_LE(x + w, screen.width) << frame;
        EXPECT_LE(y + h, screen.height) << "the info bar lies below the screen's edge: " << frame;
        const std::string picture = (home.root / "screen.png").string();
        netdmxtest::ChildProcess grab({"/usr/bin/env", "DISPLAY=" + display.name(),
                                       "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:strict_string_checks=0", PX_X11_GRAB,
                                       picture, "0", "0", "0", std::to_string(screen.width), std::to_string(screen.height)});
        ASSERT_TRUE(grab.Started());
        EXPECT_EQ(grab.Stop(0, 30), 0);
        const QImage image(QString::fromStdString(picture));
        ASSERT_FALSE(image.isNull()) << picture;
        // The window's content is in the picture: a window the X server has
        // mapped but the program has not painted shows the root's black.
        long black = 0, all = 0;
        for (int py = std::max(0, y); py < std::min(image.height(), y + h); py += 2)
            for (int px = std::max(0, x); px < std::min(image.width(), x + w); px += 2, ++all)
                if ((image.pixel(px, py) & 0xFFFFFF) == 0) ++black;
        EXPECT_LT(black * 4, all) << black << " of " << all << " points of the window are black";
        uitest::SaveScreenshot(image, "program_main_window_" + size);
        EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
    }
}

// The last match of a pattern in what the program said.
std::smatch LastSaid(const std::string& said, const std::regex& pattern) {
    std::smatch last;
    for (auto it = std::sregex_iterator(said.begin(), said.end(), pattern); it != std::sregex_iterator(); ++it) last = *it;
    return last;
}

// Under a window manager, the layer the browser shows at the start has its
// keyframe rows open on the timeline, its server's block with it, and its
// keyframe marks stand out on the screen from the dark row they sit on;
// choosing another fixture's tile in the browser opens that one's rows.
TEST(ProgramWindow, TheShownFixturesKeyframeRowsAreOpenAndTheirMarksStandOut) {
    PX_NEED_DISPLAY_TOOLS("Xvfb", "xdotool", "openbox", "xprop");
    Home home;
    const std::string show = DemoShowCopy(home, "127.0.0.1");
    VirtualDisplay display("1920x1080");
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
    WindowManager wm(display.name(), home);
    ASSERT_TRUE(wm.ready()) << "openbox did not take the display\n" << wm.output();
    netdmxtest::ChildProcess program(ProgramOnDisplay(display.name(), home, show));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("start-up complete", 90)) << program.Output();
    ASSERT_TRUE(program.WaitForText("keyframe rows of 'Demo Layer 1' opened for the selection", 30)) << program.Output();
    const std::string marksSaid = "keyframe marks of 'Demo Layer 1' drawn: ";
    ASSERT_TRUE(program.WaitForText(marksSaid, 30)) << "the open rows draw no marks\n" << program.Output();
    ASSERT_TRUE(program.WaitForText("main window drawn", 60)) << program.Output();
    ASSERT_TRUE(program.WaitForText("browser tiles on screen:", 30)) << program.Output();
    std::string said = program.Output();
    const std::smatch rows = LastSaid(said, std::regex("keyframe rows of 'Demo Layer 1' at ([0-9]+): ([^\n]*)"));
    ASSERT_FALSE(rows.empty()) << said;
    const int top = std::stoi(rows[1]);
    const std::smatch place = LastSaid(
        said, std::regex("timeline rows on screen at (-?[0-9]+),(-?[0-9]+), time axis at (-?[0-9]+), left ([0-9.]+) s, "
                         "([0-9.]+) px/s"));
    ASSERT_FALSE(place.empty()) << said;
    const int cornerY = std::stoi(place[2]), axis = std::stoi(place[3]);
    const double left = std::stod(place[4]), scale = std::stod(place[5]);
    // The demo's second keyframe (01:00:02), on the row the block names
    // first in its marks.
    const std::smatch mark = LastSaid(said, std::regex(marksSaid + "[^\n]*3602\\.000 s on rows ([0-9]+)"));
    ASSERT_FALSE(mark.empty()) << said;
    const int row = std::stoi(mark[1]);

    const std::string picture = (home.root / "screen.png").string();
    netdmxtest::ChildProcess grab({"/usr/bin/env", "DISPLAY=" + display.name(),
                                   "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:strict_string_checks=0", PX_X11_GRAB,
                                   picture, "0", "0", "0", "1920", "1080"});
    ASSERT_TRUE(grab.Started());
    EXPECT_EQ(grab.Stop(0, 30), 0);
    const QImage image(QString::fromStdString(picture));
    ASSERT_FALSE(image.isNull()) << picture;
    // The window alone, as the README shows it.
    const std::string id = Xdotool(display.name(), "search --sync --onlyvisible --name '^Demo'");
    std::string frame;
    netdmxtest::RunCommand(
        {"/bin/sh", "-c", "DISPLAY=" + display.name() + " xwininfo -id " + id.substr(0, id.find('\n')) + " 2>&1"}, &frame);
    std::smatch at;
    ASSERT_TRUE(std::regex_search(frame, at, std::regex("Absolute upper-left X: +(-?[0-9]+)\\s+Absolute upper-left Y: "
                                                        "+(-?[0-9]+)[\\s\\S]*Width: ([0-9]+)\\s+Height: ([0-9]+)")))
        << frame;
    const QRect window(std::stoi(at[1]), std::stoi(at[2]), std::stoi(at[3]), std::stoi(at[4]));
    uitest::SaveScreenshot(image.copy(window.intersected(image.rect())), "program_timeline_shown_layer_rows_open");
    // The mark is centred a pixel right of its time, on its row's middle;
    // the row's own colour lies 30 pixels further right, between marks.
    const int x = axis + static_cast<int>((3602 - left) * scale) + 2;
    const int y = cornerY + top + 25 * row + 12;
    ASSERT_TRUE(image.rect().contains(x + 30, y)) << x << "," << y;
    const QColor background = uitest::PixelAt(image, x + 30, y);
    double best = 1;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) best = std::max(best, uitest::ContrastRatio(uitest::PixelAt(image, x + dx, y + dy), background));
    EXPECT_GE(best, 3.0) << "no mark stands out at " << x << "," << y << " on " << background.name().toStdString();
    EXPECT_LT(background.lightness(), 80) << "the rows are dark";

    // Another tile of the browser: its fixture's rows open.
    const std::smatch tiles = LastSaid(said, std::regex("browser tiles on screen:[^\n]*; layers((?: -?[0-9]+,-?[0-9]+)+)"));
    ASSERT_FALSE(tiles.empty()) << said;
    std::vector<QPoint> layerTiles;
    const std::string list = tiles[1];
    const std::regex point("(-?[0-9]+),(-?[0-9]+)");
    for (auto p = std::sregex_iterator(list.begin(), list.end(), point); p != std::sregex_iterator(); ++p)
        layerTiles.emplace_back(std::stoi((*p)[1]), std::stoi((*p)[2]));
    const int opened = program.Count("opened for the selection");
    for (std::size_t t = 0; t < layerTiles.size() && program.Count("opened for the selection") == opened; ++t) {
        EXPECT_EQ(Xdotool(display.name(), "mousemove " + std::to_string(layerTiles[t].x()) + " " +
                                              std::to_string(layerTiles[t].y()) + " click 1")
                      .find("failed"),
                  std::string::npos);
        for (int i = 0; i < 30 && program.Count("opened for the selection") == opened; ++i) program.WaitForTextMs("\x01", 100);
    }
    said = program.Output();
    const std::smatch other = LastSaid(said, std::regex("keyframe rows of '([^']+)' opened for the selection"));
    ASSERT_FALSE(other.empty());
    const std::string opener = other[1];
    EXPECT_NE(opener, "Demo Layer 1") << "no other tile's fixture had its rows opened\n" << said;
    // Its rows are drawn on the screen where the column's upright name
    // stood: the first row's group triangle, in the text colour, just
    // right of the turned name's strip.
    const std::string openerRows = "keyframe rows of '" + opener + "' at ";
    ASSERT_TRUE(program.WaitForText(openerRows, 30)) << program.Output();
    // How many pixels just right of a turned name's strip (20 to 34 points
    // on from `at`, on its row) are lit in a grab of the whole screen.
    const auto LitRightOf = [&](QPoint at) {
        netdmxtest::ChildProcess shot({"/usr/bin/env", "DISPLAY=" + display.name(),
                                       "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:strict_string_checks=0", PX_X11_GRAB,
                                       picture, "0", "0", "0", "1920", "1080"});
        EXPECT_TRUE(shot.Started());
        EXPECT_EQ(shot.Stop(0, 30), 0);
        const QImage screen(QString::fromStdString(picture));
        EXPECT_FALSE(screen.isNull());
        int lit = 0;
        for (int px = at.x() + 20; px < at.x() + 34; ++px)
            if (screen.rect().contains(px, at.y()) && uitest::PixelAt(screen, px, at.y()).lightness() > 120) ++lit;
        return lit;
    };
    bool drawn = false;
    std::string where;
    for (int attempt = 0; attempt < 20 && !drawn; ++attempt) {
        said = program.Output();
        const std::smatch openerAt = LastSaid(said, std::regex(openerRows + "([0-9]+): "));
        const std::smatch now = LastSaid(said, std::regex("timeline rows on screen at (-?[0-9]+),(-?[0-9]+), "));
        ASSERT_FALSE(openerAt.empty() || now.empty()) << said;
        const int cx = std::stoi(now[1]), cy = std::stoi(now[2]) + std::stoi(openerAt[1]) + 12;
        drawn = LitRightOf(QPoint(cx, cy)) > 2;
        ASSERT_FALSE(HasFailure());
        where = std::to_string(cx + 20) + "," + std::to_string(cy);
        if (!drawn) program.WaitForTextMs("\x01", 100);
    }
    EXPECT_TRUE(drawn) << "the opened rows of " << opener << " are not on the screen at " << where;
    // Closed and opened again by hand, from its name strip: the column is
    // drawn again whole, its rows in place of the upright name.
    said = program.Output();
    const std::smatch openerAt = LastSaid(said, std::regex(openerRows + "([0-9]+): "));
    const std::smatch now = LastSaid(said, std::regex("timeline rows on screen at (-?[0-9]+),(-?[0-9]+), "));
    ASSERT_FALSE(openerAt.empty() || now.empty()) << said;
    const QPoint strip(std::stoi(now[1]), std::stoi(now[2]) + std::stoi(openerAt[1]) + 12);
    const std::string closed = "keyframe block of '" + opener + "' closed", reopened = "keyframe block of '" + opener + "' opened";
    const int opens = program.Count(reopened);
    EXPECT_EQ(Xdotool(display.name(), "mousemove " + std::to_string(strip.x() + 8) + " " + std::to_string(strip.y()) +
                                          " click 1").find("failed"),
              std::string::npos);
    ASSERT_TRUE(program.WaitForText(closed, 20)) << program.Output();
    EXPECT_EQ(Xdotool(display.name(), "mousemove " + std::to_string(strip.x() + 120) + " " + std::to_string(strip.y()) +
                                          " click 1 mousemove 1500 900").find("failed"),
              std::string::npos);
    for (int i = 0; i < 100 && program.Count(reopened) == opens; ++i) program.WaitForTextMs("\x01", 100);
    ASSERT_GT(program.Count(reopened), opens) << program.Output();
    drawn = false;
    for (int attempt = 0; attempt < 20 && !drawn; ++attempt) {
        drawn = LitRightOf(strip) > 2;
        ASSERT_FALSE(HasFailure());
        if (!drawn) program.WaitForTextMs("\x01", 100);
    }
    EXPECT_TRUE(drawn) << "opened again by hand, the rows of " << opener << " are not on the screen";
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

// A script that drives the window by pointer reads where the panel's
// opacity field, the timeline's rows and the browser's tiles are from the
// log: the window moved, each of those lines comes again, moved with it.
TEST(ProgramWindow, MovingTheWindowMovesThePlacesItLogsForPointerScripts) {
    PX_NEED_DISPLAY_TOOLS("Xvfb", "xdotool");
    Home home;
    const std::string show = DemoShowCopy(home, "127.0.0.1");
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
    netdmxtest::ChildProcess program(ProgramOnDisplay(display.name(), home, show));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("start-up complete", 90)) << program.Output();
    ASSERT_TRUE(program.WaitForText("main window drawn", 60)) << program.Output();
    const struct {
        const char* what;
        std::regex line;
    } places[] = {
        {"the opacity field", std::regex("fixture panel of 'Demo Layer 1' shown, opacity field at (-?[0-9]+),(-?[0-9]+)")},
        {"the panel's picture", std::regex("fixture panel of 'Demo Layer 1' shown, [^\n]*, picture at (-?[0-9]+),(-?[0-9]+)")},
        {"the timeline's rows", std::regex("timeline rows on screen at (-?[0-9]+),(-?[0-9]+), ")},
        {"the first server tile", std::regex("browser tiles on screen: servers (-?[0-9]+),(-?[0-9]+)")},
    };
    const auto where = [&](const std::regex& line) -> std::optional<QPoint> {
        const std::string said = program.Output();
        const std::smatch m = LastSaid(said, line);
        if (m.empty()) return std::nullopt;
        return QPoint(std::stoi(m[1]), std::stoi(m[2]));
    };
    std::vector<QPoint> before;
    for (const auto& p : places) {
        for (int i = 0; i < 300 && !where(p.line); ++i) program.WaitForTextMs("\x01", 100);
        const std::optional<QPoint> at = where(p.line);
        ASSERT_TRUE(at) << p.what << " was never logged\n" << program.Output();
        before.push_back(*at);
    }
    const std::string frame = ServerFrame(display.name());
    std::istringstream corner(frame);
    int x = 0, y = 0;
    ASSERT_TRUE(corner >> x >> y) << frame;
    const QPoint by(37, 23);
    const std::string moved = Xdotool(display.name(), "search --sync --onlyvisible --name '^Demo' windowmove --sync %1 " +
                                                          std::to_string(x + by.x()) + " " + std::to_string(y + by.y()));
    ASSERT_EQ(moved.find("failed"), std::string::npos) << moved;
    for (std::size_t i = 0; i < std::size(places); ++i) {
        SCOPED_TRACE(places[i].what);
        const QPoint wanted = before[i] + by;
        for (int t = 0; t < 300 && where(places[i].line) != wanted; ++t) program.WaitForTextMs("\x01", 100);
        const std::optional<QPoint> now = where(places[i].line);
        ASSERT_TRUE(now);
        EXPECT_EQ(*now, wanted) << "logged at " << now->x() << "," << now->y() << ", was " << before[i].x() << ","
                                << before[i].y() << "; the window moved from " << frame << " to "
                                << ServerFrame(display.name());
    }
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

// The program on a 1280x800 display under openbox, with the layout probe
// reporting the paints of one kind of widget, its main window drawn.
// A show of two universes whose every parameter ramps (20 s ramps over two
// minutes), written in the home, with the program on its own clock there.
std::string WriteRampingShow(const Home& home) {
    blueprintshow::ShowSpec spec;
    spec.universes = 2;
    spec.motion = blueprintshow::Motion::Ramp;
    spec.seconds = 120;
    spec.rampSeconds = 20;
    blueprintshow::Rig rig;
    const platform::PlDictionary data = rig.Compose(spec);
    WriteSettings(home, platform::PlDictionary::mutableDictionaryWith({{"tc_interface", platform::PlString("Local")}}));
    return WriteShow(home, platform::PlDictionary::mutableDictionaryWith({{"Data", data}}), "Ramps.pexashow");
}

class ProbedProgram {
public:
    ProbedProgram(const Home& home, const std::string& show, const std::string& painted)
        : display_("1280x800"), painted_(painted) {
        if (display_.name().empty()) {
            failure_ = "the virtual display did not start";
            return;
        }
        wm_ = std::make_unique<WindowManager>(display_.name(), home);
        if (!wm_->ready()) {
            failure_ = "openbox did not take the display\n" + wm_->output();
            return;
        }
        std::vector<std::string> argv = ProgramOnDisplay(display_.name(), home, show);
        argv.insert(argv.begin() + 1, {"QT_PLUGIN_PATH=" PX_LAYOUT_PROBE_PLUGINS, "QT_QPA_GENERIC_PLUGINS=pxlayoutprobe",
                                       "PX_LAYOUT_PROBE_PAINTS=" + painted});
        program_ = std::make_unique<netdmxtest::ChildProcess>(argv);
        if (!program_->Started())
            failure_ = "the program did not start";
        else if (!program_->WaitForText("start-up complete", 90) || !program_->WaitForText("main window drawn", 60))
            failure_ = program_->Output();
    }
    // Empty once the main window is drawn; else what went wrong.
    const std::string& failure() const { return failure_; }
    netdmxtest::ChildProcess& program() { return *program_; }
    const std::string& display() const { return display_.name(); }
    // Once the probed part is first painted, presses play (the program's
    // play signal) and answers the paints counted before it; -1 when the
    // part was never painted.
    int playOncePainted() {
        if (!program_->WaitForText("layout probe paint 1: " + painted_, 60)) return -1;
        const int before = program_->Count("layout probe paint ");
        kill(program_->pid(), SIGUSR2);
        return before;
    }

private:
    VirtualDisplay display_;
    std::string painted_;
    std::unique_ptr<WindowManager> wm_;
    std::unique_ptr<netdmxtest::ChildProcess> program_;
    std::string failure_;
};

// Playing, the timeline's rows stand under a moving playhead: once they are
// drawn, each display tick repaints only the playhead's strips, although
// the rows are taller than the part of them in view.
TEST(ProgramWindow, PlayingTheTimelineRepaintsOnlyThePlayheadsStrips) {
    PX_NEED_DISPLAY_TOOLS("Xvfb", "openbox");
    Home home;
    const std::string show = DemoShowCopy(home, "127.0.0.1");
    // The program's own timecode, so that the play key plays.
    WriteSettings(home, platform::PlDictionary::mutableDictionaryWith({{"tc_interface", platform::PlString("Local")}}));
    ProbedProgram probed(home, show, "FixtureGLView");
    ASSERT_EQ(probed.failure(), "");
    netdmxtest::ChildProcess& program = probed.program();
    const int before = probed.playOncePainted();
    ASSERT_GE(before, 0) << "the timeline was not painted\n" << program.Output();
    // The first paints after the start may draw the rows whole; the rest
    // are the playhead's strips.
    const std::string last = "layout probe paint " + std::to_string(before + 60) + ":";
    ASSERT_TRUE(program.WaitForText(last, 60)) << "the playing timeline was not painted\n" << program.Output();
    const std::string said = program.Output();
    const std::regex paint("layout probe paint ([0-9]+): FixtureGLView ([0-9]+)x([0-9]+) at -?[0-9]+,-?[0-9]+ of "
                           "([0-9]+)x([0-9]+), in view ([0-9]+)x([0-9]+)");
    int checked = 0, partlyInView = 0;
    for (auto it = std::sregex_iterator(said.begin(), said.end(), paint); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const int n = std::stoi(m[1]);
        if (n <= before + 20 || n > before + 60) continue;
        ++checked;
        if (std::stoi(m[7]) < std::stoi(m[5])) ++partlyInView;
        EXPECT_LE(std::stoi(m[2]), 12) << "paint " << n << " is " << m[2] << " pixels wide: " << m.str();
    }
    EXPECT_EQ(checked, 40);
    EXPECT_GT(partlyInView, 0) << "the rows were wholly in view: the test shows nothing of a scrolled timeline";
    EXPECT_EQ(program.Stop(SIGTERM, 60), 0) << program.Output();
}

// A show whose every parameter ramps, playing: the panel of the shown layer
// in the main window draws its moving values on the screen as they move,
// each time only the part with the values (not the names beside them).
TEST(ProgramWindow, PlayingAShowRepaintsTheMovingValuesOfTheShownPanel) {
    PX_NEED_DISPLAY_TOOLS("Xvfb", "openbox");
    Home home;
    const std::string show = WriteRampingShow(home);
    ProbedProgram probed(home, show, "editors::ValueTab");
    ASSERT_EQ(probed.failure(), "");
    netdmxtest::ChildProcess& program = probed.program();
    const int before = probed.playOncePainted();
    ASSERT_GE(before, 0) << "no panel was shown\n" << program.Output();
    const std::string last = "layout probe paint " + std::to_string(before + 30) + ":";
    ASSERT_TRUE(program.WaitForText(last, 60)) << "the panel's moving values were not drawn\n" << program.Output();
    const std::string said = program.Output();
    const std::regex paint("layout probe paint ([0-9]+): editors::ValueTab ([0-9]+)x([0-9]+) at (-?[0-9]+),(-?[0-9]+) "
                           "of ([0-9]+)x([0-9]+)");
    int checked = 0;
    for (auto it = std::sregex_iterator(said.begin(), said.end(), paint); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const int n = std::stoi(m[1]);
        if (n <= before + 10 || n > before + 30) continue;
        ++checked;
        // The values' column, right of the rows' names: the names stay.
        EXPECT_GT(std::stoi(m[4]), 0) << "paint " << n << " reaches the names: " << m.str();
        EXPECT_LT(std::stoi(m[2]), std::stoi(m[6])) << "paint " << n << " is the whole panel: " << m.str();
    }
    EXPECT_EQ(checked, 20);
    EXPECT_EQ(program.Stop(SIGTERM, 60), 0) << program.Output();
}

namespace {

// The part of the screen a probed paint covered, as the X server shows it.
QImage ScreenPart(const std::string& display, const Home& home, const QRect& part, const std::string& name) {
    const std::string picture = (home.root / (name + ".png")).string();
    netdmxtest::ChildProcess grab({"/usr/bin/env", "DISPLAY=" + display,
                                   "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:strict_string_checks=0", PX_X11_GRAB,
                                   picture, "0", std::to_string(part.x()), std::to_string(part.y()),
                                   std::to_string(part.width()), std::to_string(part.height())});
    if (!grab.Started() || grab.Stop(0, 30) != 0) return {};
    return QImage(QString::fromStdString(picture)).convertToFormat(QImage::Format_RGB32);
}

} // namespace

// A show whose every parameter ramps, playing: what the panel draws for its
// moving values reaches the screen, paint after paint, not only the first
// drawing of the window.
TEST(ProgramWindow, PlayingAShowTheScreenShowsThePanelsMovingValuesAsTheyAreDrawn) {
    PX_NEED_DISPLAY_TOOLS("Xvfb", "openbox");
    Home home;
    const std::string show = WriteRampingShow(home);
    ProbedProgram probed(home, show, "editors::ValueTab");
    ASSERT_EQ(probed.failure(), "");
    netdmxtest::ChildProcess& program = probed.program();
    const int before = probed.playOncePainted();
    ASSERT_GE(before, 0) << "no panel was shown\n" << program.Output();
    const std::regex paint("layout probe paint ([0-9]+): editors::ValueTab ([0-9]+)x([0-9]+) at [^\n]*, on screen at "
                           "(-?[0-9]+),(-?[0-9]+)");
    // The part the tenth paint of the playing show covered; past the
    // first paints, which may draw the panel whole.
    const std::string tenth = "layout probe paint " + std::to_string(before + 10) + ":";
    ASSERT_TRUE(program.WaitForText(tenth, 60)) << "the panel's moving values were not drawn\n" << program.Output();
    QRect part;
    const std::string said = program.Output();
    for (auto it = std::sregex_iterator(said.begin(), said.end(), paint); it != std::sregex_iterator(); ++it)
        if (std::stoi((*it)[1]) == before + 10)
            part = QRect(std::stoi((*it)[4]), std::stoi((*it)[5]), std::stoi((*it)[2]), std::stoi((*it)[3]));
    ASSERT_FALSE(part.isEmpty()) << said;
    part &= QRect(0, 0, 1280, 800);
    ASSERT_FALSE(part.isEmpty()) << "the paint lies off the screen\n" << said;
    // Three shots, each after another 20 paints: the values ramp over 20 s,
    // so what stands for a third of a second on the screen moved on.
    std::vector<QImage> shots;
    for (int k = 1; k <= 3; ++k) {
        const std::string next = "layout probe paint " + std::to_string(program.Count("layout probe paint ") + 20) + ":";
        ASSERT_TRUE(program.WaitForText(next, 60)) << "the panel stopped drawing\n" << program.Output();
        shots.push_back(ScreenPart(probed.display(), home, part, "panel" + std::to_string(k)));
        ASSERT_FALSE(shots.back().isNull()) << "no picture of the screen";
    }
    for (size_t k = 1; k < shots.size(); ++k) {
        const QImage& a = shots[k - 1];
        const QImage& b = shots[k];
        ASSERT_EQ(a.size(), b.size());
        int changed = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) changed += a.pixel(x, y) != b.pixel(x, y);
        EXPECT_GT(changed, 0) << "shot " << k + 1 << " of the playing panel's values (" << part.width() << "x"
                              << part.height() << " at " << part.x() << "," << part.y()
                              << ") shows what shot " << k << " showed";
    }
    EXPECT_EQ(program.Stop(SIGTERM, 60), 0) << program.Output();
}

TEST(ProgramWindow, OnADisplayTheMainWindowOpensOnTheDemoShowAndTheFirstDmxFrameLeaves) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_DISPLAY_TOOLS("Xvfb");
    // The show's server sits on this machine: its Art-Net arrives here.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in local = netdmxtest::Address(0x7F000001, 6454);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << std::strerror(errno);

    Home home;
    const std::string show = DemoShowCopy(home, "127.0.0.1");
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
    netdmxtest::ChildProcess program(ProgramOnDisplay(display.name(), home, show));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("splash shown", 90)) << program.Output();
    ASSERT_TRUE(program.WaitForText("main window shown", 90)) << program.Output();
    ASSERT_TRUE(program.WaitForText("start-up complete", 60)) << program.Output();
    // The splash goes once start-up is complete.
    EXPECT_TRUE(program.WaitForText("splash closed", 30)) << program.Output();
    EXPECT_TRUE(program.WaitForText("window title: Demo", 30)) << program.Output();

    bool dmx = false;
    for (int i = 0; i < 100 && !dmx; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        unsigned char buffer[1024];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // An ArtDmx packet: the id, then OpDmx (0x5000, low byte first).
        dmx = n > 18 && std::memcmp(buffer, "Art-Net\0", 8) == 0 && buffer[8] == 0x00 && buffer[9] == 0x50;
    }
    close(fd);
    EXPECT_TRUE(dmx) << "no ArtDmx frame reached 127.0.0.1:6454\n" << program.Output();

    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

// Runs one xdotool command on the display to its end; its exit status.
int XdoTool(const VirtualDisplay& display, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"/usr/bin/env", "DISPLAY=" + display.name(), "xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess tool(argv);
    return tool.Started() ? tool.Stop(0, 30) : -1;
}

TEST(ProgramWindow, AServerAddedAtTheKeyboardIsSavedWithTheShowAndItsDmxLeavesForIt) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_DISPLAY_TOOLS("Xvfb", "xdotool");
    // The new server sits on another loopback address: its Art-Net arrives here.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at = netdmxtest::Address(0x7F000002, 6454);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0) << std::strerror(errno);

    Home home;
    const std::string show = DemoShowCopy(home, "127.0.0.1");
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
    netdmxtest::ChildProcess program(ProgramOnDisplay(display.name(), home, show));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("start-up complete", 90)) << program.Output();
    ASSERT_TRUE(program.WaitForText("window title: Demo", 30)) << program.Output();

    // "Add Server..." from the main window's keyboard opens the dialog.
    std::string said;
    ASSERT_EQ(FocusWindowOn(display.name(), "^Demo", &said), 0) << said << program.Output();
    ASSERT_EQ(XdoTool(display, {"key", "--clearmodifiers", "ctrl+shift+a"}), 0);
    ASSERT_EQ(FocusWindowOn(display.name(), "^Add Fixture$", &said), 0) << said << program.Output();
    // The proposed name has the keyboard: on to the address, over the
    // kind and the protocol; then the universe; then two layers; Return adds.
    ASSERT_EQ(XdoTool(display, {"key", "Tab", "Tab", "Tab", "ctrl+a"}), 0);
    ASSERT_EQ(XdoTool(display, {"type", "127.0.0.2"}), 0);
    ASSERT_EQ(XdoTool(display, {"key", "Tab", "ctrl+a"}), 0);
    ASSERT_EQ(XdoTool(display, {"type", "9"}), 0);
    ASSERT_EQ(XdoTool(display, {"key", "Tab", "Tab", "Tab", "Down", "Down", "Return"}), 0);
    ASSERT_TRUE(program.WaitForText("': IP:127.0.0.2, Univ 9, Chan 1", 30)) << program.Output();
    const std::string& out = program.Output();
    const auto line = out.find("': IP:127.0.0.2, Univ 9, Chan 1");
    const auto open = out.rfind("selected 1 = '", line);
    ASSERT_NE(open, std::string::npos) << out;
    const std::string name = out.substr(open + 14, line - open - 14);
    ASSERT_TRUE(program.WaitForText("Adding PExaV3 fixture '" + name + " Layer 2'", 30)) << program.Output();

    // The new server's DMX leaves for its address, on its universe.
    bool dmx = false;
    for (int i = 0; i < 100 && !dmx; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        unsigned char buffer[1024];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        dmx = n > 18 && std::memcmp(buffer, "Art-Net\0", 8) == 0 && buffer[8] == 0x00 && buffer[9] == 0x50 &&
              buffer[14] == 9 && buffer[15] == 0;
    }
    close(fd);
    EXPECT_TRUE(dmx) << "no ArtDmx frame of universe 9 reached 127.0.0.2:6454\n" << program.Output();

    // The operator saves the show from the main window.
    ASSERT_EQ(FocusWindowOn(display.name(), "^Demo", &said), 0) << said << program.Output();
    ASSERT_EQ(XdoTool(display, {"key", "--clearmodifiers", "ctrl+s"}), 0);
    ASSERT_TRUE(program.WaitForText("Success writing to show file", 30)) << program.Output();
    std::string error;
    const platform::PlDictionary saved = ReadShowFile(show, &error);
    ASSERT_FALSE(saved.isNil()) << error;
    const platform::PlDictionary server = saved.dictionaryForKey("DataByFixtureName").dictionaryForKey(name);
    ASSERT_FALSE(server.isNil()) << name << " is in the saved show";
    EXPECT_EQ(server.dictionaryForKey("Location").stringForKey("IP_addr").str(), "127.0.0.2");
    EXPECT_EQ(server.dictionaryForKey("Location").intForKey("Universe"), 9);

    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

} // namespace

namespace {

// A show of a newer version asks on screen what to do; a termination
// request that comes while the question is up still ends the program, with
// the refusal's status.
TEST(ProgramWindow, ATerminationRequestEndsTheProgramWhileAnAlertIsOnScreen) {
    PX_NEED_DISPLAY_TOOLS("Xvfb", "xdotool");
    Home home;
    platform::PlDictionary show = DemoShow();
    show.dictionaryForKey("Data").setObject(platform::PlNumber::numberWithInt(4201), "kPxProfilesVersion");
    const std::string path = WriteShow(home, show, "Newer.pexashow");
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
    netdmxtest::ChildProcess program(ProgramOnDisplay(display.name(), home, path));
    ASSERT_TRUE(program.Started());
    // The X server has the alert's window mapped.
    std::string found;
    const int searched = netdmxtest::RunCommand(
        {"/bin/sh", "-c",
         "DISPLAY=" + display.name() + " timeout 120 xdotool search --sync --onlyvisible --name 'Show Data Cannot Be Read'"},
        &found);
    ASSERT_EQ(searched, 0) << found << "\n" << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 60), 1) << program.Output();
    EXPECT_NE(program.Output().find("termination requested"), std::string::npos) << program.Output();
    EXPECT_NE(program.Output().find("helmar: the show '" + path + "' was made by a newer version"), std::string::npos)
        << program.Output();
}

} // namespace
