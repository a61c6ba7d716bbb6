// The real program on a virtual display with a scene-mode show: scenes
// clicked on the timeline's scene row or in the scene table and struck with
// the delete keys leave the timeline (Ctrl) or the show (Shift), and the
// saved show says so.

#include "PxToolCheck.h"
#include "SceneShowSupport.h"
#include "app/ProgramTestSupport.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/draw/Drawing.h"
#include "ui/kit/UiTestKit.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

using namespace netdmxtest;
using namespace programtest;
using platform::PlString;

namespace {

void Xdotool(const std::string& screen, const std::string& what) {
    const std::string command = "DISPLAY=" + screen + " xdotool " + what + " 2>&1";
    std::FILE* pointer = ::popen(command.c_str(), "r");
    ASSERT_NE(pointer, nullptr);
    char line[256];
    std::string said;
    while (std::fgets(line, sizeof line, pointer)) said += line;
    ASSERT_EQ(::pclose(pointer), 0) << said;
}

void Focus(const std::string& screen, const std::string& pattern) {
    std::string said;
    ASSERT_EQ(FocusWindowOn(screen, pattern, &said), 0) << said;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The program on a display of its own with the scene-mode show.
struct SceneModeProgram {
    explicit SceneModeProgram(const platform::PlDictionary& settings = platform::PlDictionary(),
                              const std::function<void(platform::PlDictionary&)>& editShow = {}) {
        display = std::make_unique<VirtualDisplay>();
        screen = display->name();
        if (screen.empty()) {
            ADD_FAILURE() << "the virtual display did not start";
            return;
        }
        if (!settings.isNil()) WriteSettings(home, settings);
        platform::PlDictionary data = scenetest::SceneShow();
        if (editShow) editShow(data);
        show = WriteShow(home, platform::PlDictionary::mutableDictionaryWith({{"Data", data}}), "Scenes.pexashow");
        Launch();
    }
    // The program (again) on the same home, display and show.
    void Launch() {
        program = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/env", "HOME=" + home.root.string(), "XDG_DATA_HOME=" + (home.root / "data").string(),
            "XDG_CONFIG_HOME=" + (home.root / "config").string(), "XDG_STATE_HOME=" + (home.root / "state").string(),
            "XDG_CACHE_HOME=" + (home.root / "cache").string(), "DISPLAY=" + screen, "QT_QPA_PLATFORM=xcb",
            // The X keyboard library hands strndup a buffer without a terminator.
            "ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=0", PX_HELMAR_BINARY, "-x",
            "-noprompt", show});
        ready = program->Started() && program->WaitForText("start-up complete", 90) &&
                program->WaitForText("scene list shown in the main window", 30);
        EXPECT_TRUE(ready) << program->Output();
    }
    ~SceneModeProgram() {
        if (program) program->Stop(SIGTERM, 30);
        display.reset();
    }
    // Where the timeline's rows are once the window has the size scene mode
    // asks: a window opened on a new home grows to the mode's smallest size
    // after its first layout, the upper half with it, and the rows move down
    // to the timeline's row at the bottom (the window's frame is kept then).
    // The numbers of the latest place logged after that, by a pattern.
    std::smatch RowsPlace(const std::string& pattern) {
        EXPECT_TRUE(program->WaitForText("timeline rows on screen at", 30)) << program->Output();
        EXPECT_TRUE(program->WaitForText("main window frame kept", 30)) << program->Output();
        for (int i = 0; i < 100; ++i) {
            const std::string out = program->Output();
            if (out.find("timeline rows on screen at", out.rfind("main window frame kept")) != std::string::npos) break;
            program->WaitForTextMs("\x01", 100);
        }
        return Said(pattern);
    }
    // The numbers of the latest log line the program wrote, by a pattern.
    std::smatch Said(const std::string& pattern) {
        said = program->Output();
        std::smatch at = LastMatch(said, std::regex(pattern));
        EXPECT_FALSE(at.empty()) << said;
        return at;
    }
    void ClickThenKey(QPoint where, const std::string& key) {
        Xdotool(screen, "mousemove " + std::to_string(where.x()) + " " + std::to_string(where.y()) + " click 1");
        Xdotool(screen, "key " + key);
    }
    // Saves until the saved show passes the check (the keys reach the
    // program in their own time); answers the last saved show data.
    platform::PlDictionary SaveUntil(const std::function<bool(const platform::PlDictionary&)>& done) {
        platform::PlDictionary saved;
        for (int attempt = 0; attempt < 20; ++attempt) {
            const std::size_t before = Count(program->Output(), "Success writing to show file");
            EXPECT_EQ(kill(program->pid(), SIGUSR1), 0);
            for (int i = 0; i < 300 && Count(program->Output(), "Success writing to show file") == before; ++i)
                program->WaitForTextMs("\x01", 100);
            std::string error;
            saved = ReadShowFile(show, &error);
            EXPECT_FALSE(saved.isNil()) << error;
            if (saved.isNil() || done(saved)) break;
            program->WaitForTextMs("\x01", 250);
        }
        return saved;
    }

    Home home;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<ChildProcess> program;
    std::string screen, show, said;
    bool ready = false;
};

