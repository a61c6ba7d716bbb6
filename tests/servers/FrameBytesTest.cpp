// Every DMX byte of a few hundred frames, held against the bytes recorded
// in tests/data/golden: a show of media servers patched by their blueprints
// (ramps, S-shaped ramps, held keyframes, a go-to into the middle of the
// ramps, 8- and 16-bit parameters, a backup server mirroring its primary),
// run frame by frame through the play thread; and engine fixtures from
// authored profiles (an intensity with a curve, colours that carry the
// intensity, 16-bit pan and tilt, a speed slot, delays, S-shaped fades, a
// rock dynamic, a scrub). Making the frames cheaper must not change one of
// them.
//
// PX_RECORD_FRAME_BYTES=1 writes the recording anew (into the source tree)
// instead of comparing; only for a change that means to alter the output.

#include "app/BlueprintShow.h"

#include "app/netdmx/DmxLocation.h"

#include "fixtures/CueValueController.h"
#include "fixtures/FixtureCell.h"
#include "luminaire/DmxFixture.h"
#include "luminaire/DmxPort.h"
#include "luminaire/EngineClock.h"
#include "luminaire/EngineTestSupport.h"
#include "luminaire/Intensity.h"
#include "luminaire/LParam.h"
#include "profiles/VProfile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kUniverseRecord = 513;

std::string DataPath(const std::string& name) {
    const char* root = std::getenv("PX_TEST_DATA");
    return std::string(root ? root : PX_SOURCE_DIR "/tests/data") + "/" + name;
}

// The recording: a 4-byte frame size, then the frames' bytes, deflated.
Bytes Pack(std::uint32_t frameSize, const Bytes& frames) {
    Bytes raw = {static_cast<std::uint8_t>(frameSize >> 24), static_cast<std::uint8_t>(frameSize >> 16),
                 static_cast<std::uint8_t>(frameSize >> 8), static_cast<std::uint8_t>(frameSize)};
    raw.insert(raw.end(), frames.begin(), frames.end());
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(length);
    EXPECT_EQ(compress2(packed.data(), &length, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    packed.resize(length);
    return packed;
}

bool Unpack(const Bytes& packed, std::size_t expected, std::uint32_t& frameSize, Bytes& frames) {
    Bytes raw(expected + 4);
    uLongf length = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &length, packed.data(), static_cast<uLong>(packed.size())) != Z_OK) return false;
    if (length < 4) return false;
    frameSize = static_cast<std::uint32_t>(raw[0]) << 24 | raw[1] << 16 | raw[2] << 8 | raw[3];
    frames.assign(raw.begin() + 4, raw.begin() + static_cast<std::ptrdiff_t>(length));
    return true;
}

// Compares with the recording (or writes it), naming the first difference.
void HoldAgainstRecording(const std::string& name, std::uint32_t frameSize, std::uint32_t universeSize,
                          const Bytes& frames) {
    const std::string path = DataPath("golden/" + name);
    if (std::getenv("PX_RECORD_FRAME_BYTES")) {
        const Bytes packed = Pack(frameSize, frames);
        const std::string source = PX_SOURCE_DIR "/tests/data/golden/" + name;
        std::ofstream(source, std::ios::binary)
            .write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
        GTEST_SKIP() << "recorded " << source;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const Bytes packed((std::istreambuf_iterator<char>(in)), {});
    std::uint32_t recordedSize = 0;
    Bytes recorded;
    ASSERT_TRUE(Unpack(packed, frames.size() + 1, recordedSize, recorded)) << path << " is damaged";
    ASSERT_EQ(recordedSize, frameSize) << "the frames hold another number of universes";
    ASSERT_EQ(recorded.size(), frames.size()) << "another number of frames";
    const auto diff = std::mismatch(frames.begin(), frames.end(), recorded.begin());
    if (diff.first != frames.end()) {
        const std::size_t at = static_cast<std::size_t>(diff.first - frames.begin());
        const std::size_t frame = at / frameSize, universe = at % frameSize / universeSize,
                          slot = at % frameSize % universeSize + 1;
        const std::size_t count =
            static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(), [&, i = std::size_t{0}](std::uint8_t b) mutable {
                return b != recorded[i++];
            }));
        FAIL() << count << " bytes differ; the first in frame " << frame << ", universe " << universe << ", "
               << (slot > 512 ? std::string("the send mark") : "slot " + std::to_string(slot)) << ": "
               << int(*diff.first) << " where " << int(*diff.second) << " was recorded";
    }
}

