#pragma once

// A task queue of three-word entries: posting never blocks and is safe from
// any thread; a reader takes entries in order, waiting up to a time-out.

#include "platform/queues/TaskQueue.h"

#include <cstddef>
#include <cstdint>

struct SbQueueEntry {
    uintptr_t w1 = 0;
    uintptr_t w2 = 0;
    uintptr_t w3 = 0;
};

class SbTaskQueue {
public:
    static SbTaskQueue* Create();
    // Entries still queued are dropped and the copies they own are freed.
    // Queues of a running program live until it ends; nothing may post to a
    // deleted queue.
    static void Delete(SbTaskQueue* queue);

    // False only when the entry could not be queued.
    bool Notify(const SbQueueEntry& entry);
    // Waits at most timeoutMs (0: do not wait); false on time-out. The wait
    // follows the installed clock.
    bool Wait(SbQueueEntry& entry, int timeoutMs);
    size_t Count() const;

    platform::TaskQueue& Platform() { return mQueue; }

private:
    SbTaskQueue() = default;
    ~SbTaskQueue() = default;
    platform::TaskQueue mQueue;
};

// Frees what an entry owns (a message copy, a blob record, a data block).
void SbFreeQueueEntry(const SbQueueEntry& entry);
