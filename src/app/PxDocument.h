#pragma once

// The show document: here its undo manager and the edited state that undo
// groups and manual changes count.

#include "app/PxUndoManager.h"
#include "platform/foundation/Foundation.h"

// The kinds of change a document counts, as the platform numbers them.
enum NSDocumentChangeType {
    NSChangeDone = 0,
    NSChangeUndone = 1,
    NSChangeCleared = 2,
    NSChangeReadOtherContents = 3,
    NSChangeAutosaved = 4,
    NSChangeRedone = 5,
    NSChangeDiscardable = 256,
};

class PxDocument {
public:
    // Its undo manager coalesces tasks and keeps 1000 levels.
    PxDocument();
    ~PxDocument();
    PxDocument(const PxDocument&) = delete;
    PxDocument& operator=(const PxDocument&) = delete;

    PxUndoManager& undoManager() const { return *undoManager_; }

    // Follows the opening of undo groups of every undo manager (once).
    void registerForUndoGrouping();
    void beginUndoGroup(const platform::PlNotification& notification);
    // The next change counted inside the outermost undo group is the manual
    // change scene's and leaves the document as it was.
    void setIsManualChange(bool manual) { isManualChange_ = manual; }
    bool isManualChange() const { return isManualChange_; }

    void updateChangeCount(NSDocumentChangeType change);
    int changeCount() const { return changeCount_; }
    bool isDocumentEdited() const { return changeCount_ != 0; }

private:
    platform::PlRef<PxUndoManager> undoManager_;
    bool isManualChange_ = false;
    bool registered_ = false;
    int changeCount_ = 0;
};
