#pragma once

// A one-shot timer that posts an entry to a task queue when it fires, served
// by one timer thread for the whole process. Fire times are up-times of the
// system clock (an installed test clock does not drive these timers).

#include "platform/queues/MPErrors.h"
#include "platform/queues/TaskQueue.h"
#include "platform/runloop/Clock.h"

#include <chrono>
#include <memory>
#include <optional>

namespace platform {

class QueueTimer {
public:
    QueueTimer();
    // Cancels; once it returns the timer posts nothing more.
    ~QueueTimer();
    QueueTimer(const QueueTimer&) = delete;
    QueueTimer& operator=(const QueueTimer&) = delete;

    // Where the entry goes when the timer fires; the queue must outlive the
    // armed timer (queues of MPCreateQueue always do).
    void SetNotify(TaskQueue* queue, TaskQueue::Entry entry);
    // Arming an armed timer moves its fire time.
    void ArmAt(AbsoluteTime upTime);
    void ArmAfter(std::chrono::nanoseconds delay);
    // The time that was left, or nothing when the timer was not armed.
    std::optional<std::chrono::nanoseconds> Cancel();
    bool IsArmed() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The services' calls. A fired timer stays valid until deleted (it can be
// armed again), and timers live until the process ends.
using MPTimerID = QueueTimer*;
using OptionBits = std::uint32_t;
inline constexpr OptionBits kMPPreserveTimerIDMask = 1u << 0; // accepted; fired timers are always kept
inline constexpr OptionBits kMPTimeIsDeltaMask = 1u << 1;     // the time counts from now
inline constexpr OptionBits kMPTimeIsDurationMask = 1u << 2;  // the time holds a Duration, not absolute units

OSStatus MPCreateTimer(MPTimerID* timer);
OSStatus MPDeleteTimer(MPTimerID timer);
OSStatus MPSetTimerNotify(MPTimerID timer, MPQueueID queue, void* param1, void* param2, void* param3);
OSStatus MPArmTimer(MPTimerID timer, const AbsoluteTime* expirationTime, OptionBits options);
// `timeRemaining` (may be null) gets the time that was left, 0 when the timer was not armed.
OSStatus MPCancelTimer(MPTimerID timer, AbsoluteTime* timeRemaining);

// Blocks the calling thread until the up-time reaches the given time.
OSStatus MPDelayUntil(const AbsoluteTime* expirationTime);

} // namespace platform
