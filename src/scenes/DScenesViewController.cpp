// The scene editor's model and life cycle, the list operations that keep rows
// contiguous, selection and recall, the play thread's hook and the
// auto-follow box. Edits, apply, blind and undo are in
// DScenesViewControllerEdits.cpp.

#include "scenes/DScenesViewController.h"

#include "app/netdmx/ArtNetTrigger.h"
#include "foundation/OvLog.h"
#include "foundation/VNSStringUtilCategory.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/MainThread.h"
#include "platform/undo/UndoManager.h"

#include <algorithm>
#include <atomic>
#include <mutex>

using platform::PlData;
using platform::PlDictionary;
using platform::PlObject;
using platform::PlRef;
using platform::PlString;

bool DScenesViewController::sUnsavedChanges = false;
bool DScenesViewController::sEnableEditButtons = false;
PlString DScenesViewController::sBlindSceneKey;

// A null defaults pointer falls back to the standard user defaults. Nothing is observed or read
// from the preferences until awakeFromNib() runs.
DScenesViewController::DScenesViewController(DScenesPlaythread& engine, platform::PlUserDefaults* defaults)
    : engine_(engine), defaults_(defaults ? platform::PlRef<platform::PlUserDefaults>(defaults)
                                          : platform::PlUserDefaults::standardUserDefaults()) {
    DScene::RegisterArchiving();
}

DScenesViewController::~DScenesViewController() {
    // The observer blocks capture this, so they must be gone before the editor is.
    if (observing_) platform::PlNotificationCenter::defaultCenter().removeObserver(this);
    // An undo bracket that is still open holds the play-thread lock; unless it is released here,
    // the play thread could wait for good.
    if (undoBracketOpen_) engine_.playthreadLock().unlock();
}

namespace {
// Atomic, so that instance() can read the pointer without a lock.
std::atomic<DScenesViewController*> sInstalledEditor{nullptr};
}

// The pointer is kept but not owned. Null makes instance() fall back to the built-in editor.
void DScenesViewController::setInstance(DScenesViewController* editor) {
    sInstalledEditor.store(editor);
}

// An installed editor wins over the built-in one, which is made on the first call that needs it
// and is not deleted. awakeFromNib() runs inside the static's initialiser, so nothing it calls may
// come back to instance() while no editor is installed.
DScenesViewController* DScenesViewController::instance() {
    if (DScenesViewController* installed = sInstalledEditor.load()) return installed;
    static DScenesViewController* sInstance = [] {
        auto* c = new DScenesViewController(DScenesPlaythread::instance());
        c->awakeFromNib();
        return c;
    }();
    return sInstance;
}

void DScenesViewController::installHost(DScenesHost* host) {
    host_ = host;
    engine_.installHost(host);
}

// Null brings back the windowless model, so table_ always points to something and the methods
// below use it unchecked. The selection is not carried over from the old table.
void DScenesViewController::setTableView(DScenesTableView* table) {
    table_ = table ? table : &model_;
}

// May run more than once: observing_ keeps the notifications from being subscribed twice, while
// the preferences are read again each time.
void DScenesViewController::awakeFromNib() {
    if (!observing_) {
        observing_ = true;
        auto& center = platform::PlNotificationCenter::defaultCenter();
        // The "will" notifications open the undo bracket and the "did" ones below close it, the
        // same way for undo and redo.
        for (const char* name : {platform::NSUndoManagerWillUndoChangeNotification,
                                 platform::NSUndoManagerWillRedoChangeNotification})
            center.addObserver(this, name, PlObject(),
                               [this](const platform::PlNotification& n) { beginUndo(n); });
        for (const char* name : {platform::NSUndoManagerDidUndoChangeNotification,
                                 platform::NSUndoManagerDidRedoChangeNotification})
            center.addObserver(this, name, PlObject(),
                               [this](const platform::PlNotification& n) { endUndo(n); });
    }
    controls_.autoApplyChecked = defaults_->stringForKey("AutoApplyEdits").str() == "YES";
    enableEditButtons(false);
    controls_.autoFollowEnabled = true;
    // Nil means that the choice was never saved, and the checked state then stays as it was. Any
    // saved text other than "YES" unchecks the box.
    const PlString af = defaults_->stringForKey("AutoFollowCheckbox");
    if (!af.isNil()) {
        controls_.autoFollowEnabled = true;
        SetAutoFollowTitle("AF");
        controls_.autoFollowChecked = af.str() == "YES";
    }
    // Sent even without a saved choice, so that the engine and the box agree from the start.
    engine_.setAutofollowCheckboxEnabled(controls_.autoFollowChecked);
    // The one missing key stands for both: the two defaults are written together once, and later
    // choices of the user are not overwritten.
    if (defaults_->objectForKey("toSearchByCueNumber").isNil()) {
        defaults_->setBool(true, "toSearchByCueNumber");
        defaults_->setBool(true, "toSearchRecallsScene");
    }
}

