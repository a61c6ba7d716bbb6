// The program entry: folders and version files, the application object, the
// runtime's queues, the communication object and the model, then the main
// controller's wake-up and the event loop.

#include "app/AppVersion.h"
#include "servers/files/PexaSettingsFiles.h"
#include "app/PxAppEnvironment.h"
#include "app/PxAppStartup.h"
#include "app/document/PxDocument.h"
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
#include <pthread.h>
#include <syslog.h>

namespace {

int sSignalPipe[2] = {-1, -1};

void OnTerminationSignal(int signal) {
    const char byte = signal == SIGUSR1 ? 2 : signal == SIGUSR2 ? 3 : 1;
    [[maybe_unused]] ssize_t n = ::write(sSignalPipe[1], &byte, 1);
}

void SystemLog(const char* text) {
    syslog(LOG_ERR, "%s", text);
    std::fprintf(stderr, "%s\n", text);
}

} // namespace

int main(int argc, char** argv) {
    gMain_pthread = pthread_self();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Helmar %s\n", px::AppVersionString());
            return 0;
        }
    }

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
        program.wake(true);
        // A show file given on the command line is handed over as a file to
        // open; anything else that is not an option is said to be ignored.
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            const bool show = arg.size() > 9 && arg.ends_with(".pexashow");
            const bool afterNoPrompt = i > 1 && std::strcmp(argv[i - 1], "-noprompt") == 0;
            if (show && !afterNoPrompt) {
                controller.finishWakingIfNeeded();
                controller.applicationOpenFile(platform::PlString(arg));
            } else if (!show && !arg.empty() && arg[0] != '-' && arg != "YES") {
                platform::PlLog(platform::PlLogLevel::Warning,
                                "Warning: '" + platform::DisplayText(arg) +
                                    "' is ignored: only a show file (a name ending in .pexashow) or an option is taken");
            }
        }
        platform::RunLoop::Main().Perform([&controller] { controller.applicationWillUpdate(); });
        // An interrupt or termination request from outside quits as the Quit
        // menu would with nothing to ask: the show goes to its mirror first.
        std::shared_ptr<platform::SocketSource> signals;
        if (::pipe2(sSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
            signals = platform::RunLoop::Main().AddSocket(sSignalPipe[0], platform::kSocketReadable,
                                                          [&controller](int fd, unsigned) {
                                                              char drain[16];
                                                              bool quit = false, save = false;
                                                              int playPauses = 0;
                                                              for (ssize_t n; (n = ::read(fd, drain, sizeof drain)) > 0;)
                                                                  for (ssize_t i = 0; i < n; ++i) {
                                                                      if (drain[i] == 3)
                                                                          ++playPauses;
                                                                      else
                                                                          (drain[i] == 2 ? save : quit) = true;
                                                                  }
                                                              // Without a window, SIGUSR2 is the transport's
                                                              // play/pause key.
                                                              for (; playPauses > 0; --playPauses) {
                                                                  platform::PlLog(platform::PlLogLevel::Info, "play/pause requested");
                                                                  controller.playPause();
                                                              }
                                                              if (save) {
                                                                  // Without a main window, SIGUSR1 is the Save menu item.
                                                                  platform::PlLog(platform::PlLogLevel::Info, "save requested");
                                                                  controller.performSave(7);
                                                              }
                                                              if (!quit) return;
                                                              platform::PlLog(platform::PlLogLevel::Info,
                                                                              "termination requested");
                                                              controller.savePreferencesAndState();
                                                              gWantsToQuit.fetch_or(kQuitQuitting);
                                                              controller.terminate();
                                                          });
            std::signal(SIGTERM, OnTerminationSignal);
            std::signal(SIGINT, OnTerminationSignal);
            std::signal(SIGUSR1, OnTerminationSignal);
            std::signal(SIGUSR2, OnTerminationSignal);
        }
        const int status = platform::PlApplication::exec();
        program.stop();
        VTaskManager::InstallApplication({});
        // Threads of the supervisor and the runtime outlive main: the process
        // ends here, after the settings reached their file, rather than
        // through static destructors that those threads may still reach.
        env.defaults->synchronize();
        platform::PlDistributedNotificationCenter::removeSocketsOfThisProcess();
        std::fflush(nullptr);
        std::_Exit(status);
    } catch (const std::exception& e) {
        SystemLog("error: exception caught in main().  exiting");
        return 0;
    }
}
