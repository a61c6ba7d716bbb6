#include "EngineTestSupport.h"

#include "foundation/VLog.h"
#include "luminaire/Focus3D.h"
#include "luminaire/LumStream.h"

#include <string>
#include <vector>

namespace vlum::test {
namespace {

constexpr std::uint16_t kOrth = 32768;

class FocusCommandTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        gError = 1;
        VLog::InstallSuppressSetting([] { return false; });
        VLog::InstallStatusLine([this](const std::string& text) { lines.push_back(text); });
        pan = std::make_unique<RecordingParam>(1, 65535, fixture.get());
        tilt = std::make_unique<RecordingParam>(2, 65535, fixture.get());
        focus = std::make_unique<Focus3D>(fixture.get(), pan.get(), tilt.get(), Focus3D::kMovingHead, kOrth, kOrth,
                                          540, 270, 0, 0);
        focus->InitDefaults();
        pan->SetupImmediateMove(kOrth);
        tilt->SetupImmediateMove(kOrth);
    }
    void TearDown() override {
        VLog::InstallStatusLine(nullptr);
        VLog::InstallSuppressSetting(nullptr);
        EngineTest::TearDown();
    }
    // Hung at (0, 0, 1000) pointing straight down.
    void ValidPatch() {
        MsgPatch3D m{};
        m.mLz = 1000;
        m.mT[2] = -32767;
        m.mPcrossT[1] = 32767;
        focus->DoPatch3D(&m);
        ASSERT_EQ(focus->PatchState(), Patch3DInfo::kValid);
    }
    static TestMsg Point(std::uint8_t kind, std::int16_t x, std::int16_t y, std::int16_t z) {
        TestMsg msg(kCmdManualCommand, kind, 40);
        msg.At(8, 4).At(12, static_cast<std::uint16_t>(x)).At(14, static_cast<std::uint16_t>(y));
        msg.At(16, static_cast<std::uint16_t>(z));
        return msg;
    }
    bool Logged(const std::string& text) const {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    std::vector<std::string> lines;
    std::unique_ptr<RecordingParam> pan, tilt;
    std::unique_ptr<Focus3D> focus;
};

TEST_F(FocusCommandTest, WithoutAPatchAPointCommandOnlyLogs) {
    TestMsg msg = Point(43, 1000, 0, 0);
    focus->ProcessMsg(&msg, 4);
    EXPECT_EQ(focus->mXYZValid, 1);
    EXPECT_EQ(focus->mXYZGiven, 0);
    EXPECT_EQ(pan->Hot().mCurSlot->mGoal, kOrth);
    EXPECT_EQ(tilt->Hot().mCurSlot->mGoal, kOrth);
    EXPECT_TRUE(Logged("luminaire received no 3D position patch information"));
}

TEST_F(FocusCommandTest, APointAimsPanAndTiltAndClearsTheirReferences) {
    ValidPatch();
    pan->Hot().mCurSlot->mPreset = 4;
    tilt->Hot().mCurSlot->mCue = 6;
    CurrentMsg::mSource = 2;
    TestMsg msg = Point(43, 1000, 0, 0);
    focus->ProcessMsg(&msg, 4);
    EXPECT_EQ(focus->mXYZGiven, 1);
    EXPECT_EQ(pan->Hot().mCurSlot->mGoal, kOrth);
    EXPECT_NEAR(tilt->Hot().mCurSlot->mGoal, kOrth + 10923, 2);
    EXPECT_EQ(pan->Hot().mCurSlot->mPreset, 0);
    EXPECT_EQ(tilt->Hot().mCurSlot->mCue, 0);
    EXPECT_EQ(pan->Hot().mCurSlot->mSourceConsole, 2);
    EXPECT_TRUE(focus->Hot().mStatusFlags & LParam::kStatusValue);
}

TEST_F(FocusCommandTest, AnInvalidPatchAfterAValidOneStillAimsWithTheOldVectors) {
    ValidPatch();
    MsgPatch3D bad{};
    focus->DoPatch3D(&bad);
    lines.clear();
    VLog::ResetFlood(); // the patch itself just logged the same text
    TestMsg msg = Point(43, 1000, 0, 0);
    focus->ProcessMsg(&msg, 4);
    EXPECT_TRUE(Logged("console sent invalid 3D patch information to luminaire"));
    EXPECT_NEAR(tilt->Hot().mCurSlot->mGoal, kOrth + 10923, 2);
}

TEST_F(FocusCommandTest, CommandKindsChooseTheirMoves) {
    struct Case {
        const char* what;
        std::uint8_t kind;
        std::uint16_t sneakDelay, sneakTime;
        std::int32_t delayLeft, fadeLeft;
    };
    const Case cases[] = {
        {"relative with a fade of none and no delay", 3, 0, 0, 0, 0},
        {"a sneak without times uses the slots' own", 8, 0, 0, 0, 2000},
        {"a sneak with its own times", 8, 0x4000 + 50, 0x4000 + 70, 500, 700},
    };
    for (const Case& c : cases) {
        ValidPatch();
        tilt->Hot().mCurSlot->mTime = 0x4000 + 200;
        tilt->SetupImmediateMove(kOrth);
        focus->mX.mValue = 0;
        focus->mY.mValue = 0;
        focus->mZ.mValue = 0;
        TestMsg msg(kCmdManualCommand, c.kind, 60);
        if (c.kind == 3) {
            msg.At(12, 1000);
        } else {
            msg.At(16, 1).At(14, 1000).At(18, c.sneakDelay).At(20, c.sneakTime);
        }
        focus->ProcessMsg(&msg, 57);
        EXPECT_EQ(focus->mX.mValue, 1000) << c.what;
        EXPECT_EQ(tilt->Hot().mDelayRemaining, c.delayLeft) << c.what;
        EXPECT_EQ(tilt->Hot().mFadeRemaining, c.fadeLeft) << c.what;
    }
}

TEST_F(FocusCommandTest, PanHalfTurnAndTiltMirror) {
    ValidPatch();
    pan->SetupImmediateMove(10000);
    tilt->SetupImmediateMove(20000);
    TestMsg turn(kCmdManualCommand, 51, 40);
    turn.At(8, 2);
    focus->ProcessMsg(&turn, 2);
    EXPECT_EQ(pan->Hot().mCurSlot->mGoal, 10000 + 21845);
    focus->ProcessMsg(&turn, 3);
    EXPECT_EQ(tilt->Hot().mCurSlot->mGoal, 2 * kOrth - 20000);
    EXPECT_EQ(focus->mXYZValid, 0);
}

TEST_F(FocusCommandTest, StatusCarriesThePointWhenValid) {
    ValidPatch();
    focus->mX.mValue = 100;
    focus->mY.mValue = -200;
    focus->mZ.mValue = 300;
    focus->mXYZValid = 1;
    std::uint8_t buffer[128] = {};
    LumStream stream{buffer, sizeof buffer, 1};
    pan->Hot().mStatusFlags = 0;
    tilt->Hot().mStatusFlags = 0;
    LFuncFilter bits;
    focus->GetFocusStatus(stream, bits);
    EXPECT_TRUE(bits.mBytes[15] & 0x08);
    // Pan and tilt reported first; the point comes last.
    const std::uint8_t* end = buffer + stream.Position();
    const std::uint8_t tail[] = {0x00, 0x01, 0x00, 100, 0xFF, 0x38, 0x01, 0x2C};
    ASSERT_GE(stream.Position(), sizeof tail);
    EXPECT_TRUE(std::equal(std::begin(tail), std::end(tail), end - sizeof tail));
}

TEST_F(FocusCommandTest, CopyChannelSendsThePointOnlyOnceItWasGiven) {
    static int points = 0;
    points = 0;
    gEngineMsgSink = [](VMsg* msg) {
        std::uint16_t number;
        std::memcpy(&number, msg->GetDataPtr(), 2);
        if (number >= 57) ++points;
    };
    ValidPatch();
    VFuncFilter both;
    both.SetParam(2).SetParam(3);
    focus->CopyChannel(0, 0, 0, both, 0);
    EXPECT_EQ(points, 0);
    focus->mXYZGiven = 1;
    focus->CopyChannel(0, 0, 0, both, 0);
    EXPECT_EQ(points, 3);
    VFuncFilter panOnly;
    panOnly.SetParam(2);
    focus->CopyChannel(0, 0, 0, panOnly, 0);
    EXPECT_EQ(points, 3);
    gEngineMsgSink = nullptr;
}

TEST_F(FocusCommandTest, PresetRecordsCarryPanTiltAndThePoint) {
    ValidPatch();
    CurrentMsg::mMsgTimeIncluded = 1;
    pan->Hot().mCurSlot->mGoal = 0x1234;
    tilt->Hot().mCurSlot->mGoal = 0x5678;
    focus->mX.mValue = 10;
    focus->mY.mValue = -20;
    focus->mZ.mValue = 30;
    focus->mXYZValid = 1;
    std::uint8_t buffer[64] = {};
    LumStream stream{buffer, sizeof buffer, 1};
    VFuncFilter filter;
    filter.SetParam(2).SetParam(3);
    EXPECT_EQ(focus->StoreCueOrPresetFocus(stream, filter, 0), 0x80);
    EXPECT_TRUE(filter.GetBytes()[15] & 0x08);
    const std::vector<std::uint8_t> want = {0x00, 0x12, 0x34, 0x00, 0x56, 0x78, 0x00, 10, 0xFF, 0xEC, 0x00, 30};
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + stream.Position()), want);

    // Recalled into a fresh head: pan, tilt and the point come back.
    stream.Rewind();
    pan->SetupImmediateMove(0);
    tilt->SetupImmediateMove(0);
    focus->mX.mValue = focus->mY.mValue = focus->mZ.mValue = 0;
    focus->mXYZValid = 0;
    LFuncFilter all;
    all.mBytes[15] = 0x0E;
    CurrentMsg::mMsgType = 0;
    EXPECT_EQ(focus->RecallPresetFocus(stream, 7, all, all, 0), 0);
    EXPECT_EQ(stream.Position(), want.size());
    EXPECT_EQ(pan->Hot().mCurSlot->mGoal, 0x1234);
    EXPECT_EQ(tilt->Hot().mCurSlot->mGoal, 0x5678);
    EXPECT_EQ(pan->Hot().mCurrentValue, 0x1234);
    EXPECT_EQ(focus->mY.mValue, -20);
    EXPECT_EQ(focus->mXYZValid, 1);
    EXPECT_EQ(pan->Hot().mCurSlot->mPreset, 7);

    // A wanted tilt that the preset lacks is reported back.
    stream.Rewind();
    LFuncFilter panOnly;
    panOnly.mBytes[15] = 0x02;
    LFuncFilter both;
    both.mBytes[15] = 0x06;
    std::uint8_t record[] = {0x00, 0x11, 0x11};
    LumStream small{record, sizeof record, 1};
    EXPECT_EQ(focus->RecallPresetFocus(small, 7, panOnly, both, 0), 1);
    EXPECT_EQ(pan->Hot().mCurSlot->mGoal, 0x1111);
}

