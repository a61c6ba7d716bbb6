#include "control/midi/MIDI_Input.h"

#include "control/midi/MidiPort.h"
#include "fixtures/MidiProtocol.h"
#include "platform/midi/FakeMidiHardware.h"
#include "platform/runloop/Clock.h"

#include "foundation/CapturedLog.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

class RecordingTarget final : public platform::PlBase, public MidiProtocol {
public:
    struct Call {
        int value; // -1 for nil
        bool reset, toggleOff;
    };
    void midiControlParam(const PlObject& value, const PlDictionary& task) override {
        calls.push_back({value.isNil() ? -1 : value.intValue(), task.containsKey("IsResetTrigger"),
                         task.containsKey("IsMomentaryToggleOff")});
    }
    PlDictionary midiTaskForControlName(const PlString&, const PlDictionary&) override { return nullptr; }
    std::vector<Call> calls;
};

constexpr std::uint64_t kMs = 1'000'000;

class MIDI_InputTest : public ::testing::Test {
protected:
    MIDI_InputTest() : clock_(5'000 * kMs), scope_(clock_) {
        input = MIDI_Input::create(
            &hw,
            [this](std::function<void()> fn) {
                // The scan thread hands its results over here.
                std::lock_guard lock(mainQueueLock);
                mainQueue.push_back(std::move(fn));
            },
            [this] { return config; });
        target = platform::PlMake<RecordingTarget>();
    }
    ~MIDI_InputTest() override { MIDI_Input::destroyInstance(); }

    PlDictionary Task(std::initializer_list<std::pair<platform::PlTextRef, PlObject>> extra) {
        PlDictionary t = PlDictionary::mutableDictionaryWith(extra);
        t.setObject(PlObject(target), "Target");
        return t;
    }
    static PlObject N(int v) { return PlNumber::numberWithInt(v); }
    // A control change as the parser hands it on.
    void CC(int channel, int control, int value, std::uint64_t stamp) {
        input->handleMsgInPlaythread(0xB0, static_cast<std::uintptr_t>((0xB0 | channel) | control << 8 | value << 16),
                                     stamp);
    }
    void PC(int channel, int program, std::uint64_t stamp) {
        input->handleMsgInPlaythread(0xC0, static_cast<std::uintptr_t>((0xC0 | channel) | program << 8), stamp);
    }
    void RunMain() {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard lock(mainQueueLock);
                if (mainQueue.empty()) return;
                fn = std::move(mainQueue.front());
                mainQueue.pop_front();
            }
            fn();
        }
    }
    // Connects a destination for feedback through a real scan.
    void WithFeedbackTo(std::uint32_t id) {
        hw.addDestination({id, "", "Faders", "Port 1"});
        config.destUniqueID = id;
        ASSERT_TRUE(input->safeStartWaitUntilDone(true));
        RunMain();
        ASSERT_TRUE(input->isOutputtingFeedback());
    }

    platform::ManualClock clock_;
    platform::ScopedClock scope_;
    platform::FakeMidiHardware hw;
    std::mutex mainQueueLock;
    std::deque<std::function<void()>> mainQueue;
    MIDIConfig config;
    MIDI_Input* input = nullptr;
    platform::PlRef<RecordingTarget> target;
};

} // namespace

