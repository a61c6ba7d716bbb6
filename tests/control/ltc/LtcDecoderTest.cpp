#include "LtcTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace ltctest;

namespace {

constexpr std::uint64_t kStart = 5'000'000'000ULL;

struct Decoded {
    std::vector<TCRecord> records;
    std::vector<int> blocks;
    std::vector<int> frames; // signal frame of each valid record
};

// Decodes the signal with a fresh reader; every valid record must name the
// frame whose sync word ended at its bit-zero time, with libltc's time.
Decoded DecodeSignal(const Signal& sig, int block = 512) {
    PexaTimecodeReader reader;
    RecordingClient client(reader);
    reader.setClient(&client);
    Decode(reader.state(), sig, kStart, block);
    Decoded run{client.records, client.blocks, {}};
    for (const TCRecord& r : run.records) {
        if (!r.valid) continue;
        const int index = FrameEndingAt(sig, SampleAt(sig, r.bitZeroTime, kStart));
        EXPECT_GE(index, 0) << "a record whose sync word ends at no frame: " << TimeOf(r).text();
        if (index < 0) continue;
        EXPECT_EQ(TimeOf(r).text(), sig.frames[static_cast<std::size_t>(index)].text());
        run.frames.push_back(index);
    }
    return run;
}

std::vector<int> Range(int from, int to, const std::set<int>& without = {}) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i)
        if (!without.count(i)) out.push_back(i);
    return out;
}

int FrameIndex(const Signal& sig, FrameTime t) {
    for (std::size_t i = 0; i < sig.frames.size(); ++i)
        if (sig.frames[i] == t) return static_cast<int>(i);
    return -1;
}

} // namespace

// Three seconds over a minute boundary from 01:00:58:00. The decoder locks on
// the fourth frame (the first is out of step with nothing, two more must be
// in step), publishes every frame until the last one (which no following
// sync word ends), and drops out once where its rate is not yet known: at
// 24 and 25 fps the first new second, at 29.97 drop frame the first dropped
// frame numbers (01:01:00;02), before a second new second confirmed the rate.
TEST(LtcDecoderTest, ReadsLibltcsFramesAtEveryRateAndSampleRate) {
    for (double sampleRate : {44100.0, 48000.0}) {
        for (const Rate& rate : kRates) {
            SCOPED_TRACE(std::string(rate.name) + " fps at " + std::to_string(static_cast<int>(sampleRate)));
            Signal sig;
            sig.sampleRate = sampleRate;
            AppendSilence(sig, 0.02);
            const int count = static_cast<int>(std::lround(rate.fps * 3));
            AppendLtc(sig, rate, {1, 0, 58, 0}, count);
            AppendSilence(sig, 0.2);
            const Decoded run = DecodeSignal(sig);

            std::set<int> unlocked;
            const bool drop = rate.rateByte == 158;
            const FrameTime relock = drop ? FrameTime{1, 1, 0, 2} : FrameTime{1, 0, 59, 0};
            if (rate.rateByte != 30)
                for (int k = 0; k < 3; ++k) unlocked.insert(FrameIndex(sig, relock) + k);
            EXPECT_EQ(run.frames, Range(4, count - 2, unlocked));

            // Once the rate is known, it is the record's.
            for (const TCRecord& r : run.records) {
                if (r.valid && TimeOf(r).m == 1 && TimeOf(r).s >= 1) {
                    EXPECT_TRUE(r.rateByte == rate.rateByte || r.rateByte == rate.rateByte + 1)
                        << TimeOf(r).text() << " rate " << int(r.rateByte);
                }
            }
            ASSERT_FALSE(run.records.empty());
            EXPECT_FALSE(run.records.back().valid) << "the silence at the end must unlock";
        }
    }
}

// The silence after the last frame unlocks 45 ms after the last published
// frame's block, at the first block that starts later.
TEST(LtcDecoderTest, LosesLockFortyFiveMillisecondsAfterTheLastFrame) {
    for (double sampleRate : {44100.0, 48000.0}) {
        SCOPED_TRACE(sampleRate);
        Signal sig;
        sig.sampleRate = sampleRate;
        AppendLtc(sig, kRates[3], {10, 0, 0, 0}, 30);
        AppendSilence(sig, 0.3);
        const Decoded run = DecodeSignal(sig);
        ASSERT_GE(run.records.size(), 2u);
        const std::size_t lost = run.records.size() - 1;
        ASSERT_FALSE(run.records[lost].valid);
        ASSERT_TRUE(run.records[lost - 1].valid);
        const double block = 512 / sampleRate;
        const double after = (run.blocks[lost] - run.blocks[lost - 1]) * block;
        EXPECT_GT(after, 0.045);
        EXPECT_LE(after, 0.045 + block);
    }
}

