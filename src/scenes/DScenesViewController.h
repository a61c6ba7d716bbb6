#pragma once

// The scene editor: it owns the show's scene list (the records that mirror
// the show data's "ScenesMain"), keeps the scene engine in step with every
// change, turns clicks, keys, menu commands and triggers into selections and
// recalls, and routes the operator's live edits into scenes with undo. Its
// window (the scene table, its buttons and boxes) calls the operations
// below and shows the state in `controls()`; everything here runs on the
// main thread except executeCueForTime, the play thread's hook.

#include "fixtures/TCVal.h"
#include "platform/foundation/Foundation.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/runloop/RecursiveLock.h"
#include "scenes/DScene.h"
#include "scenes/DSceneList.h"
#include "scenes/DScenesPlaythread.h"
#include "scenes/DScenesServices.h"
#include "scenes/DScenesTableView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform {
class PlUserDefaults;
class UndoManager;
} // namespace platform

// Who asked for an apply: the edit path sends nil; the window's buttons and
// the menu send one of these.
class DScenesApplySender : public platform::PlBase {
public:
    enum Kind { kApplyButton, kPresetApplyButton, kMenuItem };
    explicit DScenesApplySender(Kind k) : kind(k) {}
    static platform::PlObject make(Kind k) {
        return platform::PlObject(platform::PlMake<DScenesApplySender>(k));
    }
    const Kind kind;
};

class DScenesViewController {
public:
    // What the window shows of the controller.
    struct Controls {
        std::string autoFollowTitle = "AF";
        bool autoFollowEnabled = false;
        bool autoFollowChecked = false;
        bool autoApplyChecked = false;
        bool applyEnabled = false;
        bool applyHighlighted = false;
        bool presetApplyShown = false;
    };
    // Modifier keys of the mouse-down that proposes a selection.
    struct ClickModifiers {
        bool leftMouseDown = false;
        bool command = false;
        bool shift = false;
    };

    // `defaults` null: the standard user defaults.
    explicit DScenesViewController(DScenesPlaythread& engine, platform::PlUserDefaults* defaults = nullptr);
    ~DScenesViewController();
    DScenesViewController(const DScenesViewController&) = delete;
    DScenesViewController& operator=(const DScenesViewController&) = delete;

    // The program's editor (the one start-up made), else one made on first use.
    static DScenesViewController* instance();
    static void setInstance(DScenesViewController* editor);

    // The main controller's scene operations (start-up; tests their own).
    void installHost(DScenesHost* host);
    DScenesHost* host() const { return host_; }
    // The window's table; null goes back to the table model.
    void setTableView(DScenesTableView* table);
    DScenesTableView& table() { return *table_; }
    const Controls& controls() const { return controls_; }
    DScenesPlaythread& engine() { return engine_; }

    // Reads the settings, hands the engine the box state and starts following
    // the undo manager's notifications.
    void awakeFromNib();

    // ---- Show data ----
    // Empties the list, builds a record from each value of the show's scene
    // dictionary and hands the engine the lock and the list.
    void setScenes(const platform::PlDictionary& sceneShowData, platform::RecursiveLock* lock);
    void setSceneInShowData(DScene* scene);
    void forceReloadAndRedraw();
    platform::PlString nameOfScene(const platform::PlString& key) const;
    std::int64_t rowOfScene(const platform::PlString& key) const;
    DScene* sceneAtRow(std::int64_t row);
    DScene* sceneForKey(const platform::PlString& key) const { return scenes_.objectForKey(key); }
    DSceneList& scenes() { return scenes_; }
    bool scenesLoaded() const { return !sceneShowData_.isNil(); }
    TCVal minTCVal() const { return engine_.minTCVal(); }
    TCVal maxTCVal() const { return engine_.maxTCVal(); }
    void timecodeRestarting(double seconds) { engine_.timecodeRestarting(seconds); }

    // The id of the next new scene, never one of the reserved block; 0 (after
    // the "Whoa!" alert) when no 32-bit id is left.
    DSceneID nextUniqueID();

