// The scene engine frame by frame: the timecode step with its catch-up, jumps
// either way, jitter, late frames, restarts and go-tos; the map's derived
// fields; and triggers by scene number, OSC and MIDI.

#include "EngineTestSupport.h"

#include <cctype>
#include <cmath>

#include "foundation/VTaskManager.h"

using namespace scenetest;

namespace {

using Engine = EngineFixture;

TEST_F(Engine, RunningThroughFiresEachSceneOnceOnTheFirstFrameAtOrPastItsTime) {
    Load({{1, "a", T(10)}, {2, "b", T(20)}, {3, "c", T(30)}});
    const auto run = Run(5, 35);
    ASSERT_EQ(Keys(run), (Names{"1", "2", "3"}));
    for (std::size_t i = 0; i < run.size(); ++i) {
        // The due time comes from the index, 10, 20 and 30 s for i = 0, 1 and 2, so the loaded
        // scenes must keep that spacing and fire in that order.
        const double due = 10.0 * static_cast<double>(i + 1);
        // The 1e-9 absorbs floating-point rounding. The upper bound is one frame at 60 per second,
        // so the scene due at 20 s has to fire before about 20.0167 s.
        EXPECT_GE(run[i].first, due - 1e-9);
        EXPECT_LT(run[i].first, due + 1.0 / 60) << "fired a frame late";
    }
}

// Playhead steps and what each frame recalls, on the show X at 10 s and A,
// B, C at 20 s (rows in that order), with D at 40 s.
struct StepCase {
    // Serves as the failure text and, squeezed into letters and digits, as the name of the test
    // case, so its opening words must differ from those of the other cases.
    const char* what;
    std::vector<std::pair<double, Names>> frames; // time, recalls of that frame
    // Applies to the last frame of the case alone; the frames before it run with mode 1.
    int pbmodeOfLast = 1;
};

// GoogleTest finds this by its name and signature, and prints the words of the case instead of the
// raw bytes of the struct.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.what;
}

class EngineSteps : public EngineFixture, public testing::WithParamInterface<StepCase> {};

TEST_P(EngineSteps, EachFrameRecallsWhatTheStepAsks) {
    // Scene x carries id 9 although it is the first row, so a recall reported by row instead of by
    // id would not match the expected keys.
    Load({{9, "x", T(10)}, {1, "a", T(20)}, {2, "b", T(20)}, {3, "c", T(20)}, {4, "d", T(40)}});
    const StepCase& c = GetParam();
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        const int mode = i + 1 == c.frames.size() ? c.pbmodeOfLast : 1;
        EXPECT_EQ(Frame(c.frames[i].first, mode), c.frames[i].second)
            << c.what << " at " << c.frames[i].first;
    }
}

// The size of the step decides which of the three scenes at 20 s is expected. From 19.99 to 20.0,
// and also from 19.0 to 20.5, the playhead counts as running and recalls scene 2. From 5 to 21 it
// counts as a jump and recalls scene 1, without a late recall of scene 9 on the way. The last case
// repeats 20 s with 0x80 set and gets its recall again, where standing still at 10 s with mode 1
// gets none.
INSTANTIATE_TEST_SUITE_P(
    Timecode, EngineSteps,
    testing::Values(
        StepCase{"running through a run of equal times fires its second member",
                 {{9.99, {}}, {10.0, {"9"}}, {19.99, {}}, {20.0, {"2"}}, {25, {}}, {40, {"4"}}}},
        StepCase{"a jump forward fires only the latest scene due, the first of its run",
                 {{5, {}}, {21, {"1"}}, {30, {}}, {40, {"4"}}}},
        StepCase{"a jump past every scene fires only the last", {{5, {}}, {45, {"4"}}, {46, {}}}},
        StepCase{"running back before the previous scene recalls the one due there at once",
                 {{5, {}}, {25, {"1"}}, {15, {"9"}}, {16, {}}, {20, {"2"}}}},
        StepCase{"running back before the first scene recalls nothing, and the first fires again",
                 {{12, {"9"}}, {5, {}}, {10, {"9"}}}},
        StepCase{
            "timecode wavering back a frame and forward again fires nothing twice",
            {{9.99, {}}, {10.0, {"9"}}, {9.99, {}}, {10.01, {}}, {9.985, {}}, {10.03, {}}, {20.0, {"2"}}}},
        StepCase{"a late frame still fires the scene it passed",
                 {{9.9, {}}, {10.3, {"9"}}, {19.0, {}}, {20.5, {"2"}}}},
        StepCase{"time standing still fires nothing more", {{10, {"9"}}, {10, {}}, {10, {}}}},
        StepCase{"an operator go-to to the previous scene's time recalls by the catch-up rule",
                 {{5, {}}, {10, {"9"}}, {19.99, {}}, {20, {"2"}}, {20, {"2"}}},
                 0x80 | 1}),
    [](const testing::TestParamInfo<StepCase>& info) {
        // The case's words, without blanks, as its name.
        std::string name;
        bool upper = true;
        // GoogleTest accepts only letters, digits and underscores here and needs the names to be
        // unique. Other characters are dropped and the next letter is raised, so "a jump forward"
        // becomes "AJumpForward". The cut at 60 characters means two cases must differ before that
        // point.
        for (const char* c = info.param.what; *c && name.size() < 60; ++c) {
            // The cast matters because isalnum and toupper are undefined for a negative char.
            if (std::isalnum(static_cast<unsigned char>(*c))) {
                name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
                upper = false;
            } else {
                upper = true;
            }
        }
        return name;
    });