// ---- Show data ----

void DScenesViewController::setSceneInShowData(DScene* scene) {
    if (!scene || scene->key().isNil()) return;
    scenes_.setValue(PlRef<DScene>(scene), scene->key());
    if (!sceneShowData_.isNil()) sceneShowData_.setObject(scene->becomeShowData(), scene->key());
}

// Loads a show: drops the old records, wraps each dictionary in a scene, finds the highest id,
// closes gaps in the rows and only then hands the list to the engine. Entries that are not
// dictionaries or have no id are passed over.
void DScenesViewController::setScenes(const PlDictionary& sceneShowData, platform::RecursiveLock* lock) {
    scenes_.removeAllObjectsFromScenesDict();
    scenes_.setSortedKeys({});
    sceneShowData_ = sceneShowData;
    DSceneID highest = 0;
    if (!sceneShowData_.isNil()) {
        for (const auto& [key, value] : sceneShowData_.entries()) {
            if (!value.isDictionary()) continue;
            // Records write through to their dictionaries, so each must take edits.
            PlDictionary dict = PlDictionary::cast(value);
            // The mutable copy is put back into the show data, so that the record and the show
            // share one dictionary and edits reach what is saved.
            if (!dict.isMutable()) {
                dict = PlDictionary::cast(dict.mutableCopy());
                sceneShowData_.setObject(dict, key);
            }
            PlRef<DScene> scene = DScene::initWithDictionary(dict);
            if (scene->uniqueID() == kNoSceneID) {
                OvLogNoFlood(kOvLogError, "scene under key %s has no id; not loaded", key.UTF8String());
                continue;
            }
            // A record kept under another key than its id moves to its own
            // key, and the old entry goes, so the next load sees it once.
            if (!key.isEqualToString(scene->key()) && sceneShowData_.objectForKey(key).isIdenticalTo(dict))
                sceneShowData_.removeObjectForKey(key);
            setSceneInShowData(scene.get());
            highest = std::max(highest, scene->uniqueID());
        }
    }
    // Widened to 64 bits before adding, so the highest 32-bit id does not wrap to 0.
    // nextUniqueID() counts up before it answers: with 7 as the highest id the counter becomes 8
    // and the next new scene gets 9.
    nextUniqueID_ = static_cast<std::uint64_t>(highest) + 1;
    scenes_.reinitScenes();
    // Rows run from 0 without gaps whatever the file held.
    const std::vector<PlString>& keys = scenes_.sortedKeys();
    // Only indexes that differ are written: scenes listed in order with indexes 0, 2 and 5 become
    // 0, 1 and 2, and the first is left alone.
    for (std::size_t row = 0; row < keys.size(); ++row)
        if (DScene* s = scenes_.objectForKey(keys[row]);
            s && s->sortIndex() != static_cast<std::int64_t>(row))
            s->setSortIndex(static_cast<std::int64_t>(row));
    scenes_.setDscenesSorted(false);
    // The lock goes in before initScenes(), so the engine already has the caller's lock when it
    // takes over the scenes. Null keeps the lock it has.
    if (lock) engine_.setPlaythreadLock(lock);
    engine_.initScenes(scenes_);
    CleanupTimelineSelection();
    table_->reloadData();
    engine_.setRecallPreviousSceneOnTimecodeRestart(
        defaults_->boolForKey("kRecallPreviousSceneOnTimecodeRestart"));
    engine_.setUnstableStartTime(-1.0);
}

void DScenesViewController::forceReloadAndRedraw() {
    if (!scenesLoaded()) return;
    engine_.update(nullptr, scenes_);
    CleanupTimelineSelection();
    table_->reloadData();
    CleanupTimelineSelection();
}

PlString DScenesViewController::nameOfScene(const PlString& key) const {
    const DScene* s = scenes_.objectForKey(key);
    return s ? s->name() : PlString();
}

// Answers the stored sort index without searching the list, which is right only while every change
// to the list renumbers the rows.
std::int64_t DScenesViewController::rowOfScene(const PlString& key) const {
    const DScene* s = scenes_.objectForKey(key);
    return s ? s->sortIndex() : kSceneNotFound;
}

DScene* DScenesViewController::sceneAtRow(std::int64_t row) {
    return scenes_.sceneAtRow(row);
}

