#include "EngineTestSupport.h"

#include "foundation/VMsgGlue.h"

#include <cstring>
#include <string>
#include <vector>

namespace vlum::test {
namespace {

class EngineClockTest : public EngineTest {};

TEST_F(EngineClockTest, CadenceReadsSeventeenSeventeenSixteen) {
    const std::uint16_t expected[] = {17, 17, 16, 17, 17, 16};
    std::uint64_t total = 0;
    for (std::uint16_t ms : expected) {
        EXPECT_EQ(cadence.Next(), ms);
        EXPECT_EQ(gCurrentTics, ms);
        EXPECT_EQ(gCurrentTicMillisecs, ms);
        total += ms;
    }
    EXPECT_EQ(total, 100u);
}

TEST_F(EngineClockTest, ReadersUseTheLowSixteenBits) {
    gCurrentTics = 0x10011;
    gCurrentTicMillisecs = 0x20010;
    EXPECT_EQ(CurrentTics(), 0x11);
    EXPECT_EQ(CurrentTicMillisecs(), 0x10);
}

TEST(SubmasterTableTest, RecordsAreNumberedInOrderWithTheirStartValues) {
    for (unsigned n = 0; n <= kSubmasterCount; ++n) EXPECT_EQ(gSubmaster[n].mNumber, n);
    const Submaster& s = gSubmaster[4];
    EXPECT_EQ(s.GetActiveCue(), 0);
    EXPECT_EQ(s.mRatePercent, 100);
    EXPECT_EQ(s.mSubDownTime, kNoTime);
    EXPECT_EQ(s.mFadeLevel, 255);
    EXPECT_EQ(s.mLastStep, 255);
    EXPECT_EQ(s.mLoopEnd, 255);
    EXPECT_EQ(s.mSteps, nullptr);
    EXPECT_EQ(FindSubmaster(33), nullptr);
    EXPECT_EQ(SubmasterLevel(200), 255);
}

TEST_F(EngineClockTest, SubmasterLevelComesFromItsFadeOrItsConsole) {
    Submaster& s = gSubmaster[6];
    EXPECT_EQ(s.GetLevel(), 255) << "no owner: full";
    s.mOwner = 3;
    EXPECT_EQ(s.GetLevel(), 0) << "the console's fader, never set: 0";
    s.mFadeState = 1;
    s.mFadeLevel = 77;
    EXPECT_EQ(s.GetLevel(), 77);
    s.mHeldCue2 = 12;
    EXPECT_EQ(s.GetActiveCue(), 12);
    s.mHeldCue = 11;
    EXPECT_EQ(s.GetActiveCue(), 11);
}

TEST_F(EngineClockTest, AdvisoriesGoNowhereWhileSwitchedOff) {
    Advisory::SendError("Warning something", 2);
    Advisory::SendInfo("note", 4);
    EXPECT_EQ(Advisory::mHead, 0);
    EXPECT_EQ(Advisory::mTail, 0);
    EXPECT_EQ(Advisory::mBuffer[0][0], '\0');
}

TEST_F(EngineClockTest, FullRingKeepsOverwritingItsFifthEntry) {
    gError = 1;
    for (int i = 0; i < 7; ++i) Advisory::SendError(("text " + std::to_string(i)).c_str(), 2);
    EXPECT_EQ(Advisory::mTail, 0);
    EXPECT_EQ(Advisory::mHead, 4);
    EXPECT_STREQ(Advisory::mBuffer[0], "text 0");
    EXPECT_STREQ(Advisory::mBuffer[3], "text 3");
    EXPECT_STREQ(Advisory::mBuffer[4], "text 6");
    EXPECT_TRUE(Advisory::IsDuplicate("text 6"));

    Advisory::mFloodCount = 9;
    Advisory::PeriodicSend();
    EXPECT_EQ(Advisory::mTail, 1);
    EXPECT_EQ(Advisory::mFloodCount, 0);
}

// Keeps what the engine hands on for sending.
struct CapturingGlue : VMsgGlue {
    void SendMsg(TRef<VMsg*> msg) override { sent.push_back(msg); }
    const char* GetCommDebugName() override { return ""; }
    std::vector<TRef<VMsg*>> sent;
};

class AdvisoryMessageTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        previous = InstallMsgGlue(&glue);
        gError = 1;
        gDeviceThumbwheel = 812;
    }
    void TearDown() override {
        InstallMsgGlue(previous);
        gDeviceThumbwheel = 0;
        EngineTest::TearDown();
    }
    CapturingGlue glue;
    VMsgGlue* previous = nullptr;
};

TEST_F(AdvisoryMessageTest, ImmediateReportIsOneLogMessage) {
    Advisory::SendLog("lamp strike failed", 2, 1);
    ASSERT_EQ(glue.sent.size(), 1u);
    VMsg& msg = *glue.sent[0];
    EXPECT_EQ(msg.GetMsgID(), 17);
    EXPECT_EQ(msg.GetMsgSubID(), 2);
    EXPECT_EQ(msg.GetMsgSource(), 812);
    EXPECT_EQ(msg.GetMsgDest(), 0xFFFD);
    EXPECT_EQ(msg.GetMsgDataLength(), 18);
    EXPECT_EQ(std::memcmp(msg.GetDataPtr(), "lamp strike failed", 19), 0) << "with its terminating zero";
    EXPECT_EQ(Advisory::mHead, Advisory::mTail) << "nothing queued";
}

TEST_F(AdvisoryMessageTest, PeriodicSendTakesOneQueuedEntryAtATime) {
    Advisory::SendInfo("first", 4);
    Advisory::SendInfo(std::string(120, 'y').c_str(), 4);
    Advisory::PeriodicSend();
    ASSERT_EQ(glue.sent.size(), 1u);
    EXPECT_EQ(glue.sent[0]->GetMsgDataLength(), 5);
    Advisory::PeriodicSend();
    ASSERT_EQ(glue.sent.size(), 2u);
    EXPECT_EQ(glue.sent[1]->GetMsgDataLength(), 79);
    EXPECT_EQ(glue.sent[1]->GetMsgSubID(), 4);
    Advisory::PeriodicSend();
    EXPECT_EQ(glue.sent.size(), 2u) << "an empty ring sends nothing";
}

TEST_F(EngineClockTest, LongTextsAreCutToSeventyNineCharacters) {
    gError = 1;
    const std::string longText(300, 'x');
    Advisory::SendError(longText.c_str(), 4);
    EXPECT_EQ(Advisory::dataLength[0], 79);
    EXPECT_EQ(std::string(Advisory::mBuffer[0]), std::string(79, 'x'));
    EXPECT_EQ(Advisory::mLogType[0], 4);
}

} // namespace
} // namespace vlum::test
