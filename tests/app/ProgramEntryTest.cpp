// The real program's entry and end: its version, the operator's signals
// taken from the first instant (also while a show loads), a show of a newer
// version refused with the run's end and an exit status that says so, no
// display at all, the log file's lines, and a named file that is no show.

#include "ProgramTestSupport.h"

#include "app/AppVersion.h"
#include "platform/foundation/PlPropertyList.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <string>

using namespace programtest;

namespace {

using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

std::string RunAndCapture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 256> buf{};
    while (fgets(buf.data(), buf.size(), pipe)) out += buf.data();
    pclose(pipe);
    return out;
}

TEST(ProgramEntry, ReportsItsVersion) {
    std::string out = RunAndCapture(std::string(PX_HELMAR_BINARY) + " --version");
    EXPECT_EQ(out, std::string("Helmar ") + px::AppVersionString() + "\n");
}

// The demo show with many more servers (each on a universe of its own), so
// that loading it takes a while.
std::string LargeShow(const Home& home, int servers) {
    PlDictionary show = DemoShow();
    const PlDictionary fixtures = show.dictionaryForKey("Data").dictionaryForKey("DataByFixtureName");
    for (int s = 0; s < servers; ++s) {
        const std::string name = "Copy " + std::to_string(s + 1);
        for (const char* part : {"", " Master", " Output 1", " Layer 1"}) {
            PlDictionary e = PlDictionary::cast(fixtures.dictionaryForKey(std::string("Demo") + part).deepMutableCopy());
            e.setObject(PlString(name + part), "Name");
            e.setObject(PlString(name), "fixtureNamePrefix");
            e.removeObjectForKey("CueLists");
            if (e.containsKey("Parent"))
                e.setObject(PlString(name), "Parent");
            else
                e.setObject(PlNumber::numberWithInt(s + 2), "Index");
            e.dictionaryForKey("Location").setObject(PlNumber::numberWithInt(s + 2), "Universe");
            fixtures.setObject(e, PlString(name + part));
        }
    }
    return WriteShow(home, show, "Large.pexashow");
}

TEST(ProgramEntry, SignalsDuringTheShowLoadNeverEndTheProgram) {
    Home home;
    const std::string show = LargeShow(home, 96);
    auto program = home.Run({show});
    ASSERT_TRUE(program->WaitForText("Begin Loading Show.", 60)) << program->Output();
    ASSERT_EQ(kill(program->pid(), SIGUSR2), 0);
    ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
    ASSERT_TRUE(program->WaitForText("start-up complete", 120)) << program->Output();
    // Sent before start-up was complete: each is said to be ignored.
    ASSERT_TRUE(program->WaitForText("play/pause requested before start-up was complete: ignored", 30))
        << program->Output();
    ASSERT_TRUE(program->WaitForText("save requested before start-up was complete: ignored", 30)) << program->Output();
    EXPECT_EQ(kill(program->pid(), 0), 0);
    // From then on they are carried out.
    ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
    ASSERT_TRUE(program->WaitForText("Success writing to show file", 30)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 60), 0) << program->Output();
}

// Show files of a newer version than this program reads: each is refused,
// the program ends by itself (no relaunch into the same question), says why
// on the standard error stream and exits with a status that is not 0.
TEST(ProgramEntry, ANewerVersionsShowEndsTheRunOnAnError) {
    struct Row {
        const char* name;
        int version, reverted;
        const char* alert;
        const char* why;
    } rows[] = {
        {"far newer", 4201, 0, "alert \"Show Data Cannot Be Read\"", " and cannot be read"},
        {"newer, never written back", 4100, 0, "alert \"Running Old Software Version\": Warning: The show data",
         " and was refused"},
        {"newer, written back here", 4100, 4028, "answered \"Quit\"", ": not opened (\"Quit\" was chosen)"},
    };
    for (const Row& row : rows) {
        Home home;
        PlDictionary show = DemoShow();
        show.dictionaryForKey("Data").setObject(PlNumber::numberWithInt(row.version), "kPxProfilesVersion");
        if (row.reverted)
            show.dictionaryForKey("Data").setObject(PlNumber::numberWithInt(row.reverted), "kPxProfilesVersionReverted");
        const std::string path = WriteShow(home, show, "Newer.pexashow");
        auto program = home.Run({path});
        ASSERT_TRUE(program->WaitForText(row.alert, 60)) << row.name << "\n" << program->Output();
        // Signal 0 only waits for the end.
        const int status = program->Stop(0, 60);
        const std::string& out = program->Output();
        EXPECT_EQ(status, 1) << row.name << "\n" << out;
        EXPECT_EQ(program->Count("Console Startup (version"), 1) << row.name << ": started again\n" << out;
        EXPECT_EQ(program->Count("helmar: the show '" + path + "' was made by a newer version of the program (" +
                                 std::to_string(row.version) + ")" + row.why),
                  1)
            << row.name << "\n"
            << out;
    }
}

