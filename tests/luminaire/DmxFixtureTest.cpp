#include "EngineTestSupport.h"

#include "foundation/CapturedLog.h"

#include "luminaire/Console.h"
#include "luminaire/DmxFixture.h"
#include "luminaire/DmxOutputMgr.h"
#include "luminaire/DmxPort.h"
#include "luminaire/Focus3D.h"
#include "luminaire/Intensity.h"
#include "luminaire/Submaster.h"
#include "profiles/VProfile.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vlum::test {
namespace {

struct Record {
    std::uint8_t id;
    std::int8_t offset;
    std::uint16_t max = 255;
    std::uint16_t home = 0;
    std::uint8_t flags = 0;
    std::uint8_t more = 0;
    std::uint8_t extraCode = 0;
    std::uint8_t extraValue = 0;
    std::int8_t fineOffset = -1;
};

GenericProfile MakeProfile(std::uint16_t channels, std::initializer_list<Record> records) {
    GenericProfile profile;
    profile.mProfileNumber = 77;
    profile.mChannelCount = channels;
    for (const Record& r : records) {
        ParamInfo& p = profile.mParams[profile.mParamCount++];
        p.mParamID = r.id;
        p.mDmxChannelOffset = r.offset;
        p.mEncoderMaxVal = r.max;
        p.mHomeVal = r.home;
        p.mParamFlags = r.flags;
        p.mMoreDataFlags = r.more;
        p.mExtraCode = r.extraCode;
        p.mExtraValue = r.extraValue;
        p.mExtraDMXAddressOffset = r.fineOffset;
    }
    return profile;
}

class DmxFixtureTest : public EngineTest {
protected:
    std::unique_ptr<DmxFixture> Build(GenericProfile& profile, std::uint16_t base = 0,
                                      std::uint8_t blind = 0, dmxPort* on = nullptr) {
        SGenFixtureInfo info;
        info.mProfile = &profile;
        info.mBaseSlot = base;
        info.mPort = on ? on : &port;
        info.mIntensityPort = on ? on : &port;
        info.mBlind = blind;
        return std::unique_ptr<DmxFixture>(new DmxFixture(info, 0));
    }
    void Frames(DmxFixture& f, int n) {
        for (int i = 0; i < n; ++i) {
            cadence.Next();
            f.TicService();
            f.DoOutputs();
        }
    }

