/*
 * Keeps a time-sorted list of the show's sequences in step with the dictionary that holds their
 * settings, and carries out the operator's edits on it. An edit writes to data_ first;
 * updateSequences then rebuilds the sorted names, publishes a snapshot and asks the view to
 * reload, in that order. Row numbers index sortedKeys_ and go stale with each re-sort, so code
 * that must follow a sequence across an edit holds its name and looks the row up again. Switching
 * sequences goes through makeCurrent, which lets the target act and then reads back what it chose.
 * sequenceForTime reads nothing but the published snapshot, so it needs no access to the
 * dictionary.
 */
#include "editors/timeline/SequenceListController.h"

#include "fixtures/TCVal.h"
#include "platform/appkit/PlAlert.h"

#include <algorithm>
#include <climits>
#include <utility>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

// 23:59:60:00 packed: any packed time at or beyond it is no time of the day.
constexpr std::int32_t kPackedEndOfDay = 0x17596000;
constexpr double kSecondsPerDay = 86400.0;

// Gate for times typed by the operator: both the packed form and the seconds must lie within the
// day. editBegin and editEnd drop the input without a message when this fails.
bool IsUsableTime(TCVal tc) {
    return TCValIsValid(tc) && tc.tcInt < kPackedEndOfDay && tc.tcDouble >= 0 && tc.tcDouble < kSecondsPerDay;
}

// Nil settings and a missing key both come out as the invalid time, so callers test validity once
// and need no nil checks.
TCVal TimeOf(const PlDictionary& settings, const char* key) {
    if (settings.isNil()) return kTCValInvalid;
    const PlString text = settings.stringForKey(key);
    if (text.isNil()) return kTCValInvalid;
    return keyToTCval(text);
}

// Returns the index of the pressed button in the order given. The last button is made the escape
// button, so callers must put their harmless choice last: with {"Delete", "Cancel"} it is index 1.
int RunAlert(const std::string& title, const std::string& text, std::vector<std::string> buttons) {
    platform::PlAlertRequest request;
    request.title = title;
    request.text = text;
    request.buttons = std::move(buttons);
    request.escapeButton = static_cast<int>(request.buttons.size()) - 1;
    return platform::PlAlertService::shared().runModal(request).button;
}

// Two nil names count as equal, a nil and a real name do not.
bool Same(const PlString& a, const PlString& b) {
    if (a.isNil() || b.isNil()) return a.isNil() && b.isNil();
    return a.isEqualToString(b);
}

} // namespace

SequenceListController::SequenceListController() {
    // sequenceForTime dereferences the snapshot without a null check, so an empty one has to exist
    // before the first setData.
    snapshot_ = std::make_shared<const Snapshot>();
    setSequenceNameInMenus({});
}

SequenceListController::~SequenceListController() = default;

// ---- Rows ---------------------------------------------------------------------

void SequenceListController::setData(const PlDictionary& data) {
    data_ = data;
    updateSequences();
}

void SequenceListController::updateKeys() {
    // Taken before the rebuild, because selectedRow_ indexes the old order. If row 1 is selected
    // and its begin moves ahead of row 0, the name finds it again at row 0.
    const PlString selected = nameOfSelectedSequence();
    std::vector<std::pair<std::int32_t, std::string>> rows;
    if (!data_.isNil())
        for (const std::string& name : data_.keys()) {
            const TCVal begins = TimeOf(data_.dictionaryForKey(name), "Begins");
            rows.emplace_back(TCValIsValid(begins) ? begins.tcInt : kTCValInvalidPacked, name);
        }
    // Equal starts keep the names' order, so the rows never shuffle.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    sortedKeys_.clear();
    for (auto& row : rows) sortedKeys_.push_back(std::move(row.second));
    // The target is the authority on the current sequence. With no target, or when its name is not
    // in the list, no row is current.
    const PlString current = target_ ? target_->currentSequence() : PlString();
    currentRow_ = current.isNil() ? -1 : rowOf(current);
    selectedRow_ = selected.isNil() ? -1 : rowOf(selected);
}

