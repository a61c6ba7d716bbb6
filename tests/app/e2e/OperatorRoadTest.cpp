// The operator's road through the real program's window, on a virtual
// display of the test's own, checked by an independent DMX receiver (the
// Open Lighting Architecture daemon in the test's own network namespace):
// from an empty show, a media server is added through the patch dialog, two
// keyframes of its layer's opacity are typed into the layer's panel at 0 s
// and 2 s, the show is saved through the save dialog and played, and
// the receiver records the fade between the two values; after quitting, the
// show opens again with the server and its keyframes. The timecode panel's
// time box follows the playhead as the show plays. A relative entry in the
// layer's panel, left by a click elsewhere, adds its change once, and a
// Shift turn over two selected layers steps each from its own value. Fan
// editing held over too small a selection says so on the status line, with
// a link to the help on it. In scene mode, three scenes at their timecodes
// are recalled as the play button runs the generator.

#include "app/e2e/ProgramOnScreen.h"
#include "scenes/SceneShowSupport.h"

#include <gtest/gtest.h>

#include <QPoint>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <pwd.h>

using namespace roadtest;

namespace {

// The two keyframes' values: neither is a value the new server's layer
// holds at first, so the slot that takes the first is the parameter's.
constexpr int kFirstValue = 37;
constexpr int kSecondValue = 211;

// "hh:mm:ss:ff" at 30 frames a second, in frames; -1 for other text.
long Frames(const std::string& shown) {
    std::smatch parts;
    if (!std::regex_match(shown, parts, std::regex("([0-9]{2}):([0-9]{2}):([0-9]{2}):([0-9]{2})"))) return -1;
    return ((std::stol(parts[1]) * 60 + std::stol(parts[2])) * 60 + std::stol(parts[3])) * 30 + std::stol(parts[4]);
}

class OperatorRoad : public ProgramOnScreen {
protected:
    // What the timecode panel's time box shows, as the operator copies it:
    // a click into it, all of it selected and copied, Escape to leave it
    // untouched; the clipboard read back by an independent client.
    std::string ReadTimeBox() {
        Click(timeBox);
        Do("key ctrl+a ctrl+c Escape");
        const std::string command = "DISPLAY=" + screen + " xclip -o -selection clipboard 2>&1";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return "popen failed";
        char line[256];
        std::string text;
        while (std::fgets(line, sizeof line, pipe)) text += line;
        ::pclose(pipe);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    void TypeInto(QPoint field, int value) {
        Click(field);
        Do("key ctrl+a");
        Do("type " + std::to_string(value));
        Do("key Return");
    }

    // Show > Add Server... (its key), the dialog's fields over the keyboard:
    // the address, then the universe, then two layers; Return adds. Escape
    // closes the dialog, which stays open for the next server. The server's
    // name.
    std::string AddServer() {
        FocusMain("Untitled");
        Do("key --clearmodifiers ctrl+shift+a");
        FocusWindow("^Add Fixture$");
        Do("key Tab Tab Tab ctrl+a");
        Do("type 127.0.0.1");
        Do("key Tab ctrl+a");
        Do("type 1");
        Do("key Tab Tab Tab Down Down Return");
        EXPECT_TRUE(program->WaitForText("': IP:127.0.0.1, Univ 1, Chan 1", 30)) << program->Output();
        const std::string& out = program->Output();
        const auto line = out.find("': IP:127.0.0.1, Univ 1, Chan 1");
        const auto open = line == std::string::npos ? line : out.rfind("selected 1 = '", line);
        if (open == std::string::npos) {
            ADD_FAILURE() << "no server added\n" << out;
            return {};
        }
        const std::string server = out.substr(open + 14, line - open - 14);
        EXPECT_TRUE(program->WaitForText("Adding PExaV3 fixture '" + server + " Layer 1'", 30)) << program->Output();
        Do("key Escape");
        bool closed = false;
        for (int i = 0; i < 100 && !closed; ++i) {
            closed = Xdo("search --onlyvisible --name '^Add Fixture$'") != 0;
            if (!closed) program->WaitForTextMs("\x01", 100);
        }
        EXPECT_TRUE(closed) << "the patch dialog stayed open";
        return server;
    }

    // File > Save of an untitled show asks where: the name typed in the
    // save dialog, Return saves.
    void SaveAs(const std::string& show) {
        FocusMain("Untitled");
        Do("key --clearmodifiers ctrl+s");
        FocusWindow("^Save Show As$");
        Do("key ctrl+a");
        Do("type '" + show + "'");
        Do("key Return");
        ASSERT_TRUE(program->WaitForText("Success writing to show file " + show, 30)) << program->Output();
    }
    // File > Quit of an edited show: the question comes, and Return (its
    // Quit) is pressed until the program ends its streams, for the question
    // takes the keyboard only once it is mapped.
    void QuitAnsweringQuit() {
        FocusMain("Untitled");
        Do("key --clearmodifiers ctrl+q");
        ASSERT_TRUE(program->WaitForText("alert \"Quit?\"", 30)) << program->Output();
        const int ended = program->Count("ending the sACN streams");
        for (int i = 0; i < 100 && program->Count("ending the sACN streams") == ended; ++i) {
            if (i % 10 == 0) Do("key Return");
            program->WaitForTextMs("\x01", 100);
        }
        EXPECT_EQ(program->Stop(0, 30), 0) << program->Output();
        program.reset();
    }
};

TEST_F(OperatorRoad, AnEmptyShowGainsAServerAndTwoKeyframesThatPlayAsAFadeAndOpenAgain) {
    ASSERT_TRUE(ready);
    Start("");
    ASSERT_TRUE(program->WaitForText("window title: Untitled", 30)) << program->Output();

    const std::string server = AddServer();
    ASSERT_FALSE(HasFailure());
    const std::string layer = server + " Layer 1";

    // Keyframes live in sequence mode: Show > Sequence Mode from the menu
    // bar's keyboard, and OK to its warning.
    FocusMain("Untitled");
    Do("key alt");
    Do("key Right Right Right Down Down Return");
    ASSERT_TRUE(program->WaitForText("alert \"Switching to Sequence Mode...\"", 30)) << program->Output();
    // The warning takes the keyboard once it is mapped: Return until it went.
    bool switched = false;
    for (int i = 0; i < 20 && !switched; ++i) {
        Do("key Return");
        switched = program->WaitForTextMs("sequence mode: ", 1000);
    }
    ASSERT_TRUE(switched) << program->Output();

    // The layer's panel: a click on its tile, then its opacity field (the
    // parameter that fades; the media group's library row above it snaps).
    std::smatch tiles;
    ASSERT_TRUE(WaitForMatch(std::regex("browser tiles on screen: servers [0-9,-]+; layers (-?[0-9]+),(-?[0-9]+) "
                                     "(-?[0-9]+),(-?[0-9]+)"),
                          &tiles, 30))
        << program->Output();
    Click(QPoint(std::stoi(tiles[3]), std::stoi(tiles[4])));
    const std::regex opacity("fixture panel of '" + layer + "' shown, opacity field at (-?[0-9]+),(-?[0-9]+)");
    std::smatch at;
    for (int i = 0; i < 100 && !LastMatch(opacity, &at); ++i) program->WaitForTextMs("\x01", 100);
    ASSERT_TRUE(LastMatch(opacity, &at)) << program->Output();
    const QPoint field(std::stoi(at[1]), std::stoi(at[2]));

    // At 0 s the first value; one second on, twice; at 2 s the second.
    TypeInto(field, kFirstValue);
    const int slot = WaitForValue(0, kFirstValue, 20);
    ASSERT_NE(slot, 0) << "the typed value did not reach the receiver\n" << program->Output();
    FocusMain("Untitled");
    Do("key --clearmodifiers alt+Next alt+Next");
    // The click on the field comes a moment after the one before, at the
    // same place: the window system makes it a double click, which edits as
    // a click does. Typed once, the value arrives.
    TypeInto(field, kSecondValue);
    ASSERT_EQ(WaitForValue(slot, kSecondValue, 10), slot) << "the second value did not reach the receiver\n" << program->Output();

    // The picture of the walk-through in the README, in the build folder.
    if (const char* build = std::getenv("PX_BUILD_DIR")) {
        const std::string picture = std::string(build) + "/first-show.png";
        ASSERT_EQ(RunCommand({"/usr/bin/env", "DISPLAY=" + screen, "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:strict_string_checks=0", PX_X11_GRAB, picture, "0", "0", "0", "1200", "760"}),
                  0);
        EXPECT_TRUE(fs::exists(picture));
    }

    // Saved under a name of the operator's.
    const std::string show = (home.root / "First Show.pexashow").string();
    SaveAs(show);

    // Back to 0 s, then play: the receiver records the fade.
    FocusMain("First Show");
    Do("key --clearmodifiers alt+Prior alt+Prior");
    ASSERT_EQ(WaitForValue(slot, kFirstValue, 20), slot) << program->Output();
    ASSERT_TRUE(ola->StartRecording()) << ola->OladOutput();
    Click(playButton);
    EXPECT_EQ(WaitForValue(slot, kSecondValue, 20), slot) << "the show did not play\n" << program->Output();
    const auto frames = ola->StopRecording();
    std::vector<int> values;
    for (const auto& [universe, slots] : frames)
        if (universe == 1 && slots.size() >= static_cast<std::size_t>(slot)) values.push_back(slots[slot - 1]);
    ASSERT_FALSE(values.empty()) << "nothing recorded";
    // A resting universe goes out only with its keep-alive, so the first
    // packet recorded may already be one of the fade's first frames.
    EXPECT_GE(values.front(), kFirstValue);
    EXPECT_LT(values.front(), kFirstValue + (kSecondValue - kFirstValue) / 4);
    EXPECT_EQ(values.back(), kSecondValue);
    std::set<int> between;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) {
            EXPECT_GE(values[i], values[i - 1]) << "the fade went back at frame " << i;
        }
        if (values[i] > kFirstValue && values[i] < kSecondValue) between.insert(values[i]);
    }
    // Two seconds at the frame rate: many steps between, not a jump.
    std::string seen;
    for (int v : values) seen += " " + std::to_string(v);
    EXPECT_GE(between.size(), 10u) << "the slot jumped instead of fading:" << seen << "\n" << program->Output();

