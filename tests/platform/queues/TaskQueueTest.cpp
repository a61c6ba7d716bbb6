#include "platform/queues/TaskQueue.h"
#include "platform/runloop/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace platform {
namespace {

// A wait this long on a queue that should get an entry counts as a lost one.
constexpr Duration kGuardMs = 10'000;

TEST(TaskQueue, EntriesFromManyThreadsArriveCompleteAndInEachThreadsOrder) {
    constexpr int kPosters = 8;
    constexpr std::uintptr_t kEach = 20'000;
    MPQueueID queue = nullptr;
    ASSERT_EQ(MPCreateQueue(&queue), noErr);
    std::vector<Thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.push_back(Thread::Start({.name = "poster"}, [queue, p] {
            for (std::uintptr_t i = 0; i < kEach; ++i)
                ASSERT_EQ(queue->Notify(0x10000000u | static_cast<std::uintptr_t>(p), i, ~i), noErr);
        }));
    }
    std::vector<std::uintptr_t> next(kPosters, 0);
    for (std::uintptr_t n = 0; n < kPosters * kEach; ++n) {
        TaskQueue::Entry e;
        ASSERT_EQ(queue->Wait(&e, kGuardMs), noErr) << "after " << n << " entries";
        const auto p = static_cast<std::size_t>(e.word1 & 0xFF);
        ASSERT_LT(p, next.size());
        ASSERT_EQ(e.word2, next[p]) << "poster " << p;
        ASSERT_EQ(e.word3, ~next[p]);
        ++next[p];
    }
    for (auto& t : posters) t.Join();
    EXPECT_EQ(queue->Count(), 0u);
    TaskQueue::Entry extra;
    EXPECT_EQ(queue->Wait(&extra, kDurationImmediate), kMPTimeoutErr);
}

TEST(TaskQueue, BlockedReaderIsWokenByEveryPost) {
    // Two threads hand a token back and forth; a lost wake-up stalls one of
    // them into its guard.
    TaskQueue ping, pong;
    constexpr std::uintptr_t kRounds = 20'000;
    std::atomic<bool> failed{false};
    Thread echo = Thread::Start({.name = "echo"}, [&] {
        for (std::uintptr_t i = 0; i < kRounds; ++i) {
            TaskQueue::Entry e;
            if (ping.Wait(&e, kGuardMs) != noErr || e.word1 != i) {
                failed = true;
                return;
            }
            pong.Notify(i, 0, 0);
        }
    });
    for (std::uintptr_t i = 0; i < kRounds && !failed; ++i) {
        ping.Notify(i, 0, 0);
        TaskQueue::Entry e;
        ASSERT_EQ(pong.Wait(&e, kGuardMs), noErr) << "round " << i;
        ASSERT_EQ(e.word1, i);
    }
    echo.Join();
    EXPECT_FALSE(failed.load());
}