void SequenceListController::updateSequences() {
    // publish walks sortedKeys_ and copies currentRow_, so the keys come first; the reload comes
    // last because the view then asks for the new rows.
    updateKeys();
    publish();
    if (reload_) reload_();
}

// Builds the whole snapshot before taking the lock. Whatever sequenceForTime needs must be copied
// into Row here, and each change to such a value must be followed by a publish.
void SequenceListController::publish() {
    auto snap = std::make_shared<Snapshot>();
    snap->rows.reserve(sortedKeys_.size());
    for (const std::string& name : sortedKeys_) {
        const PlDictionary settings = data_.dictionaryForKey(name);
        Row row;
        row.name = name;
        const TCVal begins = TimeOf(settings, "Begins");
        const TCVal ends = TimeOf(settings, "Ends");
        // A row without a usable range holds no time.
        const bool usable = TCValIsValid(begins) && TCValIsValid(ends);
        // The reversed pair makes begins <= t && t < ends false for every t. INT_MAX also keeps
        // the row from being picked as the nearest one ahead, since that test needs a begin below
        // INT_MAX.
        row.begins = usable ? begins.tcInt : INT_MAX;
        row.ends = usable ? ends.tcInt : INT_MIN;
        row.active = !settings.isNil() && settings.objectForKey("Active").boolValue();
        row.preload = !settings.isNil() && settings.objectForKey("Preload").intValue() != 0;
        snap->rows.push_back(std::move(row));
    }
    snap->currentRow = currentRow_;
    // Declared outside the locked block on purpose: after the swap it holds the old snapshot, and
    // it is destroyed only once the lock has been released. A reader still holding that snapshot
    // keeps it alive.
    std::shared_ptr<const Snapshot> published = std::move(snap);
    {
        std::lock_guard lock(snapshotLock_);
        snapshot_.swap(published);
    }
    // The old snapshot is let go outside the lock.
    generation_.fetch_add(1);
}

// Finds the row by name, or -1 for a nil or unlisted name. The result holds only until the next
// updateKeys.
int SequenceListController::rowOf(const PlString& name) const {
    if (name.isNil()) return -1;
    const auto it = std::find(sortedKeys_.begin(), sortedKeys_.end(), name.str());
    return it == sortedKeys_.end() ? -1 : static_cast<int>(it - sortedKeys_.begin());
}

void SequenceListController::setCurrentSequence(const PlString& name) {
    int row = rowOf(name);
    // The name can be in the dictionary but not yet in sortedKeys_, when it was added since the
    // last sort. Re-sort once and look again.
    if (row < 0 && !name.isNil() && !data_.isNil() && data_.containsKey(name)) {
        updateSequences();
        row = rowOf(name);
    }
    // An unknown name changes nothing: the current row and the menu titles stay as they were.
    if (row < 0) return;
    if (row != currentRow_) {
        currentRow_ = row;
        publish();
        if (reload_) reload_();
    }
    setSequenceNameInMenus(name);
}

PlDictionary SequenceListController::sequenceSettingsFor(const PlString& name) const {
    if (data_.isNil() || name.isNil()) return {};
    return data_.dictionaryForKey(name);
}

PlString SequenceListController::nameOfSelectedSequence() const { return sequenceNameAtIndex(selectedRow_); }

// Any index out of range gives nil, including the -1 that stands for no selection, so
// nameOfSelectedSequence needs no check of its own.
PlString SequenceListController::sequenceNameAtIndex(int index) const {
    if (index < 0 || index >= numberOfSequences()) return {};
    return PlString(sortedKeys_[static_cast<std::size_t>(index)]);
}

PlArray SequenceListController::sortedListOfSequences() const {
    PlArray out = PlArray::mutableArray();
    for (const std::string& name : sortedKeys_) out.addObject(PlString(name));
    return out;
}

bool SequenceListController::isAlias(const PlString& name) const {
    const PlDictionary settings = sequenceSettingsFor(name);
    if (settings.isNil()) return false;
    const PlString alias = settings.stringForKey("AliasFor");
    return !alias.isNil() && alias.length() > 0;
}

// ---- Play thread ----------------------------------------------------------------

