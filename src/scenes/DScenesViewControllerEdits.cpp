// Where the operator's live edits go: into the selected scenes when they are
// applied (a button, a menu command, or at once with auto-apply), or into the
// manual-change scene until then; blind mode's holding scene; the undo
// records of scene changes and the bracket around every undo; and editing a
// scene's timecode, sun anchor and trigger.

#include "scenes/DScenesViewController.h"

#include "foundation/OvLog.h"
#include "foundation/VNSStringUtilCategory.h"
#include "platform/archive/KeyedArchive.h"
#include "platform/undo/UndoManager.h"

#include <cmath>
#include <cstdio>
#include <mutex>

using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlRef;
using platform::PlString;

namespace {

// This literal is both searched for in the input and stored after "GO " in the trigger, so
// changing it would orphan triggers already saved with it.
constexpr const char* kCueFromSceneName = "<cue # from scene name>";
constexpr int kPbRecallBeforeEdit = 10;
constexpr int kPbManualUndo = 0x8000A;
constexpr int kPbBlindRelease = 0x8000E;

PlString ManualKey() {
    return DScene::keyFromUniqueID(kManualChangeSceneID);
}

// The types are the "type" values of the undo records that addSceneUndo writes and undoScene
// switches on. Storing and deleting mirror each other, so `undoing` swaps their names.
const char* TypeName(int type, bool undoing) {
    switch (type) {
    case 11:
        return undoing ? "Delete Scene" : "Store Scene";
    case 12:
        return undoing ? "Store Scene" : "Delete Scene";
    case 13:
        return "Move Scene";
    case 14:
        return "Edit Scene";
    case 15:
        return "Multiple Scenes Selected";
    case 16:
        return "Discard Manual Edits";
    default:
        return "";
    }
}

bool IsSunAnchor(const std::string& a) {
    // The match is exact, sign included: a bare "sunset" is no sun anchor, and setTCValForScene
    // then stores it as an ordinary anchor.
    return a == "sunset+" || a == "sunset-" || a == "sunrise+" || a == "sunrise-";
}

// The digits of a text (none: -1).
long DigitsOf(const std::string& s) {
    const std::size_t first = s.find_first_of("0123456789");
    if (first == std::string::npos) return -1;
    // Takes the first run of digits, so "CC 12 34" gives 12. The -1 above tells editTrigger to
    // look elsewhere for a number.
    const std::size_t end = s.find_first_not_of("0123456789", first);
    const std::string digits = s.substr(first, end == std::string::npos ? std::string::npos : end - first);
    // Long runs are cut off before conversion to avoid overflow; 999999 still fails editTrigger's
    // 0 to 127 test.
    if (digits.size() > 6) return 999999;
    return std::strtol(digits.c_str(), nullptr, 10);
}

// The cue after "GO" in a text, 0 when none parses.
std::uint32_t CueAfterGo(const PlString& text) {
    const std::string& s = text.str();
    const std::size_t at = s.find("GO");
    if (at == std::string::npos) return 0;
    const std::string rest = s.substr(at + 2);
    // Spaces after "GO" are skipped before parsing; a text with nothing else after it counts as no
    // cue.
    const std::size_t first = rest.find_first_not_of(' ');
    if (first == std::string::npos) return 0;
    return VNSStringUtilCategory::toCueSpec(PlString(rest.substr(first)));
}

} // namespace

// ---- Unsaved state and the apply buttons ----

std::pair<bool, bool> DScenesViewController::unsavedChanges() {
    return {sUnsavedChanges, sEnableEditButtons};
}

void DScenesViewController::setUnsavedChanges(bool flag) {
    // The flag is static, so unsavedChanges() can answer without an editor at hand; the controls
    // are this editor's own copy for the window.
    sUnsavedChanges = flag;
    controls_.applyHighlighted = flag;
    // The installed check is asked just when edits are pending, with the selection of this moment.
    // Clearing the flag therefore also hides the preset button.
    canUpdateWithPresets_ =
        flag && canUpdateWithPresetsCheck_ && canUpdateWithPresetsCheck_(sceneSelectedUniqueIDs_);
    controls_.presetApplyShown = canUpdateWithPresets_;
}

