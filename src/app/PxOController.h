#pragma once

// The main controller and application delegate. It owns the show data, the
// fixture lists, the play thread with its queue and lock, the network DMX
// controller and the timecode input. Each area of it lives in a source file of
// its own (PxOController<Area>.cpp); this header keeps the areas apart.

#include "app/PxAppEnvironment.h"
#include "app/PxOServices.h"
#include "app/playback/CrossingHold.h"
#include "app/playback/PxFramePool.h"
#include "fixtures/TCVal.h"
#include "platform/foundation/Foundation.h"
#include "platform/queues/TaskQueue.h"
#include "platform/runloop/RecursiveLock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Thread.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class FixtureCell;
class PxDocument;
class PxUndoManager;
class PxFixtureRunner;
class PxFixtureHost;
class PxPatchOperations;
class PxServerConnections;
class ShowFileReadAhead;
namespace vlum {
struct EngineTick;
}

// ---- Launch state, quit word, console notifications ------------------------

// Bits of the launch-state word, in the order start-up sets them.
enum : std::uint32_t {
    kLaunchWillFinish = 0x01,
    kLaunchWaking = 0x02,
    kLaunchWoke = 0x04,
    kLaunchDocumentCreated = 0x08,
    kLaunchShowLoaded = 0x10,
    kLaunchStartupComplete = 0x20,
};

// Bits of the quit word gWantsToQuit (only ever added, but by the relaunch
// offer's debugging choice).
enum : std::uint32_t {
    kQuitRelaunchWanted = 0x01,
    kQuitShowDataHandled = 0x02,
    kQuitQuitting = 0x04,
    kQuitRelaunchAtOnce = 0x08,
    kQuitRelaunchThroughTermination = 0x10,
};

// Document states of PxDocument.
enum : unsigned {
    kPxDocIdle = 0,
    kPxDocReopening = 1,
    kPxDocReverting = 2,
    kPxDocSwitching = 3,
};

// The one application-wide request channel to the main controller.
inline constexpr const char* kConsoleNotification = "OrvelConsoleFixtureControllerNotification";

// The profile version this program writes and the newest it can read at all.
inline constexpr int kPxProfilesVersion = 4028;
inline constexpr int kPxProfilesVersionNewestReadable = 4200;
inline constexpr const char* kShowFileExtension = "pexashow";
// The program's own help text on fan editing, as a status line link's
// address (the setting "FanEditingHelpURL" may name a page instead).
inline constexpr const char* kFanEditingHelpAddress = "helmar-help:fan-editing";

// Set when the loaded show needs its profiles upgraded.
extern std::atomic<bool> gForceUpdateProfiles;
// Set while a save started from a dialog has not called back.
extern std::atomic<bool> gWaitingForDidSaveCallback;
// Set when this run is a relaunch of the program (no splash).
extern std::atomic<bool> gFastRelaunch;
// Set while the critical show alert is on screen.
extern std::atomic<bool> sRunningCriticalAlertPanel;

// ---- Play-thread queue ----------------------------------------------------

// Codes of the first word of a play-thread queue entry. MIDI messages use
// their status byte with the channel cleared (0x80 to 0xF0).
enum : int {
    kPlayThreadTimeCodeTime = 2,
    kPlayThreadChaseSequence = 3,
    kPlayThreadSequenceStart = 4,
    kPlayThreadTimeCodeStarted = 5,
    kPlayThreadTimeCodeLost = 6,
    kPlayThreadGoToTimeDragging = 7,
    kPlayThreadScrubEnded = 8,
    kPlayThreadGoToTime = 9,
    kPlayThreadSerialDevice = 10,
    kPlayThreadOsc = 11,
};

// A time of day in an entry travels as the 64 bits of the double: the low 32
// bits in data2, the high 32 bits in data3, each sign-extended to a word.
struct PlaythreadTimeWords {
    std::uintptr_t data2 = 0;
    std::uintptr_t data3 = 0;
};
PlaythreadTimeWords PlaythreadTimeToWords(double seconds);
double PlaythreadTimeFromWords(std::uintptr_t data2, std::uintptr_t data3);

// The fixed frame of the play thread, whatever the timecode rate.
inline constexpr double kPlaythreadFrameMicros = 16666.666666666668;

class PxOController {
public:
    PxOController();
    // Stops and joins the play thread; the program itself keeps its controller
    // for the whole run.
    ~PxOController();
    PxOController(const PxOController&) = delete;
    PxOController& operator=(const PxOController&) = delete;

    // The application's controller (the undo manager's class calls reach it
    // here); the program's controller installs itself at wake-up.
    static PxOController* instance();
    static void setInstance(PxOController* controller);

    // ---- Neighbours --------------------------------------------------------

    // Installs the neighbours; before the play thread starts.
    void installServices(const PxOServices& services);
    const PxOServices& services() const { return services_; }
    // How work is handed to the main thread (default: the main run loop).
    void setMainThreadPerformer(std::function<void(std::function<void()>)> perform);

    // ---- Show data and fixtures --------------------------------------------

    // The show data's fixture dictionary "DataByFixtureName" (fixture name to
    // fixture entry); changed on the main thread with the play thread stopped.
    platform::PlDictionary fixtureList;
    // The fixtures in running order and the server fixtures; the caller keeps
    // them alive. Taken under the play-thread lock.
    void setFixtures(std::vector<FixtureCellService*> fixtures,
                     std::vector<FixtureCellService*> rootFixtures);

    // ---- Modes ---------------------------------------------------------------

