#include "RuntimeTestSupport.h"

#include <gmock/gmock.h>

#include "runtime/SbQueueBlob.h"
#include "runtime/VZUBState.h"

#include <cstdlib>
#include <cstring>

namespace {

class SbPGlueTest : public RuntimeFixture {};

enum class Where { Model, Comm, Nowhere };

Where WhereDidItGo(SbTaskQueue* model, SbTaskQueue* comm) {
    size_t m = TakeMsgs(model).size();
    size_t c = TakeMsgs(comm).size();
    if (m == 1 && c == 0) return Where::Model;
    if (m == 0 && c == 1) return Where::Comm;
    if (m == 0 && c == 0) return Where::Nowhere;
    ADD_FAILURE() << "posted to both or more than once: model " << m << ", comm " << c;
    return Where::Nowhere;
}

struct RouteCase {
    uint16_t dest;
    uint16_t consoleID;
    Where expected;
};

TEST_F(SbPGlueTest, RoutesEachDestinationToItsQueue) {
    const RouteCase cases[] = {
        {65530, 10007, Where::Comm},
        {65531, 10007, Where::Comm},
        {65532, 10007, Where::Comm},
        {65534, 10007, Where::Comm},
        {65535, 10007, Where::Comm},
        // -3 follows the last rule.
        {65533, 10007, Where::Comm},
        {65533, 0, Where::Comm},
        {65533, 65533, Where::Model},
        {10007, 10007, Where::Model},
        {10007, 0, Where::Model},
        {10007, 9011, Where::Model},
        {10000, 10007, Where::Comm},
        {10001, 10007, Where::Comm},
        {10006, 10007, Where::Comm},
        {10008, 10007, Where::Comm},
        {10013, 10007, Where::Comm},
        {10015, 10007, Where::Comm},
        {10050, 10007, Where::Comm},
        // The rest of 10000 to 10050 follows the last rule.
        {10009, 10007, Where::Comm},
        {10009, 10009, Where::Model},
        {10051, 10051, Where::Model},
        {8000, 10007, Where::Comm},
        {8000, 8000, Where::Comm},
        {9011, 9011, Where::Model},
        {9011, 10007, Where::Comm},
        {0, 0, Where::Comm},
        {7500, 10007, Where::Comm},
    };
    for (const auto& c : cases) {
        gConsoleID = c.consoleID;
        SbPGlue::SendMsg(MakeMsg(5, 0, c.dest));
        EXPECT_EQ(WhereDidItGo(model(), comm()), c.expected)
            << "dest " << c.dest << " console " << c.consoleID;
    }
}

TEST_F(SbPGlueTest, DropsEverythingUntilBothDispatchersAreReady) {
    const bool flags[][2] = {{false, false}, {true, false}, {false, true}};
    for (const auto& f : flags) {
        gHIDispatcherReady = f[0];
        gModelDispatcherReady = f[1];
        for (uint16_t dest : {uint16_t{10007}, uint16_t{10001}, uint16_t{65535}, uint16_t{8000}})
            SbPGlue::SendMsg(MakeMsg(5, 0, dest));
        EXPECT_TRUE(TakeAll(model()).empty());
        EXPECT_TRUE(TakeAll(comm()).empty());
        EXPECT_TRUE(TakeAll(main()).empty());
    }
}

TEST_F(SbPGlueTest, BeforeTheModelQueueExistsEveryMessageGoesToTheCommQueue) {
    DropQueue(kModelQueueID);
    SetReady(false);
    SbPGlue::SendMsg(MakeMsg(5, 0, 10007));
    SbPGlue::SendMsg(MakeMsg(6, 0, 10001));
    auto msgs = TakeMsgs(comm());
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0]->GetMsgID(), 5);
    EXPECT_EQ(msgs[1]->GetMsgID(), 6);
}

TEST_F(SbPGlueTest, RecordedEventsAreCopiedToTheConsoleSystem) {
    gIsRecording = true;
    SbPGlue::SendMsg(MakeMsg(kConsoleHIEvent, 0, 10007, {4, 0, 8, 0, 0, 0, 0, 0}));
    auto toModel = TakeMsgs(model());
    auto toComm = TakeMsgs(comm());
    ASSERT_EQ(toModel.size(), 1u);
    ASSERT_EQ(toComm.size(), 1u);
    EXPECT_EQ(toModel[0]->GetMsgDest(), 10007);
    EXPECT_EQ(toModel[0]->GetMsgSubID(), 0);
    EXPECT_EQ(toComm[0]->GetMsgDest(), 10001);
    EXPECT_EQ(toComm[0]->GetMsgSubID(), 2);

    // An event that is not to be recorded (sub-ID bit 0) is not copied.
    SbPGlue::SendMsg(MakeMsg(kConsoleHIEvent, 1, 10007, {4, 0, 8, 0, 0, 0, 0, 0}));
    EXPECT_EQ(TakeMsgs(model()).size(), 1u);
    EXPECT_TRUE(TakeMsgs(comm()).empty());
}

