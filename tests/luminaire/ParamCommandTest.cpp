#include "EngineTestSupport.h"

#include "luminaire/Intensity.h"
#include "luminaire/MsgReader.h"

#include <string>

namespace vlum::test {
namespace {

// A parameter command naming its parameter, with its value at byte 12.
TestMsg Command(std::uint8_t type, std::int16_t value, std::uint16_t paramNumber = 8) {
    TestMsg msg(kCmdManualCommand, type, 40);
    msg.At(ParamCmdLayout::kParamId, paramNumber).At(ParamCmdLayout::kValueNamed, static_cast<std::uint16_t>(value));
    return msg;
}

class ParamCommandTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        gError = 1;
        param.InitDefaults();
        CurrentMsg::mSource = 2;
    }
    RecordingParam param{7, 255, fixture.get()};
};

TEST_F(ParamCommandTest, LevelAndRelativeCommands) {
    struct Case {
        const char* what;
        std::uint8_t type;
        std::int16_t value;
        std::uint16_t start;
        std::uint8_t paramFlags;
        std::uint16_t goal;
    };
    const Case cases[] = {
        {"level", 1, 100, 0, 0, 100},
        {"level past the top stops there", 1, 400, 0, 0, 255},
        {"relative", 2, 10, 100, 0, 110},
        {"relative past the top stops there", 2, 10, 250, 0, 255},
        {"relative past the top of a wrapping parameter comes round", 2, 10, 255, LParam::kParamWraps, 0},
        {"relative below the bottom of a wrapping parameter", 2, -10, 5, LParam::kParamWraps, 255},
        {"encoder in steps", 3, 4, 100, 0, 104},
        {"encoder of an inverted parameter turns the other way", 3, 4, 100, LParam::kParamInverted, 96},
        {"encoder in sixteenths", 34, 40, 100, 0, 102},
    };
    for (const Case& c : cases) {
        RecordingParam p{7, 255, fixture.get()};
        p.mParamFlags = c.paramFlags;
        p.SetupImmediateMove(c.start);
        TestMsg msg = Command(c.type, c.value);
        EXPECT_EQ(p.ProcessGenericMsg(&msg), 1) << c.what;
        EXPECT_EQ(p.Hot().mCurSlot->mGoal, c.goal) << c.what;
        EXPECT_EQ(p.Hot().mCurSlot->mSourceConsole, 2) << c.what;
        EXPECT_EQ(p.mStatusChanged, 1) << c.what;
    }
}

TEST_F(ParamCommandTest, SixteenthsCarryTheirRemainderToTheNextCommand) {
    param.SetupImmediateMove(100);
    TestMsg msg = Command(34, 10);
    param.ProcessGenericMsg(&msg);
    EXPECT_EQ(param.Hot().mCurSlot->mGoal, 100);
    param.ProcessGenericMsg(&msg);
    EXPECT_EQ(param.Hot().mCurSlot->mGoal, 101) << "20 sixteenths make one step and four left over";
    EXPECT_EQ(param.mSixteenthRemainder, 4);
}

