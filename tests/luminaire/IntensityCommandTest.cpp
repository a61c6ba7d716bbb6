#include "EngineTestSupport.h"

#include "luminaire/Intensity.h"
#include "luminaire/LumStream.h"
#include "luminaire/MsgReader.h"

#include <vector>

namespace vlum::test {
namespace {

class IntensityCommandTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        inten.InitDimmerCurve();
        CurrentMsg::mMsgTimeIncluded = 1;
        CurrentMsg::mMsgDynIncluded = 1;
        inten.mOutputMgr = &output;
    }
    void TearDown() override {
        inten.mOutputMgr = nullptr;
        EngineTest::TearDown();
    }
    TestMsg Command(std::uint8_t type, std::int16_t value) {
        TestMsg msg(kCmdManualCommand, type, 40);
        msg.At(ParamCmdLayout::kParamId, 1).At(ParamCmdLayout::kValueNamed, static_cast<std::uint16_t>(value));
        return msg;
    }

    void Step(int frames) {
        for (int i = 0; i < frames; ++i) {
            cadence.Next();
            inten.ExecuteIntenMove(dark, 1);
        }
    }

    Intensity inten{fixture.get(), 0};
    CountingOutput output;
    std::uint8_t dark = 0;
    std::uint8_t buffer[64] = {};
    LumStream stream{buffer, sizeof buffer, 1};
};

TEST_F(IntensityCommandTest, CueLevelBytesBecomeLevelsOrCodes) {
    struct Case {
        std::int8_t byte;
        std::uint16_t goal;
        std::int8_t code;
    };
    for (const Case c : {Case{50, 128, 0}, Case{100, 255, 0}, Case{1, 3, 0}, Case{-2, 0, -2}, Case{0, 0, 0}}) {
        Intensity i{fixture.get(), 0};
        i.mOutputMgr = &output;
        std::uint8_t record[] = {0x28, static_cast<std::uint8_t>(c.byte), 0x00, 0x00};
        LumStream in{record, sizeof record, 1};
        std::uint8_t ignored = 0;
        i.RecallIntensCue(in, 3, ignored);
        EXPECT_EQ(i.Hot().mCurSlot->mGoal, c.goal) << int(c.byte);
        EXPECT_EQ(i.mLevelCode, c.code) << int(c.byte);
        EXPECT_EQ(in.Position(), 4) << "down delay and time follow as words";
        i.mOutputMgr = nullptr;
    }
}

TEST_F(IntensityCommandTest, LevelCommandsFadeUpAndDownWithTheirOwnTimes) {
    inten.Hot().mCurSlot->mTime = 0x4000 + 100;
    inten.mDownTime = 0x4000 + 300;
    TestMsg up = Command(1, 50);
    inten.ProcessMsg(&up, 1);
    EXPECT_EQ(inten.Hot().mCurSlot->mGoal, 128);
    EXPECT_EQ(inten.Hot().mFadeRemaining, 1000);
    EXPECT_EQ(inten.mLevelCode, -1);
    inten.SetupImmediateMove(128);
    TestMsg down = Command(1, 0);
    inten.ProcessMsg(&down, 1);
    EXPECT_EQ(inten.Hot().mCurSlot->mGoal, 0);
    EXPECT_EQ(inten.Hot().mFadeRemaining, 3000);
}

TEST_F(IntensityCommandTest, FullOutAndDownTimeCommands) {
    struct Case {
        std::uint8_t type;
        std::uint16_t goal;
        std::int8_t code;
    };
    for (const Case c : {Case{50, 255, -1}, Case{51, 0, -2}, Case{52, 0, -1}}) {
        Intensity i{fixture.get(), 0};
        i.SetupImmediateMove(100);
        i.Hot().mCurSlot->mCue = 4;
        TestMsg msg = Command(c.type, 0);
        i.ProcessMsg(&msg, 1);
        EXPECT_EQ(i.Hot().mCurSlot->mGoal, c.goal) << int(c.type);
        EXPECT_EQ(i.mLevelCode, c.code) << int(c.type);
        EXPECT_EQ(i.Hot().mCurSlot->mCue, 0) << int(c.type);
    }
    TestMsg times = Command(54, 0);
    times.At(12, 0x4000 + 5).At(14, 0x8000 + 2);
    inten.ProcessMsg(&times, 1);
    EXPECT_EQ(inten.mDownDelay, 0x4000 + 5);
    EXPECT_EQ(inten.mDownTime, 0x8000 + 2);
    EXPECT_TRUE(inten.Hot().mStatusFlags & LParam::kStatusExtra);
}

TEST_F(IntensityCommandTest, MaskedTimingCommandSetsTheDownTimes) {
    TestMsg msg(kCmdManualCommand, 41, 40);
    msg.Byte(ParamCmdLayout::kMaskLastByte, 0x08).At(ParamCmdLayout::kValueMasked, 150);
    inten.mDownTime = CurrentMsg::PackTime(50);
    inten.ProcessMsg(&msg, 1);
    EXPECT_EQ(inten.mDownTime, CurrentMsg::PackTime(200));
    EXPECT_EQ(inten.Hot().mCurSlot->mTime, kNoTime) << "the up time is left alone";
}