TEST_F(MIDI_InputTest, RegistrationAnswers) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, PlObject>> keys;
        const char* answer; // "" for success
    } cases[] = {
        {"control", {{"Control", N(7)}}, ""},
        {"control 128", {{"Control", N(128)}}, "bad CC"},
        {"reset 128 keeps the control", {{"Control", N(8)}, {"ControlChangeReset", N(128)}}, "bad CC"},
        {"show control", {{"ShowControl", PlString("GO 12.5")}}, ""},
        {"show control again", {{"ShowControl", PlString("GO 12.5")}}, "duplicate"},
        {"show control zero", {{"ShowControl", PlString("GO 0")}}, "bad #"},
        {"show control without GO", {{"ShowControl", PlString("STOP 1")}}, ""},
        {"note", {{"NoteOn", N(60)}}, ""},
        {"note again", {{"NoteOn", N(60)}}, "duplicate"},
        {"note not a number", {{"NoteOn", PlDictionary::dictionary()}}, "bad trigger"},
        {"nothing", {}, "bad trigger type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlDictionary t = Task({});
        for (const auto& [k, v] : c.keys) t.setObject(v, k);
        EXPECT_EQ(input->addMidiTask(t).str(), c.answer);
    }
    EXPECT_EQ(input->addMidiTask(nullptr).str(), "no task");
    EXPECT_EQ(input->addMidiTask(PlDictionary::mutableDictionaryWith({{"Control", N(1)}})).str(), "bad target");
    // The task with the bad reset still answers its controller.
    CC(0, 8, 50, 6'000 * kMs);
    ASSERT_EQ(target->calls.size(), 1u);
    EXPECT_EQ(target->calls[0].value, 50);
}

TEST_F(MIDI_InputTest, ControlChangesResetsToggleOffAndProgramChanges) {
    ASSERT_EQ(input->addMidiTask(Task({{"Control", N(20)}, {"ControlChangeReset", N(21)}, {"MidiChannelIdx", N(2)},
                                       {"ProgramChangeReset", N(20)}})).str(),
              "");
    CC(2, 20, 100, 6'000 * kMs);
    CC(2, 20, 0, 6'050 * kMs); // release within 100 ms
    CC(2, 20, 0, 6'300 * kMs); // a plain 0 later
    CC(2, 21, 127, 6'400 * kMs);
    CC(3, 20, 99, 6'500 * kMs); // another channel: no task
    PC(2, 20, 6'600 * kMs);
    ASSERT_EQ(target->calls.size(), 5u);
    EXPECT_FALSE(target->calls[0].toggleOff);
    EXPECT_TRUE(target->calls[1].toggleOff);
    EXPECT_FALSE(target->calls[2].toggleOff);
    EXPECT_TRUE(target->calls[3].reset);
    EXPECT_EQ(target->calls[3].value, 127);
    EXPECT_TRUE(target->calls[4].reset);

    // A program change on a controller without ProgramChangeReset fires nothing.
    target->calls.clear();
    input->addMidiTask(Task({{"Control", N(30)}}));
    const std::string printed = CapturedStdout([&] {
        PC(0, 30, 7'000 * kMs);
        PC(0, 31, 7'000 * kMs);
    });
    EXPECT_TRUE(target->calls.empty());
    EXPECT_NE(printed.find("Program Change 31 (no task)"), std::string::npos);

    // Reset tables leave notes alone.
    input->addMidiTask(Task({{"NoteOn", N(61)}}));
    input->resetMidiTaskLists();
    CC(2, 20, 10, 8'000 * kMs);
    input->handleMsgInPlaythread(0x90, 0x90 | 61 << 8 | 100 << 16, 8'000 * kMs);
    ASSERT_EQ(target->calls.size(), 1u);
    EXPECT_EQ(target->calls[0].value, -1);
}

TEST_F(MIDI_InputTest, ShowControlGoFindsTheCueTaskAndSceneTasksReplaceEachOther) {
    input->addMidiTask(Task({{"ShowControl", PlString("GO 12.5")}}));
    input->handleMsgInPlaythread(0xF0, kMSCcmd_Go, 1250);
    input->handleMsgInPlaythread(0xF0, kMSCcmd_Go, 0); // a GO without a cue finds nothing
    ASSERT_EQ(target->calls.size(), 1u);
    EXPECT_EQ(input->latestShowControlGoCue(), 0u);

    target->calls.clear();
    input->addMidiTask(Task({{"Control", N(40)}, {"SceneUniqueID", N(7)}, {"Value", N(1)}}));
    input->addMidiTask(Task({{"Control", N(40)}, {"SceneUniqueID", N(7)}, {"Value", N(2)}}));
    input->addMidiTask(Task({{"Control", N(40)}, {"Value", N(3)}}));
    CC(0, 40, 9, 9'000 * kMs);
    ASSERT_EQ(target->calls.size(), 2u);
    EXPECT_EQ(target->calls[0].value, 2);
    EXPECT_EQ(target->calls[1].value, 3);

    target->calls.clear();
    input->removeAllMidiTasksWithTarget(static_cast<const void*>(static_cast<MidiProtocol*>(target.get())));
    CC(0, 40, 9, 9'100 * kMs);
    input->handleMsgInPlaythread(0xF0, kMSCcmd_Go, 1250);
    EXPECT_TRUE(target->calls.empty());
}

TEST_F(MIDI_InputTest, FeedbackRangesEchoScreeningAndTheSkipRule) {
    EXPECT_EQ(input->outputCC(7, 10, 0), -1); // no destination yet
    WithFeedbackTo(0x1400);
    for (int control : {0, 120, 127}) EXPECT_EQ(input->outputCC(control, 10, 0), -3);
    input->outputProgramChange(0, 0);
    input->outputProgramChange(120, 0);
    EXPECT_TRUE(hw.takeSent().empty());

    input->addMidiTask(Task({{"Control", N(7)}}));
    EXPECT_EQ(input->outputCC(7, 64, 0), 0);
    const auto sent = hw.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].destinationID, 0x1400u);
    EXPECT_EQ(sent[0].bytes, (std::vector<std::uint8_t>{0xB0, 7, 64}));
    const std::uint64_t outAt = sent[0].timeStamp;

    // Our own value back within 10 ms is an echo (with the warning when the
    // time stamp is the output's own); another value, or 10 ms later, is not.
    const CapturedOutput log = Capture([&] { CC(0, 7, 64, outAt); });
    EXPECT_NE(log.all.find("detected & ignored MIDI feedback loop"), std::string::npos);
    CC(0, 7, 64, outAt + 9 * kMs);
    EXPECT_TRUE(target->calls.empty());
    CC(0, 7, 65, outAt + 1 * kMs);
    CC(0, 7, 64, outAt + 10 * kMs);
    EXPECT_EQ(target->calls.size(), 2u);

    // The device sent the value we last sent since the previous cycle began:
    // not sent again, until forced.
    MIDI_Input::beginFeedbackCycle();
    clock_.Advance(std::chrono::milliseconds(20));
    MIDI_Input::beginFeedbackCycle();
    input->forceOutputForCC(7, 0);
    EXPECT_EQ(input->outputCC(7, 64, 0), 0);
    CC(0, 7, 64, platform::UpTime() + 50 * kMs);
    EXPECT_EQ(input->outputCC(7, 64, 0), 2);
    input->forceOutputForCC(7, 0);
    EXPECT_EQ(input->outputCC(7, 64, 0), 0);

    // A note on echoing our program change screen is by bytes and 2 ms.
    hw.takeSent();
    input->addMidiTask(Task({{"NoteOn", N(5)}}));
    target->calls.clear();
    input->outputProgramChange(5, 0);
    const std::uint64_t pcAt = hw.takeSent().at(0).timeStamp;
    input->handleMsgInPlaythread(0xC0, 0xC0 | 5 << 8, pcAt + 1 * kMs);
    EXPECT_TRUE(target->calls.empty());
}

TEST_F(MIDI_InputTest, ScansConnectTheChosenSourceAndSwitchBetweenSources) {
    hw.addSource({0x1000, "Maker", "Pad", "Out"});
    hw.addSource({0x1100, "", "Keys", "Out"});
    config.sourceUniqueID = 0x1000;
    ASSERT_TRUE(input->safeStartWaitUntilDone(true));
    RunMain();
    EXPECT_EQ(hw.clientName, "Helmar");
    EXPECT_EQ(hw.inputPortName, "Input port");
    EXPECT_EQ(input->sources(), (std::vector<std::string>{"Maker/Pad/Out/4096", "Keys/Out/4352"}));
    EXPECT_EQ(hw.connections().size(), 1u);
    EXPECT_TRUE(hw.connections().count(0x1000));

    // A scan made before a change of settings is dropped (and redone).
    const MIDIState stale = input->scanForInputsAndOutputs();
    input->setSource(0x1100, 0, false, true);
    input->configUpdated(stale);
    EXPECT_TRUE(hw.connections().count(0x1000));
    // Apply what the monitor thread made for the new settings.
    input->configUpdated(input->scanForInputsAndOutputs());
    EXPECT_EQ(hw.connections().size(), 1u);
    EXPECT_TRUE(hw.connections().count(0x1100));

    input->setSource(0, 0, true, true);
    input->configUpdated(input->scanForInputsAndOutputs());
    EXPECT_EQ(hw.connections().size(), 2u);
    input->setSource(0x1000, 0, false, true);
    input->configUpdated(input->scanForInputsAndOutputs());
    EXPECT_EQ(hw.connections().size(), 1u);
    EXPECT_TRUE(hw.connections().count(0x1000));
}

// A device's path ends in its identifier, and a saved one comes from the
// settings file: a number no identifier holds names no device, where it
// once wrapped into another's (2^32 + 4096 into 4096).
TEST(MidiUniqueIDFromPath, ANumberNoIdentifierHoldsNamesNoDevice) {
    const struct {
        const char* path;
        std::uint32_t id;
    } cases[] = {
        {"Maker/Pad/Out/4096", 4096},
        {"Keys/Out/4294967295", 4294967295u},
        {"Maker/Pad/Out/4294971392", 0},
        {"Maker/Pad/Out/-4096", 0},
        {"Maker/Pad/Out/99999999999999999999", 0},
        {"Pads", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(MidiUniqueIDFromPath(c.path), c.id) << c.path;
}

TEST_F(MIDI_InputTest, TheSamePacketFromASecondSourceIsParsedOnce) {
    const std::uint8_t packet[3] = {0x90, 60, 100};
    const CapturedOutput log = Capture([&] {
        input->readPackets(packet, 3, 1234, 1);
        input->readPackets(packet, 3, 1234, 2);
    });
    EXPECT_NE(log.all.find("MIDI ignoring identical packet+timestamp from multiple sources!"), std::string::npos);
}

// A fader on a channel nothing listens to sends a hundred messages a
// second: each kind of line is said at once and then at most once a second,
// with the count of what went unsaid, and nothing else is held back.
TEST_F(MIDI_InputTest, MessagesNothingListensToAreSaidAtMostOnceASecondOfEachKind) {
    const std::string printed = CapturedStdout([&] {
        for (int i = 0; i < 300; ++i) {
            const std::uint64_t at = 20'000 * kMs + static_cast<std::uint64_t>(i) * 10 * kMs;
            CC(0, 7, i % 128, at);
            PC(1, 5, at);
            if (i == 150) CC(0, 8, 1, at); // another fader: its own first line
        }
        // Show-control sets, a tenth of a second apart for five seconds.
        for (int i = 0; i < 50; ++i) {
            input->handleMsgInPlaythread(0xF0, kMSCcmd_Set, static_cast<std::uintptr_t>(3 << 16 | i));
            clock_.Advance(std::chrono::milliseconds(100));
        }
    });
    auto count = [&](const std::string& text) {
        int n = 0;
        for (std::size_t at = printed.find(text); at != std::string::npos; at = printed.find(text, at + 1)) ++n;
        return n;
    };
    struct Case {
        const char* text;
        int lines;
    } cases[] = {
        {"chan 1 (1based)", 4},       // CC 7 at 0, 1 and 2 s, CC 8 once
        {"CC 8 = 1, chan 1", 1},
        {"Program Change 5 (no task)", 3},
        {"  (99 more like it in the last 1.0 s)", 4}, // CC 7 and the program change, at 1 and 2 s
        {"kMSCcmd_Set CNum 3", 5},
        {"  (9 more like it in the last 1.0 s)", 4},
    };
    for (const Case& c : cases) EXPECT_EQ(count(c.text), c.lines) << c.text << "\n" << printed;
}