void DScenesViewController::enableEditButtons(bool flag) {
    sEnableEditButtons = flag;
    controls_.applyEnabled = flag;
}

void DScenesViewController::autoApplyEdits(bool on) {
    controls_.autoApplyChecked = on;
    // The setting is stored as the text YES or NO, not as a boolean object.
    defaults_->setObject(PlString(on ? "YES" : "NO"), "AutoApplyEdits");
    CleanupTimelineSelection();
}

// ---- Applying ----

void DScenesViewController::applyEdits(const PlObject& sender) {
    // A nil sender leaves `from` null, which marks a call from the edit path rather than from a
    // button or the menu.
    const PlRef<DScenesApplySender> from = sender.as<DScenesApplySender>();
    const bool autoApply = isAutoApplyingEdits();
    // Auto-apply turns a plain edit into an explicit apply, so it goes straight into the selected
    // scenes.
    const bool explicitApply = from || autoApply;
    // Cleared up front, but set again near the end if the edits could go only to the manual-change
    // scene.
    if (explicitApply) setUnsavedChanges(false);
    DScene* selected = firstAndOnlySelectedSceneInTable();
    // Edits fall back to the manual-change scene when nobody asked to apply them, or when there is
    // no selected scene to take them.
    const bool manual = !explicitApply || !selected;
    const bool keepPresets = from && from->kind == DScenesApplySender::kPresetApplyButton;

    std::vector<PlRef<DScene>> targets;
    // The target is a stand-alone record carrying the manual key; it is not looked up in the scene
    // list.
    if (manual) {
        targets.push_back(DScene::dummySceneWithKey(ManualKey()));
    } else {
        // The selected scene must come first: the first target gets its own update code, and it is
        // the one selected and recalled at the end.
        targets.emplace_back(selected);
        for (DSceneID id : sceneSelectedUniqueIDs_) {
            // Already added above; without this test it would be updated twice.
            if (id == selected->uniqueID()) continue;
            DScene* other = scenes_.objectForKey(DScene::keyFromUniqueID(id));
            if (!other) {
                OvLogNoFlood(kOvLogError, "ERROR: %s", "Bad scene found in multiple selection");
                continue;
            }
            targets.emplace_back(other);
        }
    }

    // The flag is raised through setApplyEditsDataChanged. It is lowered here and after each
    // target, so that `changed` speaks for one target and not for those before it.
    applyEditsDataChanged_ = false;
    bool anyChanged = false;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        DScene& target = *targets[i];
        // The first target gets 22 and the others 23; keeping presets adds 2, which makes 24 and
        // 25.
        const int code = (i == 0 ? 22 : 23) + (keepPresets ? 2 : 0);
        // Without a host the duration stays nil, and the branch below then leaves the scene's
        // maxtime alone.
        const PlString duration = host_ ? host_->updateScene(target, code, PlDictionary(), true) : PlString();
        bool changed = applyEditsDataChanged_;
        if (changed) manualUndoRefSceneKey_ = kNoSceneID;
        if (host_) host_->setIsManualChange(manual);
        // No new duration to store: a data change is recorded as type 15, which holds the selected
        // rows and no scene archives.
        if (manual || duration.isEqualToString(target.maxtime()) || duration.isNil()) {
            if (changed) addSceneUndo(15, targets.front().get(), PlData());
        } else {
            // A new duration counts as a change even if the update raised no flag.
            changed = true;
            // Must be archived before setMaxtime: addSceneUndo archives the scene again as the
            // "after" state and drops a type 14 record whose two archives are equal.
            const PlData earlier = target.archivedData();
            target.setMaxtime(duration);
            addSceneUndo(14, &target, earlier);
            engine_.update(&target, scenes_);
        }
        anyChanged = anyChanged || changed;
        applyEditsDataChanged_ = false;
    }
    // This comes before the early return below, so the host's unlock call is made even when no
    // target changed.
    if (host_) {
        if (explicitApply || autoApply) host_->prepareForApplyEdits(autoApply);
        host_->unlockPlaythreadApplyEdits();
    }
    if (!anyChanged) return;
    CleanupTimelineSelection();
    // Edits left in the manual-change scene are still waiting to be applied, so the apply button
    // is highlighted.
    if (manual && !autoApply) setUnsavedChanges(true);
    if (!manual) selectRow(targets.front()->sortIndex(), 0.5f, false, true);
}

