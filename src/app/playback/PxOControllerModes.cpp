// The main controller's modes and scene operations.

#include "app/PxOController.h"

#include "app/document/PxDocument.h"
#include "app/netdmx/NetworkController.h"
#include "fixtures/CueValueController.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/MidiProtocol.h"
#include "foundation/VTaskManager.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlLog.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace {
// The scene that holds the edits not yet stored into a scene.
constexpr std::int64_t kManualChangeSceneID = 1234567890;
} // namespace

// Turns the scene into its key and lets the overload below do the recall. Without a scene or a
// scene editor nothing is recalled.
void PxOController::recallScene(DScene* scene, FixtureCellService* fixture, int pbmode) {
    DScenesViewControllerService* scenes = services_.sceneEditor;
    if (!scene || !scenes) return;
    recallScene(scenes->sceneKey(scene), fixture, pbmode);
}

// With a fixture, only that one recalls the scene and the editor's last recalled key stays as it
// was. Without one, every entry of fixtures recalls it. A nil or empty key does nothing.
void PxOController::recallScene(const platform::PlString& sceneKey, FixtureCellService* fixture, int pbmode) {
    if (sceneKey.isNil() || sceneKey.length() == 0) return;
    // PlayFrame holds this lock for its whole frame, so a recall over many fixtures falls between
    // two frames and no frame runs with only some of them changed.
    std::lock_guard lock(playthreadLock);
    if (fixture) {
        fixture->recallScene(sceneKey, pbmode);
        return;
    }
    const std::int64_t key = sceneKey.longLongValue();
    // Recalling the scene of unsaved edits must not replace the key of the stored scene recalled
    // last.
    if (key != kManualChangeSceneID && services_.sceneEditor)
        services_.sceneEditor->setLastRecalledSceneKey(key);
    for (FixtureCellService* f : fixtures) f->recallScene(sceneKey, pbmode);
}

// The longest duration that any fixture reports for the scene, or zero when none has a usable one.
// Durations of 2.5, 4 and 90000 seconds give 4, since the last is over the limit of a day.
TCVal PxOController::getSceneDuration(const platform::PlString& sceneKey) {
    TCVal longest = TCValWithDouble(0);
    for (const platform::PlRef<FixtureCell>& f : fixtureCells_) {
        const TCVal d = f->getSceneDuration(sceneKey);
        // Both forms of the time must be in range. A NaN fails the comparisons too, so it can
        // never become the longest.
        const bool valid = d.tcInt >= 0 && d.tcInt <= 0x175959FF && d.tcDouble >= 0 && d.tcDouble < 86400;
        if (valid && d.tcDouble > longest.tcDouble) longest = d;
    }
    return longest;
}

// Updates the scene in every fixture first and only then measures it, so the text returned shows
// the duration after the change.
platform::PlString PxOController::updateScene(const platform::PlString& sceneKey, int dragType,
                                              const platform::PlDictionary& dict, bool createNew) {
    for (const platform::PlRef<FixtureCell>& f : fixtureCells_) f->updateScene(sceneKey, dragType, dict, createNew);
    const TCVal d = getSceneDuration(sceneKey);
    if (!(d.tcInt >= 0 && d.tcInt <= 0x175959FF && d.tcDouble >= 0 && d.tcDouble < 86400)) return "0.00";
    const bool whole = std::floor(d.tcDouble) == d.tcDouble;
    // Whole seconds get one decimal and others two: 12 gives "12.0", 12.5 gives "12.50".
    return platform::PlString::stringWithFormat(whole ? "%0.1f" : "%0.2f", d.tcDouble);
}

// Collects each fixture's data for the scene under the fixture's name. A fixture that returns nil
// gets no entry, so the result can be empty but is never nil itself.
platform::PlDictionary PxOController::copyScene(const platform::PlString& sceneKey) {
    platform::PlDictionary out = platform::PlDictionary::mutableDictionary();
    for (const platform::PlRef<FixtureCell>& f : fixtureCells_) {
        const platform::PlData data = f->copyScene(sceneKey);
        if (!data.isNil()) out.setObject(data, f->fixtureName());
    }
    return out;
}

bool PxOController::hasManualUndo() {
    for (const platform::PlRef<FixtureCell>& f : fixtureCells_)
        if (f->hasManualUndo()) return true;
    return false;
}