    std::atomic<bool> isInSceneMode{true};
    // The operator's switches (`ask`) are confirmed and empty the undo stack
    // when the mode really changes; loading switches without asking. Each
    // stops the play thread while the mode changes and lets it run again
    // when it ran before. False when the operator cancelled.
    bool chooseSceneMode(bool ask);
    bool chooseSequenceMode(bool ask);
    // The menu commands of the controller by tag: 5 start-up sequence, 7 save,
    // 8 save as, 10 new show, 11 alias sequence, 20 refresh thumbnails;
    // other tags are written to the standard output. False for those.
    bool performActionWithTag(int tag);
    // New show (tag 10): confirmed unless the show data were handled for a
    // quit already; ends in a relaunch with an empty show.
    void newShow();
    // The grand master, 0 to 1: the show controller's grand-master control
    // when one is patched, else the MIDI level. Any thread.
    float grandMasterLevel() const;
    // A MIDI level (0 to 1) for the grand master.
    void setGrandMasterMIDI(float level);
    // The MIDI task callback of "Grand Master": a 7-bit value.
    void midiControlParam(int value);
    // The MIDI task for a control name: only "Grand Master" has one.
    platform::PlDictionary midiTaskForControlName(const platform::PlString& name);
    // The show controller's grand-master control (null: none); the fixture
    // is kept alive while its control is used.
    void setGrandMasterControl(FixtureCell* showController, int ident);
    bool hasGrandMasterControl() const { return grandMasterControl_.load() != nullptr; }
    // What MIDI patches name "PxOController" reach: the grand master.
    class MidiProtocol* midiTarget();
    // The timecode input's settings live in the user defaults (main thread).
    platform::PlObject getTimeCodePrefForKey(platform::PlTextRef key);
    void setTimeCodePref(const platform::PlObject& value, platform::PlTextRef key);
    void removeTimeCodePref(platform::PlTextRef key);
    // A scene key (or a scene) recalled on one fixture or, with no fixture, on
    // every fixture; takes the play-thread lock, so either thread may call it.
    void recallScene(const platform::PlString& sceneKey, FixtureCellService* fixture, int pbmode);
    void recallScene(DScene* scene, FixtureCellService* fixture, int pbmode);
    // The scene operations that fan out to every fixture (main thread). The
    // store answers the scene's duration: "%0.1f" for whole seconds, "%0.2f"
    // otherwise, "0.00" when no fixture has a valid one.
    platform::PlString updateScene(const platform::PlString& sceneKey, int dragType,
                                   const platform::PlDictionary& dict, bool createNew);
    TCVal getSceneDuration(const platform::PlString& sceneKey);
    // Fixture name to that fixture's copy of the scene's cue data.
    platform::PlDictionary copyScene(const platform::PlString& sceneKey);
    bool hasManualUndo();
    void discardManualEdits();
    // Moves the playhead to a scene's time, only while timecode plays.
    bool goToTimecodeInScene(TCVal sceneTime);
    // The scene editor parks or restores the live state first; then the
    // network output freezes or resumes and every fixture resends.
    void setBlind(bool blind);

    // ---- Sequences -----------------------------------------------------------

    // 1 when the timecode chases the current sequence.
    std::atomic<int> chaseMode{0};
    // The current sequence; set under the play-thread lock (the play thread
    // compares it when timecode leaves the chase window).
    void setCurrentShowSeqName(const platform::PlString& name);
    platform::PlString currentShowSeqName();
    // Goes up with every setting of the current sequence: a reader that asks
    // on every display tick takes the play-thread lock (and waits out a
    // frame) only when the name may have changed.
    std::uint64_t currentShowSeqNameChanges() const { return showSeqNameChanges_.load(std::memory_order_acquire); }
    // Nothing in scene mode; else every fixture goes to the start of its cue
    // list and to its default state, under the play-thread lock.
    void goToStartOfSequence();
    // Makes the named sequence current (main thread).
    void setCurrentSequenceAndScenes(const platform::PlString& name);

    // ---- Play thread ---------------------------------------------------------

    // The queue the timecode input, the MIDI input and the OSC and serial
    // managers post to.
    platform::MPQueueID playthreadQueue = nullptr;
    // Guards everything a frame reads: fixtures, cue values, scenes, sequences.
    platform::RecursiveLock playthreadLock;
    std::atomic<bool> playthreadCanRun{false};
    std::atomic<bool> playthreadRunning{false};
    // Whether the calling thread is the play thread.
    bool isPlaythread() const { return playthreadId_.load() == std::this_thread::get_id(); }
    // The UDP send socket the DMX goes out on.
    int tx_socket = -1;

    // Starts the play thread (once, at wake-up).
    bool startPlaythread();
    // Ends the thread and waits for it (the controller's end; the program
    // itself never stops it).
    void stopPlaythread();
    // The thread body: frames until the controller goes away.
    void playthread(void* unused);
    // Sets up the frame loop on the calling thread (the body does this first);
    // `loop` is the run loop the thread sleeps in.
    void preparePlaythreadLoop(platform::RunLoop loop);
    // One frame and its sleep; the body calls it in a loop.
    void playthreadFrame();

    // Lets the thread play (rebuilding the output locations when it was
    // stopped) or stops it and waits until it has seen the stop. Answers the
    // previous value of playthreadCanRun.
    bool runPlayThread(bool run);
    double calculateMicroSleep(std::uint64_t frameStartNanos, bool ranFixtures, bool recalculating);
    // The playhead as other threads read it.
    TCVal safeReadPlayHeadTime();
    // The playhead as the play thread last wrote it (its own thread, or tests).
    TCVal playHeadTimeOnPlaythread() const { return playHeadTime.load(); }
    bool goToTime(TCVal time, int playthreadCmd);
    void setTCdisplay(TCVal time);
    void playPause();
    // The time last entered or gone to.
    TCVal currTCEntry = TCValWithInt(0x01000000);
    // Times dropped from the queue because they were not numbers.
    std::uint64_t droppedQueueTimes() const { return droppedQueueTimes_.load(); }
    // Frames that went out more than half a frame after their scheduled start.
    std::uint64_t lateFrames() const { return lateFrames_.load(); }
    // Runs the frame's fixture loops on `workers` threads beside the play
    // thread whenever the show has at least `minFixtures` fixtures (0 workers:
    // the play thread alone, which from that many fixtures on still sends
    // beside its runs and takes a crossing's steps and runs in one pass; no
    // workers and 0: the plain loops). The play thread's start sets it from the
    // processors (see PxFramePool::DefaultWorkers); benchmarks and tests set
    // their own. Takes the play-thread lock.
    void setFrameWorkers(unsigned workers, std::size_t minFixtures);
    unsigned frameWorkers();
    // The workers as the play thread's start makes them: from the processors
    // or PX_PLAYTHREAD_WORKERS, for shows of at least a few dozen fixtures (or
    // PX_PLAYTHREAD_PARALLEL_FIXTURES); nothing when there are some already.
    void startFrameWorkers();