TEST(TaskQueue, EmptyQueueTimesOutForEveryFiniteWait) {
    const Duration waits[] = {kDurationImmediate, 5, -5'000};
    for (Duration d : waits) {
        TaskQueue queue;
        TaskQueue::Entry e{1, 2, 3};
        EXPECT_EQ(queue.Wait(&e, d), kMPTimeoutErr) << d;
        EXPECT_EQ(e.word1, 1u) << "a failed wait leaves the entry alone";
        queue.Notify(7, 8, 9);
        EXPECT_EQ(queue.Wait(&e, d), noErr) << d;
        EXPECT_EQ(e.word3, 9u);
    }
}

TEST(TaskQueue, TimedWaitFollowsTheInstalledClock) {
    // The model loop's wait for the next idler, run on a test clock: it
    // returns at once with the clock moved to the deadline.
    ManualClock clock(1'000'000'000);
    ScopedClock scoped(clock);
    TaskQueue queue;
    TaskQueue::Entry e;
    EXPECT_EQ(queue.Wait(&e, 300), kMPTimeoutErr);
    EXPECT_EQ(clock.UpTimeNanos(), 1'300'000'000u);
    queue.Notify(1, 0, 0);
    EXPECT_EQ(queue.Wait(&e, 300), noErr);
    EXPECT_EQ(clock.UpTimeNanos(), 1'300'000'000u);
}

TEST(TaskQueue, PolledWaitSeesAPostBeforeTheTestClockMoves) {
    ManualClock clock(0, ManualClock::kDefaultWallNanos, /*autoAdvance=*/false);
    ScopedClock scoped(clock);
    TaskQueue queue;
    OSStatus rc = kMPTimeoutErr;
    Thread reader = Thread::Start({.name = "reader"}, [&] {
        TaskQueue::Entry e;
        rc = queue.Wait(&e, 1000);
    });
    queue.Notify(1, 2, 3);
    reader.Join();
    EXPECT_EQ(rc, noErr);
    EXPECT_EQ(clock.UpTimeNanos(), 0u);
}

TEST(TaskQueue, RingKeepsOrderAcrossWrapAndGrowth) {
    TaskQueue queue;
    std::uintptr_t posted = 0, taken = 0;
    auto post = [&](int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(queue.Notify(posted++, 0, 0), noErr);
    };
    auto take = [&](int n) {
        for (int i = 0; i < n; ++i) {
            TaskQueue::Entry e;
            ASSERT_EQ(queue.Wait(&e, kDurationImmediate), noErr);
            ASSERT_EQ(e.word1, taken++);
        }
    };
    post(50);
    take(30);
    post(100); // wraps around the first ring, then grows it
    take(60);
    post(500);
    take(560);
    EXPECT_EQ(queue.Count(), 0u);
}

TEST(TaskQueue, DeletingWakesTheWaiterAndRefusesWhatFollows) {
    MPQueueID queue = nullptr;
    ASSERT_EQ(MPCreateQueue(&queue), noErr);
    OSStatus waited = noErr;
    std::atomic<bool> waiting{false};
    Thread reader = Thread::Start({.name = "reader"}, [&] {
        waiting = true;
        waited = MPWaitOnQueue(queue, nullptr, nullptr, nullptr, kDurationForever);
    });
    while (!waiting) std::this_thread::yield();
    ASSERT_EQ(MPNotifyQueue(queue, nullptr, nullptr, nullptr), noErr);
    reader.Join();
    EXPECT_EQ(waited, noErr);

    Thread second = Thread::Start({.name = "reader"}, [&] {
        waited = MPWaitOnQueue(queue, nullptr, nullptr, nullptr, kDurationForever);
    });
    ASSERT_EQ(MPDeleteQueue(queue), noErr);
    second.Join();
    EXPECT_EQ(waited, kMPDeletedErr);
    EXPECT_EQ(MPNotifyQueue(queue, nullptr, nullptr, nullptr), kMPDeletedErr);
    EXPECT_EQ(MPWaitOnQueue(queue, nullptr, nullptr, nullptr, kDurationImmediate), kMPDeletedErr);
    EXPECT_EQ(MPDeleteQueue(queue), kMPDeletedErr);
    EXPECT_EQ(MPNotifyQueue(nullptr, nullptr, nullptr, nullptr), kMPInvalidIDErr);
}

TEST(TaskQueue, WordsTravelWhole) {
    MPQueueID queue = nullptr;
    ASSERT_EQ(MPCreateQueue(&queue), noErr);
    int block = 0;
    void* words[3] = {reinterpret_cast<void*>(UINTPTR_MAX), &block, reinterpret_cast<void*>(0xFFFFFFFFu)};
    ASSERT_EQ(MPNotifyQueue(queue, words[0], words[1], words[2]), noErr);
    void* got[3] = {};
    ASSERT_EQ(MPWaitOnQueue(queue, &got[0], &got[1], &got[2], kDurationImmediate), noErr);
    EXPECT_EQ(got[0], words[0]);
    EXPECT_EQ(got[1], words[1]);
    EXPECT_EQ(got[2], words[2]);
    MPDeleteQueue(queue);
}

} // namespace
} // namespace platform
