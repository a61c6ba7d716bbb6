#include "RuntimeTestSupport.h"

#include "foundation/VEventMsg.h"
#include "runtime/SbModelServices.h"
#include "runtime/SbMsgHandler.h"
#include "runtime/VDataDispatcher.h"
#include "runtime/VDataHandler.h"
#include "runtime/VModelDispatcher.h"

#include <memory>
#include <string>
#include <vector>

namespace {

class RecordingHandler : public SbMsgHandler {
public:
    explicit RecordingHandler(VModelDispatcher* d, uint8_t id = 0) : SbMsgHandler(d, id) {}
    void HandleMsg(TRef<VMsg*> msg) override { handled.push_back(msg->GetMsgID()); }
    bool EventPreFlight(TRef<VMsg*>) override {
        ++preFlights;
        return preFlightAnswer;
    }
    void Intermediate(TRef<VMsg*> msg) override { intermediate.push_back(msg->GetMsgID()); }

    std::vector<int> handled;
    std::vector<int> intermediate;
    int preFlights = 0;
    bool preFlightAnswer = true;
};

class EventLog : public SbDataLogService {
public:
    void LogEvent(TRef<VMsg*> msg) override { events.push_back(msg->GetMsgSubID()); }
    std::vector<int> events;
};

// An event of the given class: a value under the class keyword first.
TRef<VMsg*> EventOfClass(uint16_t eventClass, uint8_t subID) {
    TRef<VEventMsg*> event = new VEventMsg(1, eventClass, 0x12345678u);
    event->SetMsgDest(10007);
    event->SetMsgSubID(subID);
    return TRef<VMsg*>(event);
}

class VModelDispatcherTest : public RuntimeFixture {
protected:
    void SetUp() override {
        RuntimeFixture::SetUp();
        mDispatcher = std::make_unique<VModelDispatcher>();
        mDispatcher->SetReady(true);
        SbModelServices::InstallDataLog(&mLog);
    }
    void TearDown() override {
        SbModelServices::InstallDataLog(nullptr);
        mDispatcher.reset();
        RuntimeFixture::TearDown();
    }

    std::unique_ptr<VModelDispatcher> mDispatcher;
    EventLog mLog;
};

TEST_F(VModelDispatcherTest, TheFirstDispatcherBuiltIsTheModelDispatcher) {
    EXPECT_EQ(gModelDispatcher, mDispatcher.get());
    VModelDispatcher second;
    EXPECT_EQ(gModelDispatcher, mDispatcher.get());
}

TEST_F(VModelDispatcherTest, MessagesReachTheHandlerOfTheirID) {
    RecordingHandler h(mDispatcher.get(), 16);
    mDispatcher->DispatchMsg(MakeMsg(16, 0, 10007));
    EXPECT_EQ(h.handled, std::vector<int>{16});
    EXPECT_TRUE(TakeAll(main()).empty());
}

TEST_F(VModelDispatcherTest, AMessageNoModelHandlerTakesGoesToTheMainThreadUnchanged) {
    TRef<VMsg*> msg = MakeMsg(77, 5, 10007, {1, 2, 3});
    mDispatcher->DispatchMsg(msg);
    auto msgs = TakeMsgs(main());
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0]->GetMsgID(), 77);
    EXPECT_EQ(msgs[0]->GetMsgSubID(), 5);
    EXPECT_EQ(msgs[0]->GetMsgDest(), 10007);
    EXPECT_EQ(msgs[0]->GetMsgDataLength(), 3);
}