TEST_F(Engine, AGoToBackAFrameRearmsWhereJitterDoesNot) {
    Load({{1, "a", T(10)}, {2, "b", T(20)}});
    Frame(10);
    // The same step back with mode 1 is the wavering case of the table above, where the return to
    // the scene's time recalls nothing. The 0x80 bit makes the difference.
    EXPECT_EQ(Frame(9.99, 0x81), Names{});
    EXPECT_EQ(Frame(10), Names{"1"}) << "after a forced step back the scene fires again";
}

TEST_F(Engine, RestartRecallsThePreviousSceneOnlyWhenTheOptionIsOn) {
    for (const bool on : {true, false}) {
        Load({{1, "a", T(10)}, {2, "b", T(30)}});
        // The host is shared by both passes, so status text left from the first would spoil the
        // count in the second.
        host.status.clear();
        Frame(10);
        Frame(15);
        engine.setRecallPreviousSceneOnTimecodeRestart(on);
        engine.timecodeRestarting(15);
        // At 15.02 s the latest scene due is scene 1 at 10 s. The playhead ran past it on ordinary
        // frames, so without the restart nothing would be recalled here.
        EXPECT_EQ(Frame(15.02), on ? Names{"1"} : Names{}) << on;
        EXPECT_EQ(Frame(15.04), Names{}) << "a pending restart recalls once";
        EXPECT_EQ(host.status.size(), on ? 1u : 0u);
        if (on) {
            EXPECT_EQ(host.status.front(), "Recall Previous Scene on Timecode Start/Restart");
        }
    }
}

TEST_F(Engine, EverySortRearmsTheStep) {
    Load({{1, "a", T(10)}, {2, "b", T(20)}, {3, "c", T(30)}});
    Run(5, 25);
    // An edit of an unrelated scene rebuilds the map: the scene due at the
    // playhead is recalled again on the next frame.
    list.sceneAtRow(2)->setName("renamed");
    // The edited scene is number 3, due only at 30 s, while the recall expected next is number 2.
    // That shows the recall follows the playhead and not the scene that was edited.
    engine.update(list.sceneAtRow(2), list);
    EXPECT_EQ(Frame(25.02), Names{"2"});
}

TEST_F(Engine, DeletingAScenePlaysOnWithoutARecall) {
    Load({{1, "a", T(10)}, {2, "b", T(20)}, {3, "c", T(30)}});
    Run(5, 25);
    for (const unsigned gone : {1u, 2u}) {
        // A deletion takes four steps in this order: drop the record, drop its key from the sorted
        // keys, renumber the rows, and then tell the engine, which reads the finished list.
        list.removeObjectForKey(PlString(std::to_string(gone)));
        auto& keys = list.mutableSortedKeys();
        // The search must succeed, since erasing the end iterator is undefined. It does here
        // because each of the two ids is loaded above and deleted once.
        keys.erase(std::find_if(keys.begin(), keys.end(),
                                [&](const PlString& k) { return k.str() == std::to_string(gone); }));
        // Closes the gap the erased key left: after scene 1 goes, scene 2 takes row 0 and scene 3
        // takes row 1.
        for (std::size_t r = 0; r < keys.size(); ++r)
            list.objectForKey(keys[r])->setSortIndex(static_cast<long>(r));
        engine.sceneDeleted(list);
        // In the first pass scene 2, at 20 s, is still the one due at 25.5 s, so an empty result
        // shows that a deletion does not rearm the step as an edit does. In the second pass
        // nothing left in the list is due yet.
        EXPECT_EQ(Frame(25.5), Names{}) << "deleting " << gone;
    }
    EXPECT_EQ(Keys(Run(26, 31)), Names{"3"});
}