// OSC on: its menu commands fire the menu bar's items by their titles.
void WithOsc(platform::PlDictionary& data) {
    data.setObject(platform::PlDictionary::mutableDictionaryWith(
                       {{"kOscEnabledKey", platform::PlNumber::numberWithBool(true)},
                        {"kOscInputPortKey", platform::PlNumber::numberWithInt(9000)}}),
                   "kOscPrefsKey");
}

// One answer to the quit question asked after a scene was stored into a
// saved show: the keys that give it, and what the file and the next start
// then hold.
struct StoreAnswer {
    const char* name;
    const char* keys;
    bool ends;
    bool fileHasTheScene;
    bool nextStartHasTheScene;
};

std::ostream& operator<<(std::ostream& out, const StoreAnswer& answer) { return out << answer.name; }

class SceneStoreOnQuit : public ::testing::TestWithParam<StoreAnswer> {
protected:
    static std::size_t ScenesIn(const platform::PlDictionary& show) { return show.dictionaryForKey("ScenesMain").count(); }
    static std::size_t ScenesOnDisk(const std::string& path) {
        std::string error;
        const platform::PlDictionary saved = ReadShowFile(path, &error);
        EXPECT_FALSE(saved.isNil()) << error;
        return ScenesIn(saved);
    }
    // Ctrl+Q from the main window, then the answer's keys to the question.
    static void AskToQuit(SceneModeProgram& p, const std::string& keys) {
        const std::size_t asked = Count(p.program->Output(), "alert \"Quit?\"");
        Focus(p.screen, "^Scenes");
        Xdotool(p.screen, "key --clearmodifiers ctrl+q");
        for (int i = 0; i < 300 && Count(p.program->Output(), "alert \"Quit?\"") == asked; ++i)
            p.program->WaitForTextMs("\x01", 100);
        ASSERT_GT(Count(p.program->Output(), "alert \"Quit?\""), asked) << "no question\n" << p.program->Output();
        Focus(p.screen, "^Quit.$");
        Xdotool(p.screen, "key " + keys);
    }
    // The menu's "Add Scene at Play Head" by its OSC form. The show has a
    // scene at the resting playhead, so the program asks first; its default
    // button places the new scene after that one.
    static void AddSceneAtPlayHead(SceneModeProgram& p) {
        const std::string asked = "alert \"Duplicate Timecode\"";
        const std::string done = "triggered menu item 'Add Scene at Play Head'";
        const std::size_t before = Count(p.program->Output(), asked);
        for (int attempt = 0; attempt < 50 && Count(p.program->Output(), asked) == before; ++attempt) {
            ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/menu/addsceneatplayhead", "i", "1"}), 0);
            for (int i = 0; i < 20 && Count(p.program->Output(), asked) == before; ++i)
                p.program->WaitForTextMs("\x01", 100);
        }
        ASSERT_GT(Count(p.program->Output(), asked), before) << p.program->Output();
        Focus(p.screen, "^Duplicate Timecode$");
        Xdotool(p.screen, "key Return");
        ASSERT_TRUE(p.program->WaitForText(done, 30)) << p.program->Output();
    }
};

