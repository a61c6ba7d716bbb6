// The real program on a virtual display with a scene-mode show: scenes
// clicked on the timeline's scene row and struck with the delete keys leave
// the timeline (Ctrl) or the show (Shift), and the saved show says so.

#include "PxToolCheck.h"
#include "SceneShowSupport.h"
#include "app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <QPoint>

#include <csignal>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

using namespace netdmxtest;
using namespace programtest;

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

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(SceneRowProgram, DeleteKeysOnTheTimelinesScenesReachTheSavedShow) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    ChildProcess display({"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"});
    ASSERT_TRUE(display.Started());
    const std::regex displayNumber("(^|\\n)([0-9]+)\\n");
    std::smatch number;
    for (int i = 0; i < 100; ++i) {
        const std::string out = display.Output();
        if (std::regex_search(out, number, displayNumber)) break;
        display.WaitForTextMs("\n", 100);
    }
    const std::string displayOut = display.Output();
    ASSERT_TRUE(std::regex_search(displayOut, number, displayNumber)) << displayOut;
    const std::string screen = ":" + number[2].str();

    Home home;
    const std::string show = WriteShow(
        home, platform::PlDictionary::mutableDictionaryWith({{"Data", scenetest::SceneShow()}}), "Scenes.pexashow");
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
    ASSERT_TRUE(program.WaitForText("scene list shown in the main window", 30)) << program.Output();
    ASSERT_TRUE(program.WaitForText("timeline rows on screen at", 30)) << program.Output();
    std::smatch at;
    const std::string said = program.Output();
    ASSERT_TRUE(std::regex_search(
        said, at,
        std::regex("timeline rows on screen at (-?[0-9]+),(-?[0-9]+), time axis at (-?[0-9]+), left ([0-9.]+) s, "
                   "([0-9.]+) px/s")))
        << said;
    const QPoint rows(std::stoi(at[1]), std::stoi(at[2]));
    const int axis = std::stoi(at[3]);
    const double left = std::stod(at[4]), scale = std::stod(at[5]);
    ASSERT_GT(scale, 0);
    // Inside a scene's bezel: 3 pixels right of its start, halfway down the row.
    auto sceneAt = [&](double secondsPastTheHour) {
        return QPoint(axis + static_cast<int>((3600 + secondsPastTheHour - left) * scale) + 3, rows.y() + 30);
    };
    auto clickThenKey = [&](QPoint where, const std::string& key) {
        Xdotool(screen, "mousemove " + std::to_string(where.x()) + " " + std::to_string(where.y()) + " click 1");
        Xdotool(screen, "key " + key);
    };
    // The second scene leaves the timeline, the third the show.
    clickThenKey(sceneAt(scenetest::kSceneTimes[1]), "ctrl+Delete");
    clickThenKey(sceneAt(scenetest::kSceneTimes[2]), "shift+Delete");

    std::string error;
    platform::PlDictionary scenes;
    // The keys reach the program in their own time: save until the show says so.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::size_t before = Count(program.Output(), "Success writing to show file");
        ASSERT_EQ(kill(program.pid(), SIGUSR1), 0);
        for (int i = 0; i < 300 && Count(program.Output(), "Success writing to show file") == before; ++i)
            program.WaitForTextMs("\x01", 100);
        ASSERT_GT(Count(program.Output(), "Success writing to show file"), before) << program.Output();
        const platform::PlDictionary saved = ReadShowFile(show, &error);
        ASSERT_FALSE(saved.isNil()) << error;
        scenes = saved.dictionaryForKey("ScenesMain");
        if (scenes.objectForKey("103").isNil() && scenes.dictionaryForKey("102").stringForKey("timecode").length() == 0)
            break;
        program.WaitForTextMs("\x01", 250);
    }
    ASSERT_FALSE(scenes.isNil());
    EXPECT_EQ(scenes.dictionaryForKey("101").stringForKey("timecode").str(),
              scenetest::Key(TCValWithDouble(3600 + scenetest::kSceneTimes[0])).str())
        << "the first scene keeps its time";
    ASSERT_FALSE(scenes.objectForKey("102").isNil()) << "the second scene stays in the show";
    EXPECT_EQ(scenes.dictionaryForKey("102").stringForKey("timecode").length(), 0u) << program.Output();
    EXPECT_TRUE(scenes.objectForKey("103").isNil()) << "the third scene was deleted\n" << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
    display.Stop(SIGTERM, 10);
}

} // namespace
