#include "RuntimeTestSupport.h"

#include "runtime/SbPQueueHandler.h"
#include "runtime/SbQueueBlob.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class RecordingReader : public SbPQueueHandler {
public:
    void HandleQueueMsg(TRef<VMsg*> msg) override {
        calls.push_back("msg " + std::to_string(msg->GetMsgID()));
        lastMsg = msg;
        if (throwOnMsg) throw std::runtime_error("handler");
    }
    void HandleQueueData(uint32_t tagWord, uintptr_t value, TRef<VData*> data) override {
        calls.push_back("data " + std::to_string(tagWord) + " " + std::to_string(value) + " " +
                        std::to_string(data->GetLength()));
    }
    void HandleQueueNotification(uint32_t tag, uintptr_t v1, uintptr_t v2) override {
        calls.push_back("note " + std::to_string(tag) + " " + std::to_string(v1) + " " + std::to_string(v2));
    }
    void HandleQueueBlobRequest(short c, short s, uint32_t index, uint8_t flags, uint32_t reply) override {
        calls.push_back("request " + std::to_string(c) + " " + std::to_string(s) + " " +
                        std::to_string(index) + " " + std::to_string(flags) + " " + std::to_string(reply));
    }
    void HandleQueueTimerTick(uint32_t code) override { calls.push_back("tick " + std::to_string(code)); }
    void CheckAnimationTable(uint8_t id) override { calls.push_back("check " + std::to_string(id)); }
    void DisableAnimationSubContext() override { calls.push_back("disable"); }
    void SetAnimationFlags(bool check, bool disable) {
        mCheckAnimation = check;
        mDisableAnimation = disable;
    }

    std::vector<std::string> calls;
    TRef<VMsg*> lastMsg;
    bool throwOnMsg = false;
};

class SbPQueueHandlerTest : public RuntimeFixture {
protected:
    RecordingReader reader;
};

TEST_F(SbPQueueHandlerTest, EachKindReachesItsOperation) {
    TRef<VMsg*> msg = MakeMsg(40, 1, 10007, {1, 2, 3, 4});
    msg->SetReserved(7);
    msg->SetNativeWordEnd(2);
    SbPGlue::MsgToQueue(msg, model());
    SbPGlue::SendNotification(kModelQueueID, 196, 12, 99, false);
    SbPGlue::SendData(kModelQueueID, 189, 2, "abc", 3, false);
    SbPGlue::RequestShowBlob(0x8123, 4, 77, 3, 0xBEEF);
    model()->Notify({(uintptr_t{kQEntryTimerTick} << 24) | 42, 0, 0});
    model()->Notify({uintptr_t{0x40} << 24, 0, 0}); // an unknown kind is ignored

    for (int i = 0; i < 6; ++i) EXPECT_EQ(reader.HandleQueue(model(), 0), SbPQueueHandler::kQueueHandled);
    EXPECT_EQ(reader.HandleQueue(model(), 0), SbPQueueHandler::kQueueEmpty);
    EXPECT_EQ(reader.calls, (std::vector<std::string>{
                                "msg 40",
                                "note 196 12 99",
                                "data " + std::to_string((0x20u << 24) | 189) + " 2 3",
                                "request -32477 4 77 3 48879",
                                "tick 42",
                            }));
    ASSERT_TRUE(reader.lastMsg);
    EXPECT_EQ(reader.lastMsg->GetReserved(), 7);
    EXPECT_EQ(reader.lastMsg->GetNativeWordEnd(), 2);
    EXPECT_EQ(std::memcmp(reader.lastMsg->GetDataPtr(), "\1\2\3\4", 4), 0);
}

TEST_F(SbPQueueHandlerTest, TheQuitEntryEndsTheReader) {
    SbPGlue::PostQuit(model());
    EXPECT_EQ(reader.HandleQueue(model(), 0), SbPQueueHandler::kQueueQuit);
    EXPECT_TRUE(reader.calls.empty());
}

TEST_F(SbPQueueHandlerTest, SkippedAndBadEntriesFreeWhatTheyHold) {
    // Log messages marked 255 are not handed on.
    SbPGlue::MsgToQueue(MakeMsg(kMsgLog, 255, 10007, {'x'}), model());
    // A data entry without a block.
    model()->Notify({(uintptr_t{kQEntryData} << 24) | 5, 1, 0});
    // A message copy whose length word is larger than any message.
    auto* bad = static_cast<ZKHeader*>(std::calloc(1, 16));
    bad->msgID = 40;
    bad->msgDataLength = 1017;
    model()->Notify({uintptr_t{kQEntryMsg} << 24, reinterpret_cast<uintptr_t>(bad), 0});
    // A blob record while nobody can make blobs (no show data yet).
    auto* record = static_cast<uint8_t*>(std::calloc(1, 24));
    model()->Notify({(uintptr_t{kQEntryBlob} << 24) | 3, reinterpret_cast<uintptr_t>(record), 0});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(reader.HandleQueue(model(), 0), SbPQueueHandler::kQueueHandled);
    EXPECT_TRUE(reader.calls.empty());
}

TEST_F(SbPQueueHandlerTest, AHandlerThatThrowsStillCountsAsHandled) {
    reader.throwOnMsg = true;
    SbPGlue::MsgToQueue(MakeMsg(40, 0, 10007), model());
    EXPECT_EQ(reader.HandleQueue(model(), 0), SbPQueueHandler::kQueueHandled);
}

TEST_F(SbPQueueHandlerTest, TheAnimationHooksRunWhenTheirFlagsAreSet) {
    reader.SetAnimationFlags(true, true);
    SbPGlue::MsgToQueue(MakeMsg(40, 0, 10007), model());
    SbPGlue::SendNotification(kModelQueueID, 1, 2, 3, false);
    reader.HandleQueue(model(), 0);
    reader.HandleQueue(model(), 0);
    EXPECT_EQ(reader.calls, (std::vector<std::string>{"check 40", "msg 40", "disable", "note 1 2 3"}));
}

TEST_F(SbPQueueHandlerTest, ATimedWaitOnAnEmptyQueueEndsAtItsTimeOut) {
    uint64_t before = SbPGlue::GetMilliS();
    EXPECT_EQ(reader.HandleQueue(model(), 250), SbPQueueHandler::kQueueEmpty);
    EXPECT_EQ(SbPGlue::GetMilliS() - before, 250u) << "the test clock moved to the deadline";
}

} // namespace
