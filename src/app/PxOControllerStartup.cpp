// The main controller's start-up: wake-up, the guarded start-up steps and
// their launch-state bits, the model pumped on the main thread, and the
// files handed to the application.

#include "app/AppVersion.h"
#include "app/document/PxDocument.h"
#include "app/PxOController.h"
#include "app/PxInputWake.h"
#include "app/update/InternetVersionCheck.h"
#include "app/playback/PxFixtureRunner.h"
#include "app/playback/PxFixtureUndo.h"
#include "fixtures/FixtureServices.h"

#include "foundation/OvLog.h"
#include "foundation/VTaskManager.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/process/PlSignals.h"
#include "platform/process/ProcessInfo.h"
#include "platform/runloop/MainThread.h"
#include "runtime/SbPGlue.h"

#include <filesystem>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// executeK415Model asks the operator only after the model has been unready for longer than this. A
// looping call must also have run more than kModelTimeoutRounds rounds, so both limits have to be
// passed there.
constexpr std::uint64_t kModelTimeoutMillis = 10000;
constexpr int kModelTimeoutRounds = 10000;

void Log(platform::PlLogLevel level, const platform::PlString& text) {
    platform::PlLog(level, text.str());
}
} // namespace

void PxOController::setEnvironment(PxAppEnvironment environment) {
    env_ = std::move(environment);
    env_.fillDefaults();
}

// Raised at most once per process, in beforeAwakeFromNib, from a settings key that is removed as
// soon as it is read. The launch after that one therefore starts with the flag down unless the key
// has been written again.
std::atomic<bool> gFastRelaunch{false};

void PxOController::beforeAwakeFromNib() {
    importOldUserDefaultsIfNeeded();
    defaults().setBool(false, "NSAutomaticWindowAnimationsEnabled");
    if (!defaults().objectForKey("FastRelaunch").isNil()) {
        gFastRelaunch.store(true);
        defaults().removeObjectForKey("FastRelaunch");
    }
    // Either key alone is enough to apply the setting, so ApplyFPS_Setting has to cope with the
    // other one being absent.
    if (!defaults().objectForKey("FPS_Setting").isNil() || !defaults().objectForKey("FPS_Type").isNil())
        ApplyFPS_Setting(defaults().objectForKey("FPS_Setting"), defaults().stringForKey("FPS_Type"));
}

// Makes up to three attempts, 5 ms apart, at a UDP socket that may send to broadcast addresses.
// Without SO_BROADCAST the system refuses such sends, and SOCK_CLOEXEC keeps the descriptor from
// leaking into a program started by exec. If no socket could be made, tx_socket stays negative,
// and awakeFromNib tries again the next time it runs.
void PxOController::OpenSendSocket() {
    int fd = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            if (fd > 0) ::close(fd);
            usleep(5000);
        }
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd <= 0) continue;
        int one = 1;
        if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
            setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) == 0)
            break;
    }
    tx_socket = fd;
}

