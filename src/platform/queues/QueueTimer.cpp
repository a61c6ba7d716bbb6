#include "platform/queues/QueueTimer.h"

#include "platform/runloop/Thread.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

struct QueueTimer::State {
    TaskQueue* queue = nullptr;
    TaskQueue::Entry entry;
    bool armed = false;
    AbsoluteTime fireAt = 0;
    std::multimap<AbsoluteTime, State*>::iterator slot;
};

namespace {

// The timer thread: sleeps until the earliest armed timer and posts its entry.
class TimerService {
public:
    static TimerService& Instance() {
        // Never destroyed: the thread waits on it until the process ends.
        static auto* service = new TimerService;
        return *service;
    }

    void Arm(QueueTimer::State& s, AbsoluteTime at) {
        std::lock_guard lk(mu_);
        StartThreadLocked();
        if (s.armed) armed_.erase(s.slot);
        s.armed = true;
        s.fireAt = at;
        s.slot = armed_.emplace(at, &s);
        cv_.notify_all();
    }

    std::optional<std::chrono::nanoseconds> Cancel(QueueTimer::State& s) {
        std::lock_guard lk(mu_);
        if (!s.armed) return std::nullopt;
        armed_.erase(s.slot);
        s.armed = false;
        const AbsoluteTime now = SystemClock::Instance().UpTimeNanos();
        return std::chrono::nanoseconds(s.fireAt > now ? static_cast<std::int64_t>(s.fireAt - now) : 0);
    }

    void SetNotify(QueueTimer::State& s, TaskQueue* queue, TaskQueue::Entry entry) {
        std::lock_guard lk(mu_);
        s.queue = queue;
        s.entry = entry;
    }

    bool IsArmed(const QueueTimer::State& s) {
        std::lock_guard lk(mu_);
        return s.armed;
    }

private:
    void StartThreadLocked() {
        if (started_) return;
        started_ = Thread::DetachNew({.name = "queue timers"}, [this] { Serve(); });
    }

    void Serve() {
        std::unique_lock lk(mu_);
        for (;;) {
            if (armed_.empty()) {
                cv_.wait(lk);
                continue;
            }
            const AbsoluteTime now = SystemClock::Instance().UpTimeNanos();
            auto first = armed_.begin();
            if (first->first > now) {
                using namespace std::chrono;
                cv_.wait_until(lk, steady_clock::time_point(duration_cast<steady_clock::duration>(
                                       nanoseconds(static_cast<std::int64_t>(first->first)))));
                continue;
            }
            QueueTimer::State* s = first->second;
            armed_.erase(first);
            s->armed = false;
            // Posted under the lock, so a timer cancelled or destroyed on
            // another thread has either posted already or never will.
            if (s->queue) s->queue->Notify(s->entry);
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::multimap<AbsoluteTime, QueueTimer::State*> armed_;
    bool started_ = false;
};

struct TimerRegistry {
    std::mutex mu;
    std::vector<std::unique_ptr<QueueTimer>> timers;
};

TimerRegistry& Registry() {
    static auto* registry = new TimerRegistry;
    return *registry;
}

} // namespace

QueueTimer::QueueTimer() : state_(std::make_shared<State>()) {}

QueueTimer::~QueueTimer() {
    TimerService::Instance().Cancel(*state_);
}

void QueueTimer::SetNotify(TaskQueue* queue, TaskQueue::Entry entry) {
    TimerService::Instance().SetNotify(*state_, queue, entry);
}

void QueueTimer::ArmAt(AbsoluteTime upTime) {
    TimerService::Instance().Arm(*state_, upTime);
}

void QueueTimer::ArmAfter(std::chrono::nanoseconds delay) {
    const auto ns = static_cast<std::uint64_t>(std::max<std::int64_t>(0, delay.count()));
    ArmAt(AddSaturating(SystemClock::Instance().UpTimeNanos(), ns));
}

std::optional<std::chrono::nanoseconds> QueueTimer::Cancel() {
    return TimerService::Instance().Cancel(*state_);
}

bool QueueTimer::IsArmed() const {
    return TimerService::Instance().IsArmed(*state_);
}

OSStatus MPCreateTimer(MPTimerID* timer) {
    if (!timer) return paramErr;
    try {
        auto t = std::make_unique<QueueTimer>();
        TimerRegistry& reg = Registry();
        std::lock_guard lk(reg.mu);
        reg.timers.push_back(std::move(t));
        *timer = reg.timers.back().get();
        return noErr;
    } catch (const std::bad_alloc&) {
        *timer = nullptr;
        return kMPInsufficientResourcesErr;
    }
}

OSStatus MPDeleteTimer(MPTimerID timer) {
    if (!timer) return kMPInvalidIDErr;
    // Deleting only disarms: the object stays, so a late call with its ID is harmless.
    timer->Cancel();
    timer->SetNotify(nullptr, {});
    return noErr;
}

OSStatus MPSetTimerNotify(MPTimerID timer, MPQueueID queue, void* param1, void* param2, void* param3) {
    if (!timer) return kMPInvalidIDErr;
    timer->SetNotify(queue, TaskQueue::Entry{reinterpret_cast<std::uintptr_t>(param1),
                                             reinterpret_cast<std::uintptr_t>(param2),
                                             reinterpret_cast<std::uintptr_t>(param3)});
    return noErr;
}

OSStatus MPArmTimer(MPTimerID timer, const AbsoluteTime* expirationTime, OptionBits options) {
    if (!timer) return kMPInvalidIDErr;
    if (!expirationTime) return paramErr;
    AbsoluteTime t = *expirationTime;
    if (options & kMPTimeIsDurationMask) {
        // The duration sits in the low 32 bits, as a signed value.
        t = DurationToAbsolute(static_cast<Duration>(static_cast<std::uint32_t>(t & 0xFFFFFFFFu)));
        options |= kMPTimeIsDeltaMask;
    }
    if (options & kMPTimeIsDeltaMask) t = AddSaturating(SystemClock::Instance().UpTimeNanos(), t);
    timer->ArmAt(t);
    return noErr;
}

OSStatus MPCancelTimer(MPTimerID timer, AbsoluteTime* timeRemaining) {
    if (!timer) return kMPInvalidIDErr;
    const auto left = timer->Cancel();
    if (timeRemaining) *timeRemaining = left ? static_cast<AbsoluteTime>(left->count()) : 0;
    return noErr;
}

OSStatus MPDelayUntil(const AbsoluteTime* expirationTime) {
    if (!expirationTime) return paramErr;
    SleepUntil(*expirationTime);
    return noErr;
}

} // namespace platform