PlString SequenceListController::sequenceForTime(std::int32_t t) {
    std::shared_ptr<const Snapshot> snap;
    {
        std::lock_guard lock(snapshotLock_);
        // Copying the pointer keeps these rows alive for the whole search, even if the main thread
        // publishes a newer snapshot meanwhile.
        snap = snapshot_;
    }
    const std::vector<Row>& rows = snap->rows;
    // With begins 100 and ends 200, time 199 is inside and 200 is not, so a sequence beginning at
    // 200 takes over without overlap.
    auto holds = [t](const Row& r) { return r.active && r.begins <= t && t < r.ends; };
    const std::size_t next = static_cast<std::size_t>(snap->currentRow + 1);
    // Where sequences overlap, this prefers the following row to an earlier one that also holds
    // the time. There is no wrap: after the last row, next equals the size and the scan below
    // decides.
    if (snap->currentRow >= 0 && next < rows.size() && holds(rows[next])) return PlString(rows[next].name);
    const Row* ahead = nullptr;
    std::int32_t nearest = INT_MAX;
    for (const Row& r : rows) {
        if (!r.active) continue;
        if (holds(r)) return PlString(r.name);
        // The nearest begin wins whether or not it preloads; a nearest row without preload clears
        // ahead. At t = 100, with B beginning at 200 without preload and A at 300 with it, the
        // answer is nil, not A. On equal begins the first row stays.
        if (r.begins > t && r.begins < nearest) {
            nearest = r.begins;
            ahead = r.preload ? &r : nullptr;
        }
    }
    return ahead ? PlString(ahead->name) : PlString();
}

// ---- Operator actions -------------------------------------------------------------

PlString SequenceListController::firstFreeName(const std::string& base, const char* format) const {
    for (int n = 1;; ++n) {
        const PlString name(base + platform::PlFormat(format, n));
        if (data_.isNil() || !data_.containsKey(name)) return name;
    }
}

// The target may add the sequence to the dictionary while switching, so the rows are rebuilt
// before the current one is marked. The name is read back from the target instead of assuming the
// request was granted. Without a target nothing happens.
void SequenceListController::makeCurrent(const PlString& name) {
    if (!target_) return;
    target_->setCurrentSequenceAndScenes(name);
    updateSequences();
    setCurrentSequence(target_->currentSequence());
}

// Writes no settings to data_ itself; the new name goes to the target through makeCurrent.
void SequenceListController::addNewSequence() {
    const PlString name = firstFreeName("Untitled Sequence", " %d");
    updateSequences();
    makeCurrent(name);
    if (target_) target_->sequencesEdited();
}

// The alias starts with a copy of the source's settings, times and flags included, so writing
// "AliasFor" leaves the source untouched.
void SequenceListController::makeAliasOfSequence(const PlString& name) {
    if (name.isNil() || data_.isNil()) return;
    const PlDictionary settings = data_.dictionaryForKey(name);
    const PlString aliasName = firstFreeName(name.str(), " (%d)");
    const PlDictionary copy =
        settings.isNil() ? PlDictionary::mutableDictionary() : PlDictionary::cast(settings.mutableCopy());
    const PlString root = copy.stringForKey("AliasFor");
    // A copied alias already names its root and keeps it, so chains never form. An alias of "Song"
    // is "Song (1)"; an alias of that is "Song (1) (1)", still with "Song" as its root.
    if (root.isNil() || root.length() == 0) copy.setObject(name, "AliasFor");
    data_.setObject(copy, aliasName);
    updateSequences();
    makeCurrent(aliasName);
    if (target_) target_->sequencesEdited();
}

void SequenceListController::deleteSequence() {
    const PlString name = nameOfSelectedSequence();
    if (name.isNil() || data_.isNil()) return;
    const int answer = RunAlert("Deleting Sequence...", platform::PlFormat("Delete Sequence '%s'?", name.str()),
                                {"Delete", "Cancel"});
    // Only button 0 deletes; any other answer leaves everything as it was.
    if (answer != 0) return;
    removeSequence(name);
}