TEST_F(Engine, TheMapKnowsRunsOrderDurationsAndRange) {
    // The last text of a row is its maximum time. Scene a would run from 10 to 40 s but b starts
    // at 25 s, which leaves 15 s. Scene b ends at 55 s, before d at 60 s, and keeps its full 30 s.
    Load({{1, "a", T(10), nullptr, 0, 0, nullptr, "30"},
          {2, "b", T(25), nullptr, 0, 0, nullptr, "30"},
          {3, "c", T(5)},
          {4, "d", T(60), nullptr, 0, 0, nullptr, "3.5"},
          {5, "untimed"}});
    const DSceneMapEntry* a = engine.sceneMapEntryForUniqueID(1);
    const DSceneMapEntry* b = engine.sceneMapEntryForUniqueID(2);
    const DSceneMapEntry* c = engine.sceneMapEntryForUniqueID(3);
    ASSERT_TRUE(a && b && c);
    EXPECT_DOUBLE_EQ(a->duration, 15) << "cut where the next timed scene starts";
    EXPECT_DOUBLE_EQ(b->duration, 30) << "the scene at 60 s starts after it ends";
    EXPECT_TRUE(c->outOfOrder) << "its row is after a later scene's";
    EXPECT_TRUE(a->outOfOrder) << "its row is before an earlier scene's";
    // In time order c, a, b, d the rows read 2, 0, 1, 3. Row 1 lies between its neighbours 0 and
    // 3, so b counts as in order, although c, which is earlier in time, has a later row.
    EXPECT_FALSE(b->outOfOrder);
    EXPECT_EQ(engine.sceneMapEntryForUniqueID(5)->mapIndex, 4) << "untimed scenes gather at the end";
    EXPECT_EQ(engine.minTCVal().tcInt, T(5).tcInt);
    // The range ends at the start of the last timed scene. The 3.5 s that scene d lasts are not
    // added.
    EXPECT_EQ(engine.maxTCVal().tcInt, T(60).tcInt);

    Load({});
    // An empty list still has a range whose end lies above its start, and a frame played on it
    // recalls nothing.
    EXPECT_EQ(engine.minTCVal().tcInt, 0x01000000);
    EXPECT_EQ(engine.maxTCVal().tcInt, 0x01010000);
    EXPECT_EQ(Frame(10), Names{});
    Load({{1, "only", T(10)}});
    EXPECT_EQ(engine.minTCVal().tcInt, T(10).tcInt);
    EXPECT_EQ(engine.maxTCVal().tcInt, T(70).tcInt) << "a single scene spans a minute";
}

TEST_F(Engine, InvalidPlayheadsAndAnUnbuiltMapDoNothing) {
    Frame(10);
    EXPECT_TRUE(host.Recalls().empty());
    Load({{1, "a", T(10)}});
    host.ClearRecalls();
    // Frame takes seconds, so these two times go to the engine directly. Scene 1 is loaded at 10
    // s, so an empty result means the times were refused and not that there was nothing to recall.
    engine.executeCueForTime(kTCValInvalid, 1);
    engine.executeCueForTime(TCVal{90000, 0x18000000}, 1);
    EXPECT_TRUE(host.Recalls().empty());
}

// ---- Scene numbers ----

TEST_F(Engine, ScenesAreRecalledByNumberAtTheRightFractionDigits) {
    Load({{1, "12.5 Intro"}, {2, "12.005 Close"}, {3, "7"}});
    struct Case {
        const char* text;
        int digits;
        const char* recalled; // nullptr: none
        const char* answer;   // nullptr: nil
    } cases[] = {
        {"12.5", 2, "1", "recall scene 12.5"},
        {"12.5", 2, "1", nullptr}, // already the last recalled: recalled again, no answer
        {"12.005", 3, "2", "recall scene 12.005"},
        {"12.500", 3, "1", "recall scene 12.500"},
        {"13", 2, nullptr, "scene 13 not found"},
        {"7", 1, "3", "recall scene 7"},
        {"8", 2, nullptr, "scene 8 not found"},
        {"abc", 2, nullptr, "invalid scene number abc"},
    };
    // The list is not loaded again between cases, so their order matters: the second finds scene 1
    // already the last recalled and gets nil, while "12.500" is answered again because scene 2 was
    // recalled in between.
    for (const Case& c : cases) {
        host.ClearRecalls();
        const PlString answer = engine.recallSceneByNumber(c.text, c.digits);
        // Nil is spelled out as "(nil)" so that an empty answer cannot pass for it.
        EXPECT_EQ(answer.isNil() ? std::string("(nil)") : answer.str(), c.answer ? c.answer : "(nil)")
            << c.text;
        EXPECT_EQ(host.Recalls(), c.recalled ? Names{c.recalled} : Names{}) << c.text << " " << c.digits;
    }
    // The Art-Net trigger's text for fraction 5 at three digits is 12.005.
    EXPECT_EQ(DScenesPlaythread::sceneStrForCueHigh(12, 5, 3).str(), "12.005");
    // The fraction is padded with zeros to the digit count, so 5 reads .05 at two digits and .005
    // at three. A fraction of 0, or the digit count 6, leaves the whole number alone.
    EXPECT_EQ(DScenesPlaythread::sceneStrForCueHigh(12, 5, 2).str(), "12.05");
    EXPECT_EQ(DScenesPlaythread::sceneStrForCueHigh(12, 0, 3).str(), "12");
    EXPECT_EQ(DScenesPlaythread::sceneStrForCueHigh(12, 5, 6).str(), "12");
}