void DScenesViewController::discardManualEdits() {
    // With nothing pending there is nothing to record, so repeated calls add no undo steps.
    if (!sUnsavedChanges) return;
    // While an undo runs or is being finished, just the flag is cleared: a new record or a second
    // discard would disturb the undo in progress.
    if (!Undoing() && !isHandlingEndUndoNotify_) {
        // The archive of the selected scene goes into the record so that undoing the discard can
        // select that scene again.
        addSceneUndo(16, firstAndOnlySelectedSceneInTable(), PlData());
        if (host_) host_->discardManualEdits();
    }
    setUnsavedChanges(false);
}

// ---- Blind ----

void DScenesViewController::setBlind(bool blind) {
    DScene* selected = firstAndOnlySelectedSceneInTable();
    if (blind) {
        // Entering blind mode updates a stand-alone record under the blind key, with the code
        // applyEdits gives its first target.
        if (host_)
            host_->updateScene(*DScene::dummySceneWithKey(kBlindSceneKeyText), 22, PlDictionary(), true);
        if (selected) sBlindSceneKey = selected->key();
        table_->reloadData();
        return;
    }
    // Leaving recalls the holding scene first and the selected scene after it; with no scene
    // selected, neither is recalled.
    if (selected) {
        RecallByKeyOnAll(kBlindSceneKeyText, kPbBlindRelease);
        recallScene(selected);
    }
    if (sBlindSceneKey.length() > 0) table_->reloadData();
    sBlindSceneKey = PlString();
}

// ---- Undo records ----

PlData DScenesViewController::ArchiveOfSelection() const {
    // Row numbers are archived, not scene ids, so a restored selection refers to positions in the
    // list.
    std::vector<PlObject> rows;
    for (std::int64_t r : table_->sceneSelectedRows()) rows.emplace_back(PlNumber::numberWithInteger(r));
    return platform::KeyedArchiver::archivedDataWithRootObject(PlArray::arrayWithVector(rows));
}

void DScenesViewController::addSceneUndo(int type, DScene* scene, const PlData& origScene) {
    platform::UndoManager* um = UndoManagerOrNull();
    if (!um) return;
    // The scene is archived as it is now, so for types 13 and 14 callers must change it first and
    // pass the earlier archive in `origScene`.
    const PlData first = scene ? scene->archivedData() : PlData();
    PlDictionary record = PlDictionary::mutableDictionaryWith({{"type", PlNumber::numberWithInt(type)}});
    switch (type) {
    case 11:
    case 12:
        if (first.length() == 0) return;
        record.setObject(first, "firstScene");
        break;
    case 13:
        if (first.length() == 0 || origScene.length() == 0) return;
        record.setObject(first, "firstScene");
        record.setObject(origScene, "secondScene");
        break;
    case 14:
        // Equal archives mean nothing changed. Callers rely on this and may call after an edit
        // that was refused, without leaving an empty undo step.
        if (first.length() == 0 || origScene.length() == 0 || first.isEqualToData(origScene)) return;
        record.setObject(first, "firstScene");
        record.setObject(origScene, "secondScene");
        record.setObject(ArchiveOfSelection(), "sceneSelectedRows");
        break;
    case 15:
        // The selection is all this record holds, so an empty one is not worth a step.
        if (table_->sceneSelectedRows().empty()) return;
        record.setObject(ArchiveOfSelection(), "sceneSelectedRows");
        break;
    case 16:
        // Both archives are optional here: a discard can happen with no scene selected.
        if (first.length() > 0) record.setObject(first, "firstScene");
        if (origScene.length() > 0) record.setObject(origScene, "secondScene");
        break;
    default:
        return;
    }
    um->registerUndo(this, "undoScene:", [this, record] { undoScene(record); });
    const bool undoing = um->isUndoing();
    // Type 15 sets no action name, and during an undo the name is left as it is.
    if (type != 15 && !undoing) {
        // A discard or a manual change keeps a name the open group already has; other types
        // replace it, for example with "Store Scene 'Intro'".
        const std::string current = um->openGroupActionName();
        if (type == 16)
            um->setActionName(current.empty() ? TypeName(16, false) : current);
        else if (scene && scene->isManualUndo())
            um->setActionName(current.empty() ? "Manual Change" : current);
        else
            um->setActionName(PlString::stringWithFormat("%s '%@'", TypeName(type, false),
                                                         scene ? scene->name() : PlString())
                                  .str());
    }
    table_->reloadData();
}

