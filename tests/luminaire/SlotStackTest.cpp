/*
 * Checks how a parameter picks its output from a stack of slots indexed by submaster position,
 * with slot 0 for the manual entry and a slot of its own for the highlight. Sub sets a submaster's
 * position and level in the global gSubmaster table, Claim writes that submaster's goal into a
 * slot of the parameter, and the test then points mCurSlot at the slot in control. Stack calls
 * such as StackSubmDeselect and StackManualCmd move mCurSlot and mStackTop from there. Later tests
 * let StackSubmStart and SetupSubmasterMove claim the slot themselves, through mStackPos and the
 * current message.
 */
#include "EngineTestSupport.h"

namespace vlum::test {
namespace {

class SlotStackTest : public EngineTest {
protected:
    // A submaster holding a cue at stack position pos with the given level.
    void Sub(int n, int pos, std::uint8_t level, bool crossfade) {
        Submaster& s = gSubmaster[n];
        s.mStackPos = static_cast<std::uint8_t>(pos);
        s.mHoldsCue = 1;
        s.mCrossfade = crossfade;
        s.mFadeState = 1;
        s.mFadeLevel = level;
    }
    // Fills a slot directly instead of going through StackSubmStart, so mCurSlot is left alone and
    // a test that needs another current slot must set it afterwards.
    void Claim(LParam& p, int slot, int n, std::uint16_t goal) {
        LParamSubmasterState& s = p.mSlots[slot];
        s.mInUse = 1;
        s.mGoal = goal;
        s.mValueSub = {static_cast<std::uint8_t>(n), 0};
        s.mDynamicSub = {static_cast<std::uint8_t>(n), 0};
        // The top is only ever raised here, so slots can be claimed in any order.
        if (slot > p.mStackTop) p.mStackTop = static_cast<std::uint8_t>(slot);
    }

