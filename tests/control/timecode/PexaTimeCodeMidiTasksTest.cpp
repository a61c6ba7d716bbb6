// The timecode transport driven from a MIDI controller: which control names
// make tasks, what each task does to the input, the scrub digits and their
// commit, and the control-change feedback that lights the controller.

#include "TimecodeTestSupport.h"

#include "control/timecode/PexaTimeCodeMidiTasks.h"
#include "fixtures/FixtureEditServices.h"

#include <tuple>

using namespace tctest;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

// Stands in for the controller's output. A test changes the fields, runs
// updateMidiFeedbackTasks(), then compares the recorded batch. The fields are read at the moment
// of the call, so a change takes effect without installing the hooks again.
class RecordingMidiOutput final : public FixtureMidiOutputInterface {
public:
    int outputConfigIncrement() override { return increment; }
    bool isOutputtingFeedback() override { return on; }
    // The recorded tuples keep the argument order control, value, channel: {40, 127, 1} is value
    // 127 on control 40 of channel 1.
    int outputCC(int control, int value, int channel) override {
        sent.emplace_back(control, value, channel);
        return 0;
    }
    int outputProgramChange(int, int) override { return 0; }
    // The exchange leaves an empty list behind, so a later Take() returns what was sent since this
    // one and not the older messages.
    std::vector<std::tuple<int, int, int>> Take() { return std::exchange(sent, {}); }

    // Moving this number on makes the tasks send their values again, even those that have not
    // changed.
    int increment = 1;
    bool on = true;
    std::vector<std::tuple<int, int, int>> sent;
};

// The digits are static and gFPS is global, so both outlive a test. The constructor clears the
// digits, and the destructor puts the frame rate back and clears the digits again, so no test
// starts with another's values.
class PexaTimeCodeMidiTasksTest : public TimecodeFixture {
protected:
    PexaTimeCodeMidiTasksTest() {
        PexaTimeCodeMidiTasks::resetDigits();
        StartSource(kTimeCodeSourceGenerator);
        tasks = platform::PlMake<PexaTimeCodeMidiTasks>(*input);
        tasks->installHooks({[this](const std::string& text) { status.push_back(text); }, &output});
        // Throws away the notices from starting the source, so that LastGoTo() finds those the
        // test itself causes.
        Notices();
    }
    ~PexaTimeCodeMidiTasksTest() override {
        gFPS = gFPS_Types[0];
        PexaTimeCodeMidiTasks::resetDigits();
    }

    // Builds a patch item and asks for its task. The result is nil for an unknown name. A
    // successful call also registers the task for feedback, which is why some tests call this and
    // drop the result.
    PlDictionary Task(const char* name, int control = 20, int channel = 0) {
        const PlDictionary item = PlDictionary::dictionaryWith({{"Control", PlNumber::numberWithInt(control)},
                                                                {"MidiChannelIdx", PlNumber::numberWithInt(channel)},
                                                                {"Object", PlObject("PexaTimeCodeInput")},
                                                                {"Parameter", PlObject(name)}});
        return tasks->midiTaskForControlName(PlString(name), item);
    }
    // As the MIDI input performs a task: its own value when it has one.
    void Perform(const PlDictionary& task, int received) {
        // "Run & Lock" carries the value 1, so a received 0 still arrives as 1; "Rewind" carries
        // none and gets the received number.
        const PlObject value = task.containsKey("Value") ? task.objectForKey("Value")
                                                         : PlObject(PlNumber::numberWithInt(received));
        tasks->midiControlParam(value, task);
    }
    // Takes the last go-to among the waiting notices. -1 means there was none, as no time of day
    // is negative.
    double LastGoTo() {
        double t = -1;
        for (const Notice& n : Notices())
            if (n.code == kPlayThreadGoToTime) t = n.time;
        return t;
    }

    // Declared before tasks, and so destroyed after it, because the hooks keep this object's
    // address.
    RecordingMidiOutput output;
    platform::PlRef<PexaTimeCodeMidiTasks> tasks;
    std::vector<std::string> status;
};