// Each universe's slots, then the sequence number of the last datagram sent
// for it (the send mark), so that what goes out when stays the same too;
// answers the frame's size.
std::uint32_t RecordFrame(blueprintshow::Rig& rig, Bytes& frames) {
    std::uint32_t size = 0;
    rig.ForEachUniverse([&](NetworkLocation& l) {
        const std::uint8_t* b = l.buffer();
        frames.insert(frames.end(), b, b + 512);
        frames.push_back(static_cast<DmxLocation&>(l).packet[netdmx::kArtDmxSequenceOffset]);
        size += kUniverseRecord;
    });
    return size;
}

// Servers whose values ramp, some along curves, some held between their
// keyframes, with a backup for every `backupEvery`-th server (0: none).
blueprintshow::ShowSpec RampingServers(int universes, double seconds, double rampSeconds, int backupEvery) {
    blueprintshow::ShowSpec spec;
    spec.universes = universes;
    spec.motion = blueprintshow::Motion::Ramp;
    spec.seconds = seconds;
    spec.rampSeconds = rampSeconds;
    spec.curvedEvery = 3;
    spec.heldEvery = 4;
    spec.backupEvery = backupEvery;
    return spec;
}

// The same bytes from the play thread alone, on its own and taking the
// shared loops' groups (sending beside its runs, a crossing's steps and runs
// in one pass), with frame workers sharing its fixture loops (every group of
// fixtures, however few), and with workers woken only for the frames with
// enough work: the keyframe crossings' cue steps and the ramps' runs shared,
// the held frames' steps on the play thread alone.
struct Sharing {
    unsigned workers;
    std::size_t minFixtures;
};
class FrameBytesWorkers : public ::testing::TestWithParam<Sharing> {};

TEST_P(FrameBytesWorkers, AShowOfMediaServersPutsOutTheRecordedBytes) {
    const blueprintshow::ShowSpec spec = RampingServers(6, 12, 2.5, 2);
    blueprintshow::Rig rig;
    const platform::PlDictionary show = rig.Compose(spec);
    PxOController& c = rig.Open(show);
    ASSERT_EQ(c.fixtureCells().size(), 36u);
    c.setFrameWorkers(GetParam().workers, GetParam().minFixtures);
    ASSERT_EQ(c.frameWorkers(), GetParam().workers);
    const std::uint64_t splits = FixtureCell::SplitCrossings(), mismatches = FixtureCell::SplitMismatches();

    Bytes frames;
    std::uint32_t frameSize = 0;
    auto record = [&] { frameSize = RecordFrame(rig, frames); };
    int frame = 0;
    // Playing from the start (the operator's go-to to it once the show is
    // up), a go-to into the middle of the second ramps, playing on, and a
    // go-to back before the third keyframe.
    for (; frame < 150; ++frame) {
        rig.Frame(frame / 60.0, frame == 1);
        record();
    }
    rig.Frame(4.1, true);
    record();
    for (int k = 1; k < 120; ++k) {
        rig.Frame(4.1 + k / 60.0);
        record();
    }
    rig.Frame(4.9, true);
    record();
    for (int k = 1; k < 60; ++k) {
        rig.Frame(4.9 + k / 60.0);
        record();
    }
    ASSERT_EQ(frameSize, 6u * kUniverseRecord);
    // The backup's universes are its primary's.
    const std::size_t last = frames.size() - frameSize;
    for (std::size_t u : {2u, 3u})
        EXPECT_TRUE(std::equal(frames.begin() + last + u * kUniverseRecord,
                               frames.begin() + last + u * kUniverseRecord + 512,
                               frames.begin() + last + (u + 2) * kUniverseRecord))
            << u;
    HoldAgainstRecording("media_server_frames.z", frameSize, kUniverseRecord, frames);
    // The play thread alone taking the shared loops' groups sends a
    // crossing's universes before it finishes the crossing, and finds
    // nothing then that its start went wrong on.
    if (GetParam().workers == 0 && GetParam().minFixtures != 0)
        EXPECT_GT(FixtureCell::SplitCrossings(), splits);
    EXPECT_EQ(FixtureCell::SplitMismatches(), mismatches);
}

