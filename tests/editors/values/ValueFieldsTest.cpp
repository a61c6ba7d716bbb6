// Rows as a group of controls: which fields show in each editing mode, the
// unit label, the keyboard moving between fields and rows, the focus
// notification, preset actions with their warnings, the live menu and the
// pass-through value commands. The rows' value models belong to no fixture.

#include "editors/values/ValueEditor.h"
#include "editors/values/ValueEditorSlider.h"
#include "editors/values/ValuePresetField.h"
#include "editors/values/ValueTextField.h"
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "fixtures/DSelection.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/foundation/PlUserDefaults.h"
#include "ui/cells/CellControls.h"
#include "ui/text/ValueEditorFormatter.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace {

using editors::EditingFadeMode;
using editors::ValueEditor;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

// Builds a parameter description with just the keys these tests rely on. An ident of 0 is how the
// tests below make a parameter without a control identifier. "Snap" is added when asked for, so a
// row that does not snap has no such key instead of a 0 there.
PlDictionary Param(int type, const char* name, float deflt, bool snap, int ident = 7) {
    PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject(PlNumber::numberWithInt(ident), "ID");
    d.setObject(PlString(name), "Name");
    d.setObject(PlNumber::numberWithInt(type), "Type");
    d.setObject(PlNumber::numberWithFloat(deflt), "Default");
    if (snap) d.setObject(PlNumber::numberWithInt(1), "Snap");
    return d;
}

// Joins one model to one row. The row is given the model by plain pointer, so the model is
// declared first: members are destroyed in reverse order, and the row goes while its model still
// exists.
struct Row {
    explicit Row(int type, const char* name = "Opacity", float deflt = 0, bool snap = false, int ident = 7) {
        const PlDictionary p = Param(type, name, deflt, snap, ident);
        model.initUsingDictionary(p, PlString(name));
        // The default doubles as the current value, so a new row starts at home: the "Pitch" row
        // below has 32767 for both.
        model.setCurrentVal(deflt);
        // A library row is 50 points high instead of 25; it is the kind with two text fields, one
        // for the library and one for the file.
        row = std::make_unique<ValueEditor>(QRectF(0, 0, 206, type == kCueValueLibFile ? 50 : 25));
        row->connectToModel(p, &model);
    }
    CueValueController model;
    std::unique_ptr<ValueEditor> row;
};

// What the rows ask of the hot-key manager and the palette window.
struct FakeServices : editors::ValueEditorServices {
    void togglePresetEditingMode() override { ++toggles; }
    void revealPreset(int id) override { revealed.push_back(id); }
    // Notes which identifier was asked for before it answers, so a test can check both the
    // question and the list. askedFor stays 0 until the first call.
    QStringList completionsForControlIdent(int ident, int) override {
        askedFor = ident;
        return completions;
    }
    void presetUtilizationChanged() override { ++utilisationChanges; }
    EditingFadeMode globalEditingFadeMode() override { return global; }
    int toggles = 0;
    std::vector<int> revealed;
    QStringList completions;
    int askedFor = 0;
    int utilisationChanges = 0;
    EditingFadeMode global;
};

// ValueEditor holds settings for the class as a whole, such as the services, the percent choice
// per title and the re-enabled sliders, so what one test sets could reach the next. The fixture
// resets on both sides of a test to prevent that.
class ValueFieldsTest : public ::testing::Test {
protected:
    // The reset comes first, so it cannot undo the installing of the services.
    void SetUp() override {
        Forget();
        ValueEditor::installServices(&services);
    }
    // The services are a member of the fixture and installed by address, so they are taken out
    // here, before the fixture is destroyed and the address stops being valid. The rows are locals
    // of the test bodies and are gone by now.
    void TearDown() override {
        ValueEditor::installServices(nullptr);
        Forget();
    }
    // Besides the state kept in ValueEditor itself this removes a stored key, since user defaults
    // lie outside the class and can outlast a test or a whole run.
    static void Forget() {
        ValueEditor::resetForTests();
        platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey("sValuePercentDict");
    }
    FakeServices services;
    DSelection none;
};

// A null field counts as not shown. isHidden() is asked instead of isVisible(), because the rows
// here are not put on screen and isVisible() is false for a child of a window that is not shown.
bool Shown(const QWidget* w) {
    return w && !w->isHidden();
}

