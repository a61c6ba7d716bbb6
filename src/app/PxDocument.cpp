#include "app/PxDocument.h"

#include "platform/foundation/PlNotificationCenter.h"

namespace {
constexpr std::size_t kLevelsOfUndo = 1000;
} // namespace

PxDocument::PxDocument() : undoManager_(platform::PlMake<PxUndoManager>()) {
    undoManager_->enableUndoTaskCoalescing();
    undoManager_->setLevelsOfUndo(kLevelsOfUndo);
}

PxDocument::~PxDocument() {
    if (registered_) platform::PlNotificationCenter::defaultCenter().removeObserver(this);
}

void PxDocument::registerForUndoGrouping() {
    if (registered_) return;
    registered_ = true;
    platform::PlNotificationCenter::defaultCenter().addObserver(
        this, platform::NSUndoManagerDidOpenUndoGroupNotification, platform::PlObject(),
        [this](const platform::PlNotification& n) { beginUndoGroup(n); });
    isManualChange_ = false;
}

void PxDocument::beginUndoGroup(const platform::PlNotification&) {
    if (undoManager_->groupingLevel() == 1) isManualChange_ = false;
}

void PxDocument::updateChangeCount(NSDocumentChangeType change) {
    const bool manual = isManualChange_;
    isManualChange_ = false;
    const int kind = change & ~NSChangeDiscardable;
    if (kind == NSChangeDone && manual && undoManager_->groupingLevel() == 1) return;
    switch (kind) {
    case NSChangeDone:
    case NSChangeRedone:
        ++changeCount_;
        break;
    case NSChangeUndone:
        --changeCount_;
        break;
    case NSChangeCleared:
        changeCount_ = 0;
        break;
    default:
        break;
    }
}
