// The program entry: folders and version files, the application object, the
// runtime's queues, the communication object and the model, then the main
// controller's wake-up and the event loop.

#include "app/AppVersion.h"
#include "servers/files/PexaSettingsFiles.h"
#include "app/PxAppEnvironment.h"
#include "app/PxAppStartup.h"
#include "app/document/PxDocument.h"
#include "app/document/ShowFileReadAhead.h"
#include "app/PxOController.h"
#include "app/PxProgram.h"
#include "app/VHelmarComm.h"

#include "foundation/OvLog.h"
#include "foundation/VFSSpec.h"
#include "foundation/VTaskManager.h"
#include "platform/appkit/PlAlert.h"
#include "platform/appkit/PlApplication.h"
#include "platform/appkit/PlFileChooser.h"
#include "platform/foundation/PlDistributedNotificationCenter.h"
#include "platform/foundation/PlFolders.h"
#include "platform/foundation/PlLog.h"
#include "platform/process/HugePageHeap.h"
#include "platform/process/PlSignals.h"
#include "platform/runloop/RunLoop.h"
#include "platform/text/MacRoman.h"
#include "profiles/VPxHIQueueHandler.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbPModelTask.h"
#include "runtime/VMsgNSDispatcher.h"
#include "runtime/SbTaskQueue.h"
#include "showfiles/SbShowFileMgr.h"
#include "ui/UiStartup.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <memory>
#include <string_view>
#include <pthread.h>
#include <syslog.h>

namespace {

void SystemLog(const char* text) {
    syslog(LOG_ERR, "%s", text);
    std::fprintf(stderr, "%s\n", text);
}

// A show file the command line hands over: a name ending in .pexashow that
// does not follow -noprompt.
bool IsShowFileArgument(char** argv, int i) {
    const std::string_view arg = argv[i];
    return arg.size() > 9 && arg.ends_with(".pexashow") && !(i > 1 && std::strcmp(argv[i - 1], "-noprompt") == 0);
}

} // namespace