TEST_F(VModelDispatcherTest, DroppedMessagesReachNobody) {
    RecordingHandler zero(mDispatcher.get());
    mDispatcher->RegisterHandler(&zero, 0);
    struct Case {
        const char* what;
        TRef<VMsg*> msg;
    };
    const Case cases[] = {
        {"ID 0, even with a handler", MakeMsg(0, 0, 10007)},
        {"an event shorter than its header", MakeMsg(kConsoleHIEvent, 0, 10007, {1, 0, 8})},
        {"to the panel server", MakeMsg(77, 0, 10015)},
        {"to 10050", MakeMsg(77, 0, 10050)},
    };
    for (const auto& c : cases) {
        mDispatcher->DispatchMsg(c.msg);
        EXPECT_TRUE(TakeAll(main()).empty()) << c.what;
        EXPECT_TRUE(TakeAll(comm()).empty()) << c.what;
    }
    EXPECT_TRUE(zero.handled.empty());

    // Nothing is dispatched before the set-up has finished.
    RecordingHandler h(mDispatcher.get(), 16);
    mDispatcher->SetReady(false);
    mDispatcher->DispatchMsg(MakeMsg(16, 0, 10007));
    mDispatcher->DispatchMsg(MakeMsg(77, 0, 10007));
    EXPECT_TRUE(h.handled.empty());
    EXPECT_TRUE(TakeAll(main()).empty());
}

TEST_F(VModelDispatcherTest, CopyChannelToThisConsoleGoesToTheCommQueue) {
    RecordingHandler h(mDispatcher.get(), kCmdCopyChannel);
    mDispatcher->DispatchMsg(MakeMsg(kCmdCopyChannel, 0, 10007));
    EXPECT_TRUE(h.handled.empty());
    EXPECT_EQ(TakeMsgs(comm()).size(), 1u);
}

TEST_F(VModelDispatcherTest, EventsGoByClassAndTheirFlags) {
    RecordingHandler h(mDispatcher.get());
    ASSERT_TRUE(mDispatcher->RegisterEventHandler(&h, 146));
    struct Case {
        uint8_t subID;
        std::vector<int> handled, intermediate;
    };
    const Case cases[] = {
        {0x00, {250}, {}}, {0x01, {250}, {}}, {0x02, {}, {}}, // not to be executed, not intermediate: nobody
        {0x42, {}, {250}}, {0x40, {250}, {}},
    };
    for (const auto& c : cases) {
        h.handled.clear();
        h.intermediate.clear();
        mDispatcher->DispatchMsg(EventOfClass(146, c.subID));
        EXPECT_EQ(h.handled, c.handled) << "sub-ID " << int(c.subID);
        EXPECT_EQ(h.intermediate, c.intermediate) << "sub-ID " << int(c.subID);
    }
    EXPECT_EQ(mLog.events.size(), std::size(cases)) << "every event is handed to the data log";
    EXPECT_TRUE(TakeAll(main()).empty());

    // An event of a class without a handler goes to the main thread.
    mDispatcher->DispatchMsg(EventOfClass(196, 0));
    EXPECT_EQ(TakeMsgs(main()).size(), 1u);
}

TEST_F(VModelDispatcherTest, AnEventAskingForConfirmationIsConfirmedTowardsTheConsoleSystem) {
    RecordingHandler h(mDispatcher.get());
    mDispatcher->RegisterEventHandler(&h, 220);
    mDispatcher->DispatchMsg(EventOfClass(220, 0x08));
    EXPECT_TRUE(h.handled.empty()) << "the class handler never sees it";
    auto toMain = TakeMsgs(main());
    ASSERT_EQ(toMain.size(), 1u);
    EXPECT_EQ(toMain[0]->GetMsgSubID(), 0x08);
    auto toComm = TakeMsgs(comm());
    ASSERT_EQ(toComm.size(), 1u);
    EXPECT_EQ(toComm[0]->GetMsgDest(), 10001);
    EXPECT_EQ(toComm[0]->GetMsgSubID(), 0x11);
    EXPECT_EQ(mLog.events.size(), 1u);

    // A pre-flight handler decides; refused means no confirmation and no
    // copy to the main thread.
    RecordingHandler pre(mDispatcher.get());
    mDispatcher->RegisterPreFlightHandler(&pre, 220);
    pre.preFlightAnswer = false;
    mDispatcher->DispatchMsg(EventOfClass(220, 0x28));
    EXPECT_EQ(pre.preFlights, 1);
    EXPECT_TRUE(TakeAll(main()).empty());
    EXPECT_TRUE(TakeAll(comm()).empty());
    pre.preFlightAnswer = true;
    mDispatcher->DispatchMsg(EventOfClass(220, 0x28));
    toComm = TakeMsgs(comm());
    ASSERT_EQ(toComm.size(), 1u);
    EXPECT_EQ(toComm[0]->GetMsgSubID(), (0x28 & 0xE6) | 0x11);
    EXPECT_TRUE(TakeAll(main()).empty());
}