    // ---- Edit lock -----------------------------------------------------------

    void prepareForApplyEdits();
    void prepareForApplyEdits(bool flag, DScene* scene);
    void applyEdits(const platform::PlObject& sender);
    void unlockPlaythreadApplyEdits();
    int isPreparedForApplyEdits();
    TCVal editAtPlaythreadTime() const { return editTime_; }
    void sanityCheckPlaythreadLock();

    // ---- Document and undo ---------------------------------------------------

    PxDocument* toDocument = nullptr;
    // The document's undo manager; the first call lets the document follow
    // the undo groups.
    PxUndoManager* undoManager();
    void recordNSChangeDoneAndDiscardUndoBuffer();

    // ---- Update timer --------------------------------------------------------

    // Set by applying edits: the next tick refreshes every display at once.
    std::atomic<bool> sUpdateNow{false};
    // Ticks since start-up completed.
    std::uint32_t sUpdateCount = 0;
    // Any thread: something the next tick shows changed; an idling update
    // timer fires at once and takes its full pace again.
    void wakeUpdateTimer();
    // Whether the update timer idles (a tick every kIdleUpdateInterval)
    // because nothing changed for a while.
    bool updateTimerIdles() const { return updateIdle_.load(std::memory_order_relaxed); }
    static constexpr std::chrono::nanoseconds kUpdateInterval{16666667};
    static constexpr std::chrono::milliseconds kIdleUpdateInterval{250};
    // Quiet ticks in a row before the timer idles (half a second).
    static constexpr int kQuietTicksBeforeIdle = 30;

    // ---- Environment ---------------------------------------------------------

    // What the controller asks of the process (arguments, folders, defaults,
    // exits and relaunches, the model); start-up or a test installs it before
    // anything else.
    void setEnvironment(PxAppEnvironment environment);
    PxAppEnvironment& environment() { return env_; }
    platform::PlUserDefaults& defaults() const { return *env_.defaults; }

    // ---- Start-up ------------------------------------------------------------

    // The controller's run-time objects, the send socket, the console
    // notification observer, the play thread and (with a run loop) the 60 Hz
    // update timer.
    void awakeFromNib(bool scheduleTimer = true);
    // The start-up settings read before wake-up: a fast relaunch (its
    // setting consumed), the timecode frame rate.
    void beforeAwakeFromNib();
    // Once per user: the settings of the program's older name are taken
    // over (see PxOControllerImport.cpp).
    void importOldUserDefaultsIfNeeded();
    void applicationWillFinishLaunching();
    void applicationWillUpdate();
    bool applicationShouldOpenUntitledFile();
    bool applicationOpenFile(const platform::PlString& name);
    void pxDocumentInitCalled(PxDocument* document);
    void finishWakingIfNeeded();
    void finishLoadingShowData();
    bool continueStartupIfNeeded();
    bool executeK415Model(bool loop);
    std::uint32_t isFinishedLaunching() const { return sFinishedLaunching.load(); }
    // A free show name ("New Show", "New Show 1", ...) among the folders of
    // the show root; the console's new-show request follows when the folder
    // was new.
    platform::PlString prepareNewShowFolder();

    // ---- Update timer and console notifications ------------------------------

    void update();
    // The add-fixture action (the menu's "Add Server..."): the patch dialog
    // opens to add; without one the log says so.
    void showAddFixtureWindow();
    // Any thread: queues the request (type 4 acts at once).
    void handleNotification(const platform::PlNotification& notification);
    static bool isSafeToDraw();
    void runCriticalShowAlert(const platform::PlString& message, const platform::PlString& title,
                              const platform::PlString& canContinue, int options);
    std::size_t pendingConsoleEvents();
    // Works off the queued requests (one tick's step).
    void handleConsoleEvents();
    // What the tick hands each request type to; tests and later subsystems
    // install handlers for the types whose neighbours they own.
    using ConsoleEventHandler = std::function<void(const platform::PlDictionary& request)>;
    void setConsoleEventHandler(int type, ConsoleEventHandler handler);
    // Milliseconds of the last tick (the GUI heartbeat) and of the last stall.
    std::uint64_t lastTickMillis() const;

    // ---- Shutdown, relaunch and autosave --------------------------------------

    bool shouldExit(const platform::PlString& title, bool relaunch, const platform::PlString& msg);
    bool windowShouldClose(bool mainWindow);
    bool applicationShouldTerminate();
    void applicationWillTerminate();
    void savePreferencesAndState();
    void relaunch(const platform::PlString& msg, const platform::PlString& buttonText);
    void promptForRelaunch();
    platform::PlString autosaveShow(const platform::PlString& reason, bool force);
    // The autosave file name for a base name, reason and date text.
    static platform::PlString autosaveFileName(const platform::PlString& baseName, const platform::PlString& reason,
                                               const platform::PlString& dateText);
    platform::PlArray setupRecentItemsMenu(const platform::PlString& path, bool isAutosave);
    void openAutosaved(int tag);
    // The terminate request of the application object (asks first unless
    // the quit word is set).
    void terminate();
    // A termination or interrupt from outside: the running show goes to the
    // mirror and the program ends, whatever it was doing or asking; a
    // relaunch that was under way does not happen.
    void terminateOnRequest();
    // The run ends on an error: its exit status is then not 0, whichever way
    // the process ends, and the reasons are said on the standard error
    // stream as it ends (a relaunch that replaces it says nothing).
    void endsOnError(const std::string& why);
    int exitStatus() const { return exitFailures_.empty() ? 0 : 1; }
    const std::vector<std::string>& exitFailures() const { return exitFailures_; }
    // Writes the reasons, once; the process's last step before it ends.
    void sayExitFailures();