// A 100 ms dropout in the middle, the time running on behind it. The lock
// goes 45 ms into the silence and is taken again within six frames of the
// signal's return (the first has no sync word before it, one is out of step
// with the frame before the dropout, two must be in step; whether the first
// sync word is caught depends on the level the signal returns at). The
// silence also forgot the rate, so at 24 and 25 fps the next new second
// (02:00:12:00) unlocks once more.
TEST(LtcDecoderTest, RelocksAfterADropout) {
    for (const Rate& rate : kRates) {
        SCOPED_TRACE(rate.name);
        Signal sig;
        const int before = static_cast<int>(rate.fps);
        AppendLtc(sig, rate, {2, 0, 10, 0}, before);
        AppendSilence(sig, 0.1);
        AppendLtc(sig, rate, {2, 0, 11, 5}, before);
        AppendSilence(sig, 0.1);
        const Decoded run = DecodeSignal(sig);

        const std::vector<int> first = Range(4, before - 2);
        ASSERT_GT(run.frames.size(), first.size());
        EXPECT_EQ(std::vector<int>(run.frames.begin(), run.frames.begin() + static_cast<std::ptrdiff_t>(first.size())), first);
        const int relocked = run.frames[first.size()];
        EXPECT_GE(relocked, before + 4);
        EXPECT_LE(relocked, before + 6);
        std::set<int> unlocked;
        if (rate.rateByte == 24 || rate.rateByte == 25)
            for (int k = 0; k < 3; ++k) unlocked.insert(FrameIndex(sig, {2, 0, 12, 0}) + k);
        EXPECT_EQ(std::vector<int>(run.frames.begin() + static_cast<std::ptrdiff_t>(first.size()), run.frames.end()),
                  Range(relocked, 2 * before - 2, unlocked));

        int losses = 0;
        for (std::size_t i = 1; i < run.records.size(); ++i)
            if (run.records[i - 1].valid && !run.records[i].valid) ++losses;
        EXPECT_EQ(losses, unlocked.empty() ? 2 : 3) << "in the dropout, at the end, and where the rate was unknown";
    }
}

// Levels from -3 to -30 dB full scale and back to -12 between two frames,
// with noise more than 30 dB below the quietest part: every frame is read.
TEST(LtcDecoderTest, ReadsThroughLevelChangesAndNoise) {
    for (double sampleRate : {44100.0, 48000.0}) {
        SCOPED_TRACE(sampleRate);
        Signal sig;
        sig.sampleRate = sampleRate;
        AppendLtc(sig, kRates[3], {3, 0, 0, 0}, 90, [](int i) { return i < 30 ? -3.0 : i < 60 ? -30.0 : -12.0; });
        AddNoise(sig, 0.0005);
        const Decoded run = DecodeSignal(sig);
        EXPECT_EQ(run.frames, Range(4, 88));
    }
}

// Blocks of any size decode the same frames (the trigger band assumes 512).
TEST(LtcDecoderTest, ShorterAndLongerBlocksReadTheSameFrames) {
    Signal sig;
    AppendLtc(sig, kRates[3], {4, 0, 0, 0}, 45);
    for (int block : {256, 1024}) {
        SCOPED_TRACE(block);
        EXPECT_EQ(DecodeSignal(sig, block).frames, Range(4, 43));
    }
}

TEST(LtcDecoderTest, MidnightIsOneWrapAtThirtyButANewSecondAtTwentyFive) {
    struct Case {
        const Rate* rate;
        FrameTime start;
        std::uint32_t wraps;
    } cases[] = {{&kRates[3], {23, 59, 58, 0}, 1}, {&kRates[1], {23, 59, 57, 0}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate->name);
        Signal sig;
        const int count = static_cast<int>(c.rate->fps * 4);
        AppendLtc(sig, *c.rate, c.start, count);
        const Decoded run = DecodeSignal(sig);
        const int midnight = FrameIndex(sig, {0, 0, 0, 0});
        ASSERT_GT(midnight, 0);
        // Published on both sides of midnight without a break.
        for (int i = midnight - 2; i <= midnight + 2; ++i)
            EXPECT_NE(std::find(run.frames.begin(), run.frames.end(), i), run.frames.end()) << i;
        const TCRecord* last = nullptr;
        for (const TCRecord& r : run.records)
            if (r.valid) last = &r;
        ASSERT_TRUE(last);
        EXPECT_EQ(last->wraps, c.wraps);
    }
}

