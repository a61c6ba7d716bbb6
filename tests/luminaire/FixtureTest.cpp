/*
 * Checks how a fixture routes, stores and applies what consoles send, from filter codes and
 * dispatch to bytes in a DMX frame. Routing tests use a fixture whose handlers record their calls;
 * the rig builds a DmxFixture from a profile and wires it to a 512-byte frame, so a level can be
 * followed to the output. Messages are laid out by byte offset, with data from byte 8. Parameter
 * numbers in messages, masks and profile records are one above the index used by mParams and
 * CodeOf: 6 is mParams[5].
 */
#include "EngineTestSupport.h"

#include "foundation/VMsg.h"
#include "luminaire/DmxFixture.h"
#include "luminaire/DmxPort.h"
#include "luminaire/Intensity.h"
#include "luminaire/LumStream.h"
#include "luminaire/VFuncFilterInfo.h"

#include <cstring>
#include <string>

namespace vlum::test {
namespace {

// Records which handler a manual command reached.
struct RoutingFixture : Fixture {
    // The overrides append instead of assigning, so calls shows order and repeats as well as the
    // handler. A test clears it between messages.
    void DoIntensity(ZKHeader*) override { calls += "inten "; }
    void DoParamCommand(ZKHeader*, std::uint8_t id) override { calls += "param" + std::to_string(id) + " "; }
    void DoColor(ZKHeader*, std::uint8_t id) override { calls += "color" + std::to_string(id) + " "; }
    void DoShutter(ZKHeader*) override { calls += "shutter "; }
    void DoGoboWheel(ZKHeader*) override { calls += "gobo "; }
    void DoRotatingGobo(ZKHeader*) override { calls += "rgobo "; }
    void DoRotoGoboIndex(ZKHeader*) override { calls += "rindex "; }
    void DoFraming(ZKHeader*) override { calls += "framing "; }
    void DoEffectsWheel(ZKHeader*) override { calls += "effects "; }
    void DoPrism(ZKHeader*) override { calls += "prism "; }
    void DoEffectsIndex(ZKHeader*) override { calls += "eindex "; }
    void DoArcBulbCtrl(ZKHeader*) override { calls += "arc "; }
    std::string calls;
};

// A message in a full-size buffer, its data length declared.
struct Message {
    // A source of 9001 stands for console 1, 9003 for console 3. The length counts data bytes
    // after the 8-byte header and is 0 unless given, so a test has to declare the data it wants
    // read.
    explicit Message(std::uint8_t id, std::uint8_t sub = 0, std::uint16_t source = 9001,
                     std::uint16_t length = 0) {
        header().msgID = id;
        header().msgSubID = sub;
        header().msgSource = source;
        header().msgDataLength = length;
    }
    ZKHeader& header() { return *reinterpret_cast<ZKHeader*>(bytes); }
    // Offsets count from the start of the message, so the first data word is at 8.
    void Word(std::size_t offset, std::uint16_t v) { std::memcpy(bytes + offset, &v, sizeof v); }
    // Aligned so that header() can view the bytes as a ZKHeader. The full size keeps data past the
    // declared length inside the array, which the mask length test relies on.
    alignas(4) std::uint8_t bytes[kMaxMsgSize] = {};
};

class FixtureTest : public EngineTest {};

// In a code the high byte names a filter byte, counting down from 0x0F, and the low byte is one
// bit in it. Bits go to present parameters in order, so identifier 4 gets the fourth bit, 0x08,
// and the absent 3 gets code 0.
TEST_F(FixtureTest, FilterInfoGivesEachPresentParameterTheNextBit) {
    VFuncFilterInfo info;
    VFuncFilter present;
    for (unsigned id : {0u, 1u, 2u, 4u}) present.SetParam(id + 1);
    info.Init(present, 4);
    EXPECT_EQ(info.CodeOf(0), 0x0F01);
    EXPECT_EQ(info.CodeOf(1), 0x0F02);
    EXPECT_EQ(info.CodeOf(2), 0x0F04);
    EXPECT_EQ(info.CodeOf(4), 0x0F08);
    EXPECT_EQ(info.CodeOf(3), 0);
    EXPECT_EQ(info.mFilterSize, 1);
    EXPECT_EQ(info.mStatusSize, 1);
    // This mask goes by identifier, not by code: bits 0, 1, 2 and 4 make 0x17.
    EXPECT_EQ(info.mLowMask, 0x17u);

    // Nine parameters spill into the next lower byte.
    VFuncFilter many;
    for (unsigned id = 0; id < 9; ++id) many.SetParam(id + 1);
    info.Init(many, 8);
    EXPECT_EQ(info.CodeOf(7), 0x0F80);
    EXPECT_EQ(info.CodeOf(8), 0x0E01);
    EXPECT_EQ(info.mFilterSize, 2);
    EXPECT_EQ(info.mStatusSize, 2);
}

TEST_F(FixtureTest, LongFilterTranslationTakesWholeRequestsAndSpeedsOnlyWithTimes) {
    VFuncFilterInfo info;
    VFuncFilter present;
    for (unsigned id : {0u, 1u, 2u, 3u, 12u, 27u, 40u}) present.SetParam(id + 1);
    info.Init(present, 40);

    LFuncFilter out;
    // The translation reads the time flag from static message state, so it has to be set before
    // the call.
    CurrentMsg::mMsgTimeIncluded = 1;
    info.XlateLongFunctionFilter(kFullFilter, out);
    EXPECT_EQ(out, info.mAll);

    CurrentMsg::mMsgTimeIncluded = 0;
    info.XlateLongFunctionFilter(kFullFilter, out);
    EXPECT_FALSE(out.Has(info.CodeOf(27))) << "speeds go only with times";
    EXPECT_TRUE(out.Has(info.CodeOf(40)));

    VFuncFilter partial;
    // Asks for indexes 12, 40, 27 and 49; the last lies beyond this fixture's highest, 40.
    partial.SetParam(13).SetParam(41).SetParam(28).SetParam(50);
    info.XlateLongFunctionFilter(partial, out);
    EXPECT_TRUE(out.Has(info.CodeOf(12)));
    EXPECT_TRUE(out.Has(info.CodeOf(40)));
    EXPECT_FALSE(out.Has(info.CodeOf(27)));
    // The full translation before had set this bit, so out is replaced, not added to.
    EXPECT_FALSE(out.Has(info.CodeOf(0)));
    CurrentMsg::mMsgTimeIncluded = 1;
    info.XlateLongFunctionFilter(partial, out);
    EXPECT_TRUE(out.Has(info.CodeOf(27)));
}

TEST_F(FixtureTest, ManualCommandsReachTheirHandlers) {
    struct Case {
        std::uint16_t id;
        const char* handler;
    };
    // The colour and generic handlers serve several parameters, so they are passed the id
    // unchanged. Ids 0, 59 and 60 reach no handler.
    const Case cases[] = {{1, "inten "},   {5, "color5 "},   {31, "color31 "}, {13, "shutter "},
                          {14, "gobo "},   {15, "rgobo "},   {16, "effects "}, {17, "param17 "},
                          {18, "rindex "}, {19, "framing "}, {20, "eindex "},  {21, "param21 "},
                          {59, ""},        {0, ""},          {60, ""}};
    std::unique_ptr<RoutingFixture> f(new RoutingFixture);
    for (const Case& c : cases) {
        f->calls.clear();
        Message m(kCmdManualCommand);
        f->ProcessManualCommand(c.id, &m.header());
        EXPECT_EQ(f->calls, c.handler) << c.id;
    }
}

TEST_F(FixtureTest, MessagesFromConsolesThatDoNotSelectTheFixtureAreIgnored) {
    std::unique_ptr<RoutingFixture> f(new RoutingFixture);
    Message arc(36, 1, 9003, 4);
    f->ProcessMsg(&arc.header());
    EXPECT_EQ(f->calls, "");
    // The first argument selects with 1 and deselects with 0; the second is the console, here the
    // one behind source 9003.
    f->ChangeSelect(1, 3);
    f->ProcessMsg(&arc.header());
    EXPECT_EQ(f->calls, "arc ");
    f->ChangeSelect(0, 3);
    f->calls.clear();
    f->ProcessMsg(&arc.header());
    EXPECT_EQ(f->calls, "");
}

TEST_F(FixtureTest, ManualCommandMaskIsReadOnlyWithinTheDeclaredLength) {
    std::unique_ptr<RoutingFixture> f(new RoutingFixture);
    f->ChangeSelect(1, 1);
    f->mParams[13] = new LParam(13, 1, 0, 255, f.get(), 1);
    // A length of 28 covers bytes 8 to 35, and so the whole mask.
    Message m(kCmdManualCommand, 0, 9001, 28);
    // Mask by parameter ID in bytes 12 to 27: intensity and the gobo.
    VFuncFilter mask;
    mask.SetParam(1).SetParam(14);
    std::memcpy(m.bytes + 12, mask.GetBytes(), 16);
    f->ProcessMsg(&m.header());
    EXPECT_EQ(f->calls, "inten gobo ");
    // The same bytes behind a shorter declared length are not read.
    f->calls.clear();
    // The data now end at byte 11, just before the mask. Its bits are still in the buffer, so a
    // recorded call would mean a read past the declared length.
    m.header().msgDataLength = 4;
    f->ProcessMsg(&m.header());
    EXPECT_EQ(f->calls, "");
}

// Build turns pairs of parameter number and DMX offset into a fixture. The fixture keeps reading
// the rig's profile, so a test may alter it after Build, but a second Build also changes it for a
// fixture made earlier. Profile, frame and port are members and so outlive the fixtures that tests
// hold as locals.
class DmxFixtureRig : public FixtureTest {
protected:
    std::unique_ptr<DmxFixture> Build(std::initializer_list<std::pair<std::uint8_t, std::int8_t>> records) {
        profile = GenericProfile{};
        profile.mChannelCount = 16;
        for (auto [id, offset] : records) {
            // Records keep the order of the list, so the second pair is the profile's mParams[1],
            // whatever its number.
            ParamInfo& p = profile.mParams[profile.mParamCount++];
            p.mParamID = id;
            p.mDmxChannelOffset = offset;
            p.mEncoderMaxVal = 255;
        }
        SGenFixtureInfo info;
        info.mProfile = &profile;
        info.mPort = &port;
        return std::unique_ptr<DmxFixture>(new DmxFixture(info, 5));
    }
    static void Rock(LParam& p) {
        // The dynamic goes into the slot first; the manual move after it does not end a rock.
        DynamicState& d = p.Hot().mCurSlot->mDynamic;
        d.mKind = DynamicState::kRock;
        d.mBaseRate = d.mRate = 1000;
        d.mBaseSize = d.mSize = 40;
        p.DoManualMove(128, kNoTime, kNoTime, 0);
    }

