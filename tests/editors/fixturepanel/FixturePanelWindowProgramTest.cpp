// The real program on a virtual display: the first layer's parameter panel
// opens in the main window, a value typed into its opacity field reaches an
// independent DMX receiver (the Open Lighting Architecture daemon), and a
// double click on its picture or the library row's button opens the media
// picker, and the edit kind chosen in the Edit menu reaches its rows at once.

#include "PxToolCheck.h"
#include "app/OlaPeer.h"
#include "app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <QPoint>

#include <csignal>
#include <cstdio>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <pwd.h>

using namespace netdmxtest;
using namespace programtest;

namespace {

class FixturePanelWindow : public ::testing::Test {
protected:
    void SetUp() override {
        PX_NEED_PRIVATE_NETWORK();
        for (const char* tool :
             {"Xvfb", "xdotool", "olad", "ola_patch", "nsenter", "setpriv", "unshare", "curl", "ip"})
            if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
        if (!getpwnam("olad")) PX_MISSING_INSTALL("needs the user olad that the ola package makes");
        ola = std::make_unique<OlaPeer>(OlaPeer::Options{"pxp", "10.77.13", false});
        std::string why;
        ASSERT_TRUE(ola->Start(&why)) << why;
        display = std::make_unique<VirtualDisplay>();
        screen = display->name();
        ASSERT_FALSE(screen.empty()) << "the virtual display did not start";
        const std::string showPath = DemoShowCopy(home, "10.77.13.2");
        const fs::path runtime = home.root / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        program = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/env", "HOME=" + home.root.string(), "XDG_DATA_HOME=" + (home.root / "data").string(),
            "XDG_CONFIG_HOME=" + (home.root / "config").string(), "XDG_STATE_HOME=" + (home.root / "state").string(),
            "XDG_CACHE_HOME=" + (home.root / "cache").string(), "XDG_RUNTIME_DIR=" + runtime.string(),
            "DISPLAY=" + screen, "QT_QPA_PLATFORM=xcb",
            "ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=0", PX_HELMAR_BINARY, "-x",
            "-noprompt", showPath});
        ASSERT_TRUE(program->Started());
        ASSERT_TRUE(program->WaitForText("opacity field at", 120)) << program->Output();
        std::smatch at;
        const std::string said = program->Output();
        ASSERT_TRUE(std::regex_search(
            said, at,
            std::regex("fixture panel of '([^']*)' shown, opacity field at (-?[0-9]+),(-?[0-9]+) channel ([0-9]+), "
                       "picture at (-?[0-9]+),(-?[0-9]+), picker button at (-?[0-9]+),(-?[0-9]+)")))
            << said;
        layer = at[1];
        field = QPoint(std::stoi(at[2]), std::stoi(at[3]));
        slot = 46 + std::stoi(at[4]); // the demo layer starts at slot 46
        picture = QPoint(std::stoi(at[5]), std::stoi(at[6]));
        pickerButton = QPoint(std::stoi(at[7]), std::stoi(at[8]));
        ready = true;
    }
    void TearDown() override {
        if (program) program->Stop(SIGTERM, 30);
        display.reset();
    }
    void Focus(const std::string& pattern) {
        std::string said;
        ASSERT_EQ(FocusWindowOn(screen, pattern, &said), 0) << said;
    }
    void Xdotool(const std::string& args) {
        const std::string command = "DISPLAY=" + screen + " xdotool " + args + " 2>&1";
        std::FILE* pointer = ::popen(command.c_str(), "r");
        ASSERT_NE(pointer, nullptr);
        char line[256];
        std::string said;
        while (std::fgets(line, sizeof line, pointer)) said += line;
        ASSERT_EQ(::pclose(pointer), 0) << said;
    }

    // Until the opacity row has said `times` times that it edits `kind`
    // ("value", "time"): where its field was the last time.
    bool WaitForRow(const std::string& kind, QPoint* at, int times = 1) {
        const std::regex line("opacity row of '" + layer + "' edits " + kind + " at (-?[0-9]+),(-?[0-9]+)");
        for (int i = 0; i < 300; ++i) {
            const std::string said = program->Output();
            int seen = 0;
            std::smatch found;
            for (auto it = std::sregex_iterator(said.begin(), said.end(), line); it != std::sregex_iterator(); ++it) {
                found = *it;
                ++seen;
            }
            if (seen >= times) {
                if (at) *at = QPoint(std::stoi(found[1]), std::stoi(found[2]));
                return true;
            }
            program->WaitForTextMs("\x01", 100);
        }
        return false;
    }

    Home home;
    std::unique_ptr<OlaPeer> ola;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<ChildProcess> program;
    std::string screen, layer;
    QPoint field, picture, pickerButton;
    int slot = 0;
    bool ready = false;
};