// Counts up, jumping over the reserved ids. The counter has 64 bits so that running past the
// 32-bit range shows as a larger number and not as a wrap to ids in use. Callers must be ready for
// kNoSceneID.
DSceneID DScenesViewController::nextUniqueID() {
    ++nextUniqueID_;
    if (DSceneIDIsReserved(nextUniqueID_)) nextUniqueID_ = kFirstUnreservedSceneID;
    if (nextUniqueID_ <= UINT32_MAX) return static_cast<DSceneID>(nextUniqueID_);
    // The counter ran past 32 bits: the lowest id no scene holds is used, so
    // the show goes on as long as any id is free.
    std::set<DSceneID> used;
    for (const PlString& key : scenes_.sortedKeys())
        used.insert(static_cast<DSceneID>(DScene::integerValueOf(key)));
    // The loop variable must be wider than 32 bits: a 32-bit one could never exceed UINT32_MAX,
    // and the loop would not end.
    for (std::uint64_t id = 1; id <= UINT32_MAX; ++id) {
        if (DSceneIDIsReserved(id)) id = kFirstUnreservedSceneID;
        // With 1, 2 and 4 taken and 3 not reserved, this answers 3.
        if (!used.count(static_cast<DSceneID>(id))) return static_cast<DSceneID>(id);
    }
    platform::PlAlertRequest alert;
    alert.title = "Whoa!";
    alert.text = "Over 4 billion scenes served.  Sorry... can't continue.";
    alert.buttons = {"Abort"};
    alert.style = platform::PlAlertStyle::Critical;
    platform::PlAlertService::shared().runModal(alert);
    return kNoSceneID;
}

// ---- The list ----

void DScenesViewController::RenumberFrom(std::size_t position) {
    // Gives each scene from this position on its place in the key list as its row. Rows before it
    // are not touched, so the position must be the first one that changed.
    const std::vector<PlString>& keys = scenes_.sortedKeys();
    for (std::size_t row = position; row < keys.size(); ++row)
        if (DScene* s = scenes_.objectForKey(keys[row])) s->setSortIndex(static_cast<std::int64_t>(row));
    scenes_.setDscenesSorted(false);
}

// The scene's own sort index says where it goes. Answers false, with nothing changed, for a null
// scene, a nil key or a key already in the list.
bool DScenesViewController::insertScene(DScene* scene) {
    if (!scene || scene->key().isNil()) return false;
    if (DScene* existing = scenes_.objectForKey(scene->key())) {
        OvLogNoFlood(kOvLogError, "ERROR: ignoring insert of duplicate scene %s",
                     existing->description().c_str());
        return false;
    }
    std::vector<PlString>& keys = scenes_.mutableSortedKeys();
    // Clamped, so any index is accepted: in a list of 5 scenes, 9 lands at the end as row 5 and -1
    // lands at row 0.
    const std::int64_t at =
        std::clamp<std::int64_t>(scene->sortIndex(), 0, static_cast<std::int64_t>(keys.size()));
    keys.insert(keys.begin() + at, scene->key());
    // The record must be in the map before the renumbering, which finds scenes by key.
    setSceneInShowData(scene);
    scene->setSortIndex(at);
    RenumberFrom(static_cast<std::size_t>(at));
    // The engine is told last, when all rows are final.
    engine_.update(scene, scenes_);
    CleanupTimelineSelection();
    return true;
}

// Takes the scene out and inserts it again. The target t is a gap between rows, counted while the
// scene is still in its old place. A scene that is not in the list is ignored.
void DScenesViewController::moveSceneToRow(DScene* scene, std::int64_t t) {
    if (!scene || !scenes_.objectForKey(scene->key())) return;
    // The removals below may drop the last other reference to the scene.
    PlRef<DScene> keep(scene);
    // Archived before anything changes, because the undo step needs the state from before the
    // move.
    const PlData earlier = scene->archivedData();
    std::vector<PlString>& keys = scenes_.mutableSortedKeys();
    const std::int64_t s = scene->sortIndex();
    if (s >= 0 && s < static_cast<std::int64_t>(keys.size())) keys.erase(keys.begin() + s);
    // insertScene() renumbers only from the new row on, so on a move downwards the rows between
    // the old place and the new one get their numbers here.
    RenumberFrom(static_cast<std::size_t>(std::max<std::int64_t>(s, 0)));
    // Without this removal insertScene() would refuse the scene as a duplicate.
    scenes_.removeObjectForKey(scene->key());
    if (!sceneShowData_.isNil()) sceneShowData_.removeObjectForKey(scene->key());
    const std::int64_t count = static_cast<std::int64_t>(keys.size());
    // Removing the scene shifts the gaps after it up by one. In A B C D, moving A to gap 3 gives
    // row 2 and the order B C A D; gap 4 is beyond the 3 scenes left and becomes row 3, the end.
    if (t > count)
        t = count;
    else if (s < t)
        --t;
    scene->setSortIndex(t);
    insertScene(scene);
    addSceneUndo(13, scene, earlier);
    // Selected without a recall, since a move changes only the order.
    selectRow(scene->sortIndex(), 0, false, true);
    enableEditButtons(true);
    setUnsavedChanges(false);
}