// A scene stored into a saved show leaves it unsaved: Ctrl+Q asks, and each
// answer does to the file and the next start what it says.
TEST_P(SceneStoreOnQuit, TheAnswerDoesWhatItSays) {
    for (const char* tool : {"Xvfb", "xdotool", "oscsend"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    const StoreAnswer& answer = GetParam();
    SceneModeProgram p({}, WithOsc);
    ASSERT_TRUE(p.ready);
    ASSERT_TRUE(p.program->WaitForText("OSC listening on 127.0.0.1:9000", 60)) << p.program->Output();
    const std::size_t original = ScenesIn(p.SaveUntil([](const platform::PlDictionary&) { return true; }));
    ASSERT_GT(original, 0u);
    AddSceneAtPlayHead(p);
    ASSERT_FALSE(HasFailure());
    AskToQuit(p, answer.keys);
    ASSERT_FALSE(HasFailure());
    if (answer.ends) {
        ASSERT_EQ(p.program->Stop(0, 30), 0) << p.program->Output();
    } else {
        // The question goes and the program keeps running; Save & Quit then.
        EXPECT_EQ(ScenesOnDisk(p.show), original);
        AskToQuit(p, "Tab space");
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(p.program->Stop(0, 30), 0) << p.program->Output();
    }
    p.program.reset();
    EXPECT_EQ(ScenesOnDisk(p.show), answer.fileHasTheScene ? original + 1 : original) << "the show file on disk";

    p.Launch();
    ASSERT_TRUE(p.ready);
    const std::size_t next = ScenesIn(p.SaveUntil([](const platform::PlDictionary&) { return true; }));
    EXPECT_EQ(next, answer.nextStartHasTheScene ? original + 1 : original) << "the next start\n" << p.program->Output();
}

INSTANTIATE_TEST_SUITE_P(Answers, SceneStoreOnQuit,
                         ::testing::Values(StoreAnswer{"Quit", "Return", true, false, true},
                                           StoreAnswer{"SaveAndQuit", "Tab space", true, true, true},
                                           StoreAnswer{"DiscardAndQuit", "Tab Tab space", true, false, false},
                                           StoreAnswer{"Cancel", "Escape", false, true, true}),
                         [](const ::testing::TestParamInfo<StoreAnswer>& info) { return std::string(info.param.name); });

// The show saved until it holds a fourth scene: a copy of the first, sorted
// after the third, whose layer data is the first scene's under the new key.
void ExpectTheFirstScenePastedAfterTheThird(SceneModeProgram& p) {
    const platform::PlDictionary saved = p.SaveUntil([](const platform::PlDictionary& show) {
        return show.dictionaryForKey("ScenesMain").count() == 4;
    });
    const platform::PlDictionary scenes = saved.dictionaryForKey("ScenesMain");
    ASSERT_EQ(scenes.count(), 4u) << p.program->Output();
    platform::PlString pasted;
    for (const std::string& key : scenes.keys())
        if (key != "101" && key != "102" && key != "103") pasted = platform::PlString(key);
    ASSERT_TRUE(pasted.length());
    const platform::PlDictionary copy = scenes.dictionaryForKey(pasted.str());
    EXPECT_EQ(copy.stringForKey("name").str(), "1) Scene");
    EXPECT_EQ(copy.stringForKey("sortIndex").str(), "3") << "after the third row";
    // The layer holds the copied scene's data under the new key.
    const platform::PlDictionary layer =
        saved.dictionaryForKey("DataByFixtureName").dictionaryForKey("Demo Layer 1").dictionaryForKey("ScenesMain");
    ASSERT_FALSE(layer.dataForKey(pasted.str()).isNil()) << p.program->Output();
    EXPECT_TRUE(layer.dataForKey(pasted.str()).isEqualToData(layer.dataForKey("101")));
}

TEST(SceneRowProgram, DeleteKeysOnTheTimelinesScenesReachTheSavedShow) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    SceneModeProgram p;
    ASSERT_TRUE(p.ready);
    const std::smatch at = p.RowsPlace("timeline rows on screen at (-?[0-9]+),(-?[0-9]+), time axis at (-?[0-9]+), left "
                                  "([0-9.]+) s, ([0-9.]+) px/s");
    ASSERT_EQ(at.size(), 6u);
    const QPoint rows(std::stoi(at[1]), std::stoi(at[2]));
    const int axis = std::stoi(at[3]);
    const double left = std::stod(at[4]), scale = std::stod(at[5]);
    ASSERT_GT(scale, 0);
    // Inside a scene's bezel: 3 pixels right of its start, halfway down the row.
    auto sceneAt = [&](double secondsPastTheHour) {
        return QPoint(axis + static_cast<int>((3600 + secondsPastTheHour - left) * scale) + 3, rows.y() + 30);
    };
    // The second scene leaves the timeline, the third the show.
    p.ClickThenKey(sceneAt(scenetest::kSceneTimes[1]), "ctrl+Delete");
    p.ClickThenKey(sceneAt(scenetest::kSceneTimes[2]), "shift+Delete");
    const platform::PlDictionary saved = p.SaveUntil([](const platform::PlDictionary& show) {
        const platform::PlDictionary scenes = show.dictionaryForKey("ScenesMain");
        return scenes.objectForKey("103").isNil() && scenes.dictionaryForKey("102").stringForKey("timecode").length() == 0;
    });
    const platform::PlDictionary scenes = saved.dictionaryForKey("ScenesMain");
    ASSERT_FALSE(scenes.isNil());
    EXPECT_EQ(scenes.dictionaryForKey("101").stringForKey("timecode").str(),
              scenetest::Key(TCValWithDouble(3600 + scenetest::kSceneTimes[0])).str())
        << "the first scene keeps its time";
    ASSERT_FALSE(scenes.objectForKey("102").isNil()) << "the second scene stays in the show";
    EXPECT_EQ(scenes.dictionaryForKey("102").stringForKey("timecode").length(), 0u) << p.program->Output();
    EXPECT_TRUE(scenes.objectForKey("103").isNil()) << "the third scene was deleted\n" << p.program->Output();
}

// The same keys in the scene table: Ctrl+Delete on its second row takes
// that scene off the timeline, Shift+Delete on its third deletes it.
TEST(SceneRowProgram, DeleteKeysInTheSceneTableReachTheSavedShow) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    SceneModeProgram p;
    ASSERT_TRUE(p.ready);
    ASSERT_TRUE(p.program->WaitForText("scene table on screen at", 30)) << p.program->Output();
    const std::smatch at = p.Said("scene table on screen at (-?[0-9]+),(-?[0-9]+), rows ([0-9]+) high");
    ASSERT_EQ(at.size(), 4u);
    const QPoint first(std::stoi(at[1]), std::stoi(at[2]));
    const int rowHeight = std::stoi(at[3]);
    ASSERT_GT(rowHeight, 0);
    p.ClickThenKey(first + QPoint(0, rowHeight), "ctrl+Delete");
    p.ClickThenKey(first + QPoint(0, 2 * rowHeight), "shift+Delete");
    const platform::PlDictionary saved = p.SaveUntil([](const platform::PlDictionary& show) {
        const platform::PlDictionary scenes = show.dictionaryForKey("ScenesMain");
        return scenes.objectForKey("103").isNil() && scenes.dictionaryForKey("102").stringForKey("timecode").length() == 0;
    });
    const platform::PlDictionary scenes = saved.dictionaryForKey("ScenesMain");
    ASSERT_FALSE(scenes.isNil());
    EXPECT_GT(scenes.dictionaryForKey("101").stringForKey("timecode").length(), 0u) << "the first scene keeps its time";
    ASSERT_FALSE(scenes.objectForKey("102").isNil()) << "the second scene stays in the show";
    EXPECT_EQ(scenes.dictionaryForKey("102").stringForKey("timecode").length(), 0u) << p.program->Output();
    EXPECT_TRUE(scenes.objectForKey("103").isNil()) << "the third scene was deleted\n" << p.program->Output();
}

