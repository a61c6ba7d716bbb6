#include "RuntimeTestSupport.h"

#include <gmock/gmock.h>

#include "runtime/RuntimeLog.h"
#include "runtime/VMsgNotificationDataCollector.h"

#include <cstring>

namespace {

class VMsgNotificationDataCollectorTest : public RuntimeFixture {
protected:
    void SetUp() override {
        RuntimeFixture::SetUp();
        RtLogInstallObserver([this](uint8_t, const std::string& text) { mLines.push_back(text); });
    }
    void TearDown() override {
        RtLogInstallObserver(nullptr);
        RuntimeFixture::TearDown();
    }

    // The 212 pieces of a block for the model queue, as another console
    // would send them.
    std::vector<TRef<VMsg*>> Pieces(const std::vector<uint8_t>& block) {
        SbPGlue::SendDataMsg(9003, kModelQueueID, 196, 30, block.data(), static_cast<uint32_t>(block.size()));
        return TakeMsgs(comm());
    }

    static std::vector<uint8_t> Block(size_t n) {
        std::vector<uint8_t> b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + 1);
        return b;
    }

    int CountLines(const std::string& start) const {
        int n = 0;
        for (const auto& l : mLines) n += l.rfind(start, 0) == 0;
        return n;
    }

    std::vector<std::string> mLines;
};

TEST_F(VMsgNotificationDataCollectorTest, PiecesInOrderDeliverTheBlockOnce) {
    auto block = Block(2500);
    auto pieces = Pieces(block);
    ASSERT_EQ(pieces.size(), 3u);
    TRef<VMsgNotificationDataCollector*> c = new VMsgNotificationDataCollector(pieces[0]);
    EXPECT_FALSE(c->IsDone());
    c->HandleMsg(pieces[1]);
    EXPECT_FALSE(c->IsDone());
    EXPECT_TRUE(TakeAll(model()).empty());
    c->HandleMsg(pieces[2]);
    EXPECT_TRUE(c->IsDone());
    auto taken = TakeAll(model());
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].kind, kQEntryData);
    EXPECT_EQ(taken[0].tag(), 196);
    EXPECT_EQ(taken[0].word2, 30u);
    EXPECT_EQ(taken[0].data, block);
}

TEST_F(VMsgNotificationDataCollectorTest, ARestartedBlockIsDeliveredOnceWithOneStaleLine) {
    auto block = Block(2500);
    auto pieces = Pieces(block);
    TRef<VMsgNotificationDataCollector*> c = new VMsgNotificationDataCollector(pieces[0]);
    c->HandleMsg(pieces[1]);
    c->HandleMsg(pieces[0]);
    EXPECT_FALSE(c->IsDone());
    c->HandleMsg(pieces[1]);
    EXPECT_FALSE(c->IsDone());
    c->HandleMsg(pieces[2]);
    EXPECT_TRUE(c->IsDone());
    auto taken = TakeAll(model());
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].data, block);
    EXPECT_EQ(CountLines("Internal Error - Discarding stale Notification Data, Handler Offset: 2012"), 1);
}

TEST_F(VMsgNotificationDataCollectorTest, APieceOutOfPlaceAbortsTheBlock) {
    auto pieces = Pieces(Block(2500));
    {
        StdoutCapture out;
        TRef<VMsgNotificationDataCollector*> c = new VMsgNotificationDataCollector(pieces[2]);
        EXPECT_TRUE(c->IsDone());
        EXPECT_THAT(out.Take(), testing::HasSubstr("    Aborting bad notification block\n"));
    }
    EXPECT_EQ(CountLines("Internal Error - Notification Data Offset Mismatch expect 0, got 2012"), 1);
    EXPECT_TRUE(TakeAll(model()).empty());

    // A later first piece of the same transaction starts afresh.
    TRef<VMsgNotificationDataCollector*> again = new VMsgNotificationDataCollector(pieces[0]);
    again->HandleMsg(pieces[1]);
    again->HandleMsg(pieces[2]);
    EXPECT_TRUE(again->IsDone());
    EXPECT_EQ(TakeAll(model()).size(), 1u);
}

TEST_F(VMsgNotificationDataCollectorTest, MalformedPiecesEndTheBlockWithoutReadingPastThem) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        const char* line;
    };
    std::vector<uint8_t> huge(16, 0);
    uint32_t hugeLength = VMsgNotificationDataCollector::kMaxBlockLength + 1;
    std::memcpy(huge.data() + 12, &hugeLength, 4);
    const Case cases[] = {
        {"no offset", {0, 0}, "Internal Error - Notification Data piece too short"},
        {"first piece without its header",
         {0, 0, 0, 0, 1, 0, 196, 0},
         "Internal Error - Notification Data piece too short"},
        {"a block too large to hold", huge, "Internal Error - Out of memory in data collector"},
    };
    for (const auto& c : cases) {
        mLines.clear();
        StdoutCapture out;
        TRef<VMsgNotificationDataCollector*> collector =
            new VMsgNotificationDataCollector(MakeMsg(212, 1, 10007, c.data, 9003));
        EXPECT_TRUE(collector->IsDone()) << c.what;
        EXPECT_EQ(CountLines(c.line), 1) << c.what;
    }
    EXPECT_TRUE(TakeAll(model()).empty());
}

TEST_F(VMsgNotificationDataCollectorTest, MoreBytesThanAnnouncedAbort) {
    // A first piece that announces 10 bytes and carries 20.
    std::vector<uint8_t> data(16 + 20, 7);
    uint32_t zero = 0, total = 10;
    uint16_t queue = 1, tag = 196;
    std::memcpy(data.data(), &zero, 4);
    std::memcpy(data.data() + 4, &queue, 2);
    std::memcpy(data.data() + 6, &tag, 2);
    std::memcpy(data.data() + 12, &total, 4);
    TRef<VMsgNotificationDataCollector*> c =
        new VMsgNotificationDataCollector(MakeMsg(212, 1, 10007, data, 9003));
    EXPECT_TRUE(c->IsDone());
    EXPECT_EQ(
        CountLines("Internal Error - Notification Data Offset Mismatch. Data Offset: 10  Message Offset: 20"),
        1);
    EXPECT_TRUE(TakeAll(model()).empty());
}

} // namespace