TEST_F(FixturePanelWindow, AValueTypedIntoTheLayersPanelReachesTheDmxOutput) {
    ASSERT_TRUE(ready);
    EXPECT_EQ(layer, "Demo Layer 1");
    ASSERT_TRUE(WaitForSlot(*ola, *program, 1, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20)) << "the show's start" << ola->OladOutput();
    Xdotool("mousemove " + std::to_string(field.x()) + " " + std::to_string(field.y()) + " click 1");
    Xdotool("key ctrl+a");
    Xdotool("type 77");
    Xdotool("key Return");
    EXPECT_TRUE(WaitForSlot(*ola, *program, 1, slot, 77, 20))
        << "the typed opacity did not reach slot " << slot << "\n"
        << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

// The opacity row's log line says where the row is and what it edits; a new
// value in it (typed here, moving on every tick in a playing show) makes
// no new line: the next one comes when the row turns to its fade time.
TEST_F(FixturePanelWindow, ANewValueInTheOpacityRowMakesNoNewLogLine) {
    ASSERT_TRUE(ready);
    ASSERT_TRUE(WaitForRow("value", nullptr)) << program->Output();
    Xdotool("mousemove " + std::to_string(field.x()) + " " + std::to_string(field.y()) + " click 1");
    Xdotool("key ctrl+a");
    Xdotool("type 77");
    Xdotool("key Return");
    ASSERT_TRUE(WaitForSlot(*ola, *program, 1, slot, 77, 20)) << program->Output();
    Focus("^Demo");
    Xdotool("key --clearmodifiers ctrl+t");
    ASSERT_TRUE(WaitForRow("time", nullptr)) << program->Output();
    const std::string said = program->Output();
    const std::regex value("opacity row of '" + layer + "' edits value at");
    const auto lines = std::distance(std::sregex_iterator(said.begin(), said.end(), value), std::sregex_iterator());
    EXPECT_EQ(lines, 1) << said;
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

// The operator double-clicks the layer's picture in its panel's header: the
// media picker opens.
TEST_F(FixturePanelWindow, ADoubleClickOnTheLayersPictureOpensTheMediaPicker) {
    ASSERT_TRUE(ready);
    EXPECT_EQ(program->Output().find("media picker shown"), std::string::npos);
    Xdotool("mousemove " + std::to_string(picture.x()) + " " + std::to_string(picture.y()) + " click --repeat 2 1");
    EXPECT_TRUE(program->WaitForText("media picker shown", 30)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

// The library row's media picker button in the panel opens the picker.
TEST_F(FixturePanelWindow, TheLibraryRowsPickerButtonOpensTheMediaPicker) {
    ASSERT_TRUE(ready);
    ASSERT_GE(pickerButton.x(), 0) << "the library row is not on the shown page\n" << program->Output();
    EXPECT_EQ(program->Output().find("media picker shown"), std::string::npos);
    Xdotool("mousemove " + std::to_string(pickerButton.x()) + " " + std::to_string(pickerButton.y()) + " click 1");
    EXPECT_TRUE(program->WaitForText("media picker shown", 30)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

// Edit > Edit Fade Times (its key) while the layer's panel is on screen:
// its opacity row edits the fade time at once, and the key again gives the
// row its value back.
TEST_F(FixturePanelWindow, EditFadeTimesTurnsTheRowOnScreenToItsTimeAndBack) {
    ASSERT_TRUE(ready);
    ASSERT_TRUE(program->WaitForText("window title: Demo", 30)) << program->Output();
    ASSERT_TRUE(WaitForRow("value", nullptr)) << program->Output();
    Focus("^Demo");
    Xdotool("key --clearmodifiers ctrl+t");
    ASSERT_TRUE(WaitForRow("time", nullptr)) << "the row on screen still edits its value\n" << program->Output();
    Focus("^Demo");
    Xdotool("key --clearmodifiers ctrl+t");
    EXPECT_TRUE(WaitForRow("value", nullptr, 2)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

} // namespace