TEST_F(FocusCommandTest, CueRecordsWithoutAPointLeaveItToBeWorkedOut) {
    ValidPatch();
    CurrentMsg::mMsgTimeIncluded = 1;
    pan->Hot().mCurSlot->mGoal = 1000;
    tilt->Hot().mCurSlot->mGoal = 2000;
    pan->Hot().mCurSlot->mPreset = 3; // a cue keeps the reference instead of the point
    focus->mXYZValid = 1;
    std::uint8_t buffer[64] = {};
    LumStream stream{buffer, sizeof buffer, 1};
    VFuncFilter filter;
    filter.SetParam(2).SetParam(3);
    EXPECT_EQ(focus->StoreCueOrPresetFocus(stream, filter, 1), 0);
    EXPECT_FALSE(filter.GetBytes()[15] & 0x08);
    EXPECT_EQ(buffer[0] & 0x40, 0x40) << "pan's record is its preset reference";
    stream.Rewind();
    stream.ResetRunningTimes();
    pan->Hot().mCurSlot->mPreset = 0;
    tilt->SetupImmediateMove(0);
    focus->RecallCueFocus(stream, filter, 12, 1);
    EXPECT_EQ(tilt->Hot().mCurSlot->mGoal, 2000);
    EXPECT_EQ(tilt->Hot().mCurSlot->mCue, 12);
    EXPECT_EQ(pan->Hot().mCurSlot->mPreset, 3);
    EXPECT_EQ(focus->mXYZValid, 0);
}

TEST_F(FocusCommandTest, DefaultsDownloadNamesItsCoordinate) {
    std::uint8_t record[18] = {};
    std::uint16_t id = 58;
    std::memcpy(record, &id, 2);
    record[2] = 7;
    EXPECT_EQ(focus->DownloadDefaults(record, 0), 1);
    EXPECT_EQ(focus->mY.mDefaults->mValue[0], 7);
    id = 12;
    std::memcpy(record, &id, 2);
    EXPECT_EQ(focus->DownloadDefaults(record, 0), 0);
    EXPECT_STREQ(Advisory::mBuffer[0], "bad bug in 3d defaults download 12");
}

} // namespace
} // namespace vlum::test
