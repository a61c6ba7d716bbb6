/*
 * Exercises what a submaster can do to a parameter it controls: freeze it, change its rate, make
 * it independent, run effects on it and lose it to the operator. Own first puts the submaster's
 * number on the slot at its stack position; freeze, rate and independence calls then name a
 * submaster, and a call naming one that does not hold the value changes nothing. Effect moves and
 * null states take theirs from CurrentMsg::mSubmasterInfo instead, so that has to be set before
 * the call.
 */
#include "EngineTestSupport.h"

#include "luminaire/Intensity.h"

namespace vlum::test {
namespace {

class SubmasterCommandTest : public EngineTest {
protected:
    // Submaster n owns the current slot at its stack position.
    void Own(LParam& p, std::uint8_t n, std::uint8_t pos, std::uint16_t goal) {
        gSubmaster[n].mStackPos = pos;
        CurrentMsg::mSubmasterInfo = {n, 0};
        // The slot is found through mSubmasterInfo and that submaster's mStackPos, so both are set
        // before this call. mSubmasterInfo keeps its value after Own returns, and later calls in
        // the same test still see it.
        p.StackSubmStart(0);
        p.Hot().mCurSlot->mGoal = goal;
        p.Hot().mCurSlot->mValueSub = {n, 0};
        p.Hot().mCurSlot->mDynamicSub = {n, 0};
        p.StackSubmFinish(0);
    }
    RecordingParam param{7, 255, fixture.get()};
};

TEST_F(SubmasterCommandTest, FreezeHoldsTheValueAndThawResumesTheFade) {
    Own(param, 4, 2, 0);
    param.SetupImmediateMove(0);
    param.SetupMove(200, kNoTime, 0x4000 + 100, 0);
    Frames(param, 30); // half way
    const std::uint16_t halfway = param.Hot().mCurrentValue;
    param.commands.clear();
    param.FreezeSubmaster(4, 1);
    EXPECT_TRUE(param.Hot().mMoveFlags & LParam::kMoveFrozen);
    ASSERT_EQ(param.commands.size(), 1u);
    // The command carries the halfway value and no time, which stops the device where the fade
    // stands instead of letting it run on to 200.
    EXPECT_EQ(param.commands[0], (MotorCommand{halfway, 0}));
    Frames(param, 30);
    EXPECT_EQ(param.Hot().mCurrentValue, halfway) << "a frozen parameter does not step";
    param.FreezeSubmaster(4, 0);
    EXPECT_FALSE(param.Hot().mMoveFlags & LParam::kMoveFrozen);
    // Half of the one-second fade is left, which is 30 frames; the 31st is one to spare.
    Frames(param, 31);
    EXPECT_EQ(param.Hot().mCurrentValue, 200);
}

TEST_F(SubmasterCommandTest, OnlyTheSubmasterThatHoldsTheValueFreezesIt) {
    Own(param, 4, 2, 90);
    param.FreezeSubmaster(5, 1);
    EXPECT_FALSE(param.Hot().mMoveFlags & LParam::kMoveFrozen);
    gSubmaster[5].mStackPos = 1; // below the top
    param.FreezeSubmaster(5, 1);
    EXPECT_FALSE(param.Hot().mMoveFlags & LParam::kMoveFrozen);
}

TEST_F(SubmasterCommandTest, RateChangesScaleTheRemainingFade) {
    struct Case {
        std::uint32_t ratio;
        std::int32_t fadeLeft;
        bool held;
    };
    // 1024 is the unchanged rate, so the 1000 ms left become 1000 × 1024 / 2048 = 500 or 1000 ×
    // 1024 / 512 = 2000. A ratio of 0 has no such quotient: the time left stays and the move is
    // held.
    for (const Case c : {Case{2048, 500, false}, Case{512, 2000, false}, Case{0, 1000, true}}) {
        RecordingParam p{7, 255, fixture.get()};
        Own(p, 4, 2, 0);
        p.SetupImmediateMove(0);
        p.SetupMove(250, kNoTime, 0x4000 + 100, 0);
        p.UpdateSubmasterRate(4, c.ratio);
        EXPECT_EQ(p.Hot().mFadeRemaining, c.fadeLeft) << c.ratio;
        EXPECT_EQ((p.Hot().mMoveFlags & LParam::kMoveHeldBySub) != 0, c.held) << c.ratio;
    }
}

TEST_F(SubmasterCommandTest, IndependenceAndEmergencyClear) {
    Own(param, 4, 2, 90);
    param.ChangeIndependent(1, SubInfo{4, 7});
    EXPECT_EQ(param.Hot().mCurSlot->mValueSub, (SubInfo{4, 7}));
    EXPECT_EQ(param.Hot().mCurSlot->mDynamicSub, (SubInfo{4, 7}));
    param.ChangeIndependent(1, SubInfo{6, 1});
    EXPECT_EQ(param.Hot().mCurSlot->mValueSub, (SubInfo{4, 7}))
        << "another submaster's independence changes nothing";
    // Unlike ChangeIndependent, this takes no submaster: the slots lose their owner whoever it
    // was.
    param.EmergencyClearIndependent();
    for (int i = 0; i < LParam::kStackSlots; ++i) {
        EXPECT_EQ(param.mSlots[i].mValueSub.mSubmaster, 0);
        EXPECT_EQ(param.mSlots[i].mDynamicSub.mSubmaster, 0);
    }
}

TEST_F(SubmasterCommandTest, EffectMoveDropsTheSlotDynamicAndMarksTheSubmaster) {
    gSubmaster[3].mStackPos = 1;
    CurrentMsg::mSubmasterInfo = {3, 0};
    CurrentMsg::mSource = 4;
    // Leftovers of an earlier cue. The effect move has to drop them, or the slot would go on
    // rocking and name a preset and cue that no longer give its value.
    param.mSlots[1].mDynamic.mKind = DynamicState::kRock;
    param.mSlots[1].mPreset = 9;
    param.mSlots[1].mCue = 12;
    param.SetupEffectParamMove(180, 0x4000 + 10);
    EXPECT_EQ(param.mStackTop, 1);
    const LParamSubmasterState& slot = param.mSlots[1];
    EXPECT_EQ(slot.mDynamic.mKind, DynamicState::kNone);
    EXPECT_EQ(slot.mPreset, 0);
    EXPECT_EQ(slot.mCue, 0);
    EXPECT_EQ(slot.mSourceConsole, 4);
    EXPECT_EQ(slot.mValueSub.mSubmaster, 3);
    EXPECT_TRUE(param.Hot().mStatusFlags & LParam::kStatusDynamic);
    Frames(param, 6);
    EXPECT_EQ(param.Hot().mCurrentValue, 180);
}

TEST_F(SubmasterCommandTest, EffectNullStateIsStoredAndRecalled) {
    param.SetupImmediateMove(60);
    gSubmaster[3].mStackPos = 1;
    CurrentMsg::mSubmasterInfo = {3, 0};
    // Stored before the effect moves anything, so the null state is 60; taken after the move it
    // would be 200.
    param.StoreEffectNullState();
    param.SetupEffectParamMove(200, kNoTime);
    EXPECT_EQ(param.Hot().mCurrentValue, 200);
    param.RecallEffectNullState(kNoTime);
    EXPECT_EQ(param.Hot().mCurrentValue, 60);
    EXPECT_EQ(param.mSlots[1].mValueSub.mSubmaster, 3);
}

TEST_F(SubmasterCommandTest, IntensityNullStateIsKeptInPercentOfTheSubmastersLevel) {
    Intensity inten{fixture.get(), 0};
    Console::mSystemSettings = 1; // latest takes precedence
    inten.SetupImmediateMove(100);
    gSubmaster[3].mStackPos = 0;
    gSubmaster[3].mFadeState = 1;
    gSubmaster[3].mFadeLevel = 128;
    CurrentMsg::mSubmasterInfo = {3, 0};
    inten.StoreEffectNullState();
    EXPECT_EQ(inten.mSlots[0].mEffectNullValue, 78) << "100 at a level of 128 is 199 at full, 78 %";
    // The setting outlives the test object, so it is put back by hand. The check above is an
    // EXPECT, which lets this line run even when it fails.
    Console::mSystemSettings = 0;
}

TEST_F(SubmasterCommandTest, ManualClearMakesTheSlotTheOperatorsAgain) {
    Own(param, 4, 2, 90);
    param.Hot().mCurSlot->mPreset = 5;
    param.Hot().mCurSlot->mCue = 8;
    // Own left submaster 4 in the message; without this reset the clear would not come from the
    // operator.
    CurrentMsg::mSubmasterInfo = {};
    CurrentMsg::mSource = 6;
    fixture->mEffectsPaused = 2;
    param.ManualCmdClear();
    EXPECT_EQ(param.Hot().mCurSlot, &param.mSlots[0]);
    EXPECT_EQ(param.mStackTop, 0);
    EXPECT_EQ(param.Hot().mCurSlot->mGoal, 90);
    EXPECT_EQ(param.Hot().mCurSlot->mValueSub.mSubmaster, 0);
    EXPECT_EQ(param.Hot().mCurSlot->mPreset, 0);
    EXPECT_EQ(param.Hot().mCurSlot->mCue, 0);
    EXPECT_EQ(param.Hot().mCurSlot->mSourceConsole, 6);
    EXPECT_EQ(fixture->mEffectsPaused, 0);
}

} // namespace
} // namespace vlum::test
