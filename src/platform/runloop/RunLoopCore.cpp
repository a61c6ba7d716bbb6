#include "platform/runloop/RunLoopCore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::detail {

namespace {

template <class T>
void EraseRecord(std::vector<std::shared_ptr<T>>& v, const T* rec) {
    v.erase(std::remove_if(v.begin(), v.end(), [&](const std::shared_ptr<T>& p) { return p.get() == rec; }),
            v.end());
}

class SourceHandle final : public RunLoopSource {
public:
    SourceHandle(std::shared_ptr<RunLoopCore> core, std::shared_ptr<SourceRecord> rec)
        : core_(std::move(core)), rec_(std::move(rec)) {}
    ~SourceHandle() override { core_->InvalidateSource(rec_); }
    void Signal() override { core_->SignalSource(*rec_); }
    void Invalidate() override { core_->InvalidateSource(rec_); }
    bool IsValid() const override { return rec_->valid.load(); }

private:
    std::shared_ptr<RunLoopCore> core_;
    std::shared_ptr<SourceRecord> rec_;
};

class TimerHandle final : public RunLoopTimer {
public:
    TimerHandle(std::shared_ptr<RunLoopCore> core, std::shared_ptr<TimerRecord> rec)
        : core_(std::move(core)), rec_(std::move(rec)) {}
    ~TimerHandle() override { core_->InvalidateTimer(rec_); }
    void Invalidate() override { core_->InvalidateTimer(rec_); }
    bool IsValid() const override { return rec_->valid.load(); }
    void SetNextFireTime(AbsoluteTime upTime) override { core_->RescheduleTimer(*rec_, upTime); }
    AbsoluteTime NextFireTime() const override { return core_->TimerNextFire(*rec_); }
    std::chrono::nanoseconds Interval() const override { return std::chrono::nanoseconds(rec_->interval); }
    void SetTolerance(std::chrono::nanoseconds tolerance) override {
        rec_->tolerance.store(std::max<std::int64_t>(0, tolerance.count()));
        core_->Wake(); // the loop may be sleeping until the fire time without it
    }
    std::chrono::nanoseconds Tolerance() const override { return std::chrono::nanoseconds(rec_->tolerance.load()); }

private:
    std::shared_ptr<RunLoopCore> core_;
    std::shared_ptr<TimerRecord> rec_;
};

class SocketHandle final : public SocketSource {
public:
    SocketHandle(std::shared_ptr<RunLoopCore> core, std::shared_ptr<SocketRecord> rec)
        : core_(std::move(core)), rec_(std::move(rec)) {}
    ~SocketHandle() override { core_->InvalidateSocket(rec_); }
    void Enable(unsigned events) override { core_->SetSocketEvents(*rec_, events, true); }
    void Disable(unsigned events) override { core_->SetSocketEvents(*rec_, events, false); }
    unsigned EnabledEvents() const override { return rec_->events.load(); }
    int Fd() const override { return rec_->fd; }
    void Invalidate() override { core_->InvalidateSocket(rec_); }
    bool IsValid() const override { return rec_->valid.load(); }

private:
    std::shared_ptr<RunLoopCore> core_;
    std::shared_ptr<SocketRecord> rec_;
};

constexpr unsigned kAllSocketEvents = kSocketReadable | kSocketWritable;

} // namespace

RunLoopCore::RunLoopCore(Clock* clock) : clock_(clock) {
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) throw std::runtime_error("run loop: no wake-up descriptor");
}

RunLoopCore::~RunLoopCore() {
    if (wakeFd_ >= 0) close(wakeFd_);
}

std::shared_ptr<RunLoopSource> RunLoopCore::AddSource(std::function<void()> perform, unsigned modes) {
    auto rec = std::make_shared<SourceRecord>();
    rec->perform = std::move(perform);
    rec->modes = modes;
    {
        std::lock_guard lk(mu_);
        sources_.push_back(rec);
    }
    Wake();
    return std::make_shared<SourceHandle>(shared_from_this(), std::move(rec));
}

std::shared_ptr<RunLoopTimer> RunLoopCore::AddTimer(AbsoluteTime firstFire, std::chrono::nanoseconds interval,
                                                    std::function<void(RunLoopTimer&)> fire, unsigned modes) {
    auto rec = std::make_shared<TimerRecord>();
    rec->fire = std::move(fire);
    rec->modes = modes;
    rec->interval = std::max<std::int64_t>(0, interval.count());
    rec->next = firstFire;
    auto handle = std::make_shared<TimerHandle>(shared_from_this(), rec);
    {
        std::lock_guard lk(mu_);
        rec->handle = handle;
        timers_.push_back(rec);
    }
    Wake();
    return handle;
}

