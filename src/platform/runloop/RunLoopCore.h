#pragma once

// What the main loop and the thread loops share: the registrations, the
// wake-up descriptor and the passes over performed calls, signalled sources
// and due timers. The two kinds differ only in how they wait (the event loop
// of the interface toolkit, or ppoll). Not for use outside the run loops.

#include "platform/runloop/RunLoop.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <poll.h>

namespace platform::detail {

struct SourceRecord {
    std::function<void()> perform;
    unsigned modes = 0;
    std::atomic<bool> signalled{false};
    std::atomic<bool> valid{true};
};

struct TimerRecord {
    std::function<void(RunLoopTimer&)> fire;
    unsigned modes = 0;
    std::int64_t interval = 0; // nanoseconds, 0 for a one-shot timer
    std::atomic<std::int64_t> tolerance{0}; // nanoseconds
    // Guarded by the core's mutex:
    AbsoluteTime next = 0;
    bool firing = false;
    bool rescheduled = false;
    std::weak_ptr<RunLoopTimer> handle;
    std::atomic<bool> valid{true};
};

struct SocketRecord {
    int fd = -1;
    unsigned modes = 0;
    std::function<void(int, unsigned)> ready;
    std::atomic<unsigned> events{0};
    std::atomic<bool> valid{true};
};

class RunLoopCore : public std::enable_shared_from_this<RunLoopCore> {
public:
    // With `clock` null the loop reads the installed clock each time.
    explicit RunLoopCore(Clock* clock);
    virtual ~RunLoopCore();
    RunLoopCore(const RunLoopCore&) = delete;
    RunLoopCore& operator=(const RunLoopCore&) = delete;

    Clock& GetClock() const { return clock_ ? *clock_ : CurrentClock(); }
    virtual bool IsMain() const { return false; }

    std::shared_ptr<RunLoopSource> AddSource(std::function<void()> perform, unsigned modes);
    std::shared_ptr<RunLoopTimer> AddTimer(AbsoluteTime firstFire, std::chrono::nanoseconds interval,
                                           std::function<void(RunLoopTimer&)> fire, unsigned modes);
    std::shared_ptr<SocketSource> AddSocket(int fd, unsigned events, std::function<void(int, unsigned)> ready,
                                            unsigned modes);
    void Perform(std::function<void()> fn);

    void Wake();
    void Stop();
    virtual RunLoopRunResult RunInMode(RunLoopMode mode, std::chrono::nanoseconds limit,
                                       bool returnAfterSourceHandled) = 0;
    virtual RunLoopMode CurrentMode() const = 0;

    // Called by the handles.
    void SignalSource(SourceRecord& rec);
    void InvalidateSource(const std::shared_ptr<SourceRecord>& rec);
    void InvalidateTimer(const std::shared_ptr<TimerRecord>& rec);
    void RescheduleTimer(TimerRecord& rec, AbsoluteTime next);
    AbsoluteTime TimerNextFire(const TimerRecord& rec) const;
    void SetSocketEvents(SocketRecord& rec, unsigned events, bool on);
    void InvalidateSocket(const std::shared_ptr<SocketRecord>& rec);

protected:
    // Per-pass working storage, so that a steady loop allocates nothing. A
    // callback that runs the loop again (a nested run) leases the next one.
    struct Scratch {
        std::vector<std::function<void()>> performs;
        std::vector<std::shared_ptr<SourceRecord>> sources;
        std::vector<std::shared_ptr<TimerRecord>> timers;
        std::vector<pollfd> pollFds;
        std::vector<std::shared_ptr<SocketRecord>> pollRecords;
        std::uint64_t pollGeneration = UINT64_MAX;
        unsigned pollMode = 0;
    };
    class ScratchLease {
    public:
        explicit ScratchLease(RunLoopCore& core);
        ~ScratchLease() { --core_.scratchDepth_; }
        ScratchLease(const ScratchLease&) = delete;
        ScratchLease& operator=(const ScratchLease&) = delete;
        Scratch* operator->() const { return scratch_; }
        Scratch& operator*() const { return *scratch_; }

    private:
        RunLoopCore& core_;
        Scratch* scratch_;
    };

    // The passes, on the loop's thread. Both answer what they handled; an
    // exception from a callback leaves the loop consistent and propagates.
    int PerformCallsAndSources(unsigned mode);
    void FireDueTimers(unsigned mode);
    // When the loop has to wake for its timers at the latest: the soonest
    // of their fire times, each put off by its timer's tolerance.
    std::optional<AbsoluteTime> NextTimerFire(unsigned mode);
    bool HasAnything(unsigned mode);
    // Refreshes `scratch`'s poll set (the wake descriptor first, then the
    // sockets enabled in `mode`) when the registrations changed.
    void BuildPollSet(Scratch& scratch, unsigned mode);
    std::uint64_t SocketGeneration();
    // Hands a socket's poll result to its callback; answers whether it ran.
    bool DispatchSocket(const std::shared_ptr<SocketRecord>& rec, short revents, unsigned mode);
    void DrainWake();

    Clock* const clock_;
    int wakeFd_ = -1;
    std::atomic<bool> stopRequested_{false};

    mutable std::mutex mu_;
    std::vector<std::shared_ptr<SourceRecord>> sources_;
    std::vector<std::shared_ptr<TimerRecord>> timers_;
    std::vector<std::shared_ptr<SocketRecord>> sockets_;
    std::vector<std::function<void()>> performs_;
    std::uint64_t socketGeneration_ = 0;

private:
    std::vector<std::unique_ptr<Scratch>> scratch_;
    std::size_t scratchDepth_ = 0;
};

// The main thread's loop (defined with the event-loop glue).
std::shared_ptr<RunLoopCore> MainCore();
// A loop served by ppoll on whichever one thread runs it.
std::shared_ptr<RunLoopCore> NewPollCore(Clock* clock);

} // namespace platform::detail
