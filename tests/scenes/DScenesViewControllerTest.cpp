// The scene editor against a recording main controller: loading, ids,
// selection and recall, the play thread's hook, the auto-follow box, and the
// show data it writes through, read back by an independent tool.

#include "EditorTestSupport.h"

#include "app/netdmx/ArtNetTrigger.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/process/Subprocess.h"
#include "platform/runloop/Clock.h"

#include <filesystem>
#include <fstream>

using namespace scenetest;

namespace {

TEST_F(EditorFixture, LoadingMovesStrayRecordsToTheirOwnKeyAndClosesGapsInTheRows) {
    PlDictionary main = PlDictionary::mutableDictionary();
    main.setObject(SceneDict(5, 0, "a"), "5");
    // The record's own id 9 decides its key, and its row 4 becomes 1 because only row 0 comes
    // before it. Both corrections are written into the dictionary that was passed in.
    main.setObject(SceneDict(9, 4, "b"), "77"); // under another key, after a gap
    editor.setScenes(main, &lock);
    EXPECT_FALSE(main.containsKey("77"));
    ASSERT_TRUE(main.containsKey("9"));
    EXPECT_EQ(main.dictionaryForKey("9").stringForKey("sortIndex").str(), "1");
    EXPECT_EQ(editor.rowOfScene("9"), 1);
    EXPECT_EQ(editor.sceneAtRow(1)->name().str(), "b");
}

// The first id after a load is two above the highest one loaded, and later ids follow one by one:
// 9 gives 11, then 12, and an empty list gives 2. From 1234567888 that would be 1234567890, which
// is reserved, so the answer moves on to 1234567910.
TEST_F(EditorFixture, NewIdsStepOverTheReservedBlockAndNeverRunOut) {
    struct Case {
        std::vector<unsigned> loaded;
        std::vector<unsigned> next;
    } cases[] = {
        {{5, 9}, {11, 12}},
        {{}, {2}},
        {{1234567889}, {1234567910, 1234567911}},
        {{1234567888}, {1234567910}},
        // Past 32 bits the lowest free id is used.
        {{1, 2, 4294967295u}, {3, 4}},
    };
    for (const Case& c : cases) {
        PlDictionary main = PlDictionary::mutableDictionary();
        long row = 0;
        for (unsigned id : c.loaded) main.setObject(SceneDict(id, row++, "x"), std::to_string(id));
        editor.setScenes(main, &lock);
        for (unsigned want : c.next) {
            const DSceneID id = editor.nextUniqueID();
            // The check for an empty list is needed because back() on an empty vector is
            // undefined.
            EXPECT_EQ(id, want) << "after " << (c.loaded.empty() ? 0 : c.loaded.back());
            // A new scene takes it, so the free-id search sees it used.
            const platform::PlRef<DScene> s = platform::PlMake<DScene>();
            s->setUniqueID(id);
            // The count of scenes is the first free row, so the new scene goes to the end and no
            // other row moves.
            s->setSortIndex(static_cast<long>(editor.scenes().count()));
            editor.insertScene(s.get());
        }
    }
}

TEST_F(EditorFixture, TheShowDataItWritesReadsBackWithAnIndependentTool) {
    const std::string tool = platform::FindSystemTool("plistutil");
    PX_NEED_TOOL(tool, "plistutil (libplist-utils)");
    // With sunset fixed at 20:00, the anchor "sunset-00:30:00:00" set below resolves to 19:30,
    // whatever the day and place of the run.
    FixedSunTimes sun(20.0, 6.0);
    // The id 4000000000 is above 2147483647, so it would not survive a pass through a signed
    // 32-bit integer anywhere between the record and the file.
    LoadRows({{4000000000u, "1) Intro", At(1, 0, 10)}, {7, "2) Verse", At(1, 0, 20), "4"}});
    // Edits through the editor and the record.
    editor.setTriggerColumnValue(0, "NT 60");
    editor.setTimecodeColumnValue(1, "sunset-00:30:00:00");
    editor.sceneAtRow(0)->setSeparator("Act 1");
    const platform::PlRef<DScene> added = platform::PlMake<DScene>();
    added->setUniqueID(editor.nextUniqueID());
    added->setName("**");
    // Row 1 is taken by the verse, so the insert has to push that scene down to row 2.
    added->setSortIndex(1);
    ASSERT_TRUE(editor.insertScene(added.get()));

    // The dictionary the editor was loaded from is saved as it stands. Edits that had stayed in
    // the editor's own objects would be missing from the file.
    const PlDictionary show = PlDictionary::mutableDictionaryWith({{"ScenesMain", scenesMain}});
    // The process id keeps test processes running side by side out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / ("scenes-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string binary = (folder / "show.plist").string(), xml = (folder / "show.xml").string();
    std::string error;
    const platform::PlData bytes =
        platform::PlPropertyList::dataWithPropertyList(show, platform::PlPropertyListFormat::Binary, &error);
    ASSERT_FALSE(bytes.isNil()) << error;
    ASSERT_TRUE(bytes.writeToFile(binary, true));
    // The tool has to parse the binary file to turn it into XML, so an error in the binary writer
    // cannot be hidden by a matching error in the program's own reader.
    const platform::CommandResult r = platform::RunCommand({tool, "-i", binary, "-o", xml, "-f", "xml"});
    // Both parts are needed, as an exit status means something only when the process ended by
    // itself and was not killed by a signal.
    ASSERT_TRUE(r.exited && r.exitStatus == 0) << r.output;
    std::ifstream in(xml);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const platform::PlObject back = platform::PlPropertyList::propertyListWithBytes(
        text.data(), text.size(), platform::PlMutability::Immutable);
    ASSERT_TRUE(back.isDictionary()) << text;
    const PlDictionary scenes = back.asDictionary().dictionaryForKey("ScenesMain");
    ASSERT_EQ(scenes.count(), 3u) << text;
    const PlDictionary intro = scenes.dictionaryForKey("4000000000");
    EXPECT_EQ(intro.stringForKey("uniqueID").str(), "4000000000") << "the id keeps its width in the file";
    EXPECT_EQ(intro.stringForKey("trigger").str(), "NT 60");
    EXPECT_EQ(intro.stringForKey("separator").str(), "Act 1");
    // Hours, minutes, seconds and frames take two digits each, so 1 h 0 min 10 s is stored as
    // 01001000.
    EXPECT_EQ(intro.stringForKey("timecode").str(), "01001000");
    const PlDictionary verse = scenes.dictionaryForKey("7");
    // The anchor is stored with its sign and the distance in a field of its own. The resolved time
    // is stored as well: 20:00 less 30 minutes is 19:30.
    EXPECT_EQ(verse.stringForKey("anchorTime").str(), "sunset-");
    EXPECT_EQ(verse.stringForKey("anchorRelativeTime").str(), Key(TCValFromUserString("00:30:00:00")).str());
    EXPECT_EQ(verse.stringForKey("timecode").str(), Key(At(19, 30, 0)).str());
    EXPECT_EQ(verse.stringForKey("autoFollowTime").str(), "4");
    EXPECT_EQ(verse.stringForKey("sortIndex").str(), "2") << "the insert moved it down";
    const PlDictionary fresh = scenes.dictionaryForKey(added->key());
    EXPECT_EQ(fresh.stringForKey("sortIndex").str(), "1");
    EXPECT_EQ(fresh.stringForKey("name").str(), "**");
    // Loaded again, the scenes are the same.
    EditorFixture::scenesMain = PlDictionary::cast(scenes.deepMutableCopy());
    // The editor writes into the dictionary it is given, which is why the parsed, immutable scenes
    // were copied to a mutable one first.
    editor.setScenes(scenesMain, &lock);
    EXPECT_EQ(editor.sceneAtRow(2)->timecode().str(), Key(At(19, 30, 0)).str());
    EXPECT_EQ(editor.sceneAtRow(0)->uniqueID(), 4000000000u);
    std::filesystem::remove_all(folder);
}

// ---- Selection and recall ----

TEST_F(EditorFixture, APlainClickReplacesTheSelectionAndRecallsWhileModifiersExtendIt) {
    LoadRows({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    // Two selections are in play: the table's single current row, and the set of scene rows the
    // editor keeps through the model. The editor's answer holds the current row only, and the
    // lambda applies it as the table would.
    auto click = [&](std::int64_t row, bool command, bool shift) {
        table.mouseDown = true;
        host.ClearRecalls();
        const std::set<std::int64_t> chosen =
            editor.tableViewSelectionIndexesForProposedSelection({row}, {true, command, shift});
        // The table takes what the editor answers as its own selection.
        if (chosen.empty())
            table.deselectAll();
        else
            table.selectRowAlone(*chosen.begin());
        return chosen;
    };
    EXPECT_EQ(click(1, false, false), (std::set<std::int64_t>{1}));
    EXPECT_EQ(host.Recalls(), Names{"2"});
    // With row 1 current, a Shift-click on row 3 extends the scene rows to 1, 2 and 3, but the
    // answer is still row 1, so the current row does not move.
    EXPECT_EQ(click(3, false, true), (std::set<std::int64_t>{1})) << "the current row stays";
    EXPECT_EQ(table.sceneSelectedRows(), (std::set<std::int64_t>{1, 2, 3}));
    EXPECT_TRUE(host.Recalls().empty()) << "extending recalls nothing";
    EXPECT_EQ(editor.sceneSelectedUniqueIDs(), (std::set<DSceneID>{2, 3, 4}));
    click(0, true, false);
    EXPECT_EQ(table.sceneSelectedRows(), (std::set<std::int64_t>{0, 1, 2, 3}));
    // A recall by key keeps the multi-selection that holds the scene.
    editor.selectSceneWithKey("3", true);
    EXPECT_EQ(table.sceneSelectedRows(), (std::set<std::int64_t>{0, 1, 2, 3}));
    // Key 3 is at row 2, which already belongs to the selection, so only the current row moves
    // there.
    EXPECT_EQ(table.selectedRow(), 2);
    EXPECT_TRUE(click(2, true, false).empty()) << "Command-click on the current row empties the selection";
    EXPECT_EQ(click(2, false, false), (std::set<std::int64_t>{2}));
    EXPECT_EQ(table.sceneSelectedRows(), (std::set<std::int64_t>{2}));
}

TEST_F(EditorFixture, RecallingARowGoesToItsTimeAndStartsItsAutoFollowWhenTheBoxIsOn) {
    LoadRows({{1, "a", At(1, 0, 10), "3"}, {2, "b"}, {3, "c", std::nullopt, "2"}});
    editor.autoFollowCheckboxClicked(true);
    // A recall of this row does three things at once: it sends the go-to for the scene's time,
    // recalls the scene, and starts its 3 s auto-follow at sort index 0.
    editor.selectRow(0, 0.1f, false, true);
    EXPECT_EQ(host.CountOf("goTo"), 1);
    EXPECT_EQ(host.Recalls(), Names{"1"});
    EXPECT_EQ(engine.autoFollowSortIdx(), 0);
    editor.selectRow(1, 0.1f, false, true);
    EXPECT_EQ(engine.autoFollowSortIdx(), kSceneNotFound) << "no auto-follow time: auto-follow stops";
    editor.autoFollowCheckboxClicked(false);
    // Row 2 does have an auto-follow time, so it is the cleared box alone that keeps the
    // auto-follow from starting.
    editor.selectRow(2, 0.1f, false, true);
    EXPECT_EQ(engine.autoFollowSortIdx(), kSceneNotFound) << "box off";
    EXPECT_EQ(defaults->stringForKey("AutoFollowCheckbox").str(), "NO");
}

TEST_F(EditorFixture, ARowRecalledWhilePlayingIsNotRecalledAgainByTheGoToItSends) {
    LoadRows({{1, "a", At(1, 0, 10)}, {2, "b", At(1, 0, 20)}});
    auto goToFrame = [&](double seconds) {
        host.ClearRecalls();
        // The engine is run under the same lock the editor was given with its scenes, as a frame
        // of the play thread would be.
        std::lock_guard guard(lock);
        engine.executeCueForTime(At(1, 0, seconds), 0x80 | 1);
        return host.Recalls();
    };
    EXPECT_EQ(goToFrame(10), Names{"1"});
    host.playing = true;
    host.ClearRecalls();
    editor.selectRow(1, 0.1f, false, true);
    EXPECT_EQ(host.Recalls(), Names{"2"});
    // The recall of row 1 also sent a go-to, because the host was playing. When the playhead lands
    // on 20 s that arrival is already accounted for and recalls nothing.
    EXPECT_EQ(goToFrame(20), Names{}) << "the playhead arriving at the scene it recalled";
    // Stopped, no go-to leaves: an operator's go-to there later recalls.
    host.playing = false;
    host.ClearRecalls();
    editor.selectRow(0, 0.1f, false, true);
    EXPECT_EQ(host.Recalls(), Names{"1"});
    // No go-to was sent while stopped, so no arrival may be swallowed, and this one recalls scene
    // 1 a second time.
    EXPECT_EQ(goToFrame(10), Names{"1"});
}

TEST_F(EditorFixture, NextAndPreviousFollowLinks) {
    LoadRows({{1, "a"}, {2, "b", std::nullopt, nullptr, 4}, {3, "c"}, {4, "d"}});
    // The last argument is false, so the row is selected without a recall and the list checked
    // below holds only what nextScene adds.
    editor.selectRow(1, 0, false, false);
    editor.nextScene();
    // Scene 2 links to id 4, which is at row 3, so row 2 is skipped. Going back does not retrace
    // the link: it takes the row just above, row 2.
    EXPECT_EQ(table.selectedRow(), 3);
    EXPECT_EQ(host.Recalls(), Names{"4"});
    editor.previousScene();
    EXPECT_EQ(table.selectedRow(), 2);
    EXPECT_EQ(table.flashSeconds, 0.2f);
}

TEST_F(EditorFixture, AnOvertakenRecallNoticeSelectsTheNewestScene) {
    LoadRows({{1, "a"}, {2, "b"}, {3, "c"}});
    engine.setLastRecalledSceneKey(1);
    const std::uint64_t first = engine.lastRecalledSceneKeyIncrement();
    // Joining at once fixes the order: the recall of scene 3 is complete before the notice for
    // scene 1, with its older counter, is handled.
    std::thread([&] { engine.setLastRecalledSceneKey(3); }).join();
    editor.handleSceneTriggeredNotification(PlDictionary::mutableDictionaryWith(
        {{"SceneKey", PlString("1")},
         {"lastRecalledSceneKeyIncrement", PlNumber::numberWithUnsignedInteger(first)}}));
    EXPECT_EQ(table.selectedRow(), 2);
    EXPECT_TRUE(host.Recalls().empty()) << "selected, not recalled";
}

TEST_F(EditorFixture, ThePlayThreadsHookRunsTheEngineByTransportAndBox) {
    LoadRows({{1, "a", At(1, 0, 10)}, {2, "b", std::nullopt, "1"}, {3, "c"}});
    editor.executeCueForTime(At(1, 0, 10), 0x10, false);
    EXPECT_TRUE(host.Recalls().empty()) << "stopped: no timecode recall";
    // 0x90 is the stopped mode 0x10 with the go-to bit 0x80 added, and that bit alone turns the
    // same time into a recall.
    editor.executeCueForTime(At(1, 0, 10), 0x90, false);
    EXPECT_EQ(host.Recalls(), Names{"1"}) << "a go-to forces the step";
    // Stopped with the box on, auto-follow counts on its own clock.
    editor.autoFollowCheckboxClicked(true);
    editor.selectRow(1, 0, false, true);
    host.ClearRecalls();
    // The timecode stands still at 10 s, so only the count of calls can move the auto-follow on.
    // At 60 calls a second, 70 of them go a little past the 1 s of scene 2, and scene 3 follows
    // once.
    for (int i = 0; i < 70; ++i) editor.executeCueForTime(At(1, 0, 10), 0x10, false);
    EXPECT_EQ(host.Recalls(), Names{"3"});
}

TEST_F(EditorFixture, TheAutoFollowBoxShowsTheTransportAndTheCountdown) {
    LoadRows({{1, "a", std::nullopt, "3"}, {2, "b"}});
    editor.autoFollowCheckboxClicked(true);
    editor.selectRow(0, 0, false, true);
    editor.updateDisplay();
    EXPECT_EQ(editor.controls().autoFollowTitle, "AF 3");
    EXPECT_EQ(table.autoFollowTimeLeft, 3);
    editor.setIsPlaying(true);
    EXPECT_EQ(editor.controls().autoFollowTitle, "AF Play");
    EXPECT_FALSE(editor.controls().autoFollowEnabled);
    editor.setIsPlaying(false);
    EXPECT_EQ(editor.controls().autoFollowTitle, "AF\nPaused");
    EXPECT_FALSE(editor.controls().autoFollowChecked);
    // Stopping does not resume the countdown. Playback has taken the tick out of the box, and it
    // has to be set again by hand.
    EXPECT_FALSE(editor.isAutoFollowEnabled()) << "paused until the box is ticked again";
}

// ---- The trigger status strip ----

class TriggerSettings final : public ArtNetTriggerShowData {
public:
    // Hands out the one stored dictionary whatever key is asked for, which is enough while the
    // trigger is the only reader.
    PlDictionary showDataDictForKey(const std::string&, bool) override { return stored; }
    void setShowDataDict(const PlDictionary& d, const std::string&, bool) override { stored = d; }
    void showStatusText(const std::string&) override {}
    PlDictionary stored = PlDictionary::mutableDictionaryWith(
        {{ArtNetTrigger::kEnabledKey, PlNumber::numberWithBool(true)},
         {ArtNetTrigger::kSACNEnabledKey, PlNumber::numberWithBool(false)},
         {ArtNetTrigger::kUniverseKey, PlNumber::numberWithInt(3)},
         {ArtNetTrigger::kChannelKey, PlNumber::numberWithInt(1)},
         {ArtNetTrigger::kNumFractionDigitsKey, PlNumber::numberWithInt(3)}});
};

// Joins the pieces into one string and marks the yellow ones with a star, so a warning shows in a
// plain comparison. Dim pieces get no mark, which is why the test checks that colour separately.
std::string Text(const std::vector<DScenesViewController::StatusPiece>& pieces) {
    std::string t;
    for (const auto& p : pieces)
        t += p.text + (p.colour == DScenesViewController::StatusPiece::kYellow ? "*" : "");
    return t;
}

TEST_F(EditorFixture, TheTriggerStatusTellsWhatTheTriggerLastReceived) {
    // Time moves only through Advance, so the trigger can go stale without a real wait.
    platform::ManualClock clock;
    platform::ScopedClock scope(clock);
    TriggerSettings settings;
    // The trigger's state is static and shared by the tests of the process, so it is cleared
    // before the settings are installed and read.
    ArtNetTrigger::ResetForTesting();
    ArtNetTrigger::InstallShowData(&settings);
    ArtNetTrigger::readShowData();
    LoadRows({{1, "12.005 Close"}});

    editor.updateDisplay();
    EXPECT_TRUE(editor.triggerStripShown());
    EXPECT_EQ(Text(editor.triggerStatus()), "ArtNet trigger: universe 3 not received*");
    std::uint8_t slots[512] = {1, 0, 12, 0, 5};
    // The 12 and the 5 in the slots, with three fraction digits from the settings, give 12.005,
    // the number in the loaded scene's name. Changing the 5 to 6 later gives 12.006, which no
    // scene has.
    ArtNetTrigger::packetReceived(slots, false, 3, 1, 3);
    editor.updateDisplay();
    EXPECT_EQ(Text(editor.triggerStatus()), "ArtNet trigger: 12.005");
    clock.Advance(std::chrono::seconds(11));
    editor.updateDisplay();
    EXPECT_EQ(Text(editor.triggerStatus()), "ArtNet trigger: universe 3 stale*");
    slots[4] = 6;
    ArtNetTrigger::packetReceived(slots, false, 3, 1, 3);
    editor.updateDisplay();
    EXPECT_EQ(Text(editor.triggerStatus()), "ArtNet trigger: 12.006 not found*")
        << "back with the next packet";
    slots[0] = 0;
    ArtNetTrigger::packetReceived(slots, false, 3, 1, 3);
    editor.updateDisplay();
    EXPECT_EQ(editor.triggerStatus()[1].colour, DScenesViewController::StatusPiece::kDim)
        << "trigger disabled";
    // The settings object is a local and the trigger's state is static, so the pointer is
    // withdrawn before the test returns.
    ArtNetTrigger::InstallShowData(nullptr);
    ArtNetTrigger::ResetForTesting();
}

} // namespace
