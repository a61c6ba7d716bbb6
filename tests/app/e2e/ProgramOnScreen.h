#pragma once

// The real program on a virtual display of the test's own, driven as the
// operator drives it (xdotool's pointer and keys), with the Open Lighting
// Architecture daemon in the test's own network namespace as the
// independent DMX receiver.

#include "PxToolCheck.h"
#include "app/OlaPeer.h"
#include "app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <QPoint>

#include <csignal>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <pwd.h>

namespace roadtest {

using namespace netdmxtest;
using namespace programtest;

class ProgramOnScreen : public ::testing::Test {
protected:
    // The receiver's options: olad here, hearing what goes to 127.0.0.1 on
    // Art-Net universe 1 (and sACN universe 7 when asked).
    virtual OlaPeer::Options Receiver() const { return OlaPeer::Options{"pxe", "10.77.21", false, {}, 0, true}; }

    void SetUp() override {
        PX_NEED_PRIVATE_NETWORK();
        for (const char* tool : {"Xvfb", "xdotool", "olad", "ola_patch", "ola_recorder", "setpriv", "curl", "ip"})
            if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
        if (!getpwnam("olad")) PX_MISSING_INSTALL("needs the user olad that the ola package makes");
        ola = std::make_unique<OlaPeer>(Receiver());
        std::string why;
        ASSERT_TRUE(ola->Start(&why)) << why;
        display = std::make_unique<VirtualDisplay>();
        screen = display->name();
        ASSERT_FALSE(screen.empty()) << "the virtual display did not start";
        runtime = home.root / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        ready = true;
    }
    void TearDown() override {
        if (program) program->Stop(SIGTERM, 30);
        display.reset();
    }

    // The program on the display, on the show file (none: an empty show).
    void Start(const std::string& show) {
        std::vector<std::string> argv = {
            "/usr/bin/env", "HOME=" + home.root.string(), "XDG_DATA_HOME=" + (home.root / "data").string(),
            "XDG_CONFIG_HOME=" + (home.root / "config").string(), "XDG_STATE_HOME=" + (home.root / "state").string(),
            "XDG_CACHE_HOME=" + (home.root / "cache").string(), "XDG_RUNTIME_DIR=" + runtime.string(),
            "DISPLAY=" + screen, "QT_QPA_PLATFORM=xcb",
            // The X keyboard library hands strndup a buffer without a
            // terminator.
            "ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=0", PX_HELMAR_BINARY, "-x",
            "-noprompt"};
        if (!show.empty()) argv.push_back(show);
        program = std::make_unique<ChildProcess>(argv);
        ASSERT_TRUE(program->Started());
        ASSERT_TRUE(program->WaitForText("start-up complete", 90)) << program->Output();
        ASSERT_TRUE(program->WaitForText("play button on screen at", 30)) << program->Output();
        std::smatch at;
        const std::string said = program->Output();
        ASSERT_TRUE(std::regex_search(said, at, std::regex("play button on screen at (-?[0-9]+),(-?[0-9]+)"))) << said;
        playButton = QPoint(std::stoi(at[1]), std::stoi(at[2]));
        ASSERT_TRUE(program->WaitForText("time box on screen at", 30)) << program->Output();
        const std::string now = program->Output();
        ASSERT_TRUE(std::regex_search(now, at, std::regex("time box on screen at (-?[0-9]+),(-?[0-9]+)"))) << now;
        timeBox = QPoint(std::stoi(at[1]), std::stoi(at[2]));
    }

    // One xdotool command on the display; its exit status.
    int Xdo(const std::string& what, std::string* said = nullptr) { return XdoOn(screen, what, said); }
    void Do(const std::string& what) {
        std::string said;
        ASSERT_EQ(Xdo(what, &said), 0) << what << ": " << said << "\n" << program->Output();
    }
    // The window whose title matches has the keyboard.
    void FocusWindow(const std::string& titlePattern) {
        std::string said;
        if (FocusWindowOn(screen, titlePattern, &said) != 0)
            FAIL() << "no focus on '" << titlePattern << "': " << said << "\n" << program->Output();
    }
    // The main window has the keyboard (its title starts with the show's name).
    void FocusMain(const std::string& title) { FocusWindow("^" + title); }
    // True once no visible window's title matches (false when the time ran out).
    bool WaitUntilGone(const std::string& titlePattern, int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            if (Xdo("search --onlyvisible --name '" + titlePattern + "'") != 0) return true;
            program->WaitForTextMs("\x01", 100);
        }
        return false;
    }
    void Click(QPoint at, int button = 1) {
        Do("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click " + std::to_string(button));
    }

    // A value typed into a field of the main window; Return enters it.
    void TypeInto(const std::string& title, QPoint field, int value) {
        FocusMain(title);
        Click(field);
        Do("key ctrl+a");
        Do("type " + std::to_string(value));
        Do("key Return");
    }
    // The slot of universe 1 that came to hold the value, 0 when none did.
    int SlotThatBecame(const std::vector<int>& before, int value) {
        for (int i = 0; i < 200; ++i) {
            const std::vector<int> now = ola->Dmx(1);
            if (now.size() == 512 && before.size() == 512)
                for (std::size_t s = 0; s < 512; ++s)
                    if (now[s] == value && before[s] != value) return static_cast<int>(s) + 1;
            program->WaitForTextMs("\x01", 100);
        }
        return 0;
    }

    // Polls what olad holds until the slot (or, for slot 0, any slot) of
    // the universe holds the value; the slot, 0 when the time ran out.
    int WaitForValue(int slot, int value, int seconds, int universe = 1) {
        for (int i = 0; i < seconds * 10; ++i) {
            const std::vector<int> held = ola->Dmx(universe);
            if (held.size() == 512)
                for (int s = 1; s <= 512; ++s)
                    if ((slot == 0 || s == slot) && held[static_cast<std::size_t>(s - 1)] == value) return s;
            program->WaitForTextMs("\x01", 100);
        }
        return 0;
    }

    // The last line the program logged that matches.
    bool LastMatch(const std::regex& pattern, std::smatch* match) {
        last = program->Output();
        bool found = false;
        for (auto it = std::sregex_iterator(last.begin(), last.end(), pattern); it != std::sregex_iterator(); ++it) {
            *match = *it;
            found = true;
        }
        return found;
    }
    // Waits for a line that matches; its match.
    bool WaitForMatch(const std::regex& pattern, std::smatch* match, int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            if (LastMatch(pattern, match)) return true;
            program->WaitForTextMs("\x01", 100);
        }
        return LastMatch(pattern, match);
    }

    // Quit from the main window's keyboard; the program's exit status.
    int QuitFrom(const std::string& title) {
        FocusMain(title);
        Do("key --clearmodifiers ctrl+q");
        const int status = program->Stop(0, 30);
        if (status != 0) ADD_FAILURE() << program->Output();
        program.reset();
        return status;
    }

    Home home;
    fs::path runtime;
    std::unique_ptr<OlaPeer> ola;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<ChildProcess> program;
    std::string screen, last;
    QPoint playButton, timeBox;
    bool ready = false;
};

} // namespace roadtest