// Builds what the controller needs before any show is loaded. Most steps first test whether their
// object exists, so a second call does not register the observers twice or add a second timer. The
// order matters: the send socket is opened before it is handed to NetControl, and the wake source
// exists before the play thread can signal it.
void PxOController::awakeFromNib(bool scheduleTimer) {
    if (!env_.defaults) env_.fillDefaults();
    isInSceneMode.store(true);
    setInstance(this);
    if (!fixtureHost_) fixtureHost_ = std::make_unique<PxFixtureHost>(*this);
    if (!InstalledFixtureServices().controller) {
        // The installed set is copied, given this one member and installed again, so the other
        // services in it are kept. A controller installed earlier is left in place.
        FixtureServices services = InstalledFixtureServices();
        services.controller = fixtureHost_.get();
        InstallFixtureServices(services);
    }
    if (!InstalledFixtureEditServices().undo) InstallDocumentFixtureUndo(this);
    if (!notificationObserved_) {
        notificationObserved_ = true;
        platform::PlNotificationCenter::defaultCenter().addObserver(
            this, kConsoleNotification, platform::PlObject(),
            [this](const platform::PlNotification& n) { handleNotification(n); });
        platform::PlNotificationCenter::defaultCenter().addObserver(
            this, platform::kPlUserDefaultsFileSetAsideNotification, platform::PlObject(),
            [this](const platform::PlNotification&) {
                // The alert is modal and belongs on the main thread, while the settings file may
                // be set aside during a call from another thread.
                if (platform::IsMainThread())
                    reportSetAsideSettings();
                else
                    performOnMainThread_([this] { reportSetAsideSettings(); });
            });
    }
    // A settings file set aside before the controller woke is told now.
    reportSetAsideSettings();
    // The global time lock is on unless the operator turned it off.
    if (defaults().objectForKey("tc_global_timelock").isNil()) {
        defaults().setBool(true, "tc_global_timelock");
        defaults().synchronize();
    }
    if (services_.tcInput) services_.tcInput->setGlobalTimeLock(defaults().boolForKey("tc_global_timelock"));
    // The play thread is started with its run flag down. finishLoadingShowData calls
    // runPlayThread(true) once the loading of the show has been attempted.
    playthreadCanRun.store(false);
    showStartTime = TCValWithInt(0x01000000);
    currTCEntry = TCValWithInt(0x01000000);
    if (tx_socket < 0) OpenSendSocket();
    if (services_.NetControl && tx_socket > 0) services_.NetControl->useSendSocket(tx_socket);
    if (services_.serverStatus) services_.serverStatus->startServerStatus();
    // Made before the play thread starts: it wakes an idling update timer
    // when the playhead moves.
    if (!updateWake_)
        updateWake_ = platform::RunLoop::Main().AddSource([this] { wakeUpdateTimerOnMain(); },
                                                          platform::kRunLoopCommonModes);
    startPlaythread();
    if (scheduleTimer && !updateTimer) {
        // The event tracking mode is included so that ticks go on during a drag, where updateOnce
        // takes its reduced path. The timer always repeats at kUpdateInterval; the slower idle
        // pace comes from paceUpdateTimer moving the next firing time.
        updateTimer = platform::RunLoop::Main().AddTimerAfter(
            kUpdateInterval, kUpdateInterval, [this](platform::RunLoopTimer&) { update(); },
            platform::kRunLoopDefaultMode | platform::kRunLoopEventTrackingMode);
        uninstallInputWake_ = InstallInputWake(*this);
    }
    // With an invalid time here, the tick's comparison sees the first valid playhead time as a
    // change and puts it on the timecode display.
    cueTime = kTCValInvalid;
}

void PxOController::reportSetAsideSettings() {
    if (!env_.defaults) return;
    for (const auto& report : env_.defaults->takeSetAsideReports()) {
        const std::string text = "The settings file " + report.path + " could not be read (" + report.reason +
                                 "). It was kept as " + report.keptAs +
                                 ", and Helmar goes on with fresh settings.";
        platform::PlLog(platform::PlLogLevel::Error, text);
        platform::PlAlertRequest alert;
        alert.title = "Settings Were Reset";
        alert.text = text;
        alert.buttons = {"OK"};
        alert.style = platform::PlAlertStyle::Critical;
        platform::PlAlertService::shared().runModal(alert);
    }
}

void PxOController::applicationWillFinishLaunching() {
    sFinishedLaunching.fetch_or(kLaunchWillFinish);
}

// Does its work on the first call only. With no document yet, the show is loaded right here;
// otherwise loading is left to continueStartupIfNeeded, which runs from the update tick and checks
// kLaunchShowLoaded so that a loaded show is not loaded again.
void PxOController::applicationWillUpdate() {
    if (!sFirstUpdate_) return;
    sFirstUpdate_ = false;
    finishWakingIfNeeded();
    if (!toDocument) finishLoadingShowData();
    // Once per run, in the background; only an installed copy checks.
    InternetVersionCheck::instance().internetVersionCheck();
}

platform::PlString PxOController::prepareNewShowFolder() {
    if (env_.showFileRootPath.empty()) return {};
    std::string name = "New Show";
    std::error_code ec;
    // Looks for the first free name. If "New Show" and "New Show 1" both exist, the loop ends with
    // "New Show 2". An error while testing a path counts as not existing and also ends the search.
    for (int n = 1; std::filesystem::exists(env_.showFileRootPath + "/" + name, ec) && n < 10000; ++n)
        name = "New Show " + std::to_string(n);
    const std::string folder = env_.showFileRootPath + "/" + name;
    // create_directories returns true only if it made a directory, so no request goes out for a
    // folder that already existed or could not be made. The name is returned in either case.
    if (std::filesystem::create_directories(folder, ec)) env_.sendNewShowRequest(":Show Files:" + name);
    return platform::PlString(name);
}