INSTANTIATE_TEST_SUITE_P(FrameBytes, FrameBytesWorkers,
                         ::testing::Values(Sharing{0, 0}, Sharing{0, 8}, Sharing{3, 0}, Sharing{3, 8}),
                         [](const ::testing::TestParamInfo<Sharing>& info) {
                             if (info.param.workers == 0)
                                 return std::string(info.param.minFixtures ? "PlayThreadAloneInGroups"
                                                                           : "PlayThreadAlone");
                             return std::to_string(info.param.workers) + "Workers" +
                                    (info.param.minFixtures ? "ByWork" : "EveryFrame");
                         });

// What the cue values and their engine parameters hold, field by field.
std::vector<double> ValueFields(const PxOController& c) {
    std::vector<double> v;
    for (const auto& cell : c.fixtureCells())
        for (const CueValueController* value : cell->controlList()) {
            v.insert(v.end(), {value->currentVal(), value->goalVal, value->fadeTimeToStore.time,
                               static_cast<double>(value->fadeTimeToStore.curve),
                               value->statusData ? static_cast<double>(value->statusData->goal) : -1.0});
            const vlum::LParam* p = value->lParam;
            if (!p) continue;
            const vlum::LParamHot& h = p->Hot();
            v.insert(v.end(), {static_cast<double>(h.mCurrentValue),
                               static_cast<double>(h.mTarget),
                               static_cast<double>(h.mFadeRemaining),
                               static_cast<double>(h.mDelayRemaining),
                               static_cast<double>(h.mStep),
                               static_cast<double>(h.mPosition),
                               static_cast<double>(h.mMoveFlags),
                               static_cast<double>(h.mDirectionUp),
                               static_cast<double>(h.mOutputDelta),
                               static_cast<double>(h.mStatusFlags),
                               static_cast<double>(p->mLastGoal),
                               static_cast<double>(p->mLastDelay),
                               static_cast<double>(p->mLastTime),
                               static_cast<double>(p->mFadeTotal),
                               static_cast<double>(p->mDistance),
                               static_cast<double>(p->mPhase),
                               static_cast<double>(p->mCurveSum),
                               static_cast<double>(p->mMaxStep),
                               static_cast<double>(p->mLiveDynamic.mKind),
                               static_cast<double>(p->mLiveDynamic.mOffset),
                               static_cast<double>(h.mCurSlot->mGoal)});
        }
    return v;
}

// Two plays of the six-universe show alike: every universe of every frame,
// and the cue values' and engine parameters' fields wherever both took them.
void ExpectSamePlay(const Bytes& frames, const Bytes& otherFrames,
                    const std::vector<std::vector<double>>& fields,
                    const std::vector<std::vector<double>>& otherFields) {
    ASSERT_EQ(frames.size(), otherFrames.size());
    const auto diff = std::mismatch(frames.begin(), frames.end(), otherFrames.begin());
    EXPECT_TRUE(diff.first == frames.end())
        << "frame " << (diff.first - frames.begin()) / (6 * kUniverseRecord);
    ASSERT_EQ(fields.size(), otherFields.size());
    for (std::size_t k = 0; k < fields.size(); ++k) EXPECT_EQ(fields[k], otherFields[k]) << k;
}

