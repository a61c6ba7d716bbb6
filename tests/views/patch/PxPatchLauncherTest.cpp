// The local server launch: what the panel offers for what runs, that only
// this user's configured daemon is ever signalled and only after the operator
// agreed, duplicate daemons, and that programs start only from paths nobody
// else can change.

#include "views/patch/PxPatch.h"
#include "views/patch/PxPatchLauncher.h"

#include "ui/kit/UiTestKit.h"
#include "ui/cells/CellControls.h"
#include "ui/windows/OverlayView.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Process = PxPatchLauncher::Process;

class FakeSystem : public PxPatchLauncher::System {
public:
    std::vector<Process> processes() override { return running; }
    bool exists(const std::string& p) override { return files.count(p) != 0; }
    bool runnable(const std::string& p, std::string* why) override {
        if (safe.count(p)) return true;
        if (why) *why = "unsafe";
        return false;
    }
    bool start(const std::vector<std::string>& argv) override {
        started.push_back(argv);
        return true;
    }
    void reveal(const std::string& p) override { revealed.push_back(p); }
    bool signal(pid_t pid, int sig) override {
        signals.emplace_back(pid, sig);
        // A killed process is gone.
        if (sig == SIGKILL) std::erase_if(running, [&](const Process& r) { return r.pid == pid; });
        return true;
    }
    void pauseMillis(int) override {}
    uid_t userID() override { return 1000; }
    bool mail(const std::string& c, const std::string& to, const std::string& s, const std::string& b) override {
        mails.push_back(c + "|" + to + "|" + s + "|" + b);
        return true;
    }

    std::vector<Process> running;
    std::set<std::string> files, safe;
    std::vector<std::vector<std::string>> started;
    std::vector<std::string> revealed, mails;
    std::vector<std::pair<pid_t, int>> signals;
};

class NoHost : public PxPatchDialogHost {
public:
    bool isFixtureNameUnique(const std::string&) override { return true; }
    std::vector<PxPatchFixtureRef> rootFixtures() override { return {}; }
    std::optional<PxPatchFixtureRef> fixtureWithName(const std::string&) override { return std::nullopt; }
    bool hasBackupServers(const std::string&) override { return false; }
    std::optional<PxPatchFixtureRef> findIPAddrInFixtureList(std::uint32_t, const std::optional<std::string>&) override {
        return std::nullopt;
    }
    std::optional<int> dualPartnerUniverse(const std::string&) override { return std::nullopt; }
    void addFixtureFromDialog(const std::string&, const platform::PlDictionary&, const std::optional<std::string>&,
                              const std::optional<int>&, int, const std::string&,
                              const std::optional<std::string>&) override {}
    void showManual() override {}
};

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::Alerts().clear();
        settings.supportAddress = "support@example.invalid";
        system.files = {settings.serverApp, settings.daemonApp};
        system.safe = {settings.serverExecutable, settings.daemonExecutable, settings.mailCommand};
    }
    void TearDown() override { EXPECT_TRUE(uitest::Alerts().unexpected().empty()); }
    Process Server() { return {10, "Pexa Halvor", settings.serverExecutable, 1000}; }
    Process Daemon(pid_t pid = 11, uid_t uid = 1000, std::string exe = {}) {
        return {pid, "PexaDaemon", exe.empty() ? settings.daemonExecutable : exe, uid};
    }
    std::vector<std::string> PanelTexts() {
        NoHost host;
        PxPatch dialog(host);
        auto launcher = std::make_unique<PxPatchLauncher>(system, settings);
        PxPatchLauncher* l = launcher.get();
        dialog.setLauncher(std::move(launcher));
        l->showLaunchDialog(dialog);
        return dialog.overlayTexts();
    }

    PxPatchLauncher::Settings settings;
    FakeSystem system;
};

} // namespace

TEST_F(LauncherTest, ThePanelSaysWhatRunsAndOffersWhatIsMissing) {
    PxPatchLauncher l(system, settings);
    EXPECT_TRUE(l.offersLaunch());
    EXPECT_EQ(PanelTexts(), (std::vector<std::string>{"Launch Pexa Halvor & PexaDaemon"}));

    system.running = {Server()};
    EXPECT_EQ(PanelTexts().at(0).rfind("Pexa Halvor is running on this machine.\nNeed to launch PexaDaemon also.", 0), 0u);

    system.running = {Server(), Daemon()};
    EXPECT_FALSE(l.offersLaunch());
    EXPECT_EQ(PanelTexts(), (std::vector<std::string>{"Pexa Halvor & PexaDaemon are already running on this machine"}));

    system.running = {Daemon()};
    EXPECT_EQ(PanelTexts(), (std::vector<std::string>{"Launch Pexa Halvor"}));

    // A daemon process that is not the configured one: an old daemon.
    system.running = {Daemon(12, 1000, "/opt/old/PexaDaemon")};
    EXPECT_EQ(PanelTexts(), (std::vector<std::string>{"Launch Pexa Halvor & PexaDaemon",
                                                      "An old PexaDaemon version is already running on this machine"}));
    system.files.clear();
    EXPECT_FALSE(l.offersLaunch());
}

