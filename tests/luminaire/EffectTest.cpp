#include "EngineTestSupport.h"

#include "foundation/VLog.h"
#include "luminaire/HtpCtrl.h"
#include "luminaire/MsgReader.h"

#include <cstring>

namespace vlum::test {
namespace {

struct Step {
    std::uint8_t code = 8; // the parameter with identifier 7
    std::uint16_t value = 0;
    std::uint16_t attack = 0;
    std::uint16_t sustain = 0;
    std::uint16_t timed = 0;
};

// A sequence block of steps, first block, declaring count steps.
TestMsg Sequence(std::uint8_t count, std::initializer_list<Step> steps) {
    const std::uint16_t length = static_cast<std::uint16_t>(2 + steps.size() * Submaster::kBlockStepSize);
    TestMsg msg(kCmdEffectSequence, count, length);
    std::size_t at = 10;
    for (const Step& s : steps) {
        msg.Byte(at + 1, s.code).At(at + 4, s.value).At(at + 20, s.attack).At(at + 22, s.sustain);
        msg.At(at + 24, s.timed);
        at += Submaster::kBlockStepSize;
    }
    return msg;
}

std::int32_t StepTimeOf(const Submaster& s, unsigned i) {
    std::int32_t t;
    std::memcpy(&t, s.Step(i) + Submaster::kStepTime, sizeof t);
    return t;
}

class EffectTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        gError = 1;
        VLog::InstallSuppressSetting([] { return false; });
        fixture->mParams[7] = new LParam(7, 1, 0, 255, fixture.get(), 1);
        fixture->mHighestParamId = 7;
        fixture->InitDefaults(0);
        fixture->mEffectSets = new std::uint16_t[Fixture::kEffectSetEntries]();
        fixture->mEffectSets[0] = 1;
        sub.mStackPos = 0;
        sub.mEffectMode = 2; // free-running, forwards
        sub.mStepCount = 3;
        CurrentMsg::mSubmasterInfo = {3, 0};
    }
    void TearDown() override {
        delete[] sub.mSteps;
        sub.mSteps = nullptr;
        sub.mLastStep = sub.mLoopEnd = 255;
        sub.mEffectMode = 0;
        sub.mStepCount = 0;
        sub.mAttackTime = sub.mDecayTime = sub.mFadeTimeLeft = 0;
        VLog::InstallSuppressSetting(nullptr);
        EngineTest::TearDown();
    }
    // The trigger of step word m, for the parameter with identifier 7.
    void Trigger(std::uint16_t d, std::uint16_t m, bool starting) {
        TestMsg msg(kCmdEffectTriggerStep, starting ? 1 : 0, 40);
        VFuncFilter filter;
        filter.SetParam(8);
        std::memcpy(msg.bytes + 12, filter.GetBytes(), VFuncFilter::kNumBytes);
        msg.At(10, m);
        fixture->TriggerEffect(3, &msg, d);
    }
    void Tick(int frames) {
        for (int i = 0; i < frames; ++i) {
            cadence.Next();
            fixture->DoEffectTicService();
            fixture->mParams[7]->GenericExecuteMove(1);
        }
    }
    LParam& Param() { return *fixture->mParams[7]; }

    Submaster& sub = gSubmaster[3];
};

TEST_F(EffectTest, StepTimesAreAttackPlusSustain) {
    TestMsg msg = Sequence(4, {Step{8, 0, 0x4005, 0x8002, 1}, Step{8, 0, 0x4005, 0x8002, 0},
                               Step{8, 0, 0, 0, 1}, Step{8, 0, 0xC010, 0x4003, 1}});
    EXPECT_EQ(sub.ChangeEffectSequence(&msg), 1);
    EXPECT_EQ(StepTimeOf(sub, 0), 2050);
    EXPECT_EQ(StepTimeOf(sub, 1), -1) << "untimed";
    EXPECT_EQ(StepTimeOf(sub, 2), 1) << "a timed step of no length";
    EXPECT_EQ(StepTimeOf(sub, 3), 30) << "a rate counts as nothing";
    EXPECT_EQ(sub.mLastStep, 3);
    EXPECT_EQ(sub.mLoopEnd, 3);
}

