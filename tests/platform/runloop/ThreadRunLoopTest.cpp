#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kGuard = 10s;

struct SocketPair {
    int fds[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0, fds), 0); }
    ~SocketPair() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    void Send(const std::string& s) const { ASSERT_EQ(write(fds[1], s.data(), s.size()), ssize_t(s.size())); }
};

std::string ReadAll(int fd) {
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    return got;
}

TEST(ThreadRunLoop, WithNothingRegisteredARunFinishesAtOnce) {
    ManualClock clock;
    RunLoop loop = RunLoop::NewThreadLoop(&clock);
    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 1s, true), RunLoopRunResult::kFinished);
    EXPECT_EQ(clock.UpTimeNanos(), 1'000'000'000u);
    // Something registered only for another mode counts as nothing too.
    auto tracking = loop.AddSource([] {}, kRunLoopEventTrackingMode);
    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 1s, true), RunLoopRunResult::kFinished);
}

TEST(ThreadRunLoop, TimersFollowTheLoopsClockWithoutEndingTheRun) {
    ManualClock clock(0);
    RunLoop loop = RunLoop::NewThreadLoop(&clock);
    std::vector<AbsoluteTime> fired;
    auto timer =
        loop.AddTimer(10'000'000, 20ms, [&](RunLoopTimer&) { fired.push_back(clock.UpTimeNanos()); });

    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 100ms, true), RunLoopRunResult::kTimedOut);
    const std::vector<AbsoluteTime> expected = {10'000'000, 30'000'000, 50'000'000, 70'000'000, 90'000'000};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(clock.UpTimeNanos(), 100'000'000u);
    EXPECT_EQ(timer->NextFireTime(), 110'000'000u);
}

TEST(ThreadRunLoop, MissedFireTimesAreSkippedNotStacked) {
    ManualClock clock(0);
    RunLoop loop = RunLoop::NewThreadLoop(&clock);
    int fires = 0;
    auto timer = loop.AddTimer(10'000'000, 10ms, [&](RunLoopTimer&) { ++fires; });
    clock.Advance(55ms); // the thread was busy through five fire times
    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 0ns, false), RunLoopRunResult::kTimedOut);
    EXPECT_EQ(fires, 1);
    EXPECT_EQ(timer->NextFireTime(), 60'000'000u);
}

TEST(ThreadRunLoop, ToleratedTimerFiresWithTheNextWakeUpWithinItsTolerance) {
    // A timer due at 25, 50, 75 and 100 ms, beside a ticker firing every
    // 10 ms (or alone), over a run of 100 ms.
    struct Case {
        const char* what;
        std::chrono::nanoseconds tolerance;
        bool ticker;
        std::vector<int> firedAtMs;
    };
    const Case cases[] = {
        {"no tolerance: at its own fire times", 0ms, true, {25, 50, 75, 100}},
        {"with the ticker's next fire", 10ms, true, {30, 50, 80, 100}},
        {"on its own when the ticker comes too late", 3ms, true, {28, 50, 78, 100}},
        {"alone: at its fire time plus the tolerance, or as the run ends", 10ms, false, {35, 60, 85, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock(0);
        RunLoop loop = RunLoop::NewThreadLoop(&clock);
        std::vector<int> fired;
        auto timer = loop.AddTimer(25'000'000, 25ms, [&](RunLoopTimer&) {
            fired.push_back(static_cast<int>(clock.UpTimeNanos() / 1'000'000));
        });
        timer->SetTolerance(c.tolerance);
        EXPECT_EQ(timer->Tolerance(), c.tolerance);
        std::shared_ptr<RunLoopTimer> ticker;
        if (c.ticker) ticker = loop.AddTimer(10'000'000, 10ms, [](RunLoopTimer&) {});
        EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 100ms, true), RunLoopRunResult::kTimedOut);
        EXPECT_EQ(fired, c.firedAtMs);
    }
}

TEST(ThreadRunLoop, ReadySocketEndsTheSleepWhenAskedTo) {
    // The play thread's sleep: a datagram arriving cuts it short.
    struct Case {
        bool returnAfterSourceHandled;
        RunLoopRunResult result;
        AbsoluteTime clockAfter;
    };
    const Case cases[] = {
        {true, RunLoopRunResult::kHandledSource, 0},
        {false, RunLoopRunResult::kTimedOut, 16'000'000},
    };
    for (const Case& c : cases) {
        ManualClock clock(0);
        RunLoop loop = RunLoop::NewThreadLoop(&clock);
        SocketPair pair;
        std::string got;
        auto socket = loop.AddSocket(pair.fds[0], kSocketReadable, [&](int fd, unsigned ev) {
            EXPECT_EQ(ev, kSocketReadable);
            got += ReadAll(fd);
        });
        pair.Send("ArtDmx");
        EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 16ms, c.returnAfterSourceHandled), c.result);
        EXPECT_EQ(got, "ArtDmx");
        EXPECT_EQ(clock.UpTimeNanos(), c.clockAfter);
    }
}

TEST(ThreadRunLoop, DisabledSocketIsNotCalled) {
    ManualClock clock(0);
    RunLoop loop = RunLoop::NewThreadLoop(&clock);
    SocketPair pair;
    int calls = 0;
    auto socket = loop.AddSocket(pair.fds[0], kSocketReadable, [&](int fd, unsigned) {
        ++calls;
        ReadAll(fd);
    });
    socket->Disable(kSocketReadable);
    pair.Send("x");
    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 10ms, true), RunLoopRunResult::kTimedOut);
    EXPECT_EQ(calls, 0);
    socket->Enable(kSocketReadable);
    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 10ms, true), RunLoopRunResult::kHandledSource);
    EXPECT_EQ(calls, 1);
}