// The play thread alone, taking the shared loops' groups, sends a keyframe
// crossing's universes before it finishes the crossing; with workers every
// crossing is done before its send. Both leave every universe of every
// frame and, after each crossing, every field of the cue values and their
// engine parameters the same: with nothing between a crossing's
// preparation and the crossing, and with the operator changing a value
// there (its fixture then takes the whole crossing before the send).
TEST(FrameBytes, ACrossingThatSendsFirstLeavesWhatTheWholeCrossingLeaves) {
    const struct {
        const char* name;
        std::function<void(PxOController&)> between;
    } cases[] = {
        {"nothing", [](PxOController&) {}},
        {"a value hidden",
         [](PxOController& c) {
             CueValueController* value = c.fixtureCells()[7]->controlList()[5];
             DValueStatus status = value->valueStatus();
             status.tempHide = 1;
             value->setValueStatus(status);
         }},
        {"a value linked to a preset",
         [](PxOController& c) { c.fixtureCells()[8]->controlList()[6]->setPresetID(3); }},
        // A highlight moves the parameter of a value that jumps at the
        // crossing: its jump is no longer a plain one.
        {"a jumping value's parameter highlighted",
         [](PxOController& c) {
             for (CueValueController* value : c.fixtureCells()[2]->controlList())
                 if (value->lParam && value->titleString().isEqualToString("Play Mode")) {
                     value->lParam->DoManualMove(100, vlum::kNoTime, vlum::kNoTime, 1);
                     return;
                 }
             ADD_FAILURE() << "no Play Mode";
         }},
    };
    struct Played {
        Bytes frames;
        std::vector<std::vector<double>> fields;
    };
    // The second crossing comes at frame 300, prepared some frames after
    // the first.
    auto play = [](unsigned workers, std::size_t minFixtures,
                   const std::function<void(PxOController&)>& between) {
        Played played;
        blueprintshow::Rig rig;
        PxOController& c = rig.Open(rig.Compose(RampingServers(6, 12, 2.5, 2)));
        c.setFrameWorkers(workers, minFixtures);
        for (int frame = 0; frame < 330; ++frame) {
            if (frame == 290) between(c);
            rig.Frame(frame / 60.0, frame == 1);
            RecordFrame(rig, played.frames);
            if (frame % 150 == 0 || frame == 301) played.fields.push_back(ValueFields(c));
        }
        return played;
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const std::uint64_t splits = FixtureCell::SplitCrossings(), jumps = FixtureCell::SplitJumps(),
                            mismatches = FixtureCell::SplitMismatches();
        const Played alone = play(0, 8, each.between);
        EXPECT_GT(FixtureCell::SplitCrossings(), splits);
        EXPECT_GT(FixtureCell::SplitJumps(), jumps);
        const Played shared = play(3, 0, each.between);
        EXPECT_EQ(FixtureCell::SplitMismatches(), mismatches);
        ExpectSamePlay(alone.frames, shared.frames, alone.fields, shared.fields);
    }
}

// A crossing that sends first sets its lanes up at the fixture's turn and
// finishes after the fixtures' runs. Values found at the finish otherwise
// than their preparation left them (the keyframe decoded ahead let go, as
// an edit lets it go) take the crossing's own way from the first of them
// on. The crossing frame is played here fixture by fixture, as the play
// thread alone plays it, so that the values can be let go between the runs
// and the finish: every universe and every field then ends as the whole
// crossing leaves them where the same values let theirs go just before it.
TEST(FrameBytes, ValuesChangedBeforeASplitCrossingsFinishEndAsTheWholeCrossingLeavesThem) {
    constexpr int kCrossingFrame = 300;
    constexpr std::size_t kLetGo[] = {7, 10};
    // In two fixtures, the values from the middle of the list on, every third.
    auto letGo = [&](PxOController& c) {
        for (std::size_t f : kLetGo) {
            const auto& values = c.fixtureCells()[f]->controlList();
            for (std::size_t k = values.size() / 2; k < values.size(); k += 3)
                values[k]->dropPreparedKeyframe();
        }
    };
    struct Played {
        Bytes frames;
        std::vector<std::vector<double>> fields;
        std::vector<std::size_t> split; // the fixtures whose crossing finished after the runs
    };
    auto play = [&](bool split) {
        Played played;
        blueprintshow::Rig rig;
        PxOController& c = rig.Open(rig.Compose(RampingServers(6, 12, 2.5, 2)));
        c.setFrameWorkers(0, 8);
        for (int frame = 0; frame < 330; ++frame) {
            if (frame != kCrossingFrame) {
                rig.Frame(frame / 60.0, frame == 1);
            } else {
                constexpr int kMode = 0x200; // playing the sequence
                const TCVal head = TCValWithDouble(blueprintshow::kShowStart + frame / 60.0);
                if (!split) letGo(c);
                FixtureCell::SetSplitCrossings(split);
                CueValueController::setCurrentTimeValue(head.tcDouble, false);
                for (const auto& f : c.fixtureCells()) f->executeCueAtPlayhead(head, kMode);
                for (const auto& f : c.fixtureCells()) f->runFixture(head, kMode);
                FixtureCell::SetSplitCrossings(false);
                if (split) letGo(c);
                for (std::size_t f = 0; f < c.fixtureCells().size(); ++f)
                    if (c.fixtureCells()[f]->finishSplitCrossing(head, kMode)) played.split.push_back(f);
            }
            RecordFrame(rig, played.frames);
            if (frame % 150 == 0 || (frame >= kCrossingFrame && frame <= kCrossingFrame + 2))
                played.fields.push_back(ValueFields(c));
        }
        return played;
    };
    const std::uint64_t mismatches = FixtureCell::SplitMismatches();
    const Played split = play(true);
    const Played whole = play(false);
    // Both fixtures whose values were let go split their crossing.
    for (std::size_t f : kLetGo)
        EXPECT_NE(std::find(split.split.begin(), split.split.end(), f), split.split.end()) << f;
    EXPECT_TRUE(whole.split.empty());
    EXPECT_EQ(FixtureCell::SplitMismatches(), mismatches);
    ExpectSamePlay(split.frames, whole.frames, split.fields, whole.fields);
}