    // Quit from the keyboard: the program ends cleanly.
    FocusMain("First Show");
    Do("key --clearmodifiers ctrl+q");
    EXPECT_EQ(program->Stop(0, 30), 0) << program->Output();
    program.reset();

    // The file holds the server where it was patched and both keyframes.
    std::string error;
    const platform::PlDictionary saved = ReadShowFile(show, &error);
    ASSERT_FALSE(saved.isNil()) << error;
    const platform::PlDictionary fixtures = saved.dictionaryForKey("DataByFixtureName");
    const platform::PlDictionary location = fixtures.dictionaryForKey(server).dictionaryForKey("Location");
    EXPECT_EQ(location.stringForKey("IP_addr").str(), "127.0.0.1");
    EXPECT_EQ(location.intForKey("Universe"), 1);
    const platform::PlDictionary cues =
        fixtures.dictionaryForKey(layer).dictionaryForKey("CueLists").dictionaryForKey("Untitled Sequence");
    EXPECT_FALSE(cues.dataForKey("01000000").isNil()) << "the keyframe at 0 s";
    EXPECT_FALSE(cues.dataForKey("01000200").isNil()) << "the keyframe at 2 s";

    // Opened again, the show sends the first keyframe at once and plays on
    // to the second.
    Start(show);
    ASSERT_TRUE(program->WaitForText("window title: First Show", 30)) << program->Output();
    EXPECT_TRUE(program->WaitForText("fixture panel of '" + layer + "' shown", 30)) << program->Output();
    EXPECT_EQ(WaitForValue(slot, kFirstValue, 20), slot) << program->Output();
    Click(playButton);
    EXPECT_EQ(WaitForValue(slot, kSecondValue, 20), slot) << program->Output();
    FocusMain("First Show");
    Do("key --clearmodifiers ctrl+q");
    EXPECT_EQ(program->Stop(0, 30), 0) << program->Output();
    program.reset();
}

