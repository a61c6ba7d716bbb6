/*
 * Checks how parameter values become bytes in DMX slots, and which parameter wins when several
 * depend on one slot. Apart from the speed table test, the tests build an OutputRig, describe
 * parameters with SGenParamInfo, add them, move them and read the resulting frame through Slot.
 * Table-driven tests that use a rig build a new one per row, so no slot or counter carries over.
 * In the tests with shared slots or scaling the order of moves is part of the check, because one
 * parameter's output can rewrite or withhold another's.
 */
#include "OutputTestSupport.h"

#include <map>

namespace vlum::test {
namespace {

class DmxOutputMgrTest : public EngineTest {};

TEST_F(DmxOutputMgrTest, ValuesLandInTheirSlotsHighByteFirst) {
    struct Case {
        const char* name;
        bool sixteen;
        std::uint16_t fine;
        std::uint16_t value;
        // Expected bytes by slot. Rows also list slots that must stay 0, so a low byte sent to the
        // wrong place fails as well as a missing one.
        std::map<unsigned, std::uint8_t> slots;
        std::uint16_t readBack;
    };
    // A fine slot of 0 means the slot after the coarse one: 0x1234 at slot 10 gives 0x12 there and
    // 0x34 in slot 11. With fine slot 20, 0xABCD puts 0xCD in slot 20 and slot 11 stays 0.
    const Case cases[] = {
        {"8-bit", false, 0, 200, {{10, 200}, {11, 0}}, 200},
        {"16-bit, fine slot next", true, 0, 0x1234, {{10, 0x12}, {11, 0x34}}, 0x1234},
        {"16-bit, separate fine slot", true, 20, 0xABCD, {{10, 0xAB}, {11, 0}, {20, 0xCD}}, 0xABCD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputRig rig;
        SGenParamInfo info = rig.Info(7, 10);
        info.mFineSlot = c.fine;
        if (c.sixteen) info.mUpperLimit = 65535;
        LParam* p = c.sixteen ? rig.Add16(info) : rig.Add8(info);
        EXPECT_EQ(rig.changed, 0) << "nothing is written before the first value";
        p->SetupImmediateMove(c.value);
        for (auto [slot, byte] : c.slots) EXPECT_EQ(rig.Slot(slot), byte) << slot;
        // One move counts as one change, even when it writes both a high and a low byte.
        EXPECT_EQ(rig.changed, 1);
        EXPECT_EQ(p->mOutputMgr->GetRawDmxOutputVal(), c.readBack);
    }
}

TEST_F(DmxOutputMgrTest, IntensityRangeInversionAndSixteenBitForms) {
    struct Case {
        const char* name;
        std::uint16_t upper;
        std::uint8_t flags;
        std::uint8_t more;
        std::uint16_t level;
        std::uint8_t slot5;
        std::uint8_t slot6;
    };
    // The level runs 0 to 255 and is scaled to the upper limit, then inverted within it: level 0
    // with limit 200 gives 200 - 0 = 200. In the 16-bit form full level is 0xFF00, not 0xFFFF, so
    // its inverse is 0xFFFF - 0xFF00 = 0x00FF, which is why the low byte ends at 0xFF.
    const Case cases[] = {
        {"full", 255, 0, 0, 255, 255, 0},
        {"range 200 at full", 200, 0, 0, 255, 200, 0},
        {"range 200 inverted at zero", 200, DmxOutputMgr::kFlagInvert, 0, 0, 200, 0},
        {"inverted at full", 255, DmxOutputMgr::kFlagInvert, 0, 255, 0, 0},
        {"half", 255, 0, 0, 128, 128, 0},
        {"16-bit at full", 255, 0, DmxOutputMgr::kMoreIntensity16, 255, 0xFF, 0x00},
        {"16-bit inverted at full", 255, DmxOutputMgr::kFlagInvert, DmxOutputMgr::kMoreIntensity16, 255, 0x00,
         0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputRig rig;
        SGenParamInfo info = rig.Info(0, 5);
        info.mUpperLimit = c.upper;
        info.mParamFlags = c.flags;
        info.mMoreDataFlags = c.more;
        GenParamInten* inten = rig.AddIntensity(info);
        inten->SetupImmediateMove(c.level);
        inten->DoOutput();
        EXPECT_EQ(rig.Slot(5), c.slot5);
        EXPECT_EQ(rig.Slot(6), c.slot6);
    }
}

TEST_F(DmxOutputMgrTest, IntensityLowerLimitIsKeptAsAPercentage) {
    OutputRig rig;
    SGenParamInfo info = rig.Info(0, 0);
    info.mLowerLimit = 128;
    // 128 * 100 / 255 is 50.2, kept as 50. The conversion belongs to the intensity alone; the
    // ordinary parameter below keeps its raw 128.
    EXPECT_EQ(rig.AddIntensity(info)->mLowerLimit, 50);
    SGenParamInfo other = rig.Info(8, 1);
    other.mLowerLimit = 128;
    EXPECT_EQ(rig.Add8(other)->mLowerLimit, 128);
}

TEST_F(DmxOutputMgrTest, ColoursAreScaledByTheIntensityWhichWritesNoSlotOfItsOwn) {
    // With this constructor argument the intensity acts as a multiplier for the colours. In the
    // rigs built without it, the intensity writes its own slot.
    OutputRig rig(0x20);
    GenParamInten* inten = rig.AddIntensity(rig.Info(0, 0));
    GenParam* red = rig.Add8(rig.Info(4, 1));
    GenParam* wheel = rig.Add8(rig.Info(7, 2));
    GenParam* zoom = rig.Add8(rig.Info(11, 3));
    inten->SetupImmediateMove(128);
    red->SetupImmediateMove(200);
    wheel->SetupImmediateMove(100);
    zoom->SetupImmediateMove(90);
    // Integer division truncates: 200 * 128 / 255 gives 100, and 100 * 128 / 255 gives 50. The
    // zoom is no colour, so it keeps its full 90.
    EXPECT_EQ(rig.Slot(1), 200 * 128 / 255);
    EXPECT_EQ(rig.Slot(2), 100 * 128 / 255);
    EXPECT_EQ(rig.Slot(3), 90) << "not a colour";
    // An intensity change re-outputs the colours.
    inten->DoManualMove(255, kNoTime, kNoTime, 0);
    EXPECT_EQ(rig.Slot(1), 200);
    EXPECT_EQ(rig.Slot(2), 100);
    // Plants a marker straight in the frame, so that any write by the intensity to slot 0 would
    // show.
    rig.frame[0] = 0x5A;
    inten->DoOutput();
    EXPECT_EQ(rig.Slot(0), 0x5A) << "the intensity slot is left alone";
}

TEST_F(DmxOutputMgrTest, AScaledColourYieldingTheIntensitySlotEndsTheOutput) {
    // A colour on the intensity's slot that yields at its lower limit hands
    // the slot to the intensity, which re-outputs the colours: each output
    // must end with the slot as it was.
    OutputRig rig(0x20);
    GenParamInten* inten = rig.AddIntensity(rig.Info(0, 0));
    SGenParamInfo info = rig.Info(4, 0);
    info.mParamFlags = DmxOutputMgr::kFlagYield;
    GenParam* red = rig.Add8(info, 1, 1);
    GenParam* green = rig.Add8(rig.Info(5, 1));
    green->SetupImmediateMove(200);
    rig.frame[0] = 0x5A;
    // The intensity goes dark first, which takes green to 200 * 0 / 255 = 0. Red then moves to 0,
    // its lower limit, and so yields slot 0.
    inten->SetupImmediateMove(0);
    red->SetupImmediateMove(0);
    EXPECT_EQ(rig.Slot(0), 0x5A) << "neither the yielding colour nor the scaling intensity writes the slot";
    EXPECT_EQ(rig.Slot(1), 0);
    inten->DoManualMove(255, kNoTime, kNoTime, 0);
    EXPECT_EQ(rig.Slot(1), 200);
    // Above its lower limit red claims the slot again, and at full intensity its value passes
    // unscaled: 120 * 255 / 255 = 120.
    red->SetupImmediateMove(120);
    EXPECT_EQ(rig.Slot(0), 120);
}

// Pins the precedence on a shared slot: an intensity of 0 wins first, then a strobe above its
// lower limit, and otherwise the intensity's own level is written.
TEST_F(DmxOutputMgrTest, StrobeSharingTheIntensitySlotTakesItOnlyAboveItsLowerLimit) {
    OutputRig rig;
    GenParamInten* inten = rig.AddIntensity(rig.Info(0, 0));
    SGenParamInfo info = rig.Info(12, 0);
    info.mParamFlags = DmxOutputMgr::kFlagYield;
    info.mLowerLimit = 10;
    GenParam* strobe = rig.Add8(info, 1, 1);
    inten->mOutputMgr->SetSharedDmxParam(strobe);

    // Exactly at the limit of 10 still counts as rest, so the strobe yields here; the comparison
    // is strictly above.
    strobe->SetupImmediateMove(10);
    inten->SetupImmediateMove(200);
    EXPECT_EQ(rig.Slot(0), 200) << "strobe at rest leaves the slot to the intensity";
    strobe->SetupImmediateMove(90);
    EXPECT_EQ(rig.Slot(0), 90);
    inten->DoManualMove(150, kNoTime, kNoTime, 0);
    EXPECT_EQ(rig.Slot(0), 90) << "the intensity hands the slot to the strobe";
    inten->DoManualMove(0, kNoTime, kNoTime, 0);
    EXPECT_EQ(rig.Slot(0), 0);
    strobe->SetupImmediateMove(120);
    EXPECT_EQ(rig.Slot(0), 0) << "a dark intensity keeps the slot";
}

TEST_F(DmxOutputMgrTest, StrobeYieldingBackDuringAHandOverWritesTheIntensity) {
    OutputRig rig;
    GenParamInten* inten = rig.AddIntensity(rig.Info(0, 0));
    SGenParamInfo info = rig.Info(12, 0);
    info.mParamFlags = DmxOutputMgr::kFlagYield;
    info.mExtraCode = 1;
    info.mExtraValue = 9;
    GenParam* strobe = rig.Add8(info, 1, 1);
    inten->mOutputMgr->SetSharedDmxParam(strobe);
    inten->SetupImmediateMove(180);
    // Moving, but commanded to its lower limit: it yields the slot back.
    strobe->SetupImmediateMove(60);
    // The current value is still 60 while the commanded position is 0, so yielding has to be
    // judged by the command. The intensity's output offers the slot to the strobe, gets it back
    // and must then write 180 itself rather than pass it on again.
    strobe->mOutputMgr->CommandMotor(0, 100);
    inten->DoOutput();
    EXPECT_EQ(rig.Slot(0), 180);
}

TEST_F(DmxOutputMgrTest, SpeedSlotTableHoldsAtItsBoundaries) {
    struct Case {
        std::uint32_t hundredths;
        std::uint8_t speed;
        bool tracking;
    };
    // Pairs on either side of a step fix where the speed changes, such as 32 giving 2 and 33
    // giving 3. Time 0 gives 0, the shortest real time gives 255, and from 2 upwards longer times
    // give larger numbers up to 254 at 31000. Beyond that the result is 0 with tracking set.
    const Case cases[] = {
        {0, 0, false},         {1, 255, false},     {2, 1, false},       {15, 1, false},
        {16, 2, false},        {32, 2, false},      {33, 3, false},      {73, 3, false},
        {74, 4, false},        {98, 4, false},      {99, 4, false},      {100, 5, false},
        {1100, 55, false},     {1101, 55, false},   {6000, 178, false},  {6001, 178, false},
        {10000, 200, false},   {10001, 200, false}, {31000, 254, false}, {31001, 0, true},
        {0xFFFFFFFF, 0, true},
    };
    for (const Case& c : cases) {
        // Reset for each row, so a true left by an earlier row cannot satisfy a later one.
        bool tracking = false;
        EXPECT_EQ(DmxOutputMgr::SpeedForTime(c.hundredths, tracking), c.speed) << c.hundredths;
        EXPECT_EQ(tracking, c.tracking) << c.hundredths;
    }
}

TEST_F(DmxOutputMgrTest, ASpeedSlotCarriesTheMoveTimeBesideTheCommandedPosition) {
    OutputRig rig;
    SGenParamInfo info = rig.Info(13, 1);
    // The speed slot is counted from the base slot: 100 + 5 = 105. The coarse slot is set
    // separately and replaces the 1 passed to Info.
    info.mBaseSlot = 100;
    info.mCoarseSlot = 101;
    info.mExtraCode = 1;
    info.mExtraValue = 5;
    GenParam* gobo = rig.Add8(info);
    gobo->SetupImmediateMove(20);
    EXPECT_EQ(rig.Slot(105), 0);
    // A one-second fade: the device is told the goal and the speed at once,
    // and keeps them while the engine's own value fades.
    gobo->DoManualMove(200, kNoTime, 0x4064, 0);
    EXPECT_EQ(rig.Slot(101), 200);
    // Speed 5 is what the table gives for 100 hundredths of a second.
    EXPECT_EQ(rig.Slot(105), 5);
    cadence.Next();
    gobo->GenericExecuteMove(1);
    EXPECT_GT(gobo->Hot().mCurrentValue, 20);
    EXPECT_EQ(rig.Slot(101), 200);
    // The shortest time is the fastest speed.
    gobo->mOutputMgr->CommandMotor(77, 1);
    EXPECT_EQ(rig.Slot(101), 77);
    EXPECT_EQ(rig.Slot(105), 255);
    // Too long for the slot: follow the current value at full speed.
    gobo->mOutputMgr->CommandMotor(150, 31001);
    EXPECT_EQ(rig.Slot(101), gobo->Hot().mCurrentValue);
    // Tracking writes 255 here, although SpeedForTime itself returns 0 when it reports tracking.
    EXPECT_EQ(rig.Slot(105), 255);
    EXPECT_EQ(gobo->mOutputMgr->GetRawDmxTimingOutputVal(), 255);
}

TEST_F(DmxOutputMgrTest, ParametersSharingASpeedSlotTrackUnlessTheirTimesAgree) {
    for (bool sameTime : {true, false}) {
        SCOPED_TRACE(sameTime ? "same time" : "different times");
        OutputRig rig;
        SGenParamInfo a = rig.Info(13, 1);
        a.mExtraCode = 1;
        a.mExtraValue = 9;
        SGenParamInfo b = rig.Info(14, 2);
        b.mExtraCode = 1;
        b.mExtraValue = 9;
        GenParam* p = rig.Add8(a);
        GenParam* q = rig.Add8(b);
        // The two managers form a ring, so each can reach the other when the speed slot they share
        // has to be settled.
        p->mOutputMgr->mNextShared = q->mOutputMgr;
        q->mOutputMgr->mNextShared = p->mOutputMgr;
        p->SetupImmediateMove(10);
        q->SetupImmediateMove(20);
        p->mOutputMgr->CommandMotor(100, 100);
        // With 100 and 100 both positions go out at speed 5. With 100 and 300 one speed cannot
        // serve both, so both slots fall back to the current values 10 and 20 at 255. Since p
        // receives the same command in both runs, this second command must also bring p's slot up
        // to date.
        q->mOutputMgr->CommandMotor(200, sameTime ? 100 : 300);
        if (sameTime) {
            EXPECT_EQ(rig.Slot(1), 100);
            EXPECT_EQ(rig.Slot(2), 200);
            EXPECT_EQ(rig.Slot(9), 5);
        } else {
            EXPECT_EQ(rig.Slot(1), 10);
            EXPECT_EQ(rig.Slot(2), 20);
            EXPECT_EQ(rig.Slot(9), 255);
        }
    }
}

TEST_F(DmxOutputMgrTest, PassThroughMarksEverySlotAParameterDrives) {
    OutputRig rig;
    SGenParamInfo panInfo = rig.Info(1, 3);
    panInfo.mExtraCode = 1;
    panInfo.mExtraValue = 9;
    GenParam* pan = rig.AddPan(panInfo);
    GenParam* zoom16 = rig.Add16(rig.Info(11, 20));
    GenParam* gobo = rig.Add8(rig.Info(13, 30));
    pan->mOutputMgr->SetPassthroughArtnet(1);
    zoom16->mOutputMgr->SetPassthroughArtnet(1);
    gobo->mOutputMgr->SetPassthroughArtnet(1);
    // Pan at 3 accounts for 3 and 4 plus its speed slot 9, the 16-bit zoom for 20 and 21, and the
    // gobo for 30 alone. The loop checks every slot below 40, so a stray mark fails too.
    const unsigned marked[] = {3, 4, 9, 20, 21, 30};
    for (unsigned slot = 0; slot < 40; ++slot) {
        const bool expected = std::find(std::begin(marked), std::end(marked), slot) != std::end(marked);
        EXPECT_EQ(rig.port.IsPassthrough(slot), expected) << slot;
    }
    pan->mOutputMgr->SetPassthroughArtnet(0);
    EXPECT_FALSE(rig.port.IsPassthrough(3));
    EXPECT_FALSE(rig.port.IsPassthrough(9));
    // The timing form marks the speed slot alone.
    pan->mOutputMgr->SetPassthroughArtnetTiming(1);
    EXPECT_TRUE(rig.port.IsPassthrough(9));
    EXPECT_FALSE(rig.port.IsPassthrough(3));
}

TEST_F(DmxOutputMgrTest, SixteenBitPanAndTiltPutTheirLowByteInTheirFineSlot) {
    struct Case {
        const char* name;
        bool tilt;
        std::uint16_t fine;
        unsigned lowSlot;
    };
    const Case cases[] = {
        {"pan, fine slot next", false, 0, 6},
        {"pan, separate fine slot", false, 40, 40},
        {"tilt, fine slot next", true, 0, 6},
        {"tilt, separate fine slot", true, 40, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputRig rig;
        SGenParamInfo info = rig.Info(c.tilt ? 2 : 1, 5);
        info.mParamFlags = DmxOutputMgr::kFlag16Bit;
        info.mUpperLimit = 65535;
        info.mFineSlot = c.fine;
        GenParam* p = c.tilt ? rig.AddTilt(info) : rig.AddPan(info);
        p->SetupImmediateMove(0x1234);
        EXPECT_EQ(rig.Slot(5), 0x12);
        EXPECT_EQ(rig.Slot(c.lowSlot), 0x34);
        if (c.lowSlot != 6) {
            EXPECT_EQ(rig.Slot(6), 0) << "the slot after the coarse one is not the fine one";
        }
        EXPECT_EQ(p->mOutputMgr->GetRawDmxOutputVal(), 0x1234);
        EXPECT_EQ(rig.port.DroppedWrites(), 0u);
    }
}

TEST_F(DmxOutputMgrTest, SwappedPanAndTiltWriteEachOthersSlots) {
    OutputRig rig;
    // The second argument turns the swap on for both, and both parameters exist before either
    // moves. Pan's 11 then lands in tilt's slot 2, and tilt's 22 in slot 1.
    GenParam* pan = rig.AddPan(rig.Info(1, 1), 1);
    GenParam* tilt = rig.AddTilt(rig.Info(2, 2), 1);
    pan->SetupImmediateMove(11);
    tilt->SetupImmediateMove(22);
    EXPECT_EQ(rig.Slot(1), 22);
    EXPECT_EQ(rig.Slot(2), 11);
}

TEST_F(DmxOutputMgrTest, BlindDisabledAndOutOfFrameManagersWriteNothing) {
    {
        OutputRig rig;
        rig.fixture->mBlind = 1;
        rig.Add8(rig.Info(7, 1))->SetupImmediateMove(99);
        EXPECT_EQ(rig.changed, 0);
    }
    {
        OutputRig rig;
        rig.Add8(rig.Info(7, 1), 0)->SetupImmediateMove(99);
        EXPECT_EQ(rig.changed, 0);
    }
    {
        OutputRig rig;
        // Slot 511 is the last of the 512 in a universe, so the high byte fits and the low byte
        // would need slot 512. Each byte is checked on its own: one is written and one is counted
        // as dropped.
        SGenParamInfo info = rig.Info(7, 511);
        info.mUpperLimit = 65535;
        rig.Add16(info)->SetupImmediateMove(0x1234);
        EXPECT_EQ(rig.Slot(511), 0x12);
        EXPECT_EQ(rig.port.DroppedWrites(), 1u) << "the low byte would fall past the universe";
        rig.Add8(rig.Info(8, 600))->SetupImmediateMove(5);
        // The count is cumulative: one low byte from the 16-bit move above plus this whole value
        // aimed at slot 600.
        EXPECT_EQ(rig.port.DroppedWrites(), 2u);
    }
}

} // namespace
} // namespace vlum::test