TEST_F(Engine, OscMessagesNeedANumber) {
    Load({{1, "12.5 Intro"}});
    EXPECT_EQ(engine.oscMessage(PlDictionary::mutableDictionary(), PlString()).str(),
              "no scene number found in message");
    const PlDictionary msg = PlDictionary::mutableDictionaryWith(
        {{"values", platform::PlArray::arrayWithObjects({PlNumber::numberWithDouble(12.5)})}});
    // The number in the message is written with two decimals, yet 12.50 still finds the scene
    // whose name starts with 12.5.
    EXPECT_EQ(engine.oscMessage(msg, PlString()).str(), "recall scene 12.50");
    EXPECT_EQ(host.Recalls(), Names{"1"});
}

TEST_F(Engine, ATriggerMovesTheTimecodeToATimedScene) {
    Load({{1, "12 Timed", T(10)}});
    // Stays nil unless the awaited notification arrives during the recall, which is what the first
    // assertion after it tests.
    PlDictionary go;
    platform::PlNotificationCenter::defaultCenter().addObserver(
        this, "OrvelConsoleFixtureControllerNotification", PlObject(),
        [&](const platform::PlNotification& n) {
            if (n.userInfo().intForKey("NotificationType") == 4) go = n.userInfo();
        });
    engine.recallSceneByNumber("12", 2);
    // Removed before the assertions: a failing ASSERT returns at once and would leave the
    // notification centre with a lambda that refers to the dead local.
    platform::PlNotificationCenter::defaultCenter().removeObserver(this);
    ASSERT_FALSE(go.isNil());
    EXPECT_EQ(go.intForKey("ControlIdent"), 1);
    EXPECT_EQ(go.stringForKey("ControlValue").str(), Key(T(10)).str());
}

TEST_F(Engine, ATriggeredSceneIsRecalledOnceThoughItsGoToFindsItDue) {
    // Scene 2 by number while stopped at scene 1, then while playing past it.
    for (const int playing : {0x10, 1}) {
        SCOPED_TRACE(playing);
        Load({{1, "1 First", T(10)}, {2, "2 Second", T(20)}, {3, "3 Third", T(30)}});
        // Puts the playhead on scene 1 by a go-to, stopped in the first pass (0x90) and playing in
        // the second (0x81).
        Frame(10, 0x80 | playing);
        host.ClearRecalls();
        engine.recallSceneByNumber("2", 2);
        EXPECT_EQ(host.Recalls(), Names{"2"}) << "the trigger's own recall";
        EXPECT_EQ(Frame(20, 0x80 | playing), Names{}) << "the go-to the trigger asked for";
        if (playing == 1) {
            EXPECT_EQ(Frame(20.02), Names{});
        }
        // An operator's go-to there later recalls it again.
        EXPECT_EQ(Frame(20, 0x80 | playing), Names{"2"});
        EXPECT_EQ(Frame(30, 0x80 | playing), Names{"3"});
    }
}

// ---- MIDI triggers ----

class RecordingMidi final : public DScenesMidiTasks {
public:
    void removeAllMidiTasksWithTarget(DScenesPlaythread*) override { tasks.clear(); }
    PlString addMidiTask(const PlDictionary& task, DScenesPlaythread*) override {
        // Two tasks clash when they hold the same Control. Tasks without one, such as those from
        // NT and GO texts, are kept out by the nil test. The returned text ends up in the scene's
        // trigger error, as in "CC 7 duplicate".
        for (const PlDictionary& t : tasks)
            if (t.objectForKey("Control").isEqual(task.objectForKey("Control")) &&
                !task.objectForKey("Control").isNil())
                return "duplicate";
        tasks.push_back(task);
        return PlString();
    }
    std::vector<PlDictionary> tasks;
};