std::shared_ptr<SocketSource>
RunLoopCore::AddSocket(int fd, unsigned events, std::function<void(int, unsigned)> ready, unsigned modes) {
    if (fd < 0) return nullptr;
    auto rec = std::make_shared<SocketRecord>();
    rec->fd = fd;
    rec->modes = modes;
    rec->ready = std::move(ready);
    rec->events = events & kAllSocketEvents;
    {
        std::lock_guard lk(mu_);
        for (const auto& s : sockets_)
            if (s->fd == fd && s->valid) return nullptr;
        sockets_.push_back(rec);
        ++socketGeneration_;
    }
    Wake();
    return std::make_shared<SocketHandle>(shared_from_this(), std::move(rec));
}

void RunLoopCore::Perform(std::function<void()> fn) {
    if (!fn) return;
    {
        std::lock_guard lk(mu_);
        performs_.push_back(std::move(fn));
    }
    Wake();
}

void RunLoopCore::Wake() {
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) is already a pending wake-up.
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

void RunLoopCore::DrainWake() {
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof count);
}

void RunLoopCore::Stop() {
    stopRequested_.store(true);
    Wake();
}

void RunLoopCore::SignalSource(SourceRecord& rec) {
    if (!rec.valid.load()) return;
    if (!rec.signalled.exchange(true)) Wake();
}

void RunLoopCore::InvalidateSource(const std::shared_ptr<SourceRecord>& rec) {
    if (!rec->valid.exchange(false)) return;
    std::lock_guard lk(mu_);
    EraseRecord(sources_, rec.get());
}

void RunLoopCore::InvalidateTimer(const std::shared_ptr<TimerRecord>& rec) {
    if (!rec->valid.exchange(false)) return;
    {
        std::lock_guard lk(mu_);
        EraseRecord(timers_, rec.get());
    }
    Wake(); // the loop may be waiting for this timer's fire time
}

void RunLoopCore::RescheduleTimer(TimerRecord& rec, AbsoluteTime next) {
    {
        std::lock_guard lk(mu_);
        if (!rec.valid.load()) return;
        rec.next = next;
        if (rec.firing) rec.rescheduled = true;
    }
    Wake();
}

AbsoluteTime RunLoopCore::TimerNextFire(const TimerRecord& rec) const {
    std::lock_guard lk(mu_);
    return rec.next;
}

void RunLoopCore::SetSocketEvents(SocketRecord& rec, unsigned events, bool on) {
    events &= kAllSocketEvents;
    const unsigned before = on ? rec.events.fetch_or(events) : rec.events.fetch_and(~events);
    const unsigned after = on ? (before | events) : (before & ~events);
    if (before == after) return;
    {
        std::lock_guard lk(mu_);
        ++socketGeneration_;
    }
    Wake();
}

void RunLoopCore::InvalidateSocket(const std::shared_ptr<SocketRecord>& rec) {
    if (!rec->valid.exchange(false)) return;
    {
        std::lock_guard lk(mu_);
        EraseRecord(sockets_, rec.get());
        ++socketGeneration_;
    }
    Wake();
}

RunLoopCore::ScratchLease::ScratchLease(RunLoopCore& core) : core_(core) {
    if (core.scratchDepth_ == core.scratch_.size()) core.scratch_.push_back(std::make_unique<Scratch>());
    scratch_ = core.scratch_[core.scratchDepth_++].get();
}

int RunLoopCore::PerformCallsAndSources(unsigned mode) {
    ScratchLease scratch(*this);
    int handled = 0;

    auto& calls = scratch->performs;
    {
        std::lock_guard lk(mu_);
        calls.swap(performs_);
    }
    std::size_t next = 0;
    try {
        for (; next < calls.size(); ++next) {
            auto fn = std::move(calls[next]);
            ++handled;
            fn();
        }
    } catch (...) {
        // Calls after the one that threw keep their turn, ahead of newer ones.
        std::lock_guard lk(mu_);
        performs_.insert(performs_.begin(), std::make_move_iterator(calls.begin() + next + 1),
                         std::make_move_iterator(calls.end()));
        calls.clear();
        throw;
    }
    calls.clear();

    auto& due = scratch->sources;
    {
        std::lock_guard lk(mu_);
        for (const auto& s : sources_)
            if ((s->modes & mode) && s->signalled.load()) due.push_back(s);
    }
    struct Clear {
        std::vector<std::shared_ptr<SourceRecord>>& v;
        ~Clear() { v.clear(); }
    } clearDue{due};
    for (const auto& s : due) {
        if (!s->valid.load() || !s->signalled.exchange(false)) continue;
        ++handled;
        s->perform();
    }
    return handled;
}

