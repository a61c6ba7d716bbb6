// The edit lock: the main thread holds the play-thread lock while an editor
// changes what the play thread reads, so that each edit reaches the play
// thread whole.

#include "app/PxOController.h"

#include "app/document/PxDocument.h"
#include "app/playback/PxUndoManager.h"
#include "foundation/OvLog.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/runloop/MainThread.h"

#include <mutex>

namespace {

// The user default that holds the address the operator is asked to write to.
constexpr const char* kSupportEmailAddressKey = "SupportEmailAddress";

platform::PlString AbandonedEditText() {
    const platform::PlString address =
        platform::PlUserDefaults::standardUserDefaults()->stringForKey(kSupportEmailAddressKey);
    std::string text = "Pexa Helmar failed to complete editing of scene data.";
    if (!address.isNil() && address.length() > 0)
        text += std::string(" Please e-mail ") + address.UTF8String() + " about it.";
    else
        text += " Please report it to your support contact.";
    text += " Please Quit and Restart at your earliest convenience.";
    return platform::PlString(text);
}

} // namespace

void PxOController::prepareForApplyEdits() {
    if (!platform::IsMainThread()) return;
    playthreadLock.lock();
    const int holds = ++applyEditsLockedPlaythread;
    if (!isInSceneMode.load()) {
        prepareForApplyEdits(true, nullptr);
        editTime_ = safeReadPlayHeadTime();
        if (services_.fixtureTimeline) services_.fixtureTimeline->resetApplyEditsDataChanged();
        return;
    }
    DScenesViewControllerService* scenes = services_.sceneEditor;
    DScene* scene = scenes ? scenes->firstAndOnlySelectedSceneInTable() : nullptr;
    const bool autoApply = scenes && scenes->isAutoApplyingEdits();
    if (autoApply && scene) {
        // Edits made with auto-apply on start from what the selected scene holds.
        if (scenes->sceneUniqueID(scene) != scenes->lastRecalledSceneKey()) recallScene(scene, nullptr, 10);
        if (holds == 1) prepareForApplyEdits(autoApply, scene);
    } else {
        prepareForApplyEdits(autoApply, scene);
    }
}

void PxOController::prepareForApplyEdits(bool flag, DScene* scene) {
    std::lock_guard lock(playthreadLock);
    const bool sceneMode = isInSceneMode.load();
    for (FixtureCellService* f : fixtures) f->prepareForApplyEdits(flag, scene, sceneMode);
}

void PxOController::applyEdits(const platform::PlObject& sender) {
    sUpdateNow.store(true);
    wakeUpdateTimer();
    if (!platform::IsMainThread()) return;
    if (isInSceneMode.load()) {
        if (services_.sceneEditor)
            services_.sceneEditor->applyEdits(sender);
        else
            unlockPlaythreadApplyEdits(); // nobody else would let go of the holds
        return;
    }
    {
        std::lock_guard lock(playthreadLock);
        for (FixtureCellService* f : fixtures) f->keyframeApplyEditsDataChanged();
    }
    editTime_ = kTCValInvalid;
    if (services_.fixtureTimeline) services_.fixtureTimeline->resetApplyEditsDataChanged();
    unlockPlaythreadApplyEdits();
}

void PxOController::unlockPlaythreadApplyEdits() {
    const int holds = applyEditsLockedPlaythread.load();
    if (holds <= 0) {
        applyEditsLockedPlaythread.store(0);
        return;
    }
    // The holds are the main thread's; no other thread can let go of them.
    if (playthreadLock.HoldCount() < holds) {
        OvLogNoFlood(kOvLogError, "ERROR: edit-lock holds released by a thread that does not hold them");
        return;
    }
    // Zero before the last unlock: whoever takes the lock next reads no holds.
    applyEditsLockedPlaythread.store(0);
    for (int i = 0; i < holds; ++i) playthreadLock.unlock();
}

int PxOController::isPreparedForApplyEdits() {
    std::lock_guard lock(playthreadLock);
    return applyEditsLockedPlaythread.load();
}

void PxOController::sanityCheckPlaythreadLock() {
    if (applyEditsLockedPlaythread.load() <= 0) return;
    unlockPlaythreadApplyEdits();
    if (platform::RunLoop::Main().CurrentMode() != platform::kRunLoopDefaultMode) return;
    if (services_.alerts)
        services_.alerts->runCriticalAlert(platform::PlString("Error"), AbandonedEditText(),
                                           platform::PlString("OK"));
}

PxUndoManager* PxOController::undoManager() {
    if (!toDocument) return nullptr;
    if (!undoGroupingRegistered_) {
        undoGroupingRegistered_ = true;
        toDocument->registerForUndoGrouping();
    }
    return &toDocument->undoManager();
}

void PxOController::recordNSChangeDoneAndDiscardUndoBuffer() {
    if (PxUndoManager* um = undoManager()) um->removeAllActions();
    if (toDocument) toDocument->updateChangeCount(NSChangeDone);
}
