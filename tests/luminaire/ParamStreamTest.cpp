#include "EngineTestSupport.h"

#include "luminaire/LumStream.h"

#include <vector>

namespace vlum::test {
namespace {

class ParamStreamTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        gError = 1;
        CurrentMsg::mMsgTimeIncluded = 1;
        CurrentMsg::mMsgDynIncluded = 1;
    }
    std::vector<std::uint8_t> Bytes(const LumStream& s) const { return {s.mStart, s.mStart + s.Position()}; }

    std::uint8_t buffer[64] = {};
    LumStream stream{buffer, sizeof buffer, 1};
};

TEST_F(ParamStreamTest, CueRecordsOfValuesAndTimes) {
    struct Case {
        const char* what;
        std::uint16_t range;
        std::uint16_t goal;
        std::uint16_t delay;
        std::uint16_t time;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"a 10-bit value in one byte", 1000, 700, kNoTime, kNoTime, {0x2A, 0xBC}},
        {"a 16-bit value", 4096, 0x1234, kNoTime, kNoTime, {0x28, 0x12, 0x34}},
        {"times", 255, 7, 0x4005, 0x8002, {0x00, 0x07, 0x40, 0x05, 0x80, 0x02}},
    };
    for (const Case& c : cases) {
        stream.Rewind();
        stream.ResetRunningTimes();
        RecordingParam p{7, c.range, fixture.get()};
        p.Hot().mCurSlot->mGoal = c.goal;
        p.Hot().mCurSlot->mDelay = c.delay;
        p.Hot().mCurSlot->mTime = c.time;
        p.StoreCueOrPreset(stream, 1);
        EXPECT_EQ(Bytes(stream), c.bytes) << c.what;
    }
}

TEST_F(ParamStreamTest, RunningTimesAreWrittenOnce) {
    RecordingParam a{7, 255, fixture.get()}, b{8, 255, fixture.get()}, c{9, 255, fixture.get()};
    for (RecordingParam* p : {&a, &b, &c}) {
        p->Hot().mCurSlot->mDelay = 0x4010;
        p->Hot().mCurSlot->mTime = 0x4020;
        p->StoreCueOrPreset(stream, 1);
    }
    const std::vector<std::uint8_t> want = {0x00, 0x00, 0x40, 0x10, 0x40, 0x20, 0x14, 0x00, 0x14, 0x00};
    EXPECT_EQ(Bytes(stream), want);
}

TEST_F(ParamStreamTest, RecordsRecallWhatWasStored) {
    RecordingParam out{7, 1000, fixture.get()};
    out.Hot().mCurSlot->mGoal = 700;
    out.Hot().mCurSlot->mTime = 0x4000 + 30;
    DynamicState& d = out.Hot().mCurSlot->mDynamic;
    d.mKind = DynamicState::kRock;
    d.mRate = 900;
    d.mSize = 120;
    d.mOrientation = 90;
    d.mShape = DynamicState::kShapeBiasUp;
    out.StoreCueOrPreset(stream, 1);
    ASSERT_EQ(stream.Position(), 2 + 2 + 7);
    EXPECT_EQ(buffer[0] & 0x80, 0x80);

    stream.Rewind();
    stream.ResetRunningTimes();
    RecordingParam in{7, 1000, fixture.get()};
    CurrentMsg::mSource = 3;
    in.RecallCue(stream, 42, 1);
    EXPECT_EQ(stream.Position(), 11);
    EXPECT_EQ(in.Hot().mCurSlot->mGoal, 700);
    EXPECT_EQ(in.Hot().mCurSlot->mTime, 0x4000 + 30);
    EXPECT_EQ(in.Hot().mCurSlot->mDynamic.mKind, DynamicState::kRock);
    EXPECT_EQ(in.Hot().mCurSlot->mDynamic.mRate, 900);
    EXPECT_EQ(in.Hot().mCurSlot->mDynamic.mOrientation, 90);
    EXPECT_EQ(in.Hot().mCurSlot->mDynamic.mShape, DynamicState::kShapeBiasUp);
    EXPECT_EQ(in.Hot().mCurSlot->mCue, 42);
    EXPECT_EQ(in.mLastCue, 42);
    EXPECT_EQ(in.Hot().mCurSlot->mSourceConsole, 3);
    EXPECT_EQ(in.Hot().mFadeRemaining, 300) << "the recalled fade runs";
}

