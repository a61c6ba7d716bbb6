#include "RuntimeTestSupport.h"

#include "runtime/SbConsoleState.h"
#include "runtime/SbPModelTask.h"
#include "runtime/SbSystemMsgQueue.h"

#include <cstring>
#include <memory>

namespace {

class SbSystemMsgQueueTest : public RuntimeFixture {
protected:
    SbSystemMsgQueue& queue() { return *SbSystemMsgQueue::Instance(); }
    std::vector<uint16_t> SentDests() {
        std::vector<uint16_t> dests;
        for (auto& m : TakeMsgs(comm())) dests.push_back(m->GetMsgDest());
        return dests;
    }
    static std::pair<uint16_t, uint16_t> SplitWords(VMsg* m) {
        uint16_t a, b;
        std::memcpy(&a, m->GetDataPtr(), 2);
        std::memcpy(&b, m->GetDataPtr() + 2, 2);
        return {a, b};
    }
};

TEST_F(SbSystemMsgQueueTest, SendsOneMessageAtMostEveryTwoMilliseconds) {
    gZUBSystemCommQueueDepth = 5;
    for (uint16_t a : {3001, 3002, 3003}) queue().push(MakeMsg(12, 3, 0, {1, 2}), {a, 0, 0}, false);
    EXPECT_EQ(queue().Size(), 3u);
    EXPECT_EQ(CommQSize(), 5u);
    AdvanceMs(10);
    queue().Idle();
    queue().Idle(); // the same millisecond: held back
    AdvanceMs(1);
    queue().Idle(); // 1 ms later: still held back
    EXPECT_EQ(SentDests(), std::vector<uint16_t>{3001});
    AdvanceMs(1);
    queue().Idle();
    AdvanceMs(2);
    queue().Idle();
    EXPECT_EQ(SentDests(), (std::vector<uint16_t>{3002, 3003}));
    EXPECT_EQ(queue().Size(), 0u);
}

TEST_F(SbSystemMsgQueueTest, ABusyConsoleSystemHoldsEverythingBack) {
    gZUBSystemCommQueueDepth = 11;
    queue().push(MakeMsg(12, 3, 0, {1, 2}), {3001, 0, 0}, false);
    for (int i = 0; i < 5; ++i) {
        AdvanceMs(5);
        queue().Idle();
    }
    EXPECT_TRUE(SentDests().empty());
    EXPECT_EQ(CommQSize(), 11u);
    gZUBSystemCommQueueDepth = 10;
    queue().Idle();
    EXPECT_EQ(SentDests(), std::vector<uint16_t>{3001});
}

TEST_F(SbSystemMsgQueueTest, AMessageIsQueuedOncePerAddressOfThePatchItem) {
    queue().push(MakeMsg(12, 3, 0, {1, 2}), {3001, 3002, 0}, false);
    queue().push(MakeMsg(12, 3, 0, {1, 2}), {0, 3002, 3003}, false); // no first address: nothing
    queue().push(MakeMsg(12, 3, 0, {1, 2}), {4001, 4002, 4003}, false);
    std::vector<uint16_t> sent;
    while (queue().Size() > 0) {
        AdvanceMs(2);
        queue().Idle();
    }
    EXPECT_EQ(SentDests(), (std::vector<uint16_t>{3002, 3001, 4003, 4002, 4001}));
}

TEST_F(SbSystemMsgQueueTest, SplitAddressMessagesCarryTheirChannelAndDevice) {
    queue().push(MakeMsg(12, 3, kSplitAddress, {0, 0, 0, 0, 9}), {12, 7500, 7600}, false);
    std::vector<std::pair<uint16_t, uint16_t>> words;
    while (queue().Size() > 0) {
        AdvanceMs(2);
        queue().Idle();
    }
    for (auto& m : TakeMsgs(comm())) {
        EXPECT_EQ(m->GetMsgDest(), kSplitAddress);
        words.push_back(SplitWords(m.Get()));
    }
    EXPECT_EQ(words, (std::vector<std::pair<uint16_t, uint16_t>>{{12, 7600}, {12, 7500}}));
}

TEST_F(SbSystemMsgQueueTest, ChecksummedClonesKeepTheChecksum) {
    TRef<VMsg*> msg = MakeMsg(12, 3, 0, {0x01, 0x02, 0x03, 0x04});
    uint16_t checksum = VMsg::ComputeDataChecksum(msg->GetMsgPtr());
    queue().push(msg, {3001, 3002, 0}, true);
    while (queue().Size() > 0) {
        AdvanceMs(2);
        queue().Idle();
    }
    auto sent = TakeMsgs(comm());
    ASSERT_EQ(sent.size(), 2u);
    for (auto& m : sent) EXPECT_EQ(m->GetMsgSource(), checksum) << m->GetMsgDest();
}

TEST_F(SbSystemMsgQueueTest, AnOfflineConsoleSendsOnlySplitAddressMessagesAtOnce) {
    gOfflineConsole = true;
    gZUBSystemCommQueueDepth = 50;
    queue().push(MakeMsg(12, 3, 0, {1, 2}), {3001, 3002, 0}, false);
    queue().push(MakeMsg(12, 3, kSplitAddress, {0, 0, 0, 0}), {12, 7500, 0}, false);
    EXPECT_EQ(queue().Size(), 0u);
    EXPECT_EQ(CommQSize(), 0u);
    auto sent = TakeMsgs(comm());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(SplitWords(sent[0].Get()), (std::pair<uint16_t, uint16_t>{12, 7500}));
}

TEST(VMsgQueueTest, QueuesAreFoundByTheirIDWhileTheRegistryHasRoom) {
    std::vector<std::unique_ptr<VMsgQueue>> queues;
    for (int i = 0; i < VMsgQueue::kMaxQueues; ++i) queues.push_back(std::make_unique<VMsgQueue>());
    VMsgQueue extra;
    EXPECT_EQ(extra.GetQueueID(), 0) << "the registry is full";
    short id = queues[10]->GetQueueID();
    EXPECT_EQ(VMsgQueue::GetQueueByID(id), queues[10].get());
    VMsgQueue::PostVMsg(MakeMsg(5, 0, 1), id);
    VMsgQueue::PostVMsg(MakeMsg(5, 0, 1), 0);
    EXPECT_EQ(queues[10]->Size(), 1u);
    queues[10].reset();
    EXPECT_EQ(VMsgQueue::GetQueueByID(id), nullptr);
    EXPECT_FALSE(VMsgQueue().GetQueueID() == 0) << "a freed entry is taken again";
}

} // namespace
