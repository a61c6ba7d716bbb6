#include "EngineTestSupport.h"

#include "luminaire/Intensity.h"
#include "luminaire/LumStream.h"

#include <functional>
#include <numeric>
#include <string>
#include <vector>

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
    // Its submaster controller is made when a submaster first claims it.
    EXPECT_EQ(inten.mHtp, nullptr);
    EXPECT_TRUE(inten.HasHtp());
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
    HtpCtrl& htp = *inten.Htp();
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
        EXPECT_FALSE(blind.HasHtp());
        blind.InitBlindIntensity(&inten, blindFixture.get());
        EXPECT_EQ(blind.mDimmerCurve, inten.mDimmerCurve);
        // The live one's controller, made for the copy if it was not yet.
        ASSERT_NE(inten.mHtp, nullptr);
        EXPECT_EQ(blind.mHtp, inten.mHtp);
        EXPECT_EQ(blind.mFixture, blindFixture.get());
    }
    // The live intensity's curve survived the blind copy.
    inten.SetupImmediateMove(77);
    EXPECT_EQ(inten.GetCurvedVal(), 77);
}

// An intensity whose device fades by itself, recording what it is told.
class MotorIntensity : public Intensity {
public:
    MotorIntensity(Fixture* fixture) : Intensity(fixture, 0) {
        InitDimmerCurve();
        mOutputMgr = &output;
    }
    ~MotorIntensity() override { mOutputMgr = nullptr; }
    void CommandMotor(std::uint16_t value, std::uint32_t hundredths) override {
        commands.push_back({value, hundredths});
    }
    std::vector<MotorCommand> commands;
    CountingOutput output;
};

// What can be seen of an intensity from outside: its value, modes, slot,
// what it told its device and what its status stream says.
struct Seen {
    std::uint16_t value, goal, cue, preset;
    std::int32_t fadeRemaining, delayRemaining;
    std::uint8_t subMode, outputMode, stackTop, presetDynamic, dynamicKind;
    std::int8_t levelCode;
    std::int32_t lastOutput;
    std::uint16_t statusFlags;
    SubInfo valueSub, dynamicSub;
    std::vector<MotorCommand> commands;
    int outputs;
    std::vector<std::uint8_t> status;
    // The controller's answers, made or not (an unmade one answers as a
    // fresh one).
    std::uint32_t activeMask, fadingMask;
    std::uint8_t topSub, highest, zeroState;
    friend bool operator==(const Seen&, const Seen&) = default;
};

Seen SeenOf(MotorIntensity& i) {
    Seen s{};
    const LParamSubmasterState& slot = *i.Hot().mCurSlot;
    s.value = i.Hot().mCurrentValue;
    s.goal = slot.mGoal;
    s.cue = slot.mCue;
    s.preset = slot.mPreset;
    s.fadeRemaining = i.Hot().mFadeRemaining;
    s.delayRemaining = i.Hot().mDelayRemaining;
    s.subMode = i.mSubMode;
    s.outputMode = i.mOutputMode;
    s.stackTop = i.mStackTop;
    s.presetDynamic = slot.mPresetDynamic;
    s.dynamicKind = slot.mDynamic.mKind;
    s.levelCode = i.mLevelCode;
    s.lastOutput = i.mLastOutput;
    s.statusFlags = i.Hot().mStatusFlags;
    s.valueSub = slot.mValueSub;
    s.dynamicSub = slot.mDynamicSub;
    s.commands = i.commands;
    s.outputs = i.output.outputs;
    std::uint8_t bytes[64] = {};
    LumStream out(bytes, sizeof bytes, 1);
    i.StreamStatusVal(out);
    s.status.assign(bytes, bytes + 8);
    const HtpCtrl fresh(nullptr);
    const HtpCtrl& h = i.mHtp ? *i.mHtp : fresh;
    s.activeMask = h.mActiveMask;
    s.fadingMask = h.mFadingMask;
    s.topSub = h.mTopSub;
    s.highest = h.mHighest;
    s.zeroState = h.mZeroState;
    return s;
}