    GenericProfile profile;
    // Frame and flag are declared ahead of the port, which takes their addresses when it is
    // constructed.
    std::unique_ptr<std::uint8_t[]> frame{new std::uint8_t[512]()};
    std::uint8_t changed = 0;
    dmxPort port{frame.get(), &changed};
};

TEST_F(DmxFixtureRig, StopDynamicStopsOnlyWhatTheFilterHolds) {
    auto f = Build({{1, 0}, {6, 1}, {7, 2}});
    Rock(*f->mIntensity);
    Rock(*f->mParams[5]);
    Rock(*f->mParams[6]);
    // StopDynamic clears this even though the intensity is not in the first filter.
    f->mIntenMoveResult = 7;
    LFuncFilter filter;
    filter.Set(f->mFilterInfo.CodeOf(5));
    f->StopDynamic(filter);
    EXPECT_EQ(f->mParams[5]->Hot().mCurSlot->mDynamic.mKind, DynamicState::kNone);
    EXPECT_EQ(f->mParams[6]->Hot().mCurSlot->mDynamic.mKind, DynamicState::kRock);
    EXPECT_EQ(f->mIntensity->Hot().mCurSlot->mDynamic.mKind, DynamicState::kRock);
    EXPECT_EQ(f->mIntenMoveResult, 0);
    filter.Set(f->mFilterInfo.CodeOf(0));
    f->StopDynamic(filter);
    EXPECT_EQ(f->mIntensity->Hot().mCurSlot->mDynamic.mKind, DynamicState::kNone);
}

TEST_F(DmxFixtureRig, InitialisationSetsUpDefaultsCurveAndFilter) {
    auto f = Build({{1, 0}, {6, 1}, {13, 2}});
    EXPECT_EQ(f->mNeedDefaults, 1);
    EXPECT_EQ(f->mNeedEffectSets, 1);
    EXPECT_EQ(f->mEffectSets, nullptr) << "made by the first download of sets";
    EXPECT_NE(f->mIntensity->mDimmerCurve, nullptr);
    // Identifier 12 is the third parameter present, so it gets the third bit, 0x04.
    EXPECT_EQ(f->mFilterInfo.CodeOf(12), 0x0F04);
    EXPECT_NE(f->mParams[5]->mDefaults, nullptr);
    EXPECT_EQ(f->mIntensity->mDefaults, nullptr);
    EXPECT_EQ(f->mGrandmasterLevel, 255);
    EXPECT_EQ(f->mGrandmasterMask, 0xFFFFFFFFu);
    EXPECT_EQ(f->mLogChannel, 5);
}

TEST_F(DmxFixtureRig, DamagedStreamDataSendsTheIntensityToZeroInManual) {
    auto f = Build({{1, 0}, {6, 1}});
    // Starting at 200 with times set makes both the fall to 0 and the return to kNoTime visible.
    f->mIntensity->SetupImmediateMove(200);
    f->mIntensity->mDownTime = 0x4000 + 50;
    f->mParams[5]->Hot().mCurSlot->mTime = 0x4000 + 50;
    gCorruptStreamData = 1;
    f->HandleCorruptStreamData();
    EXPECT_EQ(f->mIntensity->Hot().mCurrentValue, 0);
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(f->mIntensity->mDownTime, kNoTime);
    EXPECT_EQ(f->mParams[5]->Hot().mCurSlot->mTime, kNoTime);
    EXPECT_EQ(f->mIntensity->mSubMode, Intensity::kManual);
    EXPECT_EQ(gCorruptStreamData, 0);
}

TEST_F(DmxFixtureRig, EffectSetDownloadsStoreOrVerify) {
    auto f = Build({{1, 0}});
    // Three words make 6 bytes of data. Sub id 1 stores them from entry 0, and the rest of the
    // table reads as zero.
    Message first(0, 1, 9001, 6);
    first.Word(8, 11);
    first.Word(10, 12);
    first.Word(12, 13);
    EXPECT_EQ(f->DownloadEffectsSet(&first.header()), 1);
    EXPECT_EQ(f->mEffectSets[0], 11);
    EXPECT_EQ(f->mEffectSets[2], 13);
    EXPECT_EQ(f->mEffectSets[3], 0);
    EXPECT_EQ(f->mNeedEffectSets, 0);

    f->mVerifying = 1;
    // Differs from the stored 12, which makes one error. The verify flag lasts for a single
    // download.
    first.Word(10, 99);
    f->DownloadEffectsSet(&first.header());
    EXPECT_EQ(f->mEffectSets[1], 12) << "a verification only compares";
    EXPECT_EQ(f->mVerifyErrors, 1);
    EXPECT_EQ(f->mVerifying, 0);

    // A re-request pending: only the closing kind goes through.
    f->mEffectSetState = 0x80;
    // Sub id 1 is refused with 0, the sets are marked as needed again and the pending state is
    // dropped.
    EXPECT_EQ(f->DownloadEffectsSet(&first.header()), 0);
    EXPECT_EQ(f->mNeedEffectSets, 1);
    EXPECT_EQ(f->mEffectSetState, 0);
}

TEST_F(DmxFixtureRig, AMissingEffectSetTableIsMadeByItsDownloadAndReadsAsNoSets) {
    auto f = Build({{1, 0}});
    ASSERT_EQ(f->mEffectSets, nullptr);
    // Verifying against sets never downloaded compares with none.
    Message first(0, 1, 9001, 4);
    first.Word(8, 0);
    first.Word(10, 0);
    // With no table yet, the download makes one full of zeros, which its two zero words match.
    f->mVerifying = 1;
    f->DownloadEffectsSet(&first.header());
    EXPECT_EQ(f->mVerifyErrors, 0);
    ASSERT_NE(f->mEffectSets, nullptr);
    for (int i = 0; i < Fixture::kEffectSetEntries; ++i) ASSERT_EQ(f->mEffectSets[i], 0) << i;

    first.Word(10, 7);
    // Sub id 2 stores from the middle of the table, so its first word lands at kEffectSetEntries /
    // 2.
    Message second(0, 2, 9001, 4);
    second.Word(8, 5);
    f->DownloadEffectsSet(&first.header());
    f->DownloadEffectsSet(&second.header());
    EXPECT_EQ(f->mEffectSets[1], 7);
    EXPECT_EQ(f->mEffectSets[Fixture::kEffectSetEntries / 2], 5);
    // Initialising again forgets what the downloads brought.
    f->InitDefaults(0);
    ASSERT_NE(f->mEffectSets, nullptr);
    EXPECT_EQ(f->mEffectSets[1], 0);
    EXPECT_EQ(f->mEffectSets[Fixture::kEffectSetEntries / 2], 0);
}

TEST_F(DmxFixtureRig, EmergencyCodesSwitchTheIntensityToManual) {
    auto f = Build({{1, 0}, {6, 1}});
    f->mIntensity->SetupImmediateMove(180);
    f->mParams[5]->mSlots[0].mValueSub = SubInfo{4, 1};
    // This code drops the submaster and puts the intensity in manual, but leaves its level at 180.
    f->DoEmergencyAction(-1);
    EXPECT_EQ(f->mParams[5]->mSlots[0].mValueSub.mSubmaster, 0);
    EXPECT_EQ(f->mIntensity->mSubMode, Intensity::kManual);
    EXPECT_EQ(f->mIntensity->Hot().mCurrentValue, 180);
    // Code 10500 does nothing; a disabled fixture takes no emergency.
    f->DoEmergencyAction(10500);
    // 1 disables the fixture and 2 enables it again. The emergency in between must leave the
    // disabled state standing.
    f->DoDisableOrPark(1);
    f->DoEmergencyAction(0);
    EXPECT_EQ(f->mState & Fixture::kStateDisabled, Fixture::kStateDisabled);
    f->DoDisableOrPark(2);
    EXPECT_EQ(f->mState, 0);
}

TEST_F(DmxFixtureRig, GrabHoldsTheParametersOfTheFilter) {
    auto f = Build({{1, 0}, {6, 1}, {7, 2}});
    f->ChangeSelect(1, 2);
    Message grab(72, 0, 9002, 16);
    VFuncFilter mask;
    mask.SetParam(6);
    // A grab has its mask at the very start of the data, byte 8, not at byte 12 as a manual
    // command does. Sub id 0 grabs and 1 releases.
    std::memcpy(grab.bytes + 8, mask.GetBytes(), 16);
    EXPECT_EQ(f->ProcessCmdGrab(&grab.header()), 0);
    EXPECT_EQ(f->mParams[5]->mGrabbed, 1);
    EXPECT_EQ(f->mParams[6]->mGrabbed, 0);
    EXPECT_EQ(f->mAnyGrabbed, 1);
    grab.header().msgSubID = 1;
    EXPECT_EQ(f->ProcessCmdGrab(&grab.header()), 1);
    EXPECT_EQ(f->mParams[5]->mGrabbed, 0);
}

TEST_F(DmxFixtureRig, PaletteReferencesFollowTheirMask) {
    auto f = Build({{1, 0}, {6, 1}, {7, 2}, {8, 3}});
    f->mParams[5]->Hot().mCurSlot->mPalette = 1001;
    f->mParams[7]->Hot().mCurSlot->mPalette = 2002;
    LFuncFilter filter;
    // Identifier 6 holds bit 0x04 and stays out of the filter, so the mask is 0x02 | 0x08 = 0x0A.
    // The references follow as 1001 = 0x03E9 and 2002 = 0x07D2.
    filter.Set(f->mFilterInfo.CodeOf(5));
    filter.Set(f->mFilterInfo.CodeOf(7));
    std::uint8_t buffer[32] = {};
    LumStream out(buffer, sizeof buffer, 1);
    f->AddPaletteReferences(filter, out, nullptr);
    // One mask byte (identifiers 5 and 7 hold bits 0x02 and 0x08), then the
    // two references, big-endian.
    const std::uint8_t expected[] = {0x0A, 0x03, 0xE9, 0x07, 0xD2};
    ASSERT_EQ(out.Position(), sizeof expected);
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof expected), 0);