int main(int argc, char** argv) {
    // First of all, before anything is allocated or started: the program
    // runs itself again with its heap on huge pages, where it can (see
    // HugePageHeap.h).
    platform::RunOnHugePageHeap(argv);
    // Before anything else: a signal sent while the program starts, loads a
    // show or relaunches must never end it by the signal's default action.
    platform::PlCatchOperatorSignals();
    gMain_pthread = pthread_self();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Helmar %s\n", px::AppVersionString());
            return 0;
        }
    }

    // The show file that the command line hands over (the first), read
    // while the program starts.
    std::unique_ptr<ShowFileReadAhead> showAhead;
    for (int i = 1; i < argc && !showAhead; ++i)
        if (IsShowFileArgument(argv, i)) showAhead = std::make_unique<ShowFileReadAhead>(argv[i]);

    std::unique_ptr<OvLog> log;
    PxAppFolders folders;
    {
        std::string error;
        // The log lies with the servers' own folders when this machine has a
        // server root folder, else in the user's log folder.
        if (const std::optional<std::string> root = PexaSettingsFiles::pexaRootPath(false)) {
            log = OvLog::initWithPath(*root + "/Logs/PexaHelmar", "Pexa Helmar starting up...\n");
        } else {
            const platform::PlString logs = platform::PlFolders::pathForFolder(platform::PlFolder::Logs, true);
            if (!logs.isNil()) log = OvLog::initWithPath(logs.str() + "/PexaHelmar", "Pexa Helmar starting up...\n");
        }
        // The platform layer's lines (where the DMX goes, alerts and their
        // answers, play, save, quit) belong to the log as well: into its
        // file, and on the terminal as before when the file takes the
        // standard output.
        const bool toFile = log && log->hasLogFile();
        platform::PlSetLogHandler([toFile](platform::PlLogLevel level, std::string_view text) {
            const char* letter = level == platform::PlLogLevel::Debug     ? "d"
                                 : level == platform::PlLogLevel::Info    ? "i"
                                 : level == platform::PlLogLevel::Warning ? "w"
                                                                          : "e";
            const std::string line(text);
            OvLogCore(letter, "platform", false, kOvLogPlain, line.c_str());
            if (toFile) {
                const std::string shown = std::string("-") + letter + " [platform] " + line + "\n";
                std::fwrite(shown.data(), 1, shown.size(), stderr);
            }
        });
        if (platform::HeapOnHugePages())
            platform::PlLog(platform::PlLogLevel::Info, "memory: the heap is on huge pages");
        if (!PreparePxAppFolders(folders, &error)) {
            SystemLog(("exiting: could not read/write Application Support files (" + error + ")").c_str());
            return 1;
        }
    }
    gShowFileRootURL.Set(folders.showFileRoot);

    try {
        VTaskManager* supervisor = VTaskManager::instance();
        platform::PlApplication::create(argc, argv);
        ui::InstallInterfaceToolkit();
        platform::PlQtAlertService alerts;
        platform::PlQtFileChooser chooser;
        platform::PlAlertService::setShared(&alerts);
        platform::PlFileChooser::setShared(&chooser);
        platform::InstallAlertServiceBridge();
        PxProgram::InstallProcessHooks();
        if (supervisor && supervisor->mWarnOtherApp) {
            supervisor->warnOtherApp();
            return 0;
        }

        PxAppEnvironment env = PxAppEnvironment::ForProcess(argc, argv);
        env.applicationSupportPath = folders.applicationSupport;
        env.showFileRootPath = folders.showFileRoot;
        if (env.defaults->integerForKey("NSInitialToolTipDelay") == 0) {
            env.defaults->setInteger(750, "NSInitialToolTipDelay");
            env.defaults->synchronize();
        }

        SbPGlue::CreateQueueRecord();
        VHelmarComm comm;
        SbTaskQueue* hiQ = SbTaskQueue::Create();
        if (!hiQ) SystemLog("error creating hiQ");
        SbPGlue::SetQueue(kMainThreadQueueID, hiQ);
        // The main-thread dispatcher drains that queue on the main run loop.
        std::unique_ptr<VMsgNSDispatcher> hiDispatcher;
        if (hiQ) {
            hiDispatcher = std::make_unique<VMsgNSDispatcher>(nullptr, hiQ);
            gHIDispatcher = hiDispatcher.get();
            VMsgNSDispatcher::installRunLoopSource(VPxHIQueueHandler::Instance(), hiQ);
        }
        gHIDispatcherReady = true;

        SbPModelInit();
        comm.MainPostInit();
        env.sendNewShowRequest = [](const std::string& path) {
            SbPGlue::SendData(kModelQueueID, SbShowFileMgr::kDataClass, SbShowFileMgr::kNewShowFile, path.data(),
                              static_cast<uint32_t>(path.size()), false);
        };
        if (supervisor) supervisor->checkCrashLog();

        // The main controller and everything start-up installs around it.
        PxProgram program(env);
        program.install();
        PxOController& controller = program.controller();
        controller.setShowFileReadAhead(std::move(showAhead));
        // The operator's signals, caught since the first instant, are taken
        // whenever the main loop runs (nested ones included, so an alert on
        // screen does not hold a termination up). Play and Save need the
        // loaded show: sent before start-up was complete, they are said to
        // be ignored.
        std::shared_ptr<platform::SocketSource> signals;
        if (platform::PlSignalRequestFd() >= 0)
            signals = platform::RunLoop::Main().AddSocket(
                platform::PlSignalRequestFd(), platform::kSocketReadable, [&controller](int, unsigned) {
                    const platform::PlSignalRequests requests = platform::PlTakeSignalRequests();
                    if (requests.quit) {
                        controller.terminateOnRequest();
                        return;
                    }
                    for (int i = 0; i < requests.earlyPlayPauses; ++i)
                        platform::PlLog(platform::PlLogLevel::Info,
                                        "play/pause requested before start-up was complete: ignored");
                    if (requests.earlySave)
                        platform::PlLog(platform::PlLogLevel::Info,
                                        "save requested before start-up was complete: ignored");
                    const bool started = (controller.isFinishedLaunching() & kLaunchStartupComplete) != 0;
                    const bool quitting = gWantsToQuit.load() != 0;
                    // A press the program cannot take now is said and dropped.
                    const auto ignored = [started, quitting](const char* what) {
                        if (started && !quitting) return false;
                        platform::PlLog(platform::PlLogLevel::Info,
                                        std::string(what) + (quitting ? " requested while the program ends: ignored"
                                                                      : " requested before start-up is complete: ignored"));
                        return true;
                    };
                    for (int i = 0; i < requests.playPauses; ++i) {
                        if (ignored("play/pause")) continue;
                        // Without a window, SIGUSR2 is the transport's play/pause key.
                        platform::PlLog(platform::PlLogLevel::Info, "play/pause requested");
                        controller.playPause();
                    }
                    if (requests.save) {
                        if (ignored("save")) return;
                        // Without a main window, SIGUSR1 is the Save menu item.
                        platform::PlLog(platform::PlLogLevel::Info, "save requested");
                        controller.performSave(7);
                    }
                });
        program.wake(true);
        // A show file given on the command line is handed over as a file to
        // open; anything else that is not an option is said to be ignored.
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            const bool show = arg.size() > 9 && arg.ends_with(".pexashow");
            if (IsShowFileArgument(argv, i)) {
                controller.finishWakingIfNeeded();
                controller.applicationOpenFile(platform::PlString(arg));
            } else if (!show && !arg.empty() && arg[0] != '-' && arg != "YES") {
                platform::PlLog(platform::PlLogLevel::Warning,
                                "Warning: '" + platform::DisplayText(arg) +
                                    "' is ignored: only a show file (a name ending in .pexashow) or an option is taken");
            }
        }
        controller.setShowFileReadAhead(nullptr);
        platform::RunLoop::Main().Perform([&controller] { controller.applicationWillUpdate(); });
        const int status = platform::PlApplication::exec();
        program.stop();
        VTaskManager::InstallApplication({});
        // Threads of the supervisor and the runtime outlive main: the process
        // ends here, after the settings reached their file, rather than
        // through static destructors that those threads may still reach.
        std::string error;
        if (!env.defaults->synchronizeNow(&error))
            controller.endsOnError("the settings could not be written on quitting (" + error + ")");
        controller.sayExitFailures();
        platform::PlDistributedNotificationCenter::removeSocketsOfThisProcess();
        std::fflush(nullptr);
        std::_Exit(status != 0 ? status : controller.exitStatus());
    } catch (const std::exception& e) {
        SystemLog("error: exception caught in main().  exiting");
        return 1;
    }
}