TEST(ThreadRunLoop, DescriptorClosedUnderTheLoopIsDroppedNotSpunOn) {
    ManualClock clock(0);
    RunLoop loop = RunLoop::NewThreadLoop(&clock);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int calls = 0;
    auto socket = loop.AddSocket(fds[0], kSocketReadable, [&](int, unsigned) { ++calls; });
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 10ms, true), RunLoopRunResult::kTimedOut);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(socket->EnabledEvents(), 0u);
}

TEST(ThreadRunLoop, SourceSignalledFromAnotherThreadWakesTheSleepingLoop) {
    std::mutex mu;
    std::condition_variable cv;
    std::shared_ptr<RunLoopSource> source;
    RunLoopRunResult result = RunLoopRunResult::kFinished;
    bool onLoopThread = false;
    Thread player = Thread::Start({.name = "player", .timerSlackNanos = 1}, [&] {
        RunLoop loop = RunLoop::Current();
        const std::thread::id me = Thread::CurrentId();
        {
            std::lock_guard lk(mu);
            source = loop.AddSource([&] { onLoopThread = Thread::CurrentId() == me; });
        }
        cv.notify_all();
        result = loop.RunInMode(kRunLoopDefaultMode, kGuard, true);
    });
    {
        std::unique_lock lk(mu);
        ASSERT_TRUE(cv.wait_for(lk, kGuard, [&] { return source != nullptr; }));
    }
    source->Signal();
    player.Join();
    EXPECT_EQ(result, RunLoopRunResult::kHandledSource);
    EXPECT_TRUE(onLoopThread);
}

TEST(ThreadRunLoop, StopFromAnotherThreadEndsTheRun) {
    RunLoop loop = RunLoop::NewThreadLoop();
    auto keepAlive = loop.AddSource([] {});
    std::atomic<bool> running{false};
    loop.Perform([&] { running = true; });
    RunLoopRunResult result = RunLoopRunResult::kFinished;
    Thread player = Thread::Start({.name = "player"},
                                  [&] { result = loop.RunInMode(kRunLoopDefaultMode, kGuard, false); });
    while (!running) std::this_thread::yield();
    // While that thread runs the loop, no other thread can run it too.
    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 1ms, false), RunLoopRunResult::kFinished);
    loop.Stop();
    player.Join();
    EXPECT_EQ(result, RunLoopRunResult::kStopped);
}

TEST(ThreadRunLoop, StopBeforeARunEndsTheNextRun) {
    ManualClock clock(0);
    RunLoop loop = RunLoop::NewThreadLoop(&clock);
    auto keepAlive = loop.AddSource([] {});
    loop.Stop();
    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 1s, false), RunLoopRunResult::kStopped);
    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 1s, false), RunLoopRunResult::kTimedOut);
}

TEST(ThreadRunLoop, EachThreadHasItsOwnCurrentLoop) {
    RunLoop first = RunLoop::Main();
    RunLoop again = RunLoop::Main();
    bool sameWithin = false;
    bool isMain = true;
    Thread a = Thread::Start({.name = "a"}, [&] {
        first = RunLoop::Current();
        again = RunLoop::Current();
        sameWithin = first == again;
        isMain = first.IsMain();
    });
    a.Join();
    RunLoop second = RunLoop::Main();
    Thread b = Thread::Start({.name = "b"}, [&] { second = RunLoop::Current(); });
    b.Join();
    EXPECT_TRUE(sameWithin);
    EXPECT_FALSE(isMain);
    EXPECT_FALSE(first == second);
    // The handle outlives the thread and stays harmless to use.
    first.WakeUp();
    first.Stop();
}

TEST(ThreadRunLoop, PerformedCallsCountAsHandled) {
    ManualClock clock(0);
    RunLoop loop = RunLoop::NewThreadLoop(&clock);
    std::vector<int> order;
    loop.Perform([&] { order.push_back(1); });
    loop.Perform([&] { order.push_back(2); });
    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 1s, true), RunLoopRunResult::kHandledSource);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(clock.UpTimeNanos(), 0u);
}

TEST(ThreadRunLoop, CallbackExceptionReachesTheCallerAndTheLoopGoesOn) {
    // The play thread catches what a device connection throws during its sleep.
    ManualClock clock(0);
    RunLoop loop = RunLoop::NewThreadLoop(&clock);
    int calls = 0;
    auto bad = loop.AddSource([&] {
        if (++calls == 1) throw std::runtime_error("serial device");
    });
    std::vector<int> order;
    loop.Perform([&] {
        order.push_back(1);
        throw std::runtime_error("first");
    });
    loop.Perform([&] { order.push_back(2); });
    EXPECT_THROW(loop.RunInMode(kRunLoopDefaultMode, 1s, true), std::runtime_error);
    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 1s, true), RunLoopRunResult::kHandledSource);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    bad->Signal();
    EXPECT_THROW(loop.RunInMode(kRunLoopDefaultMode, 1s, true), std::runtime_error);
    bad->Signal();
    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 1s, true), RunLoopRunResult::kHandledSource);
    EXPECT_EQ(calls, 2);
}

TEST(ThreadRunLoop, RunsOnTheRealClockByDefault) {
    RunLoop loop = RunLoop::NewThreadLoop();
    int fires = 0;
    auto timer = loop.AddTimerAfter(1ms, 1ms, [&](RunLoopTimer& t) {
        if (++fires == 3) t.Invalidate();
    });
    // With the timer gone nothing is left: the run finishes.
    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, kGuard, false), RunLoopRunResult::kFinished);
    EXPECT_EQ(fires, 3);
}

} // namespace
} // namespace platform
