// The main controller's sequences: the current sequence and its start.

#include "app/PxOController.h"

#include <mutex>

void PxOController::setCurrentShowSeqName(const platform::PlString& name) {
    std::lock_guard lock(playthreadLock);
    currentShowSeqName_ = name;
}

platform::PlString PxOController::currentShowSeqName() {
    std::lock_guard lock(playthreadLock);
    return currentShowSeqName_;
}

void PxOController::goToStartOfSequence() {
    if (isInSceneMode.load()) return;
    std::lock_guard lock(playthreadLock);
    for (FixtureCellService* f : fixtures) {
        f->goToStartOfCueList();
        f->goToDefaultState();
    }
}

void PxOController::setCurrentSequenceAndScenes(const platform::PlString& name) {
    // Only the name so far: switching the fixtures' cue lists, the timing
    // range and the go-to the sequence's start come with the sequences.
    setCurrentShowSeqName(isInSceneMode.load() ? platform::PlString() : name);
}
