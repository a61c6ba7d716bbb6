#include "platform/queues/QueueTimer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace platform {
namespace {

using namespace std::chrono_literals;

constexpr Duration kGuardMs = 10'000;

TEST(QueueTimer, FiringPostsItsEntryOnce) {
    TaskQueue queue;
    QueueTimer timer;
    timer.SetNotify(&queue, {0x80000005u, 0, 0});
    // Armed far ahead first, so that a busy machine cannot fire it before
    // the check; re-arming then brings the fire time close.
    timer.ArmAfter(10s);
    EXPECT_TRUE(timer.IsArmed());
    timer.ArmAfter(5ms);
    TaskQueue::Entry e;
    ASSERT_EQ(queue.Wait(&e, kGuardMs), noErr);
    EXPECT_EQ(e.word1, 0x80000005u);
    EXPECT_FALSE(timer.IsArmed());
    EXPECT_EQ(timer.Cancel(), std::nullopt);

    // A fired timer can be armed again.
    timer.ArmAfter(1ms);
    ASSERT_EQ(queue.Wait(&e, kGuardMs), noErr);
    EXPECT_EQ(queue.Count(), 0u);
}

TEST(QueueTimer, CancelReportsTheTimeLeftAndPostsNothing) {
    TaskQueue queue;
    QueueTimer timer;
    timer.SetNotify(&queue, {1, 0, 0});
    timer.ArmAfter(10s);
    const auto left = timer.Cancel();
    ASSERT_TRUE(left.has_value());
    EXPECT_GT(*left, 9s);
    EXPECT_LE(*left, 10s);
    EXPECT_FALSE(timer.IsArmed());
    // Re-arming moves the fire time rather than adding a second one.
    timer.ArmAfter(10s);
    timer.ArmAfter(1ms);
    TaskQueue::Entry e;
    ASSERT_EQ(queue.Wait(&e, kGuardMs), noErr);
    EXPECT_EQ(queue.Wait(&e, 20), kMPTimeoutErr);
}

TEST(QueueTimer, ServiceCallsArmByDurationOrDeadline) {
    MPQueueID queue = nullptr;
    ASSERT_EQ(MPCreateQueue(&queue), noErr);
    MPTimerID timer = nullptr;
    ASSERT_EQ(MPCreateTimer(&timer), noErr);
    ASSERT_EQ(MPSetTimerNotify(timer, queue, reinterpret_cast<void*>(0x80000001u), nullptr, nullptr), noErr);

    AbsoluteTime fiveMs = 5; // a Duration of 5 ms in the low word
    ASSERT_EQ(MPArmTimer(timer, &fiveMs, kMPTimeIsDurationMask | kMPPreserveTimerIDMask), noErr);
    void* code = nullptr;
    ASSERT_EQ(MPWaitOnQueue(queue, &code, nullptr, nullptr, kGuardMs), noErr);
    EXPECT_EQ(code, reinterpret_cast<void*>(0x80000001u));

    AbsoluteTime deadline = SystemClock::Instance().UpTimeNanos() + 1'000'000;
    ASSERT_EQ(MPArmTimer(timer, &deadline, 0), noErr);
    ASSERT_EQ(MPWaitOnQueue(queue, &code, nullptr, nullptr, kGuardMs), noErr);

    AbsoluteTime left = 123;
    EXPECT_EQ(MPCancelTimer(timer, &left), noErr);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(MPDeleteTimer(timer), noErr);
    EXPECT_EQ(MPArmTimer(nullptr, &deadline, 0), kMPInvalidIDErr);
}

TEST(QueueTimer, DelayUntilSleepsOnTheInstalledClock) {
    ManualClock clock(0);
    ScopedClock scoped(clock);
    const AbsoluteTime until = 2'000'000'000;
    EXPECT_EQ(MPDelayUntil(&until), noErr);
    EXPECT_EQ(clock.UpTimeNanos(), until);
}

} // namespace
} // namespace platform