TEST_F(IntensityCommandTest, StoredRecordsCarryDownTimesAfterTheDynamic) {
    CurrentMsg::mSource = 1;
    inten.Hot().mCurSlot->mGoal = 128;
    inten.Hot().mCurSlot->mDelay = 0x4000 + 10;
    inten.Hot().mCurSlot->mTime = 0x4000 + 20;
    inten.mDownDelay = 0x4000 + 10;
    inten.mDownTime = 0x4000 + 90;
    const std::int8_t level = inten.ComputeStoreValue(0);
    EXPECT_EQ(level, 50);
    inten.StoreIntenCueOrPreset(stream, 1, level);
    const std::vector<std::uint8_t> want = {0x04, 50, 0x40, 10, 0x40, 20, 0x40, 90};
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + stream.Position()), want);

    stream.Rewind();
    stream.ResetRunningTimes();
    Intensity back{fixture.get(), 0};
    std::uint8_t ignored = 0;
    back.RecallIntensCue(stream, 9, ignored);
    EXPECT_EQ(stream.Position(), want.size());
    EXPECT_EQ(back.Hot().mCurSlot->mGoal, 128);
    EXPECT_EQ(back.mDownDelay, 0x4000 + 10);
    EXPECT_EQ(back.mDownTime, 0x4000 + 90);
    EXPECT_EQ(back.Hot().mCurSlot->mCue, 9);
}

TEST_F(IntensityCommandTest, StoreValueUnderHighlightLeavesTheHighlightSlotCurrent) {
    for (const std::uint8_t mode : {Intensity::kManual, Intensity::kLtp}) {
        Intensity i{fixture.get(), 0};
        i.mSubMode = mode;
        i.DoManualMove(200, kNoTime, kNoTime, 1);
        ASSERT_EQ(i.Hot().mCurSlot, &i.mSlots[LParam::kHighlightSlot]);
        i.ComputeStoreValue(0);
        EXPECT_EQ(i.Hot().mCurSlot, &i.mSlots[LParam::kHighlightSlot]) << int(mode);
    }
}

TEST_F(IntensityCommandTest, StatusValueIsThePercentOrTheZeroCode) {
    inten.Hot().mStatusFlags = 0;
    inten.SetupImmediateMove(128);
    inten.Hot().mStatusFlags = 0;
    ASSERT_EQ(inten.GetStatus(stream), 1);
    EXPECT_EQ(buffer[1] & 0x01, 0x01);
    EXPECT_EQ(buffer[2], 50);
    stream.Rewind();
    inten.mLevelCode = -2;
    inten.SetupImmediateMove(0);
    inten.GetStatus(stream);
    EXPECT_EQ(static_cast<std::int8_t>(buffer[2]), -2);
}

TEST_F(IntensityCommandTest, SneakLevelsArePercentOrCodes) {
    MoveSubCmd cmd;
    cmd.mLevel = 50;
    inten.DoSneakParm(&cmd);
    EXPECT_EQ(inten.Hot().mCurSlot->mGoal, 128);
    EXPECT_EQ(inten.mLevelCode, 0);
    cmd.mLevel = 0x80FE;
    inten.DoSneakParm(&cmd);
    EXPECT_EQ(inten.Hot().mCurSlot->mGoal, 0);
    EXPECT_EQ(inten.mLevelCode, -2);
}

TEST_F(IntensityCommandTest, CuesOfTwoSubmastersTakeTheHighestLevel) {
    auto recall = [this](std::uint8_t sub, std::int8_t percent, std::uint16_t cue) {
        gSubmaster[sub].mStackPos = 1;
        gSubmaster[sub].mHoldsCue = 1;
        CurrentMsg::mSubmasterInfo = {sub, 0};
        std::uint8_t record[] = {0x28 | 0x14, static_cast<std::uint8_t>(percent)};
        LumStream in{record, sizeof record, 1};
        std::uint8_t ignored = 0;
        inten.RecallIntensCue(in, cue, ignored);
    };
    recall(2, 50, 11);
    recall(4, 80, 12);
    EXPECT_EQ(inten.mSubMode, Intensity::kHtp);
    EXPECT_TRUE(inten.mHtp->IsActive(2));
    EXPECT_TRUE(inten.mHtp->IsActive(4));
    dark = 0;
    Step(3);
    EXPECT_EQ(inten.Hot().mCurrentValue, Intensity::PercentToLevel(80));
    // Lower the higher one: the other now wins.
    recall(4, 10, 13);
    Step(3);
    EXPECT_EQ(inten.Hot().mCurrentValue, Intensity::PercentToLevel(50));
}

} // namespace
} // namespace vlum::test
