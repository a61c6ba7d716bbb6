#pragma once

// Run loops: one per thread, serving sources that other threads signal, timers,
// sockets and performed calls on the thread that runs the loop.
//
// - RunLoop::Main() is the main thread's loop. It is the application's event
//   loop (the interface toolkit's), so everything registered here runs between
//   window events; it needs the application object to exist before it runs.
// - RunLoop::Current() on any other thread is that thread's own loop (made on
//   first use): a poll loop that only runs while the thread runs it
//   (RunInMode/Run). The play thread sleeps in its loop between frames; the
//   listeners and device connections it opens are served there.
//
// A RunLoop is a handle: copies name the same loop, and a handle stays safe to
// use (WakeUp, Stop, adding sources) after the loop's thread has ended.
//
// Sources, timers and sockets stay registered while their handle (the
// shared_ptr the Add… call returns) lives, or until Invalidate(). Registering,
// signalling, enabling and invalidating are safe from any thread; callbacks
// run only on the loop's thread, in the modes they were added for.
//
// Times are up-times (platform/runloop/Clock.h): the main loop always uses the
// system clock; a thread's loop reads the installed clock (CurrentClock()),
// so a test's ManualClock drives its timers and time-outs.

#include "platform/runloop/Clock.h"

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

namespace detail {
class RunLoopCore;
}

// Run-loop modes, as bits so that one registration can name several. A loop
// runs in one mode at a time; what was not added for that mode waits (a
// signalled source is performed, a due timer fires, once the loop runs in one
// of their modes again).
enum RunLoopMode : unsigned {
    kRunLoopDefaultMode = 1u << 0,
    // The main loop while the operator drags a control, a window or a menu.
    kRunLoopEventTrackingMode = 1u << 1,
    // The main loop while a modal dialog or alert runs.
    kRunLoopModalPanelMode = 1u << 2,
    kRunLoopCommonModes = kRunLoopDefaultMode | kRunLoopEventTrackingMode | kRunLoopModalPanelMode,
};

enum class RunLoopRunResult {
    kFinished = 1,      // nothing is registered for the mode (or the loop cannot run here)
    kStopped = 2,       // Stop() was called
    kTimedOut = 3,      // the time limit passed
    kHandledSource = 4, // a source, socket or performed call was handled (when asked to return then)
};

// Socket events, as bits.
enum SocketEvent : unsigned {
    kSocketReadable = 1u << 0, // also reported on hang-up and error, so that the reader sees them
    kSocketWritable = 1u << 1,
};

class RunLoopSource {
public:
    virtual ~RunLoopSource() = default;
    // Marks the source for performing and wakes its loop. Several signals
    // before the loop gets to it give one call; a signal while the call runs
    // gives one more.
    virtual void Signal() = 0;
    virtual void Invalidate() = 0;
    virtual bool IsValid() const = 0;
};

class RunLoopTimer {
public:
    virtual ~RunLoopTimer() = default;
    // A repeating timer keeps its schedule (first fire + n × interval); fire
    // times missed while the loop was busy are skipped, not stacked. A one-shot
    // timer is invalid after it fired, unless its callback set a new fire time.
    virtual void Invalidate() = 0;
    virtual bool IsValid() const = 0;
    virtual void SetNextFireTime(AbsoluteTime upTime) = 0;
    virtual AbsoluteTime NextFireTime() const = 0;
    virtual std::chrono::nanoseconds Interval() const = 0;
    // How late the timer may fire (0, the default: at its fire time). The
    // loop sleeps no longer than each timer's fire time plus its tolerance
    // and fires every due timer whenever it wakes, so a tolerated timer
    // shares the wake-up of whatever else wakes the loop in that time
    // instead of waking it once more of its own.
    virtual void SetTolerance(std::chrono::nanoseconds tolerance) = 0;
    virtual std::chrono::nanoseconds Tolerance() const = 0;
};