void PxOController::discardManualEdits() {
    for (const platform::PlRef<FixtureCell>& f : fixtureCells_) f->discardManualEdits();
}

// Works only while playing. False means that nothing moved: playback is stopped, the time is out
// of range, or the timecode input is absent or refused it.
bool PxOController::goToTimecodeInScene(TCVal sceneTime) {
    if (!(isPlaying && isPlaying->load())) return false;
    if (!(sceneTime.tcInt >= 0 && sceneTime.tcInt <= 0x175959FF && sceneTime.tcDouble >= 0 &&
          sceneTime.tcDouble < 86400))
        return false;
    if (!goToTime(sceneTime, kPlayThreadGoToTime)) return false;
    // Done only once the jump is accepted. PlayFrame sets this value from the playhead in each
    // frame it plays; setting it here spares the cue values the wait for the next one.
    if (services_.cueValues) services_.cueValues->setCurrentTimeValue(sceneTime.tcDouble, isInSceneMode.load());
    return true;
}

void PxOController::setBlind(bool blind) {
    if (services_.sceneEditor) services_.sceneEditor->setBlind(blind);
    std::lock_guard lock(playthreadLock);
    // Under the lock, as the network controller asks: the fixtures write the
    // packets that blind mode freezes, and the send reads its state.
    if (NetworkController::sInstance) NetworkController::sInstance->SetBlind(blind ? 1 : 0);
    // Still under the lock, so the play thread cannot send a frame in which only some fixtures
    // have been forced to put out their data again.
    for (const platform::PlRef<FixtureCell>& f : fixtureCells_) {
        f->incrementStatus();
        f->forceDmxOutput();
    }
}

platform::PlObject PxOController::getTimeCodePrefForKey(platform::PlTextRef key) {
    return defaults().objectForKey(key);
}

// Writes through at once: the value is synchronized here and does not wait for a later save of the
// preferences.
void PxOController::setTimeCodePref(const platform::PlObject& value, platform::PlTextRef key) {
    defaults().setObject(value, key);
    defaults().synchronize();
}

void PxOController::removeTimeCodePref(platform::PlTextRef key) {
    defaults().removeObjectForKey(key);
    defaults().synchronize();
}

// ---- Modes -------------------------------------------------------------------

namespace {

// Blocks until the user answers. True comes only from the first button; Escape counts as the
// second, Cancel.
bool Confirm(const std::string& title, const std::string& text, const std::string& confirm = "OK") {
    platform::PlAlertRequest alert;
    alert.title = title;
    alert.text = text;
    alert.buttons = {confirm, "Cancel"};
    alert.escapeButton = 1;
    return platform::PlAlertService::shared().runModal(alert).button == 0;
}

} // namespace

// Returns false only when the user cancels, and then nothing has changed. Choosing the mode
// already in force asks nothing but still sets everything up again, with changed false for the
// main window.
bool PxOController::chooseSceneMode(bool ask) {
    const bool changed = !isInSceneMode.load();
    if (ask && changed) {
        if (!Confirm("Switching to Scene Mode...", "Are you sure you want to switch to scene mode?")) return false;
        // Reached only after a confirmed change; a caller that passes ask as false skips this step
        // along with the question.
        recordNSChangeDoneAndDiscardUndoBuffer();
    }
    // Waits until the play thread has seen the stop at the top of a frame, so that no frame runs
    // while the mode and the sequence disagree. Callers must not hold playthreadLock:
    // runPlayThread then returns without waiting.
    const bool wasRunning = runPlayThread(false);
    currentShowMode = "kPxShowSceneMode";
    if (showData.isNil()) showData = platform::PlDictionary::mutableDictionary();
    showData.setObject(currentShowMode, "kPxShowMode");
    isInSceneMode.store(true);
    currentSequenceSettings = platform::PlDictionary();
    setCurrentSequenceAndScenes({});
    // Scene mode has no global time lock.
    if (services_.tcInput) services_.tcInput->setGlobalTimeLock(false);
    if (services_.mainWindow) services_.mainWindow->sceneModeChanged(changed);
    // Restarts only what was running before, so a thread that a caller had already stopped stays
    // stopped.
    if (wasRunning) runPlayThread(true);
    if (changed) platform::PlLog(platform::PlLogLevel::Info, "scene mode");
    return true;
}

