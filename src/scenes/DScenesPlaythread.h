#pragma once

// The play-thread side of scene mode. Every frame in scene mode the play
// thread hands the engine the playhead: the engine recalls the scene whose
// timecode has been reached (also after a jump, a restart or a go-to), then
// runs auto-follow, links and loops. It also turns MIDI, OSC and Art-Net
// triggers into recalls, keeps the last recalled scene for the editor and
// reports the first and last scene times for the timeline.
//
// The engine reads only its own scene map. The editor builds a new map on
// the main thread whenever the scenes change and hands it over under the
// play-thread lock, so the play thread never sees records or a half-built
// map. All engine state changes under the play-thread lock; what the main
// thread reads without it is atomic.
//
// A recall is always the main controller's: the scene's key on every
// fixture with play mode 32.

#include "fixtures/TCVal.h"
#include "platform/foundation/Foundation.h"
#include "platform/runloop/RecursiveLock.h"
#include "scenes/DSceneMap.h"
#include "scenes/DScenesServices.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class DScene;
class DSceneList;

// Play-mode bits the engine reads or sets.
inline constexpr int kScenePbGoTo = 0x80;
inline constexpr int kScenePbRecall = 32;

class DScenesPlaythread {
public:
    DScenesPlaythread();
    ~DScenesPlaythread();
    DScenesPlaythread(const DScenesPlaythread&) = delete;
    DScenesPlaythread& operator=(const DScenesPlaythread&) = delete;

    static DScenesPlaythread& instance();

    // The main controller's scene operations (start-up; tests install fakes).
    void installHost(DScenesHost* host) { host_.store(host); }
    // The MIDI input's task tables, where scene triggers become MIDI tasks
    // (start-up installs them); without them triggers are checked but
    // register nothing.
    void installMidiTasks(DScenesMidiTasks* midi) { midi_.store(midi); }
    DScenesMidiTasks* midiTasksInstalled() const { return midi_.load(); }
    // Where recalled scenes are sent as OSC feedback (start-up installs the
    // OSC output).
    void installOscFeedback(DScenesOscFeedback* osc) { osc_.store(osc); }
    DScenesOscFeedback* oscFeedbackInstalled() const { return osc_.load(); }

    void setPlaythreadLock(platform::RecursiveLock* lock);
    platform::RecursiveLock& playthreadLock() const;

    // ---- Map maintenance (main thread) ----
    // Rebuilds the whole map from the list (and re-registers every trigger).
    void initScenes(DSceneList& scenes);
    // One scene changed (or none: anything may have): refreshes the map,
    // re-registering triggers only where a trigger may have changed, and
    // reports a changed timeline range to the main controller.
    void update(DScene* scene, DSceneList& scenes);
    // A scene was deleted: the map is rebuilt, but the timecode step keeps its
    // place (the last scene due at or before the old one stays the previous
    // scene), so a deletion never recalls anything on the next frame.
    void sceneDeleted(DSceneList& scenes);

    // ---- Look-ups (lock held, or the main thread, which alone changes the map) ----
    const DSceneMapEntry* sceneMapEntry(const DScene* scene) const;
    const DSceneMapEntry* sceneMapEntryForTime(TCVal time) const;
    const DSceneMapEntry* sceneMapEntryForUniqueID(DSceneID id) const;
    const DSceneMapEntry* sceneMapEntryAtRow(std::int64_t row) const;
    std::int64_t findSortIdxByUniqueID(DSceneID id) const;
    const DSceneMapEntry* sceneMapEntryForCueSpec(std::uint32_t packed, int numFractionDigits) const;
    std::int32_t sceneCount() const;
    TCVal minTCVal() const { return minTCVal_; }
    TCVal maxTCVal() const { return maxTCVal_; }
    bool playthreadMapSorted() const { return map_ != nullptr; }
    // The whole map in time order (main thread, which alone changes it).
    const DSceneMap* sceneMap() const { return map_.get(); }

    // ---- Timecode step (play thread) ----
    void executeCueForTime(TCVal time, int pbmode);
    void timecodeRestarting(double seconds);
    void setRecallPreviousSceneOnTimecodeRestart(bool on) { recallPreviousSceneOnTimecodeRestart_.store(on); }
    void setUnstableStartTime(double t) { unstable_start_time_.store(t); }

    // ---- Triggers ----
    void triggerScene(const DSceneMapEntry& entry);
    // The scene of the entry (nil: none) was just recalled and the playhead
    // is being sent to its time: the go-to's step must not recall it again.
    void recalledBeforeGoTo(const DSceneMapEntry* entry);
    // A MIDI task of the engine fired: its "SceneUniqueID" is triggered.
    void midiControlParam(int value, const platform::PlDictionary& task);
    // The engine offers no named controls.
    platform::PlDictionary midiTaskForControlName(const platform::PlString&, const platform::PlDictionary&) {
        return nullptr;
    }
    // The status text of an OSC message to "scene", "cue" or "go".
    platform::PlString oscMessage(const platform::PlDictionary& message,
                                  const platform::PlString& controlName);
    // The answer text, or nil when the scene recalled was the last one already.
    platform::PlString recallSceneByNumber(const platform::PlString& number, int numFractionDigits);
    static platform::PlString sceneStrForCueHigh(int high, int low, int numFractionDigits);
    // Whether a fraction of that many digits can name a scene.
    static bool validateCueSpecForRawDmx(std::uint32_t packed, int numFractionDigits);