    // ---- Show data and the show file -------------------------------------------

    // The running show (nil until loaded).
    platform::PlDictionary showData;
    // A settings dictionary of the show under a key, made when missing
    // (from the user default of that key when asked, else empty).
    platform::PlDictionary showDataDictForKey(platform::PlTextRef key, bool alsoUserDefaults);
    // Stores it, marking the show edited unless an equal copy was there;
    // also as the user default of that key when asked.
    void setShowDataDict(const platform::PlDictionary& dict, platform::PlTextRef key, bool alsoUserDefaults);
    // The main window's status line; headless, a line of the log. Any thread.
    void showStatusText(const platform::PlString& text);
    // In yellow (main thread; other threads' texts are forwarded to it).
    void showStatusText(const platform::PlString& text, bool yellow);
    // In a colour of its own (components 0 to 1). Any thread.
    void showColouredStatusText(const platform::PlString& text, float red, float green, float blue);
    // With the words `linkWords` of the text a link to the address. Any thread.
    void showLinkedStatusText(const platform::PlString& text, bool yellow, const platform::PlString& linkWords,
                              const platform::PlString& address);
    // Where the help on fan editing is: the setting "FanEditingHelpURL", else
    // the program's own help text on it.
    platform::PlString fanEditingHelpAddress();
    bool saveShowData(const platform::PlString& path, bool isAutosave = false);
    // The show data of a show file's bytes; nil (with an alert) for anything
    // damaged, truncated, oversized or of the wrong shape. Mutable all through
    // unless told: a show read only to become the settings' mirror is kept
    // there as it was read, without a copy.
    platform::PlDictionary dictFromShowData(
        const platform::PlData& data,
        platform::PlMutability mutability = platform::PlMutability::MutableContainersAndLeaves);
    // Another show file's show data, chosen in an open panel with the
    // prompt (starting in the last saved show's folder): a deep mutable
    // copy, or nil when cancelled or unreadable (the alert said why).
    platform::PlDictionary importShowData(const platform::PlString& prompt);
    // The file whose bytes are being read, for the messages (nil otherwise).
    platform::PlString showFileBeingRead;
    // The reader itself, without alerts: the show data of a show file's
    // bytes ({"Data": ...}, or the older form holding "DataByFixtureName"
    // at the top), or nil with the reason.
    static platform::PlDictionary showDataFromBytes(
        const platform::PlData& data, std::string* error,
        platform::PlMutability mutability = platform::PlMutability::MutableContainersAndLeaves);
    static platform::PlDictionary showDataFromBytes(const void* bytes, std::size_t length, std::string* error,
                                                    platform::PlMutability mutability);
    void readShowDataIfWanted(const platform::PlDictionary& dict);
    // Writes the settings (the show's mirror among them). A failure is
    // reported once (log, status line, alert) and the write tried again on
    // a growing delay (1 s doubling to 60 s) until it succeeds; true when
    // the settings reached their file now.
    bool synchronizeMirror();
    // The same, written on a thread of its own: for the end of an open, whose
    // settings hold the whole show and which the operator should not wait
    // for. A failure is reported and retried on the main thread as above.
    void synchronizeMirrorInBackground();
    // What a write of the settings led to, on the main thread.
    void mirrorWritten(bool written, const std::string& error);
    // Set while openShowFile reads its file: the mirror write is then part
    // of the switch, and a failure (its reason kept here) refuses it.
    bool recordingSwitch_ = false;
    struct CheckedShowFile {
        std::string path;
        platform::PlFileStamp stamp;
        platform::PlDictionary data;
    } checkedShowFile_;
    std::unique_ptr<ShowFileReadAhead> showFileReadAhead_;
    // The switch being recorded opens in this process, whose open writes the
    // settings once at its end; any other is written before it goes on.
    bool switchOpensHere_ = false;
    std::string switchNotRecorded_;
    // What the settings held before a switch wrote them, to put back.
    platform::PlObject switchDataBefore_;
    bool switchEditedBefore_ = false;
    bool switchPlaythreadWasRunning_ = false;
    // Tells the operator of every settings file the defaults kept aside
    // because it could not be read (alert and log).
    void reportSetAsideSettings();
    // The back-off retry waiting, and its next delay (0: none waiting).
    bool mirrorRetryPending() const { return mirrorRetry_ && mirrorRetry_->IsValid(); }
    std::chrono::milliseconds mirrorRetryDelay() const { return mirrorRetryDelay_; }
    // Opens the show (a relaunch follows where the running show must go;
    // relaunchFollows: the caller relaunches afterwards); false when it was
    // refused, or when a relaunch would follow and the settings could not
    // record the switch, the running show kept (an alert says why).
    bool openShowFile(const platform::PlString& path, bool relaunchFollows = false);
    // A file that is no show this program can read is refused with one
    // message naming it and why, before anything is asked about opening it.
    bool refusesShowFile(const platform::PlString& path);
    // The show data of the file refusesShowFile last accepted, read
    // immutable, while that file is unchanged: the open that follows the
    // check takes it from here instead of reading and decoding the file
    // again (nil otherwise). What is not taken is forgotten once the request
    // to open is over.
    platform::PlDictionary takeCheckedShowFile(const platform::PlString& path);
    void forgetCheckedShowFile() { checkedShowFile_ = {}; }
    // The show file named on the command line, being read while the program
    // starts: its check takes the show data from there. Set at start-up and
    // given back (nil) once the command line's files are handed over, so
    // that what no check took is not kept.
    void setShowFileReadAhead(std::unique_ptr<ShowFileReadAhead> ahead);
    // A show file among the program's own resources (the demo show) is never
    // written: the operator works on a copy in the documents folder, made on
    // first use and taken as it is afterwards. Other paths are answered as
    // they are.
    platform::PlString operatorCopyOfShow(const platform::PlString& path);
    // True when the show reached a file.
    bool performSave(int tag);
    void documentDidSave(bool didSave);
    platform::PlString lastSaveURL();
    void recordLastSaveURL();
    void suggestLastLaunchPath(const platform::PlString& path);
    // A new show document owned by the controller (it becomes the current one).
    PxDocument* makeDocument(const platform::PlString& path);