// The counterpart of chooseSceneMode, with the same stop, change and restart order. It also needs
// a sequence to show, and so picks a name before the thread may run again.
bool PxOController::chooseSequenceMode(bool ask) {
    const bool changed = isInSceneMode.load();
    if (ask && changed) {
        if (!Confirm("Switching to Sequence Mode...",
                     "Sequence Mode is an experimental software mode which is currently not supported and will "
                     "undergo major changes in a subsequent release.  You are *strongly* urged to backup your show "
                     "file before switching to this mode.\n\nAre you sure you want to switch to Sequence Mode?"))
            return false;
        recordNSChangeDoneAndDiscardUndoBuffer();
    }
    const bool wasRunning = runPlayThread(false);
    currentShowMode = "kPxShowSequenceMode";
    if (showData.isNil()) showData = platform::PlDictionary::mutableDictionary();
    showData.setObject(currentShowMode, "kPxShowMode");
    isInSceneMode.store(false);
    // The startup sequence wins over the current one. Only when both are empty is a name made up,
    // and only that one is written back to the show data.
    platform::PlString name = showData.stringForKey("StartupShow");
    if (!name.length()) name = showData.stringForKey("CurrentShow");
    if (!name.length()) {
        name = "Untitled Sequence";
        showData.setObject(name, "CurrentShow");
    }
    setCurrentSequenceAndScenes(name);
    if (services_.toSequenceController) {
        services_.toSequenceController->setData(showData.dictionaryForKey("ShowTimes"));
        services_.toSequenceController->setCurrentSequence(name);
    }
    if (services_.mainWindow) services_.mainWindow->sceneModeChanged(changed);
    if (wasRunning) runPlayThread(true);
    if (changed) platform::PlLog(platform::PlLogLevel::Info, "sequence mode: " + name.str());
    return true;
}

// True means that the tag is known, even if there was nothing to do, such as tag 5 without a
// current sequence. False is left for unknown tags.
bool PxOController::performActionWithTag(int tag) {
    switch (tag) {
    case 5: {
        // The sequence list's selection is the current sequence here.
        const platform::PlString name = currentShowSeqName();
        if (!name.length() || showData.isNil()) return true;
        // chooseSequenceMode reads this entry first, so this sequence comes up the next time that
        // mode is set up.
        showData.setObject(name, "StartupShow");
        if (toDocument) toDocument->updateChangeCount(NSChangeDone);
        return true;
    }
    case 7:
    case 8:
        // Once the show data has been dealt with for quitting, as newShow does after a confirmed
        // discard, a save is skipped.
        if ((gWantsToQuit.load() & kQuitShowDataHandled) == 0) performSave(tag);
        return true;
    case 10:
        newShow();
        return true;
    case 20:
        if (MediaPickerService* picker = services_.mediaPicker) {
            picker->refreshThumbnailsClicked(platform::PlDictionary::mutableDictionaryWith(
                {{"LibraryAddr", showData.isNil() ? platform::PlObject() : showData.objectForKey("LibraryAddr")}}));
            picker->refreshMediaLibraryWindow();
            picker->showMediaLibraryWindow();
        }
        return true;
    default:
        std::printf("menuHandler %d\n", tag);
        std::fflush(stdout);
        return false;
    }
}

// Asks at most one question, and Cancel leaves before anything is cleared. Unsaved edits get the
// discard warning; a clean show gets the plain question, but only if no quit flag is set. If the
// data was handled before, it asks nothing.
void PxOController::newShow() {
    if ((gWantsToQuit.load() & kQuitShowDataHandled) == 0) {
        // Either record of unsaved edits is enough, so the stored flag still counts when there is
        // no document object.
        const bool edited = (toDocument && toDocument->isDocumentEdited()) || defaults().boolForKey("isDocumentEdited");
        if (edited) {
            if (!Confirm("Creating New Show...",
                         "There is unsaved show data.\nDiscard & Relaunch - don't save changes to file.",
                         "Discard & Relaunch"))
                return;
            gWantsToQuit.fetch_or(kQuitRelaunchWanted | kQuitShowDataHandled);
        } else if (gWantsToQuit.load() == 0) {
            if (!Confirm("Creating New Show...", "Relaunch with New Show?")) return;
            gWantsToQuit.fetch_or(kQuitRelaunchWanted | kQuitShowDataHandled);
        }
    }
    defaults().removeObjectForKey("Data");
    defaults().setBool(false, "isDocumentEdited");
    if (toDocument) toDocument->updateChangeCount(NSChangeCleared);
    defaults().removeObjectForKey("LastSaveFile");
    defaults().removeObjectForKey("LastSaveURL");
    defaults().synchronize();
    // The relaunch offer is shown only when the word did not ask already.
    gWantsToQuit.fetch_and(~static_cast<std::uint32_t>(kQuitRelaunchWanted));
    relaunch("Creating New Show", "Finish loading New show (Relaunch)");
}

