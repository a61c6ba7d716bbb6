#include "EngineTestSupport.h"

#include "luminaire/SinTable.h"

#include <algorithm>

namespace vlum::test {
namespace {

class DynamicStateTest : public EngineTest {};

DynamicState Rock(std::int32_t rate, std::int16_t size, std::uint16_t shape = 0) {
    DynamicState d{};
    d.mKind = DynamicState::kRock;
    d.mBaseRate = d.mRate = d.mEffectiveRate = rate;
    d.mBaseSize = d.mSize = size;
    d.mShape = shape;
    return d;
}

TEST(SinTableTest, AnchorsOfTheSingleClockTable) {
    EXPECT_EQ(gSinShift16[0], 0);
    EXPECT_EQ(gSinShift16[1], 571);
    EXPECT_EQ(gSinShift16[30], 16384);
    EXPECT_EQ(gSinShift16[90], 32767);
    EXPECT_EQ(gSinShift16[180], 0);
    EXPECT_EQ(gSinShift16[270], -32767);
    EXPECT_EQ(gSinShift16[360], 0);
    for (int d = 361; d < kSinEntries; ++d) EXPECT_EQ(gSinShift16[d], 0);
}

TEST_F(DynamicStateTest, RockSwingsAroundTheGoalAndComesBackInItsPeriod) {
    struct Case {
        std::uint16_t shape;
        std::int32_t low, high;
    };
    const Case cases[] = {
        {0, -50, 50},
        {DynamicState::kShapeBiasUp, 0, 100},
        {DynamicState::kShapeBiasDown, -100, 0},
    };
    for (const Case& c : cases) {
        DynamicState d = Rock(500, 100, c.shape);
        d.ApplyWaveform(0);
        const std::int16_t start = d.mPhase;
        std::int32_t low = d.mOffset, high = d.mOffset;
        int elapsed = 0;
        FrameCadence clock;
        bool wrapped = false;
        int returns = 0;
        std::int16_t last = d.mPhase;
        while (elapsed < 1000) {
            elapsed += clock.Next();
            d.ExecuteRock(1);
            low = std::min(low, d.mOffset);
            high = std::max(high, d.mOffset);
            if (d.mPhase < last) wrapped = true;
            if (wrapped && d.mPhase >= start && elapsed < 600) {
                EXPECT_NEAR(elapsed, 500, 17) << "back at the start phase";
                ++returns;
                wrapped = false;
            }
            last = d.mPhase;
        }
        EXPECT_EQ(returns, 1);
        EXPECT_EQ(low, c.low) << c.shape;
        EXPECT_EQ(high, c.high) << c.shape;
    }
}

TEST_F(DynamicStateTest, WaveformShapesOverOneCycle) {
    // At 0, 90, 180 and 270 degrees, size 100, no bias.
    struct Case {
        int wave;
        std::int32_t at[4];
    };
    const Case cases[] = {
        {0, {0, 50, 0, -50}},    // sine
        {4, {-50, 50, 50, -50}}, // square
        {1, {0, 50, 0, -50}},    // triangle
    };
    for (const Case& c : cases) {
        for (int q = 0; q < 4; ++q) {
            DynamicState d = Rock(500, 100, static_cast<std::uint16_t>(c.wave << 12));
            d.mPhase = static_cast<std::int16_t>(q * 90 * 64);
            EXPECT_EQ(d.ApplyWaveform(0), c.at[q]) << "wave " << c.wave << " at " << q * 90;
        }
    }
}

TEST_F(DynamicStateTest, ReversedRockRunsBackwards) {
    DynamicState d = Rock(500, 100, DynamicState::kShapeReverse);
    d.mPhase = 90 * 64;
    SetEngineTick(17);
    d.ExecuteRock(1);
    EXPECT_LT(d.mPhase, 90 * 64);
}

TEST_F(DynamicStateTest, LongTickWrapsThePhaseFully) {
    // A scrub hands the whole elapsed time in as one tick.
    DynamicState d = Rock(10, 100);
    d.mPhase = 23000;
    SetEngineTick(40000);
    d.ExecuteRock(1);
    EXPECT_GE(d.mPhase, 0);
    EXPECT_LT(d.mPhase, DynamicState::kCycle);
    d.mShape = DynamicState::kShapeGravity | DynamicState::kShapeReverse;
    d.ExecuteRock(1);
    EXPECT_GE(d.mPhase, 0);
    EXPECT_LT(d.mPhase, DynamicState::kCycle);
}

TEST_F(DynamicStateTest, SixteenBitScalingShiftsByTen) {
    DynamicState d = Rock(500, 100);
    d.mFlags = DynamicState::kFlag16Bit;
    d.mPhase = 90 * 64;
    EXPECT_EQ(d.ApplyWaveform(0), (32767 * 100 + 32767) >> 10);
}

TEST_F(DynamicStateTest, SizeRampMovesByItsStep) {
    DynamicState d = Rock(500, 100);
    d.mPhase = 90 * 64;
    d.ApplyWaveform(0);
    d.mSize = 200;
    d.mSizeRampStep = 50 * 1024;
    EXPECT_EQ(d.ApplyWaveform(DynamicState::kNoRamp), 50);
    EXPECT_EQ(d.ApplyWaveform(1), 75);
    EXPECT_EQ(d.ApplyWaveform(1), 100);
    EXPECT_EQ(d.ApplyWaveform(1), 100);
    // Without a step the new size takes effect at once.
    d.mSize = 40;
    d.mSizeRampStep = 0;
    EXPECT_EQ(d.ApplyWaveform(1), 20);
}

TEST_F(DynamicStateTest, OrientationChangeDoesNotJump) {
    DynamicState live = Rock(500, 100);
    live.mPhase = 1000;
    DynamicState slot = Rock(500, 60);
    slot.mOrientation = 370; // brought into one turn: 10 degrees
    live.UpdateOrientAndSizeAndSource(&slot);
    EXPECT_EQ(live.mOrientation, 10);
    EXPECT_EQ(live.mPhase, 1000 + 640);
    EXPECT_EQ(live.mSize, 60);
    EXPECT_EQ(slot.mPhase, live.mPhase);
}

TEST_F(DynamicStateTest, StartPointBecomesABiasedSwing) {
    DynamicState d{};
    d.ConvertStartPoint(200, 50, 255);
    EXPECT_TRUE(d.mShape & DynamicState::kShapeBiasDown);
    EXPECT_EQ(d.mSize, 150);
    EXPECT_EQ(d.mOrientation, 90);
    d.ConvertStartPoint(100, 4000, 65535);
    EXPECT_TRUE(d.mShape & DynamicState::kShapeBiasUp);
    EXPECT_FALSE(d.mShape & DynamicState::kShapeBiasDown);
    EXPECT_EQ(d.mSize, 3900 / 63);
    EXPECT_EQ(d.mOrientation, 270);
    EXPECT_EQ(d.mStartPoint, 4000);
}

TEST_F(DynamicStateTest, CrossfadingSubmasterAtZeroDoublesThePeriodAndShrinksTheSize) {
    gSubmaster[5].mCrossfade = 1;
    gSubmaster[5].mFadeState = 1;
    gSubmaster[5].mFadeLevel = 0;
    DynamicState d = Rock(400, 100);
    d.AdjustSize(5);
    EXPECT_EQ(d.AdjustRate(5), 800);
    EXPECT_EQ(d.mSize, 0);
    EXPECT_EQ(d.mRateSub, 5);

    gSubmaster[5].mFadeLevel = 255;
    d.AdjustSize(5);
    EXPECT_EQ(d.AdjustRate(5), 400);
    EXPECT_EQ(d.mSize, 100);
}

TEST_F(DynamicStateTest, RateSubmasterPercentageScalesThePeriod) {
    gSubmaster[3].mRatePercent = 50;
    DynamicState d = Rock(400, 100);
    EXPECT_EQ(d.AdjustRate(3), 800);
    // A submaster number beyond the table is no rate submaster.
    DynamicState e = Rock(400, 100);
    EXPECT_EQ(e.AdjustRate(200), 400);
}

// Dynamics on a parameter.

class ParamDynamicTest : public EngineTest {
protected:
    void StartDynamic(LParam& p, const DynamicState& d, std::uint16_t goal) {
        p.Hot().mCurSlot->mDynamic = d;
        p.DoManualMove(goal, kNoTime, kNoTime, 0);
    }
};

TEST_F(ParamDynamicTest, RockOnAParameterSwingsItsOutput) {
    RecordingParam p{7, 255, fixture.get()};
    StartDynamic(p, Rock(500, 100), 128);
    EXPECT_TRUE(p.Hot().mMoveFlags & LParam::kMoveDynamic);
    EXPECT_EQ(p.mLiveDynamic.mKind, DynamicState::kRock);
    int low = 255, high = 0;
    for (int i = 0; i < 90; ++i) {
        Frame(p);
        low = std::min<int>(low, p.Hot().mCurrentValue);
        high = std::max<int>(high, p.Hot().mCurrentValue);
    }
    EXPECT_EQ(low, 78);
    EXPECT_EQ(high, 178);
}

TEST_F(ParamDynamicTest, PeriodBelowTheBoundIsRaised) {
    struct Case {
        std::uint16_t id;
        std::int32_t rate;
        std::int32_t effective;
    };
    const Case cases[] = {{1, 5, 20}, {0, 5, 10}, {7, 0, 500}, {7, 300, 300}};
    for (const Case& c : cases) {
        RecordingParam p{c.id, 255, fixture.get()};
        StartDynamic(p, Rock(c.rate, 50), 100);
        EXPECT_EQ(p.mLiveDynamic.mEffectiveRate, c.effective) << c.id << " " << c.rate;
    }
}

TEST_F(ParamDynamicTest, StopDynamicGlidesBackToThePlainGoal) {
    RecordingParam p{7, 255, fixture.get()};
    StartDynamic(p, Rock(500, 100), 128);
    Frames(p, 7);
    ASSERT_NE(p.Hot().mCurrentValue, 128);
    p.StopDynamic(1);
    EXPECT_EQ(p.Hot().mCurSlot->mDynamic.mKind, DynamicState::kNone);
    EXPECT_EQ(p.mLiveDynamic.mKind, DynamicState::kNone);
    EXPECT_TRUE(p.Hot().mStatusFlags & LParam::kStatusDynamic);
    Frames(p, 3);
    EXPECT_EQ(p.Hot().mCurrentValue, 128);
}

TEST_F(ParamDynamicTest, TimingControlDynamicSurvivesStop) {
    RecordingParam p{27, 255, fixture.get()};
    DynamicState timing{};
    timing.mKind = DynamicState::kTimingControl;
    timing.mRate = 300;
    StartDynamic(p, timing, 10);
    EXPECT_EQ(p.Hot().mCurSlot->mDynamic.mEffectiveRate, 300);
    p.StopDynamic(1);
    p.StopRealDynamic(1);
    EXPECT_EQ(p.Hot().mCurSlot->mDynamic.mKind, DynamicState::kTimingControl);
    EXPECT_EQ(p.mLiveDynamic.mKind, DynamicState::kTimingControl);
}

TEST_F(ParamDynamicTest, RandomDynamicWandersBetweenPeaksOnBothSides) {
    SeedDynamicRandom(7);
    RecordingParam p{7, 255, fixture.get()};
    DynamicState random{};
    random.mKind = DynamicState::kRandom;
    random.mRate = 200;
    random.mSize = 90;
    StartDynamic(p, random, 128);
    int low = 255, high = 0;
    for (int i = 0; i < 600; ++i) {
        Frame(p);
        low = std::min<int>(low, p.Hot().mCurrentValue);
        high = std::max<int>(high, p.Hot().mCurrentValue);
        ASSERT_LE(std::abs(p.mLiveDynamic.mOffset), 90);
    }
    EXPECT_LT(low, 128 - 30);
    EXPECT_GT(high, 128 + 30);
}

TEST_F(ParamDynamicTest, CommandStartedRocksSwingInStep) {
    RecordingParam a{7, 255, fixture.get()};
    RecordingParam b{8, 255, fixture.get()};
    DynamicState d = Rock(500, 100);
    d.mOrientation = 45;
    CurrentMsg::mMsgNum = 9;
    StartDynamic(a, d, 100);
    d.mOrientation = 135;
    StartDynamic(b, d, 100);
    // Same command, same rate: the second keeps the first's origin.
    EXPECT_EQ(WrapPhase(b.mLiveDynamic.mPhase - a.mLiveDynamic.mPhase), 90 * 64);
}

} // namespace
} // namespace vlum::test
