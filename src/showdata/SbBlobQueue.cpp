#include "showdata/SbBlobQueue.h"

SbBlobQueue* SbBlobQueue::sBlobQueues[SbBlobQueue::kMaxQueues];
bool SbBlobQueue::sDoSetup = true;

SbBlobQueue::SbBlobQueue() {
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

SbBlobQueue::~SbBlobQueue() {
    if (queueID >= 1 && queueID <= kMaxQueues && sBlobQueues[queueID - 1] == this)
        sBlobQueues[queueID - 1] = nullptr;
}

void SbBlobQueue::PushOntoQueue(uint32_t id, const TRef<VBlob*>& blob) {
    if (sDoSetup || id < 1 || id > kMaxQueues) return;
    if (SbBlobQueue* q = sBlobQueues[id - 1]) q->blobs.push_back(blob);
}

TRef<VBlob*> SbBlobQueue::PopFront() {
    if (blobs.empty()) return TRef<VBlob*>();
    TRef<VBlob*> front = blobs.front();
    blobs.pop_front();
    return front;
}
