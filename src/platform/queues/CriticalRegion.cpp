#include "platform/queues/CriticalRegion.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace platform {

namespace {

struct RegionRegistry {
    std::mutex mu;
    std::vector<std::unique_ptr<CriticalRegion>> regions;
};

RegionRegistry& Registry() {
    static auto* registry = new RegionRegistry;
    return *registry;
}

} // namespace

OSStatus CriticalRegion::Enter(Duration timeout) {
    if (deleted_.load()) return kMPDeletedErr;
    bool entered = false;
    if (timeout == kDurationForever) {
        lock_.lock();
        entered = true;
    } else if (timeout == kDurationImmediate) {
        entered = lock_.tryLock();
    } else {
        entered = lock_.lockFor(std::chrono::nanoseconds(DurationToAbsolute(timeout)));
    }
    if (!entered) return kMPTimeoutErr;
    if (deleted_.load()) {
        lock_.unlock();
        return kMPDeletedErr;
    }
    return noErr;
}

OSStatus CriticalRegion::Exit() {
    return lock_.unlock() ? noErr : kMPInvalidIDErr;
}

OSStatus MPCreateCriticalRegion(MPCriticalRegionID* region) {
    if (!region) return paramErr;
    try {
        auto r = std::make_unique<CriticalRegion>();
        RegionRegistry& reg = Registry();
        std::lock_guard lk(reg.mu);
        reg.regions.push_back(std::move(r));
        *region = reg.regions.back().get();
        return noErr;
    } catch (const std::bad_alloc&) {
        *region = nullptr;
        return kMPInsufficientResourcesErr;
    }
}

OSStatus MPDeleteCriticalRegion(MPCriticalRegionID region) {
    if (!region) return kMPInvalidIDErr;
    if (region->IsDeleted()) return kMPDeletedErr;
    region->Delete();
    return noErr;
}

OSStatus MPEnterCriticalRegion(MPCriticalRegionID region, Duration timeout) {
    return region ? region->Enter(timeout) : kMPInvalidIDErr;
}

OSStatus MPExitCriticalRegion(MPCriticalRegionID region) {
    return region ? region->Exit() : kMPInvalidIDErr;
}

} // namespace platform