TEST(SceneRowProgram, AScenesDraggedAlongTheTimelineTakesTheTimeItIsDroppedAt) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    SceneModeProgram p;
    ASSERT_TRUE(p.ready);
    const std::smatch at = p.RowsPlace("timeline rows on screen at (-?[0-9]+),(-?[0-9]+), time axis at (-?[0-9]+), left "
                                  "([0-9.]+) s, ([0-9.]+) px/s");
    ASSERT_EQ(at.size(), 6u);
    const int y = std::stoi(at[2]) + 30;
    const int axis = std::stoi(at[3]);
    const double left = std::stod(at[4]), scale = std::stod(at[5]);
    ASSERT_GT(scale, 0);
    // The second scene, half a second later.
    const int from = axis + static_cast<int>((3600 + scenetest::kSceneTimes[1] - left) * scale) + 3;
    const int to = from + static_cast<int>(0.5 * scale);
    const std::string row = " " + std::to_string(y);
    Xdotool(p.screen, "mousemove " + std::to_string(from) + row + " mousedown 1");
    for (int x = from + 10; x < to; x += 40) Xdotool(p.screen, "mousemove " + std::to_string(x) + row);
    Xdotool(p.screen, "mousemove " + std::to_string(to) + row);
    Xdotool(p.screen, "mousemove " + std::to_string(to + 1) + row + " mouseup 1");
    const PlString original = scenetest::Key(TCValWithDouble(3600 + scenetest::kSceneTimes[1]));
    const platform::PlDictionary saved = p.SaveUntil([&](const platform::PlDictionary& show) {
        return !show.dictionaryForKey("ScenesMain").dictionaryForKey("102").stringForKey("timecode").isEqualToString(original);
    });
    const PlString moved = saved.dictionaryForKey("ScenesMain").dictionaryForKey("102").stringForKey("timecode");
    ASSERT_FALSE(moved.isEqualToString(original)) << p.program->Output();
    const TCVal t = keyToTCval(moved);
    EXPECT_NEAR(t.tcDouble - 3600, scenetest::kSceneTimes[1] + 0.5, 0.1) << moved.str();
    EXPECT_TRUE(saved.dictionaryForKey("ScenesMain")
                    .dictionaryForKey("101")
                    .stringForKey("timecode")
                    .isEqualToString(scenetest::Key(TCValWithDouble(3600 + scenetest::kSceneTimes[0]))))
        << "the other scenes stay";
}

TEST(SceneRowProgram, TheTableCopiesAndPastesAScenesFixtureData) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    SceneModeProgram p(platform::PlDictionary::mutableDictionaryWith(
        {{"sBetaFeatureSceneCopy", platform::PlNumber::numberWithBool(true)}}));
    ASSERT_TRUE(p.ready);
    ASSERT_TRUE(p.program->WaitForText("scene table on screen at", 30)) << p.program->Output();
    const std::smatch at = p.Said("scene table on screen at (-?[0-9]+),(-?[0-9]+), rows ([0-9]+) high");
    ASSERT_EQ(at.size(), 4u);
    const QPoint first(std::stoi(at[1]), std::stoi(at[2]));
    const int rowHeight = std::stoi(at[3]);
    ASSERT_GT(rowHeight, 0);
    // The first scene copied, pasted after the third.
    p.ClickThenKey(first, "ctrl+c");
    p.ClickThenKey(first + QPoint(0, 2 * rowHeight), "ctrl+v");
    ExpectTheFirstScenePastedAfterTheThird(p);
}