// removeSequence and restoreSequence each record the other through this, which is what makes undo
// and redo alternate.
void SequenceListController::registerUndo(std::function<void()> step) {
    platform::UndoManager* um = target_ ? target_->undoManager() : nullptr;
    if (!um) return;
    // The steps capture this, and the undo manager can outlive the list. alive_ expires with the
    // list, and the step then does nothing.
    std::weak_ptr<bool> alive = alive_;
    um->registerUndo(this, [alive, step = std::move(step)] {
        if (!alive.expired()) step();
    });
}

// Does the deletion without asking, so that redo can call it directly. All that undo needs is
// gathered before the fixtures and the dictionary lose it.
void SequenceListController::removeSequence(const PlString& name) {
    if (data_.isNil() || !data_.containsKey(name)) return;
    platform::PlLog(platform::PlLogLevel::Info, "delete " + name.str());
    Deleted deleted;
    deleted.name = name.str();
    deleted.settings = data_.objectForKey(name);
    deleted.previousCurrent = target_ ? target_->currentSequence() : PlString();
    if (target_) deleted.wasStartup = Same(target_->startupSequence(), name);
    // An alias plays its root's cue lists: the fixtures keep them.
    if (!isAlias(name))
        for (SequenceListFixture* f : fixtures_) {
            // Must come before deleteSequence on the same fixture. The lists are stored in fixture
            // order, which restoreSequence relies on; for an alias the vector stays empty.
            deleted.cueLists.push_back(f->cueListsOfSequence(name));
            f->deleteSequence(name);
        }
    data_.removeObjectForKey(name);
    // Its aliases stay, still naming it: they are the operator's own
    // sequences, and undo brings their root back.
    selectedRow_ = -1;
    updateSequences();
    // After any deletion the earliest sequence becomes current, even if the deleted one was not;
    // previousCurrent lets undo go back.
    const PlString first = sequenceNameAtIndex(0);
    // With no sequence left, the target is asked for one of this name, and the name is recorded so
    // that undo can take it out again.
    if (first.isNil()) deleted.madeInstead = "Untitled Sequence";
    makeCurrent(first.isNil() ? PlString(deleted.madeInstead) : first);
    // makeCurrent titled the menus for the current sequence. They belong to the selection, which
    // was cleared above.
    setSequenceNameInMenus(nameOfSelectedSequence());
    registerUndo([this, deleted] { restoreSequence(deleted); });
    // The step is named only for a fresh deletion, not when this runs as part of an undo or redo.
    if (platform::UndoManager* um = target_ ? target_->undoManager() : nullptr)
        if (!um->isUndoing() && !um->isRedoing()) um->setActionName("Delete Sequence");
    if (target_) target_->sequencesEdited();
}

// Reverses removeSequence: the settings go back first, then the cue lists, then the rows are
// rebuilt, so that the switch and the selection can find the name.
void SequenceListController::restoreSequence(const Deleted& deleted) {
    if (data_.isNil()) return;
    const PlString name(deleted.name);
    platform::PlLog(platform::PlLogLevel::Info, "undo delete " + deleted.name);
    // The empty sequence the deletion put in when none was left goes again;
    // whatever was done in it since has been undone before this step.
    if (!deleted.madeInstead.empty() && deleted.madeInstead != deleted.name) {
        const PlString made(deleted.madeInstead);
        for (SequenceListFixture* f : fixtures_) f->deleteSequence(made);
        data_.removeObjectForKey(made);
    }
    data_.setObject(deleted.settings, name);
    // Lists and fixtures are paired by position. A deleted alias has no lists, so n is 0 and no
    // fixture is touched.
    const std::size_t n = std::min(deleted.cueLists.size(), fixtures_.size());
    for (std::size_t i = 0; i < n; ++i) fixtures_[i]->restoreSequence(name, deleted.cueLists[i]);
    updateSequences();
    if (deleted.wasStartup && target_) target_->setStartupSequence(name);
    // The sequence that was current before the deletion becomes current again, while the restored
    // one becomes the selected row.
    makeCurrent(deleted.previousCurrent.isNil() ? name : deleted.previousCurrent);
    selectRow(rowOf(name));
    registerUndo([this, name] { removeSequence(name); });
    if (target_) target_->sequencesEdited();
}