    // ---- The list (inserting, moving and deleting keep rows contiguous) ----
    bool insertScene(DScene* scene);
    void moveSceneToRow(DScene* scene, std::int64_t row);
    // Deletes the scene and its fixture data; nothing on the output changes.
    void performDeleteScene(DScene* scene);

    // ---- Selection and recall ----
    void selectRow(std::int64_t row, double flash, bool alwaysScroll, bool recall);
    void selectSceneWithKey(const platform::PlString& key, bool recall);
    void recallScene(DScene* scene);
    void recallSceneAtRow(std::int64_t row);
    void advance(bool forward, bool optionKey = false);
    void nextScene() { advance(true); }
    void previousScene() { advance(false); }
    void deselectRow();
    void setSceneSelectedRows(std::set<std::int64_t> rows, bool warn);
    const std::set<DSceneID>& sceneSelectedUniqueIDs() const { return sceneSelectedUniqueIDs_; }
    bool isSelectedScene(const DScene* scene);
    DScene* firstAndOnlySelectedSceneInTable();
    void resetLastRecalledRow() { tempLastRecalledRow_ = -1; }
    std::int64_t tempLastRecalledRow() const { return tempLastRecalledRow_; }
    // The engine's last recalled scene, the manual-change scene when none.
    DSceneID lastRecalledSceneKey() const;
    void setLastRecalledSceneKey(DSceneID id) { engine_.setLastRecalledSceneKey(id); }
    void handleSceneTriggeredNotification(const platform::PlDictionary& userInfo);
    void endFlash() { table_->setFlashRow(-1, 0); }
    // The table's proposed selection (a click, a key, a program).
    std::set<std::int64_t>
    tableViewSelectionIndexesForProposedSelection(const std::set<std::int64_t>& proposed,
                                                  ClickModifiers modifiers);

    // ---- Play thread and timecode ----
    // Play thread, with the play-thread lock held, every frame in scene mode.
    void executeCueForTime(TCVal time, int pbmode, bool isPlaying);
    void setIsPlaying(bool playing);
    bool isAutoFollowEnabled() const;

    // ---- Display (the 60 Hz update) ----
    void updateDisplay();
    // The trigger status strip: what the Art-Net and sACN scene trigger last
    // received, in pieces of one colour each; shown only while the trigger's
    // preference is on.
    struct StatusPiece {
        enum Colour { kDefault, kYellow, kDim };
        std::string text;
        Colour colour = kDefault;
        friend bool operator==(const StatusPiece&, const StatusPiece&) = default;
    };
    const std::vector<StatusPiece>& triggerStatus() const { return triggerStatus_; }
    bool triggerStripShown() const { return triggerStripShown_; }
    void updateAutoFollow(bool force);
    void autoFollowCheckboxClicked(bool checked);
    void startAutofollowIfNeeded();

    // ---- Edits, apply and undo ----
    void applyEdits(const platform::PlObject& sender);
    void setBlind(bool blind);
    bool isAutoApplyingEdits() const { return controls_.autoApplyChecked; }
    void autoApplyEdits(bool on);
    // Manual edits pending, and whether a scene is selected to apply them to.
    static std::pair<bool, bool> unsavedChanges();
    void setUnsavedChanges(bool flag);
    void enableEditButtons(bool flag);
    // Whether the preset utilisation says the selected scenes can keep their
    // presets; start-up installs it. Without it the preset-keeping apply is
    // never offered.
    void setCanUpdateWithPresetsCheck(std::function<bool(const std::set<DSceneID>&)> check) {
        canUpdateWithPresetsCheck_ = std::move(check);
    }
    void discardManualEdits();
    void setApplyEditsDataChanged() { applyEditsDataChanged_ = true; }
    DSceneID manualUndoRefSceneKey() const { return manualUndoRefSceneKey_; }
    void addSceneUndo(int type, DScene* scene, const platform::PlData& origScene);
    void undoScene(const platform::PlDictionary& record);
    void beginUndo(const platform::PlNotification& notification);
    void endUndo(const platform::PlNotification& notification);
    void setSceneToRecall(DScene* scene);
    DScene* sceneToRecall() const { return sceneToRecall_.get(); }
    bool setTCValForScene(TCVal tc, DScene* scene, bool includeUndo, const platform::PlString& anchor);
    void sunsetChanged();
    // The timecode (identifier 3) and trigger (identifier 4) columns' input.
    void setTimecodeColumnValue(std::int64_t row, const platform::PlString& text);
    void setTriggerColumnValue(std::int64_t row, const platform::PlString& text);
    // A trigger menu item chosen, by its title.
    void editTrigger(const platform::PlString& title);
    // What the last MIDI messages were, for the trigger menu: asked of the
    // MIDI input (start-up installs the provider), else the last set.
    struct LastMidi {
        std::uint32_t showControlCue = 0; // 0: none received
        int controlChange = 65535;        // above 65279: none
        int noteOn = -1;                  // -1: none
    };
    void setLastMidi(LastMidi last) { lastMidi_ = last; }
    LastMidi lastMidi() const { return lastMidiProvider_ ? lastMidiProvider_() : lastMidi_; }
    void setLastMidiProvider(std::function<LastMidi()> provider) { lastMidiProvider_ = std::move(provider); }
    static constexpr const char* kBlindSceneKeyText = "1234567891";
    // The scene blind mode holds (empty: none).
    static const platform::PlString& blindSceneKey() { return sBlindSceneKey; }