    // ---- Loading -----------------------------------------------------------------

    void loadShowData();
    // Writes the mirror data as the copy beside the settings, with the
    // settings file's own mode; false (logged) when it could not.
    bool writeMirrorCopy(const platform::PlDictionary& mirror, const std::string& path);
    // Hands the show's palettes to the palette store (or gives the show the
    // default library).
    void loadPalettes();
    bool cleanupFixtures();
    platform::PlDictionary resetDefaultProfiles();
    void commitProfilesIfNeeded();
    void readFPS_Setting();
    // The frame rate changed in the preferences: it is saved with the
    // state, the timecode box shows the cue time at the new rate and the
    // window title follows.
    void saveFPS_Setting();
    // The frame rate from a stored "FPS_Setting" (rounded to whole frames)
    // and "FPS_Type".
    static void ApplyFPS_Setting(const platform::PlObject& setting, const platform::PlString& type);
    // The running fixtures (the fixture objects loading built), main thread.
    const std::vector<platform::PlRef<FixtureCell>>& fixtureCells() const { return fixtureCells_; }
    platform::PlString currentShowMode;
    // A show-data upgrade step, exposed for the loading tests: the three
    // passes over the fixture entries; false when a fixture cannot be
    // converted (the caller then starts a new show).
    static bool upgradeFixtureEntries(const platform::PlDictionary& fixtures, const platform::PlDictionary& knownProfiles);

    // ---- Sequences (continued) ---------------------------------------------------

    platform::PlArray sortedListOfSequences();
    void renameSequence(const platform::PlString& oldName, const platform::PlString& newName);
    platform::PlString currentSequence() { return currentShowSeqName(); }
    void calculateTimingRange(bool maximize);
    // The ruler gets the timeline range; with `maximize` it shows all of it.
    void updateTimeRange(bool maximize);
    // The ruler's scale (pixels per second), 0 without a ruler.
    double pixPerSecond() const;
    // A time typed into the timecode box: the ruler's view pans toward it.
    void playheadScrubbed(TCVal time);
    platform::PlDictionary currentSequenceSettings;
    std::atomic<bool> sequenceChanged{false};
    TCVal minTimelineValue = TCValWithInt(0x01000000);
    TCVal maxTimelineValue = TCValWithInt(0x01010000);
    TCVal loopStartTime = TCValWithInt(0x01000000);
    TCVal loopEndTime = TCValWithInt(0x01010000);
    TCVal showStartTime = TCValWithInt(0x01000000);
    TCVal cueTime = kTCValInvalid;
    bool freewheel = false;
    // What the timecode box shows when the operator is not typing in it: the
    // playhead as the update tick last read it, or the last time entered
    // before the first reading.
    TCVal shownTimecode() const { return TCValIsValid(cueTime) ? cueTime : currTCEntry; }

private:
    // The playhead, written by the play thread only, between two increments
    // of sPlayHeadIncrement.
    struct PlayHead {
        std::atomic<double> tcDouble{0};
        std::atomic<std::int32_t> tcInt{0};
        TCVal load() const {
            return {tcDouble.load(std::memory_order_relaxed), tcInt.load(std::memory_order_relaxed)};
        }
    };
    struct FrameFlags {
        bool timeMessage = false; // a time message arrived (also one drained while stopped)
        bool goTo = false;
        bool drainedTimeMessage = false; // one arrived in this very drain
        bool jump = false;
    };
    // What the thread keeps from frame to frame.
    struct PlaythreadLoop {
        std::optional<platform::RunLoop> runLoop;
        // Frame n of the schedule starts at base + n frames.
        std::uint64_t scheduleBase = 0;
        std::uint64_t scheduleIndex = 0;
        std::uint64_t frameStart = 0;
        bool frameDue = true;
        bool timecodeValid = false;
        double lastTime = 0;
        double goToTime = 0;
        double frameTime = 0;
        double tcStartTime = -1;
        std::uint64_t tcStartClock = 0;
        std::uint64_t tcStopClock = 0;
        bool seenPlaying = false;
        // Time messages drained while the thread may not play, for its first
        // frame that may.
        bool pendingTimeMessage = false;
        bool pendingGoTo = false;
        bool afterSleep = false;
        bool resynchronised = true;
        // Where the current frame's time went (up-time stamps), read only
        // when late frames are reported.
        struct Timings {
            std::uint64_t began = 0;
            std::uint64_t lockWanted = 0;
            std::uint64_t lockTaken = 0;
            std::uint64_t cuesDone = 0;
            std::uint64_t fixturesDone = 0;
            std::uint64_t periodicNanos = 0;
            std::uint64_t sendBegan = 0;
            // When the pass really began: with the send beside the runs, as
            // they began, before the time it keeps (sendBegan).
            std::uint64_t passBegan = 0;
            std::uint64_t sent = 0;
            // How long the frame held its runs before a crossing (kept
            // whether or not late frames are reported).
            std::uint64_t heldNanos = 0;
        } timings;
        // The thread's faults and context switches, as last read (only
        // when late frames are reported).
        struct Usage {
            long minorFaults = 0;
            long majorFaults = 0;
            long preempted = 0;
            long waits = 0;
        } usage;
        std::uint64_t previousSend = 0; // when the last frame that ran the fixtures began its send
        std::uint64_t previousSent = 0; // and when it ended it
    };

