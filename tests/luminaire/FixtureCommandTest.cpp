/*
 * Sends hand-built messages to a fixture with a small, known set of parameters and checks the
 * goals, presets, status bytes and advisories that result. SetUp fills the parameter table, adds
 * the focus and then runs InitDefaults, so a test starts from a finished fixture that console 1
 * selects. Commands number a parameter one above its index in mParams, so 8 in a message is P(7)
 * here. CurrentMsg, Advisory and Console hold static state that outlives a test, so some tests set
 * or clear it by hand.
 */
#include "EngineTestSupport.h"

#include "luminaire/Focus3D.h"
#include "luminaire/LumStream.h"
#include "luminaire/MsgReader.h"

#include <vector>

namespace vlum::test {
namespace {

constexpr std::uint8_t kHighlightMsg = 73;

class FixtureCommandTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        gError = 1;
        for (unsigned id : {1u, 2u, 4u, 5u, 7u, 13u})
            fixture->mParams[id] = new LParam(static_cast<std::uint16_t>(id), 1, 0, 255, fixture.get(), 1);
        // The focus is handed pan and tilt by pointer, so identifiers 1 and 2 have to exist before
        // it.
        fixture->mFocus = new Focus3D(fixture.get(), fixture->mParams[1], fixture->mParams[2], Focus3D::kMovingHead,
                                      128, 128, 540, 270, 0, 0);
        fixture->mParams[3] = fixture->mFocus;
        fixture->mHighestParamId = 13;
        fixture->InitDefaults(0);
        // Without this bit ProcessMsg would ignore the commands below, as it drops messages from
        // consoles that do not select the fixture.
        fixture->mSelectMask = 1; // console 1
        fixture->mLogChannel = 21;
    }
    LParam& P(unsigned id) { return *fixture->mParams[id]; }
};

TEST_F(FixtureCommandTest, AManualCommandReachesItsParameter) {
    TestMsg msg(kCmdManualCommand, 1, 40);
    msg.At(ParamCmdLayout::kParamId, 8).At(ParamCmdLayout::kValueNamed, 77);
    CurrentMsg::PreProcess(&msg);
    fixture->ProcessMsg(&msg);
    EXPECT_EQ(P(7).Hot().mCurSlot->mGoal, 77);
    EXPECT_EQ(P(7).Hot().mCurSlot->mSourceConsole, 1);
}

TEST_F(FixtureCommandTest, AMaskedCommandReachesEveryParameterInTheMask) {
    TestMsg msg(kCmdManualCommand, 1, 40);
    VFuncFilter mask;
    // These are indexes 7, 5 and 13. Index 4 stays out of the mask, and its goal of 0 shows that
    // the value does not spread.
    mask.SetParam(8).SetParam(6).SetParam(14);
    std::memcpy(msg.bytes + ParamCmdLayout::kMask, mask.GetBytes(), VFuncFilter::kNumBytes);
    msg.At(ParamCmdLayout::kValueMasked, 40);
    CurrentMsg::PreProcess(&msg);
    fixture->ProcessMsg(&msg);
    EXPECT_EQ(P(7).Hot().mCurSlot->mGoal, 40);
    EXPECT_EQ(P(5).Hot().mCurSlot->mGoal, 40) << "through the colour handler";
    EXPECT_EQ(P(13).Hot().mCurSlot->mGoal, 0)
        << "the gobo wheel has a handler of its own, which this fixture lacks";
    EXPECT_EQ(P(4).Hot().mCurSlot->mGoal, 0);
}

TEST_F(FixtureCommandTest, SettingOneColourByHandReleasesTheOthersFromItsPreset) {
    for (unsigned id : {4u, 5u, 7u}) P(id).Hot().mCurSlot->mPreset = 9;
    TestMsg msg(kCmdManualCommand, 1, 40);
    msg.At(ParamCmdLayout::kParamId, 5).At(ParamCmdLayout::kValueNamed, 10);
    // Calls the handler directly, so neither the selection check nor PreProcess takes part. Preset
    // 9 must go from all three colours, not just from the one commanded.
    fixture->DoColor(&msg, 5);
    EXPECT_EQ(P(4).Hot().mCurSlot->mPreset, 0);
    EXPECT_EQ(P(5).Hot().mCurSlot->mPreset, 0) << "the commanded colour";
    EXPECT_EQ(P(7).Hot().mCurSlot->mPreset, 0) << "identifier 7 is a colour parameter too";
    EXPECT_EQ(P(13).Hot().mCurSlot->mPreset, 0);
}

TEST_F(FixtureCommandTest, StatusRecordNamesItsChannelLengthAndReporters) {
    auto quiet = [this] {
        for (unsigned id : {1u, 2u, 3u, 4u, 5u, 7u, 13u}) P(id).Hot().mStatusFlags = 0;
    };
    quiet();
    P(7).SetupImmediateMove(5);
    // The flags are cleared after the move as well, so the report of identifier 7 does not depend
    // on one still being set.
    quiet();
    std::uint8_t buffer[255] = {};
    LumStream stream{buffer, sizeof buffer, 1};
    ASSERT_EQ(fixture->GetStatus(stream), 1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 21);
    // The length counts the whole record from byte 0, so it equals the write position.
    EXPECT_EQ(buffer[3], stream.Position()) << "the length byte";
    // The filter's lowest bytes follow, with only identifier 7's bit.
    const std::uint16_t size = fixture->mFilterInfo.mStatusSize;
    // With two filter bytes, the one holding identifier 7's bit comes last, in buffer[5], and
    // buffer[4] stays empty.
    ASSERT_EQ(size, 2);
    EXPECT_EQ(buffer[4], 0);
    EXPECT_EQ(buffer[5], fixture->mFilterInfo.CodeOf(7) & 0xFF);
    stream.Rewind();
    // The first call used up the change, and there was no move in between.
    EXPECT_EQ(fixture->GetStatus(stream), 0) << "nothing to report withdraws the record";
    EXPECT_EQ(stream.Position(), 0);
    fixture->mStatusOff = 1;
    P(7).SetupImmediateMove(6);
    EXPECT_EQ(fixture->GetStatus(stream), 0);
}