// Sets one mode on a fresh row per case and then reads the row's controls. A mode is a pair of
// type and mod: types 0 to 3 are value, fade time, delay and preset, and mods 1 and 2 are the
// relative and the fanned value.
TEST_F(ValueFieldsTest, EachModeShowsItsFields) {
    struct Case {
        const char* what;
        int type;
        bool snap;
        EditingFadeMode mode;
        // bumps covers the left and right bump buttons together. The snapping row in fade time is
        // the one case where all five are false; the same row in delay gets its time field and
        // bumps back.
        bool numeric, time, preset, bumps, sliderEnabled;
        // What editingFadeMode() gives back, which need not be what was set: the fade-time row is
        // given type 2 and answers 1, because it goes on editing its fade time there.
        uint8_t storedType;
    } cases[] = {
        {"value", kCueValue8Bit, false, {0, 0}, true, false, false, true, true, 0},
        {"relative value", kCueValue8Bit, false, {0, 1}, true, false, false, true, false, 0},
        {"fanned value", kCueValue8Bit, false, {0, 2}, true, false, false, true, false, 0},
        {"fade time", kCueValue8Bit, false, {1, 0}, false, true, false, true, false, 1},
        {"delay", kCueValue8Bit, false, {2, 0}, false, true, false, true, false, 2},
        {"preset", kCueValue8Bit, false, {3, 0}, false, false, true, false, true, 3},
        {"snapping row in fade time", kCueValue8Bit, true, {1, 0}, false, false, false, false, false, 1},
        {"snapping row in delay", kCueValue8Bit, true, {2, 0}, false, true, false, true, false, 2},
        {"fade-time row in delay edits its fade time", kCueValueTiming, false, {2, 0}, false, true, false, true, true, 1},
        {"fade-time row in preset", kCueValueTiming, false, {3, 0}, false, false, true, false, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Row r(c.type, c.type == kCueValueTiming ? "xFade Time" : "Opacity", 0, c.snap);
        ValueEditor& row = *r.row;
        row.setEditingFadeMode(c.mode);
        EXPECT_EQ(Shown(row.toNumericValue), c.numeric);
        EXPECT_EQ(Shown(row.toTimeOrDelay), c.time);
        EXPECT_EQ(Shown(row.toValuePresetField), c.preset);
        EXPECT_EQ(Shown(row.toBumpLeft), c.bumps);
        EXPECT_EQ(Shown(row.toBumpRight), c.bumps);
        if (row.toSlider) {
            EXPECT_EQ(row.toSlider->isSliderEnabled(), c.sliderEnabled);
        }
        EXPECT_EQ(row.editingFadeMode().type, c.storedType);
        const editors::GlobalLayoutInfo layout = ValueEditor::globalLayoutInfo();
        // The left bump button ends where the field begins: its x plus bumperWidth is the field's
        // x. Which field it stands against changes with the mode, so its place is checked for the
        // time field here and for the numeric field below.
        if (c.time && c.bumps) {
            EXPECT_EQ(row.toBumpLeft->x(), row.toTimeOrDelay->x() - layout.bumperWidth);
        }
        if (c.numeric) {
            EXPECT_EQ(row.toBumpLeft->x(), row.toNumericValue->x() - layout.bumperWidth);
        }
    }
}

// Follows the choice through one round: fade-time mode switches the slider off, the menu at the
// slider offers to switch it on, and the next menu offers the way back.
TEST_F(ValueFieldsTest, TheMenuCanKeepSlidersOnWhileTimesAreEdited) {
    Row r(kCueValue8Bit);
    ValueEditor& row = *r.row;
    row.setEditingFadeMode({1, 0});
    ASSERT_FALSE(row.toSlider->isSliderEnabled());
    QMenu* menu = row.menuForEvent(row.toSlider->geometry().center());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1) << "a click on the disabled slider offers the one choice";
    EXPECT_TRUE(menu->actions()[0]->text().startsWith("I know what I'm doing."));
    menu->actions()[0]->trigger();
    // The choice is kept for the class, not the row, yet this row's slider comes on right away,
    // without the mode being set again.
    EXPECT_TRUE(ValueEditor::reEnableSliders());
    EXPECT_TRUE(row.toSlider->isSliderEnabled());
    // A new menu is asked for, since the text to check is that of a menu opened after the choice.
    QMenu* again = row.menuForEvent(row.toSlider->geometry().center());
    EXPECT_EQ(again->actions()[0]->text(), "Disable value slider when editing time/delay");
    delete menu;
    delete again;
}