TEST_F(EffectTest, ASequenceDeclaringMoreStepsThanItsDataIsRefused) {
    TestMsg msg = Sequence(5, {Step{8, 10, 0, 0x4001, 1}, Step{8, 20, 0, 0x4001, 1}});
    EXPECT_EQ(sub.ChangeEffectSequence(&msg), 0);
    EXPECT_EQ(sub.mLastStep, 4);
    for (unsigned i = 0; i <= 4; ++i) {
        ASSERT_NE(sub.Step(i), nullptr);
        EXPECT_EQ(sub.Step(i)[4], 0) << "nothing of the block was taken";
    }
    TestMsg whole = Sequence(2, {Step{8, 10, 0, 0x4001, 1}, Step{8, 20, 0, 0x4001, 1}});
    EXPECT_EQ(sub.ChangeEffectSequence(&whole), 1);
    EXPECT_EQ(sub.Step(1)[4], 20);
    // A continuation block that starts past the last step is refused.
    TestMsg beyond(kCmdEffectSequence, 0x80 | 1, 2 + 26);
    EXPECT_EQ(sub.ChangeEffectSequence(&beyond), 0);
}

TEST_F(EffectTest, StepsMoveTheParameterAndTheReleaseStepDecays) {
    TestMsg msg = Sequence(3, {Step{8, 50, 0, 0x4000 + 10, 1}, Step{8, 150, 0, 0x4000 + 10, 1},
                               Step{8, 250, 0, 0x4000 + 10, 1}});
    sub.ChangeEffectSequence(&msg);
    Trigger(1, 0, true);
    EXPECT_EQ(fixture->mEffectSteps[3].mStep, 0);
    EXPECT_EQ(Param().Hot().mCurrentValue, 50);
    EXPECT_EQ(Param().Hot().mCurSlot->mValueSub.mSubmaster, 3);
    EXPECT_TRUE(fixture->mEffectSubs & (1u << 2));
    EXPECT_EQ(fixture->mEffectSteps[3].mTimeLeft, 100);
    EXPECT_TRUE(fixture->mSubmasters & (1u << 3));

    Trigger(1, 1, false);
    EXPECT_EQ(fixture->mEffectSteps[3].mStep, 1);
    EXPECT_EQ(Param().Hot().mCurrentValue, 150);

    Tick(5); // 84 ms: the step still runs
    EXPECT_EQ(Param().Hot().mCurrentValue, 150);
    EXPECT_TRUE(fixture->mEffectSubs & (1u << 2));
    Tick(1); // 100 ms: the step ran out and the release step decays
    EXPECT_FALSE(fixture->mEffectSubs & (1u << 2));
    EXPECT_EQ(Param().Hot().mCurrentValue, 250);
}

TEST_F(EffectTest, ShortStepsLastAtLeastSixtyMilliseconds) {
    TestMsg msg = Sequence(1, {Step{8, 50, 0, 0x4003, 1}});
    sub.ChangeEffectSequence(&msg);
    Trigger(1, 0, true);
    EXPECT_EQ(fixture->mEffectSteps[3].mTimeLeft, 60);
}

TEST_F(EffectTest, APausedOrHeldEffectDoesNotCountDown) {
    TestMsg msg = Sequence(1, {Step{8, 50, 0, 0x4000 + 10, 1}});
    sub.ChangeEffectSequence(&msg);
    Trigger(1, 0, true);
    fixture->UpdateSubmasterRate(3, 0);
    EXPECT_EQ(fixture->mEffectsPaused & 0x02, 0x02);
    Tick(12);
    EXPECT_EQ(fixture->mEffectSteps[3].mTimeLeft, 100);
    fixture->UpdateSubmasterRate(3, 2048);
    EXPECT_EQ(fixture->mEffectSteps[3].mTimeLeft, 50) << "twice the rate halves what is left";
}