void DScenesViewController::undoScene(const PlDictionary& record) {
    const int type = record.intForKey("type");
    const PlRef<DScene> first = DScene::unarchive(record.dataForKey("firstScene"));
    // A manual change restores nothing at this point: it is handed to setSceneToRecall, and
    // endUndo does the recall once the whole group has been undone.
    if (first && first->isManualUndo()) {
        setSceneToRecall(first.get());
        return;
    }
    auto restoreSelection = [&] {
        const PlObject rows =
            platform::KeyedUnarchiver::unarchivedObject(record.dataForKey("sceneSelectedRows"), {});
        std::set<std::int64_t> set;
        // Anything but an array leaves the set empty, so the selection is cleared.
        if (rows.isArray())
            for (const PlObject& r : PlArray::cast(rows).objects()) set.insert(r.integerValue());
        setSceneSelectedRows(set, false);
    };
    switch (type) {
    case 11: {
        // The archive is a copy, so the record to delete is looked up in the list by key; if it is
        // already gone, nothing is done.
        DScene* stored = first ? scenes_.objectForKey(first->key()) : nullptr;
        if (!stored) return;
        // Read before the deletion, which takes the scene out of the list.
        const std::int64_t row = stored->sortIndex();
        performDeleteScene(stored);
        // The row before the removed scene is selected and recalled, and
        // recalled again when the undo ends, so that the table and the
        // output show the same scene.
        const std::int64_t before = row > 0 ? row - 1 : 0;
        // Removing row 3 selects row 2. Removing row 0 selects the new row 0, and a list that is
        // now empty selects nothing.
        if (before < static_cast<std::int64_t>(scenes_.count())) {
            selectRow(before, 0, false, true);
            if (DScene* shown = sceneAtRow(before)) setSceneToRecall(shown);
        }
        return;
    }
    case 12: {
        if (!first) return;
        // The unarchived scene itself becomes the list's record again, so it is made show data
        // before it is inserted.
        first->becomeShowData();
        if (!insertScene(first.get())) return;
        // Registered while the undo runs, this type 11 record becomes the redo, which deletes the
        // scene again. It follows the insertion so that a failed one leaves no redo.
        addSceneUndo(11, first.get(), PlData());
        enableEditButtons(true);
        setUnsavedChanges(false);
        selectRow(first->sortIndex(), 0.5f, false, true);
        setSceneToRecall(first.get());
        return;
    }
    case 13: {
        const PlRef<DScene> earlier = DScene::unarchive(record.dataForKey("secondScene"));
        DScene* current = first ? scenes_.objectForKey(first->key()) : nullptr;
        if (!earlier || !current) return;
        // A scene moved up from row 5 to row 2 goes back with target 6, the extra 1 making up for
        // its own row above the target. One moved down from 2 to 5 goes back with 2.
        const std::int64_t to = earlier->sortIndex() + (earlier->sortIndex() > current->sortIndex() ? 1 : 0);
        moveSceneToRow(current, to);
        selectRow(current->sortIndex(), 0.5f, false, true);
        return;
    }
    case 14: {
        const PlRef<DScene> earlier = DScene::unarchive(record.dataForKey("secondScene"));
        if (!earlier || !scenes_.objectForKey(earlier->key())) return;
        // The earlier archive replaces the current record whole, rather than field by field.
        earlier->becomeShowData();
        setSceneInShowData(earlier.get());
        // The two archives change places and the record is registered again, so this same case
        // serves undo and redo in turn. The selected rows carry over from the original edit.
        PlDictionary swapped = PlDictionary::mutableDictionaryWithDictionary(record);
        swapped.setObject(record.dataForKey("secondScene"), "firstScene");
        swapped.setObject(record.dataForKey("firstScene"), "secondScene");
        if (platform::UndoManager* um = UndoManagerOrNull())
            um->registerUndo(this, "undoScene:", [this, swapped] { undoScene(swapped); });
        engine_.update(earlier.get(), scenes_);
        CleanupTimelineSelection();
        selectRow(earlier->sortIndex(), 0.5f, false, true);
        // Comes after selectRow, which has just selected the one edited row; the other way round,
        // a multiple selection would be lost.
        restoreSelection();
        return;
    }
    case 15:
        restoreSelection();
        return;
    case 16: {
        platform::UndoManager* um = UndoManagerOrNull();
        // Both directions share this case: an undo brings the discarded edits back, a redo throws
        // them away again.
        const bool redoing = um && um->isRedoing();
        if (!redoing) {
            RecallByKeyOnAll(ManualKey(), kPbRecallBeforeEdit);
            DScene* was = first ? scenes_.objectForKey(first->key()) : nullptr;
            DScene* now = firstAndOnlySelectedSceneInTable();
            // Taken before the selection changes below; the redo uses it to return to the scene
            // that was selected when the undo began.
            const PlData nowArchive = now ? now->archivedData() : PlData();
            if (was) {
                extendingSelection_ = true;
                // Selected without a recall, so that the manual edits recalled just above stay on
                // the output.
                selectRow(was->sortIndex(), 0, false, false);
                extendingSelection_ = false;
                enableEditButtons(true);
            } else {
                deselectRow();
            }
            setUnsavedChanges(true);
            PlDictionary again = PlDictionary::mutableDictionaryWith({{"type", PlNumber::numberWithInt(16)}});
            if (first) again.setObject(record.dataForKey("firstScene"), "firstScene");
            if (nowArchive.length() > 0) again.setObject(nowArchive, "secondScene");
            if (um) um->registerUndo(this, "undoScene:", [this, again] { undoScene(again); });
        } else {
            const PlRef<DScene> second = DScene::unarchive(record.dataForKey("secondScene"));
            DScene* target = second ? scenes_.objectForKey(second->key()) : nullptr;
            setUnsavedChanges(false);
            if (target)
                selectRow(target->sortIndex(), 0.2f, false, true);
            else
                deselectRow();
            // The same record serves again, because its "firstScene" is what the next undo needs.
            if (um) um->registerUndo(this, "undoScene:", [this, record] { undoScene(record); });
            if (host_) host_->discardManualEdits();
        }
        return;
    }
    default:
        std::printf("undoScene %s\n", record.description().UTF8String());
        return;
    }
}