TEST(LtcDecoderTest, AStoppedTapeStaysLockedAndIsPaused) {
    Signal sig;
    AppendLtc(sig, kRates[1], {5, 0, 0, 0}, 10);
    AppendLtc(sig, kRates[1], {5, 0, 0, 10}, 20, {}, true);
    const Decoded run = DecodeSignal(sig);
    int paused = 0;
    for (const TCRecord& r : run.records) {
        if (!r.valid) continue;
        if (TimeOf(r) == FrameTime{5, 0, 0, 10} && r.paused) ++paused;
        EXPECT_FALSE((TimeOf(r) == FrameTime{5, 0, 0, 9}) && r.paused);
    }
    EXPECT_EQ(paused, 18) << "every repeat but the first, which is a step, and the last, which no sync word ends";
    EXPECT_EQ(run.frames.size(), 6u + 19u);
}

TEST(LtcDecoderTest, TheMeasuredRateSettlesOnTheSignalsRate) {
    for (const Rate& rate : kRates) {
        SCOPED_TRACE(rate.name);
        Signal sig;
        AppendLtc(sig, rate, {6, 0, 0, 0}, static_cast<int>(rate.fps * 3));
        const Decoded run = DecodeSignal(sig);
        ASSERT_FALSE(run.records.empty());
        const TCRecord& last = run.records.back();
        ASSERT_TRUE(last.valid);
        EXPECT_NEAR(last.measuredRate, rate.fps, 0.05);
    }
}

// The frame time of a record by its rate byte, nanoseconds since midnight.
TEST(LtcDecoderTest, FrameTimesByRate) {
    struct Case {
        std::uint8_t rateByte;
        FrameTime time;
        std::uint64_t nanos;
    } cases[] = {
        {24, {1, 0, 0, 12}, 3'600'500'000'000ULL},
        {25, {0, 0, 1, 5}, 1'200'000'000ULL},
        {30, {0, 0, 0, 15}, 500'000'000ULL},
        // 1800 frames of 1001/30 ms: minute one starts at frame 02.
        {158, {0, 1, 0, 2}, 60'060'000'000ULL},
        // The tenth minute keeps its frames 00 and 01: 17982 frames.
        {158, {0, 10, 0, 0}, 599'999'400'000ULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.text());
        PexaTimecodeReader reader;
        PexaTimecodeState* s = reader.state();
        s->locked.store(true);
        s->record.rateByte = c.rateByte;
        s->record.hours = static_cast<std::uint8_t>(c.time.h);
        s->record.minutes = static_cast<std::uint8_t>(c.time.m);
        s->record.seconds = static_cast<std::uint8_t>(c.time.s);
        s->record.frames = static_cast<std::uint8_t>(c.time.f);
        s->record.measuredRate = 29.97;
        TCRecord r;
        ASSERT_TRUE(reader.getCurrentTC(&r));
        EXPECT_TRUE(r.valid);
        EXPECT_NEAR(static_cast<double>(r.frameTime), static_cast<double>(c.nanos), 1.0);
    }
    PexaTimecodeReader reader;
    EXPECT_FALSE(reader.getCurrentTC(nullptr));
}

TEST(LtcDecoderTest, AChannelBeyondTheBuffersDecodesNothing) {
    PexaTimecodeReader reader;
    RecordingClient client(reader);
    reader.setClient(&client);
    reader.setChannel(1);
    Signal sig;
    AppendLtc(sig, kRates[3], {1, 0, 0, 0}, 10);
    Decode(reader.state(), sig, kStart);
    EXPECT_EQ(client.calls, 0);
}

TEST(LtcDecoderTest, BitCellAverage) {
    struct Case {
        std::vector<int> samples;
        int average;
    } cases[] = {{{}, 0}, {{10, 20}, 15}, {{10, 20, 30, 40, 50}, 35}};
    for (const Case& c : cases) {
        averageValue a;
        for (int v : c.samples) a.addSample(v);
        EXPECT_EQ(a.average(), c.average);
    }
    averageValue two;
    two.reset(2);
    for (int v : {10, 20, 30}) two.addSample(v);
    EXPECT_EQ(two.average(), 25);
    two.reset(9);
    for (int v : {1, 2, 3, 4, 5}) two.addSample(v);
    EXPECT_EQ(two.average(), 3); // window 4: (2+3+4+5)/4
}
