#include "platform/runloop/MainThread.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Thread.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

// What a test lets the loop run at most before it counts as hung; runs that
// end earlier end through Stop() or a handled source.
constexpr auto kGuard = 10s;

RunLoopRunResult RunMainUntilStopped() {
    return RunLoop::Main().RunInMode(kRunLoopDefaultMode, kGuard, false);
}

TEST(MainRunLoop, IsTheCurrentLoopOfTheMainThread) {
    EXPECT_TRUE(RunLoop::Main().IsMain());
    EXPECT_TRUE(RunLoop::Current() == RunLoop::Main());
    EXPECT_EQ(RunLoop::Main().CurrentMode(), kRunLoopDefaultMode);
}

TEST(MainRunLoop, BurstOfSignalsFromAWorkerGivesOneCallOnTheMainThread) {
    RunLoop main = RunLoop::Main();
    int calls = 0;
    bool onMain = false;
    auto source = main.AddSource([&] {
        ++calls;
        onMain = IsMainThread();
    });
    Thread worker = Thread::Start({.name = "signaller"}, [&] {
        for (int i = 0; i < 100; ++i) source->Signal();
    });
    worker.Join();

    EXPECT_EQ(main.RunInMode(kRunLoopDefaultMode, kGuard, true), RunLoopRunResult::kHandledSource);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(main.RunInMode(kRunLoopDefaultMode, 20ms, true), RunLoopRunResult::kTimedOut);
    EXPECT_EQ(calls, 1);
}

TEST(MainRunLoop, SignalWhileTheCallRunsIsNotLost) {
    // The worker signals, then waits until the main thread has seen that
    // signal's value; a lost signal leaves it waiting into its guard.
    RunLoop main = RunLoop::Main();
    constexpr int kRounds = 2000;
    std::mutex mu;
    std::condition_variable cv;
    std::atomic<int> posted{0};
    int seen = 0;
    bool starved = false;
    std::shared_ptr<RunLoopSource> source = main.AddSource([&] {
        {
            std::lock_guard lk(mu);
            seen = posted.load();
        }
        cv.notify_all();
        if (seen == kRounds) RunLoop::Main().Stop();
    });
    Thread worker = Thread::Start({.name = "signaller"}, [&] {
        for (int i = 1; i <= kRounds; ++i) {
            posted = i;
            source->Signal();
            std::unique_lock lk(mu);
            if (!cv.wait_for(lk, kGuard, [&] { return seen >= i; })) {
                starved = true;
                RunLoop::Main().Stop();
                return;
            }
        }
    });
    EXPECT_EQ(RunMainUntilStopped(), RunLoopRunResult::kStopped);
    worker.Join();
    EXPECT_FALSE(starved);
    EXPECT_EQ(seen, kRounds);
}

TEST(MainRunLoop, PerformOnMainThreadKeepsEachWorkersOrder) {
    constexpr int kWorkers = 6;
    constexpr int kCalls = 500;
    std::vector<std::vector<int>> received(kWorkers);
    int total = 0;
    bool allOnMain = true;
    std::vector<Thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.push_back(Thread::Start({.name = "poster"}, [&, w] {
            for (int i = 0; i < kCalls; ++i) {
                PerformOnMainThread([&, w, i] {
                    allOnMain = allOnMain && IsMainThread();
                    received[w].push_back(i);
                    if (++total == kWorkers * kCalls) RunLoop::Main().Stop();
                });
            }
        }));
    }
    EXPECT_EQ(RunMainUntilStopped(), RunLoopRunResult::kStopped);
    for (auto& t : workers) t.Join();
    EXPECT_TRUE(allOnMain);
    for (int w = 0; w < kWorkers; ++w) {
        ASSERT_EQ(received[w].size(), static_cast<std::size_t>(kCalls));
        for (int i = 0; i < kCalls; ++i) ASSERT_EQ(received[w][i], i) << "worker " << w;
    }
}

