#include "platform/queues/TaskQueue.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>

namespace platform {

namespace {

constexpr std::size_t kInitialCapacity = 64;

std::chrono::steady_clock::time_point SteadyTimePoint(AbsoluteTime upTime) {
    // The steady clock is CLOCK_MONOTONIC, the system clock's up-time.
    using namespace std::chrono;
    constexpr auto kMax = static_cast<AbsoluteTime>(nanoseconds::max().count());
    return steady_clock::time_point(
        duration_cast<steady_clock::duration>(nanoseconds(std::min(upTime, kMax))));
}

// Every queue made by MPCreateQueue, kept for the whole run.
struct QueueRegistry {
    std::mutex mu;
    std::vector<std::unique_ptr<TaskQueue>> queues;
};

QueueRegistry& Registry() {
    static auto* registry = new QueueRegistry;
    return *registry;
}

} // namespace

TaskQueue::TaskQueue() : ring_(kInitialCapacity) {}

TaskQueue::~TaskQueue() = default;

void TaskQueue::Grow() {
    std::vector<Entry> bigger(ring_.size() * 2);
    for (std::size_t i = 0; i < count_; ++i) bigger[i] = ring_[(head_ + i) % ring_.size()];
    ring_.swap(bigger);
    head_ = 0;
}

OSStatus TaskQueue::Notify(const Entry& entry) {
    bool wake = false;
    {
        std::lock_guard lk(mu_);
        if (deleted_) return kMPDeletedErr;
        if (count_ == ring_.size()) {
            try {
                Grow();
            } catch (const std::bad_alloc&) {
                return kMPInsufficientResourcesErr;
            }
        }
        ring_[(head_ + count_) % ring_.size()] = entry;
        ++count_;
        wake = waiters_ > 0;
    }
    if (wake) cv_.notify_one();
    return noErr;
}

OSStatus TaskQueue::Take(Entry* out) {
    if (count_ > 0) {
        if (out) *out = ring_[head_];
        head_ = (head_ + 1) % ring_.size();
        --count_;
        return noErr;
    }
    return deleted_ ? kMPDeletedErr : kMPTimeoutErr;
}

OSStatus TaskQueue::Wait(Entry* out, Duration timeout) {
    std::unique_lock lk(mu_);
    if (HasEntry() || timeout == kDurationImmediate) return Take(out);

    ++waiters_;
    struct Leave {
        int& waiters;
        ~Leave() { --waiters; }
    } leave{waiters_};
    auto ready = [this] { return HasEntry(); };
    if (timeout == kDurationForever) {
        cv_.wait(lk, ready);
        return Take(out);
    }
    Clock& clock = CurrentClock();
    const AbsoluteTime deadline = AddSaturating(clock.UpTimeNanos(), DurationToAbsolute(timeout));
    switch (clock.Style()) {
    case Clock::WaitStyle::kRealTime:
        cv_.wait_until(lk, SteadyTimePoint(deadline), ready);
        break;
    case Clock::WaitStyle::kInstant:
        lk.unlock();
        clock.SleepUntil(deadline);
        lk.lock();
        break;
    case Clock::WaitStyle::kPolled:
        while (!ready() && clock.UpTimeNanos() < deadline)
            cv_.wait_for(lk, std::chrono::milliseconds(1), ready);
        break;
    }
    return Take(out);
}

int TaskQueue::Waiters() const {
    std::lock_guard lk(mu_);
    return waiters_;
}

std::size_t TaskQueue::Count() const {
    std::lock_guard lk(mu_);
    return count_;
}

void TaskQueue::Delete() {
    {
        std::lock_guard lk(mu_);
        deleted_ = true;
        count_ = 0;
        head_ = 0;
        std::vector<Entry>().swap(ring_);
        ring_.resize(1); // keeps the ring arithmetic defined
    }
    cv_.notify_all();
}

bool TaskQueue::IsDeleted() const {
    std::lock_guard lk(mu_);
    return deleted_;
}

OSStatus MPCreateQueue(MPQueueID* queue) {
    if (!queue) return paramErr;
    try {
        auto q = std::make_unique<TaskQueue>();
        QueueRegistry& reg = Registry();
        std::lock_guard lk(reg.mu);
        reg.queues.push_back(std::move(q));
        *queue = reg.queues.back().get();
        return noErr;
    } catch (const std::bad_alloc&) {
        *queue = nullptr;
        return kMPInsufficientResourcesErr;
    }
}

OSStatus MPDeleteQueue(MPQueueID queue) {
    if (!queue) return kMPInvalidIDErr;
    if (queue->IsDeleted()) return kMPDeletedErr;
    queue->Delete();
    return noErr;
}

OSStatus MPNotifyQueue(MPQueueID queue, void* param1, void* param2, void* param3) {
    if (!queue) return kMPInvalidIDErr;
    return queue->Notify(reinterpret_cast<std::uintptr_t>(param1), reinterpret_cast<std::uintptr_t>(param2),
                         reinterpret_cast<std::uintptr_t>(param3));
}

OSStatus MPWaitOnQueue(MPQueueID queue, void** param1, void** param2, void** param3, Duration timeout) {
    if (!queue) return kMPInvalidIDErr;
    TaskQueue::Entry e;
    const OSStatus rc = queue->Wait(&e, timeout);
    if (rc != noErr) return rc;
    if (param1) *param1 = reinterpret_cast<void*>(e.word1);
    if (param2) *param2 = reinterpret_cast<void*>(e.word2);
    if (param3) *param3 = reinterpret_cast<void*>(e.word3);
    return noErr;
}

} // namespace platform