TEST(SceneRowProgram, TheEditMenuCopiesAndPastesTheTablesScene) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    SceneModeProgram p(platform::PlDictionary::mutableDictionaryWith(
        {{"sBetaFeatureSceneCopy", platform::PlNumber::numberWithBool(true)}}));
    ASSERT_TRUE(p.ready);
    ASSERT_TRUE(p.program->WaitForText("Edit menu on screen at", 30)) << p.program->Output();
    ASSERT_TRUE(p.program->WaitForText("scene table on screen at", 30)) << p.program->Output();
    const std::smatch menu = p.Said("Edit menu on screen at (-?[0-9]+),(-?[0-9]+)");
    ASSERT_EQ(menu.size(), 3u);
    const std::string edit = std::to_string(std::stoi(menu[1])) + " " + std::to_string(std::stoi(menu[2]));
    const std::smatch at = p.Said("scene table on screen at (-?[0-9]+),(-?[0-9]+), rows ([0-9]+) high");
    ASSERT_EQ(at.size(), 4u);
    const QPoint first(std::stoi(at[1]), std::stoi(at[2]));
    const int rowHeight = std::stoi(at[3]);
    ASSERT_GT(rowHeight, 0);
    auto click = [&](QPoint where) {
        Xdotool(p.screen, "mousemove " + std::to_string(where.x()) + " " + std::to_string(where.y()) + " click 1");
    };
    // The Edit menu opens over the table, which keeps the keys; as it opens
    // it says which rows the table has selected, and once it is on screen
    // where its items are. A row clicked while the last menu still held the
    // pointer is lost on a loaded machine: the row is clicked again and the
    // menu opened anew until the menu opens over that row.
    auto chooseFromEdit = [&](QPoint row, const std::string& selected, const std::string& item) {
        const std::string line = "Edit menu item '" + item + "' on screen at";
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::size_t shown = Count(p.program->Output(), line);
            click(row);
            Xdotool(p.screen, "mousemove " + edit + " click 1");
            for (int i = 0; i < 300 && Count(p.program->Output(), line) == shown; ++i)
                p.program->WaitForTextMs("\x01", 100);
            ASSERT_GT(Count(p.program->Output(), line), shown) << "the Edit menu did not open\n" << p.program->Output();
            if (p.Said("Edit menu opens, scene rows selected: ([0-9,]+|none)")[1] == selected) {
                const std::smatch where = p.Said(line + " (-?[0-9]+),(-?[0-9]+)");
                ASSERT_EQ(where.size(), 3u);
                click(QPoint(std::stoi(where[1]), std::stoi(where[2])));
                return;
            }
            Xdotool(p.screen, "key Escape");
        }
        ADD_FAILURE() << "the menu never opened over row " << selected << "\n" << p.program->Output();
    };
    // The first scene copied, pasted after the third.
    chooseFromEdit(first, "1", "Copy");
    ASSERT_FALSE(HasFailure());
    chooseFromEdit(first + QPoint(0, 2 * rowHeight), "3", "Paste");
    ASSERT_FALSE(HasFailure());
    ExpectTheFirstScenePastedAfterTheThird(p);
}

TEST(SceneRowProgram, TheScenePaneStartsWideEnoughForEveryColumn) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    SceneModeProgram p;
    ASSERT_TRUE(p.ready);
    // The last size the pane was given, once it fits its columns.
    const std::regex said("scene pane at (-?[0-9]+),(-?[0-9]+), ([0-9]+) by ([0-9]+), its columns need ([0-9]+)");
    std::smatch last;
    std::string output;
    auto fits = [&] {
        output = p.program->Output();
        for (auto it = std::sregex_iterator(output.begin(), output.end(), said); it != std::sregex_iterator(); ++it)
            last = *it;
        return !last.empty() && std::stoi(last[3]) >= std::stoi(last[5]);
    };
    for (int attempt = 0; attempt < 100 && !fits(); ++attempt) p.program->WaitForTextMs("\x01", 100);
    ASSERT_FALSE(last.empty()) << output;
    EXPECT_GE(std::stoi(last[3]), std::stoi(last[5])) << output;
    const QRect pane(std::stoi(last[1]), std::stoi(last[2]), std::stoi(last[3]), std::stoi(last[4]));
    // On the display: no scroll bar across the bottom of the table (its
    // handle is the lightest thing in the pane).
    const std::string png = (p.home.root / "pane.png").string();
    auto lightRun = [](const QImage& shot, const QRect& strip) {
        int longest = 0;
        for (int y = strip.top(); y <= strip.bottom(); ++y)
            for (int x = strip.left(), run = 0; x <= strip.right(); ++x) {
                run = shot.valid(x, y) && shot.pixelColor(x, y).lightness() > 200 ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        return longest;
    };
    QImage shot;
    for (int attempt = 0; attempt < 10; ++attempt) {
        ChildProcess grab({"/usr/bin/env", "DISPLAY=" + p.screen,
                           "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:strict_string_checks=0", PX_X11_GRAB, png, "0"});
        EXPECT_TRUE(grab.Started());
        EXPECT_EQ(grab.Stop(0, 30), 0) << grab.Output();
        shot = QImage(QString::fromStdString(png));
        if (!shot.isNull() && shot.valid(pane.bottomRight())) break;
        p.program->WaitForTextMs("\x01", 200);
    }
    ASSERT_FALSE(shot.isNull());
    uitest::SaveScreenshot(shot, "program_scene_pane");
    // The table's header is drawn across the pane's top; the bottom 60
    // pixels hold the deselect strip, the info bar and any scroll bar.
    EXPECT_LT(lightRun(shot, QRect(pane.left(), pane.bottom() - 60, pane.width(), 60)), pane.width() / 4)
        << "a scroll bar across the table";
}

