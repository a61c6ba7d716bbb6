// The main thread's loop over the interface toolkit's event loop. Other
// threads wake it through an eventfd and its timers run off one timerfd, both
// watched by socket notifiers of the event loop, so nothing of the toolkit is
// touched from any thread but the main one.

#include "platform/runloop/RunLoopCore.h"

#include "platform/runloop/Thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <unordered_map>

#include <sys/timerfd.h>
#include <unistd.h>

namespace platform::detail {

namespace {

class MainRunLoopCore;

// Owned by the application object, so that the notifiers go when it goes.
class Anchor final : public QObject {
public:
    Anchor(MainRunLoopCore& core, QObject* parent) : QObject(parent), core_(core) {}
    ~Anchor() override;

private:
    MainRunLoopCore& core_;
};

void ReportEscapedException(const char* where) {
    // The toolkit's event loop cannot carry exceptions; the callback's failure
    // is reported and the loop goes on.
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "main run loop: %s callback threw: %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "main run loop: %s callback threw\n", where);
    }
}

class MainRunLoopCore final : public RunLoopCore {
public:
    MainRunLoopCore() : RunLoopCore(&SystemClock::Instance()) {
        timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    }

    bool IsMain() const override { return true; }

    RunLoopMode CurrentMode() const override { return static_cast<RunLoopMode>(currentMode_.load()); }

    void PushMode(RunLoopMode mode) {
        modes_.push_back(mode);
        ModeChanged();
    }
    void PopMode() {
        if (!modes_.empty()) modes_.pop_back();
        ModeChanged();
    }

