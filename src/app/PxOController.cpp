// The main controller's construction, its neighbours and its fixture lists.

#include "app/PxOController.h"

#include "app/document/PxDocument.h"
#include "app/document/ShowFileReadAhead.h"
#include "app/playback/PxFixtureRunner.h"
#include "app/playback/PxFixtureUndo.h"
#include "app/playback/PxFramePool.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/FixtureServices.h"

#include "platform/runloop/MainThread.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<PxOController*> sInstance{nullptr};
} // namespace

PxOController::PxOController() : performOnMainThread_(platform::PerformOnMainThread) {
    platform::MPCreateQueue(&playthreadQueue);
}

PxOController::~PxOController() {
    stopPlaythread();
    // A retry of the settings write must not fire into a controller that is gone.
    if (mirrorRetry_) mirrorRetry_->Invalidate();
    // Nor may the update timer or its wake.
    if (updateTimer) updateTimer->Invalidate();
    if (updateWake_) updateWake_->Invalidate();
    if (uninstallInputWake_) uninstallInputWake_();
    UninstallDocumentFixtureUndo(this);
    if (fixtureHost_ && InstalledFixtureServices().controller == fixtureHost_.get()) {
        FixtureServices none = InstalledFixtureServices();
        none.controller = nullptr;
        InstallFixtureServices(none);
    }
    PxOController* self = this;
    sInstance.compare_exchange_strong(self, nullptr);
    // Requests posted after this controller is gone must not reach it.
    if (notificationObserved_) platform::PlNotificationCenter::defaultCenter().removeObserver(this);
}

PxOController* PxOController::instance() {
    return sInstance.load();
}

void PxOController::setInstance(PxOController* controller) {
    sInstance.store(controller);
}

void PxOController::installServices(const PxOServices& services) {
    services_ = services;
    isPlaying = services_.tcInput ? services_.tcInput->getPlayPtr() : nullptr;
}

void PxOController::setMainThreadPerformer(std::function<void(std::function<void()>)> perform) {
    performOnMainThread_ = perform ? std::move(perform) : platform::PerformOnMainThread;
}

void PxOController::setFixtures(std::vector<FixtureCellService*> newFixtures,
                                std::vector<FixtureCellService*> newRootFixtures) {
    {
        std::lock_guard lock(playthreadLock);
        fixtures = std::move(newFixtures);
        rootFixtures = std::move(newRootFixtures);
        backupRoots_.clear();
        for (FixtureCellService* root : rootFixtures)
            if (root->namesBackups()) backupRoots_.push_back(root);
        // The frame's groups are made anew from the new list.
        frameGroups_.made = false;
        standingFrame_.made = false;
    }
    // A play thread that waits idle for its queue takes the new fixtures at
    // once rather than at the end of its wait (an entry of no meaning to it).
    if (playthreadQueue) playthreadQueue->Notify(0, 0, 0);
}