TEST(SceneRowProgram, TheSceneMenuActsOnTheTablesScene) {
    for (const char* tool : {"Xvfb", "xdotool", "oscsend"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    SceneModeProgram p({}, WithOsc);
    ASSERT_TRUE(p.ready);
    ASSERT_TRUE(p.program->WaitForText("OSC listening on 127.0.0.1:9000", 60)) << p.program->Output();
    ASSERT_TRUE(p.program->WaitForText("scene table on screen at", 30)) << p.program->Output();
    const std::smatch at = p.Said("scene table on screen at (-?[0-9]+),(-?[0-9]+), rows ([0-9]+) high");
    ASSERT_EQ(at.size(), 4u);
    const QPoint second(std::stoi(at[1]), std::stoi(at[2]) + std::stoi(at[3]));
    Xdotool(p.screen, "mousemove " + std::to_string(second.x()) + " " + std::to_string(second.y()) + " click 1");
    ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/menu/removefromtimeline", "i", "1"}), 0);
    ASSERT_TRUE(p.program->WaitForText("triggered menu item 'Remove From Timeline'", 30)) << p.program->Output();
    // The restart option toggles and says so.
    ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/menu/recallprevioussceneontimecoderestart",
                          "i", "1"}),
              0);
    EXPECT_TRUE(p.program->WaitForText("Preference ON: Recall Previous Scene on Timecode Start/Restart", 30))
        << p.program->Output();
    const platform::PlDictionary saved = p.SaveUntil([](const platform::PlDictionary& show) {
        return show.dictionaryForKey("ScenesMain").dictionaryForKey("102").stringForKey("timecode").length() == 0;
    });
    const platform::PlDictionary scenes = saved.dictionaryForKey("ScenesMain");
    EXPECT_EQ(scenes.dictionaryForKey("102").stringForKey("timecode").length(), 0u) << p.program->Output();
    EXPECT_GT(scenes.dictionaryForKey("101").stringForKey("timecode").length(), 0u);
    EXPECT_GT(scenes.dictionaryForKey("103").stringForKey("timecode").length(), 0u);
}