TEST_F(ParamCommandTest, CommandsOnTheDynamic) {
    struct Case {
        const char* what;
        std::uint8_t kindBefore;
        std::uint8_t type;
        std::int16_t value;
        std::uint8_t result;
        std::uint8_t kind;
        std::int32_t rate;
        std::int16_t size;
    };
    const Case cases[] = {
        {"kind set", 0, 10, 2, 2, 2, 300, 100},
        {"kind off", 2, 10, 9, 2, 0, 0, 0},
        {"rate", 2, 11, 700, 3, 2, 700, 100},
        {"rock's first default rate", 2, 14, 0, 3, 2, 500, 100},
        {"rock's second default rate", 2, 15, 0, 3, 2, 100, 100},
        {"default rate without a dynamic", 0, 14, 0, 0, 0, 300, 100},
        {"size limited", 2, 18, 3000, 4, 2, 300, 1024},
        {"auto size of a plain parameter", 2, 21, 0, 4, 2, 300, 200},
        {"relative size", 2, 19, -50, 4, 2, 300, 50},
        {"relative rate", 2, 12, -400, 3, 2, 20, 100},
    };
    for (const Case& c : cases) {
        RecordingParam p{7, 255, fixture.get()};
        p.SetupImmediateMove(100);
        DynamicState& d = p.Hot().mCurSlot->mDynamic;
        d.mKind = c.kindBefore;
        d.mRate = d.mBaseRate = 300;
        d.mSize = d.mBaseSize = 100;
        TestMsg msg = Command(c.type, c.value);
        EXPECT_EQ(p.ProcessGenericMsg(&msg), c.result) << c.what;
        EXPECT_EQ(p.Hot().mCurSlot->mDynamic.mKind, c.kind) << c.what;
        EXPECT_EQ(p.Hot().mCurSlot->mDynamic.mRate, c.rate) << c.what;
        EXPECT_EQ(p.Hot().mCurSlot->mDynamic.mSize, c.size) << c.what;
    }
}

TEST_F(ParamCommandTest, ShapeWordSplitsIntoOrientationAndShape) {
    param.SetupImmediateMove(100);
    TestMsg msg = Command(25, static_cast<std::int16_t>(0x8400 | 45));
    EXPECT_EQ(param.ProcessGenericMsg(&msg), 5);
    EXPECT_EQ(param.Hot().mCurSlot->mDynamic.mOrientation, 45);
    EXPECT_EQ(param.Hot().mCurSlot->mDynamic.mShape, 0x8400);
    TestMsg half = Command(29, 0);
    param.ProcessGenericMsg(&half);
    EXPECT_EQ(param.Hot().mCurSlot->mDynamic.mOrientation, 180);
}

TEST_F(ParamCommandTest, AWaveformTurnsARandomDynamicIntoARock) {
    param.SetupImmediateMove(100);
    param.Hot().mCurSlot->mDynamic.mKind = DynamicState::kRandom;
    TestMsg msg = Command(36, 0x3000);
    EXPECT_EQ(param.ProcessGenericMsg(&msg), 2);
    EXPECT_EQ(param.Hot().mCurSlot->mDynamic.mKind, DynamicState::kRock);
    EXPECT_EQ(param.Hot().mCurSlot->mDynamic.mShape & DynamicState::kShapeWaveform, 0x3000);
}

TEST_F(ParamCommandTest, AutoSizeAgainstTheBiasOnlyReports) {
    param.SetupImmediateMove(255);
    DynamicState& d = param.Hot().mCurSlot->mDynamic;
    d.mKind = DynamicState::kRock;
    d.mShape = DynamicState::kShapeBiasUp;
    d.mSize = 77;
    TestMsg msg = Command(22, 0);
    EXPECT_EQ(param.ProcessGenericMsg(&msg), 0);
    EXPECT_EQ(param.Hot().mCurSlot->mDynamic.mSize, 77);
    EXPECT_STREQ(Advisory::mBuffer[0], "Note: Cannot auto-fit Dynamic Size because of bias");
}

TEST_F(ParamCommandTest, DefaultsAreRecalledAndStored) {
    param.mDefaults->mValue[1] = 200;
    TestMsg recall = Command(5, 0);
    EXPECT_EQ(param.ProcessGenericMsg(&recall), 1);
    EXPECT_EQ(param.Hot().mCurSlot->mGoal, 200);
    param.SetupImmediateMove(33);
    TestMsg store = Command(6, 0);
    EXPECT_EQ(param.ProcessGenericMsg(&store), 0);
    EXPECT_EQ(param.mDefaults->mValue[0], 33);
}