TEST_F(VModelDispatcherTest, RegistrationAnswersAndRemoval) {
    RecordingHandler a(mDispatcher.get()), b(mDispatcher.get());
    EXPECT_TRUE(mDispatcher->RegisterHandler(&a, 16));
    EXPECT_FALSE(mDispatcher->RegisterHandler(&b, 16)) << "replaces the one that was there";
    EXPECT_EQ(mDispatcher->GetHandler(16), &b);
    EXPECT_FALSE(mDispatcher->RegisterHandler(&a, 255));
    EXPECT_FALSE(mDispatcher->RegisterEventHandler(&a, 234));
    EXPECT_TRUE(mDispatcher->RegisterEventHandler(&a, 233));

    mDispatcher->RegisterHandler(&a, 17);
    mDispatcher->RegisterEventHandler(&a, 146);
    mDispatcher->RegisterPreFlightHandler(&a, 146);
    EXPECT_TRUE(mDispatcher->RemoveHandler(&a, 255));
    EXPECT_EQ(mDispatcher->GetHandler(17), nullptr);
    EXPECT_EQ(mDispatcher->GetEventHandler(146), nullptr);
    EXPECT_EQ(mDispatcher->GetPreFlightHandler(146), nullptr);
    EXPECT_EQ(mDispatcher->GetHandler(16), &b);

    EXPECT_FALSE(mDispatcher->RemoveHandler(&a, 16)) << "not a's entry";
    mDispatcher->RegisterEventHandler(&a, 5);
    mDispatcher->RegisterEventHandler(&a, 6);
    EXPECT_TRUE(mDispatcher->RemoveEventHandler(&a, 0));
    EXPECT_EQ(mDispatcher->GetEventHandler(5), nullptr);
    EXPECT_EQ(mDispatcher->GetEventHandler(6), nullptr);
    EXPECT_FALSE(mDispatcher->RemoveEventHandler(&a, 0));
}

TEST_F(VModelDispatcherTest, AHandlerLeavesItsDispatcherWhenDestroyed) {
    {
        RecordingHandler h(mDispatcher.get(), 16);
        mDispatcher->RegisterEventHandler(&h, 146);
    }
    EXPECT_EQ(mDispatcher->GetHandler(16), nullptr);
    EXPECT_EQ(mDispatcher->GetEventHandler(146), nullptr);
    mDispatcher->DispatchMsg(MakeMsg(16, 0, 10007));
    EXPECT_EQ(TakeMsgs(main()).size(), 1u);
}

TEST_F(VModelDispatcherTest, AHandlerThatThrowsDoesNotStopDispatch) {
    struct Thrower : SbMsgHandler {
        using SbMsgHandler::SbMsgHandler;
        void HandleMsg(TRef<VMsg*>) override { throw 5; }
    } thrower(mDispatcher.get(), 16);
    EXPECT_NO_THROW(mDispatcher->DispatchMsg(MakeMsg(16, 0, 10007)));
}

// ---------------------------------------------------------------------------

