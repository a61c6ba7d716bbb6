/*
 * Edits a list of named sequences through the controller's table, menu and rename calls, and
 * checks the settings, the alerts and what the target and a fixture were told. The fake target and
 * the controller work on one shared dictionary, so a change made by the controller can be read
 * from the target. Questions to the operator are answered in advance, and undo groups close only
 * when a test ends the event. Lookups by time follow the rows in order of their begin, and the
 * last test makes them from a second thread while the list is edited.
 */
#include "editors/timeline/SequenceListController.h"

#include "fixtures/TCVal.h"
#include "platform/undo/UndoManager.h"
#include "ui/kit/UiTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

// Stands in for the main controller: making an unknown name current creates
// its settings, as the real controller does.
class FakeTarget final : public SequenceListTarget {
public:
    explicit FakeTarget(PlDictionary times) : times(std::move(times)) {}
    void setCurrentSequenceAndScenes(const PlString& name) override {
        current = name.str();
        // Settings are made only for a name that has none, so making an existing sequence current
        // leaves its times alone.
        if (!times.containsKey(name))
            times.setObject(PlDictionary::mutableDictionaryWith({{"Begins", PlString("01000000")},
                                                                 {"Ends", PlString("01010000")},
                                                                 {"Active", PlString("1")},
                                                                 {"Chase", PlString("0")}}),
                            name);
    }
    // No current sequence is given as nil, not as an empty text. The start-up name below is
    // handled the same way.
    PlString currentSequence() override { return current.empty() ? PlString() : PlString(current); }
    // Notes the call and follows the current name, but does not touch the settings. Moving those
    // to the new name is left to the controller, which is what the rename test checks.
    void renameSequence(const PlString& oldName, const PlString& newName) override {
        renames.push_back(oldName.str() + ">" + newName.str());
        if (current == oldName.str()) current = newName.str();
    }
    void calculateTimingRange(bool) override { ++rangeRecalcs; }
    bool isInSceneMode() override { return false; }
    void setStartupSequence(const PlString& name) override { startup = name.str(); }
    PlString startupSequence() override { return startup.empty() ? PlString() : PlString(startup); }
    platform::UndoManager* undoManager() override { return undo.get(); }

    // The same dictionary is handed to the controller in Load, so its edits show up here without
    // being copied back.
    PlDictionary times;
    std::string current;
    std::string startup;
    // Groups close only when the test ends the operator's event.
    platform::PlRef<platform::UndoManager> undo = [] {
        auto um = platform::PlMake<platform::UndoManager>();
        um->setEventEndScheduler([](std::function<void()>) {});
        return um;
    }();
    std::vector<std::string> renames;
    int rangeRecalcs = 0;
};

// Records the calls made to it in order and keeps one cue list for each sequence name, so a test
// can check both that a call came and what it did to the lists.
class FakeFixture final : public SequenceListFixture {
public:
    void renameSequence(const PlString& oldName, const PlString& newName) override {
        calls.push_back("rename " + oldName.str() + ">" + newName.str());
    }
    void deleteSequence(const PlString& name) override {
        calls.push_back("delete " + name.str());
        lists.removeObjectForKey(name);
    }
    // Wraps the cue list in a dictionary under one key, or gives nil when the name has none.
    // restoreSequence takes the same form back, so what is read before a deletion can be handed
    // over unchanged on undo.
    PlDictionary cueListsOfSequence(const PlString& name) override {
        const PlObject list = lists.objectForKey(name);
        return list.isNil() ? PlDictionary() : PlDictionary::mutableDictionaryWith({{"list", list}});
    }
    void restoreSequence(const PlString& name, const PlDictionary& kept) override {
        calls.push_back("restore " + name.str());
        // A nil value means there was nothing to keep. The call is still recorded, but no list is
        // made.
        if (!kept.isNil()) lists.setObject(kept.objectForKey("list"), name);
    }
    std::vector<std::string> calls;
    // Sequence name to the fixture's cue list (a text will do).
    PlDictionary lists = PlDictionary::mutableDictionary();
};

// Builds the settings of one sequence. The preload and alias keys are written only when asked for,
// so an ordinary sequence has neither key rather than a zero or an empty name.
PlDictionary Seq(const char* begins, const char* ends, bool active = true, int preload = 0,
                 const char* aliasFor = nullptr) {
    PlDictionary d = PlDictionary::mutableDictionaryWith({{"Begins", PlString(begins)},
                                                          {"Ends", PlString(ends)},
                                                          {"Active", PlNumber::numberWithBool(active)},
                                                          {"Chase", PlNumber::numberWithInt(0)}});
    if (preload) d.setObject(PlNumber::numberWithInt(preload), "Preload");
    if (aliasFor) d.setObject(PlString(aliasFor), "AliasFor");
    return d;
}

