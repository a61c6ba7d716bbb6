/*
 * Lets a test drive the controller's start-up by hand and read its effects from plain members.
 * SetUp swaps the shared alert and file panel services for scripted ones and clears the
 * process-wide flags; Wake builds a controller on an environment whose hooks write into the
 * fixture, and Start goes on from there through loading and the first ticks. Arguments and
 * settings have to be in place before Wake, whereas consoleReady is read anew at each call.
 * TearDown destroys the controller before it gives back anything the controller uses.
 */
#pragma once

// A main controller in a home of its own: folders and settings in a
// temporary directory, scripted alerts and file panels, a model that is
// ready at once, and a recorder of exits and relaunches instead of the real
// ones.

#include "app/document/PxDocument.h"
#include "app/PxOController.h"
#include "foundation/VTaskManager.h"
#include "platform/appkit/PlAlert.h"
#include "platform/appkit/PlFileChooser.h"
#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/foundation/PlUserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace startuptest {

namespace fs = std::filesystem;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

// The timecode input, recording where it was sent.
class RecordingTimecode final : public PexaTimeCodeInputService {
public:
    // The caller gets a pointer into this object, so it has to outlive whoever holds it.
    const std::atomic<bool>* getPlayPtr() override { return &playing; }
    bool pausedWhileMouseDragging() override { return false; }
    void setPausedWhileMouseDragging(bool) override {}
    void incrementScrubbed() override {}
    // Accepts every time and reports success. The lock is there because requests may come from
    // another thread than the one reading the list.
    bool goToTime(TCVal time, bool, int cmd) override {
        std::lock_guard guard(lock);
        times.push_back(time.tcInt);
        cmds.push_back(cmd);
        return true;
    }
    void playPause() override {}
    // Returns a copy made under the lock, so a test can examine it while further times arrive.
    std::vector<std::int32_t> Times() {
        std::lock_guard guard(lock);
        return times;
    }
    std::atomic<bool> playing{false};
    std::mutex lock;
    std::vector<std::int32_t> times;
    std::vector<int> cmds;
};

class StartupFixture : public testing::Test {
protected:
    void SetUp() override {
        if (const char* build = std::getenv("PX_BUILD_DIR"))
            platform::PlBundle::setResourcePathForTesting(std::string(build) + "/resources");
        // The process id and the test's name keep parallel runs apart; the removal below clears
        // what an interrupted run with the same id may have left.
        dir = fs::path(testing::TempDir()) /
              ("startup-" + std::to_string(getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "support");
        fs::create_directories(dir / "shows");
        fs::create_directories(dir / "Show Files");
        defaults = platform::PlUserDefaults::defaultsWithFolder("test.helmar", (dir / "prefs").string());
        // Fetched before the scripted services are installed, otherwise TearDown would restore the
        // fixture's own, soon destroyed objects.
        previousAlerts = &platform::PlAlertService::shared();
        previousChooser = &platform::PlFileChooser::shared();
        platform::PlAlertService::setShared(&alerts);
        platform::PlFileChooser::setShared(&chooser);
        gWantsToQuit = 0;
        gRelaunchRequiredForPatchChg = false;
        gForceUpdateProfiles = false;
        PxDocument::resetClassState();
    }

    void TearDown() override {
        // Comes first, while the services, settings and recorders the controller refers to are all
        // still there.
        controller.reset();
        platform::PlAlertService::setShared(previousAlerts);
        platform::PlFileChooser::setShared(previousChooser);
        gWantsToQuit = 0;
        gRelaunchRequiredForPatchChg = false;
        gForceUpdateProfiles = false;
        PxDocument::resetClassState();
        platform::PlBundle::setResourcePathForTesting("");
        std::error_code ec;
        // With an error code the removal does not throw, so a file that cannot be deleted does not
        // fail the test.
        fs::remove_all(dir, ec);
    }

    // The hooks capture this fixture, so the environment must not be used after it. Arguments are
    // copied here; changing them later does not reach a controller already woken.
    PxAppEnvironment Environment() {
        PxAppEnvironment env;
        env.arguments = arguments;
        env.bundlePath = "/opt/helmar/bin/helmar";
        env.applicationSupportPath = (dir / "support").string();
        env.showFileRootPath = (dir / "Show Files").string();
        env.defaults = defaults;
        // Unlike a real exit this returns, so the code after the call in the controller still
        // runs.
        env.exitProcess = [this](int status) { exits.push_back(status); };
        env.relaunch = [this] { ++relaunches; };
        env.launchApplication = [this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return true;
        };
        env.consoleReady = [this] { return consoleReady; };
        env.modelRound = [this] {
            ++modelRounds;
            return false;
        };
        env.sendNewShowRequest = [this](const std::string& path) { newShowRequests.push_back(path); };
        return env;
    }

    // A controller woken as the program wakes it (no update timer: the test
    // ticks it). The test's own neighbours go in before the play thread
    // starts, as the program installs its.
    PxOController& Wake(const std::function<void(PxOServices&)>& neighbours = {}) {
        controller = std::make_unique<PxOController>();
        PxOServices services;
        services.tcInput = &timecode;
        // Called after the timecode input is set, so a test can replace that as well as add its
        // own services.
        if (neighbours) neighbours(services);
        controller->installServices(services);
        controller->setEnvironment(Environment());
        controller->awakeFromNib(false);
        controller->applicationWillFinishLaunching();
        // The reference is valid until controller.reset() or the next Wake.
        return *controller;
    }

    // Start-up to its end: the first update loads the show, the ticks finish.
    PxOController& Start() {
        PxOController& c = Wake();
        c.applicationWillUpdate();
        for (int i = 0; i < 3; ++i) c.update();
        return c;
    }

    std::string WriteShowFile(const std::string& name, const PlDictionary& top) {
        const std::string path = (dir / "shows" / name).string();
        std::string error;
        platform::PlData data = platform::PlPropertyList::dataWithPropertyList(top, platform::PlPropertyListFormat::Binary,
                                                                              &error);
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
        EXPECT_FALSE(data.isNil()) << error;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.bytes()),
                                                    static_cast<std::streamsize>(data.length()));
        return path;
    }

    // A file that cannot be opened gives an empty string, not an error.
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<std::string> AlertTitles() const {
        std::vector<std::string> titles;
        for (const platform::PlAlertRequest& r : alerts.shown()) titles.push_back(r.title);
        return titles;
    }

    fs::path dir;
    platform::PlRef<platform::PlUserDefaults> defaults;
    platform::PlScriptedAlertService alerts;
    platform::PlScriptedFileChooser chooser;
    // What the process had before, given back at the end.
    platform::PlAlertService* previousAlerts = nullptr;
    platform::PlFileChooser* previousChooser = nullptr;
    RecordingTimecode timecode;
    // The recorders declared below would be destroyed before this member, which is why TearDown
    // resets it explicitly.
    std::unique_ptr<PxOController> controller;
    std::vector<std::string> arguments;
    std::vector<int> exits;
    int relaunches = 0;
    std::vector<std::vector<std::string>> launched;
    std::vector<std::string> newShowRequests;
    bool consoleReady = true;
    int modelRounds = 0;
};

} // namespace startuptest