void PxOController::finishWakingIfNeeded() {
    if (sFinishedLaunching.load() & kLaunchWaking) return;
    // Set before the alerts below, so that a call arriving while one of them is open returns at
    // once. kLaunchWoke follows only after they are answered, and
    // applicationShouldOpenUntitledFile waits for that second bit.
    sFinishedLaunching.fetch_or(kLaunchWaking);
    const std::uint64_t held = env_.modifierFlags();
    // Both modifier bits must be held: 0x120000 opens the question, 0x100000 alone does not.
    // Choosing "Startup Options" leads to the critical show alert with "Cancel" as its continue
    // choice, after which start-up goes on as usual.
    if ((held & 0x20000) && (held & 0x100000)) {
        platform::PlAlertRequest alert;
        alert.title = "Startup Options";
        alert.text = "Shift + Command keys held down at startup.\nHit ESC to continue normal startup.";
        alert.buttons = {"Startup Options", "Cancel"};
        alert.escapeButton = 1;
        if (platform::PlAlertService::shared().runModal(alert).button == 0)
            runCriticalShowAlert("Shift + Command keys held down at startup.\nWhat would you like to do?",
                                 "Startup Options", "Cancel", 3);
    }
    sFinishedLaunching.fetch_or(kLaunchWoke);
    Log(platform::PlLogLevel::Info,
        platform::PlString::stringWithFormat("Console Startup (version %@)", platform::PlString(px::AppVersionString())));
    prepareNewShowFolder();
    // Blocks here, running model rounds, until the console is ready or the operator has answered
    // the timeout alert.
    executeK415Model(true);
}

// Runs the model and tells whether the caller may go on. With loop set it keeps running rounds
// until there is an answer; without it, it runs a single round, which is how each update tick
// keeps the model moving even after start-up. Once the operator chose to continue anyway, it
// returns true whether or not the console is ready.
bool PxOController::executeK415Model(bool loop) {
    if (!sWaitStarted_) {
        sWaitStarted_ = true;
        sWaitStartTime = SbPGlue::GetMilliS();
    }
    const bool readyBefore = env_.consoleReady();
    (void)readyBefore;
    for (int rounds = 1;; ++rounds) {
        env_.modelRound();
        if (env_.consoleReady()) {
            sInitWaitForModel = false;
            return true;
        }
        // The clock starts at the first round that finds the console not ready, and a ready round
        // clears the flag. A later unready stretch thus gets its own full waiting time. For a wait
        // begun at 5000 ms, a non-looping call asks from 15001 ms on.
        if (!sInitWaitForModel && !sModelTimedOut_ContinueAnyway) {
            sWaitStartTime = SbPGlue::GetMilliS();
            sInitWaitForModel = true;
        }
        if (!sModelTimedOut_ContinueAnyway && SbPGlue::GetMilliS() - sWaitStartTime > kModelTimeoutMillis &&
            (!loop || rounds > kModelTimeoutRounds)) {
            Log(platform::PlLogLevel::Error, "!!! Error loading profile information");
            platform::PlAlertRequest alert;
            alert.title = "ERROR Loading profile information";
            alert.text = "Could not load Profile show data.  Try Relaunching the Application.";
            alert.buttons = {"EXIT", "Continue anyway"};
            alert.style = platform::PlAlertStyle::Critical;
            if (platform::PlAlertService::shared().runModal(alert).button == 0) {
                endsOnError("the profile information could not be loaded within 10 s");
                env_.exitProcess(exitStatus());
                return false;
            }
            sModelTimedOut_ContinueAnyway = true;
            return true;
        }
        if (sModelTimedOut_ContinueAnyway || !loop) return sModelTimedOut_ContinueAnyway;
    }
}

void PxOController::finishLoadingShowData() {
    // Loading changes several settings (the neighbours' keys, the timecode
    // source's, the recent shows), each followed by a synchronize: the file,
    // which holds the whole show, is written once at the end.
    platform::PlUserDefaults::WriteHold held(defaults());
    try {
        loadShowData();
        // Set only after loadShowData has returned, so a load that threw is not taken for a loaded
        // show. A pending scene is recalled afterwards because it needs the show's data; a key of
        // zero means that none is pending.
        sFinishedLaunching.fetch_or(kLaunchShowLoaded);
        const std::int64_t pending = gRecoveryLastRecalledSceneKey.load();
        if (pending != 0) recallScene(platform::PlString(std::to_string(pending)), nullptr, 0);
    } catch (const std::exception& e) {
        Log(platform::PlLogLevel::Error, platform::PlString::stringWithFormat("exception loading show: %s", e.what()));
        runCriticalShowAlert({}, {}, {}, 3);
    }
    runPlayThread(true);
    if (PexaTimeCodeInputService* tc = services_.tcInput) {
        // The source the operator chose last, started, at the show's start.
        tc->setPlaythreadQueue(playthreadQueue);
        tc->setTimeCodeSource(static_cast<int>(defaults().integerForKey("tc_source")), false);
        timecodeSourceSelected_ = true;
        tc->start();
        tc->goToTime(showStartTime, false, kPlayThreadGoToTime);
    } else if (playthreadQueue) {
        // No timecode input: the playhead is set at the show's start directly.
        const PlaythreadTimeWords words = PlaythreadTimeToWords(showStartTime.tcDouble);
        playthreadQueue->Notify(kPlayThreadGoToTime, words.data2, words.data3);
    }
    setupRecentItemsMenu({}, false);
    calculateTimingRange(true);
    // Ended by hand rather than at the end of the scope, so that the settings are no longer held
    // when synchronizeMirror runs.
    held.end();
    synchronizeMirror();
    Log(platform::PlLogLevel::Debug, "Finished Loading Show.");
}