// Turns the eight-digit form into the packed integer that lookups take: "01013000" is 01:01:30:00.
std::int32_t Packed(const char* key) { return keyToTCval(key).tcInt; }

// Gives nil a visible text, so that it differs from an empty name and can be read in a failure
// message.
std::string Str(const PlString& s) { return s.isNil() ? "(nil)" : s.str(); }

// The controller is joined to one fake target and one fake fixture. As in the ruler tests, an
// alert without a prepared answer fails the test when it ends.
class SequenceListTest : public ::testing::Test {
protected:
    SequenceListTest() : target(PlDictionary::mutableDictionary()) {
        list.setTarget(&target);
        list.setFixtures({&fixture});
    }
    ~SequenceListTest() override { EXPECT_TRUE(uitest::Alerts().unexpected().empty()); }
    // Adds to the target's dictionary and does not empty it first. A test that loads several times
    // has to give the target a new dictionary, or rows of the earlier case would remain.
    void Load(std::initializer_list<std::pair<const char*, PlDictionary>> seqs, const char* current) {
        for (const auto& [name, settings] : seqs) target.times.setObject(settings, name);
        target.current = current ? current : "";
        list.setData(target.times);
    }
    std::string Ends(const char* name) { return Str(list.sequenceSettingsFor(name).stringForKey("Ends")); }
    std::string Begins(const char* name) { return Str(list.sequenceSettingsFor(name).stringForKey("Begins")); }
    std::size_t AlertsShown() { return uitest::Alerts().shown().size(); }

    FakeTarget target;
    FakeFixture fixture;
    // Declared after the target and the fixture it points to, so it is destroyed before them.
    SequenceListController list;
};

