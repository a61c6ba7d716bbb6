#pragma once

// What the main controller's play thread and edit lock call of their
// neighbours. The neighbours come later in the order of building (the scene
// editor, the timecode input, the sequence list, the OSC, serial and MIDI
// managers) or are not written yet (the fixture model, the network DMX
// controller, the interface list), so each is reached through a small
// interface named after the class whose calls it carries. The real classes
// implement them and start-up installs them (PxOController::installServices);
// tests install their own. A neighbour that is not installed is skipped.
//
// Thread of each call: "play thread" calls come from the play thread, most of
// them inside a frame with the play-thread lock held; "main thread" calls come
// from the edit lock on the main thread, also with the lock held.

#include "fixtures/TCVal.h"
#include "platform/foundation/Foundation.h"
#include "platform/runloop/RecursiveLock.h"
#include "platform/queues/TaskQueue.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <span>
#include <vector>

class DScene;          // a scene of the scene list (scenes)
class NetworkLocation; // one output location of the network DMX controller

// What one fixture's frame shares with other fixtures' frames. Fixtures that
// share a tree (a server with its masters and layers: one support engine,
// engine fixtures, layer buffers) or an output location (its frame, change
// counter and engine port) must run in list order on one thread; null stands
// for "not known", and every fixture with an unknown tree runs together. A
// fixture whose run sets what other fixtures' runs read (the show
// controller's grand master) runs alone, after every fixture before it in
// the list and before every one after it. So does, on the play thread
// itself, a fixture whose run must stay there (a serial device: its
// connections live on the play thread's run loop).
struct FixtureFrameLinks {
    const void* tree = nullptr;     // the root of its tree (a backup: its primary's)
    const void* location = nullptr; // the output location its frame writes, or null for none
    bool readByOthers = false;
    bool onPlayThread = false;
    // Its share of a frame's work (its cue values, as a rule), by which the
    // workers' fixed ranges are balanced.
    std::uint32_t work = 1;
};

// One patched fixture (FixtureCell).
class FixtureCellService {
public:
    virtual ~FixtureCellService() = default;

    // Play thread, under the lock.
    virtual void executeCueAtPlayhead(TCVal time, int pbmode) = 0;
    virtual void runFixture(TCVal time, int pbmode) = 0;
    // What a crossing that sent before it finished leaves for after the
    // frame's send (see FixtureCell::finishSplitCrossing): false for none.
    virtual bool finishSplitCrossing(TCVal, int) { return false; }
    // The packed time of the next cue event the playhead would step this
    // fixture to, as its last cue step left it (kTCValInvalidPacked for none
    // left). Only a guess of the frame's work: the minimum stands for "not
    // known", due at every frame.
    virtual std::int32_t nextCueTicks() { return INT32_MIN; }
    // The packed time from which the fixture's cue step does more than look
    // at the time, as long as the mode stays that of its last step and no
    // fixture's cue index changes (FixtureCell::NoteCueIndexChange): a
    // frame before it may pass the fixture over. The minimum (the default):
    // every frame. kCueStepPrepares, due too: the next step prepares the
    // fixture's next crossing (decodes a keyframe ahead), a step of a
    // crossing's work rather than a look at the time.
    static constexpr std::int32_t kCueStepPrepares = INT32_MIN + 1;
    virtual std::int32_t cueStepDueTicks() { return INT32_MIN; }
    // Whether the fixture's last run left it standing: while nothing stirs a
    // fixture and the grand master stays, its run would do nothing, and a
    // frame may pass it over without reading it. No by default.
    virtual bool standing() { return false; }
    // Asks for what runFixture reads first, in stages a fixture's turn or
    // more apart (see FixtureCell::prefetchRun); nothing by default.
    virtual void prefetchRun(int) {}
    // Asks for what executeCueAtPlayhead reads first; nothing by default.
    virtual void prefetchCueStep() {}
    // Asks for what the crossing of a keyframe reads first, where the cue
    // step at `head` crosses one, in stages a fixture's turn apart (see
    // FixtureCell::prefetchCrossing); nothing by default.
    virtual void prefetchCrossing(int, TCVal) {}
    // The server's backup servers. Asked every frame, so it answers a list it
    // keeps rather than one made for the call.
    virtual std::span<FixtureCellService* const> backupServerCells() = 0;
    // Whether the server names backup servers at all, asked once as the
    // controller takes the fixture list (the patch names the backups before
    // it hands the list over), so that a frame of a show without backups
    // walks no roots for them.
    virtual bool namesBackups() { return !backupServerCells().empty(); }
    virtual void copyArtnetFromPrimary(FixtureCellService& primary) = 0;
    virtual void forceDmxOutput() = 0;
    // Play thread, under the lock; asked again only when the fixture list,
    // the trees or the locations changed.
    virtual FixtureFrameLinks frameLinks() { return {}; }

