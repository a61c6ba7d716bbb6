#include "PlTestSupport.h"

#include "platform/runloop/MainThread.h"
#include "platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {
namespace {

using namespace std::chrono_literals;

// How long a test lets the main loop run at most before it counts as hung.
constexpr auto kGuard = 10s;

TEST(PlNotificationCenter, DeliversInRegistrationOrderToMatchingObservers) {
    PlNotificationCenter center;
    const PlString serverA("A"), serverB("B");
    std::vector<std::string> calls;
    center.addObserverForName(
        "OrvelConsoleFixtureControllerNotification", PlObject(),
        [&](const PlNotification& n) { calls.push_back("any:" + n.userInfo().stringForKey("v").str()); });
    center.addObserverForName("OrvelConsoleFixtureControllerNotification", serverA,
                              [&](const PlNotification&) { calls.push_back("A"); });
    center.addObserverForName("", PlObject(),
                              [&](const PlNotification& n) { calls.push_back("all:" + n.name().str()); });
    center.addObserverForName("Other", PlObject(), [&](const PlNotification&) { calls.push_back("other"); });

    center.postNotificationName("OrvelConsoleFixtureControllerNotification", serverA,
                                PlDictionary::dictionaryWith({{"v", "1"}}));
    // Senders match by identity: an equal string is another sender.
    center.postNotificationName("OrvelConsoleFixtureControllerNotification", PlString("A"),
                                PlDictionary::dictionaryWith({{"v", "2"}}));
    center.postNotificationName("OrvelConsoleFixtureControllerNotification", serverB);
    EXPECT_EQ(calls, (std::vector<std::string>{"any:1", "A", "all:OrvelConsoleFixtureControllerNotification",
                                               "any:2", "all:OrvelConsoleFixtureControllerNotification",
                                               "any:", "all:OrvelConsoleFixtureControllerNotification"}));
}

TEST(PlNotificationCenter, ObserversRemovedDuringDeliveryAreNotCalled) {
    PlNotificationCenter center;
    std::vector<std::string> calls;
    PlObserverToken second, third;
    int self = 0;
    center.addObserverForName("n", PlObject(), [&](const PlNotification&) {
        calls.push_back("first");
        center.removeObserver(second); // registered after this one: not called now
        center.addObserverForName("n", PlObject(), [&](const PlNotification&) { calls.push_back("late"); });
    });
    second =
        center.addObserverForName("n", PlObject(), [&](const PlNotification&) { calls.push_back("second"); });
    third = center.addObserverForName("n", PlObject(), [&](const PlNotification&) {
        calls.push_back("third");
        center.removeObserver(third); // itself
    });
    center.addObserver(&self, "n", PlObject(), [&](const PlNotification&) {
        calls.push_back("owner");
        center.removeObserver(&self);
    });
    center.postNotificationName("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third", "owner"}));
    calls.clear();
    center.postNotificationName("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));
}

TEST(PlNotificationCenter, PostsFromInsideAHandlerAreDeliveredAtOnce) {
    PlNotificationCenter center;
    std::vector<std::string> calls;
    center.addObserverForName("outer", PlObject(), [&](const PlNotification&) {
        calls.push_back("outer begins");
        center.postNotificationName("inner");
        calls.push_back("outer ends");
    });
    center.addObserverForName("inner", PlObject(), [&](const PlNotification&) { calls.push_back("inner"); });
    center.postNotificationName("outer");
    EXPECT_EQ(calls, (std::vector<std::string>{"outer begins", "inner", "outer ends"}));
}

TEST(PlNotificationCenter, RemovingAnObserverWaitsForItsHandlerOnAnotherThread) {
    PlNotificationCenter center;
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, mayFinish = false, removerStarted = false;
    std::atomic<bool> finished{false};
    const PlObserverToken token = center.addObserverForName("n", PlObject(), [&](const PlNotification&) {
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return mayFinish; });
        finished = true;
    });
    std::thread poster([&] { center.postNotificationName("n"); });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return entered; });
    }
    bool finishedWhenRemoved = false;
    std::thread remover([&] {
        {
            std::lock_guard lock(m);
            removerStarted = true;
            cv.notify_all();
        }
        center.removeObserver(token);
        finishedWhenRemoved = finished.load();
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return removerStarted; });
        mayFinish = true;
        cv.notify_all();
    }
    remover.join();
    poster.join();
    EXPECT_TRUE(finishedWhenRemoved);
}

TEST(PlNotificationCenter, HandsNotificationsToTheMainThread) {
    PlNotificationCenter& center = PlNotificationCenter::defaultCenter();
    std::vector<std::string> calls;
    std::thread::id deliveredOn;
    const PlObserverToken token =
        center.addObserverForName("kPexaPref_IncrNotification", PlObject(), [&](const PlNotification& n) {
            calls.push_back(n.userInfo().stringForKey("type").str());
            deliveredOn = std::this_thread::get_id();
        });
    std::thread worker([&] {
        center.postNotificationOnMainThread(PlNotification(PlString("kPexaPref_IncrNotification"), PlObject(),
                                                           PlDictionary::dictionaryWith({{"type", "1"}})));
    });
    worker.join();
    center.postNotificationOnMainThread(PlNotification(PlString("kPexaPref_IncrNotification"), PlObject(),
                                                       PlDictionary::dictionaryWith({{"type", "2"}})));
    EXPECT_TRUE(calls.empty()); // never inline
    while (calls.size() < 2 &&
           RunLoop::Main().RunInMode(kRunLoopDefaultMode, kGuard, true) == RunLoopRunResult::kHandledSource) {
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    center.removeObserver(token);
}

TEST(PlNotificationQueue, WaitingNotificationsArePostedOnTheNextPassAndCanCoalesce) {
    PlNotificationCenter center;
    PlNotificationQueue queue(center);
    const PlString server("server");
    std::vector<std::string> calls;
    center.addObserverForName("", PlObject(), [&](const PlNotification& n) {
        calls.push_back(n.name().str() + ":" + n.userInfo().stringForKey("v").str());
    });
    auto note = [&](const char* name, const char* v) {
        return PlNotification(PlString(name), server, PlDictionary::dictionaryWith({{"v", v}}));
    };
    queue.enqueueNotification(note("a", "1"));
    queue.enqueueNotification(note("a", "2")); // kept: no coalescing asked
    queue.enqueueNotification(note("b", "1"), PlNotificationQueue::PostingStyle::ASAP,
                              PlNotificationQueue::kCoalesceOnName | PlNotificationQueue::kCoalesceOnSender);
    queue.enqueueNotification(note("b", "2"), PlNotificationQueue::PostingStyle::ASAP,
                              PlNotificationQueue::kCoalesceOnName | PlNotificationQueue::kCoalesceOnSender);
    queue.enqueueNotification(note("c", "1"));
    queue.dequeueNotificationsMatching(note("c", ""), PlNotificationQueue::kCoalesceOnName);
    queue.enqueueNotification(note("now", "1"), PlNotificationQueue::PostingStyle::Now);
    EXPECT_EQ(calls, std::vector<std::string>{"now:1"});
    PerformOnMainThread([] { RunLoop::Main().Stop(); }); // after the queued ones
    RunLoop::Main().RunInMode(kRunLoopDefaultMode, kGuard, false);
    EXPECT_EQ(calls, (std::vector<std::string>{"now:1", "a:1", "a:2", "b:1"}));
}

} // namespace
} // namespace platform