TEST_F(OperatorRoad, TheFirstServerOfAnEmptyShowInSceneModeGivesTheSceneListItsFirstSceneWhichUndoTakesBack) {
    ASSERT_TRUE(ready);
    Start("");
    ASSERT_TRUE(program->WaitForText("window title: Untitled", 30)) << program->Output();
    ASSERT_TRUE(program->WaitForText("scene list shown in the main window", 30)) << program->Output();
    const std::string server = AddServer();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(program->WaitForText("first scene stored: 1) Scene", 30)) << program->Output();

    // Edit > Undo (its key) takes the store back: saved now, the show has no
    // scene.
    FocusMain("Untitled");
    Do("key --clearmodifiers ctrl+z");
    const std::string show = (home.root / "First Scene.pexashow").string();
    SaveAs(show);
    {
        std::string error;
        const platform::PlDictionary saved = ReadShowFile(show, &error);
        ASSERT_FALSE(saved.isNil()) << error;
        EXPECT_EQ(saved.dictionaryForKey("ScenesMain").count(), 0u) << "the undo left the scene";
    }
    // Redo brings it again; File > Save keeps it.
    FocusMain("First Scene");
    Do("key --clearmodifiers ctrl+shift+z");
    const std::string written = "Success writing to show file " + show;
    const int saves = program->Count(written);
    Do("key --clearmodifiers ctrl+s");
    for (int i = 0; i < 300 && program->Count(written) == saves; ++i) program->WaitForTextMs("\x01", 100);
    ASSERT_GT(program->Count(written), saves) << program->Output();
    Do("key --clearmodifiers ctrl+q");
    EXPECT_EQ(program->Stop(0, 30), 0) << program->Output();
    program.reset();

    // The file holds the one scene, and every fixture of the server holds
    // its values in it.
    std::string error;
    const platform::PlDictionary saved = ReadShowFile(show, &error);
    ASSERT_FALSE(saved.isNil()) << error;
    const platform::PlDictionary scenes = saved.dictionaryForKey("ScenesMain");
    ASSERT_EQ(scenes.count(), 1u);
    const auto entries = scenes.entries();
    const auto& [key, scene] = entries.front();
    EXPECT_EQ(scene.asDictionary().stringForKey("name").str(), "1) Scene");
    const platform::PlDictionary fixtures = saved.dictionaryForKey("DataByFixtureName");
    for (const std::string& fixture : {server + " Layer 1", server + " Layer 2"}) {
        SCOPED_TRACE(fixture);
        const platform::PlDictionary held = fixtures.dictionaryForKey(fixture).dictionaryForKey("ScenesMain");
        EXPECT_FALSE(held.objectForKey(key).isNil()) << "the scene holds nothing of the fixture";
    }
}

