#pragma once

// A first-in first-out queue of three-word entries between threads. Posting
// never blocks and is safe from any thread; a reader waits for the next entry
// with a time-out. The runtime's model, main-thread and communication queues
// and the play thread's queue are all of this kind.

#include "platform/queues/MPErrors.h"
#include "platform/runloop/Clock.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

class TaskQueue {
public:
    // Three pointer-sized words; what they mean is the poster's and reader's
    // business (the runtime keeps a kind in the top byte of the first).
    struct Entry {
        std::uintptr_t word1 = 0;
        std::uintptr_t word2 = 0;
        std::uintptr_t word3 = 0;
    };

    TaskQueue();
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // Appends the entry and wakes one waiting reader. kMPDeletedErr once the
    // queue is deleted, kMPInsufficientResourcesErr when memory ran out.
    OSStatus Notify(const Entry& entry);
    OSStatus Notify(std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3) {
        return Notify(Entry{word1, word2, word3});
    }

    // Takes the oldest entry, waiting at most `timeout` for one
    // (kDurationImmediate: not at all; kDurationForever: as long as it takes).
    // noErr, kMPTimeoutErr, or kMPDeletedErr when the queue is deleted before
    // or while waiting. The wait follows the installed clock (Clock::WaitStyle).
    OSStatus Wait(Entry* out, Duration timeout);
    bool TryTake(Entry* out) { return Wait(out, kDurationImmediate) == noErr; }

    std::size_t Count() const;
    // Readers blocked in Wait() now, so that a test can tell when the reader
    // has gone to wait.
    int Waiters() const;

    // Drops the entries, wakes every waiter with kMPDeletedErr and refuses
    // everything after. The object itself stays usable (every call answers
    // kMPDeletedErr), so late posters on other threads do no harm.
    void Delete();
    bool IsDeleted() const;

private:
    bool HasEntry() const { return count_ > 0 || deleted_; }
    OSStatus Take(Entry* out);
    void Grow();

    mutable std::mutex mu_;
    std::condition_variable cv_;
    // A ring buffer: taking an entry never frees memory, so the play thread
    // drains its queue without touching the heap.
    std::vector<Entry> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    int waiters_ = 0;
    bool deleted_ = false;
};

// The multiprocessing services' calls over TaskQueue. A queue made here lives
// until the process ends, so a call with a deleted queue's ID is answered
// (kMPDeletedErr) rather than crashing.
using MPQueueID = TaskQueue*;

OSStatus MPCreateQueue(MPQueueID* queue);
OSStatus MPDeleteQueue(MPQueueID queue);
OSStatus MPNotifyQueue(MPQueueID queue, void* param1, void* param2, void* param3);
// Any of the out-parameters may be null.
OSStatus MPWaitOnQueue(MPQueueID queue, void** param1, void** param2, void** param3, Duration timeout);

} // namespace platform