TEST_F(ParamStreamTest, AFullStreamDropsTheDynamicAndRaisesOverflow) {
    RecordingParam p{7, 255, fixture.get()};
    p.Hot().mCurSlot->mDynamic.mKind = DynamicState::kSpeed;
    std::uint8_t small[6] = {};
    LumStream tight{small, sizeof small, 1};
    p.StoreCueOrPreset(tight, 1);
    EXPECT_EQ(tight.mOverflow, 1);
    EXPECT_EQ(small[0] & 0x80, 0) << "no dynamic is announced that is not there";
    EXPECT_EQ(tight.Position(), 2);
}

TEST_F(ParamStreamTest, ADynamicForAParameterWithoutDynamicsIsBogus) {
    const std::uint8_t record[] = {0xA8, 0x10, 0x02, 0x01, 0xF4, 0x00, 0x64, 0x00, 0x00};
    std::uint8_t copy[sizeof record];
    std::memcpy(copy, record, sizeof record);
    LumStream in{copy, sizeof copy, 1};
    RecordingParam p{7, 255, fixture.get(), 0};
    p.RecallCue(in, 5, 0);
    EXPECT_EQ(gCorruptStreamData, 1);
    EXPECT_STREQ(Advisory::mBuffer[0], "\\I5 (or Preset): Wheel has bogus dynamic state data");
    EXPECT_EQ(p.Hot().mCurSlot->mGoal, 0x10);
}

TEST_F(ParamStreamTest, PresetRecordsHoldNoTimesAndLinkTheSlot) {
    fixture->mRecallPreset = 12;
    RecordingParam p{7, 255, fixture.get()};
    p.Hot().mCurSlot->mGoal = 33;
    p.Hot().mCurSlot->mTime = 0x4000 + 9;
    p.StoreCueOrPreset(stream, 0);
    EXPECT_EQ(Bytes(stream), (std::vector<std::uint8_t>{0x00, 33}));
    EXPECT_EQ(p.Hot().mCurSlot->mPreset, 12);

    stream.Rewind();
    RecordingParam q{7, 255, fixture.get()};
    CurrentMsg::mMsgType = 0;
    q.RecallPreset(stream, 12, 0, 0);
    EXPECT_EQ(q.Hot().mCurSlot->mGoal, 33);
    EXPECT_EQ(q.Hot().mCurSlot->mPreset, 12);
    EXPECT_EQ(q.Hot().mCurrentValue, 33);
    stream.Rewind();
    q.SkipPreset(stream);
    EXPECT_EQ(stream.Position(), 2);
}

TEST_F(ParamStreamTest, StatusRecordReportsWhatChanged) {
    RecordingParam p{7, 255, fixture.get()};
    p.Hot().mStatusFlags = 0;
    p.SetupImmediateMove(80);
    p.Hot().mCurSlot->mSourceConsole = 3;
    p.Hot().mStatusFlags = 0;
    ASSERT_EQ(p.GetStatus(stream), 1);
    // The value and the source (no submaster, console 3, no reference, no cue).
    const std::vector<std::uint8_t> first = {0x00, 0x11, 80, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(stream), first);
    stream.Rewind();
    EXPECT_EQ(p.GetStatus(stream), 0) << "nothing new";
    EXPECT_EQ(stream.Position(), 0);
}

TEST_F(ParamStreamTest, TrackingComparesTheLiveSlotWithTheRecord) {
    RecordingParam p{7, 255, fixture.get()};
    p.Hot().mCurSlot->mGoal = 50;
    p.StoreCueOrPreset(stream, 1);
    stream.Rewind();
    stream.ResetRunningTimes();
    p.ReadFromStream(stream);
    int value = 0;
    EXPECT_EQ(p.StartTrack(&value), 0);
    EXPECT_EQ(value, 50);
    p.Hot().mCurSlot->mGoal = 60;
    EXPECT_EQ(p.StartTrack(&value), 1);
}