// Removes the scene from the list, both maps, the engine and the selection, and then has the
// fixtures drop their data of it through the host.
void DScenesViewController::performDeleteScene(DScene* scene) {
    if (!scene || !scenes_.objectForKey(scene->key())) return;
    // Keeps the scene alive to the end: the undo step and the host still need it after both maps
    // have let it go.
    PlRef<DScene> keep(scene);
    discardManualEdits();
    std::vector<PlString>& keys = scenes_.mutableSortedKeys();
    const auto at = std::find_if(keys.begin(), keys.end(),
                                 [&](const PlString& k) { return k.isEqualToString(scene->key()); });
    // Taken before the erase, which invalidates the iterator. If the key is not listed, the
    // position is the list's size and the renumbering does nothing.
    const std::size_t position = static_cast<std::size_t>(at - keys.begin());
    if (at != keys.end()) keys.erase(at);
    RenumberFrom(position);
    scenes_.removeObjectForKey(scene->key());
    if (!sceneShowData_.isNil()) sceneShowData_.removeObjectForKey(scene->key());
    // One undo step brings back the scene and every fixture's data of it.
    platform::UndoManager* um = UndoManagerOrNull();
    if (um) um->beginUndoGrouping();
    addSceneUndo(12, scene, PlData());
    // The play position stays where it is: a deletion changes no output.
    engine_.sceneDeleted(scenes_);
    CleanupTimelineSelection();
    // The selection follows the scenes that are left.
    std::set<std::int64_t> rows;
    // Goes by id because rows have moved: with rows 2 and 4 selected, deleting row 2 leaves the
    // scene of old row 4 at row 3.
    for (DSceneID id : sceneSelectedUniqueIDs_) {
        const std::int64_t row = rowOfScene(DScene::keyFromUniqueID(id));
        if (row != kSceneNotFound) rows.insert(row);
    }
    setSceneSelectedRows(rows, false);
    if (table_->selectedRow() >= static_cast<std::int64_t>(scenes_.count()) || rows.empty())
        table_->deselectAll();
    // Called inside the undo group, so that undo steps the host registers on this manager join the
    // one above.
    if (host_) host_->updateScene(*scene, 21, PlDictionary(), false);
    if (um) um->endUndoGrouping();
    table_->reloadData();
}

// ---- Selection and recall ----

void DScenesViewController::selectRow(std::int64_t row, double flash, bool alwaysScroll, bool recall) {
    // A row outside the list is ignored, with the selection and the flash left as they are.
    if (row < 0 || row >= static_cast<std::int64_t>(scenes_.count())) return;
    if (flash > 0)
        table_->setFlashRow(row, flash);
    else
        table_->setRegularSelectionHighlight();
    // Adding to the multi-selection recalls nothing, so pending manual edits may stay.
    if (!extendingSelection_) discardManualEdits();
    // While the table itself is asking for a new selection,
    // tableViewSelectionIndexesForProposedSelection() has set the rows and answers with the
    // table's row, so nothing is written back from here.
    if (!selectionIsChanging_) {
        std::set<std::int64_t> rows = table_->sceneSelectedRows();
        // A row already in the multi-selection keeps it whole: with 2 and 5 selected, choosing 5
        // keeps both, while choosing 7 leaves only 7.
        if (!rows.count(row)) rows = {row};
        setSceneSelectedRows(rows, false);
        table_->selectRowAlone(row);
    }
    enableEditButtons(true);
    if (recall) {
        // Held over the whole recall, so that the play thread cannot step between the go-to mark,
        // the recall and the auto-follow set-up. The lock must be recursive, since the host may
        // take it again.
        std::lock_guard guard(engine_.playthreadLock());
        recallSceneAtRow(row);
    }
    // Scrolls once the row reaches the last two visible ones: with row 10 on top and 20 rows
    // visible, from row 28 on.
    if (alwaysScroll || row - table_->firstVisibleRow() >= table_->visibleRowCount() - 2)
        table_->scrollRowToVisibleTwoThirds(row);
    manualUndoRefSceneKey_ = kNoSceneID;
    // Read after the recall above, so that it names the scene just recalled.
    if (!isAutoApplyingEdits()) manualUndoRefSceneKey_ = engine_.lastRecalledSceneKey();
}