// Refuses an empty, unchanged or already used new name and an unknown old one, by returning the
// old name. The sorted rows still hold the old name on return, so the caller must run
// updateSequences, as setObjectValue does.
PlString SequenceListController::renameSequence(const PlString& oldName, const PlString& newName) {
    if (newName.isNil() || newName.length() == 0 || Same(oldName, newName) || data_.isNil() ||
        data_.containsKey(newName) || oldName.isNil() || !data_.containsKey(oldName))
        return oldName;
    platform::PlLog(platform::PlLogLevel::Info,
                    "Renaming Sequence '" + oldName.str() + "' to '" + newName.str() + "'");
    // Must be asked before the settings move: afterwards the old name has none, and isAlias would
    // answer false.
    const bool alias = isAlias(oldName);
    if (!alias)
        for (SequenceListFixture* f : fixtures_) f->renameSequence(oldName, newName);
    data_.setObject(data_.objectForKey(oldName), newName);
    data_.removeObjectForKey(oldName);
    if (!alias)
        for (const std::string& other : data_.keys()) {
            // Aliases refer to their root by name, so each one that names the old root is pointed
            // at the new name.
            const PlDictionary settings = data_.dictionaryForKey(other);
            if (!settings.isNil() && Same(settings.stringForKey("AliasFor"), oldName))
                settings.setObject(newName, "AliasFor");
        }
    // Told last, when the dictionary and the fixtures already answer to the new name.
    if (target_) {
        target_->renameSequence(oldName, newName);
        target_->sequencesEdited();
    }
    return newName;
}

void SequenceListController::menuAction(int tag) {
    const PlString selected = nameOfSelectedSequence();
    switch (tag) {
    case 5:
        if (target_ && !selected.isNil()) target_->setStartupSequence(selected);
        break;
    case 6: deleteSequence(); break;
    case 11: makeAliasOfSequence(selected); break;
    default: break;
    }
}

// ---- Table --------------------------------------------------------------------------

bool SequenceListController::hasCell(int column, int row) const {
    if (column != kSeqColumnActive && column != kSeqColumnChase) return true;
    return !isAlias(sequenceNameAtIndex(row));
}

PlObject SequenceListController::objectValue(int column, int row) const {
    const PlString name = sequenceNameAtIndex(row);
    if (name.isNil()) return {};
    const PlDictionary settings = sequenceSettingsFor(name);
    switch (column) {
    case kSeqColumnCurrent: return PlNumber::numberWithBool(row == currentRow_);
    case kSeqColumnActive:
    case kSeqColumnChase:
        if (!hasCell(column, row) || settings.isNil()) return {};
        return PlNumber::numberWithBool(settings.objectForKey(column == kSeqColumnActive ? "Active" : "Chase").boolValue());
    case kSeqColumnName: return name;
    case kSeqColumnBegins:
    case kSeqColumnEnds: {
        const TCVal tc = TimeOf(settings, column == kSeqColumnBegins ? "Begins" : "Ends");
        return TCValToUserString(tc);
    }
    default: return {};
    }
}