TEST_F(Engine, TriggerTextsBecomeMidiTasksOrTriggerErrors) {
    RecordingMidi midi;
    // Installed before Load, because building the map is what registers the tasks.
    engine.installMidiTasks(&midi);
    Load({{1, "a", std::nullopt, nullptr, 0, 0, "CC 200"},
          {2, "b", std::nullopt, nullptr, 0, 0, "NT 60"},
          {3, "4.5 Go", std::nullopt, nullptr, 0, 0, "GO <cue # from scene name>"},
          {4, "Unnamed", std::nullopt, nullptr, 0, 0, "GO <cue # from scene name>"},
          {5, "e", std::nullopt, nullptr, 0, 0, "CC 7"},
          {6, "f", std::nullopt, nullptr, 0, 0, "CC 7"}});
    EXPECT_EQ(list.objectForKey("1")->triggerError().str(), "? <0-127>");
    EXPECT_EQ(list.objectForKey("4")->triggerError().str(), "GO ?name ####.## prefix ");
    EXPECT_EQ(list.objectForKey("6")->triggerError().str(), "CC 7 duplicate");
    EXPECT_TRUE(list.objectForKey("2")->triggerError().isNil());
    // Scenes 2, 3 and 5 are accepted, in row order, and the indexes below depend on exactly these
    // three.
    ASSERT_EQ(midi.tasks.size(), 3u);
    EXPECT_EQ(midi.tasks[0].intForKey("NoteOn"), 60);
    EXPECT_EQ(midi.tasks[1].stringForKey("ShowControl").str(), "GO 4.5");
    EXPECT_EQ(midi.tasks[2].intForKey("Control"), 7);
    // A rebuild registers the tasks afresh, not on top of the old ones.
    engine.initScenes(list);
    EXPECT_EQ(midi.tasks.size(), 3u);

    engine.midiControlParam(127, midi.tasks[0]);
    EXPECT_EQ(host.Recalls(), Names{"2"});
    // No loaded scene has id 77, so the recall list must still hold just the entry from the call
    // before.
    engine.midiControlParam(127, PlDictionary::mutableDictionaryWith({{"SceneUniqueID", PlString("77")}}));
    EXPECT_EQ(host.Recalls(), Names{"2"}) << "a task of a scene that is gone does nothing";
    // The recorder is a local while the engine belongs to the fixture and outlives it, so the
    // pointer is taken back here.
    engine.installMidiTasks(nullptr);
}

// ---- Last recalled scene ----

TEST_F(Engine, TheReservedScenesNeverBecomeTheLastRecalled) {
    Load({{1, "a"}});
    engine.setLastRecalledSceneKey(1);
    const std::uint64_t increment = engine.lastRecalledSceneKeyIncrement();
    engine.setLastRecalledSceneKey(kManualChangeSceneID);
    engine.setLastRecalledSceneKey(kBlindHoldingSceneID);
    engine.setLastRecalledSceneKey(1);
    EXPECT_EQ(engine.lastRecalledSceneKey(), 1u);
    // The counter was read after the first call. Neither the two reserved ids nor setting key 1 a
    // second time may raise it.
    EXPECT_EQ(engine.lastRecalledSceneKeyIncrement(), increment);
    EXPECT_EQ(gRecoveryLastRecalledSceneKey.load(), 1);
}

class RecordingOsc final : public DScenesOscFeedback {
public:
    bool isOutputtingFeedback() override { return true; }
    void sendCommand(const PlString& path, const PlString& value) override {
        // Path and value are joined by a blank, so "/wy/scene/12.5 1" is a scene's own path with
        // value 1, and "/wy/scene 12.5" is the common path with the number as value.
        sent.push_back(path.str() + " " + value.str());
    }
    std::vector<std::string> sent;
};

TEST_F(Engine, OscFeedbackTurnsThePreviousSceneOff) {
    RecordingOsc osc;
    engine.installOscFeedback(&osc);
    Load({{1, "12.5 A"}, {2, "13 B"}, {3, "no number"}});
    engine.setLastRecalledSceneKey(1);
    engine.setLastRecalledSceneKey(2);
    engine.setLastRecalledSceneKey(3);
    // The first recall sends two messages. The second sends three, with the off message for 12.5
    // ahead of the on message for 13. Scene 3 has no number in its name and adds nothing.
    EXPECT_EQ(osc.sent, (Names{"/wy/scene/12.5 1", "/wy/scene 12.5", "/wy/scene/12.5 0", "/wy/scene/13 1",
                               "/wy/scene 13"}));
    engine.installOscFeedback(nullptr);
}

} // namespace