TEST_F(PexaTimeCodeMidiTasksTest, ControlNamesMakeTasksWithTheirActionAndThePatchItemsEntries) {
    struct Row {
        const char* name;
        int param;
        int value; // -1: none of its own
    };
    const Row rows[] = {
        {"RunLocked/Stop", 1, -1}, {"Lock", 1, -1},           {"Rewind", 2, -1},
        {"Play/Pause", 3, -1},     {"Forward", 4, -1},        {"Timecode Hour", 10, -1},
        {"Timecode Minute", 11, -1}, {"Timecode Second", 12, -1}, {"Timecode Frame", 13, -1},
        {"Timecode Enable", 14, -1}, {"Run & Lock", 21, 1},   {"Unlock & Stop", 22, 0},
        {"Unlock", 22, 0},
    };
    for (const Row& r : rows) {
        // 33 and 2 differ from the helper's defaults, so finding them in the task shows they were
        // copied from the item.
        const PlDictionary task = Task(r.name, 33, 2);
        ASSERT_FALSE(task.isNil()) << r.name;
        EXPECT_EQ(task.intForKey("Param"), r.param) << r.name;
        // The target is stored as a plain object. The cast shows that it can receive a task and
        // gives a pointer to compare.
        EXPECT_EQ(dynamic_cast<MidiProtocol*>(task.objectForKey("Target").get()), tasks.get()) << r.name;
        // Presence is tested apart from the number, because the unlock tasks have a value of 0
        // that must still override what is received.
        EXPECT_EQ(task.containsKey("Value"), r.value >= 0) << r.name;
        if (r.value >= 0) {
            EXPECT_EQ(task.intForKey("Value"), r.value) << r.name;
        }
        EXPECT_EQ(task.intForKey("Control"), 33) << r.name;
        EXPECT_EQ(task.intForKey("MidiChannelIdx"), 2) << r.name;
    }
    // Each of the 13 names adds a task, though they share one control and channel and two of them
    // share Param 22.
    EXPECT_EQ(tasks->feedbackTaskCount(), std::size(rows));
    // The match is exact: "play/pause" fails on case and "Timecode" is just the start of other
    // names. A refused name must not raise the count checked below.
    for (const char* other : {"Grand Master", "play/pause", "", "Timecode"})
        EXPECT_TRUE(Task(other).isNil()) << other;
    EXPECT_EQ(tasks->feedbackTaskCount(), std::size(rows));
}

TEST_F(PexaTimeCodeMidiTasksTest, ThePatchFileCannotRedirectATask) {
    // The item carries its own Param and Target under the keys the task uses. Copying the item's
    // entries must not replace the task's.
    const PlDictionary item = PlDictionary::dictionaryWith(
        {{"Control", PlNumber::numberWithInt(5)}, {"Param", PlNumber::numberWithInt(1)}, {"Target", PlObject("x")}});
    const PlDictionary task = tasks->midiTaskForControlName(PlString("Rewind"), item);
    EXPECT_EQ(task.intForKey("Param"), kTCMidiRewind);
    EXPECT_EQ(dynamic_cast<MidiProtocol*>(task.objectForKey("Target").get()), tasks.get());
}

TEST_F(PexaTimeCodeMidiTasksTest, TransportTasksReachTheInput) {
    // The same 127 starts and then pauses, so this task goes by the input's state and not by the
    // received value.
    Perform(Task("Play/Pause"), 127);
    EXPECT_TRUE(input->isPlaying());
    Perform(Task("Play/Pause"), 127);
    EXPECT_FALSE(input->isPlaying());

    Perform(Task("Run & Lock"), 0); // its own value: locks whatever arrives
    EXPECT_TRUE(input->engaged());
    Perform(Task("Unlock & Stop"), 127);
    EXPECT_FALSE(input->engaged());
    // With no value of its own, this task follows the controller: 127 locks and 0 unlocks.
    Perform(Task("RunLocked/Stop"), 127);
    EXPECT_TRUE(input->engaged());
    Perform(Task("RunLocked/Stop"), 0);
    EXPECT_FALSE(input->engaged());
}

TEST_F(PexaTimeCodeMidiTasksTest, CommittedScrubbingJumpsAndTheStatusLineSaysSo) {
    // With 30 frames a second, frame 15 is half a second: 3600 + 120 + 3 + 0.5 = 3723.5.
    gFPS = gFPS_Types[0];
    ASSERT_EQ(gFPS.frameCount, 30);
    Perform(Task("Timecode Hour"), 1);
    Perform(Task("Timecode Minute"), 2);
    Perform(Task("Timecode Second"), 3);
    Perform(Task("Timecode Frame"), 15);
    EXPECT_EQ(LastGoTo(), -1) << "nothing moves before the commit";
    EXPECT_EQ(status.back(), "(uncommitted) Scrubbing playhead via MIDI 01:02:03:15");

    // Switching on commits the digits already collected, and the switch stays on for the digit
    // that follows.
    Perform(Task("Timecode Enable"), 127);
    EXPECT_DOUBLE_EQ(LastGoTo(), 3723.5);
    EXPECT_EQ(status.back(), "(committed)   Scrubbing playhead via MIDI 01:02:03:15");
    // With the switch on, every digit moves the playhead at once.
    Perform(Task("Timecode Second"), 4);
    // Only the second changed, from 3 to 4; the other digits are kept from before the commit.
    EXPECT_DOUBLE_EQ(LastGoTo(), 3724.5);
}

