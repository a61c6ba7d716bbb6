/*
 * Checks how the play thread's frames take times and messages from the queue, drive the fixtures
 * and the network output, and keep a schedule of sixty frames a second. Many tests run the frames
 * themselves: they post to the queue, call Frame() and read what the harness recorded, which is a
 * journal of calls with time, mode and lock state, and a list of frames with scheduled and started
 * times. Frames play after the loop is prepared and runPlayThread(true) allows it. Other tests
 * start the real thread, some on a clock that moves when the test moves it. The global frame rate
 * gFPS is shared by the tests, so it is reset around each one.
 */
#include "app/PlaythreadTestSupport.h"

#include "foundation/OvLog.h"
#include "foundation/VTaskManager.h"
#include "runtime/SbPGlue.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace pttest;

namespace {

// Sixty frames a second make 16,666,666.67 ns a frame. It stays a double so that long runs can be
// compared exactly: 600 frames are 10 s, while a length cut to whole nanoseconds would come out
// 400 ns short.
constexpr double kFrameNs = 1e9 / 60.0;

class PlaythreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Row 0 is the 30 fps one in the table of the first test. That test overwrites this
        // global, and the size of a jump depends on it, so a rate left behind would change the
        // results of later tests.
        gFPS = gFPS_Types[0];
        OvLogResetFloodState();
    }
    void TearDown() override { gFPS = gFPS_Types[0]; }
};

// Lets the thread play in the mode and sets the playhead to `t0` in a frame
// of its own, so that the next frame begins at once and is not due: its
// fixtures run only when the playhead jumps.
void StartAt(Harness& h, double t0, bool sceneMode) {
    h.controller.isInSceneMode = sceneMode;
    h.PrepareLoop();
    // The permission comes before the frame, because a frame that may not play runs no fixtures
    // and leaves a go-to for the first frame that may.
    h.controller.runPlayThread(true);
    h.PostTime(kPlayThreadTimeCodeTime, t0);
    h.Frame();
    // The tests measure their jumps from t0, so nothing after this means much if the playhead is
    // elsewhere.
    ASSERT_DOUBLE_EQ(h.controller.playHeadTimeOnPlaythread().tcDouble, t0);
    // Drops the calls of the set-up frame, so a test sees those of its own frames. Counters such
    // as h.net.sends keep what that frame added.
    h.ctx.journal.Clear();
    h.tc.pausedCalls.clear();
}

// Keeps the calls in their order, so one comparison with a list checks number, order, times and
// modes; a cue executed twice shows up as two entries.
std::vector<std::pair<double, int>> TimesAndModes(const std::vector<Call>& calls, int fixture) {
    std::vector<std::pair<double, int>> out;
    for (const Call& c : calls)
        if (c.fixture == fixture) out.emplace_back(c.time, c.mode);
    return out;
}

} // namespace

// Each row starts at playhead 100.0 and posts its times before one single frame, which drains them
// together. At 30 fps a jump begins above 33.33 - 1 = 32.33 ms, at 25 fps above 40 - 1 = 39 ms. So
// 0.0385 s is a jump at 30 fps and not at 25, and 0.0395 s is one at 25 as well.
TEST_F(PlaythreadTest, TimesInTheQueueSetThePlayheadJumpsAndModes) {
    struct Post {
        // In the rows 9 is a go-to, 7 a go-to while dragging, and 2 a plain timecode time.
        int code;
        double time;
    };
    struct Case {
        const char* name;
        bool playing;
        int fpsRow;
        std::vector<Post> posts;
        double playhead;
        std::vector<std::pair<double, int>> cues; // executeCueAtPlayhead of one fixture
        bool jump;                                // the fixtures ran in a frame that was not due
        // Compared row by row, the modes have 0x10 when the timecode is stopped or the user drags,
        // and the cues have 0x80 when the frame handled a go-to. The fixtures' run never gets the
        // 0x80: a go-to while stopped gives cues with 0x290 but a run with 0x210.
        int runMode;
        // One for a go-to, dragged or not; a plain time gives none, even when it is a jump.
        int scrubbed;
        std::vector<bool> paused; // setPausedWhileMouseDragging calls
    };
    const Case cases[] = {
        {"several times in one drain: the last counts",
         false,
         0,
         {{2, 100.01}, {2, 100.02}, {2, 100.03}},
         100.03,
         {{100.03, 0x210}},
         false,
         0,
         0,
         {}},
        {"playing, within a frame", true, 0, {{2, 100.02}}, 100.02, {{100.02, 0x200}}, false, 0, 0, {}},
        {"more than a frame less 1 ms is a jump",
         false,
         0,
         {{2, 100.05}},
         100.05,
         {{100.05, 0x210}},
         true,
         0x210,
         0,
         {}},
        {"a go-to earlier in the drain: go-to time first, then the playhead",
         false,
         0,
         {{9, 200.0}, {2, 200.5}},
         200.5,
         {{200.0, 0x290}, {200.5, 0x290}},
         true,
         0x210,
         1,
         {false}},
        {"a go-to to the frame's time executes once",
         false,
         0,
         {{9, 300.0}},
         300.0,
         {{300.0, 0x290}},
         true,
         0x210,
         1,
         {false}},
        {"a go-to while playing", true, 0, {{9, 500.0}}, 500.0, {{500.0, 0x280}}, true, 0x200, 1, {false}},
        {"dragging holds the go-to time and plays as stopped",
         true,
         0,
         {{7, 400.0}, {2, 401.0}},
         400.0,
         {{400.0, 0x290}},
         true,
         0x210,
         1,
         {true}},
        {"25 fps: 0.0385 s is not a jump",
         false,
         2,
         {{2, 100.0385}},
         100.0385,
         {{100.0385, 0x210}},
         false,
         0,
         0,
         {}},
        {"25 fps: 0.0395 s is a jump",
         false,
         2,
         {{2, 100.0395}},
         100.0395,
         {{100.0395, 0x210}},
         true,
         0x210,
         0,
         {}},
        {"30 fps: 0.0385 s is a jump",
         false,
         0,
         {{2, 100.0385}},
         100.0385,
         {{100.0385, 0x210}},
         true,
         0x210,
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rate must be in place before the harness runs a frame. A new harness for each row
        // keeps the playhead, the drag and the counters of one row out of the next.
        gFPS = gFPS_Types[c.fpsRow];
        Harness h;
        h.tc.playing = c.playing;
        StartAt(h, 100.0, false);
        for (const Post& p : c.posts) h.PostTime(p.code, p.time);
        h.Frame();

        EXPECT_DOUBLE_EQ(h.controller.safeReadPlayHeadTime().tcDouble, c.playhead);
        // Both fields hold the same time in two forms. A frame that updated just the double would
        // pass the check before this one.
        EXPECT_EQ(h.controller.safeReadPlayHeadTime().tcInt, doubleToTCvalue(c.playhead));
        const auto calls = h.ctx.journal.Take();
        std::vector<Call> cues, runs;
        for (const Call& call : calls) {
            if (call.what == "executeCue") cues.push_back(call);
            if (call.what == "runFixture") runs.push_back(call);
        }
        EXPECT_EQ(TimesAndModes(cues, 0), c.cues);
        EXPECT_EQ(TimesAndModes(cues, 1), c.cues);
        // Two runs, one for each of the harness's fixtures. Without a jump there are none, because
        // StartAt left this frame not due. This must be an ASSERT, since runs[0] is read next.
        ASSERT_EQ(runs.size(), c.jump ? 2u : 0u);
        if (c.jump) {
            EXPECT_DOUBLE_EQ(runs[0].time, c.playhead);
            EXPECT_EQ(runs[0].mode, c.runMode);
        }
        EXPECT_EQ(h.tc.scrubbed, c.scrubbed);
        EXPECT_EQ(h.tc.pausedCalls, c.paused);
    }
}

// A drag outlasts the frame that brought it and ends with kPlayThreadScrubEnded. Until then plain
// times are still taken from the queue, but the playhead stays at 400.0.
TEST_F(PlaythreadTest, WhileDraggingLaterTimesDoNotMoveThePlayhead) {
    Harness h;
    h.tc.playing = true;
    StartAt(h, 100.0, false);
    h.PostTime(kPlayThreadGoToTimeDragging, 400.0);
    h.Frame();
    h.ctx.journal.Clear();
    for (double t : {402.0, 403.0}) {
        h.PostTime(kPlayThreadTimeCodeTime, t);
        h.Frame();
        EXPECT_DOUBLE_EQ(h.controller.safeReadPlayHeadTime().tcDouble, 400.0);
        // Only empties the journal as it reads it, so the second pass sees its own frame's cue and
        // not the first one's.
        const auto cues = h.ctx.journal.Only("executeCue");
        // The mode is 0x210 and not the 0x290 of the frame that handled the go-to: the 0x80 lasts
        // for that one frame, while the 0x10 stays as long as the drag, although the timecode is
        // playing.
        EXPECT_EQ(TimesAndModes(cues, 0), (std::vector<std::pair<double, int>>{{400.0, 0x210}}));
    }
    // The scrub ends: the frame's time is still the go-to time, not the last
    // time heard during the drag; then the time messages move the playhead again.
    h.controller.chaseMode = 1;
    // One frame drains both messages. The chase serves as a probe here, because it asks the
    // sequence list with the playhead that the frame works with; that would be 403.0 if the end of
    // the drag brought back the last time heard.
    h.Post(kPlayThreadScrubEnded);
    h.Post(kPlayThreadChaseSequence);
    h.Frame();
    EXPECT_EQ(h.sequences.asked, std::vector<std::int32_t>{doubleToTCvalue(400.0)});
    h.PostTime(kPlayThreadTimeCodeTime, 404.0);
    h.Frame();
    EXPECT_DOUBLE_EQ(h.controller.safeReadPlayHeadTime().tcDouble, 404.0);
}

// In scene mode the go-to and the later plain time still give one call each, in that order, but
// the calls go to the scene editor instead of the fixtures' cue lists.
TEST_F(PlaythreadTest, SceneModeHandsTheTimesToTheSceneEditor) {
    Harness h;
    h.tc.playing = true;
    StartAt(h, 50.0, true);
    h.PostTime(kPlayThreadGoToTime, 60.0);
    h.PostTime(kPlayThreadTimeCodeTime, 60.5);
    h.Frame();
    auto calls = h.ctx.journal.Take();
    std::vector<std::tuple<std::string, double, int>> scenes;
    for (const Call& c : calls) {
        EXPECT_NE(c.what, "executeCue"); // the fixtures' cue lists stay out of it
        // Tests for a prefix, because the journal adds a suffix to the name while the timecode
        // plays.
        if (c.what.rfind("executeCueForTime", 0) == 0) {
            scenes.emplace_back(c.what, c.time, c.mode);
            EXPECT_TRUE(c.locked);
        }
        if (c.what == "runFixture") {
            EXPECT_EQ(c.mode, 1);
        }
    }
    // The second call has 0x80 too, although its time came in a plain message: the go-to marks the
    // whole frame.
    const std::vector<std::tuple<std::string, double, int>> expected = {
        {"executeCueForTime playing", 60.0, 0x81}, {"executeCueForTime playing", 60.5, 0x81}};
    EXPECT_EQ(scenes, expected);

    // Now stopped and without a go-to in the frame, so the mode is 0x10 alone, without the 0x80
    // and the 1 of the playing calls.
    h.tc.playing = false;
    h.PostTime(kPlayThreadTimeCodeTime, 61.0);
    h.Frame();
    calls = h.ctx.journal.Only("executeCueForTime");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].mode, 0x10);
}