// ---- The undo bracket ----

void DScenesViewController::beginUndo(const platform::PlNotification& n) {
    platform::UndoManager* um = UndoManagerOrNull();
    // Notifications from other undo managers are ignored, and so is a second begin while the
    // bracket is open, which would otherwise take the lock twice.
    if (!um || n.object().get() != um || undoBracketOpen_) return;
    // Held until endUndo, so executeCueForTime, which runs under this lock, cannot meet a
    // half-undone scene list. Both notifications must arrive on the same thread.
    engine_.playthreadLock().lock();
    undoBracketOpen_ = true;
    sceneToRecall_ = nullptr;
    sceneToRecallAddManualChanges_ = false;
    isHandlingEndUndoNotify_ = false;
}

void DScenesViewController::endUndo(const platform::PlNotification& n) {
    platform::UndoManager* um = UndoManagerOrNull();
    if (!um || n.object().get() != um || !undoBracketOpen_) return;
    // From here a call to discardManualEdits just clears the flag and records nothing.
    isHandlingEndUndoNotify_ = true;
    // Looked up again by key, so that the record now in the list is recalled rather than the one
    // kept during the undo.
    if (sceneToRecall_) recallScene(scenes_.objectForKey(sceneToRecall_->key()));
    // Manual changes come after the scene's recall, which would otherwise cover them.
    if (sceneToRecallAddManualChanges_) {
        if (isAutoApplyingEdits() && firstAndOnlySelectedSceneInTable()) {
            OvLogNoFlood(kOvLogWarning,
                         "Warning: ignoring manual undos in undo buffer... you turned 'auto apply edits' ON");
        } else if (host_ && host_->hasManualUndo()) {
            // The host still has manual edits to go back to, so they are recalled and stay
            // pending. Otherwise the last recalled scene is brought back and nothing is pending.
            RecallByKeyOnAll(ManualKey(), kPbManualUndo);
            setUnsavedChanges(true);
        } else {
            setUnsavedChanges(false);
            RecallByKeyOnAll(DScene::keyFromUniqueID(lastRecalledSceneKey()), kPbManualUndo);
        }
    }
    sceneToRecall_ = nullptr;
    sceneToRecallAddManualChanges_ = false;
    isHandlingEndUndoNotify_ = false;
    undoBracketOpen_ = false;
    // Released last, after the recalls and the resetting of the bracket's state.
    engine_.playthreadLock().unlock();
}