// The operator stops the show in the middle of the ramps, plays on, stops
// again just before a keyframe and plays over it, then stops and goes to
// another time while stopped: every value holds while the show stands, each
// stop and start sets every ramp up afresh, and every byte and send mark is
// the recording's.
TEST(FrameBytes, StopsAndStartsInTheMiddleOfTheRampsPutOutTheRecordedBytes) {
    const blueprintshow::ShowSpec spec = RampingServers(6, 12, 2.5, 2);
    blueprintshow::Rig rig;
    PxOController& c = rig.Open(rig.Compose(spec));
    ASSERT_EQ(c.fixtureCells().size(), 36u);
    Bytes frames;
    std::uint32_t frameSize = 0;
    auto record = [&] { frameSize = RecordFrame(rig, frames); };
    int frame = 0;
    auto play = [&](int until) {
        rig.SetPlaying(true);
        for (; frame < until; ++frame) {
            rig.Frame(frame / 60.0, frame == 1);
            record();
        }
    };
    // Stopped where the last frame left the playhead.
    auto stop = [&](int frames) {
        rig.SetPlaying(false);
        for (int k = 0; k < frames; ++k) {
            rig.Frame((frame - 1) / 60.0);
            record();
        }
    };
    play(100);
    stop(30);
    play(148);
    stop(20);
    play(230);
    stop(10);
    rig.Frame(6.2, true);
    record();
    for (int k = 0; k < 10; ++k) {
        rig.Frame(6.2);
        record();
    }
    rig.SetPlaying(true);
    for (int k = 1; k < 60; ++k) {
        rig.Frame(6.2 + k / 60.0);
        record();
    }
    ASSERT_EQ(frameSize, 6u * kUniverseRecord);
    HoldAgainstRecording("media_server_stops.z", frameSize, kUniverseRecord, frames);
}

// Without backups to copy into first, a frame shared with workers, or taken
// by the play thread alone in groups, sends each universe as soon as its
// fixtures have run, beside the later runs: what goes out, and in which
// frame, is what the play thread on its own sends.
TEST(FrameBytes, UniversesSentBesideTheRunsGoOutAsThePlayThreadAloneSendsThem) {
    const blueprintshow::ShowSpec spec = RampingServers(8, 6, 1.5, 0);
    Bytes alone;
    // The play thread on its own first, then sharing the loops with workers
    // and taking them alone.
    for (const Sharing sharing : {Sharing{0, 0}, Sharing{3, 0}, Sharing{1, 0}, Sharing{0, 1}}) {
        const unsigned workers = sharing.workers;
        SCOPED_TRACE(std::to_string(workers) + " workers, groups from " +
                     std::to_string(sharing.minFixtures));
        blueprintshow::Rig rig;
        PxOController& c = rig.Open(rig.Compose(spec));
        c.setFrameWorkers(workers, sharing.minFixtures);
        ASSERT_EQ(c.frameWorkers(), workers);
        Bytes frames;
        for (int frame = 0; frame < 240; ++frame) {
            rig.Frame(frame / 60.0, frame == 1 || frame == 150);
            rig.ForEachUniverse([&](NetworkLocation& l) {
                frames.insert(frames.end(), l.buffer(), l.buffer() + 512);
                frames.push_back(static_cast<DmxLocation&>(l).packet[netdmx::kArtDmxSequenceOffset]);
            });
        }
        if (workers == 0 && sharing.minFixtures == 0) {
            alone = frames;
            continue;
        }
        ASSERT_EQ(frames.size(), alone.size());
        const auto diff = std::mismatch(frames.begin(), frames.end(), alone.begin());
        EXPECT_TRUE(diff.first == frames.end())
            << "first difference in frame " << (diff.first - frames.begin()) / (8 * kUniverseRecord);
    }
}