// StartAt is not used here, since its frame would already have done the first network upkeep, and
// this test wants that upkeep in the recorded order.
TEST_F(PlaythreadTest, OneFrameCallsItsNeighboursInOrderUnderTheLock) {
    Harness h;
    h.controller.isInSceneMode = false;
    h.PrepareLoop();
    h.controller.runPlayThread(true);
    h.ctx.journal.Clear();
    h.PostTime(kPlayThreadTimeCodeTime, 10.0);
    // Uptime in seconds, taken before the frame. The heartbeat is compared with it in
    // milliseconds, the time of the send in seconds.
    const double before = static_cast<double>(h.clock.Peek()) / 1e9;
    gThreadHeartbeat3 = 0;
    h.Frame();
    EXPECT_NEAR(static_cast<double>(gThreadHeartbeat3.load()), before * 1000, 1.0); // stamped every frame
    std::vector<std::string> order;
    for (const Call& c : h.ctx.journal.Take()) {
        // A negative fixture number marks a call that belongs to no fixture, and its name then
        // stands alone.
        order.push_back(c.what + (c.fixture >= 0 ? " " + std::to_string(c.fixture) : ""));
        EXPECT_TRUE(c.locked) << c.what;
        if (c.what == "sendData") {
            EXPECT_EQ(c.fixture, 42); // the controller's send socket
            EXPECT_NEAR(c.time, before, 0.001);
        }
        if (c.what == "copyArtnetFromPrimary") {
            EXPECT_EQ(c.mode, 0); // from the server fixture
        }
    }
    // The order carries meaning. Both fixtures have executed their cues before either one runs,
    // and the backup copies the primary's output after that output is complete and before the
    // send, so the two go out with the same frame.
    const std::vector<std::string> expected = {
        "setCurrentTimeValue", "executeCue 0",
        "executeCue 1",        "runFixture 0",
        "runFixture 1",        "PeriodicUpdate",
        "InitArtnetOrSACNListener", "forceDmxOutput 0",
        "forceDmxOutput 1",    "copyArtnetFromPrimary 1",
        "sendData 42",         "osc periodicUpdatePlaythread",
    };
    EXPECT_EQ(order, expected);
    // The calls above happened under the lock, and the frame must give it back before it ends, or
    // other threads would be shut out during the sleep.
    EXPECT_FALSE(h.controller.playthreadLock.IsHeldByCurrentThread());
}

// Three frames at sixty a second last exactly 50 ms, which whole milliseconds can match only with
// uneven steps: 17 + 17 + 16 = 50. Rounding each frame to 17 would gain 1 ms in three frames.
TEST_F(PlaythreadTest, EngineTicksGoSeventeenSeventeenSixteen) {
    Harness h;
    h.PrepareLoop();
    h.controller.runPlayThread(true);
    for (int i = 0; i < 6; ++i) h.Frame(); // each frame after a sleep is due
    std::vector<std::uint64_t> ticks;
    for (const Call& c : h.ctx.journal.Only("runFixture"))
        if (c.fixture == 0) ticks.push_back(c.tick);
    EXPECT_EQ(ticks, (std::vector<std::uint64_t>{17, 17, 16, 17, 17, 16}));
    // The global keeps the value of the latest frame, here the sixth, which is a 16.
    EXPECT_EQ(vlum::gCurrentTics, 16u);
}