TEST_F(SbPGlueTest, MessageEntriesCarryTheCopyAndTheTwoCarriedWords) {
    TRef<VMsg*> msg = MakeMsg(40, 3, 10007, {1, 2, 3, 4, 5});
    msg->SetReserved(0x1234);
    msg->SetNativeWordEnd(0x0004);
    SbPGlue::SendMsg(msg);
    auto taken = TakeAll(model());
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].kind, kQEntryMsg);
    EXPECT_EQ(taken[0].word3, 0x12340004u);
    EXPECT_EQ(taken[0].msg->GetMsgDataLength(), 5);
    EXPECT_EQ(std::memcmp(taken[0].msg->GetDataPtr(), "\1\2\3\4\5", 5), 0);
}

TEST_F(SbPGlueTest, ACopyNeverReachesPastTheMessageBuffer) {
    // A header-only message whose length word claims data it cannot hold.
    TRef<VMsg*> msg = new VMsgSimple(5, 0, 10007);
    msg->SetMsgDataLength(10);
    auto* copy = static_cast<ZKHeader*>(SbPGlue::MakeCopy(msg, "test"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->msgDataLength & kMsgLengthMask, 0);
    std::free(copy);

    EXPECT_EQ(SbPGlue::MakeCopy(nullptr, "test"), nullptr);
}

TEST_F(SbPGlueTest, RawBuffersWithoutAnIDAreDiscarded) {
    uint8_t buffer[12] = {};
    auto* h = reinterpret_cast<ZKHeader*>(buffer);
    h->msgDataLength = 4;
    uint32_t before = SbPGlue::GetDiscardedBufferCount();
    SbPGlue::MsgBufferToQueue(buffer, model(), 0);
    EXPECT_TRUE(TakeAll(model()).empty());
    EXPECT_EQ(SbPGlue::GetDiscardedBufferCount(), before + 1);

    h->msgID = 9;
    SbPGlue::MsgBufferToQueue(buffer, model(), 77);
    auto taken = TakeAll(model());
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].msg->GetMsgID(), 9);
    EXPECT_EQ(taken[0].word3, 77u);
}

TEST_F(SbPGlueTest, ARawBufferThatClaimsTooMuchIsCutToOneMessage) {
    std::vector<uint8_t> buffer(2048, 0xAB);
    auto* h = reinterpret_cast<ZKHeader*>(buffer.data());
    h->msgID = 9;
    h->msgDataLength = 0x7FFF;
    SbPGlue::MsgBufferToQueue(buffer.data(), model(), 0);
    SbQueueEntry e;
    ASSERT_TRUE(model()->Wait(e, 0));
    auto* copy = reinterpret_cast<ZKHeader*>(e.w2);
    EXPECT_EQ(copy->msgDataLength & kMsgLengthMask, kMaxMsgDataLength);
    std::free(copy);
}

TEST_F(SbPGlueTest, NotificationsAndDataReachAnExistingQueue) {
    SbPGlue::SendNotification(kModelQueueID, 196, 12, 0x10000001, false);
    const uint8_t bytes[] = {9, 8, 7};
    SbPGlue::SendData(kModelQueueID, 189, 2, bytes, sizeof(bytes), false);
    auto taken = TakeAll(model());
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].kind, kQEntryNotification);
    EXPECT_EQ(taken[0].tag(), 196);
    EXPECT_EQ(taken[0].word2, 12u);
    EXPECT_EQ(taken[0].word3, 0x10000001u);
    EXPECT_EQ(taken[1].kind, kQEntryData);
    EXPECT_EQ(taken[1].tag(), 189);
    EXPECT_EQ(taken[1].word2, 2u);
    EXPECT_EQ(taken[1].data, (std::vector<uint8_t>{9, 8, 7}));
}

TEST_F(SbPGlueTest, EmptyDataIsNeverPosted) {
    DropQueue(kMainThreadQueueID);
    SbPGlue::SendData(kModelQueueID, 189, 2, "x", 0, true);
    SbPGlue::SendData(kMainThreadQueueID, 189, 2, "x", 0, true);
    EXPECT_TRUE(TakeAll(model()).empty());
    EXPECT_TRUE(TakeAll(comm()).empty());
}