    // Main thread, under the lock (the edit lock and the scene and sequence
    // operations; the last three may also come from the play thread).
    virtual void prepareForApplyEdits(bool flag, DScene* scene, bool sceneMode) = 0;
    virtual void keyframeApplyEditsDataChanged() = 0;
    virtual void goToStartOfCueList() = 0;
    virtual void goToDefaultState() = 0;
    virtual void recallScene(const platform::PlString& sceneKey, int pbmode) = 0;
};

// The class-wide state of the parameter controllers (CueValueController).
class CueValueControllerService {
public:
    virtual ~CueValueControllerService() = default;
    // Play thread, under the lock: the timeline time every controller reads.
    virtual void setCurrentTimeValue(double seconds, bool sceneMode) = 0;
};

// The scene editor (DScenesViewController) and the scenes it hands out.
class DScenesViewControllerService {
public:
    virtual ~DScenesViewControllerService() = default;

    // Play thread, under the lock, in scene mode.
    virtual void executeCueForTime(TCVal time, int pbmode, bool isPlaying) = 0;
    virtual void timecodeRestarting(double seconds) = 0;

    // Main thread.
    virtual DScene* firstAndOnlySelectedSceneInTable() = 0;
    virtual bool isAutoApplyingEdits() = 0;
    virtual std::int64_t lastRecalledSceneKey() = 0;
    virtual void setLastRecalledSceneKey(std::int64_t key) = 0;
    // The scene's key (its unique id as decimal text) and unique id.
    virtual platform::PlString sceneKey(DScene* scene) = 0;
    virtual std::int64_t sceneUniqueID(DScene* scene) = 0;
    // Stores the edits into the scenes and releases every edit-lock hold
    // (PxOController::unlockPlaythreadApplyEdits).
    virtual void applyEdits(const platform::PlObject& sender) = 0;
    // Loading a show: the scene ids are made usable before the fixtures read
    // their scene data, then the scenes are handed over with the lock.
    virtual void validateSceneIDs(const platform::PlDictionary& /*showData*/) {}
    virtual void setScenes(const platform::PlDictionary& /*scenesMain*/, platform::RecursiveLock* /*lock*/) {}
    // The first and last scene times, for the timeline in scene mode; false
    // leaves the default hour.
    virtual bool sceneTimingRange(TCVal* /*first*/, TCVal* /*last*/) { return false; }
    virtual void setBlind(bool /*blind*/) {}
    // Main thread, from the console requests: a scene was recalled (the
    // type-12 request, whole) and the sun times changed.
    virtual void handleSceneTriggeredNotification(const platform::PlDictionary& /*request*/) {}
    virtual void sunsetChanged() {}
};

// The timecode input (PexaTimeCodeInput).
class PexaTimeCodeInputService {
public:
    virtual ~PexaTimeCodeInputService() = default;
    // The input's playing flag, read by the play thread every frame; valid for
    // the input's life.
    virtual const std::atomic<bool>* getPlayPtr() = 0;
    // Play thread.
    virtual bool pausedWhileMouseDragging() = 0;
    virtual void setPausedWhileMouseDragging(bool paused) = 0;
    virtual void incrementScrubbed() = 0;
    // Main thread.
    virtual bool goToTime(TCVal time, bool override, int playthreadCmd) = 0;
    virtual void playPause() = 0;

    // Main thread: what start-up, the sequences and shutdown ask of the
    // input. An input without them answers as one that is never engaged.
    // Playback is locked to running timecode (quitting is refused then).
    virtual bool engaged() const { return false; }
    // 0 generator, 1 LTC, 3 MIDI timecode, 4 time of day.
    virtual int timeCodeSource() const { return 0; }
    virtual void setGlobalTimeLock(bool /*flag*/) {}
    virtual void setPlaythreadQueue(platform::TaskQueue* /*queue*/) {}
    virtual void setTimeCodeSource(int /*source*/, bool /*forceUpdate*/) {}
    virtual void start() {}
    // The chase window of the current sequence (rewind and forward go to its
    // ends).
    virtual void allowChasing(bool /*chase*/, bool /*freewheel*/, TCVal /*from*/, TCVal /*to*/) {}
};