TEST_F(PlaythreadTest, NetworkUpkeepRunsEveryFiveSecondsOnInterfaceChangesAndOnForcedOutput) {
    Harness h;
    h.PrepareLoop();
    h.controller.runPlayThread(true);
    // Only empties the journal as it reads it, so each count covers the frames since the previous
    // count and not the whole test.
    auto count = [&](const char* what) { return h.ctx.journal.Only(what).size(); };
    // The first frame does the upkeep in any case, so its calls are cleared away before the
    // counting begins.
    h.Frame();
    h.ctx.journal.Clear();
    // Ten frames are about 167 ms, far below the five seconds.
    for (int i = 0; i < 10; ++i) h.Frame();
    EXPECT_EQ(count("PeriodicUpdate"), 0u);

    // One upkeep for two frames: the thread remembers the number it has seen, so one change of the
    // interfaces is handled once.
    h.eths.increment = 7;
    h.Frame();
    h.Frame();
    EXPECT_EQ(count("PeriodicUpdate"), 1u);

    // 5.1 s takes the clock past the five-second interval counted from the upkeep just done.
    h.clock.Advance(std::chrono::milliseconds(5100));
    h.Frame();
    EXPECT_EQ(count("PeriodicUpdate"), 1u);

    // Again two frames, to show that one change of the number forces one output for each fixture
    // and one new listener, not a forced output in each frame.
    h.net.forceIncrement = 2;
    h.Frame();
    h.Frame();
    const auto calls = h.ctx.journal.Take();
    int listeners = 0, forced = 0;
    for (const Call& c : calls) {
        // The comparison gives a bool, which adds 1 for a match and 0 otherwise.
        listeners += c.what == "InitArtnetOrSACNListener";
        forced += c.what == "forceDmxOutput";
    }
    EXPECT_EQ(listeners, 1);
    EXPECT_EQ(forced, 2); // once for each fixture
}

// The loop is prepared but runPlayThread(true) has not been called, so these frames may not play.
// What sets the timecode state must survive them; device, OSC and MIDI messages are handed over as
// dropped, because acting on them later would be out of date.
TEST_F(PlaythreadTest, StoppedFramesKeepTheTimecodeStateAndDropTheOtherMessages) {
    Harness h;
    h.controller.isInSceneMode = false;
    h.PrepareLoop();
    h.PostTime(kPlayThreadGoToTime, 600.0);
    h.Post(kPlayThreadSerialDevice, 1, 2);
    h.Post(kPlayThreadOsc, 3, 4);
    h.Post(0x90, 5, 6);
    h.Frame();
    EXPECT_EQ(h.ctx.journal.Only("runFixture").size(), 0u);
    EXPECT_EQ(h.net.sends, 0);
    // The serial device's message and the MIDI one go to the same handler, the OSC one to its own.
    // The first number of each entry is the message's code, passed on with both data words.
    EXPECT_EQ(h.managers.dropped, (std::vector<TestHandler::Msg>{{10, 1, 2}, {0x90, 5, 6}}));
    EXPECT_EQ(h.osc.dropped, (std::vector<TestHandler::Msg>{{11, 3, 4}}));
    EXPECT_TRUE(h.managers.handled.empty());
    EXPECT_EQ(h.tc.pausedCalls, std::vector<bool>{false});
    // More stopped frames, to show that the waiting go-to is not lost or used up by them.
    for (int i = 0; i < 3; ++i) h.Frame();

    // The first frame that may play goes to the time that arrived meanwhile.
    h.controller.runPlayThread(true);
    h.ctx.journal.Clear();
    h.Frame();
    EXPECT_DOUBLE_EQ(h.controller.safeReadPlayHeadTime().tcDouble, 600.0);
    const auto calls = h.ctx.journal.Take();
    std::vector<std::pair<double, int>> cues;
    for (const Call& c : calls)
        if (c.what == "executeCue" && c.fixture == 0) cues.emplace_back(c.time, c.mode);
    // The mode still has the 0x80 of a go-to, although the message was drained several frames
    // earlier, and the time is executed once.
    EXPECT_EQ(cues, (std::vector<std::pair<double, int>>{{600.0, 0x290}}));
    // One scrub for the whole test: the stopped frames did not each count the same go-to again.
    EXPECT_EQ(h.tc.scrubbed, 1);
}

TEST_F(PlaythreadTest, ManagersGetTheirMessagesUnderTheLockWithTheWordsUntouched) {
    Harness h;
    StartAt(h, 10.0, false);
    // All bits but two are set (the word ends in 0xFA), so a cut to 32 bits or a detour through a
    // narrower type on the way to the handlers would change it.
    const std::uintptr_t big = ~std::uintptr_t{0} - 5;
    h.Post(kPlayThreadSerialDevice, big, 7);
    h.Post(kPlayThreadOsc, 8, big);
    // This status has no channel in its low four bits and is passed on. The next two messages
    // reach neither handler, and the exact lists below would show them if they did.
    h.Post(0xB0, 64, 127);
    h.Post(0xB1, 1, 1); // a channel left in the status: not a MIDI code
    h.Post(12, 1, 1);   // no such code
    h.Frame();
    EXPECT_EQ(h.managers.handled, (std::vector<TestHandler::Msg>{{10, big, 7}, {0xB0, 64, 127}}));
    EXPECT_EQ(h.osc.handled, (std::vector<TestHandler::Msg>{{11, 8, big}}));
    // Matches any call with "handle" in its name, which covers both handlers without spelling out
    // their journal names.
    for (const Call& c : h.ctx.journal.Take())
        if (c.what.find("handle") != std::string::npos) {
            EXPECT_TRUE(c.locked);
        }
}

// The exception must be caught around the single message. Caught any further out, it would cost
// the second message and the rest of the frame with its send.
TEST_F(PlaythreadTest, AMidiHandlerThatThrowsLosesOnlyItsMessage) {
    Harness h;
    StartAt(h, 10.0, false);
    h.managers.throwOnHandle = true;
    h.Post(0x90, 60, 100);
    h.Post(0x80, 60, 0);
    h.Frame();
    // The handler notes a message before it throws, so two entries mean that the second message
    // was still delivered after the first had failed.
    EXPECT_EQ(h.managers.handled.size(), 2u);
    EXPECT_FALSE(h.controller.playthreadLock.IsHeldByCurrentThread());
    // StartAt's frame made the first send, and its clean-up does not reset this counter; the
    // second is from the frame whose handler threw.
    EXPECT_EQ(h.net.sends, 2); // the frame went on
}

TEST_F(PlaythreadTest, TimesThatAreNoNumbersAreDroppedAndCounted) {
    Harness h;
    StartAt(h, 10.0, false);
    // A NaN compares false with everything and an infinite time has no timecode value, so neither
    // may reach the playhead. Both kinds of time message are covered, the plain one and the go-to.
    h.PostTime(kPlayThreadTimeCodeTime, std::numeric_limits<double>::quiet_NaN());
    h.PostTime(kPlayThreadGoToTime, std::numeric_limits<double>::infinity());
    h.Frame();
    EXPECT_EQ(h.controller.droppedQueueTimes(), 2u);
    EXPECT_DOUBLE_EQ(h.controller.safeReadPlayHeadTime().tcDouble, 10.0);
}