// The label depends on title, type and default together with the mode. The cases give a factor,
// degrees and a percent sign; "In Frame" gets no label in value mode although percent is set for
// it too.
TEST_F(ValueFieldsTest, TheUnitLabelFollowsTheDisplayFormula) {
    struct Case {
        int type;
        const char* title;
        float deflt;
        QString label; // empty: hidden
    } cases[] = {
        {kCueValue16Bit, "Play Speed", 0, "x"},
        {kCueValue16Bit, "Pitch", 32767, QString(QChar(0x00B0))},
        {kCueValue8Bit, "Opacity", 0, QString(QChar(0xFE6A))},
        {kCueValue16Bit, "In Frame", 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Percent is a setting per title and is made before the row exists. The assertion below
        // makes sure that the new row took it up.
        ValueEditor::setIsPercent(true, c.title);
        Row r(c.type, c.title, c.deflt);
        ValueEditor& row = *r.row;
        ASSERT_TRUE(row.isPercentShown());
        row.setEditingFadeMode({0, 0});
        EXPECT_EQ(Shown(row.toSymbolLabel), !c.label.isEmpty());
        if (!c.label.isEmpty()) {
            EXPECT_EQ(row.toSymbolLabel->text(), c.label);
        }
        // The field is told whether a label stands beside it, and this must agree with the label's
        // own visibility.
        EXPECT_EQ(row.toNumericValue->hasSymbolLabel, !c.label.isEmpty());
        // The text alone is checked in fade time, so the same line serves "In Frame", whose label
        // was hidden a moment ago.
        row.setEditingFadeMode({1, 0});
        EXPECT_EQ(row.toSymbolLabel->text(), "s") << "timing shows seconds";
    }
    // Percent values show one decimal for eight bits and three for sixteen.
    Row eight(kCueValue8Bit, "Opacity"), sixteen(kCueValue16Bit, "Zoom");
    // "Opacity" was already set to percent in the loop above, so the eight-bit row has it from the
    // start. "Zoom" is set after its row was built, so that row needs an update before its
    // formatter is read.
    ValueEditor::setIsPercent(true, "Zoom");
    sixteen.row->update(none);
    EXPECT_EQ(eight.row->getNumericFormatter()->minimumFractionDigits, 1);
    EXPECT_EQ(sixteen.row->getNumericFormatter()->minimumFractionDigits, 3);
}

// The owner's key-view loop: the rows in panel order.
struct Loop : editors::FixtureProtocol {
    FixtureCell* getFixtureCell() override { return nullptr; }
    bool isOnTimeline() override { return false; }
    // Answers the same list whichever view asks. The pointers do not own the rows.
    std::vector<ValueEditor*> calculateKeyViewLoopForView(ValueEditor*) override { return rows; }
    std::vector<ValueEditor*> rows;
};

// The commands are handed to the row directly, with the field as sender, so no real key press is
// needed. The order is "Opacity", "Library", "Volume": Tab from index 2 leads to index 0, and
// Shift-Tab from index 0 leads to index 2.
TEST_F(ValueFieldsTest, TabWalksTheRowsAndWrapsAndLibraryRowsTakeBothFields) {
    Row a(kCueValue8Bit, "Opacity"), lib(kCueValueLibFile, "Library"), b(kCueValue8Bit, "Volume");
    Loop loop;
    loop.rows = {a.row.get(), lib.row.get(), b.row.get()};
    // The rows share one owner, which is where they get the order of the walk.
    for (ValueEditor* r : loop.rows) r->setFixtureController(&loop);
    ValueEditor& first = *a.row;
    ValueEditor& library = *lib.row;
    ValueEditor& last = *b.row;

    // from is the row that handles the command, field the one being left, and lands the one that
    // must hold the field editor afterwards. lands may belong to another row or, within the
    // library row, to the same one.
    struct Case {
        const char* what;
        ValueEditor* from;
        ui::VEditableTextField* field;
        const char* command;
        ui::VEditableTextField* lands;
    } cases[] = {
        {"Tab from the last row wraps to the first", &last, last.toNumericValue, "insertTab:", first.toNumericValue},
        {"Tab into a library row lands on its library field", &first, first.toNumericValue, "insertTab:",
         library.toLibraryValue},
        {"Tab from the library field goes to the file field", &library, library.toLibraryValue, "insertTab:",
         library.toFileValue},
        {"Shift-Tab into a library row lands on its file field", &last, last.toNumericValue, "insertBacktab:",
         library.toFileValue},
        {"Shift-Tab from the first row wraps to the last", &first, first.toNumericValue, "insertBacktab:",
         last.toNumericValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Editing has to be open first, or the check that the field was closed would pass without
        // the command doing anything.
        c.field->beginEditing();
        ASSERT_TRUE(c.field->hasFieldEditor());
        EXPECT_TRUE(c.from->doCommandBySelector(c.field, c.field, c.command));
        EXPECT_FALSE(c.field->hasFieldEditor()) << "the field it left is closed";
        EXPECT_TRUE(c.lands->hasFieldEditor());
        // Closes the field that was reached, so the next case starts with no editor open.
        c.lands->abortEditing();
    }
    EXPECT_FALSE(first.doCommandBySelector(first.toNumericValue, first.toNumericValue, "moveUp:"))
        << "other commands are the field's own";
}

// Two notices are expected from three calls: one for taking the focus, one for ending it, and none
// for the row whose identifier is 0.
TEST_F(ValueFieldsTest, AFieldTakingTheKeyboardTellsWhichParameterAndPreset) {
    std::vector<PlDictionary> seen;
    // The observer writes to a local by reference, so it is removed within the test, before that
    // local goes away.
    const platform::PlObserverToken token = platform::PlNotificationCenter::defaultCenter().addObserverForName(
        "kValueEditorKeyboardFocus", platform::PlObject(),
        [&](const platform::PlNotification& n) { seen.push_back(n.userInfo()); });
    Row r(kCueValue8Bit, "Opacity");
    // The number carries the high bit on top of preset 12, that is 0x800C; with that bit taken
    // off, 12 is left for the notice.
    r.model.setPresetID(0x8000 | 12);
    // The update lets the row take the preset number from the model before the focus notice is
    // made.
    r.row->update(none);
    r.row->rememberKeyFocus(r.row->toNumericValue);
    r.row->keyFocusEnding(r.row->toNumericValue);
    Row unnamed(kCueValue8Bit, "Other", 0, false, 0);
    unnamed.row->rememberKeyFocus(unnamed.row->toNumericValue);
    platform::PlNotificationCenter::defaultCenter().removeObserver(token);

    // An assertion, because the lines below index both entries.
    ASSERT_EQ(seen.size(), 2u) << "a parameter without a control identifier posts nothing";
    const PlDictionary& info = seen[0];
    ASSERT_FALSE(info.isNil());
    EXPECT_EQ(info.stringForKey("rawTitle").str(), "Opacity");
    EXPECT_EQ(info.intForKey("controlIdent"), 7);
    EXPECT_EQ(info.intForKey("actionTag"), 124) << "the numeric field";
    EXPECT_EQ(info.intForKey("preset"), 12) << "without the broken-link bit";
    EXPECT_FALSE(info.boolForKey("isOnTimeline"));
    EXPECT_TRUE(seen[1].isNil() || seen[1].count() == 0) << "losing the keyboard carries nothing";
}

// A listener keeps what a press caused from the notice the press brings
// (the palette keeps the focus a click on a preset ended): one loss is one
// notice, and a field that no longer has the keyboard ends nobody's focus.
TEST_F(ValueFieldsTest, LosingTheKeyboardIsAnnouncedOnceAndOnlyByTheFieldThatHadIt) {
    // A notice becomes one word, the row's title for a gain and "none" for a loss, so the order
    // can be compared as a list.
    std::vector<std::string> seen;
    const platform::PlObserverToken token = platform::PlNotificationCenter::defaultCenter().addObserverForName(
        "kValueEditorKeyboardFocus", platform::PlObject(), [&](const platform::PlNotification& n) {
            const PlDictionary info = n.userInfo();
            seen.push_back(info.isNil() || info.count() == 0 ? std::string("none") : info.stringForKey("rawTitle").str());
        });
    Row opacity(kCueValue8Bit, "Opacity");
    Row volume(kCueValue8Bit, "Volume");
    ui::VEditableTextField* field = opacity.row->toNumericValue;
    ASSERT_NE(field, nullptr);

    // Every way the edit ends on losing the keyboard: the commit, its
    // validation and the field's own abort.
    opacity.row->rememberKeyFocus(field);
    field->beginEditing();
    field->setText("x");
    // Validation, abort and the ending of the focus follow one another on a single loss; the three
    // calls may add one "none" in total.
    opacity.row->isValidObject(field);
    field->abortEditing();
    opacity.row->keyFocusEnding(field);
    EXPECT_EQ(seen, (std::vector<std::string>{"Opacity", "none"}));

    // The keyboard went on to another row before the first row's edit
    // ended: that end leaves the second row's focus standing.
    seen.clear();
    // The second row takes the focus before the first has given it up. The late ending of the
    // first adds nothing, and the "none" in the list comes from the second row.
    opacity.row->rememberKeyFocus(field);
    volume.row->rememberKeyFocus(volume.row->toNumericValue);
    opacity.row->keyFocusEnding(field);
    volume.row->keyFocusEnding(volume.row->toNumericValue);
    EXPECT_EQ(seen, (std::vector<std::string>{"Opacity", "Volume", "none"}));
    platform::PlNotificationCenter::defaultCenter().removeObserver(token);
}

// An action is passed in, but the field's text and the remembered side of the press can overrule
// it: the first three calls ask for a store and end as unlink, recall and unlink. Where a preset
// is lacking, the answer is an empty string and the reason is left in lastStatus().
TEST_F(ValueFieldsTest, PresetActionsFollowTheFieldAndWarnWithoutAPreset) {
    Row r(kCueValue8Bit, "Dimmer");
    ValueEditor& row = *r.row;
    row.setEditingFadeMode({3, 0});
    editors::ValuePresetField& field = *row.toValuePresetField;

    // An empty field unlinks, and with nothing linked nothing happens.
    field.clearMouseDownActionTag();
    field.setText("");
    EXPECT_EQ(row.processPresetAction(editors::kPresetActionStore), "");
    EXPECT_TRUE(field.hasFieldEditor()) << "in preset mode the field opens to type the preset to unlink";
    // The word and a space are put in ready, so the number can be typed straight after.
    EXPECT_EQ(field.text(), "unlink ");
    field.abortEditing();

    // A number typed after a press on the recall side recalls it.
    field.setMouseDownActionTag(editors::kPresetActionRecall);
    field.setText("recall 5");
    EXPECT_EQ(row.processPresetAction(editors::kPresetActionStore), "Preset 5 recall Dimmer");
    // Counted over both calls so far: unlinking with an empty field and recalling 5 together send
    // one notice.
    EXPECT_EQ(services.utilisationChanges, 1);
    // A number typed after "unlink" unlinks (it is never stored).
    field.setMouseDownActionTag(editors::kPresetActionUnlink);
    field.setText("unlink 5");
    EXPECT_EQ(row.processPresetAction(editors::kPresetActionStore), "Preset 5 unlink Dimmer");

    // The second argument names the preset. With 0 there is none to reveal; with 9 the number goes
    // on to revealPreset, whose list then holds just that one, which shows that the first call did
    // not reach it.
    EXPECT_EQ(row.processPresetAction(editors::kPresetActionReveal, 0), "");
    EXPECT_EQ(ValueEditor::lastStatus(), "Warning: Cannot reveal preset.  Parameter is not active in a preset");
    EXPECT_EQ(row.processPresetAction(editors::kPresetActionReveal, 9), "");
    EXPECT_EQ(services.revealed, std::vector<int>{9});
    // Switching the mode needs no preset, so 0 does not stop it.
    EXPECT_EQ(row.processPresetAction(editors::kPresetActionToggleMode, 0), "");
    EXPECT_EQ(services.toggles, 1);

    // In value mode a delete with preset 0 gets the general wording of the warning, not the one
    // for reveal.
    row.setEditingFadeMode({0, 0});
    EXPECT_EQ(row.processPresetAction(editors::kPresetActionDelete, 0), "");
    EXPECT_EQ(ValueEditor::lastStatus(),
              "Warning: No preset action was performed.  Parameter is not active in a preset");
}

// The fake would answer its list for whatever identifier it gets, so the empty list of the second
// row is due to the row itself: with an identifier of 0 it has nothing to ask for.
TEST_F(ValueFieldsTest, PresetCompletionsComeForTheParameterOnly) {
    services.completions = {"3", "12"};
    Row r(kCueValue8Bit, "Dimmer");
    EXPECT_EQ(r.row->completionsForPreset(), (QStringList{"3", "12"}));
    EXPECT_EQ(services.askedFor, 7);
    Row unnamed(kCueValue8Bit, "Other", 0, false, 0);
    EXPECT_TRUE(unnamed.row->completionsForPreset().isEmpty());
}

// Finds an action of the row's own right-click menu by its tag, since the texts change with the
// preset. Gives the first match, or null when no action has the tag.
QAction* Item(ValueEditor& row, int tag) {
    for (QAction* a : row.toRightClickMenu->actions())
        if (ValueEditor::tagOf(a) == tag) return a;
    return nullptr;
}

// Goes through three states: linked in value mode, linked in preset mode, and not linked.
// menuForEvent() comes before the items are read, and where the preset number has changed,
// update() comes before that.
TEST_F(ValueFieldsTest, TheMenuNamesTheLinkedPresetAndEnablesUnlinkInPresetModeOnly) {
    Row r(kCueValue8Bit, "Dimmer");
    ValueEditor& row = *r.row;
    r.model.setPresetID(5);
    row.update(none);
    row.menuForEvent(QPoint(2, 2));
    EXPECT_TRUE(Item(row, 121)->text().startsWith("Preset 5 Reveal in Window"));
    EXPECT_TRUE(Item(row, 122)->text().startsWith("Preset 5 Unlink"));
    EXPECT_FALSE(Item(row, 122)->isEnabled());
    EXPECT_FALSE(Item(row, 123)->isEnabled());
    EXPECT_FALSE(Item(row, 118)->isEnabled()) << "no scene is selected";
    row.setEditingFadeMode({3, 0});
    row.menuForEvent(QPoint(2, 2));
    EXPECT_TRUE(Item(row, 122)->isEnabled());
    EXPECT_TRUE(Item(row, 123)->text().startsWith("Preset 5 DELETE from Data"));
    r.model.setPresetID(0);
    row.update(none);
    row.menuForEvent(QPoint(2, 2));
    // With preset 0 the number drops out of the text, leaving "Preset Reveal" where it was "Preset
    // 5 Reveal".
    EXPECT_TRUE(Item(row, 121)->text().startsWith("Preset Reveal in Window"));
}

// The two items have different conditions: 126 follows the enabling command alone, while 127 also
// needs something passed through live.
TEST_F(ValueFieldsTest, PassthroughItemsFollowTheValueCommands) {
    Row r(kCueValue8Bit, "Dimmer");
    ValueEditor& row = *r.row;
    row.valueCommand(editors::kValueCommandPassthroughDisabled);
    EXPECT_FALSE(Item(row, 126)->isVisible());
    EXPECT_FALSE(row.passthroughMenuEnabled());
    row.valueCommand(editors::kValueCommandPassthroughEnabled);
    EXPECT_TRUE(Item(row, 126)->isVisible());
    EXPECT_FALSE(Item(row, 127)->isVisible()) << "nothing is passed through live";
    // The status is set on the model, published, taken up by the row's update and brought to the
    // menu by the refresh command. Item 127 is looked at after the last of these steps.
    DValueStatus live;
    live.passthroughArtnetLive = 1;
    r.model.setValueStatus(live);
    r.model.passthroughArtnet = 1;
    r.model.publishStatus();
    row.update(none);
    row.valueCommand(editors::kValueCommandRefreshToolTip);
    EXPECT_TRUE(Item(row, 127)->isVisible());
}

// Both clicks answer false, for different reasons: the preset field does not offer the selection,
// while the title does but finds no scene selected, which is what the warning says.
TEST_F(ValueFieldsTest, SelectForUpdateNeedsASceneAndIsNotOfferedOnThePresetField) {
    Row r(kCueValue8Bit, "Dimmer");
    EXPECT_FALSE(r.row->processCommandClick(r.row->toValuePresetField));
    EXPECT_FALSE(r.row->processCommandClick(r.row->toLabel));
    EXPECT_EQ(ValueEditor::lastStatus(), "Warning: Select a scene before selecting a parameter for update");
}

// Goes there and back, since unfreezing must restore what freezing took away.
TEST_F(ValueFieldsTest, FrozenRowsHideTheirClearButtonAndDimTheirTitle) {
    Row r(kCueValue8Bit, "Dimmer");
    ValueEditor& row = *r.row;
    row.setControlsDisabled(true);
    EXPECT_TRUE(row.toClearButton->isHidden());
    EXPECT_FALSE(row.toNumericValue->isEnabled());
    EXPECT_FALSE(row.toSlider->isSliderEnabled());
    // Kept as a copy for the comparison at the end, which asks that the title become lighter than
    // this and not for exact colours.
    const QColor dim = row.toLabel->palette().color(QPalette::Text);
    row.setControlsDisabled(false);
    EXPECT_FALSE(row.toClearButton->isHidden());
    EXPECT_TRUE(row.toNumericValue->isEnabled());
    EXPECT_FALSE(row.toSymbolLabel->isEnabled()) << "the unit label never takes edits";
    EXPECT_GT(row.toLabel->palette().color(QPalette::Text).lightness(), dim.lightness());
}

// A row frozen in scene mode (a time-locked stream) keeps its context menu.
TEST_F(ValueFieldsTest, AFrozenRowKeepsItsContextMenu) {
    Row r(kCueValue8Bit, "Dimmer");
    ValueEditor& row = *r.row;
    // Freezing for scene mode has a method of its own, apart from setControlsDisabled above. The
    // numeric field goes off, while the menu must stay enabled and filled with actions.
    row.freezeForSceneMode();
    EXPECT_FALSE(row.toNumericValue->isEnabled());
    ASSERT_NE(row.toRightClickMenu, nullptr);
    EXPECT_TRUE(row.toRightClickMenu->isEnabled());
    QMenu* menu = row.menuForEvent(QPoint(row.width() - 5, 5));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_FALSE(menu->actions().isEmpty());
}

TEST_F(ValueFieldsTest, ThePresetFieldExplainsItsClicks) {
    Row r(kCueValue8Bit, "Dimmer");
    ASSERT_NE(r.row->toValuePresetField, nullptr);
    // Two phrases are looked for instead of the whole tip, so the rest of the wording is free to
    // change.
    const QString tip = r.row->toValuePresetField->toolTip();
    EXPECT_TRUE(tip.contains(QStringLiteral("Edit preset reference."))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("Alt-Shift-click DELETEs from preset data."))) << tip.toStdString();
}

// A title has to match as a whole: "Dim" begins "Dimmer" and still finds nothing. The second half
// checks how command selectors are sorted into kinds.
TEST_F(ValueFieldsTest, RowsFindThemselvesByTheirTitle) {
    Row r(kCueValue8Bit, "Dimmer");
    EXPECT_EQ(r.row->find("Dimmer"), r.row.get());
    EXPECT_EQ(r.row->find("Dim"), nullptr);
    // Several selectors share a kind: both line endings give 1, insertTab: and selectNextKeyView:
    // give 3. moveUp: gives 0, and it is also the command that a row declines in the Tab test
    // above.
    struct Case {
        const char* command;
        int type;
    } cases[] = {{"insertNewline:", 1}, {"insertLineBreak:", 1}, {"insertBacktab:", 2}, {"selectNextKeyView:", 3},
                 {"insertTab:", 3},     {"cancelOperation:", 4}, {"moveUp:", 0}};
    for (const Case& c : cases) EXPECT_EQ(ValueEditor::cmdTypeForSelector(c.command), c.type) << c.command;
}

} // namespace