void DScenesViewController::setSceneToRecall(DScene* scene) {
    if (!scene) return;
    // Manual changes set a flag instead of replacing the scene, so one undo group can ask for both
    // a scene and the manual edits on top of it.
    if (scene->uniqueID() == kManualChangeSceneID) {
        sceneToRecallAddManualChanges_ = true;
        return;
    }
    if (scene->uniqueID() == kBlindHoldingSceneID) return;
    // The last scene named in an undo group wins. The reference keeps it alive until endUndo.
    sceneToRecall_ = PlRef<DScene>(scene);
}

// ---- Timecode and sun anchor ----

bool DScenesViewController::setTCValForScene(TCVal tc, DScene* scene, bool includeUndo, const PlString& a) {
    // `tc` is a time of day, except with a sun anchor in `a`, where it is the distance from
    // sunrise or sunset. A nil `a` keeps the scene's anchor, and an empty one removes it. The
    // result says whether anything was stored.
    if (!scene || !DSceneTimeIsValid(tc)) return false;
    PlString anchor, relative, r;
    bool counts = false;
    const bool hadAnchor = scene->anchorTime().length() > 0;
    if (a.isNil() && hadAnchor) {
        const bool sunrise = scene->anchorTime().containsString("sunrise");
        const double reference = DScene::sunHours(sunrise) * 3600.0;
        // The new time is turned back into a distance from the sun. With sunset at 18.5 hours
        // (66600 s), 68400 s gives "sunset+" and 1800 s, while 64800 s gives "sunset-" and 1800 s.
        const double offset = tc.tcDouble - reference;
        anchor = PlString(std::string(sunrise ? "sunrise" : "sunset") + (offset >= 0 ? "+" : "-"));
        relative = TCvalToKey(TCValWithDouble(std::fabs(offset)));
        r = TCvalToKey(tc);
        counts = !anchor.isEqualToString(scene->anchorTime()) ||
                 !relative.isEqualToString(scene->anchorRelativeTime());
    } else if (a.isNil() || a.length() == 0) {
        r = TCvalToKey(tc);
        // Dropping an anchor is a change even if the time itself stays the same.
        counts = hadAnchor;
    } else if (IsSunAnchor(a.str())) {
        anchor = a;
        relative = TCvalToKey(tc);
        // With "sunset-", a distance of 1800 s and sunset at 66600 s, the stored time is 64800 s,
        // or 18:00.
        TCVal t = TCValWithDouble(DScene::sunHours(a.hasPrefix("sunrise")) * 3600.0);
        t.SafeAddWithWrap(a.hasSuffix("+") ? tc.tcDouble : -tc.tcDouble);
        r = TCvalToKey(t);
        counts = true;
    } else {
        anchor = a;
        r = TCvalToKey(tc);
        counts = true;
    }
    if (r.isEqualToString(scene->timecode()) && !counts) return false;
    // Archived before the setters below, as the undo record needs the earlier state.
    const PlData earlier = scene->archivedData();
    // This test needs the scene's old time, so it must run before setTimecode.
    if (DSceneTimeIsValid(timelineSelectedTCVal) && timelineSelectedTCVal.tcInt == scene->tcVal().tcInt) {
        timelineSelectedTCVal = timelineSelectedScenes.count(scene->uniqueID()) ? tc : kTCValInvalid;
        timelineScenesChanged = true;
    }
    scene->setAnchorTime(anchor);
    scene->setAnchorRelativeTime(relative);
    scene->setTimecode(r);
    engine_.update(scene, scenes_);
    CleanupTimelineSelection();
    // Callers that write their own record, or want none, pass false.
    if (includeUndo) addSceneUndo(14, scene, earlier);
    return true;
}