TEST_F(SbPGlueTest, AMissingQueueForwardsToTheConsoleThatOwnsIt) {
    // Queue 16 belongs to the panel server: message 211 to 10015.
    SbPGlue::SendNotification(kConsoleSystemQueueID, 196, 11, 5, true);
    auto msgs = TakeMsgs(comm());
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0]->GetMsgID(), 211);
    EXPECT_EQ(msgs[0]->GetMsgDest(), 10015);
    EXPECT_EQ(msgs[0]->GetMsgSource(), 10007); // the intra-console address, not the console ID
    ASSERT_EQ(msgs[0]->GetMsgDataLength(), 12);
    uint16_t queue, tag;
    uint32_t v1, v2;
    const uint8_t* d = msgs[0]->GetDataPtr();
    std::memcpy(&queue, d, 2);
    std::memcpy(&tag, d + 2, 2);
    std::memcpy(&v1, d + 4, 4);
    std::memcpy(&v2, d + 8, 4);
    EXPECT_EQ(queue, 16);
    EXPECT_EQ(tag, 196);
    EXPECT_EQ(v1, 11u);
    EXPECT_EQ(v2, 5u);

    // Queue 3 belongs to the application service: message 211 to 10007.
    DropQueue(kMainThreadQueueID);
    SbPGlue::SendNotification(kMainThreadQueueID, 99, 1, 2, true);
    msgs = TakeMsgs(model());
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0]->GetMsgID(), 211);

    // Without forwarding nothing happens.
    SbPGlue::SendNotification(kConsoleSystemQueueID, 196, 11, 5, false);
    SbPGlue::SendData(kConsoleSystemQueueID, 196, 11, "abc", 3, false);
    EXPECT_TRUE(TakeAll(comm()).empty());
    EXPECT_TRUE(TakeAll(model()).empty());
}

TEST_F(SbPGlueTest, AQueueWithoutAForwardingAddressIsReportedOnStandardOutput) {
    StdoutCapture out;
    SbPGlue::SendNotification(5, 7, 1, 2, true);
    SbPGlue::SendData(8, 9, 1, "abc", 3, true);
    std::string text = out.Take();
    EXPECT_THAT(text, testing::HasSubstr(": Notification Dumped.  Queue: 5  Tag: 7\n"));
    EXPECT_THAT(text, testing::HasSubstr(": Data Msg Dumped.  Queue: 8  Tag: 9\n"));
}

TEST_F(SbPGlueTest, ABlockForAnotherConsoleIsCutInto212Pieces) {
    std::vector<uint8_t> block(2500);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
    SbPGlue::SendDataMsg(9003, 1, 196, 30, block.data(), static_cast<uint32_t>(block.size()));
    auto pieces = TakeMsgs(comm());
    ASSERT_EQ(pieces.size(), 3u);
    const uint32_t offsets[] = {0, 1000, 2012};
    const uint16_t lengths[] = {1016, 1016, 492};
    std::vector<uint8_t> joined;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pieces[i]->GetMsgID(), 212);
        EXPECT_EQ(pieces[i]->GetMsgSubID(), pieces[0]->GetMsgSubID());
        EXPECT_EQ(pieces[i]->GetMsgDest(), 9003);
        EXPECT_EQ(pieces[i]->GetMsgDataLength(), lengths[i]);
        uint32_t offset;
        std::memcpy(&offset, pieces[i]->GetDataPtr(), 4);
        EXPECT_EQ(offset, offsets[i]);
        int skip = i == 0 ? 16 : 4;
        joined.insert(joined.end(), pieces[i]->GetDataPtr() + skip,
                      pieces[i]->GetDataPtr() + pieces[i]->GetMsgDataLength());
    }
    EXPECT_EQ(joined, block);
    uint32_t total;
    std::memcpy(&total, pieces[0]->GetDataPtr() + 12, 4);
    EXPECT_EQ(total, 2500u);

    // Every call is a new transaction, an empty block too.
    uint8_t first = pieces[0]->GetMsgSubID();
    SbPGlue::SendDataMsg(9003, 1, 196, 30, block.data(), 0);
    SbPGlue::SendDataMsg(9003, 1, 196, 30, block.data(), 10);
    pieces = TakeMsgs(comm());
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0]->GetMsgSubID(), static_cast<uint8_t>(first + 2));
}

