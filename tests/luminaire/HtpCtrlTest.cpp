#include "EngineTestSupport.h"

#include "luminaire/HtpCtrl.h"

#include <algorithm>
#include <iterator>

namespace vlum::test {
namespace {

class HtpCtrlTest : public EngineTest {
protected:
    void TearDown() override {
        for (auto& row : Console::mFader) std::fill(std::begin(row), std::end(row), 0);
        EngineTest::TearDown();
    }

    static LParamSubmasterState State(std::uint16_t time, std::uint16_t delay = kNoTime) {
        LParamSubmasterState s{};
        s.mDynamic.Clear();
        s.mDelay = delay;
        s.mTime = time;
        return s;
    }
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            cadence.Next();
            htp.ExecSubFades();
        }
    }
    // Submaster n's fader on its owning console.
    static void SetFader(unsigned n, std::uint8_t level) {
        gSubmaster[n].mOwner = 1;
        Console::mFader[1][n] = level;
    }

    HtpCtrl htp{fixture.get()};
};

TEST_F(HtpCtrlTest, OneSecondFadeRisesInSixteenSixteenStepsAndArrivesOnTheSixtiethTick) {
    LParamSubmasterState s = State(0x4064);
    htp.StartCueFade(1, 255, TimeStruct{}, 0, 0, &s);
    EXPECT_EQ(htp.mSlots[1].mStep, 16711u);
    const std::uint16_t expected[] = {4, 8, 12, 17, 21};
    for (std::uint16_t level : expected) {
        Tick();
        EXPECT_EQ(htp.mSlots[1].mLevel, level);
    }
    Tick(54);
    EXPECT_LT(htp.mSlots[1].mLevel, 255);
    Tick();
    EXPECT_EQ(htp.mSlots[1].mLevel, 255);
    EXPECT_EQ(htp.mHighest, 255);
    EXPECT_EQ(htp.mTopSub, 1);
    EXPECT_EQ(htp.mFadingMask, 0u);
}

TEST_F(HtpCtrlTest, FaderAtHalfScalesTheLevelButNotThePreciseFade) {
    SetFader(1, 128);
    LParamSubmasterState s = State(0x4064);
    htp.StartCueFade(1, 255, TimeStruct{}, 0, 0, &s);
    Tick(30);
    EXPECT_NEAR(htp.mSlots[1].mLevel, 64, 1);
    Tick(30);
    EXPECT_EQ(htp.mSlots[1].mLevel, 128);
    EXPECT_EQ(htp.mSlots[1].mPrecise, 255u << 16);
    EXPECT_EQ(htp.GetCurrentPrecise(), (255u << 16) * 128 / 255);
}

struct Claim {
    std::uint8_t submaster;
    std::uint8_t stackPos;
    std::int16_t level;
};
struct WinnerCase {
    const char* name;
    std::vector<Claim> claims;
    std::uint8_t winner;
    std::uint8_t highest;
};

TEST_F(HtpCtrlTest, HighestLevelAmongTheHighestStackPositionsWins) {
    const WinnerCase cases[] = {
        {"highest level", {{1, 0, 100}, {2, 0, 200}}, 2, 200},
        {"higher position beats higher level", {{1, 0, 200}, {2, 3, 10}}, 2, 10},
        {"equal levels: the later slot once no fade runs", {{1, 0, 100}, {2, 0, 100}}, 2, 100},
        {"lower position ignored", {{1, 2, 50}, {2, 1, 250}, {3, 2, 40}}, 1, 50},
    };
    for (const WinnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        HtpCtrl ctrl(fixture.get());
        for (const Claim& claim : c.claims) {
            gSubmaster[claim.submaster].mStackPos = claim.stackPos;
            LParamSubmasterState s = State(kNoTime);
            ctrl.StartCueFade(claim.submaster, claim.level, TimeStruct{}, 0, 0, &s);
        }
        cadence.Next();
        ctrl.ExecSubFades();
        EXPECT_EQ(ctrl.mTopSub, c.winner);
        EXPECT_EQ(ctrl.mHighest, c.highest);
        for (const Claim& claim : c.claims) gSubmaster[claim.submaster].mStackPos = 0;
    }
}

TEST_F(HtpCtrlTest, ZeroLevelFreesTheSlotUnlessItCarriesACode) {
    for (std::int16_t code : {0, -1, -2}) {
        SCOPED_TRACE(code);
        HtpCtrl ctrl(fixture.get());
        LParamSubmasterState s = State(kNoTime);
        ctrl.StartCueFade(1, 100, TimeStruct{}, 0, 0, &s);
        cadence.Next();
        ctrl.ExecSubFades();
        ctrl.StartCueFade(1, code, TimeStruct{}, 0, 0, &s);
        cadence.Next();
        ctrl.ExecSubFades();
        EXPECT_EQ(ctrl.IsActive(1), code != 0);
        EXPECT_EQ(ctrl.mSlots[1].mLevel, 0);
        EXPECT_EQ(ctrl.mZeroState, code == -1 ? 255 : code == -2 ? 254 : 0);
    }
}