TEST_F(ParamCommandTest, TimingCommands) {
    param.Hot().mCurSlot->mDelay = CurrentMsg::PackTime(100);
    param.Hot().mCurSlot->mTime = CurrentMsg::PackTime(200);
    TestMsg delay = Command(42, 50);
    EXPECT_EQ(param.ProcessGenericMsg(&delay), 6);
    EXPECT_EQ(param.Hot().mCurSlot->mDelay, CurrentMsg::PackTime(150));
    TestMsg time = Command(41, -300);
    param.ProcessGenericMsg(&time);
    EXPECT_EQ(param.Hot().mCurSlot->mTime, kNoTime) << "a time below zero is no time";
    TestMsg both = Command(9, static_cast<std::int16_t>(0x4000 + 7));
    both.At(ParamCmdLayout::kValueNamed + 2, 0x1234);
    param.ProcessGenericMsg(&both);
    EXPECT_EQ(param.Hot().mCurSlot->mDelay, 0x4000 + 7);
    EXPECT_EQ(param.Hot().mCurSlot->mTime, kNoTime) << "a word below 0x4000 is not a time";
    EXPECT_TRUE(param.Hot().mStatusFlags & LParam::kStatusTime);
}

TEST_F(ParamCommandTest, FullDynamicOnTheIntensityTakesItsLevelInPercent) {
    Intensity inten{fixture.get(), 0};
    TestMsg msg = Command(40, 100, 1);
    msg.At(ParamCmdLayout::kFullFlags, 0x02).At(ParamCmdLayout::kFullKind, DynamicState::kRock);
    msg.At(ParamCmdLayout::kFullRate, 800).At(ParamCmdLayout::kFullSize, 60);
    EXPECT_EQ(inten.ProcessGenericMsg(&msg), 2);
    EXPECT_EQ(inten.Hot().mCurSlot->mGoal, 255);
    EXPECT_EQ(inten.Hot().mCurSlot->mDynamic.mKind, DynamicState::kRock);
    EXPECT_EQ(inten.Hot().mCurSlot->mDynamic.mRate, 800);
}

TEST_F(ParamCommandTest, TypesOutsideTheTableAreIgnoredButFramingCentres) {
    TestMsg msg = Command(53, 0);
    EXPECT_EQ(param.ProcessGenericMsg(&msg), 0);
    EXPECT_EQ(param.Hot().mCurSlot->mGoal, 0);
    RecordingParam blade{39, 255, fixture.get()};
    EXPECT_EQ(blade.ProcessGenericMsg(&msg), 1);
    EXPECT_EQ(blade.Hot().mCurSlot->mGoal, 128);
}

TEST_F(ParamCommandTest, SneakMovesToAFractionOfPanAndRestoresTheSlotTimes) {
    RecordingParam pan{1, 1000, fixture.get()};
    pan.Hot().mCurSlot->mDelay = 0x4000 + 5;
    TestMsg sneak(kCmdManualCommand, 8, 60);
    sneak.At(2 * 8, 1).At(2 * 11, 512).At(2 * 10, 0x4000 + 20);
    EXPECT_EQ(pan.DoSneakCmd(&sneak), 1);
    EXPECT_EQ(pan.Hot().mCurSlot->mGoal, 500);
    EXPECT_EQ(pan.Hot().mFadeRemaining, 200) << "the sneak's own time for this move";
    EXPECT_EQ(pan.Hot().mCurSlot->mDelay, 0x4000 + 5);
}

TEST_F(ParamCommandTest, DefaultsDownloadStoresOrChecks) {
    ParamDefaults record{{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    auto* bytes = reinterpret_cast<std::uint8_t*>(&record);
    EXPECT_EQ(param.DownloadDefaults(bytes, 0), 1);
    EXPECT_EQ(param.mDefaults->mDynamicSize[1], 6);
    EXPECT_EQ(param.DownloadDefaults(bytes, 1), 1);
    record.mValue[0] = 9;
    EXPECT_EQ(param.DownloadDefaults(bytes, 1), 0);
    EXPECT_STREQ(Advisory::mBuffer[0], "lights' defaults param id 7 does not match show file");
}

} // namespace
} // namespace vlum::test