TEST_F(SbPGlueTest, QueueIDsAndQueuesMapBothWays) {
    EXPECT_EQ(SbPGlue::QToID(model()), 1);
    EXPECT_EQ(SbPGlue::QToID(main()), 3);
    EXPECT_EQ(SbPGlue::QToID(comm()), 6);
    EXPECT_EQ(SbPGlue::QToID(nullptr), 0);
    for (uint8_t id : {0, 7, 10, 15, 17, 33, 255}) EXPECT_EQ(SbPGlue::IDToQ(id), nullptr) << int(id);

    SbTaskQueue* nine = SbTaskQueue::Create();
    SbPGlue::SetQueue(kPanelQueueID, nine);
    EXPECT_EQ(SbPGlue::IDToQ(kPanelQueueID), nine);
    EXPECT_EQ(SbPGlue::QToID(nine), 0) << "queue 9 is not looked up";
}

TEST_F(SbPGlueTest, BlobRequestsGoToTheModelQueue) {
    SbPGlue::RequestShowBlob(123, 4, 65535, 0x21, 0xCAFE);
    auto taken = TakeAll(model());
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].kind, kQEntryBlobRequest);
    EXPECT_EQ(taken[0].word1 & 0xFFFF, 65535u);
    EXPECT_EQ((taken[0].word1 >> 16) & 0xFF, 0x21u);
    EXPECT_EQ(taken[0].word2, (123u << 16) | 4u);
    EXPECT_EQ(taken[0].word3, 0xCAFEu);

    EXPECT_THROW(
        {
            try {
                SbPGlue::RequestShowBlob(123, 4, 65536, 0, 0);
            } catch (int e) {
                EXPECT_EQ(e, 9999);
                throw;
            }
        },
        int);
    EXPECT_TRUE(TakeAll(model()).empty());
}

class TestBlob : public SbQueueBlob {
public:
    TestBlob(void* record, short tag, bool flag) : mRecord(record), mTag(tag), mFlag(flag) {}
    ~TestBlob() override { std::free(mRecord); }
    void IncRefCount() override { ++mRefs; }
    void DecRefCount() override {
        if (--mRefs <= 0) delete this;
    }
    const void* GetRecord() const override { return mRecord; }
    short GetQueueTag() const override { return mTag; }
    bool GetFlag() const override { return mFlag; }
    uint8_t GetTargetQueueID() const override { return kModelQueueID; }
    uint64_t GetReply() const override { return 0x55; }

    static void* NewRecord(uint32_t length) {
        auto* r = static_cast<uint8_t*>(std::calloc(1, length));
        std::memcpy(r + 20, &length, 4);
        for (uint32_t i = 24; i < length; ++i) r[i] = static_cast<uint8_t>(i);
        return r;
    }

private:
    void* mRecord;
    short mTag;
    bool mFlag;
    int mRefs = 0;
};

TEST_F(SbPGlueTest, BlobsTravelAsCopiesOfTheirRecord) {
    SbQueueBlob::InstallMaker(
        [](void* record, short tag, bool flag) -> SbQueueBlob* { return new TestBlob(record, tag, flag); });
    TRef<SbQueueBlob*> blob = new TestBlob(TestBlob::NewRecord(40), -3, true);
    SbPGlue::BlobToQ(blob);

    SbQueueEntry e;
    ASSERT_TRUE(model()->Wait(e, 0));
    EXPECT_EQ(SbQueueEntryKind(e.w1), kQEntryBlob);
    EXPECT_EQ(e.w1 & 0xFFFF, 0xFFFDu);
    EXPECT_EQ((e.w1 >> 16) & 0xFF, 1u);
    EXPECT_EQ(e.w3, 0x55u);
    ASSERT_NE(reinterpret_cast<void*>(e.w2), blob->GetRecord());
    EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(e.w2), blob->GetRecord(), 40), 0);

    TRef<SbQueueBlob*> rebuilt = SbQueueBlob::MakeFromQueue(reinterpret_cast<void*>(e.w2), -3, true);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->GetQueueTag(), -3);
    EXPECT_EQ(SbQueueBlob::RecordLength(rebuilt->GetRecord()), 40u);
    SbQueueBlob::InstallMaker(nullptr);

    // To a queue that does not exist, nothing.
    SbPGlue::BlobToQ(blob, 9);
    EXPECT_TRUE(TakeAll(model()).empty());
}

TEST_F(SbPGlueTest, TheMillisecondClockFollowsTheUpTime) {
    uint64_t before = SbPGlue::GetMilliS();
    AdvanceMs(250);
    EXPECT_EQ(SbPGlue::GetMilliS(), before + 250);
    SbPGlue::NextAbsoluteDelta();
    mClock.Advance(std::chrono::microseconds(1234));
    EXPECT_EQ(SbPGlue::NextAbsoluteDelta(), 1234u);
    EXPECT_EQ(SbPGlue::DurationToAbsolute(5), 5'000'000u);
    EXPECT_EQ(SbPGlue::DurationToAbsolute(-5), 5'000u);
}

} // namespace