void DScenesViewController::sunsetChanged() {
    if (!scenesLoaded()) return;
    bool any = false;
    for (const PlRef<DScene>& scene : scenes_.sortedScenes()) {
        if (scene->anchorTime().length() == 0) continue;
        // The call stands left of `||` so that it runs for every anchored scene; with `any` first,
        // the loop would stop updating after the first change.
        any = setTCValForScene(keyToTCval(scene->anchorRelativeTime()), scene.get(), false,
                               scene->anchorTime()) ||
              any;
    }
    if (any) forceReloadAndRedraw();
}

void DScenesViewController::setTimecodeColumnValue(std::int64_t row, const PlString& text) {
    DScene* scene = scenes_.sceneAtRow(row);
    if (!scene) return;
    const PlData earlier = scene->archivedData();
    if (text.length() == 0) {
        if (scene->timecode().length() > 0) {
            scene->setTimecode(PlString());
            engine_.update(scene, scenes_);
        }
    } else {
        // Empty and not nil: typing a plain time removes the scene's anchor instead of
        // recalculating it.
        PlString anchor = "";
        PlString rest = text;
        for (const char* prefix : {"sunset+", "sunset-", "sunrise+", "sunrise-"}) {
            if (text.hasPrefix(prefix)) {
                anchor = prefix;
                // "sunset+0:30" is split into the anchor "sunset+" and the distance "0:30".
                rest = text.substringFromIndex(std::string_view(prefix).size());
                break;
            }
        }
        setTCValForScene(TCValFromUserString(rest), scene, false, anchor);
    }
    // One record covers both branches; if the input was refused, the archives are equal and
    // nothing is registered.
    addSceneUndo(14, scene, earlier);
}

// ---- Triggers ----

void DScenesViewController::StoreTrigger(DScene* scene, const PlString& trigger) {
    const bool same =
        (trigger.isNil() && scene->trigger().isNil()) || trigger.isEqualToString(scene->trigger());
    if (same) return;
    scene->setTrigger(trigger);
    // An earlier error belonged to the old trigger, so it goes with it.
    scene->setTriggerError(PlString());
    engine_.initScenes(scenes_);
}