// Called from every tick that gets this far, and advances start-up as far as it can. False means
// that the document or the model is not ready, and the tick then stops early. After completion it
// still runs one model round per call but returns before the one-time steps.
bool PxOController::continueStartupIfNeeded() {
    if (!(sFinishedLaunching.load() & kLaunchDocumentCreated)) return false;
    finishWakingIfNeeded();
    if (!executeK415Model(false)) return false;
    if (!(sFinishedLaunching.load() & kLaunchShowLoaded)) finishLoadingShowData();
    if (sFinishedLaunching.load() & kLaunchStartupComplete) return true;
    recordLastSaveURL();
    // The show is in: from now on the ruler's zoom steps enter its history.
    if (services_.ruler) services_.ruler->notifyInitDone();
    updateTimeRange(true);
    // The file's bytes, the tree read from them, the fixtures' scaffolding
    // and the settings writer's tables are gone by now; their room would
    // otherwise stay resident for the rest of the show.
    platform::ReleaseFreeHeapMemory();
    sFinishedLaunching.fetch_or(kLaunchStartupComplete);
    PxDocument::setFinishedLaunching();
    // Play and Save sent from outside count from here on (earlier ones are
    // said to be ignored when taken).
    platform::PlMarkReadyForSignalRequests();
    Log(platform::PlLogLevel::Info, "start-up complete");
    if (services_.NetControl)
        for (const std::string& line : services_.NetControl->outputSummary()) Log(platform::PlLogLevel::Info, platform::PlString(line));
    return true;
}

// Sets the bit that lets continueStartupIfNeeded proceed; until a document reports here, ticks do
// not run the model.
void PxOController::pxDocumentInitCalled(PxDocument* document) {
    sFinishedLaunching.fetch_or(kLaunchDocumentCreated);
    if (document != toDocument) toDocument = document;
}

// Returns true, asking for an untitled document, only when waking is done and no last saved show
// is recorded. If one is recorded, it is loaded here and the answer is false.
bool PxOController::applicationShouldOpenUntitledFile() {
    if (sRunningCriticalAlertPanel.load()) return false;
    Log(platform::PlLogLevel::Error, "Unexpected applicationShouldOpenUntitledFile...");
    if (!(sFinishedLaunching.load() & kLaunchWoke)) return false;
    if (lastSaveURL().length() == 0) return true;
    loadShowData();
    return false;
}

bool PxOController::applicationOpenFile(const platform::PlString& given) {
    // The word YES, when it is also one of the program's own arguments, is taken as handled and
    // not looked up as a show file.
    if (given.str() == "YES" && env_.hasArgument("YES")) return true;
    const platform::PlString name = operatorCopyOfShow(given);
    // The check's reading of the file serves this request's open, if any, and no other.
    struct ForgetChecked {
        // The destructor runs on each return below, refusals and failed switches included, so no
        // path can leave the checked file behind for a later request.
        PxOController* c;
        ~ForgetChecked() { c->forgetCheckedShowFile(); }
    } forgetChecked{this};
    if (refusesShowFile(name)) return false;
    suggestLastLaunchPath(name);
    // Switching without asking is the operator's choice on the command line
    // or in the settings; a file's own name never decides it.
    if (env_.hasArgument("-noprompt") || !defaults().objectForKey("NoPromptWhenSwitchingFiles").isNil()) {
        Log(platform::PlLogLevel::Info, platform::PlString::stringWithFormat("openFile: switching %@", name));
        // While the state is not idle, isSafeToDraw is false and ticks end early, so nothing draws
        // from a show that is being replaced. The state goes back to idle before the result is
        // looked at, so a failed switch leaves the running program drawing again.
        PxDocument::setPxDocState(kPxDocSwitching);
        const bool switched = openShowFile(name, true);
        PxDocument::setPxDocState(kPxDocIdle);
        if (!switched) return false;
        gWantsToQuit.fetch_or(kQuitRelaunchWanted | kQuitRelaunchAtOnce);
        Log(platform::PlLogLevel::Info,
            platform::PlString::stringWithFormat("gWantsToQuit %d", static_cast<int>(gWantsToQuit.load())));
        env_.relaunch();
        return true;
    }
    return PxDocument::openPxDocument(name, false);
}
