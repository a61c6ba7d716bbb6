// The road of time into playback: the generator posts to the play thread's
// queue, and the play thread moves the playhead and runs the fixtures' cues
// at it. The play thread runs its frames on the test's thread with its own
// test neighbours; the timecode input is the real one.

#include "TimecodeTestSupport.h"

#include "app/PlaythreadTestSupport.h"

namespace {

constexpr int kSequencePlaying = 0x200;
constexpr int kSequenceStopped = 0x210;
constexpr int kGoToBit = 0x80;

class TimecodePlayheadTest : public ::testing::Test {
protected:
    TimecodePlayheadTest() {
        gFPS = gFPS_Types[0];
        input = PexaTimeCodeInput::create();
        input->setTimeCodeDelegate(&delegate);
        PxOServices services = h.controller.services();
        services.tcInput = input.get();
        h.controller.installServices(services);
        h.controller.isInSceneMode = false;
        h.PrepareLoop();
        h.controller.runPlayThread(true);
        // As start-up does once the show is loaded.
        input->setPlaythreadQueue(h.controller.playthreadQueue);
        input->setTimeCodeSource(kTimeCodeSourceGenerator, false);
        input->start();
        input->allowChasing(true, false, tctest::At(0, 0, 0), tctest::At(23, 59, 59));
    }

    double Playhead() { return h.controller.playHeadTimeOnPlaythread().tcDouble; }
    double InputTime() {
        std::lock_guard lock(input->timecodeSemaphore);
        return input->actual_time;
    }
    // One generator pass, the frame that takes its time, and the frame that
    // sleeps to the next one on the play thread's schedule.
    double PassAndFrames() {
        input->generatorPass();
        const double posted = InputTime();
        h.Frame();
        EXPECT_EQ(Playhead(), posted);
        h.Frame();
        return posted;
    }
    std::vector<pttest::Call> Cues() { return h.ctx.journal.Only("executeCue"); }

    pttest::Harness h;
    tctest::TestDelegate delegate;
    platform::PlRef<PexaTimeCodeInput> input;
};

} // namespace

TEST_F(TimecodePlayheadTest, TheGeneratorMovesThePlayheadAndTheCuesFollowIt) {
    ASSERT_TRUE(h.controller.goToTime(tctest::At(1, 0, 0), kPlayThreadGoToTime));
    h.Frame();
    EXPECT_EQ(Playhead(), 3600.0);
    std::vector<pttest::Call> cues = Cues();
    ASSERT_FALSE(cues.empty());
    EXPECT_EQ(cues.back().mode, kSequenceStopped | kGoToBit);

    input->play(true);
    const std::uint64_t start = h.clock.Peek();
    double last = 3600.0;
    for (int i = 0; i < 60; ++i) {
        const double posted = PassAndFrames();
        EXPECT_GT(posted, last);
        last = posted;
    }
    // The playhead ran with the play thread's clock: a second in 60 frames.
    const double elapsed = static_cast<double>(h.clock.Peek() - start) * 1e-9;
    EXPECT_NEAR(Playhead() - 3600.0, elapsed, 1.0 / 60);
    EXPECT_NEAR(elapsed, 1.0, 2.0 / 60);

    // Every fixture executed its cues at each new time, in order, playing.
    cues = Cues();
    std::vector<double> fixture0;
    for (const pttest::Call& c : cues)
        if (c.fixture == 0) {
            EXPECT_EQ(c.mode, kSequencePlaying);
            fixture0.push_back(c.time);
        }
    ASSERT_GE(fixture0.size(), 60u);
    EXPECT_TRUE(std::is_sorted(fixture0.begin(), fixture0.end()));
    EXPECT_EQ(fixture0.back(), Playhead());
    EXPECT_GE(h.fixture0.runs.load(), 60);

    // Paused, the frozen repeats post nothing: the playhead stays.
    input->play(false);
    const double paused = Playhead();
    for (int i = 0; i < 5; ++i) {
        input->generatorPass();
        h.Frame();
    }
    EXPECT_EQ(Playhead(), paused);
    EXPECT_EQ(Cues().back().mode, kSequenceStopped);
}

TEST_F(TimecodePlayheadTest, ADragHoldsTheGeneratorAndTheEndOfTheDragLetsItRunOn) {
    ASSERT_TRUE(h.controller.goToTime(tctest::At(1, 0, 0), kPlayThreadGoToTime));
    h.Frame();
    input->play(true);
    for (int i = 0; i < 5; ++i) PassAndFrames();

    // The ruler drag: the play thread holds the timecode input.
    ASSERT_TRUE(h.controller.goToTime(tctest::At(1, 30, 0), kPlayThreadGoToTimeDragging));
    h.Frame();
    EXPECT_TRUE(input->pausedWhileMouseDragging());
    EXPECT_EQ(Playhead(), 5400.0);
    h.ctx.journal.Clear();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(PassAndFrames(), 5400.0);
    for (const pttest::Call& c : Cues()) EXPECT_EQ(c.mode, kSequenceStopped);

    input->notifyPlayThreadScrubEnded();
    h.Frame();
    EXPECT_FALSE(input->pausedWhileMouseDragging());
    const double resumed = PassAndFrames();
    EXPECT_GT(resumed, 5400.0);
    EXPECT_LT(resumed, 5400.0 + 2.0 / 60);
    EXPECT_EQ(Cues().back().mode, kSequencePlaying);
}