TEST_F(ParamStreamTest, ABlindCopyTracksFromTheRecordsItTookAndEachKeepsItsOwn) {
    // Reads one record of `goal` into the parameter's tracking.
    auto read = [&](RecordingParam& p, std::uint16_t goal) {
        p.Hot().mCurSlot->mGoal = goal;
        stream.Rewind();
        stream.ResetRunningTimes();
        p.StoreCueOrPreset(stream, 1);
        stream.Rewind();
        stream.ResetRunningTimes();
        p.ReadFromStream(stream);
    };
    struct Case {
        const char* what;
        bool liveRead;
        bool copyRead;
    };
    const Case cases[] = {
        {"neither had read a record", false, false},
        {"the live one had", true, false},
        {"the copy had", false, true},
        {"both had", true, true},
    };
    for (const Case& c : cases) {
        RecordingParam live{7, 255, fixture.get()}, copy{7, 255, fixture.get()};
        if (c.liveRead) read(live, 50);
        if (c.copyRead) read(copy, 90);
        copy.InitBlind(&live, fixture.get());
        const int took = c.liveRead ? 50 : 0;
        int value = -1;
        copy.CheckTrackFill(&value);
        EXPECT_EQ(value, took) << c.what;
        // Each goes on from there with its own records.
        read(live, 70);
        copy.CheckTrackFill(&value);
        EXPECT_EQ(value, took) << c.what << ", after the live one read another";
        read(copy, 30);
        live.CheckTrackFill(&value);
        EXPECT_EQ(value, 70) << c.what << ", after the copy read another";
    }
}

TEST_F(ParamStreamTest, DeletingTheCueOfASlotForgetsIt) {
    RecordingParam p{7, 255, fixture.get()};
    p.Hot().mCurSlot->mCue = 7;
    p.Hot().mCurSlot->mValueSub = {3, 0};
    p.CueDeleted(8);
    EXPECT_EQ(p.Hot().mCurSlot->mCue, 7);
    p.CueDeleted(7);
    EXPECT_EQ(p.Hot().mCurSlot->mCue, 0);
    EXPECT_EQ(p.Hot().mCurSlot->mValueSub.mSubmaster, 0);
}

TEST_F(ParamStreamTest, CopyChannelSendsTheReferenceOrTheValue) {
    static std::vector<std::vector<std::uint8_t>> sent;
    sent.clear();
    gEngineMsgSink = [](VMsg* msg) {
        const std::uint8_t* h = reinterpret_cast<const std::uint8_t*>(msg->GetMsgPtr());
        sent.emplace_back(h, h + 8 + 36);
    };
    RecordingParam p{4, 255, fixture.get()}; // a colour parameter
    p.Hot().mCurSlot->mGoal = 99;
    p.Hot().mCurSlot->mPalette = 1500;
    VFuncFilter filter;
    filter.SetParam(5);
    CurrentMsg::mSource = 2;
    p.CopyChannel(5, 1, 0, filter, 0);
    p.Hot().mCurSlot->mPalette = 0;
    p.CopyChannel(5, 0, 0, filter, 0);
    gEngineMsgSink = nullptr;
    ASSERT_EQ(sent.size(), 2u);
    auto word = [](const std::vector<std::uint8_t>& m, int at) {
        std::uint16_t v;
        std::memcpy(&v, m.data() + at, 2);
        return v;
    };
    EXPECT_EQ(sent[0][0], kCmdCopyChannel);
    EXPECT_EQ(word(sent[0], 4), 9002);
    EXPECT_EQ(word(sent[0], 8), 5);
    EXPECT_EQ(word(sent[0], 16), 4) << "a colour palette";
    EXPECT_EQ(word(sent[0], 18), 1500);
    EXPECT_EQ(word(sent[1], 16), 1) << "the value";
    EXPECT_EQ(word(sent[1], 18), 99);
}

} // namespace
} // namespace vlum::test
