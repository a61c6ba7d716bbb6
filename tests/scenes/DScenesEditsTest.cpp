// Where live edits go (the selected scenes or the manual-change scene), blind
// mode, the undo records of scene changes with the bracket around every undo,
// and editing a scene's timecode, sun anchor and trigger, all against a
// recording main controller whose fixtures keep their scene data with undo
// steps of their own.

#include "EditorTestSupport.h"

#include "platform/undo/UndoManager.h"

using namespace scenetest;

namespace {

using Edits = EditorFixture;

// What the fixtures hold of a scene.
std::string Stored(RecordingHost& host, const std::string& key) {
    return host.store.count(key) ? host.store[key] : std::string("(none)");
}

TEST_F(Edits, ManualEditsWaitInTheManualChangeSceneUntilApplied) {
    LoadRows({{1, "a"}, {2, "b"}});
    editor.selectRow(0, 0, false, true);
    host.EndEvent();
    host.live = "edited";
    host.calls.clear();
    editor.applyEdits(PlObject()); // the edit path's close, auto-apply off
    EXPECT_EQ(Stored(host, "1234567890"), "edited");
    EXPECT_EQ(Stored(host, "1"), "(none)");
    EXPECT_EQ(host.CountOf("unlock"), 1) << "the edit lock's holds are released";
    EXPECT_EQ(host.CountOf("prepare"), 0) << "a manual change keeps the fixtures' pre-edit state";
    EXPECT_TRUE(DScenesViewController::unsavedChanges().first);
    EXPECT_TRUE(editor.controls().applyHighlighted);
    EXPECT_TRUE(host.manualChange) << "not an edit of the document";
    host.EndEvent();

    editor.applyEdits(DScenesApplySender::make(DScenesApplySender::kApplyButton));
    EXPECT_EQ(Stored(host, "1"), "edited");
    EXPECT_EQ(host.CountOf("update", 22), 2) << "code 22 both times";
    EXPECT_FALSE(DScenesViewController::unsavedChanges().first);
    EXPECT_FALSE(editor.controls().applyHighlighted);
    EXPECT_EQ(host.CountOf("prepare"), 1) << "an explicit apply prepares the next edit";
}

TEST_F(Edits, AnExplicitApplyStoresWholeIntoTheFirstAndMergesIntoTheOthers) {
    for (const bool keepPresets : {false, true}) {
        LoadRows({{1, "a"}, {2, "b"}, {3, "c"}});
        editor.selectRow(1, 0, false, false);
        editor.setSceneSelectedRows({0, 1, 2}, false);
        host.live = keepPresets ? "p" : "q";
        host.calls.clear();
        editor.applyEdits(DScenesApplySender::make(keepPresets ? DScenesApplySender::kPresetApplyButton
                                                               : DScenesApplySender::kMenuItem));
        std::vector<std::pair<std::string, int>> updates;
        for (const auto& c : host.calls)
            if (c.what == "update") updates.emplace_back(c.key, c.code);
        const int first = keepPresets ? 24 : 22, rest = first + 1;
        EXPECT_EQ(updates,
                  (std::vector<std::pair<std::string, int>>{{"2", first}, {"1", rest}, {"3", rest}}));
        host.EndEvent();
    }
}

TEST_F(Edits, AnApplyThatChangesNoDataRecordsNothingAndSelectsNothing) {
    LoadRows({{1, "a", std::nullopt, nullptr, 0, 0, nullptr, "0.0"}, {2, "b"}});
    host.store["1"] = host.live;
    editor.selectRow(0, 0, false, false);
    host.EndEvent();
    const std::size_t undos = host.undo->undoCount();
    table.flashRow = -1;
    editor.applyEdits(DScenesApplySender::make(DScenesApplySender::kApplyButton));
    host.EndEvent();
    EXPECT_EQ(host.undo->undoCount(), undos);
    EXPECT_EQ(table.flashRow, -1);
}

TEST_F(Edits, ApplyAndUndoRoundTripThroughTheFixtureStore) {
    LoadRows({{1, "a"}, {2, "b"}});
    host.store["1"] = "before";
    host.duration = "4.0";
    editor.selectRow(0, 0, false, false);
    host.EndEvent();
    host.live = "after";
    editor.applyEdits(DScenesApplySender::make(DScenesApplySender::kApplyButton));
    host.EndEvent();
    EXPECT_EQ(Stored(host, "1"), "after");
    EXPECT_EQ(editor.sceneAtRow(0)->maxtime().str(), "4.0");
    EXPECT_EQ(scenesMain.dictionaryForKey("1").stringForKey("maxtime").str(), "4.0");
    EXPECT_EQ(host.undo->undoActionName(), "Edit Scene 'a'");

    host.ClearRecalls();
    ASSERT_TRUE(host.undo->undo());
    EXPECT_EQ(Stored(host, "1"), "before");
    EXPECT_TRUE(editor.sceneAtRow(0)->maxtime().isNil());
    EXPECT_FALSE(scenesMain.dictionaryForKey("1").containsKey("maxtime"));
    EXPECT_FALSE(lock.IsHeldByCurrentThread()) << "the undo bracket let go of the lock";
    EXPECT_EQ(host.Recalls().back(), "1") << "the restored scene plays";
    ASSERT_TRUE(host.undo->redo());
    EXPECT_EQ(Stored(host, "1"), "after");
    EXPECT_EQ(editor.sceneAtRow(0)->maxtime().str(), "4.0");
}

TEST_F(Edits, TheUndoBracketHoldsThePlayThreadLockAcrossTheUndo) {
    LoadRows({{1, "a"}});
    bool heldDuring = false;
    host.undo->beginUndoGrouping();
    host.undo->registerUndo(&host, [&] { heldDuring = lock.IsHeldByCurrentThread(); });
    host.undo->endUndoGrouping();
    ASSERT_TRUE(host.undo->undo());
    EXPECT_TRUE(heldDuring);
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
    // Another undo manager's notifications are not the document's.
    auto other = platform::PlMake<platform::UndoManager>();
    other->setGroupsByEvent(false);
    other->beginUndoGrouping();
    other->registerUndo(&host, [&] { heldDuring = lock.IsHeldByCurrentThread(); });
    other->endUndoGrouping();
    ASSERT_TRUE(other->undo());
    EXPECT_FALSE(heldDuring);
}

TEST_F(Edits, DeletingAndItsUndoKeepRowsDataAndOutput) {
    LoadRows({{1, "a", At(1, 0, 10)}, {2, "b", At(1, 0, 20)}, {3, "c", At(1, 0, 30)}});
    host.store = {{"1", "A"}, {"2", "B"}, {"3", "C"}};
    host.playing = true;
    for (double t : {5.0, 10.0, 21.0}) editor.executeCueForTime(At(1, 0, t), 1, true);
    editor.selectRow(1, 0, false, false);
    host.EndEvent();
    host.ClearRecalls();

    editor.performDeleteScene(editor.sceneAtRow(1));
    host.EndEvent();
    EXPECT_EQ(editor.scenes().count(), 2u);
    EXPECT_FALSE(scenesMain.containsKey("2"));
    EXPECT_EQ(Stored(host, "2"), "(none)") << "the fixtures deleted its data";
    EXPECT_EQ(editor.rowOfScene("3"), 1);
    editor.executeCueForTime(At(1, 0, 22), 1, true);
    EXPECT_TRUE(host.Recalls().empty()) << "deleting recalls nothing";
    EXPECT_EQ(host.undo->undoActionName(), "Delete Scene 'b'");

    ASSERT_TRUE(host.undo->undo());
    EXPECT_EQ(editor.scenes().count(), 3u);
    EXPECT_EQ(editor.rowOfScene("2"), 1);
    EXPECT_EQ(editor.rowOfScene("3"), 2);
    EXPECT_TRUE(scenesMain.containsKey("2"));
    EXPECT_EQ(scenesMain.dictionaryForKey("3").stringForKey("sortIndex").str(), "2");
    EXPECT_EQ(Stored(host, "2"), "B") << "its data came back";
}

TEST_F(Edits, UndoingAStoreDeletesTheSceneAndRecallsTheRowBeforeIt) {
    LoadRows({{1, "a"}, {2, "b"}});
    const platform::PlRef<DScene> fresh = platform::PlMake<DScene>();
    fresh->setUniqueID(editor.nextUniqueID());
    fresh->setName("new");
    fresh->setSortIndex(2);
    host.live = "N";
    host.updateScene(*fresh, 20, PlDictionary(), true);
    ASSERT_TRUE(editor.insertScene(fresh.get()));
    editor.addSceneUndo(11, fresh.get(), platform::PlData());
    host.EndEvent();
    EXPECT_EQ(host.undo->undoActionName(), "Store Scene 'new'");
    host.ClearRecalls();
    ASSERT_TRUE(host.undo->undo());
    EXPECT_EQ(editor.scenes().count(), 2u);
    EXPECT_EQ(table.selectedRow(), 1) << "the row before it is selected";
    ASSERT_FALSE(host.Recalls().empty()) << "and recalled, so that table and output agree";
    EXPECT_EQ(host.Recalls().back(), "2");
    ASSERT_TRUE(host.undo->redo());
    EXPECT_EQ(editor.scenes().count(), 3u);
    EXPECT_EQ(editor.sceneAtRow(2)->name().str(), "new");
}

TEST_F(Edits, MovingAndItsUndo) {
    LoadRows({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    editor.moveSceneToRow(editor.sceneAtRow(0), 3); // before row 3 as counted before the move
    host.EndEvent();
    EXPECT_EQ(editor.rowOfScene("1"), 2);
    EXPECT_EQ(editor.rowOfScene("3"), 1);
    ASSERT_TRUE(host.undo->undo());
    for (unsigned id = 1; id <= 4; ++id) EXPECT_EQ(editor.rowOfScene(std::to_string(id)), id - 1) << id;
}

TEST_F(Edits, SelectingAnotherSceneDiscardsManualEditsWithAnUndoThatBringsThemBack) {
    LoadRows({{1, "a"}, {2, "b"}});
    editor.selectRow(0, 0, false, true);
    host.EndEvent();
    host.live = "edited";
    editor.applyEdits(PlObject());
    host.EndEvent();
    ASSERT_TRUE(DScenesViewController::unsavedChanges().first);

    editor.selectRow(1, 0, false, true);
    host.EndEvent();
    EXPECT_EQ(host.CountOf("discard"), 1);
    EXPECT_EQ(Stored(host, "1234567890"), "(none)");
    EXPECT_FALSE(DScenesViewController::unsavedChanges().first);

    host.ClearRecalls();
    ASSERT_TRUE(host.undo->undo());
    EXPECT_EQ(Stored(host, "1234567890"), "edited") << "the fixtures' own undo";
    EXPECT_TRUE(DScenesViewController::unsavedChanges().first);
    EXPECT_EQ(table.selectedRow(), 0) << "the scene the edits were made on";
    ASSERT_FALSE(host.Recalls().empty());
    EXPECT_EQ(host.Recalls().front(), "1234567890");
}

TEST_F(Edits, UndoingAManualChangeWithAutoApplyOnOnlyWarns) {
    LoadRows({{1, "a"}});
    editor.selectRow(0, 0, false, true);
    host.EndEvent();
    // A fixture's undo of a manual change asks for the manual-change scene.
    host.undo->beginUndoGrouping();
    host.undo->registerUndo(&host,
                            [&] { editor.setSceneToRecall(DScene::dummySceneWithKey("1234567890").get()); });
    host.undo->endUndoGrouping();
    editor.autoApplyEdits(true);
    host.ClearRecalls();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(host.undo->undo());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Warning: ignoring manual undos in undo buffer"), std::string::npos) << log;
    EXPECT_TRUE(host.Recalls().empty());
    EXPECT_EQ(table.selectedRow(), 0);
    EXPECT_EQ(defaults->stringForKey("AutoApplyEdits").str(), "YES");
}

TEST_F(Edits, BlindParksTheLiveStateAndGivesItBack) {
    LoadRows({{1, "a"}});
    host.live = "live";
    editor.setBlind(true);
    EXPECT_EQ(Stored(host, "1234567891"), "live");
    host.ClearRecalls();
    editor.setBlind(false);
    EXPECT_TRUE(host.Recalls().empty()) << "with no scene selected nothing is recalled";

    editor.selectRow(0, 0, false, false);
    editor.setBlind(true);
    host.ClearRecalls();
    editor.setBlind(false);
    EXPECT_EQ(host.Recalls(), (Names{"1234567891", "1"}));
    EXPECT_EQ(host.calls.front().code, 0x8000E);
}

// ---- Timecode, sun anchors and triggers ----

TEST_F(Edits, TimecodeColumnTakesSunAnchorsAndPlainTimes) {
    FixedSunTimes sun(20.0, 6.0);
    LoadRows({{1, "a", At(1, 0, 0)}});
    DScene& s = *editor.sceneAtRow(0);
    editor.setTimecodeColumnValue(0, "sunrise-00:30:00:00");
    EXPECT_EQ(s.anchorTime().str(), "sunrise-");
    EXPECT_EQ(s.anchorRelativeTime().str(), Key(TCValFromUserString("00:30:00:00")).str());
    EXPECT_EQ(s.timecode().str(), Key(At(5, 30, 0)).str());
    EXPECT_EQ(engine.sceneMapEntryForUniqueID(1)->tcVal.tcInt, At(5, 30, 0).tcInt) << "the engine follows";

    sun.rise_ = 6.5;
    editor.sunsetChanged();
    EXPECT_EQ(scenesMain.dictionaryForKey("1").stringForKey("timecode").str(), Key(At(6, 0, 0)).str());

    // Set to an absolute time (the play head), it stays on the same sun event.
    EXPECT_TRUE(editor.setTCValForScene(At(7, 0, 0), &s, true, PlString()));
    EXPECT_EQ(s.anchorTime().str(), "sunrise+");
    EXPECT_EQ(s.anchorRelativeTime().str(), Key(At(0, 30, 0)).str());
    EXPECT_FALSE(editor.setTCValForScene(At(7, 0, 0), &s, true, PlString())) << "no change, no answer";
    EXPECT_FALSE(editor.setTCValForScene(kTCValInvalid, &s, true, PlString()));

    editor.setTimecodeColumnValue(0, "01:02:03:00");
    EXPECT_TRUE(s.anchorTime().isNil());
    EXPECT_EQ(s.timecode().str(), Key(TCValFromUserString("01:02:03:00")).str());
    editor.setTimecodeColumnValue(0, "");
    EXPECT_FALSE(scenesMain.dictionaryForKey("1").containsKey("timecode"));
    host.EndEvent();
    // Every step undoes.
    while (host.undo->canUndo()) host.undo->undo();
    // Undo puts the earlier record back in the list.
    EXPECT_EQ(editor.sceneAtRow(0)->timecode().str(), Key(At(1, 0, 0)).str());
    EXPECT_TRUE(editor.sceneAtRow(0)->anchorTime().isNil());
    EXPECT_EQ(scenesMain.dictionaryForKey("1").stringForKey("timecode").str(), Key(At(1, 0, 0)).str());
}

TEST_F(Edits, TriggerColumnKeepsTheKindOfTrigger) {
    struct Case {
        const char* before;
        const char* typed;
        const char* after; // nullptr: none
    } cases[] = {
        {"NT 5", "12", "NT 12"},
        {nullptr, "7", "GO 7"},
        {nullptr, "CC 200", "CC 200"},
        {"CC 3", "GO 4.5", "GO 4.5"},
        {"GO 2", "15", "GO 15"},
        {"NT 5", "", nullptr},
        {nullptr, "x<cue # from scene name>", "GO <cue # from scene name>"},
        {nullptr, "hello", nullptr},
        // A number past an int stays as typed, never the number it would
        // wrap to ("CC 4294967297" is not CC 1).
        {nullptr, "CC 4294967297", "CC 4294967297"},
        {"NT 5", "4294967308", "NT 4294967308"},
        {nullptr, "NT 99999999999999999999", "NT 9223372036854775807"},
    };
    for (const Case& c : cases) {
        LoadRows({{1, "a", std::nullopt, nullptr, 0, 0, c.before}});
        editor.setTriggerColumnValue(0, c.typed);
        const PlString t = editor.sceneAtRow(0)->trigger();
        EXPECT_EQ(t.isNil() ? std::string("(none)") : t.str(), c.after ? c.after : "(none)")
            << (c.before ? c.before : "(none)") << " + " << c.typed;
    }
}

TEST_F(Edits, TheTriggerMenuFillsInWhatWasReceived) {
    LoadRows({{1, "12.5 Intro"}});
    editor.selectRow(0, 0, false, false);
    DScenesViewController::LastMidi last;
    last.controlChange = 65535; // none received
    last.noteOn = 60;
    last.showControlCue = 700;
    editor.setLastMidi(last);
    DScene& s = *editor.sceneAtRow(0);
    editor.editTrigger("MIDI Control Change: CC");
    EXPECT_TRUE(s.trigger().isNil()) << "no control change received: nothing";
    editor.editTrigger("MIDI Note On: NT");
    EXPECT_EQ(s.trigger().str(), "NT 60");
    editor.editTrigger("MIDI Control Change: CC");
    EXPECT_EQ(s.trigger().str(), "CC 60") << "the scene's own number carries over";
    editor.editTrigger("MIDI Show Control Cue: GO");
    EXPECT_EQ(s.trigger().str(), "GO 7");
    editor.editTrigger("MIDI Show Control: GO 12.5 <cue # from scene name>");
    EXPECT_EQ(s.trigger().str(), "GO <cue # from scene name>");
    editor.editTrigger("No Trigger");
    EXPECT_TRUE(s.trigger().isNil());
}

} // namespace