// Applies one cell edit. The edit may re-sort the rows, so the row number is turned into a name
// first and is not used for the selection afterwards.
void SequenceListController::setObjectValue(const PlObject& value, int column, int row) {
    const PlString name = sequenceNameAtIndex(row);
    if (name.isNil()) return;
    // Set only when the edited row is the selected one, so that editing another row leaves the
    // selection alone.
    PlString noted = row == selectedRow_ ? name : PlString();
    PlDictionary settings = sequenceSettingsFor(name);
    // The edits below write into the settings in place, so an immutable dictionary is first
    // replaced in data_ by a mutable copy. editBegin and editEnd fetch the settings anew and get
    // that copy.
    if (!settings.isNil() && !settings.isMutable()) {
        settings = PlDictionary::cast(settings.mutableCopy());
        data_.setObject(settings, name);
    }
    const bool isCurrent = target_ && Same(name, target_->currentSequence());
    switch (column) {
    case kSeqColumnCurrent:
        if (!isCurrent) makeCurrent(name);
        break;
    case kSeqColumnActive:
        if (settings.isNil() || !hasCell(column, row)) return;
        settings.setObject(PlNumber::numberWithBool(value.boolValue()), "Active");
        // publish is enough here: the rows are ordered by begin, so a flag cannot move them.
        publish();
        if (target_) target_->sequencesEdited();
        break;
    case kSeqColumnChase:
        if (settings.isNil() || !hasCell(column, row)) return;
        // Only 1 counts as on; any other number, such as a mixed state of -1, is stored as 0.
        settings.setObject(PlNumber::numberWithInt(value.intValue() == 1 ? 1 : 0), "Chase");
        // isCurrent is true only when there is a target, so none is checked for here.
        if (isCurrent) target_->calculateTimingRange(true);
        publish();
        if (target_) target_->sequencesEdited();
        break;
    case kSeqColumnName:
        // A value that is not a string becomes nil, which renameSequence refuses. The name it
        // returns is selected below, even if another row was selected before.
        if (target_) noted = renameSequence(name, value.isString() ? PlString::cast(value) : PlString());
        updateSequences();
        break;
    case kSeqColumnBegins:
    case kSeqColumnEnds:
        if (settings.isNil()) return;
        if (column == kSeqColumnBegins)
            editBegin(row, value.isString() ? PlString::cast(value) : PlString());
        else
            editEnd(row, value.isString() ? PlString::cast(value) : PlString());
        break;
    default: return;
    }
    // Looks the name up in the new order and retitles the menus, which matters after a rename.
    if (!noted.isNil()) selectRow(rowOf(noted));
}

// Moves the begin and, if the operator agrees, the end with it. Nothing is written until the alert
// has been answered.
void SequenceListController::editBegin(int row, const PlString& text) {
    const PlString name = sequenceNameAtIndex(row);
    const PlDictionary settings = sequenceSettingsFor(name);
    const TCVal b = text.isNil() ? kTCValInvalid : TCValFromUserString(text);
    const TCVal oldBegin = TimeOf(settings, "Begins");
    const TCVal oldEnd = TimeOf(settings, "Ends");
    // Unusable text and an unchanged begin both end here, before any question is put.
    if (!IsUsableTime(b) || b.tcInt == oldBegin.tcInt) return;
    // An end equal to the new begin still counts as after it. A missing end does not, and leads to
    // the two-button alert.
    const bool endAfter = TCValIsValid(oldEnd) && oldEnd.tcInt >= b.tcInt;
    const int answer =
        endAfter ? RunAlert("Adjusting 'Begin'", "Also Adjust 'End'?",
                            {"Also Adjust 'End'", "Leave 'End' the same", "Cancel"})
                 : RunAlert("Adjusting 'Begin'", "Warning: 'End' timecode is less than 'Begin' timecode.",
                            {"Also Adjust 'End'", "Cancel"});
    // Cancel has a different index in each alert. Answer 1 to the three-button one means leaving
    // the end alone, so only the begin is written.
    const bool cancel = endAfter ? answer == 2 : answer == 1;
    if (cancel) return;
    if (answer == 0) {
        const bool hadRange = TCValIsValid(oldBegin) && TCValIsValid(oldEnd) && oldBegin.tcInt < oldEnd.tcInt;
        // Keeps the length: a range of 100 to 160 seconds with its begin moved to 130 ends at 190.
        // Without a proper old range the sequence gets 60 seconds.
        double end = hadRange ? oldEnd.tcDouble + (b.tcDouble - oldBegin.tcDouble) : b.tcDouble + 60.0;
        end = std::max(end, b.tcDouble);
        // The end stays inside the day, however far the begin moved.
        const TCVal maxValid = MaxValidTCVal();
        // A range of 1000 seconds moved to begin at 86000 would end at 87000, past the 86400 of a
        // day, and is cut to the largest valid time.
        const TCVal e = end >= maxValid.tcDouble ? maxValid : TCValWithDouble(end);
        settings.setObject(TCvalToKey(e), "Ends");
    }
    settings.setObject(TCvalToKey(b), "Begins");
    // Both times are written by now, so the sort and the snapshot see the new range as a whole.
    updateSequences();
    if (target_ && Same(name, target_->currentSequence())) target_->calculateTimingRange(true);
    if (target_) target_->sequencesEdited();
}