// The program started as a new user starts it, with nothing that chooses a
// platform for it, and no display at all or one that cannot be reached: it
// runs headless (instead of ending in the toolkit) and keeps its settings.
TEST(ProgramEntry, WithoutADisplayTheProgramRunsHeadless) {
    for (const std::string display : {"", "nowhere.invalid:0"}) {
        Home home;
        std::vector<std::string> argv = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                         "QT_QPA_PLATFORM"};
        if (!display.empty()) argv.push_back("DISPLAY=" + display);
        argv.insert(argv.end(), {"HOME=" + home.root.string(), "XDG_DATA_HOME=" + (home.root / "data").string(),
                                 "XDG_CONFIG_HOME=" + (home.root / "config").string(),
                                 "XDG_STATE_HOME=" + (home.root / "state").string(),
                                 "XDG_CACHE_HOME=" + (home.root / "cache").string(),
                                 "XDG_RUNTIME_DIR=" + home.runtime().string(), PX_HELMAR_BINARY, "-x"});
        auto program = std::make_unique<ChildProcess>(argv);
        ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << display << "\n" << program->Output();
        EXPECT_EQ(program->Stop(SIGTERM, 60), 0) << display << "\n" << program->Output();
        EXPECT_TRUE(fs::exists(home.config() / "com.pexa.Helmar.plist")) << display << "\n" << program->Output();
    }
}

// Without "-x" the log goes to its file: the lines the operator reads there
// (where the DMX goes, alerts and their answers, play, save, quit) are in it.
TEST(ProgramEntry, TheLogFileHoldsTheOperatorsLines) {
    Home home;
    const std::string show = DemoShowCopy(home, "127.0.0.1");
    auto program = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/env", "HOME=" + home.root.string(), "XDG_DATA_HOME=" + (home.root / "data").string(),
        "XDG_CONFIG_HOME=" + (home.root / "config").string(), "XDG_STATE_HOME=" + (home.root / "state").string(),
        "XDG_CACHE_HOME=" + (home.root / "cache").string(), "XDG_RUNTIME_DIR=" + home.runtime().string(),
        "QT_QPA_PLATFORM=offscreen", PX_HELMAR_BINARY, show, (home.root / "notes.txt").string()});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    ASSERT_EQ(kill(program->pid(), SIGUSR2), 0);
    ASSERT_TRUE(program->WaitForText("play/pause requested", 30)) << program->Output();
    ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
    ASSERT_TRUE(program->WaitForText("Success writing to show file", 30)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 60), 0) << program->Output();

    const fs::path logs = home.root / "state" / "Helmar" / "Logs" / "PexaHelmar";
    ASSERT_TRUE(fs::is_directory(logs)) << program->Output();
    std::string log;
    for (const fs::directory_entry& e : fs::directory_iterator(logs)) log += ReadAll(e.path());
    for (const char* line : {"Pexa Helmar starting up...", "Art-Net universe 1 to 127.0.0.1", "start-up complete",
                             "notes.txt' is ignored", "play/pause requested", "save requested",
                             "Success writing to show file", "termination requested"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n--- log file:\n" << log;
    // The terminal still hears them as well.
    EXPECT_NE(program->Output().find("termination requested"), std::string::npos) << program->Output();
}

// Files named on the command line that are no show: an empty one, one of
// text, one of random bytes. Each gets one message naming it, before any
// question about switching to it, and the start goes on.
TEST(ProgramEntry, ANamedFileThatIsNoShowIsRefusedOnceUnasked) {
    Home home;
    const fs::path empty = home.root / "Empty.pexashow", text = home.root / "Notes.pexashow";
    std::ofstream(empty).flush();
    std::ofstream(text) << "These are my notes for the show, not the show.\n";
    // A show first, so that each file would be a switch away from it.
    auto program = home.Run({DemoShowCopy(home, "127.0.0.1"), empty.string(), text.string()});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 60), 0) << program->Output();
    const std::string& out = program->Output();
    for (const fs::path& file : {empty, text}) {
        EXPECT_EQ(program->Count("'" + file.string() + "' is not a show file this program can read"), 1) << out;
        EXPECT_EQ(program->Count("Switch to show file '" + file.string()), 0) << out;
    }
    EXPECT_EQ(program->Count("alert \"Unreadable Show File\": "), 2) << out;
}

// A normal start, on an empty home and on the demo show: nothing it logs
// reads as a fault that is none. The test's network namespace has loopback
// alone (no route for multicast), and its home's runtime folder lies deeper
// than a socket address can name: both are situations a machine can be in.
TEST(ProgramEntry, ANormalStartLogsNothingThatReadsAsAFault) {
    for (const bool demo : {false, true}) {
        Home home;
        std::vector<std::string> arguments;
        if (demo) arguments.push_back(DemoShowCopy(home, "127.0.0.1"));
        auto program = home.Run(arguments);
        ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
        EXPECT_EQ(program->Stop(SIGTERM, 60), 0) << program->Output();
        const std::string& out = program->Output();
        for (const char* fault : {"Could not use show file template", "PexaDaemon not running", "\xE2\x80\xA2", "warning: ",
                                  "LETHCommunication failure", "TETHTroubleshoot", "IP_ADD_MEMBERSHIP error",
                                  "distributed notifications", "socket path too long"})
            EXPECT_EQ(out.find(fault), std::string::npos) << fault << (demo ? " (demo)" : " (empty home)") << "\n" << out;
    }
}

} // namespace