void DScenesViewController::selectSceneWithKey(const PlString& key, bool recall) {
    DScene* scene = scenes_.objectForKey(key);
    if (!scene) return;
    if (!recall) setUnsavedChanges(false);
    selectRow(scene->sortIndex(), 0.2f, true, recall);
}

void DScenesViewController::recallScene(DScene* scene) {
    if (!scene) return;
    const std::vector<PlString>& keys = scenes_.sortedKeys();
    // Finds the row by searching for the key; a scene that is not in the list is ignored.
    const auto at = std::find_if(keys.begin(), keys.end(),
                                 [&](const PlString& k) { return k.isEqualToString(scene->key()); });
    if (at == keys.end()) return;
    selectRow(at - keys.begin(), 0.2f, true, true);
}

void DScenesViewController::RecallByKeyOnAll(const PlString& key, int pbmode) {
    if (host_) host_->recallScene(key, pbmode);
}

// Marks and sends the timecode go-to, recalls the scene on the fixtures, then sets the
// auto-follow. selectRow() calls it with the play-thread lock held.
void DScenesViewController::recallSceneAtRow(std::int64_t row) {
    const std::vector<PlString>& keys = scenes_.sortedKeys();
    if (row < 0 || row >= static_cast<std::int64_t>(keys.size())) return;
    DScene* scene = scenes_.objectForKey(keys[static_cast<std::size_t>(row)]);
    if (!scene) return;
    if (host_ && scene->timecode().length() > 0) {
        // Marked before the go-to leaves, so that its step cannot come first.
        engine_.recalledBeforeGoTo(engine_.sceneMapEntry(scene));
        // The playhead was not sent, so no go-to step will follow and the mark is taken back.
        if (!host_->goToTimecodeInScene(*scene)) engine_.recalledBeforeGoTo(nullptr);
    }
    RecallByKeyOnAll(scene->key(), kScenePbRecall);
    // Three cases: a scene with a follow time starts the countdown if the box is checked; one
    // without a time ends any countdown; one with a time but the box unchecked leaves the engine
    // as it is.
    const bool hasAutoFollow = scene->autoFollowTime().length() > 0;
    if (hasAutoFollow && controls_.autoFollowChecked)
        engine_.setupAutoFollow(engine_.sceneMapEntry(scene));
    else if (!hasAutoFollow)
        engine_.resetAutoFollow();
    tempLastRecalledRow_ = row;
}

// With at most one scene selected, the engine picks the target from the current row. With several
// selected, or no current row, the first of the multi-selection is recalled: rows 3 and 5 give 3.
// With nothing selected nothing happens.
void DScenesViewController::advance(bool forward, bool optionKey) {
    tempLastRecalledRow_ = -1;
    const std::set<std::int64_t> rows = table_->sceneSelectedRows();
    const std::int64_t current = table_->selectedRow();
    std::int64_t target = -1;
    if (current >= 0 && rows.size() < 2) {
        // Held only while the engine chooses; selectRow() takes the lock again for the recall.
        std::lock_guard guard(engine_.playthreadLock());
        target = engine_.advance(forward, current, optionKey);
    } else if (!rows.empty()) {
        target = *rows.begin();
    }
    if (target >= 0 && target < static_cast<std::int64_t>(scenes_.count()))
        selectRow(target, 0.2f, true, true);
    tempLastRecalledRow_ = -1;
}

void DScenesViewController::deselectRow() {
    setSceneSelectedRows({}, false);
    // Skipped when the table itself asked for the change, as it gets an empty selection as its
    // answer.
    if (!selectionIsChanging_) table_->deselectAll();
    engine_.resetAutoFollow();
    engine_.resetLoopCounter();
    enableEditButtons(false);
}

// Drops rows that have no scene, then stores the ids and gives the table the same filtered rows.
// The ids are what lets the selection survive renumbering, as in performDeleteScene().
void DScenesViewController::setSceneSelectedRows(std::set<std::int64_t> rows, bool) {
    sceneSelectedUniqueIDs_.clear();
    for (auto it = rows.begin(); it != rows.end();) {
        DScene* s = scenes_.sceneAtRow(*it);
        if (!s || s->uniqueID() == kNoSceneID) {
            // erase() answers the next element, so the iterator must not be advanced as well.
            it = rows.erase(it);
            continue;
        }
        sceneSelectedUniqueIDs_.insert(s->uniqueID());
        ++it;
    }
    table_->setSceneSelectedRows(rows);
}

DScene* DScenesViewController::firstAndOnlySelectedSceneInTable() {
    const std::int64_t row = table_->selectedRow();
    return row >= 0 ? scenes_.sceneAtRow(row) : nullptr;
}

