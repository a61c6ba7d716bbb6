#include "RuntimeTestSupport.h"

#include "runtime/VConsole.h"

#include <cstring>

namespace {

class TestConsole : public VConsole {
public:
    uint16_t GetConsoleID() override { return id; }
    uint16_t GetPrimaryConsoleID() override { return primary; }
    uint16_t GetThreadQueueID() override { return 1; }
    uint16_t id = 9003;
    uint16_t primary = 9003;
};

class VConsoleTest : public RuntimeFixture {
protected:
    // What AddBlock and RemoveBlock posted to the model queue, handed to the
    // console as the model loop would.
    void Deliver() {
        for (auto& t : TakeAll(model()))
            if (t.kind == kQEntryData && t.tag() == 196)
                console.HandleBlockData(static_cast<uint32_t>(t.word2),
                                        new VData(t.data.data(), t.data.size()));
    }
    void Store(const MultiConsoleBlock& block) {
        console.HandleBlockData(kBlockItemAdd, new VData(&block, sizeof(block)));
    }
    static MultiConsoleBlock Foreign(uint16_t consoleID, uint16_t blockID) {
        MultiConsoleBlock b;
        b.id = {consoleID, 1, 127, blockID};
        b.flags = kBlockQuit;
        return b;
    }
    // The item numbers of the 212 blocks sent to a console.
    std::vector<std::pair<uint16_t, uint32_t>> SentItems() {
        std::vector<std::pair<uint16_t, uint32_t>> out;
        for (auto& m : TakeMsgs(comm())) {
            if (m->GetMsgID() != 212) continue;
            uint32_t item;
            std::memcpy(&item, m->GetDataPtr() + 8, 4);
            out.emplace_back(m->GetMsgDest(), item);
        }
        return out;
    }