TEST_F(SequenceListTest, SequenceForTimeFollowsRangesActiveAndPreload) {
    // A runs from 01:00 to 01:01, B from 01:02 to 01:03 and C from 01:05 to 01:06. A time of
    // 01:01:30 is in the gap before B, and only a preload on B lets it claim the gap. In the last
    // case the nearest sequence ahead is A, so B's preload does not count.
    struct Case {
        const char* name;
        int bPreload;
        bool cActive;
        const char* time;
        const char* expected;
    } cases[] = {
        {"between A and B, B preloads", 1, true, "01013000", "B"},
        {"between A and B, nothing preloads", 0, true, "01013000", "(nil)"},
        {"begin is inclusive", 0, true, "01050000", "C"},
        {"end is exclusive", 0, true, "01060000", "(nil)"},
        {"inside A", 0, true, "01003000", "A"},
        {"inactive C holds nothing", 0, false, "01053000", "(nil)"},
        {"before everything, A is nearest and does not preload", 1, true, "00300000", "(nil)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target.times = PlDictionary::mutableDictionary();
        Load({{"A", Seq("01000000", "01010000")},
              {"B", Seq("01020000", "01030000", true, c.bPreload)},
              {"C", Seq("01050000", "01060000", c.cActive)}},
             "A");
        EXPECT_EQ(Str(list.sequenceForTime(Packed(c.time))), c.expected);
    }
}

TEST_F(SequenceListTest, SequenceForTimeTriesTheRowAfterTheCurrentOneFirst) {
    // A and B both hold 01:02:30:00; B follows the current row, so it wins.
    Load({{"A", Seq("01000000", "01100000")}, {"B", Seq("01020000", "01030000")}}, "A");
    EXPECT_EQ(Str(list.sequenceForTime(Packed("01023000"))), "B");
    list.setCurrentSequence("B");
    // B is the last row, so the search goes round to the first one and finds A, although B holds
    // the time as well.
    EXPECT_EQ(Str(list.sequenceForTime(Packed("01023000"))), "A");
}

TEST_F(SequenceListTest, RowsAreSortedByBeginAndInvalidBeginsSortLast) {
    Load({{"late", Seq("02000000", "02010000")},
          {"broken", Seq("zz", "01010000")},
          {"early", Seq("01000000", "01010000")}},
         "late");
    EXPECT_EQ(Str(list.sequenceNameAtIndex(0)), "early");
    EXPECT_EQ(Str(list.sequenceNameAtIndex(1)), "late");
    EXPECT_EQ(Str(list.sequenceNameAtIndex(2)), "broken");
    // Rows follow the sorted order, not the order of loading: the current sequence was loaded
    // first and is found in row 1.
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_TRUE(list.sequenceNameAtIndex(3).isNil());
}

TEST_F(SequenceListTest, EditingTheBeginAsksAboutTheEnd) {
    // One edit of the begin, with the answer given and the range expected. When the end is
    // adjusted it keeps its distance: from 01:00:00 to 01:00:10 is ten seconds, so an end of
    // 01:01:00 becomes 01:01:10. An old end before the old begin has no usable distance, and 60 s
    // are taken instead: 00:40 gives 00:41.
    struct Case {
        const char* name;
        const char* begins;
        const char* ends;
        const char* typed;
        const char* answer; // nullptr: no alert expected
        const char* expectBegins;
        std::string expectEnds;
        const char* alertText;
    } cases[] = {
        {"moves the end by the same amount", "01000000", "01010000", "01:00:10:00", "Also Adjust 'End'", "01001000",
         "01011000", "Also Adjust 'End'?"},
        {"leaves the end", "01000000", "01010000", "01:00:10:00", "Leave 'End' the same", "01001000", "01010000",
         "Also Adjust 'End'?"},
        {"cancel changes nothing", "01000000", "01010000", "01:00:10:00", "Cancel", "01000000", "01010000",
         "Also Adjust 'End'?"},
        {"past the end: end is 60 s after the new begin", "01000000", "01010000", "01:02:00:00",
         "Also Adjust 'End'", "01020000", "01030000", "Warning: 'End' timecode is less than 'Begin' timecode."},
        {"an old range that was empty gives 60 s", "01000000", "00500000", "00:40:00:00", "Also Adjust 'End'",
         "00400000", "00410000", "Also Adjust 'End'?"},
        {"the end never passes the end of the day", "01000000", "17000000", "02:00:00:00", "Also Adjust 'End'",
         "02000000", Str(TCvalToKey(MaxValidTCVal())).c_str(), "Also Adjust 'End'?"},
        {"invalid text changes nothing", "01000000", "01010000", "25:00:00:00", nullptr, "01000000", "01010000",
         nullptr},
        {"the same begin changes nothing", "01000000", "01010000", "01:00:00:00", nullptr, "01000000", "01010000",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target.times = PlDictionary::mutableDictionary();
        Load({{"S", Seq(c.begins, c.ends)}}, "S");
        // The list of shown alerts grows over all the cases, so each one compares with the count
        // it started from.
        const std::size_t before = AlertsShown();
        if (c.answer) uitest::Alerts().answer(c.answer);
        const int recalcs = target.rangeRecalcs;
        list.setObjectValue(PlString(c.typed), kSeqColumnBegins, 0);
        EXPECT_EQ(Begins("S"), c.expectBegins);
        EXPECT_EQ(Ends("S"), c.expectEnds);
        // Asserted before the last alert is read, because without a new one that would be the
        // alert of an earlier case.
        ASSERT_EQ(AlertsShown(), before + (c.answer ? 1 : 0));
        if (c.answer) {
            EXPECT_EQ(uitest::Alerts().shown().back().title, "Adjusting 'Begin'");
            EXPECT_EQ(uitest::Alerts().shown().back().text, c.alertText);
        }
        // The range is recalculated once when the begin has changed. A cancelled question, invalid
        // text or the same time must not cause it.
        const bool changed = std::string(c.expectBegins) != c.begins;
        EXPECT_EQ(target.rangeRecalcs, recalcs + (changed ? 1 : 0));
    }
}

TEST_F(SequenceListTest, EditingTheEndRefusesAnEndBeforeTheBegin) {
    Load({{"S", Seq("01000000", "01010000")}}, "S");
    uitest::Alerts().answer("OK");
    // One minute before the begin. The edit is refused with an alert, and the old end stays.
    list.setObjectValue(PlString("00:59:00:00"), kSeqColumnEnds, 0);
    EXPECT_EQ(Ends("S"), "01010000");
    ASSERT_FALSE(uitest::Alerts().shown().empty());
    EXPECT_EQ(uitest::Alerts().shown().back().title, "Cannot Adjust 'End' Timecode");
    EXPECT_EQ(uitest::Alerts().shown().back().text, "Warning: 'End' timecode less than 'Begin' timecode");

    const std::size_t before = AlertsShown();
    list.setObjectValue(PlString("01:00:00:00"), kSeqColumnEnds, 0); // equal to the begin: accepted
    EXPECT_EQ(Ends("S"), "01000000");
    // Text that is no timecode is dropped without an alert, unlike a valid time that is too early.
    list.setObjectValue(PlString("nonsense"), kSeqColumnEnds, 0);
    EXPECT_EQ(Ends("S"), "01000000");
    EXPECT_EQ(AlertsShown(), before);
    // The play thread sees the edited range at once.
    EXPECT_TRUE(list.sequenceForTime(Packed("01000000")).isNil());
}

TEST_F(SequenceListTest, AddingAndAliasingFindFreeNames) {
    Load({{"Intro", Seq("01000000", "01010000")}}, "Intro");
    // The controller picks a free name and makes it current, and the fake target then creates the
    // settings. The second call finds number 1 taken and goes on to 2.
    list.addNewSequence();
    list.addNewSequence();
    EXPECT_TRUE(target.times.containsKey("Untitled Sequence 1"));
    EXPECT_TRUE(target.times.containsKey("Untitled Sequence 2"));
    EXPECT_EQ(target.current, "Untitled Sequence 2");

    list.makeAliasOfSequence("Intro");
    list.makeAliasOfSequence("Intro");
    // An alias of an alias builds its name on the one it was made from, but points to the root:
    // "Intro (1) (1)" is a child of "Intro". Chains of aliases therefore do not arise here.
    list.makeAliasOfSequence("Intro (1)");
    for (const char* alias : {"Intro (1)", "Intro (2)", "Intro (1) (1)"}) {
        SCOPED_TRACE(alias);
        EXPECT_EQ(Str(list.sequenceSettingsFor(alias).stringForKey("AliasFor")), "Intro");
        EXPECT_EQ(Begins(alias), "01000000");
    }
    EXPECT_EQ(target.current, "Intro (1) (1)");
    // The copy is its own: editing the alias leaves the root alone.
    list.sequenceSettingsFor("Intro (1)").setObject(PlString("02000000"), "Begins");
    EXPECT_EQ(Begins("Intro"), "01000000");

    // The new sequences and the aliases share one begin, so their order is not assumed and the row
    // is looked up by name.
    int row = -1;
    for (int i = 0; i < list.numberOfSequences(); ++i)
        if (Str(list.sequenceNameAtIndex(i)) == "Intro (2)") row = i;
    ASSERT_GE(row, 0);
    // An alias row has no cell for these two columns, and the value asked for directly is nil.
    EXPECT_FALSE(list.hasCell(kSeqColumnActive, row));
    EXPECT_FALSE(list.hasCell(kSeqColumnChase, row));
    EXPECT_TRUE(list.objectValue(kSeqColumnActive, row).isNil());
    EXPECT_EQ(Str(list.toolTip(kSeqColumnName, row)), "\"Intro (2)\" is a child of \"Intro\"");
}

TEST_F(SequenceListTest, RenamingMovesSettingsAliasesAndCueLists) {
    Load({{"Intro", Seq("01000000", "01010000")},
          {"Intro (1)", Seq("01000000", "01010000", true, 0, "Intro")},
          {"Other", Seq("02000000", "02010000")}},
         "Intro");
    list.selectRow(0);
    // Goes through the table cell, as typing does. The settings move to the new name, the alias is
    // pointed to it, and target and fixture are told once each.
    list.setObjectValue(PlString("Opening"), kSeqColumnName, 0);
    EXPECT_FALSE(target.times.containsKey("Intro"));
    EXPECT_EQ(Begins("Opening"), "01000000");
    EXPECT_EQ(Str(list.sequenceSettingsFor("Intro (1)").stringForKey("AliasFor")), "Opening");
    EXPECT_EQ(fixture.calls, std::vector<std::string>{"rename Intro>Opening"});
    EXPECT_EQ(target.renames, std::vector<std::string>{"Intro>Opening"});
    // The selection is carried over to the new name, and the menu title with it.
    EXPECT_EQ(Str(list.nameOfSelectedSequence()), "Opening");
    EXPECT_EQ(list.menuState().items[1].title, "Delete 'Opening'");

    // An alias has no cue lists of its own; an existing or equal name is refused.
    EXPECT_EQ(Str(list.renameSequence("Intro (1)", "Child")), "Child");
    EXPECT_EQ(fixture.calls.size(), 1u);
    EXPECT_EQ(Str(list.renameSequence("Child", "Other")), "Child");
    EXPECT_EQ(Str(list.renameSequence("Child", "Child")), "Child");
    EXPECT_EQ(Str(list.renameSequence("Missing", "New")), "Missing");
    // Only "Opening" and "Child" were accepted. The three refused calls did not reach the target.
    EXPECT_EQ(target.renames.size(), 2u);
}

TEST_F(SequenceListTest, DeletingAsksKeepsTheAliasesAndIsUndone) {
    Load({{"Intro", Seq("01000000", "01010000")},
          {"Intro (1)", Seq("01000000", "01010000", true, 0, "Intro")},
          {"Other", Seq("02000000", "02010000")}},
         "Intro");
    target.startup = "Intro";
    fixture.lists.setObject(PlString("intro cues"), "Intro");
    fixture.lists.setObject(PlString("other cues"), "Other");
    list.selectRow(0);
    ASSERT_EQ(Str(list.nameOfSelectedSequence()), "Intro");
    platform::UndoManager& undo = *target.undo;

    uitest::Alerts().answer("Cancel");
    list.deleteSequence();
    EXPECT_TRUE(target.times.containsKey("Intro"));
    EXPECT_EQ(uitest::Alerts().shown().back().title, "Deleting Sequence...");
    EXPECT_EQ(uitest::Alerts().shown().back().text, "Delete Sequence 'Intro'?");
    EXPECT_FALSE(undo.canUndo()) << "a cancelled deletion is no step";

    uitest::Alerts().answer("Delete");
    list.deleteSequence();
    // Ends the operator's event by hand. The scheduler set in the fake target does nothing, so the
    // undo group would otherwise stay open.
    undo.processEndOfEvent();
    const std::size_t asked = AlertsShown();
    // The state after a deletion, checked once after the command and again after redo, so that
    // both must lead to the same result.
    auto deleted = [&] {
        EXPECT_FALSE(target.times.containsKey("Intro"));
        EXPECT_TRUE(fixture.lists.objectForKey("Intro").isNil());
        // The alias stays, a child of the name still.
        EXPECT_EQ(Str(list.sequenceSettingsFor("Intro (1)").stringForKey("AliasFor")), "Intro");
        EXPECT_EQ(list.numberOfSequences(), 2);
        // Deleting the current sequence makes another one current, here the alias that is left
        // with the same begin.
        EXPECT_EQ(target.current, "Intro (1)");
    };
    deleted();
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Delete Sequence");

    // Undo has to bring back more than the row: the cue list, the current sequence, the start-up
    // name and the selection. The list of "Other" shows that a sequence not deleted is left as it
    // was.
    auto restored = [&] {
        EXPECT_EQ(Begins("Intro"), "01000000");
        EXPECT_EQ(Ends("Intro"), "01010000");
        EXPECT_EQ(Str(PlString::cast(fixture.lists.objectForKey("Intro"))), "intro cues");
        EXPECT_EQ(Str(PlString::cast(fixture.lists.objectForKey("Other"))), "other cues");
        EXPECT_EQ(list.numberOfSequences(), 3);
        EXPECT_EQ(target.current, "Intro");
        EXPECT_EQ(target.startup, "Intro");
        EXPECT_EQ(Str(list.nameOfSelectedSequence()), "Intro");
    };
    target.startup.clear(); // as the controller drops a start-up name that names nothing
    ASSERT_TRUE(undo.undo());
    restored();
    ASSERT_TRUE(undo.redo());
    deleted();
    // Redo repeats the deletion the operator has already confirmed, so the number of alerts must
    // not have grown.
    EXPECT_EQ(AlertsShown(), asked) << "redo asked again";
    ASSERT_TRUE(undo.undo());
    restored();
    // An alias goes alone: the fixtures keep its root's cue lists.
    list.selectRow(1);
    ASSERT_EQ(Str(list.nameOfSelectedSequence()), "Intro (1)");
    // Empties the record of the earlier deletions and restores, so a call seen afterwards can only
    // come from the alias.
    fixture.calls.clear();
    uitest::Alerts().answer("Delete");
    list.deleteSequence();
    EXPECT_FALSE(target.times.containsKey("Intro (1)"));
    EXPECT_TRUE(fixture.calls.empty());
}

TEST_F(SequenceListTest, DeletingTheLastSequenceMakesAnEmptyOneThatUndoTakesAway) {
    Load({{"Only", Seq("01000000", "01010000")}}, "Only");
    fixture.lists.setObject(PlString("only cues"), "Only");
    list.selectRow(0);
    uitest::Alerts().answer("Delete");
    list.deleteSequence();
    target.undo->processEndOfEvent();
    // The list is not left empty: a sequence is made under this name, which carries no number,
    // unlike those from addNewSequence.
    EXPECT_EQ(target.current, "Untitled Sequence");
    EXPECT_EQ(Str(list.sequenceNameAtIndex(0)), "Untitled Sequence");

    ASSERT_TRUE(target.undo->undo());
    // One undo both brings back the deleted sequence and takes away the one made in its place, so
    // the count stays at one.
    EXPECT_EQ(list.numberOfSequences(), 1);
    EXPECT_FALSE(target.times.containsKey("Untitled Sequence"));
    EXPECT_EQ(target.current, "Only");
    EXPECT_EQ(Str(PlString::cast(fixture.lists.objectForKey("Only"))), "only cues");
}

TEST_F(SequenceListTest, FlagsAndCurrentColumnEditTheSettings) {
    Load({{"A", Seq("01000000", "01010000")}, {"B", Seq("02000000", "02010000")}}, "A");
    // Row 1 is B, since rows are sorted by begin. A time inside its range then finds nothing.
    list.setObjectValue(PlNumber::numberWithBool(false), kSeqColumnActive, 1);
    EXPECT_FALSE(list.sequenceSettingsFor("B").boolForKey("Active"));
    EXPECT_TRUE(list.sequenceForTime(Packed("02003000")).isNil());

    const int recalcs = target.rangeRecalcs;
    // A is current, so its chase setting affects the range in use and causes one recalculation.
    list.setObjectValue(PlNumber::numberWithInt(1), kSeqColumnChase, 0);
    EXPECT_EQ(list.sequenceSettingsFor("A").intForKey("Chase"), 1);
    EXPECT_EQ(target.rangeRecalcs, recalcs + 1);
    list.setObjectValue(PlNumber::numberWithInt(1), kSeqColumnChase, 1); // not current: no range change
    EXPECT_EQ(target.rangeRecalcs, recalcs + 1);

    list.setObjectValue(PlNumber::numberWithBool(true), kSeqColumnCurrent, 1);
    EXPECT_EQ(target.current, "B");
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_TRUE(list.objectValue(kSeqColumnCurrent, 1).boolValue());
    // Cells show the time with colons, while the settings keep the eight digits without them.
    EXPECT_EQ(Str(PlString::cast(list.objectValue(kSeqColumnBegins, 1))), "02:00:00:00");
}

// The play thread asks while the operator edits; it reads only published
// snapshots (run under ThreadSanitizer by scripts/tsan editors_tests).
TEST_F(SequenceListTest, PlayThreadReadsWhileTheListIsEdited) {
    // The time asked for, 01:01:30, lies between A and B, and B preloads. It is therefore answered
    // with B's name or, while an edit is under way, with the name B has been given.
    Load({{"A", Seq("01000000", "01010000")}, {"B", Seq("01020000", "01030000", true, 1)}}, "A");
    std::atomic<bool> stop{false};
    // Counted in one thread and read in the other, hence atomic. It shows that the reader really
    // got an answer during the edits.
    std::atomic<int> answers{0};
    std::thread playThread([&] {
        while (!stop.load()) {
            const PlString name = list.sequenceForTime(Packed("01013000"));
            if (!name.isNil()) answers.fetch_add(1);
        }
    });
    for (int i = 0; i < 40; ++i) {
        list.addNewSequence();
        list.makeAliasOfSequence("A");
        list.setObjectValue(PlNumber::numberWithBool(i % 2 == 0), kSeqColumnActive, 0);
        // Renamed away and back in each round, so the name expected at the end is the original
        // one.
        list.renameSequence("B", "B2");
        list.renameSequence("B2", "B");
    }
    // Keep editing until the reader has answered at least once.
    while (answers.load() == 0) list.setObjectValue(PlNumber::numberWithBool(true), kSeqColumnActive, 0);
    // Must come before the join, as the reader loops until it sees the flag.
    stop.store(true);
    playThread.join();
    // The forty rounds added sequences and aliases that run from 01:00 to 01:01. None of them
    // holds 01:01:30, so the answer is still B.
    EXPECT_EQ(Str(list.sequenceForTime(Packed("01013000"))), "B");
}

} // namespace