// A queue message carries two data words, so the time's 64 bits travel as halves: the low one in
// data2, the high one in data3.
TEST_F(PlaythreadTest, TimeWordsCarryTheDoubleAsSignExtendedHalves) {
    const double t = 3600.123456789;
    const PlaythreadTimeWords w = PlaythreadTimeToWords(t);
    std::uint64_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    EXPECT_EQ(static_cast<std::uint32_t>(w.data2), static_cast<std::uint32_t>(bits));
    EXPECT_EQ(static_cast<std::uint32_t>(w.data3), static_cast<std::uint32_t>(bits >> 32));
    // Compared exactly and not with a tolerance: the bits are moved, not converted, so nothing may
    // be rounded.
    EXPECT_EQ(PlaythreadTimeFromWords(w.data2, w.data3), t);
    // Only the low half of each word counts.
    EXPECT_EQ(PlaythreadTimeFromWords(w.data2 | (std::uintptr_t{0xABCD} << 32), w.data3), t);
    // A half with its top bit set is sign-extended, as the posters do.
    const PlaythreadTimeWords n = PlaythreadTimeToWords(-2.0);
    // -2.0 has the bits 0xC000000000000000, so its high half 0xC0000000 has the top bit set. With
    // 64-bit words it becomes 0xFFFFFFFFC0000000.
    EXPECT_EQ(n.data3,
              static_cast<std::uintptr_t>(static_cast<std::intptr_t>(static_cast<std::int32_t>(0xC0000000))));
}