// The sequence list (SequenceListController).
class SequenceListControllerService {
public:
    virtual ~SequenceListControllerService() = default;
    // Play thread, outside the lock: the sequence that holds the packed time, or nil.
    virtual platform::PlString sequenceForTime(std::int32_t packedTime) = 0;
    // Main thread: the show's "ShowTimes" dictionary after the current
    // sequence changed (it may hold a new entry), and the current name.
    virtual void setData(const platform::PlDictionary& /*showTimes*/) {}
    virtual void setCurrentSequence(const platform::PlString& /*name*/) {}
    // The sequence menu's commands: 5 load the selected sequence at
    // start-up, 11 add a child of it.
    virtual void menuAction(int /*tag*/) {}
};

// The timeline's ruler (RulerView), which comes with the editors. Main thread.
class RulerViewService {
public:
    virtual ~RulerViewService() = default;
    // The current sequence's range (seconds since midnight).
    virtual void setMinTime(double minSeconds, double maxSeconds) = 0;
    // Fit the view to the whole range; `save` enters it in the zoom history.
    virtual void setMaxView(bool save) = 0;
    // The display tick: the playhead the play thread last wrote.
    virtual void updatePlayheadTime(TCVal time) = 0;
    // The show has finished loading: zoom steps now enter the history.
    virtual void notifyInitDone() = 0;
    // A time typed into the timecode box: the view pans toward it.
    virtual void playheadScrubbed(TCVal time) = 0;
    virtual double pixPerSecond() const = 0;
};

// The network DMX controller (NetworkController).
class NetworkControllerService {
public:
    virtual ~NetworkControllerService() = default;

    // Main thread, with the play thread stopped: rebuilding the output locations.
    virtual void MarkForDeletion() = 0;
    // Null when the Location dictionary names no valid protocol.
    virtual NetworkLocation* getOrCreateNetLocation(const platform::PlDictionary& location) = 0;
    virtual void ClearDeletionMark(NetworkLocation* location) = 0;
    virtual void DeleteMarked() = 0;
    // Main thread, before the play thread starts: the socket the frames go
    // out by. The locations' own datagrams leave by it too, and the listeners
    // know the program's own Art-Net by its port.
    virtual void useSendSocket(int /*txSocket*/) {}

    // Play thread, under the lock (the listener set-up may then take the
    // interface list's lock: that is the lock order).
    virtual int forceOutputIncrement() = 0;
    virtual void InitArtnetOrSACNListener() = 0;
    virtual void PeriodicUpdate() = 0;
    // Play thread, every frame under the lock and again without it after a
    // handled run-loop source; `now` is the up-time in seconds.
    virtual void sendData(int txSocket, double now) = 0;
    // The same pass in parts, for a frame whose universes go out while the
    // workers still run the fixtures of later ones (play thread, under the
    // lock, the list unchanged from begin to finish): the locations in the
    // list's order, each exactly as sendData sends it, those before position
    // `upTo` at each call; finishSendPass sends the rest. A controller that
    // cannot leaves sendOrder empty and the frame calls sendData.
    virtual void beginSendPass(double /*now*/) {}
    virtual void sendPassUpTo(int /*txSocket*/, std::size_t /*upTo*/) {}
    virtual void finishSendPass(int /*txSocket*/) {}
    // The locations' keys (what FixtureFrameLinks::location holds) in the
    // order a pass sends them, and a count that moves whenever the list
    // changes.
    virtual void sendOrder(std::vector<const void*>& keys) { keys.clear(); }
    // The frames of the same locations in the same order (null for one that
    // is not a universe), for the runs to take the lines they write over
    // ahead of their writes; a controller that cannot leaves it empty.
    virtual void sendFrames(std::vector<std::uint8_t*>& frames) { frames.clear(); }
    virtual std::uint64_t locationsGeneration() { return 0; }
    // Main thread: one line for each output location, saying where its DMX
    // goes (protocol, universe, address and the interface it leaves by).
    virtual std::vector<std::string> outputSummary() { return {}; }
};

// The interface list's change counter (PexaEths changeIncrement), read by the
// play thread.
class PexaEthsService {
public:
    virtual ~PexaEthsService() = default;
    virtual int changeIncrement() = 0;
};

