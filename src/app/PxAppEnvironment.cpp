#include "app/PxAppEnvironment.h"
#include "platform/foundation/PlDistributedNotificationCenter.h"

#include "foundation/VTaskManager.h"
#include "platform/appkit/PlApplication.h"
#include "platform/foundation/PlFolders.h"
#include "platform/process/ProcessInfo.h"
#include "platform/process/Subprocess.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbPModelTask.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

bool PxAppEnvironment::hasArgument(const std::string& argument) const {
    return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
}

void PxAppEnvironment::fillDefaults() {
    if (!defaults) defaults = platform::PlUserDefaults::standardUserDefaults();
    if (!exitProcess) exitProcess = [](int) {};
    if (!relaunch) relaunch = [] {};
    if (!quitEventLoop) quitEventLoop = [] {};
    if (!performRelaunchIfWanted) performRelaunchIfWanted = [] {};
    if (!launchApplication) launchApplication = [](const std::vector<std::string>&) { return false; };
    if (!modifierFlags) modifierFlags = [] { return std::uint64_t{0}; };
    if (!modelRound) modelRound = [] { return false; };
    if (!consoleReady) consoleReady = [] { return true; };
    if (!modalWindowOpen) modalWindowOpen = [] { return false; };
    if (!checkForFatalException) checkForFatalException = [] { return false; };
    if (!sendNewShowRequest) sendNewShowRequest = [](const std::string&) {};
}

PxAppEnvironment PxAppEnvironment::ForProcess(int argc, char** argv) {
    PxAppEnvironment env;
    for (int i = 1; i < argc; ++i) env.arguments.emplace_back(argv[i]);
    env.bundlePath = platform::CurrentExecutablePath();
    env.applicationSupportPath = platform::PlFolders::pathForFolder(platform::PlFolder::ApplicationSupport, true).str();
    env.defaults = platform::PlUserDefaults::standardUserDefaults();
    env.exitProcess = [](int status) {
        // The play thread may still run: end without static destructors,
        // after the settings reached their file.
        platform::PlUserDefaults::standardUserDefaults()->synchronizeNow();
        platform::PlDistributedNotificationCenter::removeSocketsOfThisProcess();
        std::fflush(nullptr);
        std::_Exit(status);
    };
    env.relaunch = [] { RelaunchCategory::relaunch(nullptr); };
    env.quitEventLoop = [] { platform::PlApplication::quit(0); };
    env.performRelaunchIfWanted = [] { RelaunchCategory::performRelaunchIfWanted(); };
    env.launchApplication = [](const std::vector<std::string>& args) {
        std::string error;
        return !args.empty() && args.front().size() && args.front()[0] == '/' && platform::StartDetached(args, &error);
    };
    env.modelRound = [] {
        SbPModelTask* task = SbPModelTask::sSbPModelTask;
        return task ? task->DoMainLoop() : false;
    };
    env.consoleReady = [] { return SbConsoleState::IsPorSorI(true); };
    env.checkForFatalException = [] {
        VTaskManager* supervisor = VTaskManager::instance();
        return supervisor && supervisor->checkForFatalException();
    };
    env.fillDefaults();
    return env;
}