    // The mask takes one byte, which leaves one where a reference needs two.
    std::uint8_t small[2] = {};
    LumStream full(small, sizeof small, 1);
    f->AddPaletteReferences(filter, full, nullptr);
    EXPECT_EQ(full.mOverflow, 1);
}

TEST_F(DmxFixtureRig, CalibrationReportsPanAndTilt) {
    auto none = Build({{1, 0}});
    std::uint8_t out[10];
    EXPECT_EQ(none->GetCalibrationInfo(out), 0);
    auto f = Build({{1, 0}, {2, 1}, {3, 2}});
    f->mParams[1]->SetupImmediateMove(40);
    EXPECT_EQ(f->GetCalibrationInfo(out), 1);
    std::int16_t words[5];
    // The report is raw bytes holding five 16-bit words: the channel 5 comes first, then an
    // encoder maximum of 255 and the pan's value.
    std::memcpy(words, out, sizeof words);
    EXPECT_EQ(words[0], 5);
    EXPECT_EQ(words[1], 255);
    EXPECT_EQ(words[2], 40);
}

TEST(LumStreamTest, ReadsAndWritesStayInsideTheCapacity) {
    std::uint8_t buffer[5] = {};
    // The capacity is 3 inside a buffer of 5, so a write too far would show in buffer[3].
    LumStream s(buffer, 3, 1);
    EXPECT_TRUE(s.WriteWord(0x1234));
    // One byte is left, so the word is refused whole. Nothing is written and the position stays,
    // which lets the single byte after it fit even though the overflow flag is set.
    EXPECT_FALSE(s.WriteWord(0x5678));
    EXPECT_EQ(s.mOverflow, 1);
    EXPECT_TRUE(s.WriteByte(0x9A));
    EXPECT_FALSE(s.WriteByte(0xBC));
    EXPECT_EQ(buffer[0], 0x12);
    EXPECT_EQ(buffer[1], 0x34);
    EXPECT_EQ(buffer[2], 0x9A);
    EXPECT_EQ(buffer[3], 0);
    s.Rewind();
    EXPECT_EQ(s.ReadWord(), 0x1234);
    EXPECT_EQ(s.ReadWord(), 0) << "a word past the end reads as zero";
    // A stream on no buffer holds nothing.
    LumStream none(nullptr, 255, 1);
    EXPECT_FALSE(none.WriteByte(1));
    EXPECT_EQ(none.ReadByte(), 0);
    // Little-endian streams swap the bytes.
    LumStream little(buffer, 5, 0);
    little.WriteWord(0x1234);
    EXPECT_EQ(buffer[0], 0x34);
    LumStream owning(10);
    EXPECT_EQ(owning.mOwns, 1);
    EXPECT_TRUE(owning.WriteWord(7));
}

