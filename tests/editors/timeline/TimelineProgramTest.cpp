// The real program on a virtual display: a click on its timeline's ruler
// moves the show's playhead, which an independent DMX receiver (the Open
// Lighting Architecture daemon) sees as the demo layer's second keyframe.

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

// The program on a display of its own, its server at the OLA peer.
class TimelineProgram : public ::testing::Test {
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

        display = std::make_unique<VirtualDisplay>();
        screen = display->name();
        ASSERT_FALSE(screen.empty()) << "the virtual display did not start";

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
        display.reset();
    }

    // A left click at a point of the screen.
    void Click(QPoint at) {
        const std::string command = "DISPLAY=" + screen + " xdotool mousemove " + std::to_string(at.x()) + " " +
                                    std::to_string(at.y()) + " click 1 2>&1";
        std::FILE* pointer = ::popen(command.c_str(), "r");
        ASSERT_NE(pointer, nullptr);
        char line[256];
        std::string said;
        while (std::fgets(line, sizeof line, pointer)) said += line;
        ASSERT_EQ(::pclose(pointer), 0) << said;
    }

    Home home;
    std::unique_ptr<OlaPeer> ola;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<ChildProcess> program;
    std::string screen, showPath;
    QRect ruler;
    QPoint addSequence;
    bool ready = false;
};

TEST_F(TimelineProgram, AClickOnTheRulerMovesTheShowsPlayheadAndItsDmxFollows) {
    ASSERT_TRUE(ready);
    ASSERT_TRUE(WaitForSlot(*ola, *program, 1, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20))
        << "the show's start before the click" << ola->OladOutput();
    // Three quarters along the fitted sequence lies past its second keyframe.
    Click(QPoint(ruler.x() + ruler.width() * 3 / 4, ruler.y() + ruler.height() / 4));
    EXPECT_TRUE(WaitForSlot(*ola, *program, 1, kDemoKeyframedSlot, kDemoSecondKeyframeValue, 20))
        << "the click did not move the playhead past the second keyframe\n"
        << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

TEST_F(TimelineProgram, TheSequenceListsAddButtonMakesANewCurrentSequenceThatIsSaved) {
    ASSERT_TRUE(ready);
    Click(addSequence);
    EXPECT_TRUE(program->WaitForText("window title: Demo: Untitled Sequence 1", 20)) << program->Output();
    ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
    ASSERT_TRUE(program->WaitForText("Success writing to show file", 30)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();

    std::string error;
    const platform::PlDictionary saved = ReadShowFile(showPath, &error);
    ASSERT_FALSE(saved.isNil()) << error;
    EXPECT_EQ(saved.stringForKey("CurrentShow").str(), "Untitled Sequence 1");
    const platform::PlDictionary added = saved.dictionaryForKey("ShowTimes").dictionaryForKey("Untitled Sequence 1");
    ASSERT_FALSE(added.isNil()) << "the new sequence was not saved";
    EXPECT_EQ(added.stringForKey("Begins").str(), "01000000");
    EXPECT_EQ(added.stringForKey("Ends").str(), "01010000");
}

} // namespace
