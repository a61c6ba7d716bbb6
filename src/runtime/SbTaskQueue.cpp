#include "runtime/SbTaskQueue.h"

#include "runtime/SbPGlue.h"

#include <cstdlib>

SbTaskQueue* SbTaskQueue::Create() {
    return new SbTaskQueue();
}

void SbTaskQueue::Delete(SbTaskQueue* queue) {
    if (queue == nullptr) return;
    SbQueueEntry e;
    while (queue->Wait(e, 0)) SbFreeQueueEntry(e);
    queue->mQueue.Delete();
    delete queue;
}

bool SbTaskQueue::Notify(const SbQueueEntry& entry) {
    return mQueue.Notify(entry.w1, entry.w2, entry.w3) == platform::noErr;
}

bool SbTaskQueue::Wait(SbQueueEntry& entry, int timeoutMs) {
    platform::TaskQueue::Entry e;
    if (mQueue.Wait(&e, timeoutMs < 0 ? 0 : timeoutMs) != platform::noErr) return false;
    entry = {e.word1, e.word2, e.word3};
    return true;
}

size_t SbTaskQueue::Count() const {
    return mQueue.Count();
}

void SbFreeQueueEntry(const SbQueueEntry& e) {
    if (SbQueueEntryIsQuit(e)) return;
    switch (SbQueueEntryKind(e.w1)) {
    case kQEntryMsg:
    case kQEntryBlob:
        std::free(reinterpret_cast<void*>(e.w2));
        break;
    case kQEntryData:
        std::free(reinterpret_cast<void*>(e.w3));
        break;
    default:
        break;
    }
}
