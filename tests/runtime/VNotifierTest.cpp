#include "runtime/VNotifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A kind of its own, so that no other test's listeners share the table.
using TestNotifier = VNotifier<int, int, 901>;

class Listener : public VListener<int, int, 901> {
public:
    explicit Listener(std::vector<int>* calls, int name) : mCalls(calls), mName(name) {}
    void Notification(int a, int b, int kind) override {
        mCalls->push_back(mName * 1000 + a + b);
        EXPECT_EQ(kind, 901);
        if (throwIt) throw 1;
    }
    bool throwIt = false;

private:
    std::vector<int>* mCalls;
    int mName;
};

TEST(VNotifierTest, ListenersAreNumberedAndCalledInSlotOrder) {
    std::vector<int> calls;
    Listener a(&calls, 1), b(&calls, 2);
    uint32_t ida = TestNotifier::Add(&a);
    uint32_t idb = TestNotifier::Add(&b);
    EXPECT_NE(ida, 0u);
    EXPECT_GT(idb, ida);
    EXPECT_EQ(TestNotifier::Add(&a), 0u) << "already present";
    TestNotifier notifier;
    notifier.Notify(10, 5);
    EXPECT_EQ(calls, (std::vector<int>{1015, 2015}));
    calls.clear();
    notifier.Notify(1, 1, idb);
    EXPECT_EQ(calls, std::vector<int>{2002});
    calls.clear();
    b.SetEnabled(false);
    notifier.Notify(1, 1, idb);
    notifier.Notify(1, 1);
    EXPECT_EQ(calls, std::vector<int>{1002});
}

TEST(VNotifierTest, AThrowingListenerDoesNotStopTheOthers) {
    std::vector<int> calls;
    Listener a(&calls, 1), b(&calls, 2);
    TestNotifier::Add(&a);
    TestNotifier::Add(&b);
    a.throwIt = true;
    EXPECT_NO_THROW(TestNotifier::Notify(0, 0));
    EXPECT_EQ(calls, (std::vector<int>{1000, 2000}));
}

TEST(VNotifierTest, TheTableHoldsFiftyListenersAndForgetsDestroyedOnes) {
    std::vector<int> calls;
    std::vector<std::unique_ptr<Listener>> listeners;
    for (int i = 0; i < 51; ++i) {
        listeners.push_back(std::make_unique<Listener>(&calls, i));
        uint32_t id = TestNotifier::Add(listeners.back().get());
        EXPECT_EQ(id == 0, i == 50) << i;
    }
    listeners.erase(listeners.begin());
    EXPECT_EQ(TestNotifier::CountListeners(), 49);
    EXPECT_NE(TestNotifier::Add(listeners.back().get()), 0u) << "a freed slot takes the next one";
}

} // namespace