bool DScenesViewController::isSelectedScene(const DScene* scene) {
    if (!scene) return false;
    if (sceneToRecall_ && sceneToRecall_->uniqueID() == scene->uniqueID()) return true;
    const DScene* first = firstAndOnlySelectedSceneInTable();
    return first && first->uniqueID() == scene->uniqueID();
}

// When nothing has been recalled yet, answers the manual-change scene, so callers do not get
// kNoSceneID.
DSceneID DScenesViewController::lastRecalledSceneKey() const {
    const DSceneID id = engine_.lastRecalledSceneKey();
    return id == kNoSceneID ? kManualChangeSceneID : id;
}

void DScenesViewController::handleSceneTriggeredNotification(const PlDictionary& info) {
    PlString key = info.stringForKey("SceneKey");
    const std::uint64_t posted = static_cast<std::uint64_t>(
        DScene::integerValueOf(info.objectForKey("lastRecalledSceneKeyIncrement")));
    // The notification may arrive late: one posted with count 4 when the engine is already at 6 is
    // out of date.
    if (posted < engine_.lastRecalledSceneKeyIncrement()) {
        // A later recall overtook this one: the newest is shown instead.
        std::lock_guard guard(engine_.playthreadLock());
        key = engine_.lastRecalledSceneKeyMainThread()
                  ? PlString()
                  : DScene::keyFromUniqueID(engine_.lastRecalledSceneKey());
    }
    // The recall has already happened, so the scene is only shown as selected; recalling here
    // would run it a second time.
    if (key.length() > 0) selectSceneWithKey(key, false);
}

// Updates the multi-selection for a click or key press and answers what the table's own selection
// shall be, one row at most. selectionIsChanging_ is set throughout, so that selectRow() and
// deselectRow() do not change the table's selection on their own, and it must be cleared on each
// way out.
std::set<std::int64_t>
DScenesViewController::tableViewSelectionIndexesForProposedSelection(const std::set<std::int64_t>& proposed,
                                                                     ClickModifiers mods) {
    if (proposed.empty()) {
        selectionIsChanging_ = true;
        extendingSelection_ = false;
        deselectRow();
        selectionIsChanging_ = false;
        return {};
    }
    std::int64_t h = *proposed.begin();
    selectionIsChanging_ = true;
    extendingSelection_ = false;
    std::set<std::int64_t> S = table_->sceneSelectedRows();
    std::set<std::int64_t> answer = {h};
    bool emptied = false;
    // Modifiers count only for a left click in the table; any other change, such as by keyboard,
    // selects the one row.
    if (table_->isLeftMouseDownSelecting() && mods.leftMouseDown) {
        // Forgotten at once, so that the next change is not taken for a click.
        table_->clearLeftMouseDownSelecting();
        const std::int64_t v = table_->selectedRow();
        const std::set<std::int64_t> C = v >= 0 ? std::set<std::int64_t>{v} : std::set<std::int64_t>{};
        if (mods.command) {
            // A command-click on the current row takes it out and leaves no current row, though
            // other rows stay in the multi-selection.
            if (C.count(h)) {
                S.erase(h);
                emptied = true;
            } else {
                extendingSelection_ = true;
                // Toggles the clicked row, while the current one stays current. With 2 and 4
                // selected and 2 current, clicking 4 leaves 2, and clicking 6 gives 2, 4 and 6.
                if (!S.erase(h)) S.insert(h);
                if (!C.empty()) {
                    h = v;
                    answer = C;
                }
            }
        } else if (mods.shift) {
            if (v < 0) {
                S.insert(h);
            } else if (h == v) {
                S = {h};
                extendingSelection_ = true;
            } else {
                extendingSelection_ = true;
                auto addRange = [&](std::int64_t a, std::int64_t b) {
                    for (std::int64_t r = std::min(a, b); r <= std::max(a, b); ++r) S.insert(r);
                };
                auto removeRange = [&](std::int64_t a, std::int64_t b) {
                    for (std::int64_t r = std::min(a, b); r <= std::max(a, b); ++r) S.erase(r);
                };
                // The selection grows or shrinks around the current row v. With 3 to 5 selected
                // and v = 5, a shift-click on 1 adds 1 to 3 and gives 1 to 5; a click on 4 removes
                // 3 to 5, adds 4 to 5 and leaves 4 and 5. Clicks below v mirror this with the last
                // row.
                const std::int64_t first = S.empty() ? v : *S.begin();
                const std::int64_t last = S.empty() ? v : *S.rbegin();
                if (h < v) {
                    if (h < first) {
                        addRange(h, first);
                    } else {
                        removeRange(first, v);
                        addRange(h, v);
                    }
                } else {
                    if (last < h) {
                        addRange(last, h);
                    } else {
                        removeRange(v, last);
                        addRange(v, h);
                    }
                }
                // The current row stays the anchor for the next shift-click, so it is answered and
                // not the clicked one.
                h = v;
                answer = C;
            }
        } else {
            S = {h};
        }
    } else {
        table_->clearLeftMouseDownSelecting();
        S = {h};
    }
    setSceneSelectedRows(S, false);
    // Read back because rows without a scene were dropped; the row is answered only if it is still
    // there.
    S = table_->sceneSelectedRows();
    std::set<std::int64_t> result;
    if (!emptied && S.count(h)) {
        // Extending the multi-selection recalls nothing; a plain choice recalls the scene.
        selectRow(h, 0.1f, false, !extendingSelection_);
        result = answer;
    } else {
        table_->deselectAll();
    }
    selectionIsChanging_ = false;
    extendingSelection_ = false;
    return result;
}