// Unlike editBegin, this never moves the other end: an end before the begin is refused with an
// alert. An end equal to the begin is accepted, but such a range holds no time, because the end is
// exclusive.
void SequenceListController::editEnd(int row, const PlString& text) {
    const PlString name = sequenceNameAtIndex(row);
    const PlDictionary settings = sequenceSettingsFor(name);
    const TCVal e = text.isNil() ? kTCValInvalid : TCValFromUserString(text);
    if (!IsUsableTime(e)) return;
    const TCVal begins = TimeOf(settings, "Begins");
    if (TCValIsValid(begins) && e.tcInt < begins.tcInt) {
        RunAlert("Cannot Adjust 'End' Timecode", "Warning: 'End' timecode less than 'Begin' timecode", {"OK"});
        return;
    }
    settings.setObject(TCvalToKey(e), "Ends");
    updateSequences();
    if (target_ && Same(name, target_->currentSequence())) target_->calculateTimingRange(true);
    if (target_) target_->sequencesEdited();
}

PlString SequenceListController::toolTip(int column, int row) const {
    switch (column) {
    case kSeqColumnCurrent:
        return "If selected, this is the current sequence.  The current sequence is active in the timeline, and "
               "is always highlighted with a brighter highlight.  If you edit a sequence other than the current "
               "sequence, it will have a somewhat darker highlight.";
    case kSeqColumnActive:
        return "If selected, this sequence can become the current sequence when leaving another Sequence via Chase";
    case kSeqColumnChase:
        return "Chase.  When timecode leaves this sequence, automatically jump to the next sequence which has "
               "'Active' selected";
    case kSeqColumnName: {
        const PlString name = sequenceNameAtIndex(row);
        // Only an alias has a tip on its name; isAlias has also made sure that "AliasFor" is there
        // to be read.
        if (!isAlias(name)) return {};
        return PlString("\"" + name.str() + "\" is a child of \"" +
                        sequenceSettingsFor(name).stringForKey("AliasFor").str() + "\"");
    }
    case kSeqColumnBegins: return "Start Timecode";
    case kSeqColumnEnds: return "End Timecode";
    default: return {};
    }
}

bool SequenceListController::shouldSelectRow(int row, int clickedColumn) {
    if (clickedColumn == kSeqColumnCurrent && row >= 0 && row < numberOfSequences() && row != currentRow_)
        makeCurrent(sequenceNameAtIndex(row));
    return true;
}

// A row out of range, such as the -1 from a failed rowOf, clears the selection, which also
// disables the three menu items.
void SequenceListController::selectRow(int row) {
    selectedRow_ = row >= 0 && row < numberOfSequences() ? row : -1;
    setSequenceNameInMenus(nameOfSelectedSequence());
    if (reload_) reload_();
}

// ---- Menus -----------------------------------------------------------------------------

void SequenceListController::setSequenceNameInMenus(const PlString& name) {
    const bool named = !name.isNil();
    // Only ever switched on here: a nil name disables the items but leaves a visible menu visible.
    if (named) menu_.visible = true;
    // Read from the target at each retitling, so a change of scene mode shows only after the next
    // call. Without a target, as in the constructor, the submenu is enabled.
    menu_.submenuEnabled = !(target_ && target_->isInSceneMode());
    const std::string n = named ? name.str() : std::string();
    // The tags must match the cases in menuAction. For a sequence named Intro the titles read
    // "Load 'Intro' at Startup", "Delete 'Intro'" and "Add Child of 'Intro'".
    menu_.items[0] = {named ? "Load '" + n + "' at Startup" : "Load at Startup", 5, named};
    menu_.items[1] = {named ? "Delete '" + n + "'" : "Delete", 6, named};
    menu_.items[2] = {named ? "Add Child of '" + n + "'" : "Add Child of Sequence", 11, named};
    if (menusChanged_) menusChanged_();
}