// ---- Grand master ------------------------------------------------------------

float PxOController::grandMasterLevel() const {
    if (CueValueController* control = grandMasterControl_.load()) return control->currentVal() / 255.0f;
    return midiGrandMaster_.load();
}

void PxOController::setGrandMasterMIDI(float level) {
    level = std::clamp(level, 0.0f, 1.0f);
    // Stored even when a control is patched, so that grandMasterLevel has the last MIDI level to
    // fall back on once the control is gone.
    midiGrandMaster_.store(level);
    if (CueValueController* control = grandMasterControl_.load()) {
        std::lock_guard lock(playthreadLock);
        control->setValueWithMIDIControl(level, 0);
    }
}

// Maps 0 to 127 onto 0 to 1, so 127 gives full level and 64 about 0.504. Values outside that range
// are clamped by setGrandMasterMIDI.
void PxOController::midiControlParam(int value) {
    setGrandMasterMIDI(static_cast<float>(value) / 127.0f);
}

namespace {

// The controller's face to the MIDI input; the tasks hold it as their target.
class PxOControllerMidiTarget final : public platform::PlBase, public MidiProtocol {
public:
    explicit PxOControllerMidiTarget(PxOController& c) : c_(c) {}
    void midiControlParam(const platform::PlObject& value, const platform::PlDictionary&) override {
        if (value.isNumber()) c_.midiControlParam(value.intValue());
    }
    platform::PlDictionary midiTaskForControlName(const platform::PlString& name, const platform::PlDictionary&) override {
        return c_.midiTaskForControlName(name);
    }

private:
    // A plain reference that does not keep the controller alive: the controller must outlive every
    // task that still uses this target.
    PxOController& c_;
};

} // namespace

// Makes the target on first use and then returns the same one, so all tasks share it.
MidiProtocol* PxOController::midiTarget() {
    if (midiTarget_.isNil()) midiTarget_ = platform::PlObject(platform::PlMake<PxOControllerMidiTarget>(*this));
    return dynamic_cast<MidiProtocol*>(midiTarget_.get());
}

platform::PlDictionary PxOController::midiTaskForControlName(const platform::PlString& name) {
    if (name.str() != "Grand Master") return {};
    // Called for its side effect: midiTarget_ must exist before it goes into the task below.
    midiTarget();
    platform::PlDictionary task = platform::PlDictionary::mutableDictionaryWith(
        {{"Type", platform::PlNumber::numberWithInt(2)}, {"Target", midiTarget_}});
    // The task is returned even without a control, with texts that explain its state. Its messages
    // still set the level that grandMasterLevel then returns.
    if (!hasGrandMasterControl()) {
        task.setObject(platform::PlString("N/A"), "ShortStatus");
        task.setObject(platform::PlString("There is no grand master show controller patched.  To create one, Click "
                                          "'+' to add a Server, then choose 'Show Controller' from the drop down "
                                          "(instead of '.Pexa with Layers')"),
                       "DetailedStatus");
    }
    return task;
}

// A null cell or an ident of zero or less removes the control, as does an ident for which the cell
// has no controller.
void PxOController::setGrandMasterControl(FixtureCell* showController, int ident) {
    CueValueController* control = showController && ident > 0 ? showController->getController(ident) : nullptr;
    std::lock_guard lock(playthreadLock);
    grandMasterControl_.store(control);
    // The reference keeps the cell alive while the bare pointer to its controller is in use. Both
    // change under one lock, so that a thread holding it finds them matching.
    grandMasterOwner_ = control ? platform::PlRef<FixtureCell>(showController) : platform::PlRef<FixtureCell>();
}

void PxOController::saveFPS_Setting() {
    savePreferencesAndState();
    // Sets the shown time again so that the display follows the changed setting.
    setTCdisplay(shownTimecode());
    if (services_.mainWindow) services_.mainWindow->updateInfoBar();
}