    RecordingParam param{7, 255, fixture.get()};
};

TEST_F(SlotStackTest, TwoCrossfadingSubmastersBlend) {
    Sub(2, 2, 255, true);
    Sub(5, 5, 128, true);
    Claim(param, 2, 2, 100);
    Claim(param, 5, 5, 200);
    param.Hot().mCurSlot = &param.mSlots[5];
    // Set by hand because Sub writes only the submaster's own fields; two of the submasters here
    // crossfade.
    Submaster::sIFCBsubs = 2;
    // The top slot is laid over the one below by its level: 100 + 128 × (200 − 100) / 255 = 100 +
    // 50 in whole numbers.
    EXPECT_EQ(param.ComputeGoalWithDynamic(), 150);
    EXPECT_EQ(param.Hot().mIfcbActive, 1);
    // The record runs from the top slot downwards, and a null slot ends it after the two that took
    // part.
    EXPECT_EQ(param.mIfcbPrev.PrevSlot(0), &param.mSlots[5]);
    EXPECT_EQ(param.mIfcbPrev.PrevLevel(0), 128);
    EXPECT_EQ(param.mIfcbPrev.PrevSlot(1), &param.mSlots[2]);
    EXPECT_EQ(param.mIfcbPrev.PrevValue(1), 100);
    EXPECT_EQ(param.mIfcbPrev.PrevSlot(2), nullptr);
}

TEST_F(SlotStackTest, NonCrossfadingSubmasterHidesWhatLiesBelow) {
    Sub(2, 2, 255, true);
    Sub(4, 4, 255, false);
    Sub(5, 5, 128, true);
    Claim(param, 2, 2, 100);
    Claim(param, 4, 4, 40);
    Claim(param, 5, 5, 200);
    param.Hot().mCurSlot = &param.mSlots[5];
    Submaster::sIFCBsubs = 2;
    // Slot 4 does not crossfade, so it is the base of the blend and the 100 in slot 2 drops out:
    // 40 + 20480 / 255 = 40 + 80 = 120.
    EXPECT_EQ(param.ComputeGoalWithDynamic(), 40 + 128 * (200 - 40) / 255);
}

TEST_F(SlotStackTest, MoveIntoASlotBelowAFullCrossfadeOnlyStores) {
    Sub(2, 2, 255, true);
    Sub(5, 5, 255, true);
    Claim(param, 2, 2, 100);
    Claim(param, 5, 5, 200);
    // The move is aimed at slot 2 while slot 5 covers it at the full level of 255. None of it can
    // reach the output, so the value keeps its initial 0 and the device hears nothing.
    param.Hot().mCurSlot = &param.mSlots[2];
    EXPECT_EQ(param.StackIsCmdLive(), 0);
    param.SetupMove(30, kNoTime, kNoTime, 0);
    EXPECT_EQ(param.Hot().mCurrentValue, 0);
    EXPECT_TRUE(param.commands.empty());

    gSubmaster[5].mFadeLevel = 100; // the lower slot now shows through
    EXPECT_EQ(param.StackIsCmdLive(), 1);
}

TEST_F(SlotStackTest, ReleasingTheTopFallsBackToTheNextSlotWithItsTimes) {
    Sub(1, 1, 255, false);
    Sub(2, 2, 255, false);
    Sub(3, 3, 255, false);
    Claim(param, 1, 1, 10);
    Claim(param, 2, 2, 60);
    // 0x4000 marks a time in hundredths of a second, so 50 gives the 500 ms expected once this
    // slot takes over.
    param.mSlots[2].mTime = 0x4000 + 50;
    Claim(param, 3, 3, 250);
    param.Hot().mCurSlot = &param.mSlots[3];
    param.SetupImmediateMove(250);

    EXPECT_EQ(param.StackSubmDeselect(3, 3, 0), 0);
    EXPECT_EQ(param.mStackTop, 2);
    EXPECT_EQ(param.Hot().mCurSlot, &param.mSlots[2]);
    EXPECT_TRUE(param.Hot().mStatusFlags & LParam::kStatusTime);
    EXPECT_EQ(param.Hot().mFadeRemaining, 500);
    // Thirty frames at sixty a second cover the 500 ms. The value falls from 250 to the 60 of slot
    // 2, the highest slot left, not to the 10 of slot 1.
    Frames(param, 30);
    EXPECT_EQ(param.Hot().mCurrentValue, 60);
}

TEST_F(SlotStackTest, ReleasingTheLastLeavesItsStateAsTheManualEntry) {
    Sub(4, 4, 255, false);
    Claim(param, 4, 4, 90);
    param.Hot().mCurSlot = &param.mSlots[4];
    param.SetupImmediateMove(90);
    // No slot is left to fall back on, so the goal of 90 is carried into slot 0 and the output
    // does not jump. The call returns 1 here, against 0 where a lower slot took over.
    EXPECT_EQ(param.StackSubmDeselect(4, 11, 0), 1);
    EXPECT_EQ(param.mStackTop, 0);
    EXPECT_EQ(param.Hot().mCurSlot, &param.mSlots[0]);
    EXPECT_EQ(param.mSlots[0].mGoal, 90);
    EXPECT_EQ(param.Hot().mCurrentValue, 90);
}

TEST_F(SlotStackTest, ManualCommandBecomesTheOnlyStackEntry) {
    Sub(3, 3, 255, false);
    Claim(param, 3, 3, 70);
    param.Hot().mCurSlot = &param.mSlots[3];
    // The current slot's state goes down to slot 0 as the stack is emptied; simply dropping slot 3
    // would lose the goal of 70.
    param.StackManualCmd();
    EXPECT_EQ(param.mStackTop, 0);
    EXPECT_EQ(param.Hot().mCurSlot, &param.mSlots[0]);
    EXPECT_EQ(param.mSlots[0].mGoal, 70);
    EXPECT_EQ(param.mSlots[3].mInUse, 0);
}

TEST_F(SlotStackTest, SlotsAboveTheFirstAreMadeOnlyWhenASubmasterOrTheHighlightTakesOne) {
    // What a show's cues and the operator do to a parameter, and every
    // question asked of its stack, leave them unmade.
    param.SetupSubmasterMove(120, kNoTime, 0x4000 + 10, SubInfo{});
    Frames(param, 3);
    param.SetupSubmasterMove(30, 0x4000 + 5, kNoTime, SubInfo{});
    param.StackManualCmd();
    param.ClearSourceInfo();
    param.EmergencyClearIndependent();
    EXPECT_EQ(param.StackIsCmdLive(), 1);
    EXPECT_EQ(param.GetHighestPrioritySubmaster(), 0);
    EXPECT_EQ(param.StackSubmDeselect(3, 11, 0), 0);
    LParamSubmasterState* list[LParam::kStackSlots];
    EXPECT_EQ(param.GetIFCBSubmasterList(list), -1);
    EXPECT_FALSE(param.mSlots.Made(1));
    EXPECT_FALSE(param.mIfcbPrev.Made());
    // Peek answers for a slot that was never made with the values of a fresh one: no time, not in
    // use.
    for (int i = 1; i < LParam::kSlotCount; ++i) {
        EXPECT_EQ(param.mSlots.Peek(i).mTime, kNoTime) << i;
        EXPECT_EQ(param.mSlots.Peek(i).mInUse, 0) << i;
    }

    // The highlight takes its slot: the slots are there, fresh.
    param.StackSubmStart(1);
    ASSERT_TRUE(param.mSlots.Made(LParam::kHighlightSlot));
    EXPECT_EQ(param.Hot().mCurSlot, &param.mSlots[LParam::kHighlightSlot]);
    EXPECT_EQ(param.mSlots.IndexOf(param.Hot().mCurSlot), LParam::kHighlightSlot);
    EXPECT_EQ(param.mSlots.Peek(4).mDelay, kNoTime);
    EXPECT_EQ(param.mSlots.Peek(4).mDynamic.mKind, DynamicState::kNone);
}

TEST_F(SlotStackTest, ABlindCopyTakesTheLiveSlotsMadeOrNot) {
    auto blindFixture = MakeFixture();
    blindFixture->mBlind = 1;
    Sub(5, 5, 255, false);
    Claim(param, 5, 5, 77);
    RecordingParam blind(7, 255, blindFixture.get());
    // The blind parameter begins with a slot in use, to show that InitBlind replaces the whole
    // stack: slot 3 reads as free afterwards because the live one is.
    Claim(blind, 3, 5, 33);
    blind.InitBlind(&param, blindFixture.get());
    EXPECT_EQ(blind.mSlots.Peek(5).mGoal, 77);
    EXPECT_EQ(blind.mSlots.Peek(3).mInUse, 0);
    EXPECT_NE(&blind.mSlots[5], &param.mSlots[5]) << "its own slots";
    blind.mSlots[5].mGoal = 12;
    EXPECT_EQ(param.mSlots.Peek(5).mGoal, 77);

    // From a live parameter that never made them, a copy that had its own
    // reads them fresh again.
    RecordingParam unmade(7, 255, fixture.get());
    RecordingParam blind2(7, 255, blindFixture.get());
    Claim(blind2, 3, 5, 33);
    blind2.InitBlind(&unmade, blindFixture.get());
    EXPECT_EQ(blind2.mSlots.Peek(3).mGoal, 0);
    EXPECT_EQ(blind2.mSlots.Peek(3).mInUse, 0);
    EXPECT_EQ(blind2.mSlots.Peek(3).mTime, kNoTime);
}

TEST_F(SlotStackTest, StartAndFinishWithoutASubmasterOnlyCountTheirNesting) {
    param.StackSubmStart(0);
    param.StackSubmStart(0);
    EXPECT_EQ(param.mStackDepth, 2);
    EXPECT_EQ(param.Hot().mCurSlot, &param.mSlots[0]);
    param.StackSubmFinish(0);
    param.StackSubmFinish(0);
    // One finish more than there were starts: the depth stops at 0 instead of going below it.
    param.StackSubmFinish(0);
    EXPECT_EQ(param.mStackDepth, 0);
}

TEST_F(SlotStackTest, SubmasterMoveClaimsItsStackPosition) {
    gSubmaster[6].mStackPos = 3;
    CurrentMsg::mSubmasterInfo = {6, 0};
    param.StackSubmStart(0);
    EXPECT_EQ(param.Hot().mCurSlot, &param.mSlots[3]);
    EXPECT_EQ(param.mStackTop, 3);
    EXPECT_EQ(param.mSlots[3].mInUse, 1);
    // Finishing closes the nesting without giving the slot back, so slot 3 stays current.
    param.StackSubmFinish(0);
    EXPECT_EQ(param.Hot().mCurSlot, &param.mSlots[3]);
}

TEST_F(SlotStackTest, FixtureModelMoveWithoutSubmasterIsTheManualEntry) {
    Sub(3, 3, 255, false);
    Claim(param, 3, 3, 70);
    param.Hot().mCurSlot = &param.mSlots[3];
    // An empty SubInfo names no submaster, so the move takes slot 0 and releases slot 3. Ten
    // hundredths are 100 ms, the six frames run below.
    param.SetupSubmasterMove(120, kNoTime, 0x4000 + 10, SubInfo{});
    EXPECT_EQ(param.mStackTop, 0);
    EXPECT_EQ(param.Hot().mCurSlot, &param.mSlots[0]);
    EXPECT_EQ(param.mSlots[0].mGoal, 120);
    EXPECT_EQ(param.mSlots[3].mInUse, 0);
    Frames(param, 6);
    EXPECT_EQ(param.Hot().mCurrentValue, 120);
}

TEST_F(SlotStackTest, SubmasterMoveInstallsItsOwnCueMessage) {
    gError = 1;
    gSubmaster[5].mStackPos = 2;
    param.SetupSubmasterMove(200, kNoTime, 0x4000 + 100, SubInfo{5, 0});
    EXPECT_EQ(CurrentMsg::mMsgId, kMsgSubmasterCueRecall);
    EXPECT_EQ(CurrentMsg::mSubmasterInfo.mSubmaster, 5);
    EXPECT_EQ(CurrentMsg::mSubmasterRateRatio, 1024);
    EXPECT_EQ(CurrentMsg::mTimingState, 0);
    // Nobody sent it: the sender is reported and counts as no console.
    EXPECT_STREQ(Advisory::mBuffer[0], "Message received from invalid Console ID -9000");
    EXPECT_EQ(gSubmaster[5].mRatePercent, 100);
    EXPECT_EQ(param.mStackTop, 2);
    EXPECT_EQ(param.Hot().mCurSlot, &param.mSlots[2]);
    EXPECT_EQ(param.mSlots[2].mInUse, 1);
    EXPECT_EQ(param.mSlots[2].mTime, 0x4000 + 100);
    // The call leaves the nesting depth balanced, so a later start begins from 0 again.
    EXPECT_EQ(param.mStackDepth, 0);
    Frames(param, 60);
    EXPECT_EQ(param.Hot().mCurrentValue, 200);
}

TEST_F(SlotStackTest, HighlightOverridesTheOutputUntilReleased) {
    param.SetupImmediateMove(40);
    param.DoManualMove(220, kNoTime, kNoTime, 1);
    EXPECT_EQ(param.Hot().mHighlightActive, 1);
    EXPECT_EQ(param.Hot().mCurSlot, &param.mSlots[LParam::kHighlightSlot]);
    EXPECT_EQ(param.Hot().mCurrentValue, 220);
    // The 40 stays in slot 0 beneath the highlight, which leaves an entry to return to on release.
    EXPECT_EQ(param.mSlots[0].mGoal, 40);
    EXPECT_EQ(param.mStatusChanged, 0);
    param.StackSubmDeselect(0, 0, 1);
    EXPECT_EQ(param.Hot().mHighlightActive, 0);
    EXPECT_EQ(param.Hot().mCurSlot, &param.mSlots[0]);
}

} // namespace
} // namespace vlum::test
