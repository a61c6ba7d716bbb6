#include "EngineTestSupport.h"

#include "luminaire/Intensity.h"

#include <numeric>

namespace vlum::test {

namespace {

class IntensityTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        inten.InitDimmerCurve();
        inten.mOutputMgr = &output;
    }
    void TearDown() override {
        inten.mOutputMgr = nullptr;
        EngineTest::TearDown();
    }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            cadence.Next();
            inten.ExecuteIntenMove(dark, 1);
        }
    }

    Intensity inten{fixture.get(), 0};
    CountingOutput output;
    std::uint8_t dark = 0;
};

TEST_F(IntensityTest, IsIdentifierZeroWithRange255AndUnitsPerSecondRates) {
    EXPECT_EQ(inten.mParamId, 0);
    EXPECT_EQ(inten.mRange, 255);
    EXPECT_EQ(inten.mRateDivisor, 1);
    EXPECT_EQ(inten.mLevelCode, -1);
    EXPECT_EQ(inten.mSubMode, Intensity::kManual);
    ASSERT_NE(inten.mHtp, nullptr);
    // Intensity without dynamics-off: 31 plus the extra-status bit.
    EXPECT_EQ(inten.Hot().mStatusFlags, 31 | LParam::kStatusExtra);
    // A rate of 51 units per second over 255 units takes 5 s.
    inten.DoManualMove(255, kNoTime, 0xC000 + 51, 0);
    EXPECT_EQ(inten.Hot().mFadeRemaining, 5000);
}

TEST_F(IntensityTest, CurvedValueFollowsGrandMasterAndCurve) {
    struct Case {
        std::uint16_t value;
        std::uint8_t grandmaster;
        std::uint8_t curved;
        std::uint16_t curved16;
    };
    const Case cases[] = {
        {0, 255, 0, 0},         {128, 255, 128, 32768}, {255, 255, 255, 65280},
        {255, 128, 128, 32768}, {255, 0, 0, 0},         {200, 51, 40, 10240},
    };
    for (const Case& c : cases) {
        fixture->mGrandmasterLevel = c.grandmaster;
        inten.SetupImmediateMove(c.value);
        EXPECT_EQ(inten.GetCurvedVal(), c.curved) << c.value << " at " << int(c.grandmaster);
        EXPECT_EQ(inten.GetCurvedVal16(), c.curved16);
    }
    std::uint8_t curve[256];
    std::iota(curve, curve + 256, 0);
    curve[200] = 10;
    inten.ChangeDimmerCurve(curve);
    fixture->mGrandmasterLevel = 255;
    inten.SetupImmediateMove(200);
    EXPECT_EQ(inten.GetCurvedVal(), 10);
    EXPECT_EQ(inten.mCurveReceived, 1);
}

TEST_F(IntensityTest, PreciseSixteenBitOutputSpreadsTheFractionOverTheCurveSlope) {
    std::uint8_t curve[256];
    std::iota(curve, curve + 256, 0);
    curve[90] = 100;
    curve[100] = 120;
    inten.ChangeDimmerCurve(curve);
    // A submaster fade running at 100.5.
    inten.mSubMode = Intensity::kHtp;
    HtpCtrl& htp = *inten.mHtp;
    htp.mActiveMask = htp.mFadingMask = HtpCtrl::Bit(1);
    htp.mTopSub = 1;
    htp.mSlots[1].mMaster = 255;
    htp.mSlots[1].mPrecise = 100 * 65536 + 32768;
    EXPECT_EQ(inten.GetCurvedVal16(), 120 * 256 + (20 * 128) / 10);
    // Where the curve is the identity the precise level goes out as it is.
    htp.mSlots[1].mPrecise = 50 * 65536 + 32768;
    EXPECT_EQ(inten.GetCurvedVal16(), 50 * 256 + 128);
}

TEST_F(IntensityTest, OutputsOncePerChangeAndCountsTheDarkFramesAtZero) {
    inten.mLevelCode = 0;
    inten.SetupImmediateMove(100);
    dark = 20;
    inten.DoManualMove(0, kNoTime, 0x4000 + 10, 0); // 100 ms
    Step(5);
    EXPECT_GT(inten.Hot().mCurrentValue, 0);
    EXPECT_EQ(dark, 20);
    Step();
    EXPECT_EQ(inten.Hot().mCurrentValue, 0);
    EXPECT_EQ(dark, 19);
    Step(3);
    EXPECT_EQ(dark, 16);
    // A goal above zero ends the count.
    inten.DoManualMove(50, kNoTime, kNoTime, 0);
    Step();
    EXPECT_EQ(dark, 0);

    const int before = output.outputs;
    Step(3); // at rest: nothing more to output
    EXPECT_EQ(output.outputs, before);
}

TEST_F(IntensityTest, SubmasterEffectLevelRunsThroughTheControllerAndBackToManual) {
    CurrentMsg::mSubmasterInfo = SubInfo{1, 0};
    inten.SetupImmediateMove(40);
    inten.SetupEffectParamMove(50, 0x4064); // 50 % over one second
    EXPECT_EQ(inten.mSubMode, Intensity::kHtp);
    EXPECT_EQ(inten.Hot().mCurSlot->mGoal, 128);
    EXPECT_TRUE(inten.mHtp->IsActive(1));
    cadence.Reset();
    Step(30);
    EXPECT_GT(inten.Hot().mCurrentValue, 40);
    EXPECT_LT(inten.Hot().mCurrentValue, 128);
    Step(30);
    EXPECT_EQ(inten.Hot().mCurrentValue, 128);
    EXPECT_EQ(inten.Hot().mCurSlot->mValueSub.mSubmaster, 1);

    CurrentMsg::SetToDefaultState();
    inten.SwitchToManual();
    EXPECT_EQ(inten.mSubMode, Intensity::kManual);
    EXPECT_EQ(inten.Hot().mCurSlot->mValueSub.mSubmaster, 0);
    inten.DoManualMove(10, kNoTime, kNoTime, 0);
    Step();
    EXPECT_EQ(inten.Hot().mCurrentValue, 10);
}

TEST_F(IntensityTest, HomePositionsClearTheControllerAndStayManual) {
    CurrentMsg::mSubmasterInfo = SubInfo{2, 0};
    inten.SetupEffectParamMove(100, kNoTime);
    Step();
    ASSERT_EQ(inten.mSubMode, Intensity::kHtp);
    CurrentMsg::SetToDefaultState();
    inten.ClearSourceInfo();
    EXPECT_EQ(inten.mSubMode, Intensity::kManual);
    EXPECT_EQ(inten.mHtp->mActiveMask, 0u);
    EXPECT_EQ(inten.Hot().mCurSlot->mGoal, 255);
    EXPECT_EQ(inten.mLastCue, 0);
}

TEST_F(IntensityTest, BlindCopySharesCurveAndController) {
    auto blindFixture = MakeFixture();
    blindFixture->mBlind = 1;
    {
        Intensity blind(blindFixture.get(), 1);
        EXPECT_EQ(blind.mHtp, nullptr);
        blind.InitBlindIntensity(&inten, blindFixture.get());
        EXPECT_EQ(blind.mDimmerCurve, inten.mDimmerCurve);
        EXPECT_EQ(blind.mHtp, inten.mHtp);
        EXPECT_EQ(blind.mFixture, blindFixture.get());
    }
    // The live intensity's curve survived the blind copy.
    inten.SetupImmediateMove(77);
    EXPECT_EQ(inten.GetCurvedVal(), 77);
}

} // namespace
} // namespace vlum::test