// ---- Play thread and timecode ----

void DScenesViewController::executeCueForTime(TCVal time, int pbmode, bool isPlaying) {
    // A go-to or running timecode picks the scene by time. Otherwise only the auto-follow can move
    // on, and only with its box checked.
    if ((pbmode & kScenePbGoTo) || isPlaying)
        engine_.executeCueForTime(time, pbmode);
    else if (engine_.autofollowCheckboxEnabled())
        engine_.executeAutoFollow(time, pbmode, false);
}

void DScenesViewController::setIsPlaying(bool playing) {
    // The engine hears at once, from whatever thread the transport changed on;
    // the box follows on the main thread.
    if (playing) engine_.setMayNeedAutofollowKickstart();
    engine_.setAutofollowCheckboxEnabled(playing);
    // May run later on the main thread, so playing is captured by value and the editor must still
    // exist then.
    auto show = [this, playing] {
        // While timecode plays the box is checked and locked; when it stops, the box is unchecked
        // and can be clicked again. The saved preference is not changed.
        controls_.autoFollowEnabled = !playing;
        controls_.autoFollowChecked = playing;
        SetAutoFollowTitle(playing ? "AF Play" : "AF\nPaused");
    };
    if (platform::IsMainThread())
        show();
    else
        platform::PerformOnMainThread(show);
}

bool DScenesViewController::isAutoFollowEnabled() const {
    if (host_ && host_->isTimecodePlaying()) return true;
    return controls_.autoFollowChecked;
}

// ---- Display ----

void DScenesViewController::updateAutoFollow(bool force) {
    if (!force && !controls_.autoFollowChecked) return;
    // Rounds up all but a tiny remainder, so the countdown shows whole seconds still to go: 4.5
    // becomes 5.48 and shows 5, exactly 2 becomes 2.98 and shows 2.
    const int t = static_cast<int>(engine_.autoFollowTimeLeft() + 0.98);
    if (!force && t == uiAutoFollowTimeLeft_) return;
    uiAutoFollowTimeLeft_ = t;
    table_->setAutoFollowTimeLeft(t);
    SetAutoFollowTitle(t >= 1 ? "AF " + std::to_string(t) : std::string("AF"));
}

void DScenesViewController::updateDisplay() {
    updateAutoFollow(false);
    UpdateTriggerStatus();
}