void RunLoopCore::FireDueTimers(unsigned mode) {
    ScratchLease scratch(*this);
    auto& due = scratch->timers;
    const AbsoluteTime now = GetClock().UpTimeNanos();
    {
        std::lock_guard lk(mu_);
        for (const auto& t : timers_)
            if ((t->modes & mode) && !t->firing && t->next <= now) due.push_back(t);
    }
    struct Clear {
        std::vector<std::shared_ptr<TimerRecord>>& v;
        ~Clear() { v.clear(); }
    } clearDue{due};

    for (const auto& t : due) {
        std::shared_ptr<RunLoopTimer> handle;
        {
            std::lock_guard lk(mu_);
            if (!t->valid.load() || t->firing || t->next > now) continue;
            handle = t->handle.lock();
            if (!handle) continue;
            t->firing = true;
            t->rescheduled = false;
            if (t->interval > 0) {
                // Keep the schedule; fire times that passed unseen are skipped.
                const auto interval = static_cast<std::uint64_t>(t->interval);
                const std::uint64_t missed = (now - t->next) / interval;
                t->next = AddSaturating(t->next, (missed + 1) * interval);
            }
        }
        struct Done {
            RunLoopCore& core;
            const std::shared_ptr<TimerRecord>& t;
            ~Done() {
                bool expire = false;
                {
                    std::lock_guard lk(core.mu_);
                    t->firing = false;
                    expire = t->interval == 0 && !t->rescheduled;
                }
                if (expire) core.InvalidateTimer(t);
            }
        } done{*this, t};
        t->fire(*handle);
    }
}

std::optional<AbsoluteTime> RunLoopCore::NextTimerFire(unsigned mode) {
    std::lock_guard lk(mu_);
    std::optional<AbsoluteTime> next;
    for (const auto& t : timers_) {
        if (!(t->modes & mode) || t->firing) continue;
        const AbsoluteTime latest = AddSaturating(t->next, static_cast<std::uint64_t>(t->tolerance.load()));
        if (!next || latest < *next) next = latest;
    }
    return next;
}

bool RunLoopCore::HasAnything(unsigned mode) {
    std::lock_guard lk(mu_);
    if (!performs_.empty()) return true;
    for (const auto& s : sources_)
        if (s->modes & mode) return true;
    for (const auto& t : timers_)
        if (t->modes & mode) return true;
    for (const auto& s : sockets_)
        if (s->modes & mode) return true;
    return false;
}

std::uint64_t RunLoopCore::SocketGeneration() {
    std::lock_guard lk(mu_);
    return socketGeneration_;
}

void RunLoopCore::BuildPollSet(Scratch& scratch, unsigned mode) {
    std::lock_guard lk(mu_);
    if (scratch.pollGeneration == socketGeneration_ && scratch.pollMode == mode) return;
    scratch.pollGeneration = socketGeneration_;
    scratch.pollMode = mode;
    scratch.pollFds.clear();
    scratch.pollRecords.clear();
    scratch.pollFds.push_back(pollfd{wakeFd_, POLLIN, 0});
    for (const auto& s : sockets_) {
        const unsigned events = s->events.load();
        if (!(s->modes & mode) || !events) continue;
        short want = 0;
        if (events & kSocketReadable) want |= POLLIN | POLLPRI;
        if (events & kSocketWritable) want |= POLLOUT;
        scratch.pollFds.push_back(pollfd{s->fd, want, 0});
        scratch.pollRecords.push_back(s);
    }
}

bool RunLoopCore::DispatchSocket(const std::shared_ptr<SocketRecord>& rec, short revents, unsigned mode) {
    if (!revents || !rec->valid.load() || !(rec->modes & mode)) return false;
    if (revents & POLLNVAL) {
        // The descriptor was closed under the loop: stop watching it rather
        // than spin on it.
        SetSocketEvents(*rec, kAllSocketEvents, false);
        return false;
    }
    const unsigned enabled = rec->events.load();
    unsigned events = 0;
    if ((enabled & kSocketReadable) && (revents & (POLLIN | POLLPRI | POLLHUP | POLLERR)))
        events |= kSocketReadable;
    if ((enabled & kSocketWritable) && (revents & (POLLOUT | POLLHUP | POLLERR))) events |= kSocketWritable;
    if (!events) return false;
    rec->ready(rec->fd, events);
    return true;
}

} // namespace platform::detail
