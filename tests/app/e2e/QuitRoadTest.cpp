// Quitting the real program with unsaved changes, through its window: the
// question comes, and each answer does what it says, checked in the show
// file on disk, in whether the program ended, and in what the independent
// receiver sees when the program starts again. The show is saved before the
// edit, so that only the edit itself can make the show unsaved.

#include "app/e2e/ProgramOnScreen.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

using namespace roadtest;

namespace {

constexpr int kEdited = 77;
constexpr int kEditedAgain = 99;

struct Answer {
    const char* name;
    // The keys that give it: the question's default is its first button.
    const char* keys;
    bool ends;
    bool fileHoldsTheEdit;
    // What the next start on the file sends: the edit, or the file's value.
    bool nextStartHasTheEdit;
};

void PrintTo(const Answer& answer, std::ostream* os) { *os << answer.name; }

class QuitRoadBase : public ProgramOnScreen {
protected:
    // The layer panel's opacity field, as the program logs it.
    QPoint OpacityField() {
        std::smatch at;
        EXPECT_TRUE(WaitForMatch(std::regex("fixture panel of 'Demo Layer 1' shown, opacity field at (-?[0-9]+),(-?[0-9]+)"),
                                 &at, 30))
            << program->Output();
        return at.empty() ? QPoint() : QPoint(std::stoi(at[1]), std::stoi(at[2]));
    }
    // Quit from the main window's keyboard; the question is answered with
    // the keys.
    void AskToQuit(const std::string& keys) {
        const int asked = program->Count("alert \"Quit?\"");
        FocusMain("Demo");
        Do("key --clearmodifiers ctrl+q");
        for (int i = 0; i < 300 && program->Count("alert \"Quit?\"") == asked; ++i) program->WaitForTextMs("\x01", 100);
        ASSERT_GT(program->Count("alert \"Quit?\""), asked) << "no question\n" << program->Output();
        FocusWindow("^Quit.$");
        Do("key " + keys);
    }
    bool Ended() { return program->Stop(0, 30) == 0; }
    // The main window's title as the window manager reads it.
    std::string ShownTitle() {
        std::string said;
        if (Xdo("search --onlyvisible --name '^Demo' getwindowname %1", &said) != 0) return "no window: " + said;
        return said.substr(0, said.find('\n'));
    }
    // File > Save from the main window's keyboard; the show is then as its
    // file says.
    void Save(const std::string& show) {
        const std::string written = "Success writing to show file " + show;
        const int saves = program->Count(written);
        FocusMain("Demo");
        Do("key --clearmodifiers ctrl+s");
        for (int i = 0; i < 300 && program->Count(written) == saves; ++i) program->WaitForTextMs("\x01", 100);
        ASSERT_GT(program->Count(written), saves) << program->Output();
    }
};

class QuitRoad : public QuitRoadBase, public ::testing::WithParamInterface<Answer> {};
// With OSC on, so that Edit > Undo is chosen as a control surface chooses it
// (a field that has the keys would take Ctrl+Z for its own text).
class QuitAfterUndo : public QuitRoadBase {
protected:
    static constexpr int kOscPort = 9019;
    std::string DemoWithOsc() {
        platform::PlDictionary top = DemoShow();
        ForEachLocation(top, [](platform::PlDictionary location) {
            location.setObject(platform::PlString("127.0.0.1"), "IP_addr");
        });
        top.dictionaryForKey("Data").setObject(
            platform::PlDictionary::mutableDictionaryWith({{"kOscEnabledKey", platform::PlNumber::numberWithBool(true)},
                                                           {"kOscInputPortKey", platform::PlNumber::numberWithInt(kOscPort)}}),
            "kOscPrefsKey");
        return WriteShow(home, top, "Demo.pexashow");
    }
    void UndoFromTheMenu() { FromTheMenu("Undo"); }
    void FromTheMenu(const std::string& title) {
        const std::string done = "triggered menu item '" + title + "'";
        std::string address = "/wy/menu/" + title;
        for (char& c : address) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const int before = program->Count(done);
        for (int attempt = 0; attempt < 50 && program->Count(done) == before; ++attempt) {
            ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", std::to_string(kOscPort), address, "i", "1"}), 0);
            for (int i = 0; i < 20 && program->Count(done) == before; ++i) program->WaitForTextMs("\x01", 100);
        }
        ASSERT_GT(program->Count(done), before) << program->Output();
    }
};

TEST_P(QuitRoad, TheQuestionsAnswerDoesWhatItSays) {
    ASSERT_TRUE(ready);
    const Answer& answer = GetParam();
    const std::string show = DemoShowCopy(home, "127.0.0.1");
    Start(show);
    ASSERT_TRUE(program->WaitForText("window title: Demo", 30)) << program->Output();
    const QPoint field = OpacityField();
    ASSERT_NE(WaitForValue(kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20), 0) << program->Output();
    Save(show);
    const std::string original = ReadAll(show);
    const std::vector<int> before = ola->Dmx(1);
    TypeInto("Demo", field, kEdited);
    const int slot = SlotThatBecame(before, kEdited);
    ASSERT_NE(slot, 0) << "the edit did not reach the receiver\n" << program->Output();
    const int fileValue = before[static_cast<std::size_t>(slot - 1)];

    AskToQuit(answer.keys);
    if (answer.ends) {
        ASSERT_TRUE(Ended()) << program->Output();
        program.reset();
    } else {
        ASSERT_TRUE(WaitUntilGone("^Quit.$", 10)) << "the question stayed";
        // Still running and taking edits.
        TypeInto("Demo", field, kEditedAgain);
        EXPECT_EQ(WaitForValue(slot, kEditedAgain, 20), slot) << "the program stopped answering\n" << program->Output();
    }
    EXPECT_EQ(ReadAll(show) != original, answer.fileHoldsTheEdit) << "the show file on disk";

    if (!answer.ends) {
        // Then saved on the way out, as asked.
        AskToQuit("Tab space");
        ASSERT_TRUE(Ended()) << program->Output();
        program.reset();
        EXPECT_NE(ReadAll(show), original);
        return;
    }
    if (answer.fileHoldsTheEdit) {
        // The file alone: without the settings that mirror the show.
        fs::remove_all(home.config());
    }
    Start(show);
    const int expected = answer.nextStartHasTheEdit ? kEdited : fileValue;
    EXPECT_EQ(WaitForValue(slot, expected, 20), slot) << "the next start sent another value\n" << program->Output();
    program->Stop(SIGTERM, 30);
    program.reset();
}

// A show just opened is as its file says: its title carries no mark of
// unsaved changes and quitting asks nothing; the first edit brings the mark.
TEST_F(QuitRoadBase, AShowJustOpenedIsUneditedUntilTheFirstEdit) {
    ASSERT_TRUE(ready);
    const std::string show = DemoShowCopy(home, "127.0.0.1");
    Start(show);
    ASSERT_TRUE(program->WaitForText("main window drawn", 60)) << program->Output();
    // Loaded whole: the layer's panel is up and the show's first frame left.
    OpacityField();
    ASSERT_NE(WaitForValue(kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20), 0) << program->Output();
    const std::string title = ShownTitle();
    EXPECT_EQ(title.rfind("Demo: Main", 0), 0u) << title;
    EXPECT_EQ(title.find('*'), std::string::npos) << title;
    EXPECT_EQ(program->Count("(unsaved changes)"), 0) << program->Output();
    EXPECT_EQ(QuitFrom("Demo"), 0);
    ASSERT_FALSE(HasFailure());

    Start(show);
    ASSERT_TRUE(program->WaitForText("main window drawn", 60)) << program->Output();
    const QPoint again = OpacityField();
    EXPECT_EQ(ShownTitle().find('*'), std::string::npos) << "the start after a quit without changes";
    TypeInto("Demo", again, kEdited);
    std::string marked;
    for (int i = 0; i < 300 && (marked = ShownTitle()).rfind("Demo*: Main", 0) != 0; ++i)
        program->WaitForTextMs("\x01", 100);
    EXPECT_EQ(marked.rfind("Demo*: Main", 0), 0u) << marked << "\n" << program->Output();
}

// An undo after a save leaves the show unlike its file: the question comes,
// and Quit keeps the undone show for the next start while the file keeps
// the edit.
TEST_F(QuitAfterUndo, AnUndoAfterASaveIsAskedAboutOnQuit) {
    if (!HaveProgram("oscsend")) PX_MISSING_INSTALL("needs oscsend");
    ASSERT_TRUE(ready);
    const std::string show = DemoWithOsc();
    Start(show);
    ASSERT_TRUE(program->WaitForText("window title: Demo", 30)) << program->Output();
    ASSERT_TRUE(program->WaitForText("OSC listening on 127.0.0.1:" + std::to_string(kOscPort), 60)) << program->Output();
    const QPoint field = OpacityField();
    ASSERT_NE(WaitForValue(kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20), 0) << program->Output();
    const std::vector<int> before = ola->Dmx(1);
    TypeInto("Demo", field, kEdited);
    const int slot = SlotThatBecame(before, kEdited);
    ASSERT_NE(slot, 0) << "the edit did not reach the receiver\n" << program->Output();
    const int fileValue = before[static_cast<std::size_t>(slot - 1)];
    Save(show);
    const std::string edited = ReadAll(show);

    UndoFromTheMenu();
    ASSERT_FALSE(HasFailure());
    AskToQuit("Return");
    ASSERT_TRUE(Ended()) << program->Output();
    program.reset();
    EXPECT_EQ(ReadAll(show), edited) << "Quit wrote the show file";

    Start(show);
    EXPECT_EQ(WaitForValue(slot, fileValue, 20), slot) << "the next start lost the undo\n" << program->Output();
    program->Stop(SIGTERM, 30);
    program.reset();
}

// What goes out follows the show through undo and redo of a typed value,
// without a restart or a move of the playhead.
TEST_F(QuitAfterUndo, UndoAndRedoOfATypedValueReachTheWire) {
    if (!HaveProgram("oscsend")) PX_MISSING_INSTALL("needs oscsend");
    ASSERT_TRUE(ready);
    const std::string show = DemoWithOsc();
    Start(show);
    ASSERT_TRUE(program->WaitForText("window title: Demo", 30)) << program->Output();
    ASSERT_TRUE(program->WaitForText("OSC listening on 127.0.0.1:" + std::to_string(kOscPort), 60)) << program->Output();
    const QPoint field = OpacityField();
    ASSERT_NE(WaitForValue(kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20), 0) << program->Output();
    const std::vector<int> before = ola->Dmx(1);
    TypeInto("Demo", field, kEdited);
    const int slot = SlotThatBecame(before, kEdited);
    ASSERT_NE(slot, 0) << "the edit did not reach the receiver\n" << program->Output();
    const int fileValue = before[static_cast<std::size_t>(slot - 1)];

    FromTheMenu("Undo");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(WaitForValue(slot, fileValue, 20), slot) << "the undo did not reach the wire\n" << program->Output();
    FromTheMenu("Redo");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(WaitForValue(slot, kEdited, 20), slot) << "the redo did not reach the wire\n" << program->Output();
    program->Stop(SIGTERM, 30);
    program.reset();
}

INSTANTIATE_TEST_SUITE_P(Answers, QuitRoad,
                         ::testing::Values(Answer{"Quit", "Return", true, false, true},
                                           Answer{"SaveAndQuit", "Tab space", true, true, true},
                                           Answer{"DiscardAndQuit", "Tab Tab space", true, false, false},
                                           Answer{"Cancel", "Escape", false, false, false}),
                         [](const ::testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

} // namespace