TEST_F(EffectTest, AnUnknownActionCodeIsReported) {
    TestMsg msg = Sequence(1, {Step{99, 50, 0, 0x4000 + 10, 1}});
    sub.ChangeEffectSequence(&msg);
    Trigger(1, 0, true);
    EXPECT_STREQ(Advisory::mBuffer[0], "invalid effect action code 63");
    EXPECT_EQ(Param().Hot().mCurrentValue, 0);
}

TEST_F(EffectTest, DeselectingASubmasterThatDoesNotHoldTheFixtureChangesNothing) {
    Param().SetupImmediateMove(80);
    fixture->DeselectSubmaster(5, 0);
    EXPECT_EQ(Param().Hot().mCurrentValue, 80);
    EXPECT_EQ(fixture->mSubmasters, 0u);
}

TEST_F(EffectTest, EffectFadeRisesAndDecaysWithTheFrames) {
    sub.mAttackTime = 100;
    sub.mDecayTime = 200;
    sub.TriggerEffect(1, VFuncFilter());
    EXPECT_EQ(sub.mFadeState, 1);
    std::uint8_t changed = 0;
    SetEngineTick(50);
    sub.DoTicService(changed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(sub.mFadeLevel, 255 - 50 * 255 / 100);
    sub.DoTicService(changed);
    EXPECT_EQ(sub.mFadeLevel, 255);
    EXPECT_EQ(sub.mFadeState, 0);
    EXPECT_EQ(sub.FadeOutEffect(), 1);
    SetEngineTick(100);
    sub.DoTicService(changed);
    EXPECT_EQ(sub.mFadeLevel, 100 * 255 / 200);
    sub.DoTicService(changed);
    EXPECT_EQ(sub.mFadeLevel, 0);
    EXPECT_EQ(sub.mFadeState, 3);
    sub.mFadeState = 0;
    sub.mFadeLevel = 255;
}

TEST_F(EffectTest, AttackTimesFollowTheSubmastersRate) {
    struct Case {
        std::uint16_t attack;
        std::uint16_t ratio;
        std::uint16_t time;
    };
    for (const Case c : {Case{0x4000 + 100, 1024, 0x4000 + 100}, Case{0x4000 + 100, 2048, 0x4000 + 50},
                         Case{0x4000 + 10000, 512, 0x8000 + 200}, Case{0, 2048, kNoTime}}) {
        std::uint8_t step[Submaster::kStepSize] = {};
        std::memcpy(step + Submaster::kStepAttack, &c.attack, 2);
        CurrentMsg::mSubmasterRateRatio = c.ratio;
        CurrentMsg::mTimingState = 0;
        EXPECT_EQ(Submaster::GetAttackTime(step), c.time) << std::hex << c.attack << " " << c.ratio;
    }
}

TEST_F(EffectTest, EffectStateTakesRateTimesAndMode) {
    TestMsg msg(kCmdEffectState, 0x82, 30);
    msg.At(10, 50).At(12, 0x8000 + 2).At(16, 0x4000 + 30).At(22, 3).At(24, 0);
    sub.mFadeTimeLeft = 100;
    sub.ChangeEffectState(&msg);
    EXPECT_EQ(sub.mRatePercent, 50);
    EXPECT_EQ(sub.mFadeTimeLeft, 200);
    EXPECT_EQ(sub.mAttackTime, 2000);
    EXPECT_EQ(sub.mDecayTime, 300);
    EXPECT_EQ(sub.mStepCount, 3);
    EXPECT_EQ(sub.mEffectMode, 0x82);
    EXPECT_EQ(sub.mSubDownTime, kNoTime);
    sub.mRatePercent = 100;
}

} // namespace
} // namespace vlum::test
