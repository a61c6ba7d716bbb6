#include "platform/runloop/Lock.h"
#include "platform/runloop/Condition.h"
#include "platform/runloop/RecursiveLock.h"
#include "platform/runloop/Thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Runs `fn` on another thread and waits for it.
template <class Fn>
auto OnOtherThread(Fn fn) {
    decltype(fn()) result{};
    Thread t = Thread::Start({.name = "other"}, [&] { result = fn(); });
    t.Join();
    return result;
}

TEST(RecursiveLock, HolderReentersOthersWaitUntilEveryLockIsUndone) {
    RecursiveLock lock;
    lock.lock();
    EXPECT_TRUE(lock.tryLock());
    EXPECT_TRUE(lock.lockBeforeDate(std::chrono::steady_clock::now()));
    EXPECT_EQ(lock.HoldCount(), 3);

    EXPECT_FALSE(OnOtherThread([&] { return lock.tryLock(); }));
    EXPECT_FALSE(OnOtherThread([&] { return lock.lockFor(20ms); }));
    // Another thread cannot release what it does not hold.
    EXPECT_FALSE(OnOtherThread([&] { return lock.unlock(); }));
    EXPECT_EQ(OnOtherThread([&] { return lock.HoldCount(); }), 0);

    EXPECT_TRUE(lock.unlock());
    EXPECT_TRUE(lock.unlock());
    EXPECT_FALSE(OnOtherThread([&] { return lock.tryLock(); }));
    EXPECT_TRUE(lock.unlock());
    EXPECT_FALSE(lock.unlock());
    EXPECT_EQ(lock.HoldCount(), 0);

    EXPECT_TRUE(OnOtherThread([&] {
        const bool took = lock.lockFor(10s);
        return took && lock.unlock();
    }));
}

TEST(Lock, TimedFormsRefuseTheHolderInsteadOfDeadlocking) {
    Lock lock;
    lock.lock();
    EXPECT_FALSE(lock.tryLock());
    EXPECT_FALSE(lock.lockFor(1ms));
    EXPECT_FALSE(OnOtherThread([&] { return lock.lockFor(20ms); }));
    EXPECT_FALSE(OnOtherThread([&] { return lock.unlock(); }));
    EXPECT_TRUE(lock.unlock());
    EXPECT_TRUE(OnOtherThread([&] { return lock.tryLock() && lock.unlock(); }));
}

TEST(Condition, WaiterSeesEverySignalledItemAndTimesOutWithoutOne) {
    Condition cond;
    std::deque<int> items;
    std::vector<int> taken;
    bool starved = false;
    Thread consumer = Thread::Start({.name = "consumer"}, [&] {
        cond.lock();
        while (taken.size() < 1000 && !starved) {
            // A lost signal shows as a wait that runs into its guard.
            while (items.empty() && !starved) starved = !cond.waitFor(10s) && items.empty();
            if (starved) break;
            taken.push_back(items.front());
            items.pop_front();
        }
        cond.unlock();
    });
    for (int i = 0; i < 1000; ++i) {
        cond.lock();
        items.push_back(i);
        cond.signal();
        cond.unlock();
    }
    consumer.Join();
    ASSERT_FALSE(starved);
    ASSERT_EQ(taken.size(), 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(taken[i], i);

    cond.lock();
    EXPECT_FALSE(cond.waitFor(5ms));
    EXPECT_FALSE(cond.waitUntilDate(std::chrono::steady_clock::now() + 5ms, [] { return false; }));
    cond.unlock();
}

} // namespace
} // namespace platform