    // ---- Last recalled scene ----
    // Any thread; the main controller calls it for every recall on all fixtures.
    void setLastRecalledSceneKey(DSceneID id);
    DSceneID lastRecalledSceneKey() const { return lastRecalledSceneKey_.load(); }
    std::uint64_t lastRecalledSceneKeyIncrement() const { return lastRecalledSceneKeyIncrement_.load(); }
    bool lastRecalledSceneKeyMainThread() const { return lastRecalledSceneKeyMainThread_.load(); }
    void sendOscFeedback();

    // ---- Auto-follow, links and loops ----
    void setAutofollowCheckboxEnabled(bool on) { autofollowCheckboxEnabled_.store(on); }
    bool autofollowCheckboxEnabled() const { return autofollowCheckboxEnabled_.load(); }
    bool isAutoFollowEnabled() const;
    void resetAutoFollow();
    void setMayNeedAutofollowKickstart();
    void setupAutoFollow(const DSceneMapEntry* entry);
    double autoFollowTimeLeft() const { return autoFollowTimeLeft_.load(); }
    // The row auto-follow counts for, or kSceneNotFound.
    std::int64_t autoFollowSortIdx() const { return autoFollowSortIdx_.load(); }
    void executeAutoFollow(TCVal time, int pbmode, bool isPlaying);
    // The row to go to from a row; kSceneNotFound-free: past the ends it
    // answers row + 1 or row - 1, which callers check. `optionKey` is the
    // Option key held on the main thread.
    std::int64_t advance(bool forward, std::int64_t row, bool optionKey = false);
    std::int64_t searchBackForLoopStart(std::int64_t row, double* afDelta);
    void resetLoopCounter();
    bool isLoopStillActive(DSceneID id, std::uint32_t loopCount) const;

    // The state of the timecode step, for the editor and tests.
    struct StepState {
        std::int32_t prevIdx = -1;
        DSceneID prevID = kNoSceneID;
        std::int32_t nextIdx = -1;
        DSceneID nextID = kNoSceneID;
    };
    StepState stepState() const;

    // A posted recall (console notification type 12) that has not reached the
    // main thread yet carries this increment.
    static constexpr int kSceneTriggeredNotificationType = 12;

private:
    struct Prepared;
    std::unique_ptr<DSceneMap> BuildMap(DSceneList& scenes, bool registerTriggers);
    void RegisterTrigger(DSceneMapEntry& entry, DScene& scene);
    void Publish(std::unique_ptr<DSceneMap> map, bool keepPosition = false);
    void Arm();
    void KeepPosition(TCVal oldPrev);
    void Recall(const DSceneMapEntry& entry, std::uint64_t* incrementAfter);
    void PostSceneTriggered(const DSceneMapEntry& entry);
    void StartAutoFollowFrom(const DSceneMapEntry& entry, TCVal cueTime);
    std::int64_t RowOfID(DSceneID id) const;
    const DSceneMapEntry* EntryForCueSpecNoLock(std::uint32_t packed, int digits) const;
    void LoopTracking(DSceneID id);

    mutable platform::RecursiveLock ownLock_;
    std::atomic<platform::RecursiveLock*> lock_{nullptr};
    std::atomic<DScenesHost*> host_{nullptr};
    std::atomic<DScenesMidiTasks*> midi_{nullptr};
    std::atomic<DScenesOscFeedback*> osc_{nullptr};

    // Replaced under the lock by the main thread only.
    std::unique_ptr<DSceneMap> map_;
    TCVal minTCVal_ = TCValWithInt(0x01000000);
    TCVal maxTCVal_ = TCValWithInt(0x01010000);
    bool minMaxChanged_ = false;

    // Timecode step, under the lock.
    TCVal prevTCVal_ = kTCValInvalid;
    std::int32_t prevTCValIdx_ = -1;
    DSceneID prevTCValUniqueID_ = kNoSceneID;
    TCVal nextTCVal_ = kTCValInvalid;
    std::int32_t nextTCValIdx_ = -1;
    DSceneID nextTCValUniqueID_ = kNoSceneID;
    // A trigger recalls its timed scene at once and moves the timecode to
    // it; the go-to step that follows finds the same scene due and must not
    // recall it a second time (a serial device would get its command twice).
    DSceneID triggeredGoToID_ = kNoSceneID;
    std::int32_t triggeredGoToTime_ = 0;

    std::atomic<DSceneID> lastRecalledSceneKey_{kNoSceneID};
    std::atomic<std::uint64_t> lastRecalledSceneKeyIncrement_{0};
    std::atomic<bool> lastRecalledSceneKeyMainThread_{false};
    std::atomic<bool> recallPreviousSceneOnTimecodeRestart_{false};
    std::atomic<double> unstable_start_time_{-1};
    std::uint32_t sPrevCueSpec_ = 0;

    // Auto-follow, under the lock (the atomics are read without it).
    std::atomic<bool> autofollowCheckboxEnabled_{false};
    std::atomic<std::int64_t> autoFollowSortIdx_{kSceneNotFound};
    std::atomic<double> autoFollowTimeLeft_{0};
    TCVal autoFollowCueTime_ = kTCValInvalid;
    DSceneID autoFollowUniqueID_ = kNoSceneID;
    std::atomic<std::uint32_t> loopCounter_{0};
    std::atomic<std::int64_t> currentLoopIdx_{-1};
    std::atomic<bool> mayNeedAutofollowKickstart_{false};
    DSceneID sPrevLinkedSceneUniqueID_ = kNoSceneID;
};