TEST_F(DmxFixtureRig, ALevelCommandStopsTheDynamicAndGoesOutOnTheTick) {
    auto f = Build({{1, 0}, {6, 1}, {13, 2}});
    // Record 1 is parameter 6. Its home rate of 450 is what mRate returns to when a level ends the
    // dynamic.
    ParamInfo& record = profile.mParams[1];
    record.mMoreDataFlags = kMoreDataDynamic;
    record.mDynamicHomeVal = 450;
    f->mSelectMask = 1;
    Rock(*f->mParams[5]);
    Message msg(kCmdManualCommand, 1, 9001, 40);
    msg.Word(8, 6);
    msg.Word(12, 200);
    CurrentMsg::PreProcess(&msg.header());
    f->ProcessMsg(&msg.header());
    LParam& p = *f->mParams[5];
    EXPECT_EQ(p.Hot().mCurSlot->mDynamic.mKind, DynamicState::kRock)
        << "a rock keeps running under a new level";
    EXPECT_EQ(p.Hot().mCurSlot->mGoal, 200);
    // Unlike the rock, a speed dynamic is ended by a new level.
    f->mParams[5]->Hot().mCurSlot->mDynamic.mKind = DynamicState::kSpeed;
    msg.Word(12, 90);
    f->ProcessMsg(&msg.header());
    EXPECT_EQ(p.Hot().mCurSlot->mDynamic.mKind, DynamicState::kNone);
    EXPECT_EQ(p.Hot().mCurSlot->mDynamic.mRate, 450) << "the profile's home rate";
    // The goal has to pass through TicService and then DoOutputs to reach the frame, at offset 1
    // from the profile.
    cadence.Next();
    f->TicService();
    f->DoOutputs();
    EXPECT_EQ(frame[1], 90);
}

TEST_F(DmxFixtureRig, ShutterOpenAndCloseGoToTheProfilesLevels) {
    auto f = Build({{1, 0}, {13, 1}});
    profile.mShutterLevels[0] = 222;
    profile.mShutterLevels[1] = 11;
    // The sub id carries the action: 51 opens to mShutterLevels[0] and 52 closes to
    // mShutterLevels[1].
    for (const auto& [type, level] : {std::pair{51, 222}, std::pair{52, 11}}) {
        Message msg(kCmdManualCommand, static_cast<std::uint8_t>(type), 9001, 40);
        msg.Word(8, 13);
        // Called directly, so no console has to select the fixture first.
        f->DoShutter(&msg.header());
        EXPECT_EQ(f->mParams[12]->Hot().mCurrentValue, level) << type;
    }
}

} // namespace
} // namespace vlum::test
