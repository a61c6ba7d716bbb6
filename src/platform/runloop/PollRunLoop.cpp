// The loop of a thread other than the main one: ppoll over the wake-up
// descriptor and the registered sockets, with the time-out set by the limit of
// the run and the next timer.

#include "platform/runloop/RunLoopCore.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace platform::detail {

namespace {

constexpr AbsoluteTime kNoDeadline = UINT64_MAX;

int Poll(std::vector<pollfd>& fds, std::optional<std::uint64_t> timeoutNanos) {
    timespec ts{};
    if (timeoutNanos) {
        ts.tv_sec = static_cast<time_t>(*timeoutNanos / 1'000'000'000);
        ts.tv_nsec = static_cast<long>(*timeoutNanos % 1'000'000'000);
    }
    for (auto& p : fds) p.revents = 0;
    const int rc = ppoll(fds.data(), fds.size(), timeoutNanos ? &ts : nullptr, nullptr);
    if (rc < 0) {
        for (auto& p : fds) p.revents = 0;
        return 0; // EINTR: the caller looks at the clock and goes on
    }
    return rc;
}

class PollRunLoopCore final : public RunLoopCore {
public:
    explicit PollRunLoopCore(Clock* clock) : RunLoopCore(clock) {}

    RunLoopRunResult RunInMode(RunLoopMode mode, std::chrono::nanoseconds limit,
                               bool returnAfterSourceHandled) override {
        const std::thread::id me = std::this_thread::get_id();
        std::thread::id expected{};
        const bool outermost = runner_.load() != me;
        if (outermost && !runner_.compare_exchange_strong(expected, me)) return RunLoopRunResult::kFinished;

        struct Frame {
            PollRunLoopCore& core;
            bool outermost;
            unsigned savedMode;
            ~Frame() {
                core.mode_.store(savedMode);
                if (outermost) core.runner_.store(std::thread::id());
            }
        } frame{*this, outermost, mode_.load()};
        mode_.store(mode);

        Clock& clock = GetClock();
        const AbsoluteTime deadline =
            limit == RunLoop::kForever
                ? kNoDeadline
                : AddSaturating(clock.UpTimeNanos(),
                                static_cast<std::uint64_t>(std::max<std::int64_t>(0, limit.count())));
        ScratchLease scratch(*this);

        for (;;) {
            if (stopRequested_.exchange(false)) return RunLoopRunResult::kStopped;
            if (!HasAnything(mode)) return RunLoopRunResult::kFinished;

            int handled = PerformCallsAndSources(mode);
            FireDueTimers(mode);
            if (stopRequested_.exchange(false)) return RunLoopRunResult::kStopped;
            if (handled > 0 && returnAfterSourceHandled) return RunLoopRunResult::kHandledSource;

            AbsoluteTime wakeAt = deadline;
            if (auto t = NextTimerFire(mode)) wakeAt = std::min(wakeAt, *t);
            BuildPollSet(*scratch, mode);
            Wait(clock, scratch->pollFds, wakeAt);

            if (scratch->pollFds[0].revents) DrainWake();
            for (std::size_t i = 1; i < scratch->pollFds.size(); ++i) {
                const short revents = scratch->pollFds[i].revents;
                if (revents && DispatchSocket(scratch->pollRecords[i - 1], revents, mode)) ++handled;
            }
            if (stopRequested_.exchange(false)) return RunLoopRunResult::kStopped;
            if (handled > 0 && returnAfterSourceHandled) return RunLoopRunResult::kHandledSource;
            if (clock.UpTimeNanos() >= deadline) {
                FireDueTimers(mode);
                return RunLoopRunResult::kTimedOut;
            }
        }
    }

    RunLoopMode CurrentMode() const override { return static_cast<RunLoopMode>(mode_.load()); }

private:
    // Waits for a descriptor or until `wakeAt` on the loop's clock.
    static void Wait(Clock& clock, std::vector<pollfd>& fds, AbsoluteTime wakeAt) {
        const AbsoluteTime now = clock.UpTimeNanos();
        if (wakeAt <= now) {
            Poll(fds, 0);
            return;
        }
        switch (clock.Style()) {
        case Clock::WaitStyle::kRealTime:
            Poll(fds, wakeAt == kNoDeadline ? std::nullopt : std::optional<std::uint64_t>(wakeAt - now));
            return;
        case Clock::WaitStyle::kInstant:
            if (Poll(fds, 0) > 0) return;
            if (wakeAt == kNoDeadline) {
                Poll(fds, std::nullopt); // nothing will ever be due: only an event ends this
                return;
            }
            clock.SleepUntil(wakeAt);
            return;
        case Clock::WaitStyle::kPolled:
            while (Poll(fds, 1'000'000) == 0)
                if (clock.UpTimeNanos() >= wakeAt) return;
            return;
        }
    }

    std::atomic<std::thread::id> runner_{};
    std::atomic<unsigned> mode_{kRunLoopDefaultMode};
};

} // namespace

std::shared_ptr<RunLoopCore> NewPollCore(Clock* clock) {
    return std::make_shared<PollRunLoopCore>(clock);
}

} // namespace platform::detail