    void DrainPlaythreadQueue(FrameFlags& flags, std::uint64_t frameClock);
    void HandleQueueEntry(const platform::TaskQueue::Entry& entry, FrameFlags& flags,
                          std::uint64_t frameClock);
    void HandOnToManager(PlaythreadMsgHandlerService* handler, bool isMidi, int code, std::uintptr_t data2,
                         std::uintptr_t data3);
    void ChaseSequence();
    bool PlayFrame(FrameFlags& flags, std::uint64_t frameClock);
    void TimecodeRestartCheck(std::uint64_t frameClock, bool playing, bool timeMessage);
    void EndOfFrame(bool ranFixtures, bool drainedTimeMessage);
    void SleepInRunLoop(double sleepMicros, bool ranFixtures);
    void PlainSleep(bool ranFixtures);
    // One output pass, every backup server carrying its primary's frame
    // first (the caller holds the play-thread lock).
    void SendOutput(double now);
    void AfterSleeping();
    void RestartSchedule(std::uint64_t now);
    double MicroSleepAt(std::uint64_t now, std::uint64_t frameStart, bool ranFixtures, bool recalculating);
    void PublishPlayHead(TCVal time);
    void RebuildNetLocations();
    void ReportLateFrame(const PlaythreadLoop::Usage& since);
    // The frame's two fixture loops (PxOControllerFrameGroups.cpp): on the
    // workers when the show is large enough, else in list order here.
    void ExecuteCues(TCVal head, int cueMode, const TCVal* goTo, int goToMode);
    void RunFixtures(TCVal head, int mode);
    // Whether this frame's two loops go as one on the workers (a shared cue
    // loop whose runs follow in the same frame, in a show with no fixture
    // run alone between phases): each participant then steps and runs its
    // groups in one pass (StepAndRunFixtures, with the tick the cue steps
    // take), instead of all waiting for the slowest cue step first. The
    // participants of that pass, the play thread with the workers it wakes
    // (1: the play thread alone); 0 where the loops stay apart.
    unsigned LoopsFuse(TCVal head, int cueMode);
    void StepAndRunFixtures(TCVal head, int cueMode, int mode, vlum::EngineTick cueTick,
                            unsigned participants);
    // Sorts the fixtures into groups that may run apart, when the list, the
    // trees or the locations changed; false when the frame runs them serially.
    bool PrepareFrameGroups();
    void RunShared(void* share, unsigned helpers);
    // The send phase's ranges for a run loop of `participants`, cut from
    // the play thread's held part (asked for anew when the loop sends
    // beside its runs).
    const std::uint32_t* SendPhaseRanges(std::size_t phase, unsigned participants, bool beside);
    // Lays the send phase's groups out in stripes for the play thread's
    // part `held` (64ths) of `workNanos`, the loop's work as if on one thread.
    void LayStripes(std::size_t phase, unsigned participants, unsigned held, std::uint64_t workNanos);
    // The same for both loops as one (see LoopsFuse).
    const std::uint32_t* FusedPhaseRanges(std::size_t phase, unsigned participants, bool beside);
    // Begins the pass beside a shared run loop where the frame allows it.
    void BeginSendBeside(void* share, std::uint64_t runsBegan);
    bool AnyBackups() const { return !backupRoots_.empty(); }
    // How many workers the loops wake this frame (see nextCueTicks_);
    // `cueDue`, where the last cue loop in this mode left it whole, adds the
    // fixtures whose step prepares a crossing.
    unsigned CueHelpers(TCVal head, int cueMode, bool goTo, const std::int32_t* cueDue = nullptr);
    // The fixtures whose cue step does more than look at the time (all of
    // them after a go-to or a change of mode), as CueHelpers counts them.
    std::size_t CueStepsDue(TCVal head, int cueMode, bool goTo, const std::int32_t* cueDue) const;
    unsigned RunHelpers();
    void StopFrameWorkers();
    // The play thread's (and its workers') name, priority and timer slack.
    static platform::ThreadOptions PlaythreadThreadOptions(const char* name);

    PxOServices services_;
    std::function<void(std::function<void()>)> performOnMainThread_;
    std::vector<FixtureCellService*> fixtures;
    std::vector<FixtureCellService*> rootFixtures;
    // The roots that name backup servers, the only ones whose frames a pass
    // copies (made with the list).
    std::vector<FixtureCellService*> backupRoots_;
    platform::PlString currentShowSeqName_;
    std::atomic<std::uint64_t> showSeqNameChanges_{0};

    // Play thread.
    PlayHead playHeadTime;
    std::atomic<std::int32_t> sPlayHeadIncrement{0};
    TCVal actualTime{};
    const std::atomic<bool>* isPlaying = nullptr;
    int forceDmxOutputIncrement = 0;
    int sTicCount = 0;
    std::uint64_t sPrevCheckForPexaRunning = 0;
    int sPexaEthsChangeIncrement = 0;
    std::uint64_t sLastRunFixturesNanoSeconds = 0;
    PlaythreadLoop loop_;
    platform::Thread thread_;
    std::atomic<std::thread::id> playthreadId_{};
    std::atomic<bool> playthreadExit_{false};
    std::atomic<std::uint64_t> droppedQueueTimes_{0};
    // Set from PX_PLAYTHREAD_LATE when the thread starts: each late frame
    // logs where its time went.
    bool reportLateFrames_ = false;
    std::atomic<std::uint64_t> lateFrames_{0};