void DScenesViewController::UpdateTriggerStatus() {
    const ArtNetTrigger::State st = ArtNetTrigger::getArtNet();
    artNetTriggerPrefEnable_ = st.preferenceEnabled;
    // The strip keeps its state while the preset apply controls are shown and catches up on a
    // later update.
    if (triggerStripShown_ != artNetTriggerPrefEnable_ && !controls_.presetApplyShown)
        triggerStripShown_ = artNetTriggerPrefEnable_;
    if (!artNetTriggerPrefEnable_) return;
    const bool received = st.lastTriggerTime != 0;
    // The received test comes first, because a trigger time of 0 means none has come and would
    // otherwise look very old.
    const bool stale = received && platform::CurrentAbsoluteTime() - st.lastTriggerTime > 10.0;
    // Rebuilt only when what it shows changed.
    const std::vector<double> inputs = {
        double(received), double(stale),       double(st.dmxEnabled),        double(st.universe),
        double(st.scene), double(st.sceneLow), double(st.numFractionDigits), double(triggerStripShown_)};
    if (inputs == triggerStatusInputs_) return;
    triggerStatusInputs_ = inputs;
    std::vector<StatusPiece> out = {{"ArtNet trigger: ", StatusPiece::kDefault}};
    if (!received) {
        out.push_back({"universe " + std::to_string(st.universe) + " not received", StatusPiece::kYellow});
    } else if (stale) {
        out.push_back({"universe " + std::to_string(st.universe) + " stale", StatusPiece::kYellow});
    } else {
        const StatusPiece::Colour number = st.dmxEnabled ? StatusPiece::kDefault : StatusPiece::kDim;
        const int d = st.numFractionDigits;
        // Zero is handled before the conversions, since a spec of 0 stands for invalid digits
        // below.
        if (st.scene == 0 && st.sceneLow == 0) {
            out.push_back({"<zero>", number});
        } else {
            const PlString text = DScenesPlaythread::sceneStrForCueHigh(st.scene, st.sceneLow, d);
            std::uint32_t spec = 0;
            PlString shown = text;
            if (d == 3 || d == 4) {
                spec = VNSStringUtilCategory::toCueSpec_raw16x16(text, 1);
                if (!DScenesPlaythread::validateCueSpecForRawDmx(spec, d)) spec = 0;
                // The spec packs two 16-bit halves: 0x00050007 is split into 5 and 7.
                shown = VNSStringUtilCategory::stringFromCueSpec_raw16x16(
                    static_cast<std::uint16_t>(spec >> 16), static_cast<std::uint16_t>(spec & 0xFFFF), d);
            } else if (d == 2) {
                spec = VNSStringUtilCategory::toCueSpec(text);
                shown = VNSStringUtilCategory::stringFromCueSpec(spec);
            } else {
                // Converted only to check the digits and look the scene up; the text is shown as
                // it is.
                spec = VNSStringUtilCategory::toCueSpec_raw16x16(text, d);
            }
            if (spec == 0) {
                out.push_back({"invalid digits " + text.str(), StatusPiece::kYellow});
            } else {
                out.push_back({shown.str(), number});
                if (!engine_.sceneMapEntryForCueSpec(spec, d))
                    out.push_back({" not found", StatusPiece::kYellow});
            }
        }
    }
    triggerStatus_ = std::move(out);
}

void DScenesViewController::autoFollowCheckboxClicked(bool checked) {
    // While timecode plays, the transport owns the box, so a click neither changes it nor reaches
    // the preferences.
    if (host_ && host_->isTimecodePlaying()) return;
    if (!controls_.autoFollowEnabled) return;
    controls_.autoFollowChecked = checked;
    engine_.setAutofollowCheckboxEnabled(checked);
    if (checked) {
        defaults_->setObject(PlString("YES"), "AutoFollowCheckbox");
        SetAutoFollowTitle("AF");
        // The scene already selected starts its countdown now, without being recalled again.
        startAutofollowIfNeeded();
    } else {
        defaults_->setObject(PlString("NO"), "AutoFollowCheckbox");
    }
}

void DScenesViewController::startAutofollowIfNeeded() {
    uiAutoFollowTimeLeft_ = 0;
    DScene* scene = firstAndOnlySelectedSceneInTable();
    if (scene && scene->autoFollowTime().length() > 0) engine_.setupAutoFollow(engine_.sceneMapEntry(scene));
}

platform::UndoManager* DScenesViewController::UndoManagerOrNull() const {
    return host_ ? host_->undoManager() : nullptr;
}

// Redo counts as undoing too.
bool DScenesViewController::Undoing() const {
    platform::UndoManager* um = UndoManagerOrNull();
    return um && (um->isUndoing() || um->isRedoing());
}

// ---- The timeline selection ----

void DScenesViewController::cleanupMultiSelection() {
    // Drops scenes from the timeline selection that the engine does not know or that have no valid
    // time. The selected time survives only if a remaining scene still has it, compared by tcInt.
    // A drag under way is forgotten.
    draggingFromTimelineUniqueID = kNoSceneID;
    timelineScenesChanged = true;
    bool keepTime = false;
    for (auto it = timelineSelectedScenes.begin(); it != timelineSelectedScenes.end();) {
        const DSceneMapEntry* e = engine_.sceneMapEntryForUniqueID(*it);
        if (!e || !DSceneTimeIsValid(e->tcVal)) {
            it = timelineSelectedScenes.erase(it);
            continue;
        }
        if (e->tcVal.tcInt == timelineSelectedTCVal.tcInt) keepTime = true;
        ++it;
    }
    if (!keepTime) timelineSelectedTCVal = kTCValInvalid;
    table_->setTimelineSelectedRows(timelineSelectedRows());
}

std::set<std::int64_t> DScenesViewController::timelineSelectedRows() const {
    std::set<std::int64_t> rows;
    // The rows come from the engine's entries, so the engine must have been updated after the last
    // renumbering.
    for (DSceneID id : timelineSelectedScenes)
        if (const DSceneMapEntry* e = engine_.sceneMapEntryForUniqueID(id)) rows.insert(e->sortIndex);
    return rows;
}
