#include "EngineTestSupport.h"

#include <cstring>

namespace vlum::test {
namespace {

class LParamTest : public EngineTest {};

TEST_F(LParamTest, ConstructionSetsTheIdleState) {
    LParam p(12, 3, LParam::kParamWraps, 255, fixture.get(), 1);
    EXPECT_EQ(p.Hot().mCurSlot, &p.mSlots[0]);
    EXPECT_EQ(p.mStackTop, 0);
    EXPECT_EQ(p.mPendingClearSlot, LParam::kNoPendingClear);
    EXPECT_EQ(p.mPendingDeselectSlot, 0);
    for (int i = 0; i < LParam::kSlotCount; ++i) {
        const LParamSubmasterState& slot = p.mSlots.Peek(i);
        EXPECT_EQ(slot.mGoal, 0);
        EXPECT_EQ(slot.mDelay, kNoTime);
        EXPECT_EQ(slot.mTime, kNoTime);
        EXPECT_EQ(slot.mDynamic.mKind, DynamicState::kNone);
        EXPECT_EQ(slot.mInUse, 0);
    }
    for (int e = 0; e < LParam::kStackSlots; ++e) {
        EXPECT_EQ(p.mIfcbPrev.PrevLevel(e), -1);
        EXPECT_EQ(p.mIfcbPrev.PrevValue(e), -1);
    }
    EXPECT_EQ(p.mUpperLimit, 255);
    EXPECT_EQ(p.mLowerLimit, 0);
    EXPECT_EQ(p.mRateDivisor, 10);
    EXPECT_EQ(p.mOutputMode, 1);
    EXPECT_EQ(p.mMaxStep, 255u);
    EXPECT_EQ(p.mLastDelay, kNoTime);
    EXPECT_EQ(p.mLastTime, kNoTime);
    EXPECT_EQ(p.mLastGoal, 0);
    EXPECT_EQ(p.Hot().mMoveFlags, 0u);
    EXPECT_EQ(p.mDefaults, nullptr);
    EXPECT_EQ(p.mOutputMgr, nullptr);
    EXPECT_STREQ(p.Label(), "Strobe");
}

TEST_F(LParamTest, ForceStatusChangeByKindOfParameter) {
    struct Case {
        std::uint16_t id;
        std::uint8_t dynamics;
        std::uint16_t flags;
    };
    const Case cases[] = {{0, 0, 0x57}, {0, 1, 0x5F}, {1, 1, 31}, {1, 0, 23}, {20, 1, 31}};
    for (const Case& c : cases) {
        LParam p(c.id, 1, 0, 255, fixture.get(), c.dynamics);
        EXPECT_EQ(p.Hot().mStatusFlags, c.flags) << c.id;
        p.Hot().mStatusFlags = 0;
        p.ForceStatusChange();
        EXPECT_EQ(p.Hot().mStatusFlags, c.flags) << c.id;
    }
}

TEST_F(LParamTest, DefaultsRecordOnlyFromIdentifierFour) {
    LParam focus(3, 1, 0, 255, fixture.get(), 1);
    focus.InitDefaults();
    EXPECT_EQ(focus.mDefaults, nullptr);

    LParam colour(4, 1, 0, 255, fixture.get(), 1);
    colour.mLowerLimit = 5;
    colour.mUpperLimit = 250;
    colour.InitDefaults();
    ASSERT_NE(colour.mDefaults, nullptr);
    EXPECT_EQ(colour.mDefaults->mValue[0], 5);
    EXPECT_EQ(colour.mDefaults->mValue[1], 250);
    EXPECT_EQ(colour.mDefaults->mDynamicRate[0], 0);
    colour.InitDefaults(); // again: the old record is not leaked
    ASSERT_NE(colour.mDefaults, nullptr);
}

TEST_F(LParamTest, BlindCopySharesTheDefaultsAndLeavesThemToTheLive) {
    auto live = std::make_unique<RecordingParam>(9, 255, fixture.get());
    live->InitDefaults();
    live->DoManualMove(90, kNoTime, 0x4000 + 100, 0);
    live->mMotorFeedback = 1;
    live->mIfcbPrev.Set(2, &live->mSlots[4], 128, 40);

    auto blindFixture = MakeFixture();
    blindFixture->mBlind = 1;
    {
        RecordingParam blind(9, 255, blindFixture.get());
        blind.InitBlind(live.get(), blindFixture.get());
        EXPECT_EQ(blind.mDefaults, live->mDefaults);
        EXPECT_EQ(blind.Hot().mCurSlot, &blind.mSlots[0]);
        EXPECT_EQ(blind.mOutputMgr, &blind.output);
        EXPECT_EQ(blind.mFixture, blindFixture.get());
        EXPECT_EQ(blind.mMotorFeedback, 0);
        EXPECT_EQ(blind.Hot().mFadeRemaining, live->Hot().mFadeRemaining);
        EXPECT_EQ(blind.mSlots[0].mGoal, 90);
        EXPECT_EQ(blind.mIfcbPrev.PrevSlot(2), &blind.mSlots[4]) << "points into its own slots";
        EXPECT_EQ(blind.mIfcbPrev.PrevLevel(2), 128);
        EXPECT_EQ(blind.mIfcbPrev.PrevValue(2), 40);
    }
    ASSERT_NE(live->mDefaults, nullptr);
    EXPECT_EQ(live->mDefaults->mValue[1], 255);
}

TEST_F(LParamTest, DmxSpeedTableAnchors) {
    const std::pair<int, std::uint32_t> anchors[] = {{0, 0},       {1, 20},    {5, 100},    {7, 100},
                                                     {8, 160},     {53, 1060}, {179, 6000}, {198, 10000},
                                                     {253, 31000}, {254, 0},   {255, 0}};
    for (auto [index, value] : anchors) EXPECT_EQ(DmxTimeConv[index], value) << index;
    for (int i = 8; i < 254; ++i) {
        EXPECT_GE(DmxTimeConv[i], DmxTimeConv[i - 1]) << i;
        EXPECT_LE(DmxTimeConv[i] - DmxTimeConv[i - 1], 1000u) << i;
    }
}

TEST_F(LParamTest, DmxInputDrivesTheDevice) {
    RecordingParam p(7, 255, fixture.get());
    p.ProcessDmx(120, 53);
    EXPECT_EQ(p.mOutputMode, 1);
    ASSERT_EQ(p.commands.size(), 1u);
    EXPECT_EQ(p.commands[0], (MotorCommand{120, 1060}));
    p.ProcessDmx(10, 255);
    EXPECT_EQ(p.mOutputMode, 2);
    EXPECT_EQ(p.commands[1], (MotorCommand{10, 0}));
}

TEST_F(LParamTest, ValueWithoutDynamic) {
    RecordingParam p(7, 255, fixture.get());
    p.SetupImmediateMove(100);
    EXPECT_EQ(p.GetValueWithoutDynamic(), 100);
    p.mLiveDynamic.mOffset = 30;
    p.Hot().mCurrentValue = 120;
    p.Hot().mTarget = 130;
    EXPECT_EQ(p.GetValueWithoutDynamic(), 90);
    p.Hot().mCurrentValue = 130;
    EXPECT_EQ(p.GetValueWithoutDynamic(), 100) << "at the target: the goal";
    p.Hot().mCurrentValue = 10;
    EXPECT_EQ(p.GetValueWithoutDynamic(), 0) << "clamped to the lower limit";
}

TEST_F(LParamTest, ClearSourceInfoForgetsWhereLevelsCameFrom) {
    RecordingParam p(7, 255, fixture.get());
    for (int i = 0; i < LParam::kStackSlots; ++i) {
        p.mSlots[i].mCue = 5;
        p.mSlots[i].mPreset = 6;
        p.mSlots[i].mPalette = 7;
        p.mSlots[i].mValueSub = {3, 1};
        p.mSlots[i].mSourceConsole = 2;
        p.mSlots[i].mGoal = 44;
    }
    p.mLastCue = 5;
    p.ClearSourceInfo();
    for (int i = 0; i < LParam::kStackSlots; ++i) {
        EXPECT_EQ(p.mSlots[i].mCue, 0);
        EXPECT_EQ(p.mSlots[i].mPreset, 0);
        EXPECT_EQ(p.mSlots[i].mPalette, 0);
        EXPECT_EQ(p.mSlots[i].mValueSub, SubInfo{});
        EXPECT_EQ(p.mSlots[i].mSourceConsole, 0);
        EXPECT_EQ(p.mSlots[i].mGoal, 44) << "the level itself stays";
    }
    EXPECT_EQ(p.mLastCue, 0);

    // After damaged stream data only the current slot is cleared, and its
    // preset stays.
    p.mSlots[0].mPreset = 6;
    p.mSlots[0].mCue = 5;
    p.mSlots[1].mCue = 5;
    gCorruptStreamData = 1;
    p.ClearSourceInfo();
    EXPECT_EQ(p.mSlots[0].mCue, 0);
    EXPECT_EQ(p.mSlots[0].mPreset, 6);
    EXPECT_EQ(p.mSlots[1].mCue, 5);
}

TEST_F(LParamTest, GrabAndFarthestGoal) {
    LParam p(7, 1, 0, 255, fixture.get(), 1);
    EXPECT_EQ(p.Grab(0), 1);
    EXPECT_EQ(p.Grab(1), 0);
    EXPECT_EQ(p.Grab(1), 1);
    EXPECT_EQ(LParam::ChooseFarthestGoal(100, 200, 150), -1);
    EXPECT_EQ(LParam::ChooseFarthestGoal(100, 120, 150), 1);
}

TEST_F(LParamTest, InvalidTimingStateIsLoggedWithTheParameter) {
    gError = 1;
    RecordingParam p(13, 255, fixture.get());
    fixture->mLogChannel = 42;
    p.Hot().mCurSlot->mPreset = 17;
    p.SetupMove(80, kNoTime, kNoTime, 7);
    EXPECT_STREQ(Advisory::mBuffer[0], "invalid timing state in move, recalling Gobo, Preset 17");
    EXPECT_EQ(Advisory::mLogType[0], 2);
    EXPECT_EQ(Advisory::mLogChannel, 42u);
    EXPECT_EQ(p.Hot().mCurrentValue, 80);
    // Once per flood period.
    p.SetupMove(90, kNoTime, kNoTime, 7);
    EXPECT_EQ(Advisory::mHead, 1);
}

// A plain ramp's step in both directions: short of the goal it moves by the
// step; reaching, passing or starting beyond the goal it lands on it, as it
// does when the fade is over or the value is there already; steps and
// positions at the ends of their ranges neither wrap nor overflow.
TEST(PlainRampStepTest, StepsTowardTheGoalAndLandsOnIt) {
    struct Case {
        std::uint32_t position;
        std::uint16_t value, goal;
        bool up, fadeOver;
        std::uint32_t step;
        std::uint32_t wantPosition;
        std::uint16_t wantValue;
    };
    const Case cases[] = {
        // Short of the goal, rising and falling.
        {0x00108000, 0x0010, 0x0020, true, false, 0x00018000, 0x00120000, 0x0012},
        {0x00208000, 0x0020, 0x0010, false, false, 0x00018000, 0x001F0000, 0x001F},
        // A step one short of the goal, one exactly on it, one past it.
        {0x00100000, 0x0010, 0x0020, true, false, 0x000FFFFF, 0x001FFFFF, 0x001F},
        {0x00100000, 0x0010, 0x0020, true, false, 0x00100000, 0x00200000, 0x0020},
        {0x00200000, 0x0020, 0x0010, false, false, 0x00100001, 0x00100000, 0x0010},
        // Already beyond the goal in the ramp's direction.
        {0x00300000, 0x0030, 0x0020, true, false, 0x00000100, 0x00200000, 0x0020},
        {0x00100000, 0x0010, 0x0020, false, false, 0x00000100, 0x00200000, 0x0020},
        // The fade over, or the value on the goal: landed whatever the step.
        {0x00100000, 0x0010, 0x0020, true, true, 0, 0x00200000, 0x0020},
        {0x00201234, 0x0020, 0x0020, false, false, 0x00000100, 0x00200000, 0x0020},
        // No step: the value stays where its position is.
        {0x00108000, 0x0010, 0x0020, true, false, 0, 0x00108000, 0x0010},
        // The ends of the range: the longest steps land without wrapping.
        {0x00000000, 0x0000, 0xFFFF, true, false, 0xFFFFFFFF, 0xFFFF0000, 0xFFFF},
        {0xFFFF0000, 0xFFFF, 0x0000, false, false, 0xFFFFFFFF, 0x00000000, 0x0000},
        {0x00000000, 0x0000, 0xFFFF, true, false, 0xFFFEFFFF, 0xFFFEFFFF, 0xFFFE},
        {0xFFFF0000, 0xFFFF, 0x0000, false, false, 0xFFFEFFFF, 0x00000001, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "from " << c.position << " to " << c.goal << " step "
                                        << c.step << (c.up ? " up" : " down"));
        std::uint32_t position = c.position;
        EXPECT_EQ(PlainRampStep(position, c.value, c.goal, c.up, c.fadeOver, c.step), c.wantValue);
        EXPECT_EQ(position, c.wantPosition);
    }
}

} // namespace
} // namespace vlum::test