TEST_F(FixtureCommandTest, AMissingPresetParameterIsReportedOncePerMessage) {
    std::uint8_t preset[] = {0x00, 55};
    fixture->mPresetStream.Wrap(preset, sizeof preset);
    fixture->mRecallPreset = 12;
    fixture->mRecallFilter.Set(fixture->mFilterInfo.CodeOf(7));
    LFuncFilter wanted;
    wanted.Set(fixture->mFilterInfo.CodeOf(7));
    // Wanted but absent from mRecallFilter, so this is the parameter that gets reported.
    wanted.Set(fixture->mFilterInfo.CodeOf(13));
    // Both recalls run under one message type and number, so the second counts as the same message
    // and adds no advisory.
    CurrentMsg::mMsgType = 1;
    CurrentMsg::mMsgNum = 4;
    fixture->RecallPreset(12, wanted, 0, 58, 0);
    fixture->RecallPreset(12, wanted, 0, 58, 0);
    EXPECT_EQ(P(7).Hot().mCurSlot->mGoal, 55);
    // The missing parameter still notes the preset, with the top bit set: 12 | 0x8000 is 0x800C.
    EXPECT_EQ(P(13).Hot().mCurSlot->mPreset, 12 | 0x8000);
    EXPECT_STREQ(Advisory::mBuffer[0], "\\I0: Gobo not available from referenced Preset 12");
    EXPECT_EQ(Advisory::mHead, 1) << "reported once for the message";
}

TEST_F(FixtureCommandTest, DefaultsDownloadsStayInsideTheirData) {
    struct Case {
        const char* what;
        std::uint8_t entries;
        std::uint16_t length;
        std::uint16_t id;
        std::uint16_t errors;
        const char* report;
    };
    // The data are a head of 4 bytes and entries of 16, so one entry needs 20. Sixty would need
    // 964, and that message is refused before its first entry, a good one, is stored.
    const Case cases[] = {
        {"a good entry", 1, 4 + 16, 8, 0, ""},
        {"an entry for no parameter", 1, 4 + 16, 0, 1, "invalid param 0 in defaults download"},
        {"an entry for the focus by its own number", 1, 4 + 16, 4, 1, "invalid param 4 in defaults download"},
        {"more entries than the data hold", 60, 4 + 16, 8, 1, "defaults download of 60 entries runs past its data"},
    };
    for (const Case& c : cases) {
        // Advisories, the error count and the stored default would carry over from the case
        // before.
        Advisory::Reset();
        fixture->mVerifyErrors = 0;
        P(7).mDefaults->mValue[0] = 0;
        TestMsg msg(kMsgDownloadParameterDefaults, c.entries, c.length);
        msg.At(12, c.id).At(14, 99);
        fixture->DownloadParamDeflts(&msg);
        EXPECT_EQ(fixture->mVerifyErrors, c.errors) << c.what;
        EXPECT_STREQ(Advisory::mBuffer[0], c.report) << c.what;
        EXPECT_EQ(P(7).mDefaults->mValue[0], c.errors == 0 ? 99 : 0) << c.what;
    }
}

// Sources 9001 and 9002 are consoles 1 and 2, and console 2 does not select the fixture. The
// result is 0 for switched on, 1 for switched off and 3 for a console that does not select it.
TEST_F(FixtureCommandTest, HighlightMessagesFromSelectingAndOtherConsoles) {
    TestMsg on(kHighlightMsg, 0, 10, 9001);
    EXPECT_EQ(fixture->ProcessCmdHighlight(&on), 0);
    EXPECT_EQ(fixture->mHighlight, 1);
    TestMsg other(kHighlightMsg, 0, 10, 9002);
    EXPECT_EQ(fixture->ProcessCmdHighlight(&other), 3);
    P(7).DoManualMove(200, kNoTime, kNoTime, 1);
    TestMsg off(kHighlightMsg, 1, 10, 9001);
    EXPECT_EQ(fixture->ProcessCmdHighlight(&off), 1);
    EXPECT_EQ(fixture->mHighlight, 0);
    EXPECT_EQ(P(7).Hot().mHighlightActive, 0);
}

TEST_F(FixtureCommandTest, GrandmasterMultipliesTheSubmastersOfTheFixture) {
    Console console; // faders and grandmasters at full
    Console::mGrandmaster[1] = 200;
    Console::mFader[1][2] = 128;
    // Bit 1 of the mask picks the fader at index 2, as bits count from submaster 1. The level is
    // 200 * 128 / 255 = 100, truncated.
    fixture->AdjustGrandmaster(1, 1u << 1);
    EXPECT_EQ(fixture->mGrandmasterLevel, 200 * 128 / 255);
    // These arrays are static and outlive the console that raised them, so they go back to zero
    // for later tests.
    for (auto& row : Console::mFader) std::fill(std::begin(row), std::end(row), 0);
    std::fill(std::begin(Console::mGrandmaster), std::end(Console::mGrandmaster), 0);
    for (auto& row : Console::mThumbPartition) std::fill(std::begin(row), std::end(row), 0);
    std::fill(std::begin(Console::mLastPingAge), std::end(Console::mLastPingAge), 0);
    Console::mSession[0] = 0;
}

} // namespace
} // namespace vlum::test