class SocketSource {
public:
    virtual ~SocketSource() = default;
    // The callback runs while the descriptor is ready for an enabled event
    // (level-triggered: it runs again on the next pass if the data were not
    // read). Enable and Disable add and remove event bits.
    virtual void Enable(unsigned events) = 0;
    virtual void Disable(unsigned events) = 0;
    virtual unsigned EnabledEvents() const = 0;
    virtual int Fd() const = 0;
    // Invalidate before closing the descriptor. The loop never closes it.
    virtual void Invalidate() = 0;
    virtual bool IsValid() const = 0;
};

class RunLoop {
public:
    static RunLoop Main();
    // The calling thread's loop: Main() on the main thread.
    static RunLoop Current();
    // A loop of its own, not bound to a thread until one runs it (one thread
    // at a time). With `clock` it reads that clock instead of the installed one.
    static RunLoop NewThreadLoop(Clock* clock = nullptr);

    bool IsMain() const;
    bool operator==(const RunLoop& other) const { return core_ == other.core_; }

    std::shared_ptr<RunLoopSource> AddSource(std::function<void()> perform,
                                             unsigned modes = kRunLoopCommonModes);
    // Fires at `firstFire`, then every `interval` (0: once). The callback gets
    // the timer, so it can invalidate or reschedule it.
    std::shared_ptr<RunLoopTimer> AddTimer(AbsoluteTime firstFire, std::chrono::nanoseconds interval,
                                           std::function<void(RunLoopTimer&)> fire,
                                           unsigned modes = kRunLoopCommonModes);
    std::shared_ptr<RunLoopTimer> AddTimerAfter(std::chrono::nanoseconds delay,
                                                std::chrono::nanoseconds interval,
                                                std::function<void(RunLoopTimer&)> fire,
                                                unsigned modes = kRunLoopCommonModes);
    // One source per descriptor and loop: a second registration of a
    // descriptor that still has a valid source answers nullptr.
    std::shared_ptr<SocketSource> AddSocket(int fd, unsigned events,
                                            std::function<void(int fd, unsigned events)> ready,
                                            unsigned modes = kRunLoopCommonModes);

    // Runs `fn` once on the loop's thread, in any mode, after what was
    // performed before it; also when called on that thread (never inline).
    void Perform(std::function<void()> fn);

    void WakeUp();
    // Ends the innermost run of the loop (kStopped); when the loop is not
    // running, its next run ends at once.
    void Stop();

    // Runs the loop in `mode` for at most `limit` (0: one pass over what is
    // ready). With `returnAfterSourceHandled` it returns once a source, socket
    // or performed call was handled; timers firing do not count. Called on the
    // main loop from another thread, or before the application object exists,
    // it answers kFinished at once. The main loop never answers kFinished
    // otherwise: the event loop always has the window system to serve.
    RunLoopRunResult RunInMode(RunLoopMode mode, std::chrono::nanoseconds limit,
                               bool returnAfterSourceHandled);
    RunLoopRunResult RunFor(std::chrono::nanoseconds limit, bool returnAfterSourceHandled = false) {
        return RunInMode(kRunLoopDefaultMode, limit, returnAfterSourceHandled);
    }
    // Runs in the default mode until stopped (or, for a thread's loop, until
    // nothing is registered).
    void Run();

    // The mode of the innermost run, or of the innermost RunLoopModeScope on
    // the main loop; kRunLoopDefaultMode while the main loop runs its event
    // loop without either.
    RunLoopMode CurrentMode() const;

    static constexpr std::chrono::nanoseconds kForever = std::chrono::nanoseconds::max();

private:
    explicit RunLoop(std::shared_ptr<detail::RunLoopCore> core) : core_(std::move(core)) {}
    std::shared_ptr<detail::RunLoopCore> core_;
};

// While it lives, the main loop counts as running in `mode`: the interface
// toolkit opens one around a modal dialog's or a drag's own event loop, so that
// timers and sources not meant for that mode hold off. Main thread only.
class RunLoopModeScope {
public:
    explicit RunLoopModeScope(RunLoopMode mode);
    ~RunLoopModeScope();
    RunLoopModeScope(const RunLoopModeScope&) = delete;
    RunLoopModeScope& operator=(const RunLoopModeScope&) = delete;
};

} // namespace platform