    TestConsole console;
};

TEST_F(VConsoleTest, ABlockSetsItsFlagsUntilItIsRemoved) {
    console.AddBlock(kBlockShowFileChange | kBlockQuit | kBlockPatchEditing, 127, 38, "Patch edit", "Cancel",
                     2, 3);
    EXPECT_FALSE(console.IsQuitBlocked()) << "effective only once the model stores it";
    Deliver();
    EXPECT_TRUE(console.IsQuitBlocked());
    EXPECT_TRUE(console.IsShowFileChangeBlocked());
    EXPECT_TRUE(console.IsPatchEditingBlocked());
    auto blocks = console.GetBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_STREQ(blocks[0].description, "Patch edit");
    EXPECT_EQ(blocks[0].id.consoleID, 9003);
    // Our own block is relayed to the other consoles and shown on the main
    // thread.
    EXPECT_EQ(SentItems(), (std::vector<std::pair<uint16_t, uint32_t>>{{0xFFFD, kBlockItemAdd}}));
    auto toMain = TakeAll(main());
    ASSERT_EQ(toMain.size(), 1u);
    EXPECT_EQ(toMain[0].word2, kBlockItemAdd);
    EXPECT_EQ(toMain[0].data.size(), sizeof(MultiConsoleBlock));

    console.RemoveBlock(0, 127, 38);
    Deliver();
    EXPECT_FALSE(console.IsQuitBlocked());
    EXPECT_FALSE(console.IsShowFileChangeBlocked());
    EXPECT_FALSE(console.IsPatchEditingBlocked());
    EXPECT_TRUE(console.GetBlocks().empty());
}

TEST_F(VConsoleTest, AKnownBlockIsReplacedNotAdded) {
    MultiConsoleBlock b = Foreign(9005, 1);
    Store(b);
    b.flags = kBlockPatchEditing;
    Store(b);
    ASSERT_EQ(console.GetBlocks().size(), 1u);
    EXPECT_FALSE(console.IsQuitBlocked());
    EXPECT_TRUE(console.IsPatchEditingBlocked());
    EXPECT_TRUE(SentItems().empty()) << "a foreign block is not relayed";
}

TEST_F(VConsoleTest, BlockDataOfTheWrongSizeIsIgnored) {
    std::vector<uint8_t> bytes(sizeof(MultiConsoleBlock) + 1, 0);
    MultiConsoleBlock b = Foreign(9005, 1);
    std::memcpy(bytes.data(), &b, sizeof(b));
    console.HandleBlockData(kBlockItemAdd, new VData(bytes.data(), sizeof(b) - 1));
    console.HandleBlockData(kBlockItemAdd, new VData(bytes.data(), sizeof(b) + 1));
    EXPECT_TRUE(console.GetBlocks().empty());
    Store(b);
    console.HandleBlockData(kBlockItemRemove, new VData(&b.id, 7));
    EXPECT_EQ(console.GetBlocks().size(), 1u);
}

TEST_F(VConsoleTest, AForeignBlockThatIsNoLongerPingedIsDropped) {
    Store(Foreign(9005, 1));
    TakeAll(main());
    AdvanceMs(4999);
    console.BlockAgeCheck();
    EXPECT_EQ(console.GetBlocks().size(), 1u);
    AdvanceMs(1);
    console.BlockAgeCheck();
    EXPECT_TRUE(console.GetBlocks().empty());
    EXPECT_FALSE(console.IsQuitBlocked());
    EXPECT_EQ(SentItems(), (std::vector<std::pair<uint16_t, uint32_t>>{{9005, kBlockItemResend}}));
    auto toMain = TakeAll(main());
    ASSERT_EQ(toMain.size(), 1u);
    EXPECT_EQ(toMain[0].word2, kBlockItemRemove);
}

TEST_F(VConsoleTest, APingKeepsKnownBlocksAndAsksForUnknownOnes) {
    Store(Foreign(9005, 1));
    AdvanceMs(4000);
    MultiConsoleBlockID ids[3] = {{9005, 1, 127, 1}, {9006, 1, 127, 2}, {0, 0, 0, 0}};
    console.HandleBlockData(kBlockItemPing, new VData(ids, sizeof(ids)));
    EXPECT_EQ(SentItems(), (std::vector<std::pair<uint16_t, uint32_t>>{{9006, kBlockItemResend}}));
    AdvanceMs(4000);
    console.BlockAgeCheck();
    EXPECT_EQ(console.GetBlocks().size(), 1u) << "the ping renewed it";
}

TEST_F(VConsoleTest, OnlyOwnBlocksArePinged) {
    console.SendBlockPing();
    EXPECT_TRUE(SentItems().empty());
    Store(Foreign(9005, 1));
    console.SendBlockPing();
    EXPECT_TRUE(SentItems().empty());
    MultiConsoleBlock own = Foreign(9003, 2);
    Store(own);
    TakeAll(comm());
    console.SendBlockPing();
    auto pieces = TakeMsgs(comm());
    ASSERT_EQ(pieces.size(), 1u);
    // One ID and the zero console word behind it.
    EXPECT_EQ(pieces[0]->GetMsgDataLength(), 16 + 8 + 2);
    MultiConsoleBlockID sent;
    std::memcpy(&sent, pieces[0]->GetDataPtr() + 16, 8);
    EXPECT_EQ(sent, own.id);
}

TEST_F(VConsoleTest, CancelAndSaveRequestsGoToTheBlocksOwner) {
    MultiConsoleBlock own = Foreign(9003, 2);
    own.cancelItem = 7;
    own.saveItem = 8;
    Store(own);
    MultiConsoleBlock other = Foreign(9005, 3);
    other.cancelItem = 9;
    Store(other);
    TakeAll(comm());
    TakeAll(main());
    console.RequestBlockCancel(own.id);
    console.RequestBlockSave(own.id);
    auto local = TakeAll(model());
    ASSERT_EQ(local.size(), 2u);
    EXPECT_EQ(local[0].tag(), 127);
    EXPECT_EQ(local[0].word2, 7u);
    EXPECT_EQ(local[1].word2, 8u);
    console.RequestBlockCancel(other.id);
    auto remote = TakeMsgs(comm());
    ASSERT_EQ(remote.size(), 1u);
    EXPECT_EQ(remote[0]->GetMsgID(), 211);
    EXPECT_EQ(remote[0]->GetMsgDest(), 9005);
    console.RequestBlockCancel({1, 1, 1, 1});
    EXPECT_TRUE(TakeAll(model()).empty());
    EXPECT_TRUE(TakeAll(comm()).empty());
}

TEST_F(VConsoleTest, BlockDescriptions) {
    EXPECT_EQ(console.UserBlockIDDescription({9003, 1, 127, 38}, true),
              " Block ID  This Primary Console 3 class 127 id 38");
    console.primary = 9001;
    EXPECT_EQ(console.UserBlockIDDescription({9003, 1, 127, 38}, false),
              " This Secondary Console 3 class 127 id 38");
    MultiConsoleBlock b = Foreign(9001, 4);
    std::strcpy(b.description, "Saving show");
    EXPECT_EQ(console.UserBlockDescription(b, false), " Primary Console  #: 3 Saving show");
}

} // namespace