    // Exactly one universe, so that the address sanitizer sees any byte
    // written past it.
    std::unique_ptr<std::uint8_t[]> frame{new std::uint8_t[512]()};
    const std::uint8_t* frame_() const { return frame.get(); }
    std::uint8_t changed = 0;
    dmxPort port{frame.get(), &changed};
};

// The records of an authored profile, read by the profile importer and
// ordered as the fixture model hands them to the engine.
GenericProfile ImportedProfile(const std::string& name) {
    const char* root = std::getenv("PX_TEST_DATA");
    TRef<VProfile*> imported(new VProfile());
    imported->ImportXMLFile(std::string(root ? root : PX_SOURCE_DIR "/tests/data") + "/profiles/" + name);
    GenericProfile profile;
    profile.mProfileNumber = 5;
    profile.mChannelCount = imported->mLumPInfo.mNumDMXAddresses;
    for (const ParamInfo& r : imported->mParams) profile.mParams[profile.mParamCount++] = r;
    std::stable_sort(profile.mParams, profile.mParams + profile.mParamCount,
                     [](const ParamInfo& a, const ParamInfo& b) { return a.mParamID < b.mParamID; });
    return profile;
}

TEST_F(DmxFixtureTest, ColourAsIntensityScalesTheColoursAndLeavesTheDimmerSlot) {
    GenericProfile profile = ImportedProfile("colour_mixer.VCtrl");
    ASSERT_EQ(profile.mParamCount, 4u);
    ASSERT_EQ(profile.mParams[0].mParamID, 1);
    ASSERT_TRUE(profile.mParams[0].mParamFlags & kParamFlagInColorPalette) << "the profile asks for it";
    auto f = Build(profile, 100);
    ASSERT_NE(f->mParams[4], nullptr);
    f->mParams[4]->DoManualMove(200, kNoTime, kNoTime, 0);
    f->mParams[5]->DoManualMove(100, kNoTime, kNoTime, 0);
    f->mParams[6]->DoManualMove(50, kNoTime, kNoTime, 0);

    struct Case {
        std::uint16_t intensity;
        std::uint8_t red, green, blue;
    };
    // The intensity's level reaches the colours in the frame it changes.
    for (const Case c : {Case{255, 200, 100, 50}, Case{0, 0, 0, 0}, Case{255, 200, 100, 50}}) {
        f->mIntensity->DoManualMove(c.intensity, kNoTime, kNoTime, 0);
        Frames(*f, 1);
        const std::uint8_t curved = f->mIntensity->GetCurvedVal();
        EXPECT_EQ(curved, c.intensity);
        EXPECT_EQ(frame[100], c.red) << c.intensity;
        EXPECT_EQ(frame[101], c.green) << c.intensity;
        EXPECT_EQ(frame[102], c.blue) << c.intensity;
        EXPECT_EQ(frame[103], 0) << "the dimmer slot is not the intensity's to write";
    }
}

TEST_F(DmxFixtureTest, AScrubFarIntoALongFadeLandsWhereTheFramesWouldHaveBroughtIt) {
    GenericProfile profile = ImportedProfile("moving_head/moving_head.VCtrl");
    struct Case {
        std::uint16_t time;
        std::uint64_t elapsedMs;
    };
    // Beyond 65.5 s the elapsed time no longer fits 16 bits.
    const Case cases[] = {
        {0x8000 + 100, 70'000},      // 100 s, linear
        {0x8000 + 100, 100'000},     // to the end of it
        {0x8000 + 100, 250'000},     // long past it
        {0xA000 + 0x1FFF, 80'000},   // 81.91 s, S-shaped
        {0x8000 + 0x1FFF, 2'000'000}, // the longest fade there is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.time << std::dec << " " << c.elapsedMs);
        auto scrubbed = Build(profile, 0);
        auto played = Build(profile, 20);
        LParam* tilt = scrubbed->mParams[2];
        ASSERT_NE(tilt, nullptr);
        ASSERT_EQ(tilt->mUpperLimit, 65535);
        cadence.Reset();
        SetEngineTick(17);
        const std::uint16_t landed = tilt->SetupScrubMove(60000, kNoTime, c.time, 0, 0, c.elapsedMs, 0);
        EXPECT_EQ(gCurrentTicMillisecs, 17u) << "the frame clock is back";

        played->mParams[2]->SetupImmediateMove(0);
        played->mParams[2]->DoManualMove(60000, kNoTime, c.time, 0);
        for (std::uint64_t ms = 0; ms < c.elapsedMs;) {
            ms += cadence.Next();
            played->mParams[2]->GenericExecuteMove(1);
        }
        EXPECT_EQ(landed, played->mParams[2]->Hot().mCurrentValue);
        EXPECT_EQ(frame[2], frame[22]);
        EXPECT_EQ(frame[3], frame[23]);

        // Both go on alike, and one that reached its goal stays there.
        for (int i = 0; i < 30; ++i) {
            cadence.Next();
            tilt->GenericExecuteMove(1);
            played->mParams[2]->GenericExecuteMove(1);
        }
        EXPECT_EQ(tilt->Hot().mCurrentValue, played->mParams[2]->Hot().mCurrentValue);
        if (landed == 60000) {
            EXPECT_EQ(tilt->Hot().mCurrentValue, 60000);
        }
    }
}

// What a scrub is: the immediate move to where the ramp began, the timed
// move to its goal, and one step of the time since, on the move's clock;
// each writes the output as it goes.
std::uint16_t ScrubInSteps(LParam& p, std::uint16_t goal, std::uint16_t delay, std::uint16_t time,
                           std::uint16_t start, std::uint64_t elapsedMs, std::uint8_t hold) {
    p.SetupImmediateMove(start);
    p.SetupMove(goal, delay, time, 0);
    elapsedMs = std::min<std::uint64_t>(elapsedMs, static_cast<std::uint64_t>(p.Hot().mFadeRemaining));
    const EngineTick tick = CurrentEngineTick();
    gCurrentTics = elapsedMs;
    gCurrentTicMillisecs = elapsedMs;
    p.GenericExecuteMove(1);
    SetEngineTick(tick);
    if (hold) p.Hot().mMoveFlags |= LParam::kMoveScrubHold;
    return p.Hot().mCurrentValue;
}

TEST_F(DmxFixtureTest, AScrubLeavesTheUniverseAndTheParameterAsItsStepsWritingEachTheirOutputDo) {
    // One of each kind of output: 8 and 16 bits, one that yields its slot at
    // its lower limit, one behind a speed slot, one on the intensity's slot,
    // and the intensity; the colour mixer scales its colours by its
    // intensity.
    GenericProfile kinds = MakeProfile(12, {{1, 0},
                                            {5, 1},
                                            {6, 2, 65535, 0, kParamFlagTwoChannels},
                                            {7, 4, 255, 0, DmxOutputMgr::kFlagYield},
                                            {8, 5, 255, 0, 0, 0, 1, 6},
                                            {9, 0},
                                            {10, 7, 65535, 0, kParamFlagTwoChannels, 0, 0, 0, 10}});
    GenericProfile mixer = ImportedProfile("colour_mixer.VCtrl");
    struct Param {
        const char* what;
        GenericProfile* profile;
        unsigned index;
    };
    const Param params[] = {
        {"8 bits", &kinds, 4},          {"16 bits", &kinds, 5},          {"yielding", &kinds, 6},
        {"behind a speed slot", &kinds, 7}, {"on the intensity's slot", &kinds, 8}, {"the intensity", &kinds, 0},
        {"scaled by its intensity", &mixer, 4},
        {"16 bits, the low byte on a slot of its own", &kinds, 9},
    };
    struct Scrub {
        const char* what;
        std::uint16_t before, start, goal, delay, time;
        std::uint64_t elapsedMs;
        std::uint8_t hold;
    };
    // In 255ths of the parameter's range.
    const Scrub scrubs[] = {
        {"part-way into the fade", 150, 10, 200, kNoTime, 0x4000 + 100, 400, 0},
        {"behind its delay: only the start is written", 150, 30, 200, 0x4000 + 50, 0x4000 + 100, 200, 0},
        {"at the ramp's first instant", 150, 40, 220, kNoTime, 0x4000 + 100, 0, 0},
        {"down to the lower limit, past the end", 150, 90, 0, kNoTime, 0x4000 + 100, 2000, 0},
        {"held at the end", 150, 60, 120, kNoTime, 0x4000 + 100, 1000, 1},
        {"standing where it began", 150, 77, 77, kNoTime, kNoTime, 300, 0},
        {"from where it stands", 150, 150, 20, kNoTime, 0x4000 + 100, 250, 0},
        {"a fade in whole seconds", 150, 200, 10, kNoTime, 0x8000 + 2, 700, 0},
        {"an S-shaped fade", 150, 20, 180, kNoTime, 0xA000 + 150, 600, 0},
        {"at a rate", 150, 50, 250, kNoTime, 0xC000 + 40, 900, 0},
        {"timed without a time", 150, 50, 250, kNoTime, 0x0000 + 40, 100, 0},
        {"timed with a fade of nothing", 150, 60, 200, kNoTime, 0x4000 + 0, 300, 0},
        {"at a rate of nothing", 150, 60, 200, kNoTime, 0xC000 + 0, 300, 0},
        {"landing on the fade's last millisecond", 150, 10, 200, kNoTime, 0x4000 + 100, 1000, 0},
        {"one millisecond short of the end", 150, 200, 10, kNoTime, 0x4000 + 100, 999, 0},
        {"a crossing a frame in, back the way it came", 150, 200, 30, kNoTime, 0x4000 + 200, 17, 0},
    };
    std::unique_ptr<std::uint8_t[]> otherFrame{new std::uint8_t[512]()};
    std::uint8_t otherChanged = 0;
    dmxPort other{otherFrame.get(), &otherChanged};
    for (const Param& param : params) {
        auto scrubbed = Build(*param.profile, 0);
        auto stepped = Build(*param.profile, 0, 0, &other);
        LParam* p = scrubbed->mParams[param.index];
        LParam* q = stepped->mParams[param.index];
        ASSERT_NE(p, nullptr) << param.what;
        // The intensity lights the fixture, so that scaled colours show.
        if (param.index != 0) {
            scrubbed->mIntensity->SetupImmediateMove(200);
            stepped->mIntensity->SetupImmediateMove(200);
        }
        const std::uint32_t unit = p->mUpperLimit / 255u;
        for (const Scrub& c : scrubs) {
            SCOPED_TRACE(testing::Message() << param.what << ", " << c.what);
            auto in = [&](std::uint16_t v) { return static_cast<std::uint16_t>(v * unit); };
            cadence.Reset();
            SetEngineTick(17);
            p->SetupImmediateMove(in(c.before));
            q->SetupImmediateMove(in(c.before));
            changed = otherChanged = 0;
            scrubbed->mMoved = stepped->mMoved = 0;
            // Status reported, and a crossfade level the step is to drop.
            p->Hot().mStatusFlags = q->Hot().mStatusFlags = 0;
            p->Hot().mIfcbLevel = q->Hot().mIfcbLevel = 77;
            const std::uint16_t landed =
                p->SetupScrubMove(in(c.goal), c.delay, c.time, 0, in(c.start), c.elapsedMs, c.hold);
            EXPECT_EQ(landed, ScrubInSteps(*q, in(c.goal), c.delay, c.time, in(c.start), c.elapsedMs, c.hold));
            EXPECT_EQ(gCurrentTicMillisecs, 17u);
            EXPECT_EQ(std::vector<std::uint8_t>(frame_(), frame_() + 16),
                      std::vector<std::uint8_t>(otherFrame.get(), otherFrame.get() + 16));
            EXPECT_EQ(changed, otherChanged);
            EXPECT_EQ(scrubbed->mMoved, stepped->mMoved);
            const LParamHot& a = p->Hot();
            const LParamHot& b = q->Hot();
            EXPECT_EQ(a.mCurrentValue, b.mCurrentValue);
            EXPECT_EQ(a.mTarget, b.mTarget);
            EXPECT_EQ(a.mPosition, b.mPosition);
            EXPECT_EQ(a.mStep, b.mStep);
            EXPECT_EQ(a.mFadeRemaining, b.mFadeRemaining);
            EXPECT_EQ(a.mDelayRemaining, b.mDelayRemaining);
            EXPECT_EQ(a.mMoveFlags, b.mMoveFlags);
            EXPECT_EQ(a.mOutputDelta, b.mOutputDelta);
            EXPECT_EQ(a.mStatusFlags, b.mStatusFlags);
            EXPECT_EQ(a.mIfcbLevel, b.mIfcbLevel);
            EXPECT_EQ(a.mDirectionUp, b.mDirectionUp);
            // And the frames after it go on alike.
            for (int i = 0; i < 12; ++i) {
                cadence.Next();
                scrubbed->TicService();
                scrubbed->DoOutputs();
                stepped->TicService();
                stepped->DoOutputs();
            }
            EXPECT_EQ(std::vector<std::uint8_t>(frame_(), frame_() + 16),
                      std::vector<std::uint8_t>(otherFrame.get(), otherFrame.get() + 16));
        }
    }
}

TEST_F(DmxFixtureTest, ASettledFixtureIsOneWhoseTickChangesNothing) {
    GenericProfile profile = ImportedProfile("moving_head/moving_head.VCtrl");
    auto f = Build(profile, 30);
    struct Move {
        const char* what;
        unsigned id;
        std::uint16_t goal, delay, time;
    };
    const Move moves[] = {
        {"pan, 16 bits", 1, 40000, kNoTime, 0x4000 + 40},
        {"the intensity up", 0, 255, 0x4000 + 10, 0x4000 + 30},
        {"the intensity out, counting its dark frames", 0, 0, kNoTime, 0x4000 + 20},
        {"a colour behind a delay", 4, 20, 0x4000 + 25, kNoTime},
        {"a slot behind its speed slot", 24, 99, kNoTime, 0x4000 + 50},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        f->mMoved = 0;
        f->mParams[m.id]->DoManualMove(m.goal, m.delay, m.time, 0);
        EXPECT_EQ(f->mMoved, 1);
        int settledFrames = 0;
        for (int frame = 0; frame < 400; ++frame) {
            const bool settled = f->IsSettled();
            const std::vector<std::uint8_t> before(frame_(), frame_() + 512);
            changed = 0;
            Frames(*f, 1);
            if (!settled) continue;
            ++settledFrames;
            EXPECT_EQ(std::vector<std::uint8_t>(frame_(), frame_() + 512), before) << frame;
            EXPECT_EQ(changed, 0) << "nothing written, frame " << frame;
        }
        EXPECT_GT(settledFrames, 300) << "it comes to rest";
        EXPECT_EQ(f->mParams[m.id]->Hot().mCurrentValue, m.goal);
    }
}

TEST_F(DmxFixtureTest, StrobeOnTheIntensitySlotOwnsItAndPanWithTiltGetAFocus) {
    GenericProfile profile =
        MakeProfile(3, {{1, 0, 255, 0}, {2, 1, 255, 128}, {3, 2, 255, 64}, {13, 0, 255, 30}});
    auto f = Build(profile);
    EXPECT_FALSE(DmxFixture::IsWritable(&profile, 0));
    EXPECT_TRUE(DmxFixture::IsWritable(&profile, 3));
    EXPECT_EQ(profile.m3DType, 2);
    ASSERT_NE(f->mFocus, nullptr);
    EXPECT_EQ(f->mParams[3], f->mFocus);
    EXPECT_EQ(f->mFocus->mPan, f->mParams[1]);
    EXPECT_EQ(f->mFocus->mTilt, f->mParams[2]);
    EXPECT_EQ(f->mHighestParamId, 12);
    EXPECT_EQ(f->mIntensity, f->mParams[0]);
    EXPECT_EQ(static_cast<DmxOutputMgrInten*>(f->mIntensity->mOutputMgr)->mSharedParam, f->mParams[12]);
    // Home positions went out.
    EXPECT_EQ(frame[0], 30);
    EXPECT_EQ(frame[1], 128);
    EXPECT_EQ(frame[2], 64);
    EXPECT_EQ(changed, 1);
    // Yielding later records let the earlier ones keep writing.
    GenericProfile yielding = MakeProfile(1, {{1, 0}, {13, 0, 255, 0, kParamFlagPriority}});
    EXPECT_TRUE(DmxFixture::IsWritable(&yielding, 0));
}

TEST_F(DmxFixtureTest, AFixtureMayEndOnTheLastSlotButNotRunPastIt) {
    GenericProfile profile = ImportedProfile("moving_head/moving_head.VCtrl");
    const unsigned n = profile.mChannelCount;
    ASSERT_GT(n, 1u);
    const struct {
        unsigned base; // 0-based first slot
        bool refused;
    } rows[] = {{512 - n, false}, {513 - n, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.base + 1);
        auto f = Build(profile, static_cast<std::uint16_t>(row.base));
        EXPECT_EQ(f->IsRefused(), row.refused);
        if (f->mParams[0]) f->mParams[0]->DoManualMove(255, kNoTime, kNoTime, 0);
        Frames(*f, 2);
        const bool lit = std::any_of(frame_() + row.base, frame_() + 512, [](std::uint8_t v) { return v != 0; });
        EXPECT_EQ(lit, !row.refused);
        std::memset(frame.get(), 0, 512);
    }
}

TEST_F(DmxFixtureTest, BadRecordsStopOrSkipTheReading) {
    struct Case {
        const char* name;
        GenericProfile profile;
        std::uint8_t highest;
        std::vector<unsigned> built;
        std::vector<unsigned> missing;
    };
    Case cases[] = {
        {"parameter ID 0 stops", MakeProfile(8, {{1, 0}, {6, 1}, {0, 2}, {8, 3}}), 5, {0, 5}, {7}},
        {"the 3D parameter is skipped", MakeProfile(8, {{1, 0}, {4, 1}, {8, 2}}), 7, {0, 7}, {3}},
        {"an offset past the footprint stops",
         MakeProfile(4, {{1, 0}, {6, 1}, {7, 4}, {8, 3}}),
         5,
         {0, 5},
         {6, 7}},
        {"an ID twice keeps the first", MakeProfile(4, {{1, 0}, {6, 1}, {6, 2}}), 5, {0, 5}, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = Build(c.profile);
        EXPECT_EQ(f->mHighestParamId, c.highest);
        for (unsigned id : c.built) EXPECT_NE(f->mParams[id], nullptr) << id;
        for (unsigned id : c.missing) EXPECT_EQ(f->mParams[id], nullptr) << id;
        EXPECT_EQ(f->mFocus, nullptr);
    }
}

TEST_F(DmxFixtureTest, SixteenBitRecordsFindTheirFineSlot) {
    GenericProfile profile = MakeProfile(8, {{1, -1},
                                             {12, 0, 65535, 0x1234, kParamFlagTwoChannels, 0, 0, 0, 5},
                                             {13, 2, 65535, 0xABCD, kParamFlagTwoChannels, 0, 0, 0, 6}});
    auto f = Build(profile, 100);
    // At offset 0 the low byte goes to the next slot whatever the record says.
    EXPECT_EQ(frame[100], 0x12);
    EXPECT_EQ(frame[101], 0x34);
    EXPECT_EQ(frame[105], 0);
    EXPECT_EQ(frame[102], 0xAB);
    EXPECT_EQ(frame[106], 0xCD);
    EXPECT_EQ(frame[103], 0);
}

TEST_F(DmxFixtureTest, RecordsSharingASpeedSlotFormOneRing) {
    GenericProfile profile = MakeProfile(
        8, {{1, 0}, {14, 1, 255, 0, 0, 0, 1, 6}, {15, 2, 255, 0, 0, 0, 1, 6}, {16, 3, 255, 0, 0, 0, 1, 7}});
    auto f = Build(profile);
    GenOutputMgr* gobo = f->mParams[13]->mOutputMgr;
    GenOutputMgr* rotating = f->mParams[14]->mOutputMgr;
    GenOutputMgr* effect = f->mParams[15]->mOutputMgr;
    EXPECT_EQ(gobo->mNextShared, rotating);
    EXPECT_EQ(rotating->mNextShared, gobo);
    EXPECT_EQ(effect->mNextShared, effect);
    EXPECT_EQ(f->mIntensity->mOutputMgr->mNextShared, nullptr);
    EXPECT_EQ(gobo->mSpeedSlot, 6);
}

TEST_F(DmxFixtureTest, BlindFixtureBuildsButNeverWrites) {
    GenericProfile profile = MakeProfile(4, {{1, 0, 255, 200}, {6, 1, 255, 100}});
    auto f = Build(profile, 0, 1);
    ASSERT_NE(f->mParams[5], nullptr);
    EXPECT_EQ(f->mEffectSets, nullptr) << "no defaults for a blind copy";
    f->mParams[5]->SetupImmediateMove(50);
    f->DefaultPosn();
    f->ClearChannels();
    Frames(*f, 3);
    EXPECT_EQ(changed, 0);
}

TEST_F(DmxFixtureTest, ClearChannelsDarkensTheFootprintAndEndsPassThrough) {
    GenericProfile profile = MakeProfile(4, {{1, 0, 255, 255}, {6, 1, 255, 100}});
    auto f = Build(profile, 10);
    std::memset(frame.get(), 0xEE, 512);
    for (unsigned s = 9; s < 15; ++s) port.passthroughChannel(static_cast<std::uint16_t>(s), 1);
    f->ProfileIsChanging();
    Frames(*f, 2);
    EXPECT_EQ(frame[10], 0xEE) << "a changing profile freezes the fixture";
    f->ClearChannels();
    for (unsigned s = 10; s < 14; ++s) {
        EXPECT_EQ(frame[s], 0) << s;
        EXPECT_FALSE(port.IsPassthrough(s)) << s;
    }
    EXPECT_EQ(frame[9], 0xEE);
    EXPECT_EQ(frame[14], 0xEE);
    EXPECT_TRUE(port.IsPassthrough(9));
    EXPECT_TRUE(port.IsPassthrough(14));
    EXPECT_EQ(f->mIntensity->Hot().mCurrentValue, 0);
}

TEST_F(DmxFixtureTest, ResetScriptRunsOneStepPerOutputCall) {
    GenericProfile profile = MakeProfile(4, {{1, 0, 255, 9}});
    const std::uint16_t steps[] = {0x0105, 0x4003, 0x0200, 0xFFFF};
    profile.mScripts[GenericProfile::kReset] = {4, steps};
    auto f = Build(profile, 20);
    frame[20] = 0;
    f->DoResetCmd(1);
    EXPECT_EQ(f->mScriptId, DmxFixture::kResetScript);
    f->DoOutputs();
    EXPECT_EQ(frame[20], 9) << "home positions first";
    EXPECT_EQ(frame[21], 5);
    frame[22] = 0xEE;
    f->DoOutputs(); // the wait step
    f->DoOutputs();
    f->DoOutputs();
    EXPECT_EQ(frame[22], 0xEE) << "two calls pass while the wait runs";
    f->DoOutputs();
    EXPECT_EQ(frame[22], 0);
    frame[20] = 0;
    f->DoOutputs();
    EXPECT_EQ(frame[20], 9) << "home positions again at the end";
    EXPECT_EQ(f->mScriptId, DmxFixture::kNoScript);
}

TEST_F(DmxFixtureTest, ScriptsThatChangeOrRunLongAreAborted) {
    GenericProfile profile = MakeProfile(4, {{1, 0}});
    std::vector<std::uint16_t> longScript(300, 0x0101);
    profile.mScripts[GenericProfile::kStart] = {300, longScript.data()};
    const std::uint16_t douse[] = {0x0102, 0xFFFF};
    profile.mScripts[GenericProfile::kDouse] = {2, douse};
    auto f = Build(profile);
    ZKHeader arc{36, 1, 9001, 0, 0};
    f->DoArcBulbCtrl(&arc);
    EXPECT_EQ(f->mScriptId, DmxFixture::kNoScript) << "a length that does not fit its byte never runs";
    arc.msgSubID = 0;
    f->DoArcBulbCtrl(&arc);
    EXPECT_EQ(f->mScriptId, DmxFixture::kDouseScript);
    profile.mScripts[GenericProfile::kDouse].mSteps = nullptr;
    f->DoOutputs();
    EXPECT_EQ(f->mScriptId, DmxFixture::kNoScript);
    EXPECT_EQ(frame[1], 0);
}

TEST_F(DmxFixtureTest, AFootprintPastTheUniverseIsRefusedWhole) {
    GenericProfile profile = MakeProfile(20, {{1, 0, 255, 255}, {6, 19, 255, 100}, {8, 10, 255, 50}});
    std::memset(frame.get(), 0xEE, 512);
    auto f = Build(profile, 505);
    EXPECT_TRUE(f->IsRefused());
    EXPECT_EQ(f->mIntensity, nullptr);
    for (LParam* p : f->mParams) EXPECT_EQ(p, nullptr);
    f->DefaultPosn();
    f->ForceOutput();
    f->ClearChannels();
    f->DoResetCmd(1);
    Frames(*f, 5);
    EXPECT_EQ(changed, 0);
    for (unsigned s = 0; s < 512; ++s) ASSERT_EQ(frame[s], 0xEE) << s;

    // The same footprint ending on the last slot fits.
    auto fits = Build(profile, 492);
    EXPECT_FALSE(fits->IsRefused());
    EXPECT_EQ(frame[511], 100);
    EXPECT_EQ(frame[492], 255);
}

// The refusal's line is what the operator reads in the application log: it
// names the fixture as the fixture model calls it, or its profile's number
// when it has no name, and never carries an unexpanded marker.
TEST_F(DmxFixtureTest, TheRefusalSaysWhichFixtureDoesNotFit) {
    GenericProfile profile = MakeProfile(20, {{1, 0, 255, 255}});
    struct Case {
        const char* name;
        bool separateIntensity;
        const char* line;
    } cases[] = {
        {"Demo Layer 1", false,
         "generic fixture 'Demo Layer 1' at DMX slot 506 with 20 channels does not fit the universe"},
        {nullptr, false, "generic fixture of profile 77 at DMX slot 506 with 20 channels does not fit the universe"},
        {"", false, "generic fixture of profile 77 at DMX slot 506 with 20 channels does not fit the universe"},
        {"Demo Layer 1", true,
         "generic fixture 'Demo Layer 1' has its intensity at DMX slot 513, outside the universe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SGenFixtureInfo info;
        info.mProfile = &profile;
        info.mBaseSlot = c.separateIntensity ? 0 : 505;
        info.mPort = &port;
        info.mIntensityPort = &port;
        info.mSeparateIntensity = c.separateIntensity;
        info.mIntensitySlot = 512;
        info.mName = c.name;
        std::unique_ptr<DmxFixture> f;
        const std::vector<std::string> lines =
            CapturedLogLines([&] { f = std::make_unique<DmxFixture>(info, 0); });
        EXPECT_TRUE(f->IsRefused());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
    }
}

TEST_F(DmxFixtureTest, AFootprintBeyond255ChannelsStaysWhole) {
    GenericProfile profile = MakeProfile(300, {{1, 0, 255, 255}, {6, 44, 255, 0}, {7, 127, 255, 7}});
    std::memset(frame.get(), 0xEE, 512);
    auto f = Build(profile, 100);
    EXPECT_EQ(f->mFootprint, 300);
    EXPECT_EQ(frame[100], 255);
    EXPECT_EQ(frame[227], 7);
    for (unsigned s = 101; s < 400; ++s) {
        if (s == 227) continue;
        ASSERT_EQ(frame[s], 0) << s;
    }
    EXPECT_EQ(frame[99], 0xEE);
    EXPECT_EQ(frame[400], 0xEE);
}

TEST_F(DmxFixtureTest, SeparateIntensityWritesItsOwnPort) {
    std::unique_ptr<std::uint8_t[]> other{new std::uint8_t[512]()};
    std::uint8_t otherChanged = 0;
    dmxPort otherPort(other.get(), &otherChanged);
    GenericProfile profile = MakeProfile(2, {{1, 0, 255, 0}, {6, 1, 255, 90}});
    SGenFixtureInfo info;
    info.mProfile = &profile;
    info.mBaseSlot = 40;
    info.mPort = &port;
    info.mSeparateIntensity = 1;
    info.mIntensitySlot = 7;
    info.mIntensityPort = &otherPort;
    DmxFixture f(info, 0);
    f.mIntensity->DoManualMove(200, kNoTime, kNoTime, 0);
    EXPECT_EQ(other[7], 200);
    EXPECT_EQ(frame[40], 0);
    EXPECT_EQ(frame[41], 90);
    // A separate intensity slot outside its universe refuses the fixture.
    info.mIntensitySlot = 512;
    DmxFixture refused(info, 0);
    EXPECT_TRUE(refused.IsRefused());
}

TEST_F(DmxFixtureTest, TimingControlRecordsRunTheirSpeedAsADynamic) {
    GenericProfile profile = MakeProfile(4, {{1, 0},
                                             {28, 1, 255, 40, 0, kMoreDataDynamic},
                                             {29, 2, 255, 60, 0, kMoreDataDynamic | kMoreDataDoNotBreak}});
    profile.mParams[1].mDynamicFlags = 0x04;
    profile.mParams[1].mDynamicHomeVal = 300;
    profile.mParams[2].mDynamicFlags = 0x04;
    profile.mParams[2].mDynamicHomeVal = 500;
    auto f = Build(profile);
    const DynamicState& d = f->mParams[27]->Hot().mCurSlot->mDynamic;
    EXPECT_EQ(d.mKind, DynamicState::kTimingControl);
    EXPECT_EQ(d.mRate, 300);
    EXPECT_EQ(f->mParams[27]->mDynamicsAllowed, 0);
    // A timing control writes its slot only when its record says so.
    EXPECT_EQ(frame[1], 0);
    EXPECT_EQ(frame[2], 60);
    // And it survives a stop.
    f->mParams[27]->StopDynamic(0);
    EXPECT_EQ(d.mKind, DynamicState::kTimingControl);
}

TEST_F(DmxFixtureTest, EveryParameterStepsEachFrameAndLandsOnTime) {
    GenericProfile profile = MakeProfile(12, {{1, 0, 255, 0, 0, kMoreData16BitIntensity},
                                              {2, 2, 65535, 0, kParamFlagTwoChannels, 0, 0, 0, 10},
                                              {3, 3, 65535, 0, kParamFlagTwoChannels, 0, 0, 0, 11},
                                              {6, 5, 255, 0, kParamFlagReverse},
                                              {12, 6, 200, 0},
                                              {14, 7, 255, 0, 0, 0, 1, 8}});
    auto f = Build(profile);
    for (unsigned id : {0u, 1u, 2u, 5u, 11u, 13u})
        f->mParams[id]->DoManualMove(f->mParams[id]->mUpperLimit, kNoTime, 0x4064, 0);
    Frames(*f, 3);
    EXPECT_GT(frame[0], 0);
    EXPECT_LT(frame[0], 0xFF);
    EXPECT_EQ(frame[7], 255) << "a speed-slot parameter goes straight to its commanded position";
    EXPECT_EQ(frame[8], 5);
    Frames(*f, 57);
    EXPECT_EQ(frame[0], 0xFF);
    EXPECT_EQ(frame[1], 0x00);
    EXPECT_EQ(frame[2], 0xFF);
    EXPECT_EQ(frame[10], 0xFF);
    EXPECT_EQ(frame[3], 0xFF);
    EXPECT_EQ(frame[11], 0xFF);
    EXPECT_EQ(frame[5], 255) << "the parameter's own value is not inverted on output";
    EXPECT_EQ(frame[6], 200);
    for (unsigned id : {0u, 1u, 2u, 5u, 11u})
        EXPECT_EQ(f->mParams[id]->Hot().mCurrentValue, f->mParams[id]->mUpperLimit) << id;
}

TEST_F(DmxFixtureTest, ReconfigureSwapsPanAndTiltSlots) {
    GenericProfile profile = MakeProfile(3, {{1, 0}, {2, 1, 255, 10}, {3, 2, 255, 20}});
    auto f = Build(profile);
    f->Reconfigure(0, 1, 1, 9);
    EXPECT_EQ(f->mLogChannel, 9);
    EXPECT_EQ(f->mSwap, 1);
    EXPECT_EQ(f->mFocus->mSwapPanTilt, 1);
    EXPECT_EQ(f->mParams[1]->mParamFlags & kParamFlagReverse, kParamFlagReverse);
    f->ForceOutput();
    EXPECT_EQ(frame[1], 20);
    EXPECT_EQ(frame[2], 10);
}

// ---- The tick's lanes ----

// Every kind of manager a parameter from identifier 4 on may have: two
// plain 8-bit ones (one yielding but told to ignore dynamics), a 16-bit one
// on the next slot and one whose fine slot lies elsewhere; a yielding 8-bit
// one and one behind a speed slot, which are not plain.
GenericProfile LaneProfile() {
    return MakeProfile(12, {{1, 0},
                            {5, 1},
                            {6, 2, 65535, 0, kParamFlagTwoChannels},
                            {7, 4, 65535, 0, kParamFlagTwoChannels, 0, 0, 0, 9},
                            {8, 5, 255, 0, kParamFlagPriority, DmxOutputMgr::kMoreIgnoreDynamic},
                            {9, 6, 255, 0, kParamFlagPriority},
                            {10, 7, 255, 0, 0, 0, 1, 8}});
}
constexpr unsigned kLaneIds[] = {4, 5, 6, 7, 8, 9};

// The same kinds of managers on the same identifiers, with the lanes that
// are not plain among the plain ones: the first and the third, before the
// lane where a tick asks for their managers, then plain lanes to the end.
GenericProfile InterleavedLaneProfile() {
    return MakeProfile(12, {{1, 0},
                            {5, 6, 255, 0, kParamFlagPriority},
                            {6, 1},
                            {7, 7, 255, 0, 0, 0, 1, 8},
                            {8, 2, 65535, 0, kParamFlagTwoChannels},
                            {9, 5, 255, 0, kParamFlagPriority, DmxOutputMgr::kMoreIgnoreDynamic},
                            {10, 4, 65535, 0, kParamFlagTwoChannels, 0, 0, 0, 9}});
}

// Two fixtures built alike on universes of their own: the first ticks as
// the play thread does, the twin through the full step of every parameter.
class LaneTwinTest : public DmxFixtureTest {
protected:
    std::unique_ptr<DmxFixture> BuildOn(GenericProfile& profile, dmxPort& on, std::uint16_t base = 0) {
        SGenFixtureInfo info;
        info.mProfile = &profile;
        info.mBaseSlot = base;
        info.mPort = &on;
        info.mIntensityPort = &on;
        return std::unique_ptr<DmxFixture>(new DmxFixture(info, 0));
    }
    void Tick(DmxFixture& lanes, DmxFixture& full) {
        cadence.Next();
        lanes.TicService();
        full.Generic::TicService();
    }
    // Every field a step leaves, and every byte of the two universes.
    void ExpectAlike(const DmxFixture& a, const DmxFixture& b, const std::string& when) {
        ASSERT_EQ(std::memcmp(frame.get(), twinFrame.get(), 512), 0) << when;
        EXPECT_EQ(changed, twinChanged) << when;
        // The first answers from its lanes' goal copies, the twin, whose
        // lanes never hold one, from its parameters.
        EXPECT_EQ(a.IsSettled(), b.IsSettled()) << when;
        for (unsigned id : kLaneIds) {
            const LParam& p = *a.mParams[id];
            const LParam& q = *b.mParams[id];
            const auto fields = [](const LParam& x) {
                return std::vector<std::int64_t>{
                    x.Hot().mCurrentValue,  x.Hot().mPosition,       x.Hot().mTarget,
                    x.Hot().mFadeRemaining, x.Hot().mDelayRemaining, x.Hot().mMoveFlags,
                    x.Hot().mOutputDelta,   x.Hot().mStatusFlags,    x.Hot().mIfcbLevel,
                    x.Hot().mIfcbActive,    x.mIfcbLastValue};
            };
            EXPECT_EQ(fields(p), fields(q)) << when << ", parameter " << id;
        }
    }

    std::unique_ptr<std::uint8_t[]> twinFrame{new std::uint8_t[512]()};
    std::uint8_t twinChanged = 0;
    dmxPort twinPort{twinFrame.get(), &twinChanged};
};

TEST_F(LaneTwinTest, TheLanesKnowTheirSlotsAndWhichParametersArePlain) {
    GenericProfile profile = LaneProfile();
    auto f = Build(profile, 40);
    struct Expect {
        unsigned id;
        bool plain;
        std::uint16_t coarse, fine;
        bool wide;
    };
    const Expect expected[] = {{4, true, 41, 0, false},  {5, true, 42, 43, true},  {6, true, 44, 49, true},
                               {7, true, 45, 0, false},  {8, false, 0, 0, false},  {9, false, 0, 0, false}};
    ASSERT_EQ(f->LaneCount(), std::size(expected));
    for (std::size_t i = 0; i < f->LaneCount(); ++i) {
        const DmxFixture::ParamLane& lane = f->Lanes()[i];
        const Expect& e = expected[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(&lane.mHot, &f->mParams[e.id]->Hot()) << "in the order the tick walks them";
        EXPECT_EQ(lane.mPlain != 0, e.plain);
        if (!e.plain) continue;
        EXPECT_EQ(lane.mCoarseSlot, e.coarse);
        EXPECT_EQ(lane.mWide != 0, e.wide);
        if (e.wide) {
            EXPECT_EQ(lane.mFineSlot, e.fine);
        }
    }
    // A blind fixture writes nothing, so none of its parameters is plain.
    auto blind = Build(profile, 40, 1);
    for (std::size_t i = 0; i < blind->LaneCount(); ++i) EXPECT_EQ(blind->Lanes()[i].mPlain, 0) << i;
}

// A twin test's script: what is done to both twins before the tick of a
// given frame, and a table of such scripts, each named for its trace.
template <class Target>
struct TwinEvent {
    int frame;
    void (*action)(Target&);
};
template <class Target>
struct TwinScenario {
    const char* what;
    std::vector<TwinEvent<Target>> events;
};

TEST_F(LaneTwinTest, APlainLaneStepsAsTheFullStepDoesThroughEveryChange) {
    using Event = TwinEvent<LParam>;
    using Scenario = TwinScenario<LParam>;
    const auto rampUp = [](LParam& p) { p.DoManualMove(p.mUpperLimit, kNoTime, 0x4000 + 100, 0); };
    // A move in a slot of submaster 3's, as its fader's rate and freeze
    // commands find it.
    const auto ownedBy3 = [](LParam& p) {
        p.SetupSubmasterMove(250, kNoTime, 0x4000 + 120, SubInfo{3, 0});
        p.Hot().mCurSlot->mValueSub.mSubmaster = 3;
    };
    const Scenario scenarios[] = {
        {"up, then turned back down half-way",
         {{0, rampUp}, {30, [](LParam& p) { p.DoManualMove(10, kNoTime, 0x4000 + 50, 0); }}}},
        {"ended half-way by an immediate move",
         {{0, rampUp}, {20, [](LParam& p) { p.SetupImmediateMove(77); }}}},
        {"taken over by a rock half-way, which then stops",
         {{0, rampUp},
          {25,
           [](LParam& p) {
               DynamicState& d = p.Hot().mCurSlot->mDynamic;
               d.mKind = DynamicState::kRock;
               d.mBaseRate = d.mRate = 1000;
               d.mBaseSize = d.mSize = 40;
               p.DoManualMove(128, kNoTime, 0x4000 + 60, 0);
           }},
          {70, [](LParam& p) { p.StopDynamic(0); }}}},
        {"given a speed dynamic half-way, which holds most slots",
         {{0, rampUp},
          {20,
           [](LParam& p) {
               DynamicState& d = p.Hot().mCurSlot->mDynamic;
               d.mKind = DynamicState::kSpeed;
               d.mBaseRate = d.mRate = 500;
               p.DoManualMove(60, kNoTime, 0x4000 + 60, 0);
           }}}},
        {"frozen half-way, then let go",
         {{0, rampUp},
          {15, [](LParam& p) { p.Hot().mMoveFlags |= LParam::kMoveFrozen; }},
          {40, [](LParam& p) { p.Hot().mMoveFlags &= ~LParam::kMoveFrozen; }}}},
        {"behind a delay, on an S-curve, then at a rate",
         {{0, [](LParam& p) { p.DoManualMove(200, 0x4000 + 20, 0x8000 | 0x2000 | 80, 0); }},
          {60, [](LParam& p) { p.DoManualMove(3, kNoTime, 0xC000 | 40, 0); }}}},
        {"highlighted half-way",
         {{0, rampUp}, {10, [](LParam& p) { p.DoManualMove(200, kNoTime, kNoTime, 1); }}}},
        // Nothing to move, but the fade's time runs all the same. Only the
        // first, plain, lane is sent, so that the fixture's answer to
        // whether it is settled is that lane's.
        {"sent with a fade to the value it stands on",
         {{0, [](LParam& p) { p.SetupImmediateMove(40); }},
          {5,
           [](LParam& p) {
               if (p.mParamId == kLaneIds[0]) p.DoManualMove(40, kNoTime, 0x4000 + 100, 0);
           }}}},
        {"the same move again half-way, then one that lands at once",
         {{0, rampUp}, {12, rampUp}, {50, [](LParam& p) { p.DoManualMove(5, kNoTime, 0x4000 + 1, 0); }}}},
        // A sneak writes its level into the slot in use and starts no move:
        // the fade runs on towards the new goal.
        {"given a new goal by a sneak half-way, in the same slot",
         {{0, rampUp},
          {25,
           [](LParam& p) {
               MoveSubCmd sneak;
               sneak.mFlags = MoveSubCmd::kAbsolute;
               sneak.mAbsLevel = 30;
               p.DoSneakParm(&sneak);
           }}}},
        {"handed to a submaster's slot half-way, then back to its own",
         {{0, rampUp},
          {20,
           [](LParam& p) {
               p.SetupSubmasterMove(20, kNoTime, 0x4000 + 50, SubInfo{3, 0});
           }},
          {55, [](LParam& p) { p.SetupSubmasterMove(200, kNoTime, 0x4000 + 40, SubInfo{}); }}}},
        // The submaster's rate changes the fade left and the step of a move
        // under way, and a rate of nought holds it where it is.
        {"slowed, stopped and sped up again by its submaster's rate",
         {{0, ownedBy3},
          {20, [](LParam& p) { p.UpdateSubmasterRate(3, 512); }},
          {45, [](LParam& p) { p.UpdateSubmasterRate(3, 0); }},
          {60, [](LParam& p) { p.UpdateSubmasterRate(3, 3072); }}}},
        {"frozen by its submaster half-way, then let go",
         {{0, ownedBy3},
          {25, [](LParam& p) { p.FreezeSubmaster(3, 1); }},
          {50, [](LParam& p) { p.FreezeSubmaster(3, 0); }}}},
        // A keyframe crossing starts every ramp again from where it stands,
        // stepped over the time since the keyframe; a scrub may start one
        // alone, the other lanes ramping on.
        {"ramped on from where it stands by a crossing, then one lane alone by a scrub",
         {{0, rampUp},
          {30,
           [](LParam& p) { p.SetupScrubMove(20, kNoTime, 0x4000 + 90, 0, p.Hot().mCurrentValue, 16, 0); }},
          {70,
           [](LParam& p) {
               if (p.mParamId == kLaneIds[1]) p.SetupScrubMove(240, kNoTime, 0x4000 + 40, 0, 90, 250, 0);
           }}}},
        // A crossing sets a held value down where its keyframe holds it,
        // then ramps on from there at the next one.
        {"set down by a crossing's jump half-way, one lane given a new goal, then ramped on",
         {{0, rampUp},
          {30, [](LParam& p) { p.SetupPlainJump(p.mParamId == kLaneIds[0] ? 200 : p.Hot().mCurrentValue); }},
          {60,
           [](LParam& p) { p.SetupScrubMove(20, kNoTime, 0x4000 + 90, 0, p.Hot().mCurrentValue, 16, 0); }}}},
        // A move of one parameter in the slot it ramps in, the others
        // ramping on with their copies.
        {"given a new goal in its own slot, one lane alone, the others ramping on",
         {{0, rampUp},
          {35,
           [](LParam& p) {
               if (p.mParamId == kLaneIds[0]) p.SetupSubmasterMove(30, kNoTime, 0x4000 + 50, SubInfo{});
           }}}},
    };
    // Which lanes are plain, in the order the tick walks them.
    struct Rig {
        const char* what;
        GenericProfile profile;
        std::vector<int> plain;
    };
    Rig rigs[] = {{"lanes that are not plain last", LaneProfile(), {1, 1, 1, 1, 0, 0}},
                  {"lanes that are not plain among the plain ones", InterleavedLaneProfile(), {0, 1, 0, 1, 1, 1}}};
    for (Rig& rig : rigs) {
        SCOPED_TRACE(rig.what);
        GenericProfile& profile = rig.profile;
        for (const Scenario& s : scenarios) {
            SCOPED_TRACE(s.what);
            std::memset(frame.get(), 0, 512);
            std::memset(twinFrame.get(), 0, 512);
            auto a = BuildOn(profile, port);
            auto b = BuildOn(profile, twinPort);
            std::vector<int> plain;
            for (std::size_t i = 0; i < a->LaneCount(); ++i) plain.push_back(a->Lanes()[i].mPlain);
            ASSERT_EQ(plain, rig.plain);
            for (int n = 0; n < 160; ++n) {
                for (const Event& e : s.events)
                    if (e.frame == n)
                        for (unsigned id : kLaneIds) {
                            e.action(*a->mParams[id]);
                            e.action(*b->mParams[id]);
                        }
                changed = twinChanged = 0;
                Tick(*a, *b);
                ExpectAlike(*a, *b, "frame " + std::to_string(n));
                if (HasFatalFailure()) return;
            }
        }
    }
}

// A crossing's jump writes a plain lane's slots itself: they hold what the
// parameter's manager writes for the value, and nothing else moved.
TEST_F(LaneTwinTest, APlainJumpWritesWhatTheManagerWrites) {
    for (GenericProfile profile : {LaneProfile(), InterleavedLaneProfile()}) {
        std::memset(frame.get(), 0, 512);
        auto a = BuildOn(profile, port);
        for (unsigned id : kLaneIds) a->mParams[id]->DoManualMove(90, kNoTime, 0x4000 + 50, 0);
        Frames(*a, 10);
        for (unsigned id : kLaneIds) {
            SCOPED_TRACE("parameter " + std::to_string(id));
            LParam& p = *a->mParams[id];
            const std::uint16_t goal = p.mUpperLimit > 255 ? 0xA1B2 : 0xC3;
            ASSERT_TRUE(p.SetupPlainJump(goal));
            ASSERT_EQ(p.Hot().mCurrentValue, goal);
            std::array<std::uint8_t, 512> jumped;
            std::memcpy(jumped.data(), frame.get(), 512);
            p.mOutputMgr->DoOutput();
            EXPECT_EQ(std::memcmp(jumped.data(), frame.get(), 512), 0);
        }
    }
}

TEST_F(LaneTwinTest, APlainLaneFollowsACrossfadeThatStartsAndEndsUnderIt) {
    GenericProfile profile = LaneProfile();
    auto a = BuildOn(profile, port);
    auto b = BuildOn(profile, twinPort);
    for (unsigned id : kLaneIds) {
        a->mParams[id]->DoManualMove(180, kNoTime, 0x4000 + 100, 0);
        b->mParams[id]->DoManualMove(180, kNoTime, 0x4000 + 100, 0);
    }
    Submaster* sub = FindSubmaster(3);
    ASSERT_NE(sub, nullptr);
    for (int n = 0; n < 90; ++n) {
        // The parameters' dynamics belong to a submaster that crossfades
        // for a while.
        const bool crossfading = n >= 10 && n < 40;
        Submaster::sIFCBsubs = crossfading ? 1u : 0u;
        sub->mCrossfade = crossfading ? 1 : 0;
        if (n == 10)
            for (DmxFixture* f : {a.get(), b.get()})
                for (unsigned id : kLaneIds) f->mParams[id]->Hot().mCurSlot->mDynamicSub.mSubmaster = 3;
        Tick(*a, *b);
        ExpectAlike(*a, *b, "frame " + std::to_string(n));
        if (HasFatalFailure()) return;
    }
}

TEST_F(LaneTwinTest, ABlindCopyTakesTheLanesValuesIntoItsOwnAndLeavesTheLiveOnesAlone) {
    GenericProfile profile = LaneProfile();
    auto live = BuildOn(profile, port);
    auto twin = BuildOn(profile, twinPort);
    for (DmxFixture* f : {live.get(), twin.get()})
        for (unsigned id : kLaneIds) f->mParams[id]->DoManualMove(240, kNoTime, 0x4000 + 120, 0);
    for (int n = 0; n < 30; ++n) {
        cadence.Next();
        live->TicService();
        twin->TicService();
    }
    auto blind = Build(profile, 0, 1);
    blind->InitBlind(live.get());
    for (std::size_t i = 0; i < live->LaneCount(); ++i) {
        const LParam& b = *blind->mParams[kLaneIds[i]];
        const LParam& l = *live->mParams[kLaneIds[i]];
        SCOPED_TRACE(kLaneIds[i]);
        EXPECT_EQ(&b.Hot(), &blind->Lanes()[i].mHot) << "in the blind fixture's own lane";
        EXPECT_EQ(b.Hot().mCurrentValue, l.Hot().mCurrentValue);
        EXPECT_EQ(b.Hot().mPosition, l.Hot().mPosition);
        EXPECT_EQ(b.Hot().mFadeRemaining, l.Hot().mFadeRemaining);
        EXPECT_EQ(b.Hot().mMoveFlags, l.Hot().mMoveFlags);
        EXPECT_EQ(b.Hot().mCurSlot, &b.mSlots.Peek(0)) << "its own slot, not the live one's";
    }
    // An edit in blind moves the copy alone: the live fixture goes on as
    // its twin, which was never copied.
    for (unsigned id : kLaneIds) {
        blind->mParams[id]->SetupImmediateMove(3);
        blind->mParams[id]->DoManualMove(90, kNoTime, 0x4000 + 10, 0);
    }
    for (int n = 0; n < 90; ++n) {
        changed = twinChanged = 0;
        cadence.Next();
        live->TicService();
        twin->TicService();
        blind->TicService();
        ExpectAlike(*live, *twin, "frame " + std::to_string(n));
        if (HasFatalFailure()) return;
    }
    for (unsigned id : kLaneIds) EXPECT_EQ(blind->mParams[id]->Hot().mCurrentValue, 90) << id;
}

// A step that leaves a value where it was writes nothing, as the full step
// writes nothing: whatever another writer put into the slots meanwhile (a
// pass-through, a cleared footprint) stays there until the value moves.
TEST_F(LaneTwinTest, ALaneWhoseValueStaysLeavesItsSlotsAsAnotherWriterLeftThem) {
    GenericProfile profile = LaneProfile();
    auto a = BuildOn(profile, port);
    auto b = BuildOn(profile, twinPort);
    // All but the first lane land soon; the first ramps on throughout.
    for (DmxFixture* f : {a.get(), b.get()})
        for (unsigned id : kLaneIds)
            f->mParams[id]->DoManualMove(id == kLaneIds[0] ? 250 : 90, kNoTime,
                                         id == kLaneIds[0] ? 0x4000 + 200 : 0x4000 + 10, 0);
    constexpr std::uint8_t kOther = 0x55;
    // The first lane's slot, then those of the two wide lanes (one with its
    // fine slot beside, one elsewhere) and of the second narrow one.
    const unsigned written[] = {1, 2, 3, 4, 9, 5};
    for (int n = 0; n < 80; ++n) {
        if (n == 40) {
            for (unsigned id : {5u, 6u, 7u}) ASSERT_EQ(a->mParams[id]->Hot().mCurrentValue, 90) << id;
            for (dmxPort* on : {&port, &twinPort})
                for (unsigned slot : written) on->WriteSlot(slot, kOther);
        }
        changed = twinChanged = 0;
        Tick(*a, *b);
        ExpectAlike(*a, *b, "frame " + std::to_string(n));
        if (HasFatalFailure()) return;
    }
    EXPECT_NE(frame[1], kOther) << "the lane still ramping writes on";
    for (unsigned slot : written) {
        if (slot != 1) {
            EXPECT_EQ(frame[slot], kOther) << slot;
        }
    }
}

// A slot outside the universe is never written: the parameter takes the
// full step, whose manager drops and counts the write.
TEST_F(LaneTwinTest, ALaneWhoseSlotLiesPastTheUniverseIsNotPlain) {
    GenericProfile profile = MakeProfile(12, {{1, 0}, {5, 1}, {6, 2, 65535, 0, kParamFlagTwoChannels, 0, 0, 0, 20}});
    auto a = BuildOn(profile, port, 500);
    auto b = BuildOn(profile, twinPort, 500);
    ASSERT_FALSE(a->IsRefused());
    ASSERT_EQ(a->LaneCount(), 2u);
    EXPECT_EQ(a->Lanes()[0].mPlain, 1);
    EXPECT_EQ(a->Lanes()[1].mPlain, 0) << "its fine slot is 520";
    for (DmxFixture* f : {a.get(), b.get()}) {
        f->mParams[4]->DoManualMove(200, kNoTime, 0x4000 + 30, 0);
        f->mParams[5]->DoManualMove(40000, kNoTime, 0x4000 + 30, 0);
    }
    const std::uint32_t droppedBefore = port.DroppedWrites();
    for (int n = 0; n < 40; ++n) {
        Tick(*a, *b);
        SCOPED_TRACE(n);
        ASSERT_EQ(std::memcmp(frame.get(), twinFrame.get(), 512), 0);
        ASSERT_EQ(port.DroppedWrites(), twinPort.DroppedWrites());
        for (unsigned id : {4u, 5u})
            ASSERT_EQ(a->mParams[id]->Hot().mCurrentValue, b->mParams[id]->Hot().mCurrentValue) << id;
    }
    EXPECT_GT(port.DroppedWrites(), droppedBefore);
    EXPECT_EQ(frame[501], 200);
    EXPECT_EQ(frame[502], 40000 >> 8);
}

// A port without an output frame drops every write and counts it, the
// lanes' writes as the managers' own.
TEST_F(LaneTwinTest, AFixtureOnAPortWithoutAFrameCountsEveryDroppedWrite) {
    GenericProfile profile = LaneProfile();
    dmxPort frameless{nullptr, &changed};
    dmxPort twinFrameless{nullptr, &twinChanged};
    auto a = BuildOn(profile, frameless);
    auto b = BuildOn(profile, twinFrameless);
    for (DmxFixture* f : {a.get(), b.get()})
        for (unsigned id : kLaneIds) f->mParams[id]->DoManualMove(200, kNoTime, 0x4000 + 50, 0);
    for (int n = 0; n < 40; ++n) {
        Tick(*a, *b);
        ExpectAlike(*a, *b, "frame " + std::to_string(n));
        ASSERT_EQ(frameless.DroppedWrites(), twinFrameless.DroppedWrites()) << n;
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(frameless.DroppedWrites(), 40u);
}

TEST_F(LaneTwinTest, ARepatchedFixtureWritesItsNewSlotsAndWidthsOnly) {
    // The same parameter first as an 8-bit one on slot 3, then re-patched
    // as a 16-bit one on slots 20 and 27 while it ramps.
    GenericProfile before = MakeProfile(8, {{1, 0}, {5, 3}});
    GenericProfile after = MakeProfile(10, {{1, 0}, {5, 2, 65535, 0, kParamFlagTwoChannels, 0, 0, 0, 9}});
    auto f = Build(before, 0);
    f->mParams[4]->DoManualMove(255, kNoTime, 0x4000 + 100, 0);
    Frames(*f, 30);
    const std::uint8_t left = frame[3];
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 255);
    f.reset();
    auto g = Build(after, 18);
    g->mParams[4]->DoManualMove(65535, kNoTime, 0x4000 + 100, 0);
    std::uint16_t last = 0;
    for (int n = 0; n < 70; ++n) {
        Frames(*g, 1);
        const std::uint16_t wrote = static_cast<std::uint16_t>(frame[20] << 8 | frame[27]);
        EXPECT_EQ(wrote, g->mParams[4]->Hot().mCurrentValue) << n;
        EXPECT_GE(wrote, last) << n;
        last = wrote;
    }
    EXPECT_EQ(last, 65535);
    EXPECT_EQ(frame[3], left) << "the old slot is no longer written";
    EXPECT_EQ(frame[21], 0) << "nor the slot after the new coarse one";
}

TEST_F(LaneTwinTest, AFixtureRemovedMidRampLeavesTheOthersLanesIntact) {
    GenericProfile profile = LaneProfile();
    GenericProfile other = MakeProfile(4, {{1, 0}, {5, 1, 65535, 0, kParamFlagTwoChannels}, {6, 3}});
    auto first = BuildOn(profile, port, 0);
    auto second = BuildOn(profile, port, 100);
    auto twin = BuildOn(profile, twinPort, 100);
    for (DmxFixture* f : {first.get(), second.get(), twin.get()})
        for (unsigned id : kLaneIds) f->mParams[id]->DoManualMove(250, kNoTime, 0x4000 + 150, 0);
    std::unique_ptr<DmxFixture> third;
    for (int n = 0; n < 120; ++n) {
        if (n == 40) {
            // Its memory goes back to the pools, and the next fixture built
            // may take it.
            first.reset();
            third = BuildOn(other, port, 300);
            third->mParams[4]->DoManualMove(40000, kNoTime, 0x4000 + 30, 0);
            third->mParams[5]->DoManualMove(90, kNoTime, 0x4000 + 30, 0);
        }
        cadence.Next();
        if (first) first->TicService();
        second->TicService();
        if (third) third->TicService();
        twin->Generic::TicService();
        EXPECT_EQ(std::memcmp(frame.get() + 100, twinFrame.get() + 100, 12), 0) << n;
        for (unsigned id : kLaneIds)
            EXPECT_EQ(second->mParams[id]->Hot().mCurrentValue, twin->mParams[id]->Hot().mCurrentValue)
                << n << ", " << id;
    }
    EXPECT_EQ(frame[301] << 8 | frame[302], 40000);
    EXPECT_EQ(frame[303], 90);
}

// Two fixtures built alike on universes of their own, ticked as the play
// thread ticks them: the first passes over its intensity, pan and tilt while
// they rest, the twin steps them every frame.
class LeadingRestTwinTest : public LaneTwinTest {
protected:
    void TearDown() override {
        Generic::PassOverRestingLeadingParams(true);
        LaneTwinTest::TearDown();
    }
    void TickBoth(DmxFixture& passing, DmxFixture& stepping) {
        cadence.Next();
        Generic::PassOverRestingLeadingParams(true);
        passing.TicService();
        passing.DoOutputs();
        Generic::PassOverRestingLeadingParams(false);
        stepping.TicService();
        stepping.DoOutputs();
        Generic::PassOverRestingLeadingParams(true);
    }
    void ExpectLeadingAlike(const DmxFixture& a, const DmxFixture& b, const std::string& when) {
        ASSERT_EQ(std::memcmp(frame.get(), twinFrame.get(), 512), 0) << when;
        EXPECT_EQ(changed, twinChanged) << when;
        EXPECT_EQ(a.IsSettled(), b.IsSettled()) << when;
        EXPECT_EQ(a.mIntenMoveResult, b.mIntenMoveResult) << when;
        const auto intensity = [](const DmxFixture& f) {
            return std::vector<std::int64_t>{f.mIntensity->mLastOutput, f.mIntensity->mSubMode,
                                             f.mIntensity->mHoldOff};
        };
        EXPECT_EQ(intensity(a), intensity(b)) << when;
        for (unsigned id : {0u, 1u, 2u}) {
            const auto fields = [](const LParam& x) {
                return std::vector<std::int64_t>{
                    x.Hot().mCurrentValue,  x.Hot().mPosition,       x.Hot().mTarget,
                    x.Hot().mFadeRemaining, x.Hot().mDelayRemaining, x.Hot().mMoveFlags,
                    x.Hot().mOutputDelta,   x.Hot().mStatusFlags,    x.Hot().mIfcbLevel,
                    x.Hot().mIfcbActive,    x.mLiveDynamic.mKind,    x.mLiveDynamic.mOffset};
            };
            EXPECT_EQ(fields(*a.mParams[id]), fields(*b.mParams[id])) << when << ", parameter " << id;
        }
    }
};

TEST_F(LeadingRestTwinTest, RestingIntensityPanAndTiltPassedOverTickAsTheirStepsDoThroughEveryChange) {
    using Event = TwinEvent<DmxFixture>;
    using Scenario = TwinScenario<DmxFixture>;
    // A colour that keeps ramping, so that the fixture ticks throughout.
    const auto colourRamps = [](DmxFixture& f) { f.mParams[4]->DoManualMove(200, kNoTime, 0x4000 + 250, 0); };
    // Pan in a slot of submaster 3's, as its freeze command finds it.
    const auto panOwnedBy3 = [](DmxFixture& f) {
        LParam& pan = *f.mParams[1];
        pan.SetupSubmasterMove(30000, kNoTime, 0x4000 + 30, SubInfo{3, 0});
        pan.Hot().mCurSlot->mValueSub.mSubmaster = 3;
    };
    const Scenario scenarios[] = {
        {"resting beside a ramping colour", {{0, colourRamps}}},
        {"the intensity fades in behind a delay, rests, then goes out counting its dark frames",
         {{0, colourRamps},
          {0, [](DmxFixture& f) { f.mIntensity->DoManualMove(255, 0x4000 + 10, 0x4000 + 30, 0); }},
          {90, [](DmxFixture& f) { f.mIntensity->DoManualMove(0, kNoTime, 0x4000 + 20, 0); }}}},
        {"pan and tilt land and rest, then pan is sent on again",
         {{0, colourRamps},
          {0,
           [](DmxFixture& f) {
               f.mParams[1]->DoManualMove(40000, kNoTime, 0x4000 + 40, 0);
               f.mParams[2]->DoManualMove(1000, kNoTime, 0x4000 + 60, 0);
           }},
          {120, [](DmxFixture& f) { f.mParams[1]->DoManualMove(100, kNoTime, 0x4000 + 10, 0); }}}},
        {"pan swings with a rock, which then stops",
         {{0, colourRamps},
          {20,
           [](DmxFixture& f) {
               DynamicState& d = f.mParams[1]->Hot().mCurSlot->mDynamic;
               d.mKind = DynamicState::kRock;
               d.mBaseRate = d.mRate = 1000;
               d.mBaseSize = d.mSize = 40;
               f.mParams[1]->DoManualMove(20000, kNoTime, 0x4000 + 60, 0);
           }},
          {90, [](DmxFixture& f) { f.mParams[1]->StopDynamic(0); }}}},
        // A freeze holds the parameter without a move: the fixture's
        // command has to wake the resting pan, and with nothing else moving
        // the fixture is no longer settled.
        {"a resting pan frozen and let go by its submaster",
         {{0, panOwnedBy3},
          {80, [](DmxFixture& f) { f.FreezeSubmaster(3, 1); }},
          {130, [](DmxFixture& f) { f.FreezeSubmaster(3, 0); }}}},
        // Cleared sources make the intensity write its output again at its
        // next step, without a move.
        {"a resting intensity's sources cleared",
         {{0, colourRamps},
          {0, [](DmxFixture& f) { f.mIntensity->SetupImmediateMove(120); }},
          {60, [](DmxFixture& f) { f.ClearSourceInfo(); }}}},
        {"the grand master moved under a resting intensity",
         {{0, colourRamps},
          {0, [](DmxFixture& f) { f.mIntensity->SetupImmediateMove(200); }},
          {50,
           [](DmxFixture& f) {
               Console::mGrandmaster[1] = 90;
               f.AdjustGrandmaster(1, 0);
           }}}},
        // A crossfade starts without a move of any parameter, and steps
        // every one of them while it lasts.
        {"a crossfade starts and ends over them",
         {{0, colourRamps},
          {0, [](DmxFixture& f) { f.mIntensity->SetupImmediateMove(150); }},
          {40,
           [](DmxFixture& f) {
               Submaster::sIFCBsubs = 1;
               FindSubmaster(3)->mCrossfade = 1;
               for (unsigned id : {0u, 1u, 2u}) f.mParams[id]->Hot().mCurSlot->mDynamicSub.mSubmaster = 3;
           }},
          {70,
           [](DmxFixture&) {
               Submaster::sIFCBsubs = 0;
               FindSubmaster(3)->mCrossfade = 0;
           }}}},
    };
    // The console's grand master is the engine's, shared with later tests.
    struct KeepGrandmaster {
        std::uint8_t level = Console::mGrandmaster[1];
        ~KeepGrandmaster() { Console::mGrandmaster[1] = level; }
    } keep;
    GenericProfile profile = ImportedProfile("moving_head/moving_head.VCtrl");
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        ResetEngineStatics();
        Console::mGrandmaster[1] = keep.level;
        std::memset(frame.get(), 0, 512);
        std::memset(twinFrame.get(), 0, 512);
        auto a = BuildOn(profile, port, 30);
        auto b = BuildOn(profile, twinPort, 30);
        ASSERT_NE(a->mIntensity, nullptr);
        ASSERT_NE(a->mParams[1], nullptr);
        ASSERT_NE(a->mParams[2], nullptr);
        bool passedOver = false;
        for (int n = 0; n < 200; ++n) {
            for (const Event& e : s.events)
                if (e.frame == n) {
                    e.action(*a);
                    e.action(*b);
                }
            passedOver = passedOver || a->LeadingParamsRest();
            changed = twinChanged = 0;
            TickBoth(*a, *b);
            ExpectLeadingAlike(*a, *b, "frame " + std::to_string(n));
            if (HasFatalFailure()) return;
        }
        EXPECT_TRUE(passedOver) << "the resting parameters were passed over";
        EXPECT_FALSE(b->LeadingParamsRest()) << "the twin stepped them every frame";
    }
}

} // namespace
} // namespace vlum::test