TEST_F(IntensityTest, AnUnmadeSubmasterControllerAnswersAsAFreshOne) {
    // Every use of the controller, run on an intensity that never made one
    // and on one whose controller was made and left untouched: both must
    // end alike, and stay alike over the frames that follow. Those that
    // claim the intensity for a submaster make it; the others leave it
    // unmade.
    struct Case {
        const char* name;
        std::function<void(MotorIntensity&)> use;
        bool makes;
    };
    const Case cases[] = {
        {"clear source", [](MotorIntensity& i) { i.ClearSourceInfo(); }, false},
        {"clear source of a corrupt stream",
         [](MotorIntensity& i) {
             gCorruptStreamData = 1;
             CurrentMsg::mSubmasterInfo = SubInfo{3, 0};
             i.ClearSourceInfo();
             gCorruptStreamData = 0;
         },
         false},
        {"change independent",
         [](MotorIntensity& i) {
             i.ChangeIndependent(2, SubInfo{3, 0});
         },
         false},
        {"freeze the value submaster",
         [](MotorIntensity& i) {
             i.Hot().mCurSlot->mValueSub = SubInfo{3, 0};
             i.FreezeSubmaster(3, 1);
         },
         false},
        {"move a submaster fader",
         [](MotorIntensity& i) {
             i.Hot().mCurSlot->mValueSub = SubInfo{3, 0};
             i.AdjustSubFader(3);
         },
         false},
        {"move the grand master", [](MotorIntensity& i) { i.AdjustGrandmaster(2); }, false},
        {"stop the dynamic", [](MotorIntensity& i) { i.StopIntenDynamic(); }, false},
        {"emergency to manual", [](MotorIntensity& i) { i.EmergencySwitchToManual(200); }, false},
        {"emergency action", [](MotorIntensity& i) { i.DoEmergencyAction(0x4010); }, false},
        {"store value", [](MotorIntensity& i) { i.mLevelCode = i.ComputeStoreValue(0); }, false},
        {"value without dynamic",
         [](MotorIntensity& i) { i.Hot().mCurSlot->mGoal = i.GetValueWithoutDynamic(); }, false},
        {"recall an inactive cue",
         [](MotorIntensity& i) {
             std::uint8_t released = 0;
             i.RecallInactiveCue(3, 0x4010, released);
             i.mHoldOff = released;
         },
         true},
        {"assign by hand",
         [](MotorIntensity& i) {
             i.ManualAssign(2, SubInfo{3, 0});
         },
         true},
        {"effect level",
         [](MotorIntensity& i) {
             CurrentMsg::mSubmasterInfo = SubInfo{3, 0};
             i.SetupEffectParamMove(60, 0x4020);
         },
         true},
        {"highest submaster to the slot", [](MotorIntensity& i) { i.UpdateCurStateWithHighSub(1); }, true},
        {"recall a cue for a submaster",
         [](MotorIntensity& i) {
             gSubmaster[3].mStackPos = 1;
             gSubmaster[3].mHoldsCue = 1;
             CurrentMsg::mSubmasterInfo = SubInfo{3, 0};
             std::uint8_t record[] = {0x28 | 0x14, 70};
             LumStream in{record, sizeof record, 1};
             std::uint8_t ignored = 0;
             i.RecallIntensCue(in, 21, ignored);
         },
         true},
    };
    for (const Case& c : cases)
        for (const std::uint8_t motor : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (motor ? " with motor feedback" : ""));
            ResetEngineStatics();
            MotorIntensity unmade(fixture.get()), made(fixture.get());
            ASSERT_NE(made.Htp(), nullptr);
            for (MotorIntensity* i : {&unmade, &made}) {
                i->mMotorFeedback = motor;
                i->SetupImmediateMove(90);
                c.use(*i);
            }
            EXPECT_EQ(unmade.mHtp != nullptr, c.makes);
            EXPECT_EQ(SeenOf(unmade), SeenOf(made));
            std::uint8_t darkUnmade = 0, darkMade = 0;
            for (int frame = 0; frame < 40; ++frame) {
                cadence.Next();
                unmade.ExecuteIntenMove(darkUnmade, 1);
                made.ExecuteIntenMove(darkMade, 1);
            }
            EXPECT_EQ(darkUnmade, darkMade);
            EXPECT_EQ(SeenOf(unmade), SeenOf(made));
            EXPECT_EQ(unmade.GetCurvedVal16(), made.GetCurvedVal16());
        }
}

} // namespace
} // namespace vlum::test