// A show at rest: once their values settled, the servers' global masters
// stand like every other fixture (their engine's step would change
// nothing), and every frame sends what the first settled frame sent.
TEST(FrameBytes, AStandingShowsGlobalMastersStandAndSendWhatTheySent) {
    blueprintshow::ShowSpec spec;
    spec.universes = 4;
    spec.motion = blueprintshow::Motion::Static;
    blueprintshow::Rig rig;
    PxOController& c = rig.Open(rig.Compose(spec));
    std::vector<FixtureCell*> masters;
    for (const auto& cell : c.fixtureCells())
        if (cell->getSupportRec()->isGlobalMaster) masters.push_back(cell.get());
    ASSERT_EQ(masters.size(), 2u);
    auto bytes = [&] {
        Bytes all;
        rig.ForEachUniverse([&](NetworkLocation& l) { all.insert(all.end(), l.buffer(), l.buffer() + 512); });
        return all;
    };
    for (int frame = 0; frame < 10; ++frame) rig.Frame(frame / 60.0, frame == 1);
    const Bytes settled = bytes();
    for (int frame = 10; frame < 40; ++frame) {
        rig.Frame(frame / 60.0);
        for (FixtureCell* m : masters) EXPECT_TRUE(m->standing()) << "frame " << frame;
        EXPECT_EQ(bytes(), settled) << "frame " << frame;
    }
}

// ---- Engine fixtures from authored profiles ---------------------------------

vlum::GenericProfile ImportedProfile(const std::string& name, std::uint16_t number) {
    TRef<VProfile*> imported(new VProfile());
    imported->ImportXMLFile(DataPath("profiles/" + name));
    vlum::GenericProfile profile;
    profile.mProfileNumber = number;
    profile.mChannelCount = imported->mLumPInfo.mNumDMXAddresses;
    for (const ParamInfo& r : imported->mParams) profile.mParams[profile.mParamCount++] = r;
    std::stable_sort(profile.mParams, profile.mParams + profile.mParamCount,
                     [](const ParamInfo& a, const ParamInfo& b) { return a.mParamID < b.mParamID; });
    return profile;
}

struct EngineRig {
    EngineRig() {
        vlum::test::ResetEngineStatics();
        profiles.push_back(ImportedProfile("colour_mixer.VCtrl", 1));
        profiles.push_back(ImportedProfile("moving_head/moving_head.VCtrl", 2));
        profiles.push_back(ImportedProfile("moving_head/moving_head.VCtrl", 3));
        // A dimmer with a 16-bit intensity beside it.
        vlum::GenericProfile dimmer;
        dimmer.mProfileNumber = 4;
        dimmer.mChannelCount = 3;
        ParamInfo& i = dimmer.mParams[dimmer.mParamCount++];
        i.mParamID = 1;
        i.mDmxChannelOffset = 0;
        i.mEncoderMaxVal = 255;
        i.mMoreDataFlags = kMoreData16BitIntensity;
        i.mExtraDMXAddressOffset = -1;
        ParamInfo& z = dimmer.mParams[dimmer.mParamCount++];
        z.mParamID = 12;
        z.mDmxChannelOffset = 2;
        z.mEncoderMaxVal = 255;
        z.mExtraDMXAddressOffset = -1;
        profiles.push_back(dimmer);
        const std::uint16_t bases[] = {0, 20, 40, 60};
        for (std::size_t k = 0; k < profiles.size(); ++k) {
            vlum::SGenFixtureInfo info;
            info.mProfile = &profiles[k];
            info.mBaseSlot = bases[k];
            info.mPort = &port;
            info.mIntensityPort = &port;
            info.mPanInvert = k == 2 ? 1 : 0;
            fixtures.emplace_back(new vlum::DmxFixture(info, static_cast<std::uint16_t>(k + 1)));
        }
    }
    ~EngineRig() { vlum::test::ResetEngineStatics(); }