class Listener : public VDataHandler {
public:
    Listener(VDataDispatcher* d, uint32_t tag, std::vector<std::string>* calls, std::string name)
        : VDataHandler(d, tag), mCalls(calls), mName(std::move(name)) {}
    void HandleNotify(uint32_t tag, uint32_t v1, uint32_t v2) override {
        mCalls->push_back(mName + " " + std::to_string(tag) + " " + std::to_string(v1) + " " +
                          std::to_string(v2));
    }
    void HandleData(uint32_t tag, uint32_t value, TRef<VData*> data) override {
        mCalls->push_back(mName + " data " + std::to_string(tag) + " " + std::to_string(value) + " " +
                          std::to_string(data ? data->GetLength() : 0));
    }

private:
    std::vector<std::string>* mCalls;
    std::string mName;
};

TEST(VDataDispatcherTest, NewestHandlerFirstAndEachOnce) {
    VDataDispatcher d;
    std::vector<std::string> calls;
    Listener a(&d, 196, &calls, "a"), b(&d, 196, &calls, "b");
    EXPECT_FALSE(d.RegisterDataHandler(&a, 196)) << "already in the list";
    EXPECT_TRUE(d.DispatchNotification((0x10u << 24) | 196, 12, 5));
    EXPECT_EQ(calls, (std::vector<std::string>{"b 196 12 5", "a 196 12 5"}));
    calls.clear();
    TRef<VData*> data = new VData("abcd", 4);
    EXPECT_TRUE(d.DispatchData(196, 30, data));
    EXPECT_EQ(calls, (std::vector<std::string>{"b data 196 30 4", "a data 196 30 4"}));
}

TEST(VDataDispatcherTest, TagsWithoutAListGoToTheDefaultHandler) {
    VDataDispatcher d;
    std::vector<std::string> calls;
    Listener fallback(&d, 94, &calls, "default");
    EXPECT_FALSE(d.DispatchNotification(2, 0, 7));
    EXPECT_TRUE(d.RegisterDefaultDataHandler(&fallback));
    EXPECT_TRUE(d.DispatchNotification(2, 0, 7));
    // Values are cut to 32 bits on the way to the handler.
    EXPECT_TRUE(d.DispatchNotification(2, uintptr_t{0x100000001}, 7));
    EXPECT_EQ(calls, (std::vector<std::string>{"default 2 0 7", "default 2 1 7"}));

    calls.clear();
    EXPECT_FALSE(d.DispatchNotification(256, 0, 0)) << "no tag above 255";
    d.SetEnabled(false);
    EXPECT_FALSE(d.DispatchNotification(94, 0, 0));
    EXPECT_TRUE(calls.empty());
}

TEST(VDataDispatcherTest, RemovingLeavesEveryListAndTheDefault) {
    VDataDispatcher d;
    std::vector<std::string> calls;
    auto a = std::make_unique<Listener>(&d, 10, &calls, "a");
    Listener b(&d, 10, &calls, "b");
    d.RegisterDataHandler(a.get(), 11);
    d.RegisterDefaultDataHandler(a.get());
    a.reset();
    EXPECT_EQ(d.GetDefaultHandler(), nullptr);
    EXPECT_EQ(d.CountHandlers(11), 0);
    d.DispatchNotification(10, 1, 2);
    EXPECT_EQ(calls, std::vector<std::string>{"b 10 1 2"});
}

TEST(VDataDispatcherTest, AHandlerRemovedDuringDispatchIsNotCalled) {
    VDataDispatcher d;
    std::vector<std::string> calls;
    Listener victim(&d, 10, &calls, "victim");
    struct Remover : VDataHandler {
        Remover(VDataDispatcher* d, VDataHandler* v) : VDataHandler(d, 10), victim(v) {}
        void HandleNotify(uint32_t, uint32_t, uint32_t) override {
            GetDataDispatcher()->RemoveDataHandler(victim, 10);
        }
        VDataHandler* victim;
    } remover(&d, &victim);
    d.DispatchNotification(10, 0, 0);
    EXPECT_TRUE(calls.empty());
}

} // namespace
