#include "RuntimeTestSupport.h"

#include <gmock/gmock.h>

#include "foundation/VEventMsg.h"
#include "runtime/RuntimeLog.h"
#include "runtime/VMsgNSDispatcher.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// A main-thread handler that adopts the protocols it is told to.
class MsgHandler : public HandleMsgProtocol {
public:
    explicit MsgHandler(std::vector<std::string>* calls, std::string name = "msg")
        : mCalls(calls), mName(std::move(name)) {}
    void handleMsg(TRef<VMsg*> msg) override {
        mCalls->push_back(mName + " " + std::to_string(msg->GetMsgID()) + " #" +
                          std::to_string(msg->GetSequenceNumber()));
        if (onCall) onCall();
    }
    std::function<void()> onCall;

private:
    std::vector<std::string>* mCalls;
    std::string mName;
};

class DataHandler : public HandleDataProtocol {
public:
    explicit DataHandler(std::vector<std::string>* calls, std::string name = "data")
        : mCalls(calls), mName(std::move(name)) {}
    void handleData(uint32_t tag, uint64_t value, TRef<VData*> data) override {
        mCalls->push_back(mName + " " + std::to_string(tag) + " " + std::to_string(value) + " " +
                          std::string(reinterpret_cast<const char*>(data->GetBytes()), data->GetLength()));
    }

private:
    std::vector<std::string>* mCalls;
    std::string mName;
};

class NotificationHandler : public HandleNotificationProtocol {
public:
    explicit NotificationHandler(std::vector<std::string>* calls) : mCalls(calls) {}
    void handleNotification(uint32_t tag, uint64_t v1, uint64_t v2) override {
        mCalls->push_back("note " + std::to_string(tag) + " " + std::to_string(v1) + " " +
                          std::to_string(v2));
        if (throwIt) throw 1;
    }
    bool throwIt = false;

private:
    std::vector<std::string>* mCalls;
};

class VMsgNSDispatcherTest : public RuntimeFixture {
protected:
    void SetUp() override {
        RuntimeFixture::SetUp();
        RtLogInstallObserver([this](uint8_t, const std::string& text) { lines.push_back(text); });
    }
    void TearDown() override {
        RtLogInstallObserver(nullptr);
        RuntimeFixture::TearDown();
    }

    std::vector<std::string> calls;
    std::vector<std::string> lines;
};

TEST_F(VMsgNSDispatcherTest, MessagesReachTheirHandlersInOrderWithASequenceNumber) {
    VMsgNSDispatcher d(nullptr, main());
    MsgHandler a(&calls, "a"), b(&calls, "b");
    d.registerHandler(&a, 40);
    d.registerHandler(&b, 40);
    d.registerHandler(&a, 40); // twice: called twice
    d.dispatchMsg(MakeMsg(40, 0, 10007));
    d.dispatchMsg(MakeMsg(41, 0, 10007)); // nobody, no default
    EXPECT_EQ(calls, (std::vector<std::string>{"a 40 #0", "b 40 #0", "a 40 #0"}));
    EXPECT_EQ(d.sequenceNumber(), 2u);
}

TEST_F(VMsgNSDispatcherTest, TheFirstRegistrationOfAnIDAsksTheCommObjectToRouteIt) {
    VMsgNSDispatcher d(nullptr, main());
    MsgHandler a(&calls);
    d.registerHandler(&a, 40);
    d.registerHandler(&a, 40);
    d.registerEventHandler(&a, 146);
    d.registerEventHandler(&a, 196);
    auto taken = TakeAll(comm());
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].kind, kQEntryNotification);
    EXPECT_EQ(taken[0].tag(), 4);
    EXPECT_EQ(taken[0].word2, 40u);
    EXPECT_EQ(taken[0].word3, reinterpret_cast<uintptr_t>(main()));
    EXPECT_EQ(taken[1].word2, 250u);
    EXPECT_TRUE(d.isHIRegDone());

    StdoutCapture out;
    VMsgNSDispatcher noQueue(nullptr, nullptr);
    noQueue.registerHandler(&a, 40);
    EXPECT_THAT(out.Take(),
                testing::HasSubstr("!!! VMsgNSDispatcher has no MPQueueID to register with VCommThread!\n"));
    noQueue.dispatchMsg(MakeMsg(40, 0, 10007));
    EXPECT_EQ(calls.size(), 1u) << "registered locally all the same";
}

TEST_F(VMsgNSDispatcherTest, RefusedIDsAndClasses) {
    VMsgNSDispatcher d(nullptr, nullptr);
    MsgHandler a(&calls);
    DataHandler data(&calls);
    {
        StdoutCapture quiet;
        d.registerHandler(&a, 0);
        d.registerHandler(&a, 255);
        d.registerEventHandler(&data, 233);
        d.registerEventHandler(&data, 232);
    }
    d.dispatchMsg(MakeMsg(255, 0, 10007));
    d.dispatchData(233, 1, new VData("x", 1));
    d.dispatchData(234, 1, new VData("x", 1));
    d.dispatchData(232, 1, new VData("y", 1));
    EXPECT_EQ(calls, std::vector<std::string>{"data 232 1 y"});
}

