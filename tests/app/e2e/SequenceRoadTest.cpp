// A sequence of the operator's own through the real program's window: a
// new sequence from the sequence list's add button, a layer parameter given
// a keyframe at the show's start and another two seconds on, the playhead
// moved with the timeline's keys; played, the independent receiver sees the
// ramp between the two, and the saved show holds both keyframes in the new
// sequence while the demo's own sequence keeps its own.

#include "app/e2e/ProgramOnScreen.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace roadtest;

namespace {

using platform::PlDictionary;

// Neither is a value the layer holds at first.
constexpr int kFirstValue = 37;
constexpr int kSecondValue = 211;
constexpr const char* kNewSequence = "Untitled Sequence 1";

class SequenceRoad : public ProgramOnScreen {};

TEST_F(SequenceRoad, KeyframesSetInANewSequenceRampWhenItPlaysAndAreSavedInIt) {
    ASSERT_TRUE(ready);
    const std::string show = DemoShowCopy(home, "127.0.0.1");
    std::string error;
    const PlDictionary original = ReadShowFile(show, &error);
    ASSERT_FALSE(original.isNil()) << error;
    Start(show);
    ASSERT_TRUE(program->WaitForText("window title: Demo", 30)) << program->Output();

    std::smatch at;
    ASSERT_TRUE(WaitForMatch(std::regex("add sequence at (-?[0-9]+),(-?[0-9]+)"), &at, 30)) << program->Output();
    const QPoint addSequence(std::stoi(at[1]), std::stoi(at[2]));
    ASSERT_TRUE(WaitForMatch(std::regex("fixture panel of 'Demo Layer 1' shown, opacity field at (-?[0-9]+),(-?[0-9]+)"),
                             &at, 30))
        << program->Output();
    const QPoint opacity(std::stoi(at[1]), std::stoi(at[2]));
    ASSERT_NE(WaitForValue(kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20), 0) << program->Output();

    FocusMain("Demo");
    Click(addSequence);
    ASSERT_TRUE(program->WaitForText(std::string("window title: Demo: ") + kNewSequence, 20)) << program->Output();

    // At the start the first value; two seconds on (the timeline's next
    // second, twice) the second.
    const std::vector<int> before = ola->Dmx(1);
    TypeInto("Demo", opacity, kFirstValue);
    const int slot = SlotThatBecame(before, kFirstValue);
    ASSERT_NE(slot, 0) << "the typed value did not reach the receiver\n" << program->Output();
    FocusMain("Demo");
    Do("key --clearmodifiers ctrl+alt+Right ctrl+alt+Right");
    TypeInto("Demo", opacity, kSecondValue);
    ASSERT_EQ(WaitForValue(slot, kSecondValue, 20), slot) << program->Output();

    // Back at the start, played: the receiver records the ramp.
    FocusMain("Demo");
    Do("key --clearmodifiers ctrl+alt+Left ctrl+alt+Left");
    ASSERT_EQ(WaitForValue(slot, kFirstValue, 20), slot) << "the playhead's first keyframe\n" << program->Output();
    ASSERT_TRUE(ola->StartRecording()) << ola->OladOutput();
    Click(playButton);
    EXPECT_EQ(WaitForValue(slot, kSecondValue, 20), slot) << "the sequence did not play\n" << program->Output();
    const auto frames = ola->StopRecording();
    std::vector<int> values;
    for (const auto& [universe, slots] : frames)
        if (universe == 1 && slots.size() >= static_cast<std::size_t>(slot)) values.push_back(slots[slot - 1]);
    ASSERT_FALSE(values.empty()) << "nothing recorded";
    EXPECT_EQ(values.front(), kFirstValue);
    EXPECT_EQ(values.back(), kSecondValue);
    std::set<int> between;
    std::string seen;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) {
            EXPECT_GE(values[i], values[i - 1]) << "the ramp went back at frame " << i;
        }
        if (values[i] > kFirstValue && values[i] < kSecondValue) between.insert(values[i]);
        seen += " " + std::to_string(values[i]);
    }
    EXPECT_GE(between.size(), 10u) << "the slot jumped instead of ramping:" << seen;

    // Saved from the keyboard and quit.
    const std::string written = "Success writing to show file " + show;
    FocusMain("Demo");
    Do("key --clearmodifiers ctrl+s");
    ASSERT_TRUE(program->WaitForText(written, 30)) << program->Output();
    ASSERT_EQ(QuitFrom("Demo"), 0);

    const PlDictionary saved = ReadShowFile(show, &error);
    ASSERT_FALSE(saved.isNil()) << error;
    EXPECT_EQ(saved.stringForKey("CurrentShow").str(), kNewSequence);
    const PlDictionary lists =
        saved.dictionaryForKey("DataByFixtureName").dictionaryForKey("Demo Layer 1").dictionaryForKey("CueLists");
    const PlDictionary cues = lists.dictionaryForKey(kNewSequence);
    EXPECT_FALSE(cues.dataForKey("01000000").isNil()) << "the keyframe at the start";
    EXPECT_FALSE(cues.dataForKey("01000200").isNil()) << "the keyframe two seconds on";
    const PlDictionary demoCues = original.dictionaryForKey("DataByFixtureName")
                                      .dictionaryForKey("Demo Layer 1")
                                      .dictionaryForKey("CueLists")
                                      .dictionaryForKey("Main");
    ASSERT_FALSE(demoCues.isNil());
    EXPECT_TRUE(lists.dictionaryForKey("Main").isEqual(demoCues)) << "the demo's own sequence changed";
}

} // namespace