// The frame asks the sequence list which sequence holds the playhead and hands a switch to the
// main thread as a call. The harness keeps that call until the test runs it, which makes the delay
// visible. An empty answer or the name of the current sequence leads to no switch.
TEST_F(PlaythreadTest, ChaseAsksTheSequenceListAndSwitchesOnTheMainThread) {
    struct Case {
        const char* name;
        bool sceneMode;
        int chaseMode;
        const char* answer;
        bool asked;
        bool switched;
    };
    const Case cases[] = {
        {"another sequence holds the time", false, 1, "Act 2", true, true},
        {"the current one holds it", false, 1, "Act 1", true, false},
        {"no sequence holds it", false, 1, "", true, false},
        {"not chasing", false, 0, "Act 2", false, false},
        {"scene mode", true, 1, "Act 2", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        StartAt(h, 3723.5, c.sceneMode);
        h.controller.chaseMode = c.chaseMode;
        h.controller.setCurrentShowSeqName(platform::PlString("Act 1"));
        h.sequences.answer = c.answer;
        h.Post(kPlayThreadChaseSequence);
        h.Frame();
        // When not chasing, and in scene mode, the list must not even be asked, so a missing
        // switch is not enough of a check.
        EXPECT_EQ(!h.sequences.asked.empty(), c.asked);
        if (!h.sequences.asked.empty()) {
            EXPECT_EQ(h.sequences.asked[0], doubleToTCvalue(3723.5));
        }
        // Must stop the test on a mismatch, since the first entry is called below.
        ASSERT_EQ(h.mainThreadCalls.size(), c.switched ? 1u : 0u);
        if (c.switched) {
            EXPECT_STREQ(h.controller.currentShowSeqName().UTF8String(), "Act 1"); // not yet
            h.mainThreadCalls[0]();
            EXPECT_STREQ(h.controller.currentShowSeqName().UTF8String(), c.answer);
        }
    }
}

// The rewind acts on the fixtures' cue lists, which scene mode leaves alone, so the same message
// has no such effect there.
TEST_F(PlaythreadTest, ABackwardGoToRewindsTheFixturesInSequenceModeOnly) {
    for (bool sceneMode : {false, true}) {
        SCOPED_TRACE(sceneMode ? "scene mode" : "sequence mode");
        Harness h;
        StartAt(h, 10.0, sceneMode);
        h.Post(kPlayThreadSequenceStart);
        h.Frame();
        std::vector<std::string> rewinds;
        for (const Call& c : h.ctx.journal.Take()) {
            if (c.what == "goToStartOfCueList" || c.what == "goToDefaultState") {
                rewinds.push_back(c.what + " " + std::to_string(c.fixture));
                EXPECT_TRUE(c.locked);
            }
        }
        // Each fixture is finished before the next one begins: first its cue list goes back to the
        // start, then its state to the default.
        const std::vector<std::string> expected =
            sceneMode ? std::vector<std::string>{}
                      : std::vector<std::string>{"goToStartOfCueList 0", "goToDefaultState 0",
                                                 "goToStartOfCueList 1", "goToDefaultState 1"};
        EXPECT_EQ(rewinds, expected);
    }
}

// ---- Timecode restart -------------------------------------------------------

TEST_F(PlaythreadTest, TimecodeThatPlaysAgainAfterAStopRestartsTheScenesOnce) {
    // A restart needs a long enough stop, play that resumes, and a first message close enough to
    // the time at which it resumed. The rows put the limit between 1.5 s and 2.5 s.
    struct Case {
        const char* name;
        bool sceneMode;
        double firstMessageAfter; // seconds after the resume time; < 0: with the resume itself
        bool fires;
    };
    const Case cases[] = {
        {"with the first frame that plays again", true, -1, true},
        {"first message 1.5 s later", true, 1.5, true},
        {"first message 2.5 s later", true, 2.5, false},
        {"sequence mode", false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.tc.playing = true;
        StartAt(h, 1000.0, c.sceneMode);
        double t = 1000.0;
        // Five messages 1/30 s apart bring the playhead to about 1000.167, and this is the time at
        // which play later resumes.
        for (int i = 0; i < 5; ++i) {
            t += 1.0 / 30;
            h.PostTime(kPlayThreadTimeCodeTime, t);
            h.Frame();
        }
        h.tc.playing = false;
        for (int i = 0; i < 18; ++i) h.Frame(); // 300 ms stopped
        h.tc.playing = true;
        if (c.firstMessageAfter < 0) {
            // The message repeats the last time, so it lies 0 s after the resume time and comes
            // with the first frame that plays again.
            h.PostTime(kPlayThreadTimeCodeTime, t);
            h.Frame();
        } else {
            // This frame notices that play has resumed but gets no message, so the decision has to
            // wait for the next one. The distance that counts is in timecode, since hardly any
            // clock time passes in between.
            h.Frame();
            h.PostTime(kPlayThreadTimeCodeTime, t + c.firstMessageAfter);
            h.Frame();
        }
        // Play goes on from t + 3. These messages must neither fire a second restart nor make up
        // for one that was refused.
        for (int i = 0; i < 5; ++i) {
            h.PostTime(kPlayThreadTimeCodeTime, t + 3 + i / 30.0);
            h.Frame();
        }
        if (c.fires) {
            // The restart gets the time at which play resumed, not that of the first message: t in
            // the row where the message says t + 1.5.
            EXPECT_EQ(h.scenes.restarts, std::vector<double>{t});
        } else {
            EXPECT_TRUE(h.scenes.restarts.empty());
        }
    }
}

TEST_F(PlaythreadTest, AStopTooShortForTheRestartRuleDoesNotFire) {
    // Started, playing: the clock at the thread's start counts as a stop, but
    // play began right away, so nothing restarts.
    Harness h;
    h.tc.playing = true;
    StartAt(h, 1000.0, true);
    for (int i = 1; i <= 5; ++i) {
        // Steps of one 30 fps frame, as a running timecode would send them.
        h.PostTime(kPlayThreadTimeCodeTime, 1000.0 + i / 30.0);
        h.Frame();
    }
    EXPECT_TRUE(h.scenes.restarts.empty());
}

// ---- The sleep ------------------------------------------------------------------

TEST_F(PlaythreadTest, SleepIsCappedOnlyWhenTheFixturesRanLateByLessThanHalfAFrame) {
    // The sleep is what is left of the frame: 16.667 ms less the time since its start, so 1 ms
    // gives 15.667. If the fixtures ran late, by less than half a frame (8.33 ms), the lateness is
    // taken off a full frame as an upper limit: 19.667 ms after the previous run is 3 ms late, and
    // 16.667 - 3 = 13.667. 10 ms late is beyond the half, so no limit applies.
    struct Case {
        const char* name;
        double startAgoUs;   // frame start before now
        double lastRunAgoUs; // previous run of the fixtures before now; 0 none
        bool ranFixtures;
        bool running;
        // In microseconds. Negative after an overrun: 16.667 - 20 = -3.333 ms, which tells the
        // caller that the deadline has passed.
        double sleepUs;
    };
    const Case cases[] = {
        {"a full frame when now is the frame start", 0, 0, false, true, 16666.666666666668},
        {"19.67 ms after the previous run: capped to 13.67 ms", 1000, 19666.666666666668, true, true,
         13666.666666666668},
        {"10 ms over a frame: no cap", 1000, 26666.666666666668, true, true, 15666.666666666668},
        {"on time: no cap", 1000, 16666.666666666668, true, true, 15666.666666666668},
        {"fixtures did not run: no cap", 1000, 19666.666666666668, false, true, 15666.666666666668},
        {"stopped: no cap", 1000, 19666.666666666668, true, false, 15666.666666666668},
        {"overran: negative", 20000, 0, false, true, -3333.333333333332},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The harness is declared after the clock and its scope, so it is destroyed first, while
        // this clock is still in place.
        platform::ManualClock clock(100'000'000'000ULL);
        platform::ScopedClock scope(clock);
        Harness h(false);
        h.controller.playthreadCanRun = true;
        h.controller.playthreadRunning = true;
        const std::uint64_t now = clock.UpTimeNanos();
        if (c.lastRunAgoUs > 0) {
            // A run recorded at the earlier time.
            const auto ago = static_cast<std::uint64_t>(std::llround(c.lastRunAgoUs * 1000));
            // The first call just records a run, and does so under a clock that stands at the
            // earlier time. Both objects end with this block, so the call that is measured sees
            // the present time again.
            platform::ManualClock earlier(now - ago);
            platform::ScopedClock atEarlier(earlier);
            h.controller.calculateMicroSleep(now - ago, true, false);
        }
        // Set after the earlier run was recorded, because a call made while not running forgets
        // the last run, and the stopped row would then prove nothing about the present call.
        h.controller.playthreadRunning = c.running;
        const auto start = now - static_cast<std::uint64_t>(std::llround(c.startAgoUs * 1000));
        EXPECT_NEAR(h.controller.calculateMicroSleep(start, c.ranFixtures, true), c.sleepUs, 0.01);
    }
}

// Without the stopped call in the middle, 19.667 ms after the last run would bring the limit of
// 13.67 ms. The expected 15.67 ms is the plain rest of a frame begun 1 ms ago, so a pause is not
// taken for lateness.
TEST_F(PlaythreadTest, AStoppedFrameForgetsTheLastRun) {
    platform::ManualClock clock(100'000'000'000ULL);
    platform::ScopedClock scope(clock);
    Harness h(false);
    h.controller.playthreadCanRun = true;
    h.controller.playthreadRunning = true;
    h.controller.calculateMicroSleep(clock.UpTimeNanos(), true, false);
    h.controller.playthreadRunning = false;
    h.controller.calculateMicroSleep(clock.UpTimeNanos(), false, false);
    h.controller.playthreadRunning = true;
    clock.Advance(std::chrono::microseconds(19667));
    const std::uint64_t now = clock.UpTimeNanos();
    EXPECT_NEAR(h.controller.calculateMicroSleep(now - 1'000'000, true, false), 15666.67, 0.01);
}

TEST_F(PlaythreadTest, TheScheduleNeverDriftsWhateverTheFramesCost) {
    Harness h;
    // A fixed seed gives the same costs in each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Up to 5.999 ms of work, well inside a frame of 16.667 ms, so no frame overruns and the
    // schedule has no reason to start anew.
    h.fixture0.onRun = [&] { h.clock.Advance(std::chrono::microseconds(random() % 6000)); };
    h.PrepareLoop();
    h.controller.runPlayThread(true);
    for (int i = 0; i < 601; ++i) h.Frame();
    const auto frames = h.frames.Frames();
    ASSERT_EQ(frames.size(), 601u);
    const std::uint64_t base = frames[0].scheduledNanos;
    int inFirstSecond = 0;
    for (std::size_t n = 1; n < frames.size(); ++n) {
        // The ideal is computed from frame 0 and not from the frame before, so small rounding
        // errors that add up would be seen: after 600 frames the schedule may still be off by 1 ns
        // at most.
        const double ideal = static_cast<double>(base) + static_cast<double>(n) * kFrameNs;
        ASSERT_NEAR(static_cast<double>(frames[n].scheduledNanos), ideal, 1.0) << n;
        EXPECT_FALSE(frames[n].resynchronised) << n;
        EXPECT_TRUE(frames[n].afterSleep);
        // The sleeps end at their deadlines: a frame starts where the schedule says.
        EXPECT_LT(frames[n].startedNanos - frames[n].scheduledNanos, 20'000u) << n;
        if (frames[n].startedNanos < base + 1'000'000'000ULL) ++inFirstSecond;
    }
    // Frame 60 is due exactly 1 s after frame 0 and falls outside, which leaves frames 1 to 59 in
    // the count.
    EXPECT_EQ(inFirstSecond + 1, 60); // frame 0 and 59 more in the first second
}

// 20 ms is longer than a whole frame and still keeps the old schedule, so the thread catches up
// after it. At 30 ms the old schedule is given up and a new one starts at the present time.
TEST_F(PlaythreadTest, ASleepThatEndsLateKeepsTheScheduleUpTo25Milliseconds) {
    struct Case {
        const char* name;
        int lateMs;
        bool resynchronised;
    };
    const Case cases[] = {
        {"10 ms late", 10, false},
        {"20 ms late", 20, false},
        {"30 ms late", 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.PrepareLoop();
        h.controller.runPlayThread(true);
        h.Frame();
        h.Frame();
        // A frame ends with its sleep, so this delays the end of the third frame, and the fourth,
        // f[3], is the one that starts late.
        h.clock.OversleepNext(std::chrono::milliseconds(c.lateMs));
        h.Frame();
        h.Frame();
        const auto f = h.frames.Frames();
        ASSERT_EQ(f.size(), 4u);
        EXPECT_EQ(f[3].resynchronised, c.resynchronised);
        if (c.resynchronised) {
            EXPECT_LT(f[3].startedNanos - f[3].scheduledNanos, 20'000u); // the schedule starts at now
        } else {
            EXPECT_NEAR(static_cast<double>(f[3].scheduledNanos - f[2].scheduledNanos), kFrameNs, 1.0);
            // The schedule has not moved, so the start lies behind it by the whole delay: 10 ms
            // gives 10,000,000 ns, within 20,000 ns for the cost of the frame itself.
            EXPECT_NEAR(static_cast<double>(f[3].startedNanos - f[3].scheduledNanos), c.lateMs * 1e6, 20'000);
        }
    }
}

// f[2] starts 6 ms late, and its sleep is shorter by the same 6 ms, because sleeps end at a
// scheduled time and not after a fixed length.
TEST_F(PlaythreadTest, ALateWakeWithinAFrameIsMadeUpByTheNextSleep) {
    Harness h;
    h.PrepareLoop();
    h.controller.runPlayThread(true);
    h.Frame();
    h.clock.OversleepNext(std::chrono::milliseconds(6));
    h.Frame();
    h.Frame();
    h.Frame();
    const auto f = h.frames.Frames();
    ASSERT_EQ(f.size(), 4u);
    EXPECT_NEAR(static_cast<double>(f[2].startedNanos - f[2].scheduledNanos), 6e6, 20'000);
    EXPECT_LT(f[3].startedNanos - f[3].scheduledNanos, 20'000u); // back on the schedule
    // Three frames from f[0], exactly 50 ms, so the late wake left no mark on the schedule.
    EXPECT_NEAR(static_cast<double>(f[3].scheduledNanos - f[0].scheduledNanos), 3 * kFrameNs, 1.0);
}

// Half a frame is 8.33 ms, and what counts is the time at which a frame has been sent, compared
// with the frame before it. So late wake-up, fixtures and send add up: 5 + 5 ms is late though
// neither is alone, and 6 ms of any one is not.
TEST_F(PlaythreadTest, FramesSentMoreThanHalfAFrameLateAfterTheOneBeforeAreCounted) {
    struct Case {
        const char* name;
        int oversleepMs; // the third frame's wake-up
        int runMs;       // what the third frame's fixtures cost
        std::uint64_t late;
        // Comes last and has a default, so the rows without a slow send can leave it out.
        int sendMs = 0; // what the third frame's send costs
    };
    const Case cases[] = {
        {"on time", 0, 0, 0},
        {"woke 6 ms late", 6, 0, 0},
        {"woke 10 ms late", 10, 0, 1},
        {"fixtures ran 10 ms", 0, 10, 1},
        {"woke 5 ms late and ran 5 ms", 5, 5, 1},
        // Begun on time, its last universes went out late.
        {"the send took 10 ms", 0, 0, 1, 10},
        {"the send took 6 ms", 0, 0, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.PrepareLoop();
        h.controller.runPlayThread(true);
        h.Frame();
        // A frame ends with its sleep: the second one's ends late.
        h.clock.OversleepNext(std::chrono::milliseconds(c.oversleepMs));
        h.Frame();
        // Both hooks are set after the second frame, so the third alone pays for them; a cost of 0
        // ms moves nothing.
        h.fixture0.onRun = [&] { h.clock.Advance(std::chrono::milliseconds(c.runMs)); };
        h.net.onSend = [&] { h.clock.Advance(std::chrono::milliseconds(c.sendMs)); };
        h.Frame();
        // The following frames cost nothing and come sooner after the third than usual, so they
        // must not be counted as late too.
        h.fixture0.onRun = nullptr;
        h.net.onSend = nullptr;
        h.Frame();
        h.Frame();
        EXPECT_EQ(h.controller.lateFrames(), c.late);
    }
}

TEST_F(PlaythreadTest, AFrameThatOverrunsRestartsTheScheduleWithoutSleeping) {
    // A global that outlives the test, so it starts from a known value.
    gLastMachineSleepOrBreakpoint = 0;
    Harness h;
    h.PrepareLoop();
    h.controller.runPlayThread(true);
    h.Frame();
    h.Frame();
    EXPECT_EQ(gLastMachineSleepOrBreakpoint.load(), 0u); // frames on time leave it alone
    // 20 ms of work is more than the 16.667 ms of the frame, so the time to sleep comes out
    // negative.
    h.fixture0.onRun = [&] { h.clock.Advance(std::chrono::milliseconds(20)); };
    const int sleeps = h.clock.Sleeps();
    h.Frame();
    // The overrun skips the sleep altogether and leaves a stamp in milliseconds, which the next
    // check compares with the present time.
    EXPECT_EQ(h.clock.Sleeps(), sleeps);
    EXPECT_NEAR(static_cast<double>(gLastMachineSleepOrBreakpoint.load()),
                static_cast<double>(SbPGlue::GetMilliS()), 1.0);
    h.fixture0.onRun = nullptr;
    h.ctx.journal.Clear();
    h.Frame();
    const auto f = h.frames.Frames();
    ASSERT_EQ(f.size(), 4u);
    EXPECT_TRUE(f[3].resynchronised);
    EXPECT_FALSE(f[3].afterSleep);
    // The frame follows without a sleep and still runs both fixtures, unlike the extra frame after
    // a time message, which is not due.
    EXPECT_EQ(h.ctx.journal.Only("runFixture").size(), 2u); // the restarted frame is due
}

// A frame that received a time does not sleep but is followed by an extra one, so that further
// times are taken up quickly. The extra frame shares the schedule of the one before and does not
// shift the frames after it.
TEST_F(PlaythreadTest, AFrameWithATimeMessageIsFollowedAtOnceOnTheSameSchedule) {
    Harness h;
    h.PrepareLoop();
    h.controller.runPlayThread(true);
    h.Frame();
    h.Frame();
    const int sleeps = h.clock.Sleeps();
    h.PostTime(kPlayThreadTimeCodeTime, 5.0);
    h.Frame();
    EXPECT_EQ(h.clock.Sleeps(), sleeps);
    h.Frame(); // not due: the fixtures ran in the frame before
    h.Frame();
    const auto f = h.frames.Frames();
    ASSERT_EQ(f.size(), 5u);
    // f[2] got the message and f[3] is the extra frame. The next regular one, f[4], is then due
    // one frame after f[2], not after f[3].
    EXPECT_EQ(f[3].scheduledNanos, f[2].scheduledNanos);
    EXPECT_FALSE(f[3].afterSleep);
    EXPECT_NEAR(static_cast<double>(f[4].scheduledNanos - f[2].scheduledNanos), kFrameNs, 1.0);
    EXPECT_LT(f[4].startedNanos - f[4].scheduledNanos, 20'000u);
    std::vector<double> runs;
    for (const Call& c : h.ctx.journal.Only("runFixture"))
        if (c.fixture == 0) runs.push_back(c.time);
    // The extra frame f[3] is missing here: running the fixtures twice in one period would move
    // them on too fast.
    EXPECT_EQ(runs.size(), 4u); // frames 0, 1, 2 and 4
}

// What a source handled during the sleep changed (a scene recall by OSC or
// by the Art-Net trigger changes the primary's frame) goes out at once, and
// never without the backups' copies of it.
TEST_F(PlaythreadTest, AHandledSourceWakesTheSleepForAnotherDmxSendWithTheBackups) {
    // The loop is made by hand and not by PrepareLoop, because the test needs it to add a source.
    // It works on the harness's clock, so its sleeps take no real time.
    Harness h;
    auto loop = platform::RunLoop::NewThreadLoop(&h.clock);
    h.controller.preparePlaythreadLoop(loop);
    h.controller.runPlayThread(true);
    int performed = 0;
    auto source = loop.AddSource([&] { ++performed; });
    // Signalled while the fixtures run, so the source is ready when the frame begins to sleep and
    // is handled within that sleep.
    h.fixture0.onRun = [&] { source->Signal(); };
    h.ctx.journal.Clear();
    h.Frame();
    EXPECT_EQ(performed, 1);
    std::vector<std::string> sends;
    for (const Call& c : h.ctx.journal.Take()) {
        if (c.what != "sendData" && c.what != "copyArtnetFromPrimary") continue;
        sends.push_back(c.what);
        EXPECT_TRUE(c.locked) << c.what;
    }
    // The first pair is the frame's own, the second follows the handled source. Each send has its
    // copy before it; a send alone would put out the backup with old values.
    EXPECT_EQ(sends, (std::vector<std::string>{"copyArtnetFromPrimary", "sendData", "copyArtnetFromPrimary",
                                               "sendData"}));
    h.Frame();
    const auto f = h.frames.Frames();
    EXPECT_NEAR(static_cast<double>(f[1].scheduledNanos - f[0].scheduledNanos), kFrameNs, 1.0);
    // Handling a source interrupts the sleep but does not change its end, or each event would
    // delay the next frame.
    EXPECT_LT(f[1].startedNanos - f[1].scheduledNanos, 20'000u); // the sleep went on to the schedule
}

TEST_F(PlaythreadTest, ASourceThatThrowsDuringTheSleepIsLoggedAndTheSleepGoesOn) {
    Harness h;
    auto loop = platform::RunLoop::NewThreadLoop(&h.clock);
    h.controller.preparePlaythreadLoop(loop);
    h.controller.runPlayThread(true);
    auto source = loop.AddSource([] { throw std::runtime_error("connection reset"); });
    // The exception comes out of the handler in the middle of the sleep. It must be caught there,
    // so that the rest of the sleep still takes place.
    h.fixture0.onRun = [&] { source->Signal(); };
    testing::internal::CaptureStdout();
    h.Frame();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR: serial device connection reset"), std::string::npos) << out;
    // Without the signal the second frame has no error to handle, and its start tells whether the
    // first one slept to its end.
    h.fixture0.onRun = nullptr;
    h.Frame();
    const auto f = h.frames.Frames();
    EXPECT_LT(f[1].startedNanos - f[1].scheduledNanos, 20'000u);
}

// ---- Starting and stopping ------------------------------------------------------

TEST_F(PlaythreadTest, LettingThePlayThreadRunRebuildsTheOutputLocationsOnce) {
    // The old locations are marked, those still used lose the mark, and the rest are deleted. In
    // this order a location that stays in use is never taken away and built anew.
    Harness h;
    auto entry = [](const char* protocol, int universe) {
        return platform::PlDictionary::mutableDictionaryWith(
            {{"Location", platform::PlDictionary::dictionaryWith(
                              {{"Protocol", platform::PlString(protocol)},
                               {"Universe", platform::PlNumber::numberWithInt(universe)}})}});
    };
    // Three kinds of entry: one with a usable location, one whose protocol gives no location and
    // so clears no mark, and one without any location, which is passed over.
    h.controller.fixtureList =
        platform::PlDictionary::mutableDictionaryWith({{"A", entry("ArtNet", 3)},
                                                       {"B", entry("Carrier pigeon", 1)},
                                                       {"C", platform::PlDictionary::dictionary()}});
    // The return value is the permission before the call: false here, true on the second call.
    EXPECT_FALSE(h.controller.runPlayThread(true));
    std::vector<std::string> calls;
    // For this call the journal's mode holds the universe, 3 for the first entry.
    for (const Call& c : h.ctx.journal.Take())
        calls.push_back(c.what == "ClearDeletionMark" ? c.what + " " + std::to_string(c.mode) : c.what);
    const std::vector<std::string> expected = {"MarkForDeletion", "getOrCreateNetLocation ArtNet",
                                               "ClearDeletionMark 3", "getOrCreateNetLocation Carrier pigeon",
                                               "DeleteMarked"};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(h.controller.playthreadCanRun);

    EXPECT_TRUE(h.controller.runPlayThread(true));
    // The permission was already given, so the second call has nothing to rebuild.
    EXPECT_TRUE(h.ctx.journal.Take().empty());
}

TEST_F(PlaythreadTest, StoppingWaitsForTheNextFrameAndNoLonger) {
    // The thread sleeps on a clock that only the test moves.
    platform::ManualClock clock(50'000'000'000ULL, platform::ManualClock::kDefaultWallNanos, false);
    platform::ScopedClock scope(clock);
    Harness h(false);
    // Waits for both the number of frames and the sleep. Moving the clock when the frame is
    // counted but the thread not yet asleep would make the steps below unreliable.
    auto framesAsleep = [&](std::uint64_t n) {
        return SpinUntil([&] { return h.frames.count.load() == n && clock.Sleepers() == 1; });
    };
    ASSERT_TRUE(h.controller.startPlaythread());
    ASSERT_TRUE(framesAsleep(1));
    h.controller.runPlayThread(true);
    // 17 ms is just over the 16.667 ms of a frame, so one step of the clock ends one sleep.
    clock.Advance(std::chrono::milliseconds(17));
    ASSERT_TRUE(framesAsleep(2));
    // One run for two frames, because the first came before the permission.
    EXPECT_EQ(h.fixture0.runs, 1);

    std::atomic<bool> returned{false};
    std::thread stopper([&] {
        EXPECT_TRUE(h.controller.runPlayThread(false));
        returned = true;
    });
    // The stop has been asked for once this is false, so the check after it really looks at a call
    // that is waiting for the thread.
    ASSERT_TRUE(SpinUntil([&] { return !h.controller.playthreadCanRun.load(); }));
    EXPECT_FALSE(returned.load()); // the thread is asleep and has not seen the stop
    clock.Advance(std::chrono::milliseconds(17));
    ASSERT_TRUE(SpinUntil([&] { return returned.load(); }));
    stopper.join();
    EXPECT_EQ(h.frames.count.load(), 3u); // one frame was enough
    EXPECT_FALSE(h.controller.playthreadRunning);
    ASSERT_TRUE(framesAsleep(3));
    EXPECT_EQ(h.fixture0.runs, 1); // that frame no longer played
    // Lets the sleeps end by themselves, so that the thread can finish when the harness goes away.
    clock.SetAutoAdvance(true);
}

TEST_F(PlaythreadTest, StoppingWithTheLockHeldDoesNotWaitForever) {
    Harness h;
    // No thread is running in this test, so nothing will ever clear this flag, and a call that
    // simply waited for it would hang.
    h.controller.playthreadRunning = true; // as if a frame were under way
    h.controller.playthreadCanRun = true;
    testing::internal::CaptureStdout();
    // A frame needs this lock to get to its end. A caller that holds it while waiting for the
    // frame would block the very thing it waits for, so the stop has to return without it.
    h.controller.playthreadLock.lock();
    EXPECT_TRUE(h.controller.runPlayThread(false));
    h.controller.playthreadLock.unlock();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(h.controller.playthreadCanRun);
}

// The play thread writes the playhead while two threads read it. Each value read must hold a pair
// that belongs together, which the integer recomputed from the double shows.
TEST_F(PlaythreadTest, SafeReadPlayHeadTimeNeverSeesAHalfWrittenPlayhead) {
    Harness h; // instant sleeps: the real thread runs frames as fast as it can
    h.controller.isInSceneMode = false;
    ASSERT_TRUE(h.controller.startPlaythread());
    h.controller.runPlayThread(true);
    std::atomic<bool> stop{false};
    std::thread poster([&] {
        double t = 1.0;
        while (!stop.load()) {
            // Steps of almost an hour, back to 1.0 once past 86000. With such large changes, a
            // double from one time and an integer from another cannot agree by chance.
            t = t > 86000 ? 1.0 : t + 3599.99609375; // both fields change every time
            h.PostTime(kPlayThreadTimeCodeTime, t);
            std::this_thread::yield();
        }
    });
    std::atomic<long> torn{0}, reads{0};
    // At least as many reads as asked for, and on until the play thread has
    // run frames meanwhile: on a loaded machine the reads can be over before
    // the thread is first scheduled.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto reader = [&] {
        for (int i = 0; i < 100000 || (h.frames.count.load() <= 10 && std::chrono::steady_clock::now() < until); ++i) {
            const TCVal v = h.controller.safeReadPlayHeadTime();
            // Counted and not asserted here, so that the loops stay fast and the result is checked
            // once after the threads have ended.
            if (v.tcInt != doubleToTCvalue(v.tcDouble)) ++torn;
            ++reads;
        }
    };
    std::thread r1(reader), r2(reader);
    r1.join();
    r2.join();
    // The poster goes on until the readers are done, so that writes happen for as long as there
    // are reads.
    stop = true;
    poster.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GE(reads.load(), 200000);
    // Without frames during the reads there would be nothing to tear, and the zero above would
    // prove nothing.
    EXPECT_GT(h.frames.count.load(), 10u);
}

// The timecode input decides: if it accepts the time, the entry and the window follow; if it
// refuses, the call returns false and both stay as they were.
TEST_F(PlaythreadTest, GoToTimeAsksTheTimecodeInputAndShowsTheTime) {
    Harness h;
    const TCVal t = TCValWithDouble(3661.5);
    EXPECT_TRUE(h.controller.goToTime(t, kPlayThreadGoToTime));
    EXPECT_EQ(h.tc.lastCmd, kPlayThreadGoToTime);
    EXPECT_FALSE(h.tc.lastOverride);
    EXPECT_EQ(h.controller.currTCEntry, t);
    EXPECT_EQ(h.mainWindow.texts, std::vector<std::string>{TCValToUserString(t).UTF8String()});

    // A different time is tried here, so an entry or a text changed in spite of the refusal would
    // be noticed.
    h.tc.acceptGoTo = false;
    EXPECT_FALSE(h.controller.goToTime(TCValWithDouble(10), kPlayThreadGoToTimeDragging));
    EXPECT_EQ(h.controller.currTCEntry, t);
    EXPECT_EQ(h.mainWindow.texts.size(), 1u);
    h.controller.playPause();
    EXPECT_EQ(h.tc.playPauses, 1);
}

TEST_F(PlaythreadTest, AFixtureThatThrowsCostsItsFrameButNotTheThreadOrItsSleep) {
    platform::ManualClock clock(50'000'000'000ULL, platform::ManualClock::kDefaultWallNanos, false);
    platform::ScopedClock scope(clock);
    Harness h(false);
    h.fixture0.onRun = [] { throw std::runtime_error("profile gone"); };
    auto framesAsleep = [&](std::uint64_t n) {
        return SpinUntil([&] { return h.frames.count.load() == n && clock.Sleepers() == 1; });
    };
    testing::internal::CaptureStdout();
    // Each failed frame still sleeps, and leaves the lock free.
    const int sleptFrames = [&] {
        // A lambda with early returns and not ASSERTs: whatever fails, the clock must still be
        // freed, the thread stopped and the captured output collected below.
        if (!h.controller.startPlaythread() || !framesAsleep(1)) return 0;
        h.controller.runPlayThread(true);
        for (std::uint64_t n = 2; n <= 4; ++n) {
            clock.Advance(std::chrono::milliseconds(17));
            // Trying the lock after each failed frame shows that the exception did not leave it
            // held. On failure the result is the number of frames that went well.
            if (!framesAsleep(n) || !h.controller.playthreadLock.tryLock()) return static_cast<int>(n) - 1;
            h.controller.playthreadLock.unlock();
        }
        return 4;
    }();
    // Read before the clock is freed, since after that the thread runs further frames. Frame 1
    // came before the permission, so frames 2 to 4 give three runs.
    const int runs = h.fixture0.runs.load();
    clock.SetAutoAdvance(true); // lets the thread run to its end
    h.controller.stopPlaythread();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(sleptFrames, 4);
    EXPECT_EQ(runs, 3);
    // Prints just the beginning on failure, because the freed thread may have logged the same
    // error many times.
    EXPECT_NE(out.find("ERROR: play thread frame: profile gone"), std::string::npos) << out.substr(0, 300);
}

// With nothing patched and nothing playing the thread waits for its queue
// instead of running sixty frames a second, for at most 250 ms; a fixture
// patched meanwhile and the times of a play press end the wait at once. The
// clock moves only when the test moves it, so each frame's start tells
// whether the wait's end or the work started it.
TEST_F(PlaythreadTest, WithNothingToRunTheThreadWaitsOnItsQueueAndWorkEndsTheWaitAtOnce) {
    platform::ManualClock clock(50'000'000'000ULL, platform::ManualClock::kDefaultWallNanos, false);
    platform::ScopedClock scope(clock);
    Harness h(false);
    // The thread's sleeps must end for it to stop, whatever the test left.
    struct FreeRun {
        platform::ManualClock& clock;
        // Runs on each way out, also after a failed ASSERT, and before the harness is destroyed,
        // because it is declared after it.
        ~FreeRun() { clock.SetAutoAdvance(true); }
    } freeRun{clock};
    h.controller.setFixtures({}, {});
    h.controller.runPlayThread(true);
    const platform::TaskQueue& queue = *h.controller.playthreadQueue;
    // Tells the two kinds of rest apart: here the thread waits on its queue, while in
    // sleepingAfter it sleeps on the clock for the rest of a frame.
    auto waitingAfter = [&](std::uint64_t frames) {
        return SpinUntil([&] { return h.frames.count.load() == frames && queue.Waiters() == 1; });
    };
    auto sleepingAfter = [&](std::uint64_t frames) {
        return SpinUntil([&] { return h.frames.count.load() == frames && clock.Sleepers() == 1; });
    };
    auto startOf = [&](std::size_t frame) { return h.frames.Frames().at(frame).startedNanos; };
    constexpr std::uint64_t kMs = 1'000'000;

    ASSERT_TRUE(h.controller.startPlaythread());
    ASSERT_TRUE(waitingAfter(1));
    EXPECT_EQ(clock.Sleepers(), 0) << "no frame's sleep";
    const std::uint64_t first = startOf(0);
    // 13 steps of 19 ms make 247 ms, each longer than a frame. A thread that kept the frames' pace
    // would have run a second frame at the first step.
    for (int step = 1; step <= 13; ++step) {
        clock.Advance(std::chrono::milliseconds(19));
        ASSERT_TRUE(waitingAfter(1)) << "after " << 19 * step << " ms";
    }
    // 247 + 3 = 250 ms, exactly the limit of the wait.
    clock.Advance(std::chrono::milliseconds(3));
    ASSERT_TRUE(waitingAfter(2));
    EXPECT_EQ(startOf(1), first + 250 * kMs) << "the second frame came when the wait ran out";

    // A fixture patched during the wait: its frame starts with the clock
    // standing still, and from then on the thread keeps the frames' pace.
    h.controller.setFixtures({&h.fixture0, &h.fixture1}, {&h.fixture0});
    ASSERT_TRUE(sleepingAfter(3));
    EXPECT_EQ(startOf(2), first + 250 * kMs);
    EXPECT_EQ(queue.Waiters(), 0);
    clock.Advance(std::chrono::milliseconds(17));
    ASSERT_TRUE(sleepingAfter(4));

    // The fixtures gone, it waits again; a play press's time ends the wait at
    // once, and the playing show keeps the frames' pace without a fixture.
    h.controller.setFixtures({}, {});
    // The thread is still in the sleep of frame 4. This step ends it, and frame 5 finds no
    // fixtures and goes back to waiting on the queue.
    clock.Advance(std::chrono::milliseconds(17));
    ASSERT_TRUE(waitingAfter(5));
    const std::uint64_t pressed = clock.UpTimeNanos();
    // Set before the time is posted, because the post wakes the thread, and its frame must already
    // find the timecode playing.
    h.tc.playing = true;
    h.PostTime(kPlayThreadTimeCodeTime, 3.0);
    // Waits for the sleep without a fixed number of frames: a frame that received a time is
    // followed at once by another, so more than one may have run by now.
    ASSERT_TRUE(SpinUntil([&] { return clock.Sleepers() == 1; }));
    EXPECT_EQ(queue.Waiters(), 0);
    const std::vector<PlaythreadFrameInfo> frames = h.frames.Frames();
    ASSERT_GE(frames.size(), 6u);
    // Index 5 is the sixth frame, the first after the press. It started at the very time of the
    // press, so the post ended the wait and not the clock.
    EXPECT_EQ(frames[5].startedNanos, pressed);
    EXPECT_DOUBLE_EQ(h.controller.playHeadTimeOnPlaythread().tcDouble, 3.0);
    h.tc.playing = false;
}