    RunLoopRunResult RunInMode(RunLoopMode mode, std::chrono::nanoseconds limit,
                               bool returnAfterSourceHandled) override {
        if (!Thread::IsMain() || !QCoreApplication::instance()) return RunLoopRunResult::kFinished;
        EnsureAttached();
        if (stopRequested_.exchange(false)) return RunLoopRunResult::kStopped;

        Frame frame;
        frame.returnAfterSourceHandled = returnAfterSourceHandled;
        runs_.push_back(&frame);
        PushMode(mode);
        struct Pop {
            MainRunLoopCore& core;
            ~Pop() {
                core.runs_.pop_back();
                core.PopMode();
            }
        } pop{*this};

        if (limit.count() <= 0) {
            // One pass: what is due or signalled now, then the events waiting.
            Dispatch("run-loop", [&] { return PassOverCallsSourcesAndTimers(); });
            if (!frame.result) QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (frame.result) return *frame.result;
            return RunLoopRunResult::kTimedOut;
        }

        QEventLoop loop;
        frame.loop = &loop;
        QTimer limitTimer;
        if (limit != RunLoop::kForever) {
            using namespace std::chrono;
            const auto ms = duration_cast<milliseconds>(limit + nanoseconds(999'999));
            limitTimer.setSingleShot(true);
            limitTimer.setTimerType(Qt::PreciseTimer);
            QObject::connect(&limitTimer, &QTimer::timeout, &loop,
                             [&frame] { frame.Exit(RunLoopRunResult::kTimedOut); });
            limitTimer.start(std::min<milliseconds>(ms, milliseconds(INT32_MAX)));
        }
        Wake(); // a first pass for what is already waiting in this mode
        const int rc = loop.exec();
        if (frame.result) return *frame.result;
        return static_cast<RunLoopRunResult>(rc);
    }

    // Main thread, once the application object exists.
    void EnsureAttached() {
        if (!Thread::IsMain() || anchor_ || !QCoreApplication::instance()) return;
        anchor_ = new Anchor(*this, QCoreApplication::instance());
        wakeNotifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, anchor_);
        QObject::connect(wakeNotifier_, &QSocketNotifier::activated, anchor_, [this] {
            DrainWake();
            Dispatch("run-loop", [&] { return PassOverCallsSourcesAndTimers(); });
        });
        if (timerFd_ >= 0) {
            timerNotifier_ = new QSocketNotifier(timerFd_, QSocketNotifier::Read, anchor_);
            QObject::connect(timerNotifier_, &QSocketNotifier::activated, anchor_, [this] {
                std::uint64_t expirations = 0;
                [[maybe_unused]] ssize_t n = read(timerFd_, &expirations, sizeof expirations);
                armedFor_ = 0;
                Dispatch("timer", [&] {
                    FireDueTimers(CurrentMode());
                    return 0;
                });
            });
        }
        Wake();
    }

    void Detached() {
        // The notifiers are the anchor's children and go with it.
        anchor_ = nullptr;
        wakeNotifier_ = nullptr;
        timerNotifier_ = nullptr;
        notifiers_.clear();
        syncedGeneration_ = UINT64_MAX;
        DisarmTimer();
    }

private:
    struct Frame {
        bool returnAfterSourceHandled = false;
        QEventLoop* loop = nullptr;
        std::optional<RunLoopRunResult> result;
        void Exit(RunLoopRunResult r) {
            if (result) return;
            result = r;
            if (loop) loop->exit(static_cast<int>(r));
        }
    };

    struct Notifiers {
        std::shared_ptr<SocketRecord> rec;
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    int PassOverCallsSourcesAndTimers() {
        const unsigned mode = CurrentMode();
        const int handled = PerformCallsAndSources(mode);
        FireDueTimers(mode);
        return handled;
    }

    // Runs one pass and settles what follows from it: the notifiers and the
    // timer follow the registrations, and the innermost run ends when stopped
    // or when it asked to return after a handled source.
    template <class Pass>
    void Dispatch(const char* what, Pass pass) {
        int handled = 0;
        try {
            handled = pass();
        } catch (...) {
            ReportEscapedException(what);
            handled = 1;
            Wake(); // what the failed pass left undone gets another one
        }
        Settle(handled);
    }

    void Settle(int handled) {
        Sync();
        if (runs_.empty()) return;
        Frame* f = runs_.back();
        if (stopRequested_.exchange(false))
            f->Exit(RunLoopRunResult::kStopped);
        else if (handled > 0 && f->returnAfterSourceHandled)
            f->Exit(RunLoopRunResult::kHandledSource);
    }

    void ModeChanged() {
        currentMode_.store(modes_.empty() ? kRunLoopDefaultMode : modes_.back());
        if (anchor_) Sync();
        Wake(); // what waited for this mode gets its pass
    }

    // Brings the notifiers and the timerfd in line with the registrations.
    void Sync() {
        if (!anchor_) return;
        const unsigned mode = CurrentMode();
        const std::uint64_t generation = SocketGeneration();
        if (generation != syncedGeneration_ || mode != syncedMode_) {
            syncedGeneration_ = generation;
            syncedMode_ = mode;
            SyncNotifiers(mode);
        }
        ArmTimer(NextTimerFire(mode));
    }

    void SyncNotifiers(unsigned mode) {
        std::vector<std::shared_ptr<SocketRecord>> live;
        {
            std::lock_guard lk(mu_);
            live = sockets_;
        }
        for (auto it = notifiers_.begin(); it != notifiers_.end();) {
            const bool gone =
                !it->second.rec->valid.load() ||
                std::none_of(live.begin(), live.end(), [&](const auto& r) { return r.get() == it->first; });
            if (!gone) {
                ++it;
                continue;
            }
            // Possibly called from the notifier's own signal: switch it off now,
            // delete it once the event loop is back.
            for (QSocketNotifier* n : {it->second.read, it->second.write}) {
                if (!n) continue;
                n->setEnabled(false);
                n->deleteLater();
            }
            it = notifiers_.erase(it);
        }
        for (const auto& rec : live) {
            Notifiers& n = notifiers_[rec.get()];
            n.rec = rec;
            const unsigned events = rec->valid.load() && (rec->modes & mode) ? rec->events.load() : 0;
            Apply(n, n.read, QSocketNotifier::Read, (events & kSocketReadable) != 0);
            Apply(n, n.write, QSocketNotifier::Write, (events & kSocketWritable) != 0);
        }
    }

    void Apply(Notifiers& n, QSocketNotifier*& notifier, QSocketNotifier::Type type, bool on) {
        if (!notifier) {
            if (!on) return;
            notifier = new QSocketNotifier(n.rec->fd, type, anchor_);
            std::weak_ptr<SocketRecord> weak = n.rec;
            const unsigned event = type == QSocketNotifier::Read ? kSocketReadable : kSocketWritable;
            QObject::connect(notifier, &QSocketNotifier::activated, anchor_,
                             [this, weak, event] { OnSocket(weak.lock(), event); });
        }
        if (notifier->isEnabled() != on) notifier->setEnabled(on);
    }

    void OnSocket(const std::shared_ptr<SocketRecord>& rec, unsigned event) {
        Dispatch("socket", [&] {
            if (!rec || !rec->valid.load() || !(rec->modes & CurrentMode()) || !(rec->events.load() & event))
                return 0;
            rec->ready(rec->fd, event);
            return 1;
        });
    }

    void ArmTimer(std::optional<AbsoluteTime> next) {
        if (timerFd_ < 0) return;
        if (!next) {
            DisarmTimer();
            return;
        }
        const AbsoluteTime at = std::max<AbsoluteTime>(*next, 1); // 0 would disarm
        if (at == armedFor_) return;
        itimerspec spec{};
        spec.it_value.tv_sec = static_cast<time_t>(at / 1'000'000'000);
        spec.it_value.tv_nsec = static_cast<long>(at % 1'000'000'000);
        timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr);
        armedFor_ = at;
    }

    void DisarmTimer() {
        if (timerFd_ < 0 || armedFor_ == 0) return;
        itimerspec spec{};
        timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr);
        armedFor_ = 0;
    }

    int timerFd_ = -1;
    AbsoluteTime armedFor_ = 0;
    std::atomic<unsigned> currentMode_{kRunLoopDefaultMode};
    // Main thread only:
    Anchor* anchor_ = nullptr;
    QSocketNotifier* wakeNotifier_ = nullptr;
    QSocketNotifier* timerNotifier_ = nullptr;
    std::unordered_map<const SocketRecord*, Notifiers> notifiers_;
    std::uint64_t syncedGeneration_ = UINT64_MAX;
    unsigned syncedMode_ = 0;
    std::vector<RunLoopMode> modes_;
    std::vector<Frame*> runs_;
};

Anchor::~Anchor() {
    core_.Detached();
}

MainRunLoopCore& TheMainCore() {
    // Never destroyed: threads may still post to the main loop while the
    // process shuts down.
    static auto* core = new std::shared_ptr<MainRunLoopCore>(std::make_shared<MainRunLoopCore>());
    return **core;
}

void AttachWhenTheEventLoopRuns() {
    // Called as the application object is built: the notifiers are made once
    // its event loop has started, on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { TheMainCore().EnsureAttached(); }, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(AttachWhenTheEventLoopRuns)

std::shared_ptr<RunLoopCore> MainCore() {
    MainRunLoopCore& core = TheMainCore();
    core.EnsureAttached();
    return std::static_pointer_cast<RunLoopCore>(core.shared_from_this());
}

} // namespace platform::detail

namespace platform {

RunLoopModeScope::RunLoopModeScope(RunLoopMode mode) {
    auto& core = detail::TheMainCore();
    core.EnsureAttached();
    core.PushMode(mode);
}

RunLoopModeScope::~RunLoopModeScope() {
    detail::TheMainCore().PopMode();
}

} // namespace platform