TEST_F(LauncherTest, ThePanelHangsBesideTheDialogAndAButtonRemovesIt) {
    NoHost host;
    PxPatch dialog(host);
    auto launcher = std::make_unique<PxPatchLauncher>(system, settings);
    PxPatchLauncher* l = launcher.get();
    dialog.setLauncher(std::move(launcher));
    dialog.showAddFixtureWindow();
    l->showLaunchDialog(dialog);
    OverlayView* panel = dialog.overlayPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWindowOfPanel(), &dialog);
    std::vector<std::string> titles;
    for (ui::DkHUDButton* b : panel->buttons()) titles.push_back(b->cell().title().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Launch /Applications/Pexa Halvor/Pexa Halvor.app", "Cancel"}));
    uitest::GrabAndSave(*panel, "patch_dialog_launch_panel");
    EXPECT_TRUE(dialog.pressOverlayButton("Cancel"));
    EXPECT_TRUE(dialog.overlayTexts().empty());
    EXPECT_TRUE(system.started.empty());
}

TEST_F(LauncherTest, OnlyThisUsersConfiguredDaemonIsStoppedAndOnlyAfterAsking) {
    system.running = {Daemon(11), Daemon(12, 0), Daemon(13, 1000, "/tmp/PexaDaemon")};
    PxPatchLauncher l(system, settings);
    uitest::Alerts().answer("Cancel");
    l.killAllDaemons();
    EXPECT_TRUE(system.signals.empty());
    ASSERT_EQ(uitest::Alerts().shown().size(), 1u);
    EXPECT_NE(uitest::Alerts().shown()[0].text.find("11: "), std::string::npos);
    EXPECT_EQ(uitest::Alerts().shown()[0].text.find("12: "), std::string::npos);

    uitest::Alerts().answer("Stop");
    l.killAllDaemons();
    EXPECT_EQ(system.signals, (std::vector<std::pair<pid_t, int>>{{11, SIGINT}, {11, SIGKILL}}));
    ASSERT_EQ(system.running.size(), 2u);
}

TEST_F(LauncherTest, DuplicateDaemonsAreEndedAndReported) {
    system.running = {Daemon(11), Daemon(12)};
    PxPatchLauncher l(system, settings);
    uitest::Alerts().answer("Stop");
    uitest::Alerts().answer("Scream bloody murder via anonymous email");
    l.killIncompatibleDaemon(true);
    EXPECT_TRUE(system.running.empty());
    ASSERT_EQ(uitest::Alerts().shown().size(), 2u);
    EXPECT_EQ(uitest::Alerts().shown()[1].title, "ERROR");
    ASSERT_EQ(system.mails.size(), 1u);
    EXPECT_EQ(system.mails[0].rfind(settings.mailCommand + "|support@example.invalid|bugreport|ERROR: Duplicate", 0), 0u);
}

TEST_F(LauncherTest, ProgramsStartOnlyFromSafePaths) {
    PxPatchLauncher l(system, settings);
    l.launchPexaHalvor();
    ASSERT_EQ(system.started.size(), 1u);
    EXPECT_EQ(system.started[0], (std::vector<std::string>{settings.serverExecutable}));
    system.safe.clear();
    l.launchPexaDaemon();
    EXPECT_EQ(system.started.size(), 1u);

    // The real check: owner and mode of the file and of its folder.
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(testing::TempDir()) / ("launch-" + std::to_string(getpid()));
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0755);
    const fs::path tool = dir / "tool";
    std::ofstream(tool) << "#!/bin/sh\n";
    PxPatchLauncher::System& real = PxPatchLauncher::System::Real();
    std::string why;
    ::chmod(tool.c_str(), 0755);
    EXPECT_TRUE(real.runnable(tool.string(), &why)) << why;
    ::chmod(tool.c_str(), 0777);
    EXPECT_FALSE(real.runnable(tool.string(), &why));
    ::chmod(tool.c_str(), 0755);
    ::chmod(dir.c_str(), 0777);
    EXPECT_FALSE(real.runnable(tool.string(), &why));
    EXPECT_FALSE(real.runnable("relative/tool", &why));
    ::chmod(dir.c_str(), 0755);
    fs::remove_all(dir);
}