void DScenesViewController::setTriggerColumnValue(std::int64_t row, const PlString& v) {
    DScene* scene = scenes_.sceneAtRow(row);
    if (!scene) return;
    const PlData earlier = scene->archivedData();
    const std::string& s = v.str();
    // Keeps the text from the first to the last digit, point or comma: "GO 1.5" gives "1.5".
    const std::size_t b = s.find_first_of("1234567890.,");
    const std::size_t e = s.find_last_of("1234567890.,");
    const std::string trimmed = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    const std::uint32_t d = VNSStringUtilCategory::toCueSpec(PlString(trimmed));
    // Kept whole: a number past the MIDI range stays as typed, for the play
    // thread to refuse, rather than the int it would wrap to.
    const long k = std::strtol(trimmed.c_str(), nullptr, 10);
    const std::string p = s.size() < 2 ? std::string("GO") : s.substr(0, 2);
    // If no branch below fills this in, it stays nil and StoreTrigger clears the scene's trigger.
    PlString trigger;
    if (v.containsString(kCueFromSceneName)) {
        trigger = PlString::stringWithFormat("GO %s", kCueFromSceneName);
    } else if (p == "CC" || p == "NT") {
        trigger = PlString::stringWithFormat("%s %ld", p, k);
    } else if (p == "GO" && d != 0) {
        trigger = PlString::stringWithFormat("GO %@", VNSStringUtilCategory::stringFromCueSpec(d));
    } else if (trimmed.size() >= 2) {
        // A bare number keeps the kind of trigger the scene has: "12" typed over "CC 7" gives "CC
        // 12".
        const std::string& t = scene->trigger().str();
        const std::string q = t.size() < 2 ? p : t.substr(0, 2);
        if (q == "CC" || q == "NT")
            trigger = PlString::stringWithFormat("%s %ld", q, k);
        else if (q == "GO" && d != 0)
            trigger = PlString::stringWithFormat("GO %@", VNSStringUtilCategory::stringFromCueSpec(d));
    }
    StoreTrigger(scene, trigger);
    addSceneUndo(14, scene, earlier);
}

void DScenesViewController::editTrigger(const PlString& title) {
    DScene* scene = firstAndOnlySelectedSceneInTable();
    if (!scene) return;
    const std::string& t = title.str();
    const PlString current = scene->trigger();
    const LastMidi lastMidi = lastMidiProvider_ ? lastMidiProvider_() : lastMidi_;
    PlString result;
    if (title.containsString("CC") || title.containsString("NT")) {
        const bool cc = title.containsString("CC");
        long n = DigitsOf(t);
        if (n < 0) {
            const long own = DigitsOf(current.str());
            // A title without a number reuses the scene's own, whatever its kind: choosing "CC"
            // over "NT 40" gives "CC 40". Failing that, the last MIDI message supplies it.
            n = own >= 0 && own <= 127 ? own : (cc ? lastMidi.controlChange : lastMidi.noteOn);
        }
        // This also catches the "none received" values 65535 and -1, in which case the trigger
        // stays as it was.
        if (n < 0 || n > 127) return;
        result = PlString::stringWithFormat("%s %d", cc ? "CC" : "NT", static_cast<int>(n));
    } else if (title.containsString("GO")) {
        if (title.containsString(kCueFromSceneName)) {
            result = PlString::stringWithFormat("GO %s", kCueFromSceneName);
        } else {
            std::uint32_t cue = CueAfterGo(title);
            // The cue comes from the title, then the scene's trigger, then the last show control
            // cue, and at last 100, so a GO item gives a usable cue even on a blank scene.
            if (cue == 0) cue = CueAfterGo(current);
            if (cue == 0) cue = lastMidi.showControlCue;
            if (cue == 0) cue = 100;
            result = PlString::stringWithFormat("GO %@", VNSStringUtilCategory::stringFromCueSpec(cue));
        }
    } else if (t == "No Trigger") {
        result = PlString("");
    } else {
        return;
    }
    // Goes through the column's input, so that menu and typing share the parsing, the comparison
    // and the undo record.
    setTriggerColumnValue(scene->sortIndex(), result);
}