TEST(SceneRowProgram, SelectInTimelineHandsTheKeysToTheTimeline) {
    for (const char* tool : {"Xvfb", "xdotool", "oscsend"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    SceneModeProgram p({}, WithOsc);
    ASSERT_TRUE(p.ready);
    ASSERT_TRUE(p.program->WaitForText("OSC listening on 127.0.0.1:9000", 60)) << p.program->Output();
    ASSERT_TRUE(p.program->WaitForText("scene table on screen at", 30)) << p.program->Output();
    const std::smatch at = p.Said("scene table on screen at (-?[0-9]+),(-?[0-9]+), rows ([0-9]+) high");
    ASSERT_EQ(at.size(), 4u);
    const QPoint second(std::stoi(at[1]), std::stoi(at[2]) + std::stoi(at[3]));
    Xdotool(p.screen, "mousemove " + std::to_string(second.x()) + " " + std::to_string(second.y()) + " click 1");
    ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/menu/selectintimeline", "i", "1"}), 0);
    ASSERT_TRUE(p.program->WaitForText("triggered menu item 'Select in Timeline'", 30)) << p.program->Output();
    // The timeline's delete key asks about the timeline's selection; the
    // table's would have asked about the table's.
    Xdotool(p.screen, "key Delete");
    ASSERT_TRUE(p.program->WaitForText("Delete Timeline Selection", 30)) << p.program->Output();
    EXPECT_EQ(p.program->Output().find("Delete the selected Scene from scene list?"), std::string::npos);
    Xdotool(p.screen, "key Escape");
    const platform::PlDictionary saved = p.SaveUntil([](const platform::PlDictionary&) { return true; });
    EXPECT_GT(saved.dictionaryForKey("ScenesMain").dictionaryForKey("102").stringForKey("timecode").length(), 0u)
        << "cancelled: the scene keeps its time";
}

// Sequence mode puts the sequence list above the rows and widens the label
// column: the rows' place is logged again where they now lie.
TEST(SceneRowProgram, ASwitchToSequenceModeLogsTheRowsNewPlace) {
    for (const char* tool : {"Xvfb", "xdotool", "oscsend"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    SceneModeProgram p({}, WithOsc);
    ASSERT_TRUE(p.ready);
    ASSERT_TRUE(p.program->WaitForText("OSC listening on 127.0.0.1:9000", 60)) << p.program->Output();
    const std::string pattern = "timeline rows on screen at (-?[0-9]+),(-?[0-9]+), time axis at (-?[0-9]+), left ";
    const std::smatch scene = p.RowsPlace(pattern);
    ASSERT_EQ(scene.size(), 4u);
    const int sceneRowsY = std::stoi(scene[2]), sceneAxis = std::stoi(scene[3]);
    const std::size_t before = Count(p.program->Output(), "timeline rows on screen at");

    ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/menu/sequencemode", "i", "1"}), 0);
    // The switch asks first; OK goes on. Qt maps more than one window under
    // the alert's title: the one that takes the keyboard gets Return.
    ASSERT_TRUE(p.program->WaitForText("alert \"Switching to Sequence Mode...\"", 30)) << p.program->Output();
    Focus(p.screen, "^Switching to Sequence Mode");
    Xdotool(p.screen, "key Return");
    ASSERT_TRUE(p.program->WaitForText("triggered menu item 'Sequence Mode'", 30)) << p.program->Output();
    for (int i = 0; i < 300 && Count(p.program->Output(), "timeline rows on screen at") == before; ++i)
        p.program->WaitForTextMs("\x01", 100);
    const std::smatch sequence = p.Said(pattern);
    ASSERT_EQ(sequence.size(), 4u);
    EXPECT_GT(std::stoi(sequence[2]), sceneRowsY) << "the rows' line still says where they were\n" << p.said;
    EXPECT_GT(std::stoi(sequence[3]), sceneAxis) << p.said;
}

TEST(SceneRowProgram, ASeparatorIsAddedByItsButtonAndNamedInPlace) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    SceneModeProgram p;
    ASSERT_TRUE(p.ready);
    ASSERT_TRUE(p.program->WaitForText("separator button on screen at", 30)) << p.program->Output();
    const std::smatch table = p.Said("scene table on screen at (-?[0-9]+),(-?[0-9]+), rows ([0-9]+) high");
    ASSERT_EQ(table.size(), 4u);
    const int rowHeight = std::stoi(table[3]);
    const QPoint second(std::stoi(table[1]), std::stoi(table[2]) + rowHeight);
    const std::smatch button = p.Said("separator button on screen at (-?[0-9]+),(-?[0-9]+)");
    ASSERT_EQ(button.size(), 3u);
    auto click = [&](QPoint at) {
        Xdotool(p.screen, "mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
    };
    click(second);
    click(QPoint(std::stoi(button[1]), std::stoi(button[2])));
    platform::PlDictionary saved = p.SaveUntil([](const platform::PlDictionary& show) {
        return show.dictionaryForKey("ScenesMain").dictionaryForKey("102").stringForKey("separator").length() > 0;
    });
    EXPECT_EQ(saved.dictionaryForKey("ScenesMain").dictionaryForKey("102").stringForKey("separator").str(), "*")
        << p.program->Output();
    // The strip now lies over the second scene's cells: a click on it edits
    // its text.
    click(second);
    Xdotool(p.screen, "key ctrl+a");
    Xdotool(p.screen, "type 'Act two'");
    Xdotool(p.screen, "key Return");
    saved = p.SaveUntil([](const platform::PlDictionary& show) {
        return show.dictionaryForKey("ScenesMain").dictionaryForKey("102").stringForKey("separator").str() == "Act two";
    });
    EXPECT_EQ(saved.dictionaryForKey("ScenesMain").dictionaryForKey("102").stringForKey("separator").str(), "Act two")
        << p.program->Output();
}

TEST(SceneRowProgram, TheTimelinesSceneRowShowsTheTimedScenesAndItsSelection) {
    for (const char* tool : {"Xvfb", "xdotool", "oscsend"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    SceneModeProgram p({}, WithOsc);
    ASSERT_TRUE(p.ready);
    ASSERT_TRUE(p.program->WaitForText("OSC listening on 127.0.0.1:9000", 60)) << p.program->Output();
    const std::smatch at = p.RowsPlace("timeline rows on screen at (-?[0-9]+),(-?[0-9]+), time axis at (-?[0-9]+), left "
                                  "([0-9.]+) s, ([0-9.]+) px/s, ([0-9]+) px shown");
    ASSERT_EQ(at.size(), 7u);
    // The whole scene row (50 high) is in view, with the names along its
    // bottom.
    EXPECT_GE(std::stoi(at[6]), 50) << p.said;
    const int top = std::stoi(at[2]);
    const int axis = std::stoi(at[3]);
    const double left = std::stod(at[4]), scale = std::stod(at[5]);
    ASSERT_GT(scale, 0);
    const int width = static_cast<int>((scenetest::kSceneTimes[2] + 1 - (left - 3600)) * scale) + 40;
    // The row as the display shows it: a few grabs, the window paints in its own time.
    auto grab = [&](const char* name, bool whole = false) {
        const std::string png = (p.home.root / (std::string(name) + ".png")).string();
        std::vector<std::string> command{"/usr/bin/env", "DISPLAY=" + p.screen,
                                         "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:strict_string_checks=0",
                                         PX_X11_GRAB, png, "0"};
        if (!whole)
            for (int v : {axis, top, width, 50}) command.push_back(std::to_string(v));
        ChildProcess shot(command);
        EXPECT_TRUE(shot.Started());
        EXPECT_EQ(shot.Stop(0, 30), 0) << shot.Output();
        QImage image(QString::fromStdString(png));
        if (!image.isNull()) uitest::SaveScreenshot(image, name);
        return image;
    };
    auto xOf = [&](int scene) { return static_cast<int>((3600 + scenetest::kSceneTimes[scene] - left) * scale); };
    const float* f = GL_cueFillColour();
    const QColor fill = QColor::fromRgbF(f[0], f[1], f[2]);
    auto near = [](QColor a, QColor b, int by) {
        return std::abs(a.red() - b.red()) <= by && std::abs(a.green() - b.green()) <= by &&
               std::abs(a.blue() - b.blue()) <= by;
    };
    // Inside each bezel, above its label.
    auto bezels = [&](const QImage& row) {
        int n = 0;
        for (int scene = 0; scene < 3; ++scene)
            if (!row.isNull() && near(row.pixelColor(xOf(scene) + 4, 14), fill, 40)) ++n;
        return n;
    };
    QImage row;
    for (int attempt = 0; attempt < 20 && bezels(row) < 3; ++attempt) {
        row = grab("program_scene_row");
        p.program->WaitForTextMs("\x01", 200);
    }
    ASSERT_EQ(bezels(row), 3) << "every timed scene's bezel";
    const QColor before = row.pixelColor(xOf(1) + 4, 14);
    // The second scene selected in the timeline from the table: drawn over
    // the kept picture in the selection's colour.
    ASSERT_TRUE(p.program->WaitForText("scene table on screen at", 30)) << p.program->Output();
    const std::smatch table = p.Said("scene table on screen at (-?[0-9]+),(-?[0-9]+), rows ([0-9]+) high");
    Xdotool(p.screen, "mousemove " + table[1].str() + " " + std::to_string(std::stoi(table[2]) + std::stoi(table[3])) +
                          " click 1");
    ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/menu/selectintimeline", "i", "1"}), 0);
    ASSERT_TRUE(p.program->WaitForText("triggered menu item 'Select in Timeline'", 30)) << p.program->Output();
    QImage selected;
    for (int attempt = 0; attempt < 20; ++attempt) {
        selected = grab("program_scene_row_selected");
        if (!selected.isNull() && !near(selected.pixelColor(xOf(1) + 4, 14), before, 10)) break;
        p.program->WaitForTextMs("\x01", 200);
    }
    ASSERT_FALSE(selected.isNull());
    EXPECT_FALSE(near(selected.pixelColor(xOf(1) + 4, 14), before, 10)) << "the selected scene is marked";
    EXPECT_TRUE(near(selected.pixelColor(xOf(0) + 4, 14), fill, 40)) << "the others stay as they were";
    EXPECT_TRUE(near(selected.pixelColor(xOf(2) + 4, 14), fill, 40));
    // The whole screen, for people to look at.
    EXPECT_FALSE(grab("program_scene_mode", true).isNull());
}

TEST(SceneRowProgram, TheSceneTablesChosenRowIsHighlightedOnTheDisplay) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    SceneModeProgram p;
    ASSERT_TRUE(p.ready);
    ASSERT_TRUE(p.program->WaitForText("scene table on screen at", 30)) << p.program->Output();
    const std::smatch table = p.Said("scene table on screen at (-?[0-9]+),(-?[0-9]+), rows ([0-9]+) high");
    ASSERT_EQ(table.size(), 4u);
    const int rowHeight = std::stoi(table[3]);
    const QPoint first(std::stoi(table[1]), std::stoi(table[2]));
    // Near the top right of a row's name cell, clear of its text.
    auto spot = [&](int row) { return QPoint(first.x() + 80, first.y() + row * rowHeight - rowHeight / 2 + 2); };
    auto grab = [&](const char* name) {
        const std::string png = (p.home.root / (std::string(name) + ".png")).string();
        ChildProcess shot({"/usr/bin/env", "DISPLAY=" + p.screen,
                           "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:strict_string_checks=0", PX_X11_GRAB, png,
                           "0"});
        EXPECT_TRUE(shot.Started());
        EXPECT_EQ(shot.Stop(0, 30), 0) << shot.Output();
        return QImage(QString::fromStdString(png));
    };
    auto near = [](QColor a, QColor b, int by) {
        return std::abs(a.red() - b.red()) <= by && std::abs(a.green() - b.green()) <= by &&
               std::abs(a.blue() - b.blue()) <= by;
    };
    const QColor highlight = ui::ToQColor(DkThemePexa::instance()->cellHighlightColor());
    ASSERT_TRUE(highlight.isValid());
    Xdotool(p.screen, "mousemove " + std::to_string(first.x()) + " " + std::to_string(first.y() + rowHeight) +
                          " click 1");
    // The display shows the click in its own time.
    QImage shot;
    auto lit = [&] { return !shot.isNull() && near(shot.pixelColor(spot(1)), highlight, 8); };
    for (int attempt = 0; attempt < 20 && !lit(); ++attempt) {
        if (attempt) p.program->WaitForTextMs("\x01", 200);
        shot = grab("program_scene_table_selected");
    }
    ASSERT_FALSE(shot.isNull());
    uitest::SaveScreenshot(shot, "program_scene_table_selected");
    EXPECT_TRUE(lit()) << "the chosen row is " << shot.pixelColor(spot(1)).name().toStdString();
    for (int other : {0, 2}) {
        EXPECT_FALSE(near(shot.pixelColor(spot(other)), shot.pixelColor(spot(1)), 8))
            << "row " << other << " looks like the chosen row";
        EXPECT_TRUE(near(shot.pixelColor(spot(other)), shot.pixelColor(spot(2 - other)), 4))
            << "the rows not chosen look alike";
    }
}

} // namespace
