#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "showdata/VBlob.h"

// The blob queue that other threads may push to: its table of 50 IDs and its
// pushes are serialised by one process-wide region.
class SbPBlobQueue {
public:
    static constexpr int kMaxQueues = 50;

    SbPBlobQueue();
    ~SbPBlobQueue();
    SbPBlobQueue(const SbPBlobQueue&) = delete;
    SbPBlobQueue& operator=(const SbPBlobQueue&) = delete;

    static void Push(uint32_t queueID, const TRef<VBlob*>& blob);
    void Push(const TRef<VBlob*>& blob);

    uint32_t GetQueueID() const { return queueID; }
    // The front blob, taken off the queue under the region; null when empty.
    TRef<VBlob*> PopFront();

    std::deque<TRef<VBlob*>> blobs;
    uint32_t queueID = 0;

private:
    static std::mutex& Region();
    static SbPBlobQueue* sBlobQueues[kMaxQueues];
    static bool sDoSetup;
};