TEST_F(VMsgNSDispatcherTest, DataAndNotificationsGoByTagToHandlersOfTheirProtocol) {
    VMsgNSDispatcher d(nullptr, nullptr);
    StdoutCapture quiet;
    DataHandler log(&calls, "log");
    NotificationHandler note(&calls);
    d.registerEventHandler(&log, 146);
    d.registerEventHandler(&note, 146);
    d.dispatchData(146, 9, new VData("entry", 5));
    d.dispatchNotification(146, 1, 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"log 146 9 entry", "note 146 1 2"}));

    // An event of class 146 reaches neither: they do not take messages.
    calls.clear();
    TRef<VEventMsg*> event = new VEventMsg(1, 146, 0x12345678u);
    d.dispatchMsg(TRef<VMsg*>(event));
    EXPECT_TRUE(calls.empty());
}

TEST_F(VMsgNSDispatcherTest, TheDefaultHandlerTakesWhatHasNoArray) {
    struct All : HandleMsgProtocol, HandleDataProtocol {
        std::vector<std::string>* calls;
        void handleMsg(TRef<VMsg*> m) override { calls->push_back("msg " + std::to_string(m->GetMsgID())); }
        void handleData(uint32_t tag, uint64_t, TRef<VData*>) override {
            calls->push_back("data " + std::to_string(tag));
        }
    } fallback;
    fallback.calls = &calls;
    VMsgNSDispatcher d(&fallback, nullptr);
    MsgHandler other(&calls);
    StdoutCapture quiet;
    d.dispatchMsg(MakeMsg(40, 0, 10007));
    d.dispatchData(99, 0, new VData("x", 1));
    // An array that became empty no longer falls back.
    d.registerHandler(&other, 41);
    d.removeHandler(&other);
    d.dispatchMsg(MakeMsg(41, 0, 10007));
    EXPECT_EQ(calls, (std::vector<std::string>{"msg 40", "data 99"}));
}

TEST_F(VMsgNSDispatcherTest, AHandlerRemovedDuringDispatchIsSkippedWithANote) {
    VMsgNSDispatcher d(nullptr, nullptr);
    StdoutCapture quiet;
    MsgHandler first(&calls, "first"), second(&calls, "second");
    first.onCall = [&] { EXPECT_TRUE(d.removeHandler(&second)); };
    d.registerHandler(&first, 40);
    d.registerHandler(&second, 40);
    d.dispatchMsg(MakeMsg(40, 0, 10007));
    EXPECT_EQ(calls, std::vector<std::string>{"first 40 #0"});
    int notes = 0;
    for (const auto& l : lines)
        notes += l == "NOTE: HandleMsgProtocol registrary probably changed while handling message ID 40";
    EXPECT_EQ(notes, 1);
    EXPECT_FALSE(d.removeHandler(&second));
}

TEST_F(VMsgNSDispatcherTest, AHandlerExceptionEndsThatDispatch) {
    VMsgNSDispatcher d(nullptr, nullptr);
    StdoutCapture quiet;
    NotificationHandler a(&calls), b(&calls);
    a.throwIt = true;
    d.registerEventHandler(&a, 5);
    d.registerEventHandler(&b, 5);
    d.dispatchNotification(5, 1, 1);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(lines.back(), "WARNING!: HandleNotificationProtocol exception while handling event class 5");
}

TEST_F(VMsgNSDispatcherTest, MessageIDZeroIsReportedAndItsSwitchTurnsDispatchOff) {
    VMsgNSDispatcher d(nullptr, nullptr);
    StdoutCapture quiet;
    MsgHandler a(&calls);
    d.registerHandler(&a, 40);
    d.dispatchMsg(MakeMsg(0, 0, 0));
    EXPECT_TRUE(d.enabled());
    d.dispatchMsg(MakeMsg(0, 255, 0));
    EXPECT_FALSE(d.enabled());
    d.dispatchMsg(MakeMsg(40, 0, 10007));
    EXPECT_TRUE(calls.empty());
    int zeros = 0;
    for (const auto& l : lines) zeros += l == "Message ID Zero Found";
    EXPECT_EQ(zeros, 2);
}

TEST_F(VMsgNSDispatcherTest, BadEventsAreReportedNotDelivered) {
    VMsgNSDispatcher d(nullptr, nullptr);
    StdoutCapture quiet;
    MsgHandler a(&calls);
    d.registerEventHandler(&a, 146);
    d.dispatchMsg(MakeMsg(kConsoleHIEvent, 0, 10007, {1, 0, 8, 0, 0, 0, 0}));
    TRef<VEventMsg*> outOfRange = new VEventMsg(1, 240, 0x12345678u);
    d.dispatchMsg(TRef<VMsg*>(outOfRange));
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Msg Disp Error - length to small to be event"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Msg Disp Error - theClass > kVClassEnd"), lines.end());
}

} // namespace
