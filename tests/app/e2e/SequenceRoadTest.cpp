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
    Do("key --clearmodifiers alt+Next alt+Next");
    TypeInto("Demo", opacity, kSecondValue);
    ASSERT_EQ(WaitForValue(slot, kSecondValue, 20), slot) << program->Output();

    // Back at the start, played: the receiver records the ramp.
    FocusMain("Demo");
    Do("key --clearmodifiers alt+Prior alt+Prior");
    ASSERT_EQ(WaitForValue(slot, kFirstValue, 20), slot) << "the playhead's first keyframe\n" << program->Output();
    ASSERT_TRUE(ola->StartRecording()) << ola->OladOutput();
    Click(playButton);
    EXPECT_EQ(WaitForValue(slot, kSecondValue, 20), slot) << "the sequence did not play\n" << program->Output();
    const auto frames = ola->StopRecording();
    std::vector<int> values;
    for (const auto& [universe, slots] : frames)
        if (universe == 1 && slots.size() >= static_cast<std::size_t>(slot)) values.push_back(slots[slot - 1]);
    ASSERT_FALSE(values.empty()) << "nothing recorded";
    // A resting universe goes out only with its keep-alive, so the first
    // packet recorded may already be one of the ramp's first frames; it
    // starts at the first keyframe all the same.
    EXPECT_GE(values.front(), kFirstValue);
    EXPECT_LT(values.front(), kFirstValue + (kSecondValue - kFirstValue) / 4);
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

// The demo's sequence, with a child, deleted with
// the sequence list's delete button: the child stays, a child of the name
// still; Edit > Undo brings the sequence back with its keyframes, and each
// state reaches the saved show. OSC on, so that the menu commands are
// chosen as a control surface chooses them.
TEST_F(SequenceRoad, ADeletedSequenceKeepsItsChildAndUndoBringsItBack) {
    if (!HaveProgram("oscsend")) PX_MISSING_INSTALL("needs oscsend");
    ASSERT_TRUE(ready);
    constexpr const char* kPort = "9017";
    PlDictionary top = DemoShow();
    ForEachLocation(top, [](PlDictionary location) { location.setObject(platform::PlString("127.0.0.1"), "IP_addr"); });
    top.dictionaryForKey("Data").setObject(
        PlDictionary::mutableDictionaryWith({{"kOscEnabledKey", platform::PlNumber::numberWithBool(true)},
                                             {"kOscInputPortKey", platform::PlNumber::numberWithInt(std::stoi(kPort))}}),
        "kOscPrefsKey");
    // A child of the demo's sequence, later on the timecode (so that the
    // demo's own stays the first row).
    const PlDictionary times = top.dictionaryForKey("Data").dictionaryForKey("ShowTimes");
    ASSERT_FALSE(times.dictionaryForKey("Main").isNil());
    PlDictionary child = PlDictionary::mutableDictionaryWithDictionary(times.dictionaryForKey("Main"));
    child.setObject(platform::PlString("Main"), "AliasFor");
    child.setObject(platform::PlString("01020000"), "Begins");
    child.setObject(platform::PlString("01030000"), "Ends");
    times.setObject(child, "Main (1)");
    const std::string show = WriteShow(home, top, "Demo.pexashow");
    const PlDictionary demoCues = top.dictionaryForKey("Data")
                                      .dictionaryForKey("DataByFixtureName")
                                      .dictionaryForKey("Demo Layer 1")
                                      .dictionaryForKey("CueLists")
                                      .dictionaryForKey("Main");
    ASSERT_FALSE(demoCues.isNil());
    Start(show);
    ASSERT_TRUE(program->WaitForText("window title: Demo: Main", 30)) << program->Output();
    ASSERT_TRUE(program->WaitForText(std::string("OSC listening on 127.0.0.1:") + kPort, 60)) << program->Output();
    std::smatch at;
    ASSERT_TRUE(WaitForMatch(std::regex("delete sequence at (-?[0-9]+),(-?[0-9]+), first sequence at (-?[0-9]+),(-?[0-9]+)"),
                             &at, 30))
        << program->Output();
    const QPoint deleteButton(std::stoi(at[1]), std::stoi(at[2]));
    const QPoint firstRow(std::stoi(at[3]), std::stoi(at[4]));
    // A menu command by OSC, until the program says it chose the item (the
    // menu follows a click's selection on the window's next tick).
    auto menu = [&](const std::string& path, const std::string& title) {
        const std::string done = "triggered menu item '" + title + "'";
        const int before = program->Count(done);
        for (int attempt = 0; attempt < 50 && program->Count(done) == before; ++attempt) {
            ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", kPort, path, "i", "1"}), 0);
            for (int i = 0; i < 20 && program->Count(done) == before; ++i) program->WaitForTextMs("\x01", 100);
        }
        ASSERT_GT(program->Count(done), before) << title << "\n" << program->Output();
    };
    auto saved = [&] {
        const std::string written = "Success writing to show file " + show;
        const int saves = program->Count(written);
        FocusMain("Demo");
        Do("key --clearmodifiers ctrl+s");
        for (int i = 0; i < 300 && program->Count(written) == saves; ++i) program->WaitForTextMs("\x01", 100);
        EXPECT_GT(program->Count(written), saves) << program->Output();
        std::string error;
        const PlDictionary data = ReadShowFile(show, &error);
        EXPECT_FALSE(data.isNil()) << error;
        return data;
    };

    // The demo's sequence selected and deleted; Delete is the question's
    // first button.
    FocusMain("Demo");
    Click(firstRow);
    Click(deleteButton);
    ASSERT_TRUE(program->WaitForText("Delete Sequence 'Main'?", 20)) << program->Output();
    FocusWindow("^Deleting Sequence");
    Do("key Return");
    ASSERT_TRUE(program->WaitForText("delete Main\n", 20)) << program->Output();
    {
        const PlDictionary data = saved();
        const PlDictionary times = data.dictionaryForKey("ShowTimes");
        EXPECT_TRUE(times.objectForKey("Main").isNil()) << "the sequence stayed\n" << program->Output();
        EXPECT_EQ(times.dictionaryForKey("Main (1)").stringForKey("AliasFor").str(), "Main") << "the child went";
        const PlDictionary cues = data.dictionaryForKey("DataByFixtureName")
                                      .dictionaryForKey("Demo Layer 1")
                                      .dictionaryForKey("CueLists")
                                      .dictionaryForKey("Main");
        EXPECT_TRUE(cues.isNil() || cues.count() == 0) << "the sequence's keyframes stayed";
    }

    menu("/wy/menu/undo", "Undo");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(program->WaitForText("undo delete Main", 20)) << program->Output();
    {
        const PlDictionary data = saved();
        const PlDictionary times = data.dictionaryForKey("ShowTimes");
        EXPECT_FALSE(times.dictionaryForKey("Main").isNil()) << "undo did not bring the sequence back";
        EXPECT_EQ(times.dictionaryForKey("Main (1)").stringForKey("AliasFor").str(), "Main");
        const PlDictionary cues = data.dictionaryForKey("DataByFixtureName")
                                      .dictionaryForKey("Demo Layer 1")
                                      .dictionaryForKey("CueLists")
                                      .dictionaryForKey("Main");
        EXPECT_TRUE(cues.isEqual(demoCues)) << "the keyframes did not come back";
    }
    // The child plays the restored keyframes.
    EXPECT_NE(WaitForValue(kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20), 0) << program->Output();
    ASSERT_EQ(QuitFrom("Demo"), 0);
}

} // namespace
