#include "RuntimeTestSupport.h"

#include "runtime/VZUBState.h"

namespace {

class VZUBStateTest : public RuntimeFixture {
protected:
    VZUBState zub;
};

TEST_F(VZUBStateTest, TheRecordIsKeptAndItsRecordingBitsSetTheFlag) {
    std::vector<uint8_t> data(20, 0);
    data[18] = 0x10;
    zub.HandleMsg(MakeMsg(kCmdConsoleState, 0, 10007, data, 10001));
    EXPECT_TRUE(gIsRecording);
    for (unsigned i = 0; i < VZUBState::kConsoleStateSize; ++i)
        EXPECT_EQ(VZUBState::sConsoleStateInfo[i], i < data.size() ? data[i] : 0) << i;
    auto toMain = TakeAll(main());
    ASSERT_EQ(toMain.size(), 2u);
    EXPECT_EQ(toMain[0].kind, kQEntryData);
    EXPECT_EQ(toMain[0].tag(), 196);
    EXPECT_EQ(toMain[0].word2, 18u);
    EXPECT_EQ(toMain[0].data.size(), VZUBState::kConsoleStateSize);
    ASSERT_TRUE(toMain[1].msg);
    EXPECT_EQ(toMain[1].msg->GetMsgID(), kCmdConsoleState);

    data[18] = 0x8F; // none of 0x70
    zub.HandleMsg(MakeMsg(kCmdConsoleState, 0, 10007, data, 10001));
    EXPECT_FALSE(gIsRecording);
}

TEST_F(VZUBStateTest, OnlyTheFirst136BytesAreKept) {
    std::vector<uint8_t> data(200, 0xEE);
    zub.HandleMsg(MakeMsg(kCmdConsoleState, 0, 10007, data, 10001));
    auto toMain = TakeAll(main());
    ASSERT_FALSE(toMain.empty());
    EXPECT_EQ(toMain[0].data, std::vector<uint8_t>(136, 0xEE));
}

TEST_F(VZUBStateTest, AMessageWithoutDataChangesNothing) {
    gIsRecording = true;
    zub.HandleMsg(MakeMsg(kCmdConsoleState, 0, 10007));
    EXPECT_TRUE(gIsRecording);
    EXPECT_TRUE(TakeAll(main()).empty());
}

} // namespace
