#pragma once

// The sequence list: one row per sequence of the show's "ShowTimes"
// dictionary, in the order of their start times. The operator makes a
// sequence current, switches its Active and Chase flags, renames it, edits
// its begin and end, and adds, aliases and deletes sequences. Switching the
// current sequence itself is the main controller's work; the list asks it
// through its target.
//
// Everything runs on the main thread except sequenceForTime, which the play
// thread calls when timecode leaves the chase window. It never touches the
// show data: after every change the main thread publishes an immutable
// snapshot of the rows, and the play thread reads the latest one.

#include "app/PxOServices.h"
#include "platform/foundation/Foundation.h"
#include "platform/undo/UndoManager.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What the list asks of the main controller.
class SequenceListTarget {
public:
    virtual ~SequenceListTarget() = default;
    virtual void setCurrentSequenceAndScenes(const platform::PlString& name) = 0;
    virtual platform::PlString currentSequence() = 0;
    // The list has moved the settings already; the controller follows.
    virtual void renameSequence(const platform::PlString& oldName, const platform::PlString& newName) = 0;
    virtual void calculateTimingRange(bool maximize) = 0;
    virtual bool isInSceneMode() = 0;
    // The sequences were edited: the show needs saving.
    virtual void sequencesEdited() {}
    // The menu command that loads the selected sequence at start-up.
    virtual void setStartupSequence(const platform::PlString& /*name*/) {}
    // The sequence loaded at start-up, or nil.
    virtual platform::PlString startupSequence() { return {}; }
    // Where the list records the steps that undo takes back (a deletion);
    // null: the show has none, and nothing is recorded.
    virtual platform::UndoManager* undoManager() { return nullptr; }
};

// What the list tells each fixture of renames and deletions (their cue lists).
class SequenceListFixture {
public:
    virtual ~SequenceListFixture() = default;
    virtual void renameSequence(const platform::PlString& oldName, const platform::PlString& newName) = 0;
    virtual void deleteSequence(const platform::PlString& name) = 0;
    // The cue lists of the sequence, in a form only restoreSequence reads;
    // taken before a deletion so that undo can put them back.
    virtual platform::PlDictionary cueListsOfSequence(const platform::PlString& /*name*/) { return {}; }
    virtual void restoreSequence(const platform::PlString& /*name*/, const platform::PlDictionary& /*lists*/) {}
};

// The table's columns, by position.
enum SequenceListColumn : int {
    kSeqColumnCurrent = 0,
    kSeqColumnActive = 1,
    kSeqColumnChase = 2,
    kSeqColumnName = 3,
    kSeqColumnBegins = 4,
    kSeqColumnEnds = 5,
    kSeqColumnCount = 6,
};

// The sequence menu as the list sets it: visibility, enabling and the three
// items it retitles (tags 5, 6 and 11).
struct SequenceMenuState {
    bool visible = false;
    bool submenuEnabled = true;
    struct Item {
        std::string title;
        int tag = 0;
        bool enabled = false;
    };
    Item items[3];
};

class SequenceListController final : public SequenceListControllerService {
public:
    SequenceListController();
    ~SequenceListController() override;
    SequenceListController(const SequenceListController&) = delete;
    SequenceListController& operator=(const SequenceListController&) = delete;

    // ---- From the main controller (main thread) --------------------------
    void setTarget(SequenceListTarget* target) { target_ = target; }
    void setFixtures(std::vector<SequenceListFixture*> fixtures) { fixtures_ = std::move(fixtures); }
    // The show data's own "ShowTimes" dictionary (not a copy); re-sorts.
    void setData(const platform::PlDictionary& data) override;
    // Marks the name's row as current and retitles the menus for it.
    void setCurrentSequence(const platform::PlString& name) override;
    platform::PlDictionary sequenceSettingsFor(const platform::PlString& name) const;
    platform::PlString nameOfSelectedSequence() const;
    platform::PlString sequenceNameAtIndex(int index) const;
    platform::PlArray sortedListOfSequences() const;
    int numberOfSequences() const { return static_cast<int>(sortedKeys_.size()); }
    int currentRow() const { return currentRow_; }

