// The real program on a virtual display: the demo layer's second keyframe,
// clicked on its row of the timeline and deleted with the Delete key, goes
// from the show, and an independent DMX receiver (the Open Lighting
// Architecture daemon) sees the layer fall back to its first keyframe.

#include "PxToolCheck.h"
#include "app/OlaPeer.h"
#include "app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>

#include <csignal>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <pwd.h>

using namespace netdmxtest;
using namespace programtest;

namespace {

// Waits until the slot of the universe holds the value in what OLA received.
bool WaitForSlot(OlaPeer& ola, ChildProcess& program, int universe, int slot, int value, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        const std::vector<int> held = ola.Dmx(universe);
        if (held.size() == 512 && held[static_cast<std::size_t>(slot - 1)] == value) return true;
        program.WaitForTextMs("\x01", 100);
    }
    return false;
}

// The program on a display of its own, its server at the OLA peer.
class KeyframesProgram : public ::testing::Test {
protected:
    void SetUp() override {
        PX_NEED_PRIVATE_NETWORK();
        for (const char* tool :
             {"Xvfb", "xdotool", "olad", "ola_patch", "nsenter", "setpriv", "unshare", "curl", "ip"})
            if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
        if (!getpwnam("olad")) PX_MISSING_INSTALL("needs the user olad that the ola package makes");
        ola = std::make_unique<OlaPeer>(OlaPeer::Options{"pxt", "10.77.12", false});
        std::string why;
        ASSERT_TRUE(ola->Start(&why)) << why;

        // The server writes the display number it took.
        display = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"});
        ASSERT_TRUE(display->Started());
        const std::regex number("(^|\\n)([0-9]+)\\n");
        std::smatch found;
        for (int i = 0; i < 100 && !std::regex_search(display->Output(), found, number); ++i)
            display->WaitForTextMs("\n", 100);
        const std::string out = display->Output();
        ASSERT_TRUE(std::regex_search(out, found, number)) << out;
        screen = ":" + found[2].str();

        showPath = DemoShowCopy(home, "10.77.12.2");
        // A runtime folder of its own: the single-instance lock lives there,
        // so that another copy of the program elsewhere on the machine does
        // not stop this one at its "already running" question.
        const fs::path runtime = home.root / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        program = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/env", "HOME=" + home.root.string(), "XDG_DATA_HOME=" + (home.root / "data").string(),
            "XDG_CONFIG_HOME=" + (home.root / "config").string(), "XDG_STATE_HOME=" + (home.root / "state").string(),
            "XDG_CACHE_HOME=" + (home.root / "cache").string(), "XDG_RUNTIME_DIR=" + runtime.string(),
            "DISPLAY=" + screen, "QT_QPA_PLATFORM=xcb",
            // The X keyboard library hands strndup a buffer without a
            // terminator.
            "ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=0", PX_HELMAR_BINARY, "-x",
            "-noprompt", showPath});
        ASSERT_TRUE(program->Started());
        ASSERT_TRUE(program->WaitForText("timeline ruler on screen at", 90)) << program->Output();
        ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
        std::smatch at;
        const std::string said = program->Output();
        ASSERT_TRUE(std::regex_search(said, at,
                                      std::regex("timeline ruler on screen at (-?[0-9]+),(-?[0-9]+) size ([0-9]+)x([0-9]+), "
                                                 "add sequence at (-?[0-9]+),(-?[0-9]+)")))
            << said;
        ruler = QRect(std::stoi(at[1]), std::stoi(at[2]), std::stoi(at[3]), std::stoi(at[4]));
        addSequence = QPoint(std::stoi(at[5]), std::stoi(at[6]));
        ASSERT_GT(ruler.width(), 100);
        ASSERT_GT(ruler.height(), 4);
        ready = true;
    }
    void TearDown() override {
        if (program) program->Stop(SIGTERM, 30);
        if (display) display->Stop(SIGTERM, 10);
    }

    // A left click at a point of the screen, or a key (xdotool's names).
    void Click(QPoint at) {
        Xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
    }
    void Key(const std::string& name) { Xdotool("key " + name); }
    void Xdotool(const std::string& what) {
        const std::string command = "DISPLAY=" + screen + " xdotool " + what + " 2>&1";
        std::FILE* pointer = ::popen(command.c_str(), "r");
        ASSERT_NE(pointer, nullptr);
        char line[256];
        std::string said;
        while (std::fgets(line, sizeof line, pointer)) said += line;
        ASSERT_EQ(::pclose(pointer), 0) << said;
    }

    Home home;
    std::unique_ptr<OlaPeer> ola;
    std::unique_ptr<ChildProcess> display, program;
    std::string screen, showPath;
    QRect ruler;
    QPoint addSequence;
    bool ready = false;
};

TEST_F(KeyframesProgram, DeletingAKeyframeOnItsRowChangesTheDmxOutput) {
    ASSERT_TRUE(ready);
    ASSERT_TRUE(program->WaitForText("timeline rows on screen at", 30)) << program->Output();
    std::smatch at;
    const std::string said = program->Output();
    ASSERT_TRUE(std::regex_search(
        said, at, std::regex("timeline rows on screen at (-?[0-9]+),(-?[0-9]+), time axis at (-?[0-9]+), left ([0-9.]+) s, ([0-9.]+) px/s")))
        << said;
    const QPoint rows(std::stoi(at[1]), std::stoi(at[2]));
    const int axis = std::stoi(at[3]);
    const double left = std::stod(at[4]), scale = std::stod(at[5]);
    ASSERT_GT(scale, 0);
    ASSERT_TRUE(WaitForSlot(*ola, *program, 1, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20)) << ola->OladOutput();
    // The playhead past the second keyframe.
    Click(QPoint(ruler.x() + ruler.width() * 3 / 4, ruler.y() + ruler.height() / 4));
    ASSERT_TRUE(WaitForSlot(*ola, *program, 1, kDemoKeyframedSlot, kDemoSecondKeyframeValue, 20)) << program->Output();

    // Open the server's block; its children's rows take its place.
    Click(QPoint(rows.x() + 120, rows.y() + 12));
    // The second keyframe lies 2 s into the show (01:00:02); its mark sits
    // a pixel right of its time. Each child row in turn: a click there, then
    // Delete (a row without the keyframe selects nothing and deletes nothing).
    const int x = axis + static_cast<int>((3602 - left) * scale) + 2;
    bool changed = false;
    for (int row = 0; row < 3 && !changed; ++row) {
        Click(QPoint(x, rows.y() + 12 + 25 * row));
        Key("Delete");
        changed = WaitForSlot(*ola, *program, 1, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 3);
    }
    EXPECT_TRUE(changed) << "the layer did not fall back to its first keyframe\n" << program->Output();

    // The saved show holds the first keyframe only.
    ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
    ASSERT_TRUE(program->WaitForText("Success writing to show file", 30)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    std::string error;
    const platform::PlDictionary saved = ReadShowFile(showPath, &error);
    ASSERT_FALSE(saved.isNil()) << error;
    const platform::PlDictionary cues =
        saved.dictionaryForKey("DataByFixtureName").dictionaryForKey("Demo Layer 1").dictionaryForKey("CueLists").dictionaryForKey("Main");
    EXPECT_FALSE(cues.dataForKey("01000000").isNil());
    EXPECT_TRUE(cues.dataForKey("01000200").isNil()) << "the deleted keyframe was saved";
}

} // namespace
