#include "TimecodeTestSupport.h"

#include <cmath>

using namespace tctest;

namespace {

// Sends MIDI timecode as a sender does: eight quarter frames per two frames,
// each sequence carrying the time of its first piece.
class MidiTimecodeIntakeTest : public TimecodeFixture {
protected:
    void QuarterFrame(int piece, int nibble) {
        const int data = (piece << 4) | (nibble & 0x0F);
        input->notifyPlaythread(0xF1, static_cast<std::uint64_t>(0xF1 | (data << 8)), 123);
    }
    // rateCode: 0 24 fps, 1 25, 2 29.97 drop, 3 30.
    void Sequence(int h, int m, int s, int f, int rateCode) {
        QuarterFrame(0, f & 0x0F);
        QuarterFrame(1, f >> 4);
        QuarterFrame(2, s & 0x0F);
        QuarterFrame(3, s >> 4);
        QuarterFrame(4, m & 0x0F);
        QuarterFrame(5, m >> 4);
        QuarterFrame(6, h & 0x0F);
        QuarterFrame(7, (h >> 4) | (rateCode << 1));
    }
    static std::vector<double> Times(const std::vector<Notice>& notices, int code) {
        std::vector<double> out;
        for (const Notice& n : notices)
            if (n.code == code) out.push_back(n.time);
        return out;
    }
    void StartPlayingMtc() {
        StartSource(kTimeCodeSourceMTC);
        input->play(true);
        Notices();
    }
};

} // namespace

TEST_F(MidiTimecodeIntakeTest, SettlesOnThreeFramesInStepThenDispatchesAtEveryRate) {
    struct Case {
        int rateCode;
        int fps;
        double frameSeconds;
        std::uint8_t rateByte;
    } cases[] = {{0, 24, 1.0 / 24, 24}, {1, 25, 0.04, 25}, {2, 30, 1.001 / 30, 158}, {3, 30, 1.0 / 30, 30}};
    int h = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        // Each rate later in the day than the last, so its times advance.
        ++h;
        input->stop();
        StartPlayingMtc();
        // hh:02:03:04 onwards; a sequence every two frames.
        Sequence(h, 2, 3, 4, c.rateCode);
        EXPECT_TRUE(Times(Notices(), kPlayThreadTimeCodeTime).empty());
        Sequence(h, 2, 3, 6, c.rateCode);
        const std::vector<Notice> settling = Notices();
        EXPECT_TRUE(Times(settling, kPlayThreadTimeCodeTime).empty());
        EXPECT_FALSE(input->timecodeValid());
        Sequence(h, 2, 3, 8, c.rateCode);
        const std::vector<Notice> notices = Notices();
        const int base = c.rateCode == 2 ? h * 107892 + 2 * 1798 + 3 * 30 : ((h * 60 + 2) * 60 + 3) * c.fps;
        // Regained on the third step (frame 7): notice 5 has the frame before.
        const std::vector<double> started = Times(notices, kPlayThreadTimeCodeStarted);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_NEAR(started[0], (base + 6) * c.frameSeconds, 1e-9);
        const std::vector<double> times = Times(notices, kPlayThreadTimeCodeTime);
        ASSERT_FALSE(times.empty());
        // From piece 3 of this sequence: frame 7 and its quarters, then frame 8.
        EXPECT_NEAR(times.front(), (base + 7) * c.frameSeconds, 1e-9);
        EXPECT_NEAR(times.back(), (base + 8 + 0.0) * c.frameSeconds, 1e-9);
        for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]);
        EXPECT_TRUE(input->timecodeValid());
        EXPECT_EQ(input->current()->fps, c.rateByte);
    }
}

TEST_F(MidiTimecodeIntakeTest, JumpsRepeatsAndOutOfRangeValuesRestartTheSettling) {
    StartPlayingMtc();
    for (int f = 2; f <= 8; f += 2) Sequence(0, 0, 10, f, 1);
    ASSERT_TRUE(input->timecodeValid());
    // Piece 3 of the next sequence still runs on the old time (frame 9); the
    // jump arrives with piece 7, and from there nothing until three frames
    // are in step again.
    auto nothingPastFrame9 = [this] {
        for (double t : Times(Notices(), kPlayThreadTimeCodeTime)) EXPECT_LT(t, 10.0 + 10 * 0.04);
    };
    Notices();
    Sequence(0, 5, 0, 2, 1);
    EXPECT_FALSE(input->timecodeValid());
    nothingPastFrame9();
    Sequence(0, 5, 0, 4, 1);
    Sequence(0, 5, 0, 6, 1);
    EXPECT_TRUE(input->timecodeValid());
    Notices();
    // A step back: after piece 3's frame 7 nothing more.
    Sequence(0, 5, 0, 2, 1);
    EXPECT_FALSE(input->timecodeValid());
    for (double t : Times(Notices(), kPlayThreadTimeCodeTime)) EXPECT_NEAR(t, (300 * 25 + 7) * 0.04, 0.04);

    // At 30 fps frames 29 is raised to 30 at piece 3: out of range.
    input->stop();
    StartPlayingMtc();
    for (int f = 20; f <= 26; f += 2) Sequence(0, 0, 10, f, 3);
    ASSERT_TRUE(input->timecodeValid());
    Sequence(0, 0, 10, 29, 3);
    EXPECT_FALSE(input->timecodeValid());
    // The settling keeps the sync packet's error flag up.
    EXPECT_NE(input->last_error.load(), 0);
}

TEST_F(MidiTimecodeIntakeTest, NothingIsValidatedUntilAFullTimeWithFramesOtherThanZero) {
    StartPlayingMtc();
    Sequence(0, 0, 0, 0, 1);
    EXPECT_FALSE(input->inited.load());
    EXPECT_TRUE(input->midiPresent.load());
    EXPECT_EQ(input->midiStabilityCount.load(), -1);
    Sequence(0, 0, 0, 2, 1);
    EXPECT_TRUE(input->inited.load());
    EXPECT_EQ(input->midiStabilityCount.load(), 3);
}

TEST_F(MidiTimecodeIntakeTest, QuarterFramesOfAnotherSourceAreIgnoredOtherMessagesAlwaysQueued) {
    StartSource(kTimeCodeSourceGenerator);
    Notices();
    Sequence(1, 0, 0, 2, 1);
    EXPECT_FALSE(input->MTC_alive.load());
    EXPECT_FALSE(input->midiPresent.load());
    input->notifyPlaythread(0xB0, 0x400790, 555);
    input->notifyPlaythread(0xF0, 1, 1250);
    const std::vector<Notice> notices = Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].code, 0xB0);
    EXPECT_EQ(notices[0].data2, 0x400790u);
    EXPECT_EQ(notices[0].data3, 555u);
    EXPECT_EQ(notices[1].code, 0xF0);
    EXPECT_EQ(notices[1].data3, 1250u);
}

TEST_F(MidiTimecodeIntakeTest, FrameCountsByRateAndUnknownRates) {
    input->tc_pkt.hours = 1;
    input->tc_pkt.minutes = 10;
    input->tc_pkt.seconds = 0;
    input->tc_pkt.frames = 2;
    input->tc_pkt.fps = 158;
    EXPECT_FALSE(input->midiFrameComplete());
    EXPECT_EQ(input->midiCurrentFrame, 125876);
    input->tc_pkt.fps = 99;
    EXPECT_TRUE(input->midiFrameComplete());
    EXPECT_EQ(input->midiCurrentFrame, 125876);
    EXPECT_NEAR(input->midiTimePerFrame, 1.001 / 30, 1e-12);
}
