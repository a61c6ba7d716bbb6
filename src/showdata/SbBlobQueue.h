#pragma once

#include <cstdint>
#include <deque>

#include "showdata/VBlob.h"

// A first-in first-out queue of blobs that a requester registers so that
// replies can reach it by a small numeric ID (1 to 50). The owner drains it
// itself; this one has no lock and belongs to one thread.
class SbBlobQueue {
public:
    static constexpr int kMaxQueues = 50;

    SbBlobQueue();
    ~SbBlobQueue();
    SbBlobQueue(const SbBlobQueue&) = delete;
    SbBlobQueue& operator=(const SbBlobQueue&) = delete;

    // Pushes to an ID that names no registered queue are dropped silently.
    static void PushOntoQueue(uint32_t queueID, const TRef<VBlob*>& blob);

    uint32_t GetQueueID() const { return queueID; }
    bool IsEmpty() const { return blobs.empty(); }
    size_t Count() const { return blobs.size(); }
    // The front blob, taken off the queue; a null reference when empty.
    TRef<VBlob*> PopFront();

    std::deque<TRef<VBlob*>> blobs;
    uint32_t queueID = 0;

private:
    static SbBlobQueue* sBlobQueues[kMaxQueues];
    static bool sDoSetup;
};