TEST_F(PexaTimeCodeMidiTasksTest, DigitsOutOfRangeAreClamped) {
    // The top frame depends on the rate: at 25 frames a second, 25 and 40 both become 24, while 24
    // passes unchanged.
    gFPS = gFPS_Types[2];
    ASSERT_EQ(gFPS.frameCount, 25);
    struct Row {
        const char* name;
        int received;
        int expected;
    };
    const Row rows[] = {{"Timecode Hour", 99, 23},  {"Timecode Minute", 127, 59}, {"Timecode Second", 60, 59},
                        {"Timecode Frame", 40, 24}, {"Timecode Frame", 25, 24},   {"Timecode Frame", 24, 24},
                        {"Timecode Hour", 5, 5}};
    for (const Row& r : rows) {
        Perform(Task(r.name), r.received);
        const PexaTimeCodeMidiTasks::Digits d = PexaTimeCodeMidiTasks::digits();
        // Picks the digit the row has set. The others still hold values from earlier rows, so they
        // are not compared.
        const int got = std::string(r.name) == "Timecode Hour"     ? d.hour
                        : std::string(r.name) == "Timecode Minute" ? d.minute
                        : std::string(r.name) == "Timecode Second" ? d.second
                                                                   : d.frame;
        EXPECT_EQ(got, r.expected) << r.name << " " << r.received;
    }
}

TEST_F(PexaTimeCodeMidiTasksTest, FeedbackLightsTheLockAndPlayButtonsAndSendsOnlyChanges) {
    Task("RunLocked/Stop", 40, 1);
    Task("Play/Pause", 41, 1);
    Task("Rewind", 42, 1); // no feedback of its own
    tasks->updateMidiFeedbackTasks();
    // The first update sends the dark values too, since nothing has been sent before. Rewind adds
    // no message although its task exists.
    EXPECT_EQ(output.Take(), (std::vector<std::tuple<int, int, int>>{{40, 0, 1}, {41, 0, 1}}));
    tasks->updateMidiFeedbackTasks();
    EXPECT_TRUE(output.Take().empty()) << "unchanged values are not sent again";

    input->playPause();
    tasks->updateMidiFeedbackTasks();
    // The lock is still 0 and is left out; just the play control changed.
    EXPECT_EQ(output.Take(), (std::vector<std::tuple<int, int, int>>{{41, 127, 1}}));
    // Locked: the lock lights and play/pause goes dark, though it plays.
    input->engage(true);
    // Without this, a dark play button could simply mean that playing had stopped.
    ASSERT_TRUE(input->isPlaying());
    tasks->updateMidiFeedbackTasks();
    EXPECT_EQ(output.Take(), (std::vector<std::tuple<int, int, int>>{{40, 127, 1}, {41, 0, 1}}));

    // Another output destination: everything again.
    ++output.increment;
    tasks->updateMidiFeedbackTasks();
    EXPECT_EQ(output.Take().size(), 2u);

    // A patch load forgets the tasks.
    tasks->resetMidiFeedbackTasks(true);
    tasks->updateMidiFeedbackTasks();
    EXPECT_TRUE(output.Take().empty());
    EXPECT_EQ(tasks->feedbackTaskCount(), 0u);
}

TEST_F(PexaTimeCodeMidiTasksTest, DigitFeedbackFollowsMidiAndTheStartTime) {
    const PlDictionary hour = Task("Timecode Hour", 50);
    Task("Timecode Frame", 53);
    // The half second becomes frame 15 at 30 frames a second.
    tasks->setMidiFeedbackTime(At(2, 3, 4, 0.5));
    tasks->updateMidiFeedbackTasks();
    EXPECT_EQ(output.Take(), (std::vector<std::tuple<int, int, int>>{{50, 2, 0}, {53, 15, 0}}));

    // The same hour typed again still echoes, so the controller's display
    // follows what it sent.
    Perform(hour, 2);
    tasks->updateMidiFeedbackTasks();
    // The frame goes out again along with the hour, though neither number differs from the last
    // update.
    EXPECT_EQ(output.Take(), (std::vector<std::tuple<int, int, int>>{{50, 2, 0}, {53, 15, 0}}));

    // Not a time of the day: the digits stay.
    tasks->setMidiFeedbackTime(kTCValInvalid);
    // 86400 seconds is the first moment past the day. Had it wrapped to midnight, the hour would
    // read 0 instead of 2.
    tasks->setMidiFeedbackTime(TCValWithDouble(86400));
    EXPECT_EQ(PexaTimeCodeMidiTasks::digits().hour, 2);
}

TEST_F(PexaTimeCodeMidiTasksTest, NothingIsSentWhileFeedbackIsOff) {
    Task("RunLocked/Stop", 40);
    output.on = false;
    tasks->updateMidiFeedbackTasks();
    EXPECT_TRUE(output.Take().empty());
    output.on = true;
    // The new destination forces a full send, so the one message expected does not depend on what
    // the silent update remembered.
    ++output.increment;
    tasks->updateMidiFeedbackTasks();
    EXPECT_EQ(output.Take().size(), 1u);
}

} // namespace