TEST_F(HtpCtrlTest, RateZeroHoldsAFadeAndDoubleRateFinishesItInHalfTheTimeLeft) {
    LParamSubmasterState s = State(0x4064);
    htp.StartCueFade(1, 255, TimeStruct{}, 0, 0, &s);
    Tick(30); // 500 ms
    const std::uint16_t held = htp.mSlots[1].mLevel;
    htp.UpdateIntensRate(1, 0);
    Tick(20);
    EXPECT_EQ(htp.mSlots[1].mLevel, held);
    htp.UpdateIntensRate(1, 2048);
    EXPECT_EQ(htp.mSlots[1].mFadeRemaining, 250);
    cadence.Reset();
    Tick(14);
    EXPECT_LT(htp.mSlots[1].mLevel, 255);
    Tick();
    EXPECT_EQ(htp.mSlots[1].mLevel, 255);
}

TEST_F(HtpCtrlTest, RateClassTimeTurnsTheDistanceIntoADuration) {
    LParamSubmasterState s = State(0xC000 + 51);
    htp.StartCueFade(1, 255, TimeStruct{}, 0, 0, &s);
    EXPECT_EQ(htp.mSlots[1].mFadeRemaining, 500);
}

TEST_F(HtpCtrlTest, DelayHoldsTheStartLevelUntilItEnds) {
    LParamSubmasterState s = State(0x4064, 0x4000 + 10); // 100 ms delay
    htp.StartCueFade(1, 255, TimeStruct{}, 0, 0, &s);
    Tick(6); // 100 ms
    EXPECT_EQ(htp.mSlots[1].mLevel, 0);
    EXPECT_EQ(htp.mSlots[1].mDelayRemaining, 0);
    Tick();
    EXPECT_GT(htp.mSlots[1].mLevel, 0);
}

TEST_F(HtpCtrlTest, WithoutActiveSlotsTheStepChangesNothing) {
    EXPECT_EQ(htp.ExecSubFades(), 0);
    EXPECT_EQ(htp.mTopSub, HtpCtrl::kNoSub);
    EXPECT_EQ(htp.ComputeSubmasterInfo(), 0);
    EXPECT_EQ(htp.GetCurrentPrecise(), 0u);
}

TEST_F(HtpCtrlTest, LevelsBeyondEightBitsCountAsFull) {
    LParamSubmasterState s = State(kNoTime);
    htp.StartCueFade(1, 300, TimeStruct{}, 0, 0, &s);
    Tick();
    EXPECT_EQ(htp.mSlots[1].mGoal, 255);
    EXPECT_EQ(htp.mHighest, 255);
}

TEST_F(HtpCtrlTest, SubmasterNumbersOutsideTheTableAreIgnored) {
    LParamSubmasterState s = State(kNoTime);
    htp.StartCueFade(0, 100, TimeStruct{}, 0, 0, &s);
    htp.StartCueFade(33, 100, TimeStruct{}, 0, 0, &s);
    htp.ClearSubmaster(40, 0);
    EXPECT_EQ(htp.mActiveMask, 0u);
}

TEST(PreciseDeltaTest, StopsAtTheLimit) {
    struct Case {
        std::uint32_t value;
        std::uint16_t limit;
        std::uint32_t delta;
        bool add;
        std::uint32_t result;
        std::uint8_t reached;
    };
    const Case cases[] = {
        {10u << 16, 20, 5u << 16, true, 15u << 16, 0},
        {10u << 16, 20, 10u << 16, true, 20u << 16, 1},
        {10u << 16, 20, 30u << 16, true, 20u << 16, 1},
        {0xFFFF0000u, 0xFFFF, 0x20000u, true, 0xFFFF0000u, 1}, // overflow
        {10u << 16, 5, 2u << 16, false, 8u << 16, 0},
        {10u << 16, 5, 5u << 16, false, 5u << 16, 1},
        {10u << 16, 5, 50u << 16, false, 5u << 16, 1}, // underflow
    };
    for (const Case& c : cases) {
        std::uint32_t v = c.value;
        const std::uint8_t reached =
            c.add ? AddPreciseDelta16(v, c.limit, c.delta) : SubtractPreciseDelta16(v, c.limit, c.delta);
        EXPECT_EQ(v, c.result);
        EXPECT_EQ(reached, c.reached);
    }
}

} // namespace
} // namespace vlum::test