    // The fixtures in groups that may run on different threads: a group's
    // fixtures share a tree or an output location (or both, in a chain) and
    // keep their list order; phases are split at a fixture whose run others
    // read in the same loop (the grand master's owner), which runs alone
    // between them.
    struct FrameGroups {
        struct Phase {
            std::uint32_t firstGroup = 0;
            std::uint32_t endGroup = 0;
            // The fixture run alone after the phase, or -1.
            std::int64_t after = -1;
            // Where the phase's ranges start in `ranges`.
            std::uint32_t firstRange = 0;
        };
        std::vector<std::uint32_t> order;      // fixture indices, group after group
        std::vector<std::uint32_t> groupBegin; // each group's start in order, and the end
        std::vector<Phase> phases;
        // Each phase's groups cut into as many contiguous ranges of about
        // equal work as a loop has participants, for every count from one to
        // all of them (see RangesOf): participant p of n takes the groups
        // from the phase's first plus bound p to bound p + 1.
        std::vector<std::uint32_t> ranges;
        unsigned participants = 0;
        // The groups' work, each phase's from its first group on (the last
        // entry of a phase its total), for cutting the play thread's part
        // when it sends beside the runs.
        std::vector<std::uint64_t> workBefore;
        // The send beside the runs: in the phase of `sendPhase` (the last
        // one shared among participants, -1 for none) the groups are in the
        // order of the first location each writes in the pass, and each
        // location of the pass waits for the group of that phase writing it
        // (or for nothing, or for what runs after the phase: see
        // PxOControllerFrameGroups.cpp).
        std::int64_t sendPhase = -1;
        std::vector<std::uint32_t> sendGroup;
        // The send phase's run loop in stripes (see SendPhaseRanges): each
        // stripe's first group and end past the phase's first, participant
        // after participant, each one's in the pass's order; and which
        // participant each group's stripe went to. Sized with the groups,
        // laid out again only when the cut moves.
        std::vector<std::uint32_t> stripes;
        std::vector<std::uint8_t> stripeOwner;
        // The frames of the pass's locations each group of the send phase
        // writes: group g's are slots[slotsBegin[g]] .. slots[slotsBegin[g + 1]]
        // (g past the phase's first).
        std::vector<std::uint32_t> slotsBegin;
        std::vector<std::uint8_t*> slots;
        // Each group's done mark: the number of the run loop that ran it.
        std::unique_ptr<std::atomic<std::uint32_t>[]> done;
        std::uint32_t loop = 0;
        std::uint64_t locations = 0;
        // What they were made from.
        FixtureCellService* const* list = nullptr;
        std::size_t count = 0;
        std::uint64_t roots = 0;
        std::uint64_t links = 0;
        bool made = false;
    };
    FrameGroups frameGroups_;
    // Which group each location of the send pass waits for (made with the groups).
    static void MapSendToGroups(FrameGroups& G, const std::vector<FixtureFrameLinks>& links,
                                const std::function<std::uint32_t(const void*)>& placeOf, std::size_t places);
    // The frames each group of the send phase writes, from the pass's frames.
    static void MapGroupsToSlots(FrameGroups& G, const std::vector<std::uint8_t*>& frames);
    std::unique_ptr<PxFramePool> framePool_;
    std::size_t parallelMinFixtures_ = 0;
    // What decides how many workers a loop wakes, from what the frames
    // before it did: each fixture's next cue event (in list order, read
    // where its cue step already has the fixture at hand), the cue mode they
    // were stepped with, and the nanoseconds the last run loop took on all
    // its threads. A guess only: every fixture still steps and runs.
    std::vector<std::int32_t> nextCueTicks_;
    int nextCueTicksMode_ = -1;
    // Whether nextCueTicks_ holds every fixture's time, as cue steps in
    // `cueMode` left them.
    bool CueTicksKnown(int cueMode) const {
        return cueMode == nextCueTicksMode_ && nextCueTicks_.size() == fixtures.size();
    }
    std::uint64_t runsWorkNanos_ = UINT64_MAX;
    unsigned cueHelpers_ = 0;
    // The work of the last frame whose loops went as one (0: none yet), as
    // if on one thread: what cuts the play thread's part of the next.
    std::uint64_t fusedWorkNanos_ = 0;
    // How long after their wake the run loops' workers began, as
    // PxFramePool::Sizing::nextStart and restStart keep it.
    std::uint64_t startNanos_ = 0;
    // The last frame's send, in processor time, and whether this frame's
    // run loop may send beside its runs (no backup to copy into first, no
    // forced output or periodic update between the runs and the send);
    // sendBegun_ once it did begin the pass.
    std::uint64_t sendNanos_ = 0;
    // How long, on the clock, the last run loop that sent beside its runs took.
    std::uint64_t besideRunsNanos_ = 0;
    bool sendBeside_ = false;
    bool sendBegun_ = false;
    // A fused loop run by the play thread alone lets its crossings send
    // before they finish: the frame finishes them after its send
    // (FinishSplitCrossings), with the runs' playhead and mode.
    bool splitDue_ = false;
    TCVal splitHead_{};
    int splitMode_ = 0;
    void FinishSplitCrossings();
    // The frame before a crossing that the play thread sends alone holds
    // its runs (see CrossingHold); how many fixtures it found crossing in
    // the next frame (0: it found none), for what that crossing teaches the
    // hold.
    CrossingHold crossingHold_;
    std::size_t holdDue_ = 0;
    void HoldBeforeCrossing(TCVal head, int cueMode);
    // How many fixtures' next cue events lie after `head` and no later than
    // `by`, as their last cue steps in `cueMode` left them (0 where those
    // are not known whole).
    std::size_t CueEventsBetween(TCVal head, TCVal by, int cueMode) const;
    // Whether the cue steps at `head` are a crossing whose loops the play
    // thread alone would fuse and split (its last steps in `cueMode` foresaw
    // it), which a frame that runs no fixtures leaves to the next.
    bool CrossingLeftToRuns(TCVal head, int cueMode);
    // Whether this thread is the program's own play thread, whose frames
    // keep the wire's pace (a test that runs frames itself keeps its own).
    static bool OnOwnPlaythread();
    // The play thread's part of the send phase in a run loop, in 64ths of
    // the phase's work, moved only by a change of two or more asked for half
    // a second, so that the fixtures stay on their processors; the phase's
    // ranges cut from it, and for how many workers (UINT_MAX: none cut for
    // these groups yet). A cue loop takes the even ranges: it sends
    // nothing beside it.
    static constexpr unsigned kPlayShareHoldFrames = 30;
    PxFramePool::Hold playShare_{kPlayShareHoldFrames, kPlayShareHoldFrames, 1};
    std::uint32_t besideBounds_[PxFramePool::Ranges::kMaxRanges + 1] = {};
    unsigned cutHelpers_ = UINT_MAX;
    // The cut the send phase's stripes were laid out for (UINT_MAX: none).
    unsigned stripedHelpers_ = UINT_MAX;
    unsigned stripedShare_ = UINT_MAX;
    PxFramePool::Sizing sizing_;
    // The run loop's count of workers, held through a second of lighter
    // frames and a sixth of heavier ones: a ramp's frames differ in their
    // work by more than a worker's share from one to the next.
    static constexpr unsigned kRunHelpersHoldFrames = 60;
    static constexpr unsigned kRunHelpersRiseFrames = 10;
    PxFramePool::Hold runHelpers_{kRunHelpersHoldFrames, kRunHelpersRiseFrames};