    // ---- Play thread -------------------------------------------------------
    // The sequence holding the packed time (begin inclusive, end exclusive),
    // trying the row after the current one first; else the nearest Active
    // sequence ahead when it preloads; else nil.
    platform::PlString sequenceForTime(std::int32_t packedTime) override;
    // How many snapshots were published (tests watch it).
    std::uint64_t snapshotGeneration() const { return generation_.load(); }

    // ---- Operator actions ---------------------------------------------------
    void addNewSequence();
    // Asks, then deletes the selected sequence; undo brings it back with its
    // cue lists. Its aliases stay (pointing at the name still).
    void deleteSequence();
    // An alias of the named sequence (an alias of an alias points at the root).
    void makeAliasOfSequence(const platform::PlString& name);
    // The name in use afterwards.
    platform::PlString renameSequence(const platform::PlString& oldName, const platform::PlString& newName);
    // The sequence menu's command for a tag (5 load at start-up, 6 delete,
    // 11 add a child of the selected sequence).
    void menuAction(int tag) override;

    // ---- Table data source and delegate --------------------------------------
    // Column 0 a bool, 1 and 2 bools (nil for an alias), 3 the name, 4 and 5
    // timecode text.
    platform::PlObject objectValue(int column, int row) const;
    void setObjectValue(const platform::PlObject& value, int column, int row);
    // Whether the row shows a check box in the column (not the alias's flags).
    bool hasCell(int column, int row) const;
    platform::PlString toolTip(int column, int row) const;
    // Always allowed; a click in column 0 makes the row's sequence current.
    bool shouldSelectRow(int row, int clickedColumn);
    // The table's selection (-1 for none); the view keeps it in step.
    int selectedRow() const { return selectedRow_; }
    void selectRow(int row);

    // ---- Menus -------------------------------------------------------------------
    void setSequenceNameInMenus(const platform::PlString& name);
    const SequenceMenuState& menuState() const { return menu_; }
    // Called after every retitling (the window's sequence menu follows).
    void setMenusChangedHandler(std::function<void()> changed) { menusChanged_ = std::move(changed); }

    // Called after every change of the rows or their order (the table view
    // reloads). Idle in the program until the main window holds the table.
    void setReloadHandler(std::function<void()> reload) { reload_ = std::move(reload); }

private:
    struct Row {
        std::string name;
        std::int32_t begins = 0;
        std::int32_t ends = 0;
        bool active = false;
        bool preload = false;
    };
    struct Snapshot {
        std::vector<Row> rows;
        int currentRow = -1;
    };

    // What a deletion took, for undo.
    struct Deleted {
        std::string name;
        platform::PlObject settings;
        std::vector<platform::PlDictionary> cueLists; // one per fixtures_ entry
        platform::PlString previousCurrent;
        bool wasStartup = false;
        // The sequence made current because none was left, or empty.
        std::string madeInstead;
    };
    void removeSequence(const platform::PlString& name);
    void restoreSequence(const Deleted& deleted);
    void registerUndo(std::function<void()> step);

    bool isAlias(const platform::PlString& name) const;
    platform::PlString firstFreeName(const std::string& base, const char* format) const;
    void updateKeys();
    void updateSequences();
    void publish();
    void editBegin(int row, const platform::PlString& text);
    void editEnd(int row, const platform::PlString& text);
    void makeCurrent(const platform::PlString& name);
    int rowOf(const platform::PlString& name) const;

    platform::PlDictionary data_;
    std::vector<std::string> sortedKeys_;
    std::vector<SequenceListFixture*> fixtures_;
    SequenceListTarget* target_ = nullptr;
    int currentRow_ = -1;
    int selectedRow_ = -1;
    SequenceMenuState menu_;
    std::function<void()> reload_;
    std::function<void()> menusChanged_;
    // Lets a recorded undo step find out that the list has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // The latest snapshot. Only the pointer swap and copy happen under the
    // lock (a reference count step): the play thread never waits on an edit.
    mutable std::mutex snapshotLock_;
    std::shared_ptr<const Snapshot> snapshot_;
    std::atomic<std::uint64_t> generation_{0};
};
