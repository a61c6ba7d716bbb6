#pragma once

// A critical region of the multiprocessing services: a lock its holder may
// enter again (each enter matched by an exit), entered with a time-out.

#include "platform/queues/MPErrors.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/RecursiveLock.h"

#include <atomic>

namespace platform {

class CriticalRegion {
public:
    // noErr, kMPTimeoutErr (also at once for kDurationImmediate when another
    // thread holds it) or kMPDeletedErr. Waits in real time.
    OSStatus Enter(Duration timeout);
    // kMPInvalidIDErr when the calling thread is not inside the region.
    OSStatus Exit();
    bool IsHeldByCurrentThread() const { return lock_.IsHeldByCurrentThread(); }

    void Delete() { deleted_.store(true); }
    bool IsDeleted() const { return deleted_.load(); }

private:
    RecursiveLock lock_;
    std::atomic<bool> deleted_{false};
};

// The services' calls. Regions live until the process ends, like queues.
using MPCriticalRegionID = CriticalRegion*;

OSStatus MPCreateCriticalRegion(MPCriticalRegionID* region);
OSStatus MPDeleteCriticalRegion(MPCriticalRegionID region);
OSStatus MPEnterCriticalRegion(MPCriticalRegionID region, Duration timeout);
OSStatus MPExitCriticalRegion(MPCriticalRegionID region);

} // namespace platform