// Relative editing through the layer's panel: a Shift turn of the wheel
// over the opacity field steps it by one and latches relative editing; a
// "+5" typed into the field and left by a click elsewhere adds five once,
// as the next wheel step shows on the wire.
TEST_F(OperatorRoad, ARelativeEntryLeftByAClickElsewhereAddsItsChangeOnce) {
    ASSERT_TRUE(ready);
    Start("");
    ASSERT_TRUE(program->WaitForText("window title: Untitled", 30)) << program->Output();
    const std::string server = AddServer();
    ASSERT_FALSE(HasFailure());
    const std::string layer = server + " Layer 1";
    std::smatch tiles;
    ASSERT_TRUE(WaitForMatch(std::regex("browser tiles on screen: servers [0-9,-]+; layers (-?[0-9]+),(-?[0-9]+) "
                                     "(-?[0-9]+),(-?[0-9]+)"),
                          &tiles, 30))
        << program->Output();
    Click(QPoint(std::stoi(tiles[3]), std::stoi(tiles[4])));
    const std::regex opacity("fixture panel of '" + layer + "' shown, opacity field at (-?[0-9]+),(-?[0-9]+)");
    std::smatch at;
    ASSERT_TRUE(WaitForMatch(opacity, &at, 10)) << program->Output();
    const QPoint field(std::stoi(at[1]), std::stoi(at[2]));

    TypeInto(field, kFirstValue);
    const int slot = WaitForValue(0, kFirstValue, 20);
    ASSERT_NE(slot, 0) << "the typed value did not reach the receiver\n" << program->Output();
    const auto wheelUp = [&] {
        Do("mousemove " + std::to_string(field.x()) + " " + std::to_string(field.y()) +
           " keydown shift click 4 keyup shift");
    };
    wheelUp();
    ASSERT_EQ(WaitForValue(slot, kFirstValue + 1, 10), slot) << "the wheel did not step the field\n" << program->Output();

    Click(field);
    Do("key ctrl+a");
    Do("type +5");
    // Elsewhere: the timecode panel's time box, left again untouched.
    Click(timeBox);
    Do("key Escape");
    ASSERT_EQ(WaitForValue(slot, kFirstValue + 6, 10), slot)
        << "after the entry the slot holds " << ola->Dmx(1)[static_cast<std::size_t>(slot - 1)] << "\n"
        << program->Output();
    // Had the entry been added twice, the next step would show it.
    wheelUp();
    EXPECT_EQ(WaitForValue(slot, kFirstValue + 7, 10), slot)
        << "after the entry and one step the slot holds " << ola->Dmx(1)[static_cast<std::size_t>(slot - 1)] << "\n"
        << program->Output();

    // The edits are unsaved: Return is the question's Quit.
    QuitAnsweringQuit();
}