// A manager that takes play-thread queue entries of its own code (the OSC
// manager: code 11; the serial-device manager: code 10; the MIDI input: the
// status bytes).
class PlaythreadMsgHandlerService {
public:
    virtual ~PlaythreadMsgHandlerService() = default;
    // Play thread, under the lock.
    virtual void handleMsgInPlaythread(int code, std::uintptr_t data2, std::uintptr_t data3) = 0;
    // Play thread: an entry dropped because the play thread was not allowed to
    // run. A poster that put owned data into the words frees it here.
    virtual void dropMsgInPlaythread(int /*code*/, std::uintptr_t /*data2*/, std::uintptr_t /*data3*/) {}
};

// The OSC manager (OscPlaythreadMgr).
class OscPlaythreadMgrService : public PlaythreadMsgHandlerService {
public:
    // Play thread, under the lock, every frame.
    virtual void periodicUpdatePlaythread() = 0;
};

// The serial-over-Ethernet device manager (SerialDevicePlaythreadMgr).
class SerialDevicePlaythreadMgrService : public PlaythreadMsgHandlerService {};

// The MIDI input (MIDI_Input); an exception its handler throws is dropped.
class MIDI_InputService : public PlaythreadMsgHandlerService {};

// The keyframe rows of the timeline (FixtureTimeline), main thread.
class FixtureTimelineService {
public:
    virtual ~FixtureTimelineService() = default;
    virtual void resetApplyEditsDataChanged() = 0;
};

// The media picker (MediaPicker) of the media library, main thread.
class MediaPickerService {
public:
    virtual ~MediaPickerService() = default;
    // The type-11 request, whole: fetch the thumbnails of its "LibraryAddr".
    virtual void refreshThumbnailsClicked(const platform::PlDictionary& request) = 0;
    virtual void refreshMediaLibraryWindow() = 0;
    virtual void showMediaLibraryWindow() = 0;
    // The window menu's item: shown, or put away when it is in front.
    virtual void showOrHideMediaLibraryWindow() { showMediaLibraryWindow(); }
    // The "RemoteContentID" notification's object (its content number as
    // text): the picker shows the texture it names.
    virtual void handleRemoteContentID(const platform::PlString& /*object*/) {}
    // The catalogue fetch's progress (0: none) and what it says, for the
    // info bar.
    virtual float fetchProgress() { return 0; }
    virtual platform::PlString fetchProgressText() { return nullptr; }
};

// The cue inspector (CueInspector), main thread.
class CueInspectorService {
public:
    virtual ~CueInspectorService() = default;
    // The type-8 request, whole.
    virtual void handleNotification(const platform::PlDictionary& request) = 0;
};

// Alerts and the main window, main thread.
class PxAlertService {
public:
    virtual ~PxAlertService() = default;
    // A critical alert with one button; returns when the operator closed it.
    virtual void runCriticalAlert(const platform::PlString& title, const platform::PlString& text,
                                  const platform::PlString& button) = 0;
    // A critical alert with several buttons, the first the default; answers
    // the index of the one chosen. A service that shows one button only
    // shows the default and answers it.
    virtual int runCriticalAlertWithButtons(const platform::PlString& title, const platform::PlString& text,
                                            const std::vector<std::string>& buttons) {
        runCriticalAlert(title, text, buttons.empty() ? platform::PlString() : platform::PlString(buttons.front()));
        return 0;
    }
};

class PxMainWindowService {
public:
    virtual ~PxMainWindowService() = default;
    // Writes the text into the timecode entry box and marks it for redisplay.
    virtual void setTimecodeEntryText(const platform::PlString& text) = 0;
    // The same for a time, on every frame of a playing show: a box that
    // shows nothing now may keep the time and write it out when it shows.
    virtual void setTimecodeEntryTime(TCVal time) { setTimecodeEntryText(TCValToUserString(time)); }
    // The status line (main thread; the controller forwards other threads').
    virtual void showStatusText(const platform::PlString& /*text*/) {}
    // The same in yellow, as a note that wants to be seen.
    virtual void showYellowStatusText(const platform::PlString& text) { showStatusText(text); }
    // In a colour of its own (components 0 to 1).
    virtual void showColouredStatusText(const platform::PlString& text, float /*red*/, float /*green*/,
                                        float /*blue*/) {
        showYellowStatusText(text);
    }
    // A note (yellow or plain) whose words `linkWords` lead to the address
    // when clicked.
    virtual void showLinkedStatusText(const platform::PlString& text, bool yellow,
                                      const platform::PlString& /*linkWords*/, const platform::PlString& /*address*/) {
        if (yellow)
            showYellowStatusText(text);
        else
            showStatusText(text);
    }
    // Every display tick while drawing is safe: the status line, the title.
    virtual void updateInfoBar() {}
    // Whether the window shows something that moves on its own (a flashing
    // or changed status line, a progress bar): the update timer keeps its
    // full pace while it does.
    virtual bool wantsSteadyTicks() { return false; }
    // The mode was set (changed: it is another mode than before): the menu
    // items, the panes and the time slider follow.
    virtual void sceneModeChanged(bool /*changed*/) {}
};