    vlum::LParam* P(std::size_t f, unsigned id) { return fixtures[f]->mParams[id]; }

    void Moves(int frame) {
        using vlum::kNoTime;
        switch (frame) {
        case 0:
            P(0, 4)->DoManualMove(230, kNoTime, 0x4000 + 150, 0); // red, 1.5 s
            P(0, 5)->DoManualMove(90, 0x4000 + 50, 0xA000 + 200, 0); // green, S-shaped after a delay
            P(0, 6)->DoManualMove(180, kNoTime, 0x8002, 0); // blue, 2 s
            P(0, 0)->DoManualMove(255, kNoTime, 0x4000 + 120, 0); // the intensity the colours carry
            P(1, 0)->DoManualMove(200, 0x4000 + 20, 0x4000 + 300, 0);
            P(1, 1)->DoManualMove(50000, kNoTime, 0xA000 + 250, 0); // 16-bit pan, S-shaped
            P(1, 2)->DoManualMove(9000, kNoTime, 0x4000 + 180, 0); // 16-bit tilt
            P(1, 24)->DoManualMove(120, kNoTime, 0x4000 + 100, 0); // behind a speed slot
            P(2, 1)->DoManualMove(20000, kNoTime, 0x4000 + 90, 0); // an inverted pan
            P(3, 0)->DoManualMove(255, kNoTime, 0x4000 + 200, 0); // 16-bit intensity
            P(3, 11)->DoManualMove(77, 0x8001, 0x4000 + 40, 0);
            break;
        case 40: {
            // A rock on the colour wheel around its goal.
            vlum::DynamicState& d = P(2, 4)->Hot().mCurSlot->mDynamic;
            d.mKind = vlum::DynamicState::kRock;
            d.mBaseRate = d.mRate = 1500;
            d.mBaseSize = d.mSize = 60;
            P(2, 4)->DoManualMove(128, kNoTime, 0x4000 + 50, 0);
            break;
        }
        case 70:
            // New goals half-way through the fades.
            P(0, 0)->DoManualMove(40, kNoTime, 0x4000 + 80, 0);
            P(1, 1)->DoManualMove(1000, kNoTime, 0x4000 + 60, 0);
            P(1, 2)->DoManualMove(65535, 0x4000 + 30, 0xA000 + 100, 0);
            P(3, 0)->DoManualMove(10, kNoTime, kNoTime, 0);
            break;
        case 130:
            P(2, 2)->SetupScrubMove(60000, kNoTime, 0x8000 + 100, 0, 0, 70'000, 0);
            P(0, 6)->SetupScrubMove(20, kNoTime, 0x4000 + 400, 0, 255, 1'500, 1);
            break;
        case 180:
            P(2, 4)->StopDynamic(0);
            P(0, 0)->DoManualMove(255, kNoTime, 0xA000 + 150, 0);
            break;
        default:
            break;
        }
    }

    std::vector<vlum::GenericProfile> profiles;
    std::vector<std::unique_ptr<vlum::DmxFixture>> fixtures;
    std::unique_ptr<std::uint8_t[]> frame{new std::uint8_t[512]()};
    std::uint8_t changed = 0;
    vlum::dmxPort port{frame.get(), &changed};
};

TEST(FrameBytes, EngineFixturesOfAuthoredProfilesPutOutTheRecordedBytes) {
    EngineRig rig;
    ASSERT_TRUE(rig.P(0, 4) && rig.P(0, 5) && rig.P(0, 6) && rig.P(1, 24) && rig.P(2, 4) && rig.P(3, 11));
    Bytes frames;
    vlum::FrameCadence cadence;
    for (int frame = 0; frame < 300; ++frame) {
        rig.Moves(frame);
        cadence.Next();
        for (auto& f : rig.fixtures) {
            f->TicService();
            f->DoOutputs();
        }
        frames.insert(frames.end(), rig.frame.get(), rig.frame.get() + 512);
        // Whether the frame was marked changed, which decides the sends.
        frames.push_back(std::exchange(rig.changed, 0));
    }
    HoldAgainstRecording("engine_frames.z", kUniverseRecord, kUniverseRecord, frames);
}

} // namespace
