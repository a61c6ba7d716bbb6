#include "platform/runloop/Thread.h"
#include "platform/runloop/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(Thread, TheTestRunsOnTheMainThread) {
    EXPECT_TRUE(IsMainThread());
    EXPECT_TRUE(Thread::IsMain());
    EXPECT_EQ(Thread::MainId(), Thread::CurrentId());
}

TEST(Thread, NewThreadGetsItsSettingsBeforeItsBodyRuns) {
    struct Case {
        std::string name;
        std::string seen;
    };
    const Case cases[] = {
        {"play thread", "play thread"},
        {"exactly15bytes.", "exactly15bytes."},
        {"timecode generator thread", "timecode genera"},
    };
    for (const Case& c : cases) {
        std::string name;
        std::uint64_t slack = 0;
        bool main = true;
        std::thread::id id;
        Thread t = Thread::Start({.name = c.name, .timerSlackNanos = 1'000}, [&] {
            name = Thread::CurrentName();
            slack = Thread::CurrentTimerSlack();
            main = IsMainThread();
            id = Thread::CurrentId();
        });
        ASSERT_TRUE(t.Joinable());
        EXPECT_TRUE(t.Applied().name);
        EXPECT_TRUE(t.Applied().timerSlack);
        const std::thread::id started = t.Id();
        t.Join();
        EXPECT_EQ(name, c.seen);
        EXPECT_EQ(slack, 1'000u);
        EXPECT_FALSE(main);
        EXPECT_EQ(id, started);
        EXPECT_NE(id, Thread::MainId());
    }
}

TEST(Thread, NiceIncrementLowersOnlyTheNewThread) {
    const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    int inside = before;
    Thread t = Thread::Start({.name = "background", .niceIncrement = 2},
                             [&] { inside = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); });
    t.Join();
    if (before + 2 > 19) GTEST_SKIP() << "already at the lowest priority";
    EXPECT_EQ(inside, before + 2);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), before);
}

TEST(Thread, DestroyingAThreadJoinsIt) {
    std::mutex mu;
    std::condition_variable cv;
    bool go = false;
    std::atomic<bool> finished{false};
    {
        Thread t = Thread::Start({.name = "worker"}, [&] {
            std::unique_lock lk(mu);
            cv.wait(lk, [&] { return go; });
            finished = true;
        });
        {
            std::lock_guard lk(mu);
            go = true;
        }
        cv.notify_all();
    }
    EXPECT_TRUE(finished.load());
}

TEST(Thread, DetachedThreadRunsItsBody) {
    std::mutex mu;
    std::condition_variable cv;
    bool ran = false;
    std::string name;
    ASSERT_TRUE(Thread::DetachNew({.name = "update check"}, [&] {
        std::lock_guard lk(mu);
        name = Thread::CurrentName();
        ran = true;
        cv.notify_all();
    }));
    std::unique_lock lk(mu);
    ASSERT_TRUE(cv.wait_for(lk, 10s, [&] { return ran; }));
    EXPECT_EQ(name, "update check");
}

} // namespace
} // namespace platform