// The server status controller (PxO_Control_Status), which comes with the
// servers subsystem. Main thread.
class PxServerStatusService {
public:
    virtual ~PxServerStatusService() = default;
    // The controller woke: the status controller starts its timer.
    virtual void startServerStatus() = 0;
    // Once per application update: the servers' change bits since the last
    // call, after their notifications went out.
    virtual int reportChangesAndClear() = 0;
    // The live model of the server at the address (on this computer when
    // `local`), or nil.
    virtual platform::PlObject pexaObjectForAddress(std::uint32_t address, bool local) = 0;
    // Whether any server is patched or heard: their live status comes in on
    // its own, so the update timer keeps its full pace.
    virtual bool hasKnownServers() { return true; }
};

// What the play thread reports of its schedule, for measuring programs and
// tests; called on the play thread at the top of every frame.
struct PlaythreadFrameInfo {
    std::uint64_t scheduledNanos = 0; // where the schedule puts the frame's start (up-time)
    std::uint64_t startedNanos = 0;   // when it began
    bool afterSleep = false;          // it began after a sleep, not at once after the previous frame
    bool resynchronised = false;      // the schedule was restarted since the previous frame
};

class PlaythreadFrameObserver {
public:
    virtual ~PlaythreadFrameObserver() = default;
    virtual void playthreadFrameStarted(const PlaythreadFrameInfo& info) = 0;
};

// An external-control manager's share of loading and of the update tick
// (the OSC settings, macros and feedback), main thread.
class ExternalControlService {
public:
    virtual ~ExternalControlService() = default;
    // After a show's data are loaded and the play thread may run again.
    virtual void showDataLoaded() = 0;
    // Every update tick while it is safe to draw.
    virtual void updateTick() = 0;
    // Whether its ticks have work even while nothing else changes (feedback
    // output follows every value): the update timer keeps its full pace.
    virtual bool wantsSteadyTicks() { return false; }
};

// The palette store (PxPaletteShowData), which comes with the editors.
// Main thread.
class PxPaletteShowDataService {
public:
    virtual ~PxPaletteShowDataService() = default;
    // Loading a show: the show data's own "Palettes" dictionary (mutable),
    // which the store keeps and changes in place.
    virtual void loadPxPaletteShowData(const platform::PlDictionary& store) = 0;
    // A show without palettes: the default library goes into its show data.
    virtual void resetToDefaultShowData() = 0;
    // Fixtures were renamed: the groups that list them follow.
    virtual void updateGroupsWithOldNames(const platform::PlArray& oldNames, const platform::PlArray& newNames) = 0;
};

// The patch dialog (PxPatch), which comes with the server and fixture views:
// the one window through which fixtures are added. Main thread.
class PxPatchDialogService {
public:
    virtual ~PxPatchDialogService() = default;
    // The add-fixture action: opens the dialog to add a fixture.
    virtual void showAddFixtureWindow() = 0;
    // The set of known servers changed (addresses, running state, presence).
    virtual void pexaServersChanged() = 0;
};

// Everything start-up installs in the controller; null members are skipped.
struct PxOServices {
    CueValueControllerService* cueValues = nullptr;
    DScenesViewControllerService* sceneEditor = nullptr;
    PexaTimeCodeInputService* tcInput = nullptr;
    SequenceListControllerService* toSequenceController = nullptr;
    RulerViewService* ruler = nullptr;
    NetworkControllerService* NetControl = nullptr;
    PexaEthsService* pexaEths = nullptr;
    OscPlaythreadMgrService* osc = nullptr;
    SerialDevicePlaythreadMgrService* serial = nullptr;
    MIDI_InputService* midi = nullptr;
    FixtureTimelineService* fixtureTimeline = nullptr;
    MediaPickerService* mediaPicker = nullptr;
    CueInspectorService* cueInspector = nullptr;
    PxAlertService* alerts = nullptr;
    PxMainWindowService* mainWindow = nullptr;
    PlaythreadFrameObserver* frameObserver = nullptr;
    PxServerStatusService* serverStatus = nullptr;
    PxPaletteShowDataService* palettes = nullptr;
    PxPatchDialogService* patchDialog = nullptr;
    std::vector<ExternalControlService*> externalControl;
};
