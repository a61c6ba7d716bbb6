// The real program and what runs leave behind: the copy of the settings'
// show is no more readable than the settings, a save's temporary left by a
// killed run goes at the next start (one another running copy is still
// writing stays), every process image (an in-place relaunch included)
// takes its notification socket with it and the next start clears those of
// killed ones, and a show switch that the settings cannot record is refused
// instead of being lost in the relaunch.

#include "ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace netdmxtest;
using namespace programtest;

namespace {

using platform::PlDictionary;
using platform::PlString;

int ModeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

void MakeOld(const fs::path& path) {
    timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A show run once, so that the settings name it as the last show.
void RunOnce(const Home& home, const std::vector<std::string>& arguments) {
    auto program = home.Run(arguments);
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    ASSERT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

// The home's runs with a runtime folder of a short path: a socket's path
// must fit an address of its own.
class ShortRuntime {
public:
    explicit ShortRuntime(const Home& home)
        : home_(home), folder_("/tmp/hx-" + std::to_string(::getpid()) + "-" + std::to_string(++sCount)) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
    }
    ~ShortRuntime() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    std::unique_ptr<ChildProcess> Run(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv = {"/usr/bin/env",
                                         "HOME=" + home_.root.string(),
                                         "XDG_DATA_HOME=" + (home_.root / "data").string(),
                                         "XDG_CONFIG_HOME=" + (home_.root / "config").string(),
                                         "XDG_STATE_HOME=" + (home_.root / "state").string(),
                                         "XDG_CACHE_HOME=" + (home_.root / "cache").string(),
                                         "XDG_RUNTIME_DIR=" + folder_.string(),
                                         "QT_QPA_PLATFORM=offscreen",
                                         PX_HELMAR_BINARY,
                                         "-x"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<ChildProcess>(argv);
    }
    int Sockets() const {
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder_ / "Helmar-notifications", ec))
            if (e.path().extension() == ".sock") ++n;
        return n;
    }

private:
    static inline int sCount = 0;
    const Home& home_;
    fs::path folder_;
};

// The copy of the mirror ("UserPrefs.pexashow") holds what the settings
// hold: it gets their mode, even where an older, readable copy was there.
TEST(ProgramLeftovers, TheCopyOfTheSettingsShowHasTheSettingsMode) {
    Home home;
    const std::string show = DemoShowCopy(home, "127.0.0.1");
    RunOnce(home, {show});
    const fs::path copy = home.data() / "UserPrefs.pexashow";
    const fs::path settings = home.config() / "com.pexa.Helmar.plist";
    ASSERT_TRUE(fs::exists(settings));
    std::ofstream(copy) << "an older copy";
    ASSERT_EQ(::chmod(copy.c_str(), 0644), 0);
    // The next start reopens the show from the mirror and writes the copy.
    RunOnce(home, {});
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_NE(ReadAll(copy), "an older copy");
    EXPECT_EQ(ModeOf(settings), 0600);
    EXPECT_EQ(ModeOf(copy), ModeOf(settings));
}

// kill -9 during a save leaves the show's temporary; every start reopens
// the show from the settings' mirror, so nothing read the show file that
// would have cleared it. The start does; a temporary that another running
// copy holds locked while it writes stays.
TEST(ProgramLeftovers, AStaleTemporaryOfTheLastShowGoesAtTheNextStart) {
    if (!HaveProgram("flock")) GTEST_SKIP() << "needs flock (util-linux)";
    Home home;
    const std::string show = DemoShowCopy(home, "127.0.0.1");
    RunOnce(home, {show});
    const fs::path folder = fs::path(show).parent_path();
    const fs::path stale = folder / ".Demo.pexashow.tmp-Ab3dE9";
    const fs::path writing = folder / ".Demo.pexashow.tmp-Zy8xW7";
    const fs::path otherName = folder / ".Other.pexashow.tmp-Ab3dE9";
    for (const fs::path& p : {stale, writing, otherName}) {
        std::ofstream(p) << std::string(4096, 'x');
        MakeOld(p);
    }
    // Another copy of the program in the middle of its save.
    ChildProcess holder({"flock", writing.string(), "sh", "-c", "echo holding; exec sleep 600"});
    ASSERT_TRUE(holder.WaitForText("holding", 10)) << holder.Output();

    auto program = home.Run({});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_FALSE(fs::exists(stale)) << "left by a run that was killed";
    EXPECT_TRUE(fs::exists(writing)) << "still being written by another copy";
    EXPECT_TRUE(fs::exists(otherName)) << "not the last show's";
    EXPECT_NE(program->Output().find("Removed what earlier runs left behind: 1 temporary file(s)"), std::string::npos)
        << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    holder.Stop(SIGTERM, 10);
}

// Each process image binds a notification socket; none may stay behind,
// whether the image ends or is replaced by a relaunch in place. One that a
// killed run left is cleared at the next start.
TEST(ProgramLeftovers, NoRunLeavesItsNotificationSocketBehind) {
    Home home;
    const ShortRuntime runtime(home);
    const std::string first = DemoShowCopy(home, "127.0.0.1");
    PlDictionary other = DemoShow();
    other.dictionaryForKey("Data").setObject(PlString("the other show"), "Marker");
    const std::string second = WriteShow(home, other, "Other.pexashow");
    for (int run = 0; run < 3; ++run) {
        auto program = runtime.Run({first});
        ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
        ASSERT_EQ(runtime.Sockets(), 1) << "a running image has its own\n" << program->Output();
        ASSERT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
        EXPECT_EQ(runtime.Sockets(), 0) << "run " << run;
    }
    {
        // The switch starts the program again in the same process.
        auto program = runtime.Run({"-noprompt", second});
        ASSERT_TRUE(program->WaitForText("loadShowData switching", 60)) << program->Output();
        ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
        EXPECT_EQ(program->Count("Console Startup (version"), 2) << program->Output();
        EXPECT_EQ(runtime.Sockets(), 1) << "the image that was replaced took its socket with it";
        ASSERT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
        EXPECT_EQ(runtime.Sockets(), 0);
    }
    // A run killed outright leaves its socket; the next start clears it.
    {
        auto program = runtime.Run({first});
        ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
        ASSERT_EQ(kill(program->pid(), SIGKILL), 0);
        program->Stop(SIGKILL, 10);
        EXPECT_EQ(runtime.Sockets(), 1);
    }
    auto program = runtime.Run({first});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_EQ(runtime.Sockets(), 1) << "the killed run's socket went";
    EXPECT_NE(program->Output().find("1 notification socket(s)"), std::string::npos) << program->Output();
    ASSERT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    EXPECT_EQ(runtime.Sockets(), 0);
}

// Settings that cannot be written (a read-only mount of the test's own, as
// a full or read-only disk leaves them; root cannot write there either): a
// switch to another show would relaunch and reopen the running show from
// the old mirror, the switch lost. It is refused instead, with an alert
// that says so, and the program goes on with the show it had.
TEST(ProgramLeftovers, ASwitchTheSettingsCannotRecordIsRefusedAndSaysSo) {
    if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "needs a mount namespace of its own: " << std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "cannot keep mounts to this test: " << std::strerror(errno);
    Home home;
    PlDictionary running = DemoShow();
    running.dictionaryForKey("Data").setObject(PlString("the running show"), "Marker");
    const std::string first = WriteShow(home, running, "Running.pexashow");
    RunOnce(home, {first});
    PlDictionary other = DemoShow();
    other.dictionaryForKey("Data").setObject(PlString("the other show"), "Marker");
    const std::string second = WriteShow(home, other, "Other.pexashow");

    const fs::path settings = home.config();
    if (mount(settings.c_str(), settings.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, settings.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot make a read-only mount: " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{settings};
    ASSERT_NE(std::ofstream(settings / "probe").good(), true) << "the folder must refuse writes";

    auto program = home.Run({"-noprompt", second});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_TRUE(program->WaitForText("alert \"Show Not Opened\" answered", 30)) << program->Output();
    EXPECT_NE(program->Output().find("'" + second + "' was not opened: the settings"), std::string::npos)
        << program->Output();
    EXPECT_NE(program->Output().find("The running show '" + first + "' is kept and nothing was relaunched."),
              std::string::npos)
        << program->Output();
    EXPECT_EQ(program->Count("Console Startup (version"), 1) << "no relaunch\n" << program->Output();
    EXPECT_NE(program->Output().find("Open Show File: " + first), std::string::npos) << program->Output();
    // The settings still cannot be written when it quits: it says so in its exit status.
    EXPECT_EQ(program->Stop(SIGTERM, 30), 1) << program->Output();
}

} // namespace