// Relative editing switched on by a Shift turn of the wheel reaches the
// panel already on screen: with both layers selected, the step adds one to
// each layer's own opacity, keeping their offset, instead of giving both the
// shown layer's value plus one.
TEST_F(OperatorRoad, AShiftTurnOverTwoSelectedLayersStepsEachFromItsOwnValue) {
    ASSERT_TRUE(ready);
    Start("");
    ASSERT_TRUE(program->WaitForText("window title: Untitled", 30)) << program->Output();
    const std::string server = AddServer();
    ASSERT_FALSE(HasFailure());
    std::smatch tiles;
    ASSERT_TRUE(WaitForMatch(std::regex("browser tiles on screen: servers [0-9,-]+; layers (-?[0-9]+),(-?[0-9]+) "
                                     "(-?[0-9]+),(-?[0-9]+) (-?[0-9]+),(-?[0-9]+)"),
                          &tiles, 30))
        << program->Output();
    const QPoint firstTile(std::stoi(tiles[3]), std::stoi(tiles[4]));
    const QPoint secondTile(std::stoi(tiles[5]), std::stoi(tiles[6]));
    // Each layer's panel by its tile, and the opacity typed into it.
    const auto panelField = [&](QPoint tile, const std::string& layer) {
        Click(tile);
        const std::regex opacity("fixture panel of '" + layer + "' shown, opacity field at (-?[0-9]+),(-?[0-9]+)");
        std::smatch at;
        EXPECT_TRUE(WaitForMatch(opacity, &at, 10)) << program->Output();
        return at.empty() ? QPoint() : QPoint(std::stoi(at[1]), std::stoi(at[2]));
    };
    constexpr int kOtherValue = 120;
    const QPoint firstField = panelField(firstTile, server + " Layer 1");
    ASSERT_FALSE(HasFailure());
    TypeInto(firstField, kFirstValue);
    const int firstSlot = WaitForValue(0, kFirstValue, 20);
    ASSERT_NE(firstSlot, 0) << "the typed value did not reach the receiver\n" << program->Output();
    const std::vector<int> before = ola->Dmx(1);
    const QPoint field = panelField(secondTile, server + " Layer 2");
    ASSERT_FALSE(HasFailure());
    TypeInto(field, kOtherValue);
    const int secondSlot = SlotThatBecame(before, kOtherValue);
    ASSERT_NE(secondSlot, 0) << "the second layer's value did not reach the receiver\n" << program->Output();
    ASSERT_NE(secondSlot, firstSlot);

    // Ctrl adds the first layer to the selection; the second's panel stays.
    Do("mousemove " + std::to_string(firstTile.x()) + " " + std::to_string(firstTile.y()) +
       " keydown ctrl click 1 keyup ctrl");
    Do("mousemove " + std::to_string(field.x()) + " " + std::to_string(field.y()) + " keydown shift click 4 keyup shift");
    EXPECT_EQ(WaitForValue(secondSlot, kOtherValue + 1, 10), secondSlot)
        << "the shown layer holds " << ola->Dmx(1)[static_cast<std::size_t>(secondSlot - 1)] << "\n"
        << program->Output();
    EXPECT_EQ(WaitForValue(firstSlot, kFirstValue + 1, 10), firstSlot)
        << "the other selected layer holds " << ola->Dmx(1)[static_cast<std::size_t>(firstSlot - 1)] << "\n"
        << program->Output();

    QuitAnsweringQuit();
}

