#include "showdata/SbPBlobQueue.h"

SbPBlobQueue* SbPBlobQueue::sBlobQueues[SbPBlobQueue::kMaxQueues];
bool SbPBlobQueue::sDoSetup = true;

std::mutex& SbPBlobQueue::Region() {
    static std::mutex sBlobQueueCriticalID;
    return sBlobQueueCriticalID;
}

SbPBlobQueue::SbPBlobQueue() {
    std::lock_guard lock(Region());
    if (sDoSetup) {
        for (auto& slot : sBlobQueues) slot = nullptr;
        sDoSetup = false;
    }
    for (int i = 0; i < kMaxQueues; ++i) {
        if (!sBlobQueues[i]) {
            sBlobQueues[i] = this;
            queueID = static_cast<uint32_t>(i + 1);
            return;
        }
    }
}

SbPBlobQueue::~SbPBlobQueue() {
    std::lock_guard lock(Region());
    if (queueID >= 1 && queueID <= kMaxQueues && sBlobQueues[queueID - 1] == this)
        sBlobQueues[queueID - 1] = nullptr;
    blobs.clear();
}

void SbPBlobQueue::Push(uint32_t id, const TRef<VBlob*>& blob) {
    std::lock_guard lock(Region());
    if (sDoSetup || id < 1 || id > kMaxQueues) return;
    if (SbPBlobQueue* q = sBlobQueues[id - 1]) q->blobs.push_back(blob);
}

void SbPBlobQueue::Push(const TRef<VBlob*>& blob) {
    std::lock_guard lock(Region());
    blobs.push_back(blob);
}

TRef<VBlob*> SbPBlobQueue::PopFront() {
    std::lock_guard lock(Region());
    if (blobs.empty()) return TRef<VBlob*>();
    TRef<VBlob*> front = blobs.front();
    blobs.pop_front();
    return front;
}