    // What lets a frame pass fixtures over without reading them: a few bytes
    // a fixture, in list order, read where the frame walks them. Each
    // fixture's playhead time from which its cue step has something to do
    // and whether it stood at its last run hold while the list, the cue mode
    // and the grand master stay, no fixture's cue index changes
    // (FixtureCell::NoteCueIndexChange) and nothing stirs a fixture
    // (vlum::Fixture::NoteStir); a loop that cannot tell steps or runs every
    // fixture, and each then checks for itself.
    struct StandingFrame {
        FixtureCellService* const* list = nullptr;
        std::size_t count = 0;
        bool made = false;
        std::vector<std::int32_t> cueDue;
        std::vector<std::uint8_t> stands;
        // Whose run sets the grand master the others' runs read.
        std::vector<std::uint8_t> setsMaster;
        // The mode of the last cue loop that left every cueDue read; -1 none.
        int cueMode = -1;
        // Whether the last run loop left every fixture's stands read.
        bool runsKnown = false;
        // A cue index change the next cue loop, a stir the next run loop has
        // yet to heed.
        bool cueStirs = true;
        bool runStirs = true;
        // The grand master as the last run loop began.
        float master = 0;
        // The mode the last run loop ran in: the global master's step reads
        // the scene mode and the time lock that goes with it, which stir
        // nothing when they change.
        int runMode = -1;
    };
    StandingFrame standingFrame_;
    StandingFrame& PrepareStandingFrame();
    void TakeStirs();

    // Start-up, tick and shutdown (main thread but where said).
    PxAppEnvironment env_;
    std::atomic<std::uint32_t> sFinishedLaunching{0};
    std::mutex consoleEventsLock_;
    std::deque<platform::PlDictionary> consoleEvents;
    std::map<int, ConsoleEventHandler> consoleHandlers_;
    std::shared_ptr<platform::RunLoopTimer> updateTimer;
    // Signalled by other threads to wake an idling update timer.
    std::shared_ptr<platform::RunLoopSource> updateWake_;
    std::function<void()> uninstallInputWake_;
    std::atomic<bool> updateIdle_{false};
    int quietTicks_ = 0;
    // One tick; answers whether it found anything to do or show.
    bool updateOnce();
    // After a tick: the timer's next fire at full or idle pace.
    void paceUpdateTimer(bool busy);
    void wakeUpdateTimerOnMain();
    std::shared_ptr<platform::RunLoopTimer> mirrorRetry_;
    std::chrono::milliseconds mirrorRetryDelay_{0};
    bool mirrorFailureReported_ = false;
    std::vector<std::string> exitFailures_;
    bool exitFailuresSaid_ = false;
    std::uint64_t sWaitStartTime = 0;
    bool sInitWaitForModel = false;
    bool sModelTimedOut_ContinueAnyway = false;
    bool sWaitStarted_ = false;
    bool sFirstUpdate_ = true;
    bool firstLoadSwitch_ = true;
    bool suggestedLaunchPath_ = false;
    bool notificationObserved_ = false;
    bool timecodeSourceSelected_ = false;
    std::vector<platform::PlRef<FixtureCell>> fixtureCells_;
    std::vector<std::unique_ptr<PxFixtureRunner>> fixtureRunners_;
    // The fixture model's view of this controller, installed at wake-up.
    std::unique_ptr<PxFixtureHost> fixtureHost_;
    // The show documents made this run (the current one is toDocument).
    std::vector<std::unique_ptr<PxDocument>> documents_;
    PxDocument* prevDocument_ = nullptr;
    // The grand master (see grandMasterLevel).
    std::atomic<class CueValueController*> grandMasterControl_{nullptr};
    platform::PlRef<FixtureCell> grandMasterOwner_;
    std::atomic<float> midiGrandMaster_{1.0f};
    platform::PlObject midiTarget_;

    void HandleConsoleEvent(const platform::PlDictionary& request);
    void OpenSendSocket();
    bool LoadVersions();
    // Loading's fixtures: made from their entries through the patch
    // operations, then linked (root order by "Index", the show controller
    // last, dual pairs side by side) and, after a profile upgrade, their
    // children's locations and cue data brought in line.
    void BuildFixtures();
    void ConnectLoadedFixtures();
    void UpdateLoadedCueData();

    // Edit lock (main thread).
    std::atomic<int> applyEditsLockedPlaythread{0};
    TCVal editTime_ = kTCValInvalid;
    bool undoGroupingRegistered_ = false;

    // ---- Patch operations (PxOControllerPatch.cpp) ------------------------------
public:
    // Adding, reconfiguring, deleting and reloading fixtures of the loaded
    // show, over the fixture objects loading built (main thread). The
    // first call after loading takes those objects over.
    PxPatchOperations& patchOperations();
    PxServerConnections& serverConnections();
    // The console requests that delete (type 1), reconfigure (2) and reload
    // the profile of (3) a fixture go to the patch operations; start-up
    // installs them once.
    void installPatchConsoleHandlers();
    // The interface addresses (host order) on which sACN for the universe is
    // sent; empty for none. Any thread (the play thread while it sends):
    // takes the play-thread lock, then the interface list's lock.
    std::vector<std::uint32_t> sACNinterfaceListForUniverse(int universe);

private:
    struct PatchState;
    void RebuildAfterReconfiguration(const std::string& name);
    PatchState& Patch();
    // Declared last: it lets go of its fixtures before the controller's
    // fixture lists do.
    std::shared_ptr<PatchState> patch_;
};