// Fan editing held with one layer selected: the status line says what fan
// needs, and its words "cool stuff" lead to the help on fan editing.
TEST_F(OperatorRoad, TheFanNoteOnTheStatusLineLeadsToTheHelpOnFanEditing) {
    ASSERT_TRUE(ready);
    Start("");
    ASSERT_TRUE(program->WaitForText("window title: Untitled", 30)) << program->Output();
    const std::string server = AddServer();
    ASSERT_FALSE(HasFailure());
    std::smatch tiles;
    ASSERT_TRUE(WaitForMatch(std::regex("browser tiles on screen: servers [0-9,-]+; layers (-?[0-9]+),(-?[0-9]+) "
                                     "(-?[0-9]+),(-?[0-9]+)"),
                          &tiles, 30))
        << program->Output();
    Click(QPoint(std::stoi(tiles[3]), std::stoi(tiles[4])));
    std::smatch at;
    ASSERT_TRUE(WaitForMatch(std::regex("fixture panel of '" + server + " Layer 1' shown, opacity field at"), &at, 10))
        << program->Output();

    FocusMain("Untitled");
    Do("keydown f");
    const bool noted = program->WaitForText("status: Note: 'Fan' does cool stuff only when 3 or more layers", 10);
    const bool linked = WaitForMatch(std::regex("status line link 'cool stuff' on screen at (-?[0-9]+),(-?[0-9]+)"), &at, 10);
    Do("keyup f");
    ASSERT_TRUE(noted) << "holding F with one layer selected said nothing\n" << program->Output();
    ASSERT_TRUE(linked) << program->Output();
    const QPoint words(std::stoi(at[1]), std::stoi(at[2]));
    Click(words);
    EXPECT_TRUE(program->WaitForText("status line link opened: helmar-help:fan-editing", 10)) << program->Output();
    Do("search --sync --onlyvisible --name '^Fan Editing$'");

    QuitAnsweringQuit();
}

TEST_F(OperatorRoad, TheTimeBoxShowsThePlayheadMovingOnFromTheTypedTimeAsTheShowPlays) {
    ASSERT_TRUE(ready);
    if (!HaveProgram("xclip")) PX_MISSING_INSTALL("needs xclip");
    Start("");
    ASSERT_TRUE(program->WaitForText("window title: Untitled", 30)) << program->Output();
    FocusMain("Untitled");

    // A time typed into the box, field by field from the hours; Return goes
    // there, and the box shows it.
    Click(timeBox);
    Do("type 1:0:20:0");
    Do("key Return");
    const long typed = Frames("01:00:20:00");
    std::string shown;
    for (int i = 0; i < 50 && Frames(shown) != typed; ++i) {
        shown = ReadTimeBox();
        if (Frames(shown) != typed) program->WaitForTextMs("\x01", 100);
    }
    ASSERT_EQ(shown, "01:00:20:00") << program->Output();

    // Playing, the box moves on from there, and keeps moving.
    Click(playButton);
    std::vector<long> seen;
    for (int i = 0; i < 100 && (seen.size() < 2 || seen.back() <= seen.front()); ++i) {
        const std::string text = ReadTimeBox();
        const long at = Frames(text);
        ASSERT_GE(at, 0) << "the time box showed '" << text << "'";
        if (at != typed) seen.push_back(at);
        program->WaitForTextMs("\x01", 100);
    }
    ASSERT_GE(seen.size(), 2u) << "the time box stayed at the typed time while the show played\n" << program->Output();
    EXPECT_GT(seen.front(), typed);
    EXPECT_GT(seen.back(), seen.front()) << "the time box stood still while the show played";
    // Within the time the test took: the playhead, no other time.
    EXPECT_LT(seen.back(), typed + 30 * 30);

    FocusMain("Untitled");
    Do("key --clearmodifiers ctrl+q");
    EXPECT_EQ(program->Stop(0, 30), 0) << program->Output();
    program.reset();
}