    // The timeline's selected time and scenes (the timeline row sets them).
    TCVal timelineSelectedTCVal = kTCValInvalid;
    std::set<DSceneID> timelineSelectedScenes;
    bool timelineScenesChanged = false;
    // The scene being dragged out of the timeline (0: none).
    DSceneID draggingFromTimelineUniqueID = kNoSceneID;
    // Drops timeline-selected scenes that are gone or lost their time, and
    // shows the rest as the table's timeline marks. Every change of scenes
    // calls it.
    void cleanupMultiSelection();
    // The rows of the timeline-selected scenes.
    std::set<std::int64_t> timelineSelectedRows() const;

private:
    void RecallByKeyOnAll(const platform::PlString& key, int pbmode);
    void CleanupTimelineSelection() { cleanupMultiSelection(); }
    void SetAutoFollowTitle(const std::string& title) { controls_.autoFollowTitle = title; }
    platform::UndoManager* UndoManagerOrNull() const;
    bool Undoing() const;
    void StoreTrigger(DScene* scene, const platform::PlString& trigger);
    void RenumberFrom(std::size_t position);
    platform::PlData ArchiveOfSelection() const;

    DScenesPlaythread& engine_;
    platform::PlRef<platform::PlUserDefaults> defaults_;
    DScenesHost* host_ = nullptr;
    DScenesTableModel model_;
    DScenesTableView* table_ = &model_;
    Controls controls_;
    DSceneList scenes_;
    platform::PlDictionary sceneShowData_;
    std::uint64_t nextUniqueID_ = 1;
    std::int64_t tempLastRecalledRow_ = -1;
    bool selectionIsChanging_ = false;
    bool extendingSelection_ = false;
    std::set<DSceneID> sceneSelectedUniqueIDs_;
    int uiAutoFollowTimeLeft_ = -1;
    bool observing_ = false;

    // Edits and undo.
    platform::PlRef<DScene> sceneToRecall_;
    bool isHandlingEndUndoNotify_ = false;
    bool sceneToRecallAddManualChanges_ = false;
    bool applyEditsDataChanged_ = false;
    bool undoBracketOpen_ = false;
    DSceneID manualUndoRefSceneKey_ = kNoSceneID;
    bool canUpdateWithPresets_ = false;
    std::function<bool(const std::set<DSceneID>&)> canUpdateWithPresetsCheck_;
    LastMidi lastMidi_;
    std::function<LastMidi()> lastMidiProvider_;
    void UpdateTriggerStatus();
    std::vector<StatusPiece> triggerStatus_;
    bool triggerStripShown_ = false;
    bool artNetTriggerPrefEnable_ = false;
    std::vector<double> triggerStatusInputs_;

    static bool sUnsavedChanges;
    static bool sEnableEditButtons;
    static platform::PlString sBlindSceneKey;
};
