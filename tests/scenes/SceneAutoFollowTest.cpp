// Auto-follow, links and loops of the scene engine, frame by frame: on the
// playhead while timecode plays and on the engine's own clock while it is
// stopped.

#include "EngineTestSupport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace scenetest;

namespace {

using AutoFollow = EngineFixture;

// Recalls a row by hand, as the editor does (auto-follow box ticked).
void RecallByHand(EngineFixture& f, DScenesPlaythread& engine, RecordingHost& host, std::int64_t row) {
    const DSceneMapEntry* e = engine.sceneMapEntryAtRow(row);
    ASSERT_TRUE(e);
    host.recallScene(e->key, kScenePbRecall);
    if (e->hasAutoFollow)
        engine.setupAutoFollow(e);
    else
        engine.resetAutoFollow();
    (void)f;
}

TEST_F(AutoFollow, StoppedTimecodeCountsOnTheEnginesOwnClock) {
    Load({{1, "a", std::nullopt, "5"}, {2, "b"}});
    RecallByHand(*this, engine, host, 0);
    int framesUntilB = 0;
    for (int frame = 1; frame <= 400 && framesUntilB == 0; ++frame)
        if (StoppedFrame() == Names{"2"}) framesUntilB = frame;
    EXPECT_NEAR(framesUntilB, 300, 2) << "5 s at 1/60 s a frame";
    EXPECT_EQ(engine.autoFollowSortIdx(), kSceneNotFound) << "b has no auto-follow: it stops";
    EXPECT_TRUE(Keys(Run(0, 10, false)).empty());
}

TEST_F(AutoFollow, AChainLoopsBackBeforeATimedSceneWhileTimecodePlays) {
    Load({{1, "a", T(10), "2"}, {2, "b", std::nullopt, "2"}, {3, "c", T(20)}});
    const auto run = Run(9.5, 21);
    std::vector<std::pair<int, std::string>> at;
    for (const auto& [t, k] : run) at.emplace_back(static_cast<int>(std::floor(t + 1e-6)), k);
    EXPECT_EQ(at, (std::vector<std::pair<int, std::string>>{
                      {10, "1"}, {12, "2"}, {14, "1"}, {16, "2"}, {18, "1"}, {20, "3"}}));
}

TEST_F(AutoFollow, ASingleSceneBeforeATimedSceneStopsOrHandsOverByTheTransport) {
    // Playing: the timed scene waits for its time.
    Load({{1, "a", std::nullopt, "2"}, {2, "b", T(30), "4"}, {3, "c"}});
    host.playhead = T(5);
    RecallByHand(*this, engine, host, 0);
    EXPECT_TRUE(Keys(Run(5, 10)).empty());
    EXPECT_EQ(engine.autoFollowSortIdx(), kSceneNotFound);

    // Stopped: auto-follow recalls it and goes on from it.
    Load({{1, "a", std::nullopt, "2"}, {2, "b", T(30), "4"}, {3, "c"}});
    RecallByHand(*this, engine, host, 0);
    EXPECT_EQ(Keys(Run(0, 7, false)), (Names{"2", "3"}));
}

TEST_F(AutoFollow, ALongStepRecallsOnlyTheLastSceneItReaches) {
    Load({{1, "a", std::nullopt, "2"},
          {2, "b", std::nullopt, "2"},
          {3, "c", std::nullopt, "2"},
          {4, "d", std::nullopt, "5"},
          {5, "e"}});
    host.playhead = T(100);
    RecallByHand(*this, engine, host, 0);
    Frame(100);
    EXPECT_EQ(Frame(107), Names{"4"});
    EXPECT_NEAR(engine.autoFollowTimeLeft(), 4.0, 1e-6);
}

TEST_F(AutoFollow, ALoopPlaysItsRowsOneTimeMoreThanItsCountThenGoesOn) {
    Load({{1, "r0"},
          {2, "r1"},
          {3, "r2"},
          {4, "r3", std::nullopt, "1"},
          {5, "r4", std::nullopt, "1"},
          {6, "r5", std::nullopt, "1", 4, 2},
          {7, "r6"}});
    RecallByHand(*this, engine, host, 3);
    EXPECT_EQ(Keys(Run(0, 12, false)), (Names{"5", "6", "4", "5", "6", "4", "5", "6", "7"}));
}

TEST_F(AutoFollow, GoingBackFromALoopsFirstSceneReturnsToItsEnd) {
    Load({{1, "r0"},
          {2, "r1"},
          {3, "r2"},
          {4, "r3", std::nullopt, "1"},
          {5, "r4", std::nullopt, "1"},
          {6, "r5", std::nullopt, "1", 4, 2},
          {7, "r6"}});
    EXPECT_EQ(engine.advance(true, 5), 3) << "the loop's link";
    EXPECT_EQ(engine.advance(false, 3), 5) << "back across the loop";
    EXPECT_EQ(engine.advance(false, 5), 4) << "then row by row";
    EXPECT_EQ(engine.advance(false, 0), -1);
    EXPECT_EQ(engine.advance(true, 6), 7) << "past the end: callers check the range";
}

TEST_F(AutoFollow, ALinkToADeletedSceneGoesToTheNextRow) {
    Load({{1, "a", std::nullopt, "1", 99}, {2, "b"}});
    EXPECT_EQ(engine.advance(true, 0), 1);
}

TEST_F(AutoFollow, OptionSkipsPastTheNextSceneThatStartsSomethingOfItsOwn) {
    Load({{1, "a", std::nullopt, "1"},
          {2, "b", std::nullopt, "1"},
          {3, "c", std::nullopt, "1"},
          {4, "d", T(50)},
          {5, "e"},
          {6, "f"}});
    EXPECT_EQ(engine.advance(true, 0, true), 4) << "the row after the timed row 3";
    EXPECT_EQ(engine.advance(true, 0, false), 1);
}

TEST_F(AutoFollow, TimecodeRunningBackInsideAChainRestartsItFromItsTimedStart) {
    Load({{1, "a", T(10), "2"}, {2, "b", std::nullopt, "2"}, {3, "c", T(30)}});
    Run(9.5, 13); // a at 10, b at 12
    EXPECT_EQ(Frame(11), Names{"1"}) << "back to 11: the chain starts again from a, one second in";
    EXPECT_NEAR(engine.autoFollowTimeLeft(), 1.0, 0.05);
    EXPECT_EQ(Keys(Run(11.02, 12.5)), Names{"2"});
}

TEST_F(AutoFollow, TimecodeStartingKickstartsTheLastRecalledScene) {
    Load({{1, "a", std::nullopt, "2"}, {2, "b"}});
    host.recallScene(PlString("1"), kScenePbRecall); // recalled by hand, box unticked
    EXPECT_EQ(engine.autoFollowSortIdx(), kSceneNotFound);
    host.playhead = T(40);
    engine.setMayNeedAutofollowKickstart();
    Frame(40);
    EXPECT_EQ(engine.autoFollowSortIdx(), 0);
    EXPECT_EQ(Keys(Run(40.02, 43)), Names{"2"});
}

// Chains a show file can hold whatever its times: each frame ends, however
// many scenes the chain would pass or however often it would go round.
TEST_F(AutoFollow, AFrameEndsWhateverTheChainsTimesAndLinks) {
    const std::vector<S> loop = {{1, "r0"},
                                 {2, "r1"},
                                 {3, "r2"},
                                 {4, "r3", std::nullopt, "1"},
                                 {5, "r4", std::nullopt, "1"},
                                 {6, "r5", std::nullopt, "1", 4, 2},
                                 {7, "r6"}};
    struct Case {
        const char* what;
        std::vector<S> scenes;
        std::int64_t startRow;
        // Seconds of playhead after the start; none: one frame of the
        // stopped clock.
        std::optional<double> jump;
        // The one recall the frame makes; none: any of the chain's rows.
        std::optional<Names> recalls;
        bool stillCounting;
        std::optional<double> timeLeft = std::nullopt;
    };
    const Case cases[] = {
        {"two scenes that take no time and link to each other",
         {{1, "a", std::nullopt, "0", 2}, {2, "b", std::nullopt, "0", 1}, {3, "c"}},
         0, std::nullopt, std::nullopt, false},
        {"a scene that takes no time and links to itself",
         {{1, "a", std::nullopt, "0", 1}, {2, "b"}},
         0, 5.0, Names{}, false},
        {"auto-follow texts that are no number take no time",
         {{1, "a", std::nullopt, "Kuge", 2}, {2, "b", std::nullopt, "-0", 1}},
         0, 0.5, std::nullopt, false},
        {"a counted loop of scenes that take no time plays its count, then goes on",
         {{1, "r0", std::nullopt, "0"}, {2, "r1", std::nullopt, "0"}, {3, "r2", std::nullopt, "0", 1, 2}, {4, "r3"}},
         0, std::nullopt, Names{"4"}, false},
        {"a long step over a counted loop ends the loop as frame by frame play does", loop, 3, 9.5,
         Names{"7"}, false},
        {"scenes a billionth of a second long that link to each other",
         {{1, "a", std::nullopt, "0.000000001", 2}, {2, "b", std::nullopt, "0.000000001", 1}},
         0, 1000.0, std::nullopt, true},
        {"a long day's jump over a loop of one-second scenes lands where its time says",
         {{1, "a", std::nullopt, "1"}, {2, "b", std::nullopt, "1", 1}, {3, "c"}},
         0, 50001.5, Names{"2"}, true, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(c.scenes);
        engine.resetAutoFollow();
        engine.resetLoopCounter();
        host.playhead = T(100);
        RecallByHand(*this, engine, host, c.startRow);
        Names recalls;
        if (c.jump) {
            Frame(100);
            recalls = Frame(100 + *c.jump);
        } else {
            recalls = StoppedFrame();
        }
        if (c.recalls) {
            EXPECT_EQ(recalls, *c.recalls);
        }
        for (const std::string& k : recalls) {
            const bool inShow = std::any_of(c.scenes.begin(), c.scenes.end(),
                                            [&](const S& s) { return std::to_string(s.id) == k; });
            EXPECT_TRUE(inShow) << k;
        }
        EXPECT_LE(recalls.size(), 1u) << "only the last scene reached is recalled";
        EXPECT_EQ(engine.autoFollowSortIdx() != kSceneNotFound, c.stillCounting);
        if (c.timeLeft) {
            EXPECT_NEAR(engine.autoFollowTimeLeft(), *c.timeLeft, 1e-6);
        }
        // The next frame ends as well, and a chain that went round without
        // time has stopped for good.
        const Names after = c.jump ? Frame(100 + *c.jump + 1 / 60.0) : StoppedFrame();
        if (!c.stillCounting) {
            EXPECT_TRUE(after.empty());
        }
    }
}

} // namespace