TEST_F(OperatorRoad, ThreeScenesAtTheirTimecodesChangeTheOutputAsThePlayButtonRunsTheGenerator) {
    ASSERT_TRUE(ready);
    // A scene-mode show with three scenes at 1, 2 and 3 s past the hour,
    // each holding its own value in the layer's first parameter.
    const std::string show = (home.root / "Scenes.pexashow").string();
    {
        const platform::PlDictionary top =
            platform::PlDictionary::mutableDictionaryWith({{"Data", scenetest::SceneShow("127.0.0.1")}});
        std::string error;
        const platform::PlData data =
            platform::PlPropertyList::dataWithPropertyList(top, platform::PlPropertyListFormat::Binary, &error);
        ASSERT_FALSE(data.isNil()) << error;
        ASSERT_TRUE(data.writeToFile(show, true));
    }
    Start(show);
    ASSERT_TRUE(program->WaitForText("scene list shown in the main window", 30)) << program->Output();
    const int slot = scenetest::kLayerSlot;
    // The show starts at its first scene's time, with that scene recalled.
    ASSERT_EQ(WaitForValue(slot, scenetest::kSceneValues[0], 20), slot) << program->Output();

    ASSERT_TRUE(ola->StartRecording()) << ola->OladOutput();
    Click(playButton);
    EXPECT_EQ(WaitForValue(slot, scenetest::kSceneValues[2], 20), slot) << "the last scene never came\n"
                                                                          << program->Output();
    std::vector<long> at;
    const auto frames = ola->StopRecording(&at);
    // When each scene's value first reached the receiver.
    long first[3] = {-1, -1, -1};
    int previous = -1;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& [universe, slots] = frames[i];
        if (universe != 1 || slots.size() < static_cast<std::size_t>(slot)) continue;
        const int value = slots[slot - 1];
        for (int k = 0; k < 3; ++k)
            if (value == scenetest::kSceneValues[k] && first[k] < 0) first[k] = at[i];
        // Only the scenes' values, in their order: nothing else in between.
        if (value != previous) {
            EXPECT_TRUE(value == scenetest::kSceneValues[0] || value == scenetest::kSceneValues[1] ||
                        value == scenetest::kSceneValues[2])
                << "slot " << slot << " held " << value << " at " << at[i] << " ms";
            EXPECT_GE(value, previous) << "a scene came back at " << at[i] << " ms";
            previous = value;
        }
    }
    ASSERT_GE(first[1], 0) << "the second scene never reached the receiver";
    ASSERT_GE(first[2], 0) << "the third scene never reached the receiver";
    // The scenes lie a second apart on the timecode; the receiver sees them
    // a second apart (within a few frames of the play thread and the network).
    const auto apart = [](long a, long b) { return b - a; };
    EXPECT_NEAR(apart(first[1], first[2]), 1000, 150);
    if (first[0] >= 0) {
        EXPECT_LE(first[0], first[1]);
    }

    // Quit from the keyboard. Playing is no edit, and what opening the
    // hand-made file filled in of what the program keeps of a show is none
    // either: the program ends without a question.
    FocusMain("Scenes");
    Do("key --clearmodifiers ctrl+q");
    EXPECT_EQ(program->Stop(0, 30), 0) << program->Output();
    EXPECT_EQ(program->Output().find("alert \"Quit?\""), std::string::npos) << program->Output();
    program.reset();
}

} // namespace