TEST(MainRunLoop, WorksUnderTheApplicationsOwnEventLoop) {
    // The program runs the toolkit's event loop, not RunInMode; a call posted
    // by a worker before the main thread has touched the run loop still runs.
    bool ran = false;
    Thread worker = Thread::Start({.name = "poster"}, [&] {
        PerformOnMainThread([&] {
            ran = IsMainThread();
            QCoreApplication::exit(0);
        });
    });
    QTimer::singleShot(kGuard, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    worker.Join();
    EXPECT_TRUE(ran);
}

TEST(MainRunLoop, PerformFromTheMainThreadRunsOnALaterPass) {
    bool ran = false;
    PerformOnMainThread([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(RunLoop::Main().RunInMode(kRunLoopDefaultMode, kGuard, true), RunLoopRunResult::kHandledSource);
    EXPECT_TRUE(ran);
}

TEST(MainRunLoop, PerformAndWaitReturnsOnceTheCallRan) {
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    Thread worker = Thread::Start({.name = "waiter"}, [&] {
        PerformOnMainThreadAndWait([&] { ranOnMain = IsMainThread(); });
        returned = ranOnMain.load();
        PerformOnMainThread([] { RunLoop::Main().Stop(); });
    });
    EXPECT_EQ(RunMainUntilStopped(), RunLoopRunResult::kStopped);
    worker.Join();
    EXPECT_TRUE(returned.load());

    bool inline_ = false;
    PerformOnMainThreadAndWait([&] { inline_ = true; });
    EXPECT_TRUE(inline_);
}

TEST(MainRunLoop, RepeatingTimerFiresUntilInvalidated) {
    RunLoop main = RunLoop::Main();
    int fires = 0;
    auto timer = main.AddTimerAfter(0ms, 1ms, [&](RunLoopTimer&) {
        if (++fires == 5) RunLoop::Main().Stop();
    });
    EXPECT_EQ(RunMainUntilStopped(), RunLoopRunResult::kStopped);
    EXPECT_EQ(fires, 5);
    EXPECT_TRUE(timer->IsValid());
    EXPECT_EQ(timer->Interval(), 1ms);

    timer->Invalidate();
    EXPECT_EQ(main.RunInMode(kRunLoopDefaultMode, 20ms, false), RunLoopRunResult::kTimedOut);
    EXPECT_EQ(fires, 5);
}

TEST(MainRunLoop, OneShotTimerFiresOnceUnlessItsCallbackReschedulesIt) {
    RunLoop main = RunLoop::Main();
    int plain = 0;
    auto once = main.AddTimerAfter(1ms, 0ns, [&](RunLoopTimer&) { ++plain; });
    int again = 0;
    auto twice = main.AddTimerAfter(1ms, 0ns, [&](RunLoopTimer& t) {
        if (++again == 1)
            t.SetNextFireTime(UpTime() + 1'000'000);
        else
            RunLoop::Main().Stop();
    });
    EXPECT_EQ(RunMainUntilStopped(), RunLoopRunResult::kStopped);
    EXPECT_EQ(again, 2);
    EXPECT_FALSE(twice->IsValid());
    EXPECT_EQ(plain, 1);
    EXPECT_FALSE(once->IsValid());
}

TEST(MainRunLoop, DroppingTheHandleUnregisters) {
    RunLoop main = RunLoop::Main();
    int calls = 0;
    auto source = main.AddSource([&] { ++calls; });
    int fires = 0;
    auto timer = main.AddTimerAfter(0ms, 0ns, [&](RunLoopTimer&) { ++fires; });
    source->Signal();
    source.reset();
    timer.reset();
    EXPECT_EQ(main.RunInMode(kRunLoopDefaultMode, 20ms, false), RunLoopRunResult::kTimedOut);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(fires, 0);
}

TEST(MainRunLoop, SourcesAndTimersHoldOffOutsideTheirModes) {
    RunLoop main = RunLoop::Main();
    int defaultCalls = 0;
    auto defaultOnly = main.AddSource([&] { ++defaultCalls; }, kRunLoopDefaultMode);
    int fires = 0;
    // The update timer's modes: default and event tracking, never a modal panel.
    auto update = main.AddTimerAfter(
        0ms, 0ns, [&](RunLoopTimer&) { ++fires; }, kRunLoopDefaultMode | kRunLoopEventTrackingMode);
    int commonCalls = 0;
    auto common = main.AddSource([&] { ++commonCalls; });
    defaultOnly->Signal();
    common->Signal();

    EXPECT_EQ(main.RunInMode(kRunLoopModalPanelMode, kGuard, true), RunLoopRunResult::kHandledSource);
    EXPECT_EQ(main.RunInMode(kRunLoopModalPanelMode, 20ms, false), RunLoopRunResult::kTimedOut);
    EXPECT_EQ(commonCalls, 1);
    EXPECT_EQ(defaultCalls, 0);
    EXPECT_EQ(fires, 0);

    {
        RunLoopModeScope tracking(kRunLoopEventTrackingMode);
        EXPECT_EQ(main.CurrentMode(), kRunLoopEventTrackingMode);
        EXPECT_EQ(main.RunInMode(kRunLoopEventTrackingMode, 20ms, false), RunLoopRunResult::kTimedOut);
        EXPECT_EQ(fires, 1);
        EXPECT_EQ(defaultCalls, 0);
    }
    EXPECT_EQ(main.CurrentMode(), kRunLoopDefaultMode);
    EXPECT_EQ(main.RunInMode(kRunLoopDefaultMode, kGuard, true), RunLoopRunResult::kHandledSource);
    EXPECT_EQ(defaultCalls, 1);
}

TEST(MainRunLoop, SocketCallbacksFollowTheEnabledEvents) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    RunLoop main = RunLoop::Main();
    std::vector<unsigned> events;
    std::string got;
    auto socket = main.AddSocket(fds[0], kSocketReadable, [&](int fd, unsigned ev) {
        events.push_back(ev);
        char buf[64];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    });
    ASSERT_TRUE(socket);
    EXPECT_EQ(main.AddSocket(fds[0], kSocketReadable, [](int, unsigned) {}), nullptr);

    Thread writer = Thread::Start({.name = "writer"}, [&] { ASSERT_EQ(write(fds[1], "ping", 4), 4); });
    writer.Join();
    EXPECT_EQ(main.RunInMode(kRunLoopDefaultMode, kGuard, true), RunLoopRunResult::kHandledSource);
    EXPECT_EQ(got, "ping");

    socket->Disable(kSocketReadable);
    ASSERT_EQ(write(fds[1], "pong", 4), 4);
    EXPECT_EQ(main.RunInMode(kRunLoopDefaultMode, 20ms, true), RunLoopRunResult::kTimedOut);
    EXPECT_EQ(got, "ping");

    socket->Enable(kSocketReadable | kSocketWritable);
    events.clear();
    EXPECT_EQ(main.RunInMode(kRunLoopDefaultMode, kGuard, true), RunLoopRunResult::kHandledSource);
    // Give the write notification its pass too, then stop asking for it.
    main.RunInMode(kRunLoopDefaultMode, 0ns, false);
    EXPECT_EQ(got, "pingpong");
    unsigned all = 0;
    for (unsigned e : events) all |= e;
    EXPECT_EQ(all, kSocketReadable | kSocketWritable);

    socket->Invalidate();
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(main.RunInMode(kRunLoopDefaultMode, 20ms, true), RunLoopRunResult::kTimedOut);
}

TEST(MainRunLoop, RunInsideACallbackServesTheOtherRegistrations) {
    // An alert opened from the update timer runs its own modal loop, in which
    // the common-mode timers and sources go on.
    RunLoop main = RunLoop::Main();
    int heartbeats = 0;
    auto heartbeat = main.AddTimerAfter(0ms, 1ms, [&](RunLoopTimer&) { ++heartbeats; });
    int sourceCalls = 0;
    auto source = main.AddSource([&] { ++sourceCalls; });
    RunLoopRunResult inner = RunLoopRunResult::kFinished;
    int updates = 0;
    auto update = main.AddTimerAfter(
        0ms, 0ns,
        [&](RunLoopTimer&) {
            ++updates;
            const int before = heartbeats;
            source->Signal();
            inner = RunLoop::Main().RunInMode(kRunLoopModalPanelMode, kGuard, true);
            for (int i = 0; heartbeats < before + 2 && i < 10000; ++i)
                RunLoop::Main().RunInMode(kRunLoopModalPanelMode, 1ms, false);
            RunLoop::Main().Stop();
        },
        kRunLoopDefaultMode | kRunLoopEventTrackingMode);
    EXPECT_EQ(RunMainUntilStopped(), RunLoopRunResult::kStopped);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(inner, RunLoopRunResult::kHandledSource);
    EXPECT_EQ(sourceCalls, 1);
    EXPECT_GE(heartbeats, 2);
}

TEST(MainRunLoop, StopFromAWorkerEndsTheRun) {
    Thread worker = Thread::Start({.name = "stopper"}, [] { RunLoop::Main().Stop(); });
    EXPECT_EQ(RunMainUntilStopped(), RunLoopRunResult::kStopped);
    worker.Join();
}

TEST(MainRunLoop, ZeroLimitTakesOnePassOverWhatIsReady) {
    RunLoop main = RunLoop::Main();
    int calls = 0;
    auto source = main.AddSource([&] { ++calls; });
    source->Signal();
    EXPECT_EQ(main.RunInMode(kRunLoopDefaultMode, 0ns, true), RunLoopRunResult::kHandledSource);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(main.RunInMode(kRunLoopDefaultMode, 0ns, true), RunLoopRunResult::kTimedOut);
}

TEST(MainRunLoop, ThrowingCallbackDoesNotStopTheLoop) {
    RunLoop main = RunLoop::Main();
    int calls = 0;
    auto bad = main.AddSource([&] {
        ++calls;
        throw std::runtime_error("broken handler");
    });
    bool after = false;
    bad->Signal();
    PerformOnMainThread([&] { after = true; });
    EXPECT_EQ(main.RunInMode(kRunLoopDefaultMode, kGuard, true), RunLoopRunResult::kHandledSource);
    if (!after) main.RunInMode(kRunLoopDefaultMode, kGuard, true);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(after);
    bad->Signal();
    EXPECT_EQ(main.RunInMode(kRunLoopDefaultMode, kGuard, true), RunLoopRunResult::kHandledSource);
    EXPECT_EQ(calls, 2);
}

TEST(MainRunLoop, AnotherThreadCannotRunTheMainLoop) {
    RunLoopRunResult r = RunLoopRunResult::kTimedOut;
    Thread worker = Thread::Start({.name = "intruder"}, [&] { r = RunLoop::Main().RunFor(kGuard); });
    worker.Join();
    EXPECT_EQ(r, RunLoopRunResult::kFinished);
}

} // namespace
} // namespace platform
