// Editor rows on their own: fan factors and the fan list's rules, the
// controls and frames each value type gets, the poll, bump steps with their
// modifier multipliers, the timing channel's steps, the timing bump step,
// summaries, status marks and the slider. Rows here are connected to value
// models that belong to no fixture, so they show and step but send nothing.

#include "app/window/PanelLayout.h"
#include "editors/values/ValueEditor.h"
#include "editors/values/ValueEditorSlider.h"
#include "editors/values/ValuePresetField.h"
#include "editors/values/ValueTextField.h"
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "fixtures/DSelection.h"
#include "foundation/VTaskManager.h"
#include "platform/appkit/PlKeyModifiers.h"
#include "platform/foundation/PlUserDefaults.h"
#include "servers/status/PexaObject.h"
#include "ui/cells/CellControls.h"
#include "ui/kit/UiTestKit.h"
#include "ui/pseudo/PseudoView.h"
#include "ui/windows/DkThemePexaWindow.h"
#include "ui/text/DkHUDTextField.h"
#include "ui/text/VEditableTextField.h"
#include "ui/text/ValueEditorFormatter.h"
#include "ui/theme/DkThemeManager.h"
#include "ui/theme/FontSubstitution.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

using editors::BuildFanList;
using editors::ValueEditor;
using editors::ValueEditorSlider;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

// Builds the parameter dictionary that a model and its row are both set up from. The ID is the
// same 7 for each parameter, which does no harm because these models stand alone. Name and Type
// decide what the row builds. Default is stored as a float, so a test can hand in fractions,
// infinities or not a number.
PlDictionary Param(int type, const char* name, float deflt = 0, bool snap = false) {
    PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject(PlNumber::numberWithInt(7), "ID");
    d.setObject(PlString(name), "Name");
    d.setObject(PlNumber::numberWithInt(type), "Type");
    d.setObject(PlNumber::numberWithFloat(deflt), "Default");
    // The key is left out for a parameter that does not snap, instead of being stored as 0, so the
    // plain case also covers a dictionary without it.
    if (snap) d.setObject(PlNumber::numberWithInt(1), "Snap");
    return d;
}

// A value model of its own and a row connected to it.
struct Row {
    // The model is initialised and holds its default before the row is connected, so the row has a
    // complete model from its first moment. The row is 50 high for a library and file pair, which
    // has two lines of 25, and 25 for each other type. The row is given the address of the model
    // member, so a Row has to stay where it was built.
    explicit Row(int type, const char* name = "Opacity", float deflt = 0, bool snap = false) {
        const PlDictionary p = Param(type, name, deflt, snap);
        model.initUsingDictionary(p, PlString(name));
        model.setCurrentVal(deflt);
        row = std::make_unique<ValueEditor>(QRectF(0, 0, 376, type == kCueValueLibFile ? 50 : 25));
        row->connectToModel(p, &model);
    }
    // Declared before the row on purpose: members are destroyed in reverse order, so the row goes
    // first, while the model it was connected to by pointer still exists.
    CueValueController model;
    std::unique_ptr<ValueEditor> row;
};

// A movie of 10 s at 25 frames a second whose out point (4 s) lies before
// its in point (6 s).
PexaLayerProgress OutPointBeforeInPoint() {
    // The times are whole numbers in 256ths of a second: the length is 2560, the in point 1536 and
    // the out point 1024. At 25 frames a second that puts the in point at frame 6 × 25 = 150 and
    // the out point at 4 × 25 = 100. Tests that need the points in the usual order move outPoint
    // past 1536.
    PexaLayerProgress r;
    r.length = 10 * 256;
    r.inPoint = 6 * 256;
    r.outPoint = 4 * 256;
    r.fileFPS_float = 25;
    return r;
}

// The percent choices and the timeline layout outlive a single row, as they are kept in the user
// defaults and in the editor class. The fixture clears them on both sides of each test: before, so
// that nothing stored earlier changes a default, and after, so that a choice made here does not
// reach the next test.
class ValueEditorTest : public ::testing::Test {
protected:
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }
    // Resets the editor class and then removes the two stored keys. A test that makes the editor
    // store something under a further key has to add that key here, or the value stays in the user
    // defaults for the tests that follow.
    static void Forget() {
        ValueEditor::resetForTests();
        platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey("sValuePercentDict");
        platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey("ValueEditorTimelineLayoutPrefs");
    }
    // A default-made selection, handed to each poll because update asks for one. What the polls
    // show in these tests therefore comes from the model and the row's own state.
    DSelection none;
};

// The modes are shapes over the position i / (n - 1): 1 rises from 0 to 1, 2 falls, 3 is a valley,
// 4 a hill and 5 runs from -1 to 1. With five entries and mode 3, entry 1 sits at 1/4 and gives |2
// × 1/4 - 1| = 0.5, while the middle entry gives 0. A mode outside the table, here 9, gives 1 to
// each entry, so nothing is fanned.
TEST_F(ValueEditorTest, FanFactors) {
    struct Case {
        int n, mode;
        std::vector<float> factors;
    } cases[] = {
        {4, 1, {0, 1.0f / 3, 2.0f / 3, 1}},
        {4, 2, {1, 2.0f / 3, 1.0f / 3, 0}},
        {5, 3, {1, 0.5f, 0, 0.5f, 1}},
        {5, 4, {0, 0.5f, 1, 0.5f, 0}},
        {5, 5, {-1, -0.5f, 0, 0.5f, 1}},
        {5, 9, {1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases)
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR(ValueEditor::fanForIndex(i, c.n, c.mode), c.factors[static_cast<std::size_t>(i)], 1e-6)
                << "mode " << c.mode << " entry " << i;
}

// Fixture stand-ins for the fan list's rules: a type and, for backups, the
// primary they stand for.
struct Fake {
    int type;
    // Null for a fixture that stands for itself, and then the list takes the fixture as it is.
    Fake* primary = nullptr;
};

TEST_F(ValueEditorTest, FanListMapsBackupsToTheirPrimariesOnceAndDropsOtherTypes) {
    Fake a{1}, b{1}, c{1}, other{2};
    Fake backupOfA{1, &a}, backupOfC{1, &c}, secondBackupOfC{1, &c};
    auto typeOf = [](Fake* f) { return f->type; };
    auto primaryOf = [](Fake* f) { return f->primary; };
    struct Case {
        const char* what;
        std::vector<Fake*> list;
        std::vector<Fake*> fan;
    } cases[] = {
        {"plain selection keeps its order", {&a, &b, &c}, {&a, &b, &c}},
        {"other types are dropped", {&a, &other, &b}, {&a, &b}},
        {"a backup whose primary is selected adds nothing", {&a, &backupOfA, &b}, {&a, &b}},
        {"a backup whose primary is not selected adds the primary", {&a, &backupOfC}, {&a, &c}},
        {"two backups of one unselected primary add it once", {&backupOfC, &a, &secondBackupOfC}, {&c, &a}},
    };
    // The second argument supplies the type to keep: a is of type 1, so the entry of type 2 falls
    // out. A backup is replaced by its primary at the place where that primary is first met, hence
    // {backupOfC, a, secondBackupOfC} gives {c, a} and not {a, c}. Order matters because a fan
    // factor goes by an entry's index in this list.
    for (const Case& k : cases) EXPECT_EQ(BuildFanList<Fake>(k.list, &a, typeOf, primaryOf), k.fan) << k.what;
}

// What each value type gets, and where (the row's own coordinates, y down).
TEST_F(ValueEditorTest, EachValueTypeGetsItsControlsAndFrames) {
    // One row of expectations for each value type. The flags say which control pointers are set
    // and which stay null, so code that uses a row must check a pointer before it relies on the
    // control. A numericWidth of 0 marks the types that have no numeric field and is not compared
    // with anything.
    struct Case {
        int type;
        bool slider, popUp, numeric, library, titleOnly, text;
        int numericWidth;
        float height;
    } cases[] = {
        {kCueValue8Bit, true, false, true, false, false, false, 30, 25},
        {kCueValue16Bit, true, false, true, false, false, false, 46, 25},
        {kCueValueLibFile, false, false, true, true, true, false, 30, 50},
        {kCueValueTiming, false, false, true, false, true, false, 30, 25},
        {kCueValueYesNo, false, true, false, false, false, false, 0, 25},
        {kCueValueText, false, false, false, false, false, true, 0, 25},
    };
    for (const Case& c : cases) {
        Row r(c.type, "Some Value");
        ValueEditor& row = *r.row;
        SCOPED_TRACE("value type " + std::to_string(c.type));
        const editors::GlobalLayoutInfo layout = ValueEditor::globalLayoutInfo();
        EXPECT_EQ(row.toSlider != nullptr, c.slider);
        EXPECT_EQ(row.toPopUp != nullptr, c.popUp);
        EXPECT_EQ(row.toNumericValue != nullptr, c.numeric);
        EXPECT_EQ(row.toLibraryValue != nullptr, c.library);
        // The title-only slider belongs to the two types here that have a numeric field but no
        // real slider, the library and file pair and the timing row, so that they still have a
        // place for a reading.
        EXPECT_EQ(row.toCustomTitleOnly != nullptr, c.titleOnly);
        EXPECT_EQ(row.height(), c.height);
        // Fatal checks, since the lines below read geometry and tool tips through some of these
        // pointers, and a null one would end the whole program instead of failing one case.
        ASSERT_NE(row.toLabel, nullptr);
        ASSERT_NE(row.toClearButton, nullptr);
        ASSERT_NE(row.toBumpLeft, nullptr);
        ASSERT_NE(row.toBumpRight, nullptr);
        EXPECT_NE(row.toTimeOrDelay, nullptr) << "rows off the timeline have a time field";
        EXPECT_EQ(layout.reserveWidth, 2 * layout.bumperWidth + 46);
        // The sum is margin, title, gap, clear button and gap: 125 with these numbers. The 46 in
        // the reserved width is the place for the widest numeric field, which is why the 16-bit
        // field is exactly 46 wide.
        EXPECT_EQ(layout.controlsX, 6 + 90 + 2 + 25 + 2);
        EXPECT_EQ(layout.mainWidth, 376 - layout.controlsX - layout.reserveWidth);
        // With a bumper of width b the main part is 376 - 125 - (2b + 46) = 205 - 2b wide, so
        // bump-right starts at 125 + (205 - 2b) + b + 46 = 376 - b. It thus ends exactly at the
        // right edge of the row, whatever the bumper's width is.
        const int bumpRightX = layout.controlsX + layout.mainWidth + layout.bumperWidth + 46;
        EXPECT_EQ(row.toBumpRight->x(), bumpRightX);
        if (c.slider) {
            EXPECT_EQ(row.toSlider->geometry(), QRect(layout.controlsX, 0, layout.mainWidth - 6, 25));
        }
        if (c.numeric) {
            EXPECT_EQ(row.toNumericValue->width(), c.numericWidth);
            // The numeric field is aligned by its right edge: the 30 wide field of an 8-bit row
            // starts 16 further right than the 46 wide one of a 16-bit row, and both touch
            // bump-right.
            EXPECT_EQ(row.toNumericValue->x() + row.toNumericValue->width(), bumpRightX) << "ends at bump-right";
        }
        if (c.type == kCueValueLibFile) {
            EXPECT_EQ(row.toLibraryValue->y(), 0) << "the library line on top";
            EXPECT_EQ(row.toFileValue->y(), 25) << "the file line below";
            ASSERT_NE(row.toLabelFile, nullptr);
            EXPECT_EQ(row.toLabelFile->text(), "File");
            // The label may sit lower than the line's top but not higher, or it would run into the
            // library line.
            EXPECT_GE(row.toLabelFile->y(), 25);
            EXPECT_NE(row.toMediaPicker, nullptr);
            EXPECT_NE(row.toBumpLeftLibrary, nullptr);
        }
        if (c.type == kCueValueYesNo) {
            ASSERT_EQ(row.toPopUp->cell().numberOfItems(), 2);
            EXPECT_EQ(row.toPopUp->cell().itemTitleAtIndex(0), "No");
            EXPECT_EQ(row.toPopUp->cell().itemTitleAtIndex(1), "Yes");
            EXPECT_EQ(ValueEditor::tagOf(row.toPopUp), 110);
        }
        if (c.text) {
            ASSERT_NE(row.toTextValue, nullptr);
            EXPECT_EQ(row.toTextValue->x(), layout.controlsX);
            // The text runs to the right edge of the row, past the point where the other types
            // have their bump buttons and their time field. That overlap is the reason for the
            // hidden controls checked below.
            EXPECT_EQ(row.toTextValue->width(), 376 - layout.controlsX);
            // The text spans the row over the time field and its unit: they
            // stay hidden in every mode instead of lying under it.
            for (int type : {0, 1, 2}) {
                row.setEditingFadeMode(EditingFadeMode{static_cast<std::uint8_t>(type), 0});
                EXPECT_TRUE(row.toTimeOrDelay->isHidden()) << "mode " << type;
                EXPECT_TRUE(row.toSymbolLabel->isHidden()) << "mode " << type;
            }
        }
        if (c.type == kCueValueTiming) {
            EXPECT_EQ(row.toBumpLeft->toolTip(), "Decrement to previous timing channel time");
        }
        // Eight pixels left of bump-right: the unit label has the last 8 of the 46 pixels that the
        // numeric and time fields share.
        EXPECT_EQ(row.toSymbolLabel->geometry().x(), layout.controlsX + layout.mainWidth + layout.bumperWidth + 38);
    }
}

// A double or float beyond the range of an integer type has no defined conversion to it, so each
// conversion must limit the value first. The two consumers have different limits: the slider's
// home is a 64-bit integer, the halves of a library and file pair come from an int. 3e9 shows the
// difference, being kept whole as a home but held at 2147483647 for the halves.
TEST_F(ValueEditorTest, ADefaultNoIntegerHoldsIsTakenAtTheNearestEndOfTheIntegers) {
    // A show's parameter entry may give any real as its default, which the
    // row's slider takes as its home and the row's formula reads whole.
    const float inf = std::numeric_limits<float>::infinity();
    const struct Case {
        const char* what;
        float deflt;
        int64_t home;
        // The halves a library and file pair shows after its library's or
        // its file's decrement: an int's top is 255/255, its bottom 0/0.
        const char* afterLibraryDecrement;
        // How the pairs come about: the largest int ends in the sixteen bits 0xFFFF, which read as
        // 255/255, so a library decrement gives 254/255 and a file decrement 255/254. The smallest
        // int ends in 0x0000, so both halves are 0 and a decrement leaves them there. 40.75 is
        // read as 40, or 0/40, whose file half goes down to 39.
        const char* afterFileDecrement;
    } cases[] = {
        {"a fraction", 40.75f, 40, "0/40", "0/39"},
        {"past int, within the slider's integers", 3e9f, 3000000000, "254/255", "255/254"},
        {"too large", 1e30f, std::numeric_limits<int64_t>::max(), "254/255", "255/254"},
        {"infinite", inf, std::numeric_limits<int64_t>::max(), "254/255", "255/254"},
        {"too small", -1e30f, std::numeric_limits<int64_t>::min(), "0/0", "0/0"},
        {"minus infinite", -inf, std::numeric_limits<int64_t>::min(), "0/0", "0/0"},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0, "0/0", "0/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Row r(kCueValue16Bit, "Opacity", c.deflt);
        ASSERT_NE(r.row->toSlider, nullptr);
        // The home drops the fraction, as 40.75 gives 40, and not a number becomes 0.
        EXPECT_EQ(r.row->toSlider->cell().homeVal(), c.home);
        // A library and file pair bumps each half from the whole number of
        // the value.
        Row library(kCueValueLibFile, "Library", c.deflt);
        ASSERT_NE(library.row->toBumpLeftLibrary, nullptr);
        library.row->actionProc(library.row->toBumpLeftLibrary);
        EXPECT_EQ(library.row->toLibraryValue->text() + "/" + library.row->toFileValue->text(),
                  c.afterLibraryDecrement);
        // A second row, so that the file half is stepped from the default too and not from the
        // value that the library decrement has just changed.
        Row file(kCueValueLibFile, "Library", c.deflt);
        ASSERT_NE(file.row->toBumpLeft, nullptr);
        file.row->actionProc(file.row->toBumpLeft);
        EXPECT_EQ(file.row->toLibraryValue->text() + "/" + file.row->toFileValue->text(), c.afterFileDecrement);
    }
}

// The rows take their width and margin from the panel they fill, as the
// panel's screen check left them, not from a width of their own: a row laid
// out narrower than its panel leaves a slider too short to drag.
TEST_F(ValueEditorTest, ARowFillsThePanelsRowWidthNormalAndCompact) {
    // The compact case puts the controls at 2 + 90 + 2 + 25 + 2 = 121 instead of 125. The title,
    // the clear button and the gaps keep their sizes, so all that a narrower panel loses comes off
    // the main part that holds the slider.
    struct Case {
        int width, margin;
    } cases[] = {{376, 6}, {294, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("row width " + std::to_string(c.width));
        // Both values are globals which each row layout in the program reads, so they are kept
        // here and put back at the end of the round.
        const int savedWidth = gValueEditorViewWidth, savedMargin = gFixControlMargin;
        gValueEditorViewWidth = c.width;
        gFixControlMargin = c.margin;
        {
            // Built only once both globals are set, because the row takes its frames from them.
            // The inner block ends the row's life before the globals change back.
            Row r(kCueValue8Bit);
            const editors::GlobalLayoutInfo layout = ValueEditor::globalLayoutInfo();
            EXPECT_EQ(layout.controlsX, c.margin + 90 + 2 + 25 + 2);
            EXPECT_EQ(layout.mainWidth, c.width - layout.controlsX - layout.reserveWidth);
            ASSERT_NE(r.row->toSlider, nullptr);
            EXPECT_GE(r.row->toSlider->width(), 100) << "a slider long enough to drag";
            ASSERT_NE(r.row->toValuePresetField, nullptr);
            // QRect::right() is the last pixel inside the rectangle, x + width - 1, so the 1 is
            // added to compare it with a width.
            EXPECT_EQ(r.row->toValuePresetField->geometry().right() + 1, c.width) << "the preset field ends the row";
        }
        gValueEditorViewWidth = savedWidth;
        gFixControlMargin = savedMargin;
    }
}

// The custom editor is chosen by name through the CustomValueEditor key of the parameter, on top
// of the text type. It stands in the frame the text field would have had, from the controls' left
// edge to the end of the row, and the text field is not built, so toTextValue is null for such a
// row.
TEST_F(ValueEditorTest, ASerialCommandParameterGetsItsCustomEditorInPlaceOfTheTextField) {
    PlDictionary p = Param(kCueValueText, "Command");
    p.setObject(PlString("ValueEditorSerialCommand"), "CustomValueEditor");
    CueValueController model;
    model.initUsingDictionary(p, PlString("Command"));
    ValueEditor row(QRectF(0, 0, 376, 25));
    row.connectToModel(p, &model);
    ASSERT_NE(row.toCustomValueEditor, nullptr);
    QComboBox* combo = row.toCustomValueEditor->comboBox();
    ASSERT_NE(combo, nullptr);
    const editors::GlobalLayoutInfo layout = ValueEditor::globalLayoutInfo();
    EXPECT_EQ(combo->geometry(), QRect(layout.controlsX, 0, 376 - layout.controlsX, layout.bumperHeight));
    EXPECT_EQ(row.toTextValue, nullptr);
    // The value goes in through the row, not through the combo box, and must come out at both: the
    // row's own text and what the box shows.
    row.setNewValue(QString("PWR ON"), true, 6);
    EXPECT_EQ(row.currentValueText(), "PWR ON");
    EXPECT_EQ(combo->currentText(), "PWR ON") << "the editor shows the value";

    // The key alone takes the text field away. A name that no editor answers to does not fall back
    // to it, so a text row can have neither control, and code that uses one must allow for both
    // pointers being null.
    PlDictionary bad = Param(kCueValueText, "Other");
    bad.setObject(PlString("NoSuchEditor"), "CustomValueEditor");
    CueValueController other;
    other.initUsingDictionary(bad, PlString("Other"));
    ValueEditor plain(QRectF(0, 0, 376, 25));
    plain.connectToModel(bad, &other);
    EXPECT_EQ(plain.toCustomValueEditor, nullptr);
    EXPECT_EQ(plain.toTextValue, nullptr) << "an unknown editor leaves the row without a value control";
}

// The answer of update tells a caller whether anything moved, so a needless yes costs work and a
// wrong no leaves an old value on show. The first poll answers yes even though the model still
// holds its default, because nothing has been shown yet.
TEST_F(ValueEditorTest, APollAnswersNoWhenNothingChangedAndSeesSmallMovesOnlyPastTheTolerance) {
    Row r(kCueValue8Bit);
    ValueEditor& row = *r.row;
    EXPECT_TRUE(row.update(none)) << "the first poll shows the model";
    EXPECT_FALSE(row.update(none));
    EXPECT_FALSE(row.update(none)) << "and again";

    r.model.setCurrentVal(100);
    EXPECT_TRUE(row.update(none));
    EXPECT_EQ(row.currentValueText().toDouble(), 100);
    // Floats near 100 are less than 0.00001 apart, so this really is a different number from 100.
    // It still counts as unmoved, while 100.002 counts as moved, which puts the tolerance between
    // the two steps.
    r.model.setCurrentVal(100.0005f);
    EXPECT_FALSE(row.update(none)) << "within the tolerance";
    r.model.setCurrentVal(100.002f);
    EXPECT_TRUE(row.update(none));
    EXPECT_FALSE(row.update(none));

    // The second member is the fade time, as the next checks show. The value itself stands still
    // here, so the yes can come only from the timing, which the poll compares as well. The time
    // field then shows it with two decimals.
    r.model.setFadeTimeToStore(FadeTiming{0, 1.5, 0});
    EXPECT_TRUE(row.update(none)) << "a new fade time";
    EXPECT_DOUBLE_EQ(row.fadeTimeToStore().time, 1.5);
    EXPECT_EQ(row.toTimeOrDelay->text(), "1.50");
    EXPECT_FALSE(row.update(none));
}

// A model change while the operator types into the field (a playhead step
// moves every change count within a few frames) leaves the typing alone;
// the field shows the model again once the edit ends.
TEST_F(ValueEditorTest, APollLeavesWhatTheOperatorTypesAndShowsTheModelWhenTheEditEnds) {
    Row r(kCueValue8Bit);
    ValueEditor& row = *r.row;
    r.model.setCurrentVal(37);
    row.update(none);
    ASSERT_NE(row.toTextValue, nullptr);
    row.toTextValue->beginEditing();
    ASSERT_TRUE(row.toTextValue->isEditing());
    row.toTextValue->setText(QStringLiteral("211"));
    // First the change count moves without a new value, as on a playhead step, and further down
    // the value itself changes. The poll has to spare the field in both cases.
    ++r.model.counts().changeCount;
    row.update(none);
    EXPECT_EQ(row.toTextValue->text(), "211") << "the typing stays";
    r.model.setCurrentVal(40);
    row.update(none);
    EXPECT_EQ(row.toTextValue->text(), "211") << "also through a new value";

    // The edit is given up, not committed, so the typed 211 goes nowhere. The model has not
    // changed since the last poll, which had to leave the field alone, so the next poll must still
    // know that the 40 has not been shown.
    row.toTextValue->abortEditing();
    row.update(none);
    EXPECT_EQ(row.toTextValue->text().toDouble(), 40) << "the model once the edit ended";
}

// A hidden parameter takes its row's height down to 0, but the row goes on polling and keeps a
// value. A hide value of 0 counts as none, so 0 itself cannot be used as a value to show while
// hidden.
TEST_F(ValueEditorTest, AHiddenParameterShowsItsHideValueWhenThereIsOne) {
    Row r(kCueValue8Bit);
    r.model.setCurrentVal(90);
    DValueStatus hidden;
    hidden.tempHide = 1;
    r.model.setValueStatus(hidden);
    r.row->update(none);
    EXPECT_EQ(r.row->height(), 0) << "a hidden row takes no room";
    r.row->update(none);
    EXPECT_EQ(r.row->currentValueText().toDouble(), 90) << "hide value 0 shows the real value";
    r.model.tempHideVal = 40;
    // The value moves from 90 to 91 in the same step, so there is a change for the poll to find,
    // and the 40 that comes out shows that the hide value wins over the new real one.
    r.model.setCurrentVal(91);
    r.row->update(none);
    EXPECT_EQ(r.row->currentValueText().toDouble(), 40);
}

// All cases start from 10 and step by 1 unless a key changes that: shift makes it 10 (10 + 10 =
// 20) and command 30 (10 + 30 = 40). Both keys together multiply past the range, 10 + 10 × 30 =
// 310, so the value stops at 255. Control and option leave the step at 1.
TEST_F(ValueEditorTest, BumpButtonsStepByTheModifierMultipliersWithinTheRange) {
    struct Case {
        uint32_t keys;
        int expected;
    } cases[] = {
        {0, 11},
        {platform::kShiftKeyModifier, 20},
        {platform::kCmdKeyModifier, 40},
        {platform::kShiftKeyModifier | platform::kCmdKeyModifier, 255},
        {platform::kControlKeyModifier, 11},
        {platform::kOptionKeyModifier, 11},
    };
    for (const Case& c : cases) {
        Row r(kCueValue8Bit);
        r.model.setCurrentVal(10);
        r.row->update(none);
        // The keys count as held until the object leaves its scope, here the end of the round, so
        // one case's keys do not reach the next.
        uitest::ScopedModifiers keys(c.keys);
        r.row->actionProc(r.row->toBumpRight);
        EXPECT_EQ(r.row->currentValueText().toDouble(), c.expected) << "keys " << c.keys;
    }
    Row down(kCueValue8Bit);
    down.model.setCurrentVal(3);
    down.row->update(none);
    uitest::ScopedModifiers shift(platform::kShiftKeyModifier);
    down.row->actionProc(down.row->toBumpLeft);
    // 3 - 10 would be -7, and the value stops at 0 instead of wrapping round or being refused.
    EXPECT_EQ(down.row->currentValueText().toDouble(), 0) << "the bottom of the range";
}

// A timing row's bumps walk through the times of the timing channel in order of length and not in
// order of step number. Step 255 stands for a very short time, so it comes between 0 and step 1:
// the way up is 0, 255, 1, 2 and on, and the way down is the reverse.
TEST_F(ValueEditorTest, TimingRowsBumpThroughTheTimingChannelsSteps) {
    Row r(kCueValueTiming, "xFade Time");
    ValueEditor& row = *r.row;
    ASSERT_NE(row.toTimeOrDelay, nullptr);
    const float step255 = CueValueController::ConvertTimingDmxToFloat(255);
    const float step1 = CueValueController::ConvertTimingDmxToFloat(1);
    // The walk below rests on step 255 being a short time. If the table ever gave it a long one,
    // the expected order would no longer make sense, so the test ends here.
    ASSERT_LT(step255, 0.05f);

    row.actionProc(row.toBumpLeft);
    EXPECT_DOUBLE_EQ(row.fadeTimeToStore().time, 0) << "down from 0 stays at 0";
    row.actionProc(row.toBumpRight);
    // The field shows hundredths, and the time it shows is what is sent.
    EXPECT_NEAR(row.fadeTimeToStore().time, step255, 0.005) << "up from 0 goes to step 255";
    // Needed beside the line before: with a tolerance of 0.005 a very short time could pass even
    // if the bump had left it at 0.
    EXPECT_GT(row.fadeTimeToStore().time, 0);
    row.actionProc(row.toBumpRight);
    EXPECT_NEAR(row.fadeTimeToStore().time, step1, 1e-4) << "then to step 1";
    row.actionProc(row.toBumpLeft);
    EXPECT_NEAR(row.fadeTimeToStore().time, step255, 0.005) << "and back down from step 1 to step 255";

    // Up through the table, one distinct time at a time.
    double last = row.fadeTimeToStore().time;
    // This bump goes to step 1 and is not compared. last still holds the time of step 255, so the
    // first round of the loop measures against that, and each later round against the round before
    // it.
    row.actionProc(row.toBumpRight);
    for (int i = 0; i < 20; ++i) {
        row.actionProc(row.toBumpRight);
        EXPECT_GT(row.fadeTimeToStore().time, last);
        last = row.fadeTimeToStore().time;
    }
}

// Two typed decimals ask for hundredths, so 2.35 gives 0.01. Otherwise the size decides: 2.5, 3
// and 4 give a tenth and 5 and 12 a whole second. One row serves all the cases, which also shows
// that each typed time replaces the step of the one before; 4 after 5 goes back to a tenth.
TEST_F(ValueEditorTest, TheTimingBumpStepFollowsWhatWasTyped) {
    Row r(kCueValue8Bit);
    struct Case {
        const char* typed;
        float step;
    } cases[] = {{"2.35", 0.01f}, {"2.5", 0.1f}, {"3", 0.1f}, {"5", 1.0f}, {"4", 0.1f}, {"12", 1.0f}};
    for (const Case& c : cases) {
        r.row->toTimeOrDelay->setText(c.typed);
        // Setting the text alone does not tell the row anything; calling actionProc with the field
        // stands for the operator's Return.
        r.row->actionProc(r.row->toTimeOrDelay);
        EXPECT_FLOAT_EQ(r.row->timingBumpDelta(), c.step) << c.typed;
        EXPECT_NEAR(r.row->fadeTimeToStore().time, QString(c.typed).toDouble(), 1e-9);
    }
    // The next bump of the time field in time mode steps by it.
    r.row->setEditingFadeMode({1, 0});
    // The last text typed was 12 and left a step of 1 second, so the bump gives 13. In this mode
    // the row's bump buttons work on the time and not on the value.
    r.row->actionProc(r.row->toBumpRight);
    EXPECT_NEAR(r.row->fadeTimeToStore().time, 13, 1e-6);
}

// The encoder's target goes by height alone. In a single row the whole height from 0 to 25 leads
// to the numeric field, even over the slider; in a pair 10 lies in the upper 25 and 37 in the
// lower. Below the row the answer is null, which callers have to expect.
TEST_F(ValueEditorTest, TheEncoderDrivesTheFieldAtItsHeight) {
    Row plain(kCueValue8Bit);
    EXPECT_EQ(plain.row->encoderTargetForY(12), plain.row->toNumericValue) << "at the slider's height too";
    EXPECT_EQ(plain.row->encoderTargetForY(40), nullptr) << "below the row";
    Row pair(kCueValueLibFile, "Library");
    EXPECT_EQ(pair.row->encoderTargetForY(10), pair.row->toLibraryValue) << "the library line";
    EXPECT_EQ(pair.row->encoderTargetForY(37), pair.row->toFileValue) << "the file line";
    Row timing(kCueValueTiming, "xFade Time");
    EXPECT_EQ(timing.row->encoderTargetForY(12), timing.row->toTimeOrDelay);
}

TEST_F(ValueEditorTest, ATimeNoFrameCountHoldsToolTipsItsFramesAtTheEndOfTheIntegers) {
    // The operator may type any number as a fade time or delay; its tool tip
    // counts the time in frames (30 a second here).
    const struct Case {
        const char* typed;
        const char* frames;
    } cases[] = {
        {"1", " = 30 raw frames"},
        {"1000000", " = 30000000 raw frames"},
        {"1000000000", " = 2147483647 raw frames"},
        {"100000000000000000000", " = 2147483647 raw frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Row timing(kCueValueTiming, "xFade Time");
        timing.row->toTimeOrDelay->setText(c.typed);
        timing.row->actionProc(timing.row->toTimeOrDelay);
        EXPECT_TRUE(timing.row->toTimeOrDelay->toolTip().contains(c.frames))
            << timing.row->toTimeOrDelay->toolTip().toStdString();
    }
}

// The same 0.012 is given to both rows. The timing row works in hundredths, the precision its
// field shows, and keeps 0.01; the 8-bit row keeps the time as given. The rounding thus belongs to
// the type of the row and not to FadeTiming.
TEST_F(ValueEditorTest, AShortTimeOfATimingRowRoundsToAHundredth) {
    Row timing(kCueValueTiming, "xFade Time");
    timing.row->setFadeTimeToStore(FadeTiming{0, 0.012, 0});
    EXPECT_DOUBLE_EQ(timing.row->fadeTimeToStore().time, 0.01);
    Row plain(kCueValue8Bit);
    plain.row->setFadeTimeToStore(FadeTiming{0, 0.012, 0});
    EXPECT_DOUBLE_EQ(plain.row->fadeTimeToStore().time, 0.012);
}

TEST_F(ValueEditorTest, ALibraryFileValueShowsItsTwoHalves) {
    Row r(kCueValueLibFile, "Library");
    // The value travels as the six-decimal text that a poll produces too. 258 is 1 × 256 + 2, so
    // the library half is 1 and the file half 2.
    r.row->setNewValue(QString("258.000000"), false, 0);
    EXPECT_EQ(r.row->toLibraryValue->text(), "1");
    EXPECT_EQ(r.row->toFileValue->text(), "2");
}

// A row at its default without timing has nothing to report, and the summary is then absent, not
// an empty string. Once it has timing the value is listed as well, although it still equals the
// default of 128. The third member of FadeTiming comes out as the delay and the second as the fade
// time.
TEST_F(ValueEditorTest, SummaryLinesAndThreeLineLabels) {
    Row r(kCueValue8Bit, "Effect Speed", 128);
    r.row->update(none);
    EXPECT_FALSE(r.row->getSummaryDetail(true).has_value()) << "at default with no timing";
    r.model.setFadeTimeToStore(FadeTiming{1, 2, 0.5});
    r.row->update(none);
    EXPECT_EQ(r.row->getSummaryDetail(true).value_or("nil"), "FXSpeed: 128, D0.5s, E2.0s");

    // Each of these labels has exactly three carriage returns, whatever goes in. Two short lines
    // are filled up with an empty third one, and an empty description gives three empty lines, so
    // a reader of the label can count on three.
    EXPECT_EQ(ValueEditor::threeLineLabelFromCueDescription("Library: 3 File: 12"), "Lib:3\rFil:12\r\r");
    EXPECT_EQ(ValueEditor::threeLineLabelFromCueDescription(""), "\r\r\r");
    EXPECT_EQ(ValueEditor::threeLineLabelFromCueDescription("Red\nGreen\nBlue\nAlpha\nBeta"),
              "Red\rGreen\r+2parms\r");
}

// The choice belongs to the title and not to the row: both Dimmer rows follow it while Red keeps
// raw values. Rows that already exist find out at their next poll, and a row made later starts
// with it, as the 16-bit Dimmer does.
TEST_F(ValueEditorTest, PercentChoiceReachesEveryRowOfTheTitleAtItsNextPoll) {
    Row a(kCueValue8Bit, "Dimmer"), b(kCueValue8Bit, "Dimmer"), other(kCueValue8Bit, "Red");
    // All three are polled first because a row's first poll answers yes in any case. Only then
    // does the yes from b further down mean that it noticed the choice.
    for (Row* r : {&a, &b, &other}) r->row->update(none);
    EXPECT_FALSE(a.row->isPercentShown());
    a.row->actionProc(a.row->valueIsPercentItem);
    EXPECT_TRUE(a.row->isPercentShown());
    EXPECT_TRUE(b.row->update(none)) << "the other Dimmer row sees the choice";
    EXPECT_TRUE(b.row->isPercentShown());
    other.row->update(none);
    EXPECT_FALSE(other.row->isPercentShown());
    a.model.setCurrentVal(128);
    a.row->update(none);
    // 128 / 255 is 50.196 percent, shown as 50.2. For the 16-bit row below, 1000 / 65535 is 1.5259
    // percent, shown as 1.526. One raw step is about 0.39 percent on 8 bits and about 0.0015 on
    // 16, which is why the wider type needs more decimals.
    EXPECT_EQ(a.row->toNumericValue->text(), "50.2") << "one decimal for eight bits";
    a.row->toNumericValue->setText("50");
    a.row->actionProc(a.row->toNumericValue);
    // 50 percent of 255 is 127.5, and the fraction is dropped. A typed percentage therefore need
    // not read back the same: 127 is 49.8 percent.
    EXPECT_EQ(a.row->currentValueText(), "127") << "a typed percentage is sent as the raw value (50 % is 127)";
    Row wide(kCueValue16Bit, "Dimmer");
    wide.model.setCurrentVal(1000);
    wide.row->update(none);
    EXPECT_TRUE(wide.row->isPercentShown());
    EXPECT_EQ(wide.row->toNumericValue->text(), "1.526") << "three for sixteen";
    EXPECT_EQ(other.row->toNumericValue->text(), "0") << "raw values as whole numbers";
    EXPECT_TRUE(ValueEditor::isPercent("In Frame")) << "on by default";
    // Title and type are those of the rows that show percent, so only the snap setting can make
    // the difference.
    Row snapping(kCueValue8Bit, "Dimmer", 0, true);
    EXPECT_FALSE(snapping.row->isPercentShown()) << "a snapping row never shows percent";
    Row speed(kCueValue8Bit, "Play Speed", 127);
    ASSERT_NE(speed.row->valueIsPercentItem, nullptr);
    EXPECT_EQ(speed.row->valueIsPercentItem->text(), "Show Value as Play Speed Multiplier");
}

// The two rows are given the same progress and know each other, since whether the out point comes
// too early can only be told from both. The title over the slider, the tool tip and the formatter
// of the numeric field all follow from that one call.
TEST_F(ValueEditorTest, InAndOutPointsShowTheMoviesTimecodeAndAnOutPointBeforeTheInPointIsDim) {
    Row in(kCueValue16Bit, "In Frame"), out(kCueValue16Bit, "Out Frame", 65535);
    in.model.setCurrentVal(40000);
    out.model.setCurrentVal(30000);
    PexaLayerProgress r = OutPointBeforeInPoint();
    for (Row* row : {&in, &out}) row->row->setInOrOutFrame(r, true, out.row.get(), in.row.get());
    EXPECT_TRUE(out.row->hasSpecialSliderString());
    EXPECT_TRUE(out.row->sliderTitleIsDim()) << "the out point lies before the in point";
    const QString tip = out.row->toNumericValue->toolTip();
    // Four seconds at 25 frames a second are 100 frames, yet the out point reads 99, one less,
    // while the in point at 6 seconds reads the full 6 × 25 = 150. The two rows thus count their
    // frames differently, and a change to one must not be carried over to the other.
    EXPECT_TRUE(tip.startsWith("Out Frame 00:00:04:00 = 00099 = 99 file frames @ 25.00 FPS.")) << tip.toStdString();
    EXPECT_TRUE(in.row->toNumericValue->toolTip().contains("= 150 file frames @ 25.00 FPS"));
    auto* f = dynamic_cast<ui::ValueEditorFormatter*>(out.row->toNumericValue->formatter());
    ASSERT_NE(f, nullptr);
    // The movie has 10 × 25 = 250 frames spread over 65536 values, so one second takes 25 × 65536
    // / 250 = 6553.6 of them. The formatter needs this to turn a typed time into a value.
    EXPECT_NEAR(f->inFrameOutFrameFactor, 25 * 65536.0 / 250, 1e-6) << "value units per second of the movie";

    // The out point is now at 8 seconds, after the in point at 6, and both rows are given the
    // progress again, which has to take the dimming back.
    r.outPoint = 8 * 256;
    out.model.setCurrentVal(50000);
    for (Row* row : {&in, &out}) row->row->setInOrOutFrame(r, true, out.row.get(), in.row.get());
    EXPECT_FALSE(out.row->sliderTitleIsDim());

    // The same progress with the flag off: the row drops its timecode instead of leaving an old
    // one over the slider, and the tool tip falls back to explaining the raw range.
    in.row->setInOrOutFrame(r, false, out.row.get(), in.row.get());
    EXPECT_FALSE(in.row->hasSpecialSliderString());
    EXPECT_EQ(in.row->toNumericValue->toolTip(),
              "In Frame / Out Frame must be entered as 0-65535 when no movie time feedback available");
}

// The result is a bit mask in which bit i says that rects[i] is in use: 0x40 is bit 6 and 0x80 is
// bit 7, so those two rectangles are filled and rects[3] stays null. A caller should go by the
// bits to know which marks to draw.
TEST_F(ValueEditorTest, StatusMarksAndTheirImages) {
    std::array<QRectF, 8> rects;
    DValueStatus s;
    s.nonHomeVal = 1;
    s.nonZeroTime = 1;
    EXPECT_EQ(ValueEditor::getSubRects(rects, true, s), 0x40 | 0x80);
    EXPECT_EQ(rects[6], QRectF(8, 7, 7, 6));
    EXPECT_EQ(rects[7], QRectF(0, 7, 7, 6));
    EXPECT_TRUE(rects[3].isNull());
    EXPECT_EQ(ValueEditor::getSubRects(rects, false, DValueStatus{}), 0x01) << "no button: the grid's own mark";
    const QImage marks = ValueEditor::updateClearButton(nullptr, s);
    EXPECT_FALSE(marks.isNull());
    EXPECT_TRUE(ValueEditor::updateClearButton(nullptr, DValueStatus{}).isNull()) << "nothing to mark";
    QRectF drawn;
    // The top bit of the number is a flag for a broken link and the rest is the preset's own
    // number, so 0x8000 | 5 and 5 name the same preset. Code that reads the number has to mask the
    // flag off first.
    s.presetPaletteNumber = 0x8000 | 5;
    ValueEditor::bulletImageForPresetGrid(s, &drawn);
    // The height comes from the rectangle the call reports and doubles from 7 to 14 with the flag.
    // Whoever places the mark has to use that rectangle and not a fixed size.
    EXPECT_EQ(drawn.height(), 14) << "a broken link makes the drawn rectangle taller";
    s.presetPaletteNumber = 5;
    ValueEditor::bulletImageForPresetGrid(s, &drawn);
    EXPECT_EQ(drawn.height(), 7);
}

// The values are checked in the user defaults themselves and not through timelineLayoutPrefs, so
// the names of the keys are held fixed as well; renaming one would lose what users have stored.
// The three flags are given by position, and setting the middle one differently from its
// neighbours catches an exchanged pair.
TEST_F(ValueEditorTest, TheTimelineLayoutPreferenceReadsBackAsStored) {
    EXPECT_EQ(ValueEditor::timelineLayoutPrefs(), editors::TimelineLayoutPrefs{}) << "absent reads as all off";
    ValueEditor::setGlobalLayoutPrefs({true, false, true});
    const PlDictionary stored =
        platform::PlUserDefaults::standardUserDefaults()->dictionaryForKey("ValueEditorTimelineLayoutPrefs");
    ASSERT_FALSE(stored.isNil());
    EXPECT_TRUE(stored.boolForKey("clearButton"));
    EXPECT_FALSE(stored.boolForKey("bothNumericAndPopup"));
    EXPECT_TRUE(stored.boolForKey("bumpers"));
    platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey("ValueEditorTimelineLayoutPrefs");
}

// ---- The slider ----

TEST_F(ValueEditorTest, TheSliderMarksItsHomeValueAndSnapsOnlyTheMiddleOfSixteenBits) {
    editors::ValueEditorSliderCell cell;
    cell.setMinValue(0);
    cell.setMaxValue(65535);
    const QRectF bounds(0, 0, 200, 25);
    EXPECT_EQ(cell.numberOfTickMarks(), 0);
    cell.setHomeVal(32767);
    EXPECT_EQ(cell.numberOfTickMarks(), 3);
    EXPECT_TRUE(cell.rectOfTickMarkAtIndex(0, bounds).isEmpty());
    EXPECT_TRUE(cell.rectOfTickMarkAtIndex(2, bounds).isEmpty());
    // The places the plain cell would give its ticks, taken as the measure for the two ends. The
    // tolerance of one point in the middle leaves room for rounding to whole pixels.
    const QRectF r0 = cell.baseTickMarkRect(0, bounds), r2 = cell.baseTickMarkRect(2, bounds);
    EXPECT_NEAR(cell.rectOfTickMarkAtIndex(1, bounds).x(), (r0.x() + r2.x()) / 2, 1.0) << "one tick in the middle";
    cell.setHomeVal(0);
    EXPECT_EQ(cell.rectOfTickMarkAtIndex(1, bounds), r0) << "home at the minimum: the left end";
    cell.setHomeVal(70000);
    EXPECT_EQ(cell.rectOfTickMarkAtIndex(1, bounds), r2) << "home at or above the maximum: the right end";
    cell.setHomeVal(-1);
    EXPECT_EQ(cell.numberOfTickMarks(), 3);
    EXPECT_EQ(cell.rectOfTickMarkAtIndex(0, bounds), r0) << "the plain cell's ticks again";

    struct Snap {
        // A value snaps to a home of 32767 when it is less than 500 away: 33266 is 499 off and
        // snaps, 33267 and 32267 are exactly 500 off and stay. Another home does not attract at
        // all, so 126 beside a home of 127 stays, and neither does the missing home of -1.
        int64_t home;
        double value, expected;
    } snaps[] = {{32767, 32300, 32767}, {32767, 32267, 32267}, {32767, 33267, 33267},
                 {32767, 33266, 32767}, {127, 126, 126},       {-1, 32300, 32300}};
    for (const Snap& s : snaps) {
        cell.setHomeVal(s.home);
        EXPECT_EQ(cell.closestTickMarkValueToValue(s.value), s.expected) << s.home << " " << s.value;
    }
}

// A title-only slider has no track or knob to fall back on, so without a title its frame must stay
// fully empty. A title that is too wide is cut to the control: sixty letters in a slider 100 wide
// give a rectangle from 0 to 100 and no further.
TEST_F(ValueEditorTest, ATitleOnlySliderWithoutATitleDrawsNothingAndAWideTitleFitsTheControl) {
    ValueEditorSlider slider;
    slider.resize(100, 25);
    slider.cell().setShowsCustomTitleOnly(true);
    QImage img = uitest::BlankImage(100, 25);
    {
        QPainter p(&img);
        slider.cell().drawWithFrame(p, QRectF(0, 0, 100, 25), slider.cellView());
    }
    EXPECT_TRUE(uitest::OpaqueBounds(img).isEmpty());
    editors::SliderTitle t;
    t.text = QString(60, 'W');
    slider.cell().setCustomTitle(t);
    const QRectF r = slider.cell().customTitleRect(QRectF(0, 0, 100, 25), slider.cell().customTitleSize(),
                                                   QRectF(0, 0, 100, 25));
    EXPECT_EQ(r.x(), 0);
    EXPECT_EQ(r.width(), 100);
    // With no offset the title sits at the bottom of the control, inside it.
    EXPECT_EQ(r.bottom(), 25);
    EXPECT_GE(r.top(), 25 - std::max(10.0, r.height()));
    // The title starts 10 points above the bottom, 40 - 10 = 30, and one 8 high then ends at 38. A
    // taller title would run out of the control from there, so it is moved up until its bottom
    // touches the edge, as in the case above.
    const QRectF high = slider.cell().customTitleRect(QRectF(0, 0, 100, 40), QSizeF(30, 8), QRectF(0, 0, 100, 40));
    EXPECT_EQ(high.top(), 30) << "10 points above the bottom when it fits there";
}

TEST_F(ValueEditorTest, ATitlesMeasureIsTheFontsOwnMeasureOfItsText) {
    // Readings made of digits, signs and units, and titles with other
    // letters; a pair that a face kerns ("x-" in DejaVu Serif, "x." and "s:"
    // in this Nimbus Sans) must not be taken as its two characters side by
    // side.
    const char* const texts[] = {"-123.45\u00B0", "0.500x", "1.000x",   "4.57x",      "100%",     "12:34:56:07",
                                 "  0.000000\u00B0", "-0.0050x", "1,5 s",  "7",          "",         "11111.",
                                 "-1.7x",        "x.x.",    "0.5x-2",  "2s:",        "STOPPED",  "Tx 12",
                                 "AV 1.0",       "0x"};
    for (const uitest::Face& f : uitest::ReadingFaces()) {
        SCOPED_TRACE(f.what);
        // The font's own metrics are the reference. An empty text is among the cases: it measures
        // 0 wide but still a full line high, so the height must not depend on there being
        // characters.
        const QFontMetricsF metrics(f.font);
        // Twice: the first measures the characters, the second answers from
        // what the first kept.
        for (int pass = 0; pass < 2; ++pass)
            for (const char* text : texts) {
                SCOPED_TRACE(text);
                // A new slider for each text and each pass, so whatever the first pass kept has to
                // lie outside a single slider for the second to answer from it. A wrong entry kept
                // under the wrong font or character would show in the second pass.
                ValueEditorSlider slider;
                editors::SliderTitle t;
                t.text = QString::fromUtf8(text);
                t.font = f.font;
                slider.cell().setCustomTitle(t);
                EXPECT_EQ(slider.cell().customTitleSize(),
                          QSizeF(metrics.horizontalAdvance(t.text), metrics.height()));
            }
    }
}

// A slider keeps its title's drawing from paint to paint; whatever changed
// between two paints (the reading, its font, colour, alignment, the
// slider's width, the pixel ratio, the track shown or not), the slider
// shows what a fresh slider given the same title shows. Each step of the
// walk changes one of them alone.
TEST_F(ValueEditorTest, ASlidersTitleDrawnAgainIsWhatAFreshSliderDraws) {
    const char* const texts[] = {"0.512", "-123.45\u00B0", "4.57x", "STOPPED", "A reading far too wide to fit"};
    QFont rows = ui::SystemFont(12);
    rows.setPixelSize(12);
    QFont italic = rows;
    italic.setItalic(true);
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPixelSize(13);
    const QFont fonts[] = {rows, italic, serif};
    const QColor colours[] = {Qt::white, QColor(120, 120, 120)};
    const Qt::Alignment alignments[] = {Qt::AlignRight, Qt::AlignLeft, Qt::AlignHCenter};
    const int widths[] = {140, 97, 41};
    const qreal ratios[] = {1, 2};
    const bool titleOnly[] = {true, false};
    // This one slider lives through the whole walk and carries its kept drawing from step to step,
    // while its counterpart is made new each time. Both have the same range and value, so a
    // difference can come only from something kept.
    ValueEditorSlider kept;
    kept.cell().setMaxValue(255);
    kept.cell().setDoubleValue(100);
    const auto picture = [](ValueEditorSlider& slider, int width, qreal ratio) {
        slider.resize(width, 25);
        // The picture is 3 pixels wider than the slider on each side and 2 higher above and below,
        // matching the translation by (3, 2). Ink that leaves the slider's frame therefore shows
        // up in the comparison instead of being cut off by the image's edge.
        QImage image(QSize(width + 6, 29) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(QColor(44, 44, 46));
        QPainter p(&image);
        p.translate(3, 2);
        slider.cell().drawWithFrame(p, QRectF(0, 0, width, 25), slider.cellView());
        return image;
    };
    uitest::WalkChangingOneAtATime(
        {int(std::size(texts)), int(std::size(fonts)), int(std::size(colours)), int(std::size(alignments)),
         int(std::size(widths)), int(std::size(ratios)), int(std::size(titleOnly))},
        [&](const std::vector<int>& at) {
            editors::SliderTitle title;
            title.text = QString::fromUtf8(texts[at[0]]);
            title.font = fonts[at[1]];
            title.color = colours[at[2]];
            title.alignment = alignments[at[3]];
            ValueEditorSlider fresh;
            fresh.cell().setMaxValue(255);
            fresh.cell().setDoubleValue(100);
            for (ValueEditorSlider* s : {&kept, &fresh}) {
                // Both sliders get the title and the mode through the same calls in the same
                // order. The kept one has to notice by itself that its drawing no longer fits;
                // nothing here tells it to throw the drawing away.
                s->cell().setCustomTitle(title);
                s->cell().setShowsCustomTitleOnly(titleOnly[at[6]]);
            }
            const std::string where = std::string(texts[at[0]]) + " / font " + std::to_string(at[1]) +
                                      " / colour " + std::to_string(at[2]) + " / alignment " +
                                      std::to_string(at[3]) + " / width " + std::to_string(widths[at[4]]) +
                                      " / ratio " + std::to_string(ratios[at[5]]) + " / title only " +
                                      std::to_string(at[6]);
            const QImage again = picture(kept, widths[at[4]], ratios[at[5]]);
            const QImage first = picture(fresh, widths[at[4]], ratios[at[5]]);
            const std::string differ = uitest::FirstDifference(again, first);
            EXPECT_EQ(differ, "") << where;
            if (!differ.empty()) {
                uitest::SaveScreenshot(again, "slider_title_again");
                uitest::SaveScreenshot(first, "slider_title_fresh");
            }
            // Tells the walk whether this step matched.
            return differ.empty();
        });
}

// A row's reading follows its value: each new text shows in the rows'
// reading style, whatever was left on the title before it (an out point's
// dim timecode, another offset, no title at all). After each step the row's
// slider draws what the slider of a fresh row given only that step draws.
TEST_F(ValueEditorTest, EachReadingARowIsGivenShowsAsOnAFreshRow) {
    const struct Step {
        const char* what;
        const char* reading;
        int xOffset;
        // An out point before the in point: its timecode shows dim.
        bool dimOutPoint;
    } steps[] = {
        {"a first reading", "1.000x", 16, false},
        {"the reading moves on", "1.013x", 16, false},
        {"a wider one", "12.013x", 16, false},
        {"an out point before the in point", nullptr, 0, true},
        {"a reading after the dim timecode", "0.512x", 0, false},
        {"at another offset", "0.513x", 16, false},
        {"no reading", nullptr, 16, false},
        {"a reading again", "-45.00\u00B0", 16, false},
    };
    // Gives one step to a pair of rows. The out point case needs both, since each row's timecode
    // is set from the two together; a plain reading goes to the out row alone, and no reading is
    // passed as an absent title, not as an empty one. The fatal check inside ends only this
    // function and not the test.
    const auto giveStep = [](Row& in, Row& out, const Step& s) {
        if (s.dimOutPoint) {
            const PexaLayerProgress r = OutPointBeforeInPoint();
            for (Row* row : {&in, &out}) row->row->setInOrOutFrame(r, true, out.row.get(), in.row.get());
            ASSERT_TRUE(out.row->sliderTitleIsDim());
            return;
        }
        out.row->setSliderTitle(s.reading ? std::optional<QString>(QString::fromUtf8(s.reading)) : std::nullopt,
                                QString(), s.xOffset);
    };
    const auto picture = [](ValueEditorSlider& slider) {
        QImage image(slider.size() + QSize(6, 4), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(44, 44, 46));
        QPainter p(&image);
        p.translate(3, 2);
        slider.cell().drawWithFrame(p, QRectF(slider.rect()), slider.cellView());
        return image;
    };
    // Both pairs get the same value and a first poll before any step, so that the sliders compared
    // later have their knobs in the same place.
    const auto shown = [&](Row& row) {
        row.model.setCurrentVal(30000);
        row.row->update(none);
    };
    Row keptIn(kCueValue16Bit, "In Frame"), kept(kCueValue16Bit, "Out Frame", 65535);
    for (Row* row : {&keptIn, &kept}) shown(*row);
    ASSERT_NE(kept.row->toSlider, nullptr);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        giveStep(keptIn, kept, s);
        // The fresh pair sees only this one step, while the kept pair has been through all the
        // steps before. Any style, colour or offset that an earlier step left on the kept title
        // makes the pictures differ.
        Row freshIn(kCueValue16Bit, "In Frame"), fresh(kCueValue16Bit, "Out Frame", 65535);
        for (Row* row : {&freshIn, &fresh}) shown(*row);
        giveStep(freshIn, fresh, s);
        ASSERT_EQ(kept.row->toSlider->size(), fresh.row->toSlider->size());
        // A title must be there exactly when the step gives one, as a reading or as the out
        // point's timecode; with neither it must be gone altogether.
        EXPECT_EQ(kept.row->toSlider->cell().customTitle().has_value(), s.reading || s.dimOutPoint);
        const QImage again = picture(*kept.row->toSlider), first = picture(*fresh.row->toSlider);
        const std::string differ = uitest::FirstDifference(again, first);
        EXPECT_EQ(differ, "");
        if (!differ.empty()) {
            uitest::SaveScreenshot(again, "row_reading_again");
            uitest::SaveScreenshot(first, "row_reading_fresh");
            // The steps build on one another, so after one difference the later ones would mostly
            // report the same thing again.
            return;
        }
    }
}

TEST_F(ValueEditorTest, ADisabledSliderTellsTheOperatorAndDoesNotMove) {
    ValueEditorSlider slider;
    slider.resize(100, 25);
    slider.cell().setMaxValue(255);
    slider.setDoubleValue(10);
    slider.setSliderEnabled(false);
    // The two callbacks are hooked up after the value has been set and the slider disabled, so
    // only the click can count.
    int told = 0, moved = 0;
    slider.onDisabledPress = [&] { ++told; };
    slider.onValueChanged = [&](double) { ++moved; };
    // At 90 of 100 pixels an enabled slider with this range would go far above 10, so the
    // unchanged value does show that the press was refused. The press is reported once, through
    // its own callback, and the value callback stays quiet.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(90, 12));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(slider.doubleValue(), 10);
}

namespace slidercache {

// One ground colour for the canvases, for the fill before a partial repaint and for the panel
// roots below. A second shade in one of these places would make the pixel comparisons fail around
// the slider's soft edges.
const QColor kGround(44, 44, 46);

// The number of pixels two pictures of the same size differ in.
int Differing(const QImage& a, const QImage& b) {
    // Pictures of different sizes give one more than the first one's area, a number that no
    // comparison of equal sizes can reach and that is not 0 even for an empty picture. Expecting 0
    // thus also checks the size.
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    // Both are brought to one format with 32 bits a pixel, so that the rows can be compared word
    // by word whatever formats the pictures came in.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) n += p[col] != q[col];
    }
    return n;
}

// A panel's piece with the slider at an odd place in it, as a root paints it.
struct Canvas {
    // The extra 9 by 6 pixels leave the slider 5 free on the left, 4 on the right, 3 above and 3
    // below, so drawing outside its frame is seen on each side. The size is multiplied by the
    // scale while painting stays in unscaled coordinates, which the device pixel ratio sees to.
    Canvas(QSize size, qreal scale) : image((size + QSize(9, 6)) * scale, QImage::Format_RGB32) {
        image.setDevicePixelRatio(scale);
        image.fill(kGround);
    }
    QImage image;
    static constexpr QPoint kAt{5, 3};
};

} // namespace slidercache

// The track a slider is blitted from is a picture kept per look; what the
// slider shows must be, pixel for pixel, what painting it anew shows: for
// each size, state, theme, pixel ratio and value the cached drawing of the
// whole slider, and the repaint after a move of only where the knob was and
// where it is, equal the whole drawing. Two deliberately broken repaints
// show that the comparison sees a fault: one that leaves out where the knob
// was, and a knob drawn a pixel away.
TEST_F(ValueEditorTest, ASlidersCachedDrawingIsItsWholeDrawing) {
    using slidercache::Canvas;
    using slidercache::Differing;
    // If both keys led to one theme, the flat looks would only repeat the gradient ones and a
    // cached track shared between themes would go unnoticed.
    ASSERT_NE(DkThemeManager::sharedManager().themeForKey("gradientTheme"),
              DkThemeManager::sharedManager().themeForKey("flatTheme"))
        << "two themes to draw in";
    const struct Look {
        const char* what;
        QSize size;
        bool enabled;
        const char* theme;
        int64_t home;
        qreal scale;
        const char* title;
    } looks[] = {
        {"a row's slider", {370, 25}, true, "gradientTheme", 0, 1, nullptr},
        {"its home in the middle", {370, 25}, true, "gradientTheme", 32767, 1, nullptr},
        {"without a home mark", {370, 25}, true, "gradientTheme", -1, 1, nullptr},
        {"disabled", {370, 25}, false, "gradientTheme", 32767, 1, nullptr},
        {"in the flat theme", {370, 25}, true, "flatTheme", 1000, 1, nullptr},
        {"disabled in the flat theme", {370, 25}, false, "flatTheme", 1000, 1, nullptr},
        {"narrow", {64, 25}, true, "gradientTheme", 40000, 1, nullptr},
        {"too narrow for the track's skin", {24, 25}, true, "gradientTheme", 0, 1, nullptr},
        {"at twice the pixels", {370, 25}, true, "gradientTheme", 32767, 2, nullptr},
        {"disabled at twice the pixels", {200, 25}, false, "flatTheme", 0, 2, nullptr},
        {"under a formula's reading", {370, 25}, true, "gradientTheme", 32767, 1, "-123.45 deg"},
        {"under a reading at twice the pixels", {370, 25}, true, "gradientTheme", 0, 2, "2.50x"},
    };
    // Taken as a ring: each value moves to the next and the last one back to the first. 130 to 131
    // is far less than a pixel, as a slider 370 wide has at least 65535 / 370 = 177 values to
    // each. 40000.5 tests a fraction, and the two ends test the knob against the edges.
    const double values[] = {0, 130, 131, 32767, 40000.5, 64000, 65535, 3};
    for (const Look& l : looks) {
        SCOPED_TRACE(l.what);
        ValueEditorSlider slider;
        slider.resize(l.size);
        slider.cell().setThemeKey(l.theme);
        slider.cell().setMaxValue(65535);
        slider.cell().setHomeVal(l.home);
        slider.setSliderEnabled(l.enabled);
        if (l.title) {
            editors::SliderTitle t;
            t.text = l.title;
            t.font = ui::SystemFont(12);
            t.font.setPixelSize(12);
            slider.cell().setCustomTitle(t);
        }
        const QRectF frame(slider.rect());
        // The whole drawing, painted anew.
        const auto whole = [&](double v) {
            slider.cell().setDoubleValue(v);
            Canvas c(l.size, l.scale);
            QPainter p(&c.image);
            p.translate(Canvas::kAt);
            slider.cell().drawWithFrame(p, frame, slider.cellView());
            return c.image;
        };
        // The slider's own drawing of the dirty part over a picture of it at
        // another value, the ground filled there first as a root does.
        const auto repaint = [&](QImage before, double v, const QRegion& dirty) {
            slider.setDoubleValue(v);
            QPainter p(&before);
            p.translate(Canvas::kAt);
            p.setClipRegion(dirty);
            p.fillRect(frame, slidercache::kGround);
            slider.drawInPainter(p);
            return before;
        };
        const auto cached = [&](double v) {
            Canvas c(l.size, l.scale);
            return repaint(c.image, v, QRegion(frame.toRect()));
        };
        for (std::size_t i = 0; i < std::size(values); ++i) {
            const double from = values[i], to = values[(i + 1) % std::size(values)];
            SCOPED_TRACE(testing::Message() << "from " << from << " to " << to);
            const QImage drawn = whole(from);
            EXPECT_EQ(Differing(cached(from), drawn), 0) << "the whole slider from its picture";
            EXPECT_EQ(Differing(cached(from), drawn), 0) << "and again, from the kept picture";
            // The knob's rectangle follows from the value the cell holds, so the old place has to
            // be taken before the new value is set and the new one after. The cell is still at
            // from here, left there by the cached drawing just above.
            const QRect was = slider.cell().knobDrawingRect(frame);
            slider.cell().setDoubleValue(to);
            const QRect is = slider.cell().knobDrawingRect(frame);
            const QImage moved = repaint(drawn, to, QRegion(was).united(is));
            const int off = Differing(moved, whole(to));
            EXPECT_EQ(off, 0) << "the move repainted where the knob was and is";
            if (off) {
                uitest::SaveScreenshot(moved, std::string("slider_cached_") + l.what);
                uitest::SaveScreenshot(whole(to), std::string("slider_whole_") + l.what);
            }
            // If the two places overlap, the new knob may cover all that the old one drew, and
            // leaving the old place out of the repaint would then show no difference. The
            // counter-check makes sense only when they lie apart.
            if (was.intersects(is)) continue;
            EXPECT_GT(Differing(repaint(drawn, to, QRegion(is)), whole(to)), 0)
                << "broken: the knob's old place left as it was";
        }
        // A knob one device pixel away.
        const double pixel = 65535.0 / ((l.size.width() - slider.cell().knobSize().width()) * l.scale);
        EXPECT_GT(Differing(cached(20000 + pixel), whole(20000)), 0) << "broken: the knob a pixel away";
    }
}

// A panel root on the sliders' ground, 376 x 31, as the content of a themed
// window or inside a plain one (moved off its corner).
struct SliderRowWindow {
    // The root is 31 high: a row of 25 placed at 3 leaves 3 below it. In the plain window the root
    // stands at (7, 9), so a repaint that mixes up window and root coordinates lands in the wrong
    // place and shows on the screen.
    explicit SliderRowWindow(bool themed) : themed(themed) {
        root.setAutoFillBackground(true);
        QPalette pal = root.palette();
        pal.setColor(QPalette::Window, slidercache::kGround);
        root.setPalette(pal);
        root.resize(376, 31);
        if (themed) {
            themedWindow.setContentSize(root.size());
            themedWindow.setContentView(&root);
        } else {
            plainWindow.resize(400, 60);
            root.setParent(&plainWindow);
            root.move(7, 9);
        }
    }
    QWidget& window() { return themed ? static_cast<QWidget&>(themedWindow) : plainWindow; }

    const bool themed;
    DkThemePexaWindow themedWindow;
    QWidget plainWindow;
    // Declared last so that it is destroyed first. It becomes a child of one of the windows, and a
    // QWidget deletes the children it still has; a root that outlived its turn would be deleted as
    // if it came from the heap, although it is a member.
    PseudoRootView root;
};

// A row in a panel's root, its value moving as a playing show moves it:
// each tick repaints, of the slider, no more than where its knob was and
// where it is (nothing for a move within the knob's pixel) and where a
// reading over it was and is, and what the screen then shows is the panel
// drawn whole, in a themed window and in a plain one.
TEST_F(ValueEditorTest, AMovingValueRepaintsTheKnobsPlacesAndTheScreenShowsTheWholeDrawing) {
    for (const bool themed : {true, false}) {
        SCOPED_TRACE(themed ? "themed window" : "plain window");
        SliderRowWindow panel(themed);
        PseudoRootView& root = panel.root;
        Row r(kCueValue16Bit, "X Position", 32767);
        ValueEditor& row = *r.row;
        ASSERT_NE(row.toSlider, nullptr);
        row.move(0, 3);
        root.addSubview(&row);
        QWidget& window = panel.window();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The knob of the first value sits on a whole pixel.
        const double start = std::round(10 * 65535.0 / (row.toSlider->width() - row.toSlider->cell().knobSize().width()));
        r.model.setCurrentVal(static_cast<float>(start));
        row.update(none);
        uitest::PaintLog log({&root});
        log.Flush();
        QCoreApplication::processEvents();
        const QRect slider = row.toSlider->geometry().translated(row.pos());
        const QRectF sliderFrame(row.toSlider->rect());
        ASSERT_GT(sliderFrame.width(), 100);
        // The value steps that move the knob by one pixel.
        const double pixel = 65535.0 / (sliderFrame.width() - row.toSlider->cell().knobSize().width());
        const int knobArea = [&] {
            const QRect k = row.toSlider->cell().knobDrawingRect(sliderFrame);
            return k.width() * k.height();
        }();
        // A formula's reading over the slider changes with the value; the
        // title steps leave the value where it is.
        const struct Step {
            const char* what;
            double value;
            // Three cases in one pointer: null leaves the title as it is, an empty text takes it
            // away, and anything else sets it.
            const char* title;
            bool sliderRepaints;
        } steps[] = {
            {"within the knob's pixel", start + pixel / 4, nullptr, false},
            {"a pixel", start + pixel, nullptr, true},
            {"a few pixels", start + 4 * pixel, nullptr, true},
            {"across the home mark", 40000, nullptr, true},
            {"to the end", 65535, nullptr, true},
            {"back to the start", 0, nullptr, true},
            {"standing", 0, nullptr, false},
            {"a reading comes", 0, "12.5 deg", true},
            {"the same reading", 0, "12.5 deg", false},
            {"another reading", 0, "13.75 deg", true},
            {"the knob under the reading", 34000, "13.75 deg", true},
            {"the reading goes", 34000, "", true},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            log.Clear();
            r.model.setCurrentVal(static_cast<float>(std::round(s.value)));
            // A playing show moves the change count along with the value, and also when the value
            // stays, as in the steps where nothing may be repainted.
            ++r.model.counts().changeCount;
            row.update(none);
            // Taken after the poll and before the new title. The two rectangles around the setter
            // are where the old and the new reading draw, and together they limit how much may be
            // repainted.
            const QRect titleBefore = row.toSlider->cell().titleDrawingRect(sliderFrame);
            if (s.title) row.setSliderTitle(*s.title ? std::optional<QString>(s.title) : std::nullopt, QString(), 16);
            const QRect titleAfter = row.toSlider->cell().titleDrawingRect(sliderFrame);
            log.Flush();
            // The numeric field is a part of the same root and repaints when its number changes,
            // so what was painted is cut down to the slider first.
            const QRegion painted = log.Painted(&root) & QRegion(slider);
            long area = 0;
            // The rectangles of a QRegion do not overlap, so their areas can simply be added.
            for (const QRect& p : painted) area += long(p.width()) * p.height();
            EXPECT_EQ(area > 0, s.sliderRepaints) << "the slider repainted";
            const QRect titles = titleBefore.united(titleAfter);
            // The limit is two knobs, the old place and the new, plus the one rectangle around
            // both titles. If a move repainted all between the two places, the long step from one
            // end to the other would go over it.
            EXPECT_LE(area, 2L * knobArea + long(titles.width()) * titles.height())
                << "no more than the knob's two places and the titles'";
            EXPECT_LT(area, long(slider.width()) * slider.height()) << "not the whole slider";
            const QPoint at = root.mapTo(&window, QPoint(0, 0));
            // The first picture is what the partial repaints have left on the screen, the second
            // is drawn afresh. It has to be read first, before anything draws the panel anew. The
            // place of the root in the window is worked out each time, since it differs between
            // the two windows.
            const QImage screen = window.screen()
                                      ->grabWindow(window.winId(), at.x(), at.y(), root.width(), root.height())
                                      .toImage()
                                      .convertToFormat(QImage::Format_RGB32);
            const QImage whole = root.grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(slidercache::Differing(screen, whole), 0) << "the screen shows the panel drawn whole";
        }
        // The row is owned by r and was only lent to the root, so it leaves the root before either
        // of them goes.
        row.setParent(nullptr);
        window.hide();
    }
}

// A reading over the slider that keeps its width (a formula's reading
// changing a digit or two) repaints only the characters that changed, with
// room for their ink; any other change repaints where the old and new
// readings are drawn. After every step the screen shows the panel drawn
// whole: a repaint that left out a changed glyph's ink, or put the kept
// glyphs elsewhere, shows there.
TEST_F(ValueEditorTest, ANewReadingOfTheSameWidthRepaintsOnlyItsChangedCharacters) {
    for (const bool themed : {true, false}) {
        SCOPED_TRACE(themed ? "themed window" : "plain window");
        SliderRowWindow panel(themed);
        DkThemePexaWindow& themedWindow = panel.themedWindow;
        PseudoRootView& root = panel.root;
        Row r(kCueValue16Bit, "X Position", 32767);
        ValueEditor& row = *r.row;
        ValueEditorSlider* slider = row.toSlider;
        ASSERT_NE(slider, nullptr);
        row.move(0, 3);
        root.addSubview(&row);
        QWidget& window = panel.window();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        r.model.setCurrentVal(1000);
        row.update(none);
        row.setSliderTitle(QStringLiteral("12.50\u00B0"), QString(), 16);
        uitest::PaintLog log({&root});
        log.Flush();
        QCoreApplication::processEvents();
        const int fullWidth = slider->width();
        // The three sizes a repaint may have. The middle one applies only where old and new text
        // are numbers of the same width at the same offset, so that the unchanged characters are
        // exactly where they were.
        enum Repaint { kNone, kChangedCharacters, kWholeReadings };
        const struct Step {
            const char* what;
            // Runs before anything is measured, and what it asks to be repainted is brought to the
            // screen first. It thus sets up a new starting state and is not counted with the
            // reading's own repaint.
            std::function<void()> before; // what else changes first
            const char* reading;          // null: none
            int xOffset;
            Repaint repaint;
        } steps[] = {
            {"the last digit", {}, "12.51\u00B0", 16, kChangedCharacters},
            {"a middle digit", {}, "13.51\u00B0", 16, kChangedCharacters},
            {"the first and the last", {}, "23.52\u00B0", 16, kChangedCharacters},
            {"all of its digits", {}, "98.76\u00B0", 16, kChangedCharacters},
            {"the same reading", {}, "98.76\u00B0", 16, kNone},
            {"a wider one", {}, "198.76\u00B0", 16, kWholeReadings},
            {"a narrower one", {}, "8.76\u00B0", 16, kWholeReadings},
            {"a sign, as wide as a digit or not", {}, "-8.76\u00B0", 16, kWholeReadings},
            {"its digits again", {}, "-8.77\u00B0", 16, kChangedCharacters},
            {"at another offset", {}, "-8.78\u00B0", 0, kWholeReadings},
            // The slider alone: the row's poll would give its own reading.
            {"the knob under the reading", [&] { slider->setDoubleValue(32767); }, "-8.79\u00B0", 0,
             kChangedCharacters},
            {"a reading that is not a number", {}, "STOP 12", 0, kWholeReadings},
            {"another such reading", {}, "STOP 13", 0, kWholeReadings},
            {"a number again", {}, "0.512x", 0, kWholeReadings},
            {"hidden and shown again",
             [&] {
                 slider->hide();
                 // Sets a reading while the slider is hidden. When it shows again it has to know
                 // this text as the one on display, because the step after it, from 0.513x to
                 // 0.514x, must count as one changed character.
                 row.setSliderTitle(QStringLiteral("0.513x"), QString(), 0);
                 slider->show();
             },
             "0.514x", 0, kChangedCharacters},
            {"narrowed", [&] { slider->resize(fullWidth - 40, slider->height()); }, "0.515x", 0,
             kChangedCharacters},
            {"a reading too wide for the slider", {}, "0.00000000000000000000000000516x", 0, kWholeReadings},
            {"another one as wide", {}, "0.00000000000000000000000000517x", 0, kWholeReadings},
            {"widened", [&] { slider->resize(fullWidth, slider->height()); }, "0.518x", 0, kWholeReadings},
            {"no reading", {}, nullptr, 0, kWholeReadings},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            if (s.before) s.before();
            ++r.model.counts().changeCount;
            row.update(none);
            // What that asked to repaint is on the screen before the reading changes.
            QCoreApplication::processEvents();
            // Brings to the screen what the step's preparation and the poll have asked for;
            // otherwise it would be painted together with the reading and make the logged area too
            // large. The themed window has its own call for it.
            if (themed)
                themedWindow.displayIfNeeded();
            else
                window.repaint();
            log.Clear();
            // Measured after the preparation, as that may have changed the slider's width and with
            // it the place of the reading.
            const QRectF frame(slider->rect());
            const QRect titleBefore = slider->cell().titleDrawingRect(frame);
            row.setSliderTitle(s.reading ? std::optional<QString>(QString::fromUtf8(s.reading))
                                         : std::nullopt,
                               QString(), s.xOffset);
            const QRect titleAfter = slider->cell().titleDrawingRect(frame);
            log.Flush();
            const QRect sliderInRoot = slider->geometry().translated(row.pos());
            const QRegion painted = log.Painted(&root) & QRegion(sliderInRoot);
            long area = 0;
            for (const QRect& p : painted) area += long(p.width()) * p.height();
            const QRect readings = titleBefore.united(titleAfter);
            switch (s.repaint) {
            case kNone:
                EXPECT_EQ(area, 0) << "nothing repainted";
                break;
            case kChangedCharacters:
                EXPECT_GT(area, 0);
                // Compared with the area of the new reading alone, so the limit stays strict: even
                // with all digits changed, the unit at the end is left out.
                EXPECT_LT(area, long(titleAfter.width()) * titleAfter.height())
                    << "less than where the reading is drawn";
                break;
            case kWholeReadings:
                // An exact comparison of regions, cut to the slider because a reading too wide for
                // it is not painted beyond it. Less would leave bits of the old text standing,
                // more would be wasted.
                EXPECT_EQ(QRegion(readings.translated(sliderInRoot.topLeft()) & sliderInRoot), painted)
                    << "where the old and the new readings are drawn";
                break;
            }
            const QPoint at = root.mapTo(&window, QPoint(0, 0));
            const QImage screen =
                window.screen()
                    ->grabWindow(window.winId(), at.x(), at.y(), root.width(), root.height())
                    .toImage()
                    .convertToFormat(QImage::Format_RGB32);
            const QImage whole = root.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const int differing = slidercache::Differing(screen, whole);
            EXPECT_EQ(differing, 0) << "the screen shows the panel drawn whole";
            if (differing) {
                uitest::SaveScreenshot(screen, "slider_reading_screen");
                uitest::SaveScreenshot(whole, "slider_reading_whole");
            }
        }
        row.setParent(nullptr);
        window.hide();
    }
}

// A playing show moves every model's change count each frame, most often
// with the value a row shows already. A row's tick touches its controls only
// where what they show moved: the field when its text changed, the slider
// when its knob moved on screen; nothing while the value stands.
TEST_F(ValueEditorTest, ATickRepaintsOnlyTheControlsWhoseDrawingMoved) {
    Row r(kCueValue16Bit, "X Position");
    ValueEditor& row = *r.row;
    ASSERT_NE(row.toTextValue, nullptr);
    ASSERT_NE(row.toSlider, nullptr);
    ASSERT_NE(row.toLabel, nullptr);
    r.model.setCurrentVal(1000);
    row.update(none);
    ASSERT_TRUE(uitest::ShowExposed(row));
    // The title is logged as a control that has no reason to move at all: a repaint of it would
    // mean that the poll redraws the row as a whole.
    uitest::PaintLog log({row.toTextValue, row.toSlider, row.toLabel});
    log.Flush();
    // The log is cleared first and flushed last, so it holds just this tick's painting. Raising
    // the change count keeps the poll from passing the tick over as one in which nothing happened.
    const auto tick = [&] {
        log.Clear();
        ++r.model.counts().changeCount;
        row.update(none);
        log.Flush();
    };
    for (int i = 0; i < 5; ++i) {
        tick();
        EXPECT_EQ(log.Paints(row.toTextValue) + log.Paints(row.toSlider) + log.Paints(row.toLabel), 0)
            << "standing tick " << i;
    }
    EXPECT_EQ(row.toTextValue->text(), "1000");

    struct Step {
        const char* what;
        float value;
        const char* text;
        bool field, slider;
    };
    // On a 16-bit slider a few hundred steps make one pixel of knob travel.
    const Step steps[] = {
        {"a fraction: the same whole number", 1000.4f, "1000", false, false},
        {"one step", 1001, "1001", true, false},
        {"the same again", 1001, "1001", false, false},
        {"a third of the range", 22000, "22000", true, true},
        {"back where it was", 1000, "1000", true, true},
    };
    // Field and slider are judged apart because they move at different steps. From 1000 to 1001
    // the text changes but the knob does not: the slider is less than 200 wide, so a pixel is over
    // 65535 / 200 = 327 values. At 1000.4 the field still reads 1000 and neither may repaint.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        r.model.setCurrentVal(s.value);
        tick();
        EXPECT_EQ(row.toTextValue->text(), s.text);
        EXPECT_EQ(log.Paints(row.toTextValue) > 0, s.field);
        EXPECT_EQ(log.Paints(row.toSlider) > 0, s.slider);
        EXPECT_EQ(log.Paints(row.toLabel), 0) << "the title never moves";
    }
    row.hide();
}

// The poll shows the model's number as its six-decimal text and the number
// that text reads as: the field's whole number and the slider follow that,
// not the float (0.99999994 shows as 1). Halfway cases, a negative zero,
// numbers too large for the millionths and ones no text reads back are in
// the table.
TEST_F(ValueEditorTest, APolledValueIsShownAsItsSixDecimalTextReadsBack) {
    const float values[] = {0,
                            1,
                            -1,
                            0.5f,
                            1.0f / 128,
                            3.0f / 128,
                            -5.0f / 128,
                            100.0078125f,
                            65534.9921875f,
                            0.99999994f,
                            254.99998f,
                            -1e-7f,
                            -0.0f,
                            1e-6f,
                            5e-7f,
                            123456.789f,
                            1e10f,
                            8.9e12f,
                            -4.2e15f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    // The timing row is taken along for the text only; the whole number and the field are checked
    // on the 16-bit row.
    for (int type : {kCueValue16Bit, kCueValueTiming}) {
        Row r(type, type == kCueValueTiming ? "Fade" : "X Position");
        ValueEditor& row = *r.row;
        for (float v : values) {
            SCOPED_TRACE(testing::Message() << "type " << type << " value " << v);
            r.model.setCurrentVal(v);
            ++r.model.counts().changeCount;
            row.update(none);
            const QString text = QString::asprintf("%f", v);
            EXPECT_EQ(row.currentValueText(), text);
            // The text is read back and the whole number taken from that. 0.99999994 is printed as
            // 1.000000 and gives 1, where cutting the float itself would give 0. -1e-7 is printed
            // as -0.000000 and gives 0 without a sign.
            const double read = text.toDouble();
            if (type != kCueValue16Bit) continue;
            // Converting a double outside the range of int is undefined, so it is limited first:
            // 1e10 ends at 2147483647 and minus infinity at the smallest int. Not a number is
            // asked for separately, since a clamp would hand it through.
            const int whole = std::isnan(read)
                                  ? 0
                                  : static_cast<int>(std::clamp(read, double(std::numeric_limits<int>::min()),
                                                                double(std::numeric_limits<int>::max())));
            EXPECT_EQ(row.getIntValue(), whole);
            ASSERT_NE(row.toTextValue, nullptr);
            EXPECT_EQ(row.toTextValue->text(), QString::number(whole));
        }
    }
}

// What a tick shows for each kind of value and each thing that can move:
// the new value in that very tick, and nothing repainted in the value's
// field for a tick that changed nothing it shows.
TEST_F(ValueEditorTest, ATickShowsWhatMovedAndRepaintsNoFieldForWhatDidNot) {
    const struct Kind {
        const char* what;
        int type;
        const char* name;
        float from, to;
        const char* text; // a text row's texts: from, then to
        const char* text2;
    } kinds[] = {
        {"an 8-bit number", kCueValue8Bit, "Opacity", 12, 203, nullptr, nullptr},
        {"a 16-bit number", kCueValue16Bit, "X Position", 48123, 48124, nullptr, nullptr},
        {"a number below zero", kCueValue16Bit, "Y Position", -517, -3, nullptr, nullptr},
        {"a library and a file", kCueValueLibFile, "Library", 770, 771, nullptr, nullptr},
        {"a yes or no pop-up", kCueValueYesNo, "TimeLock", 0, 1, nullptr, nullptr},
        {"a text", kCueValueText, "Text", 0, 0, "before", "after"},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        Row r(k.type, k.name);
        ValueEditor& row = *r.row;
        const auto set = [&](bool moved) {
            if (k.text)
                r.model.threadSafeSetCustomString(PlString(moved ? k.text2 : k.text));
            else
                r.model.setCurrentVal(moved ? k.to : k.from);
        };
        // What the row's value controls show, as one text.
        const auto shown = [&] {
            if (k.type == kCueValueYesNo) return QString::number(row.toPopUp->cell().indexOfSelectedItem());
            if (k.type == kCueValueLibFile) return row.toLibraryValue->text() + "/" + row.toFileValue->text();
            return row.toTextValue->text();
        };
        const auto expected = [&](bool moved) {
            if (k.text) return QString(moved ? k.text2 : k.text);
            const int v = static_cast<int>(moved ? k.to : k.from);
            if (k.type == kCueValueYesNo) return QString::number(v != 0 ? 1 : 0);
            // 770 is 3 × 256 + 2 and shows as 3/2, and 771 as 3/3. Only the file half differs, but
            // the paints of both fields are added up, so one of them is enough for the step.
            if (k.type == kCueValueLibFile) return QString("%1/%2").arg((v >> 8) & 0xFF).arg(v & 0xFF);
            return QString::number(v);
        };
        set(false);
        row.update(none);
        ASSERT_TRUE(uitest::ShowExposed(row));
        // Only the controls this type has and shows are kept. One control is enough: front and
        // back are then the same widget and its paints count twice, which does no harm because the
        // sum is only compared with 0.
        std::vector<QWidget*> fields;
        for (QWidget* w : {static_cast<QWidget*>(row.toTextValue), static_cast<QWidget*>(row.toLibraryValue),
                           static_cast<QWidget*>(row.toFileValue), static_cast<QWidget*>(row.toPopUp)})
            if (w && w->isVisible()) fields.push_back(w);
        ASSERT_FALSE(fields.empty());
        uitest::PaintLog log({fields.front(), fields.back()});
        log.Flush();
        const auto painted = [&] { return log.Paints(fields.front()) + log.Paints(fields.back()); };
        const auto tick = [&] {
            log.Clear();
            ++r.model.counts().changeCount;
            row.update(none);
            log.Flush();
        };
        EXPECT_EQ(shown(), expected(false));
        const struct Step {
            const char* what;
            std::function<void()> change;
            // moved says which of the two values must be on show after the step, and repaints
            // whether the step may touch the value's controls. They differ for the same value
            // again, which is shown but not drawn anew.
            bool moved;
            bool repaints;
        } steps[] = {
            {"a tick that moves nothing", [] {}, false, false},
            {"the value", [&] { set(true); }, true, true},
            {"the same value again", [] {}, true, false},
            {"its status", [&] {
                 // The home mark is turned over while the value stands. It belongs to another part
                 // of the row, so the value's field must not be drawn for it.
                 DValueStatus s = r.model.valueStatus();
                 s.nonHomeVal = !s.nonHomeVal;
                 r.model.setValueStatus(s);
             },
             true, false},
            {"the mode there and back",
             [&] {
                 row.setEditingFadeMode({1, 0});
                 // A tick in the other mode, so that the row is really shown that way before it
                 // changes back. What it paints is not judged below, as switching may well need
                 // repaints; only the content and the screen are.
                 tick();
                 row.setEditingFadeMode({0, 0});
             },
             true, false},
            {"the value back", [&] { set(false); }, false, true},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            s.change();
            tick();
            EXPECT_EQ(shown(), expected(s.moved));
            if (std::string(s.what) != "the mode there and back") {
                EXPECT_EQ(painted() > 0, s.repaints);
            }
            // What the screen shows after the tick's repaints (the window's
            // backing store) is the row drawn whole.
            const QImage screen = row.screen()->grabWindow(row.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage whole = row.grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(screen, whole) << "the screen shows what drawing the row whole shows";
        }
        row.hide();
    }
}

// A text row the same way: its field is set again only for another text.
TEST_F(ValueEditorTest, ATickRepaintsATextRowOnlyForAnotherText) {
    Row r(kCueValueText, "Text");
    ValueEditor& row = *r.row;
    ASSERT_NE(row.toTextValue, nullptr);
    r.model.threadSafeSetCustomString(PlString("first"));
    row.update(none);
    ASSERT_TRUE(uitest::ShowExposed(row));
    uitest::PaintLog log({row.toTextValue});
    log.Flush();
    const struct {
        const char* text;
        bool painted;
    } steps[] = {{"first", false}, {"first", false}, {"second", true}, {"second", false}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.text);
        log.Clear();
        // The same text is set as a new string and the change count is raised, so the poll cannot
        // go by either. It has to compare the text itself before it sets the field.
        r.model.threadSafeSetCustomString(PlString(s.text));
        ++r.model.counts().changeCount;
        row.update(none);
        log.Flush();
        EXPECT_EQ(row.toTextValue->text(), s.text);
        EXPECT_EQ(log.Paints(row.toTextValue) > 0, s.painted);
    }
    row.hide();
}

// A polled value is drawn by its field without going through the line
// edit; what the operator sees must be what the line edit would draw, for
// every kind of field a row shows a value in (and a number too wide for its
// field is left to the line edit, which scrolls it).
TEST_F(ValueEditorTest, AnIdleFieldDrawsItsValueAsTheLineEditWouldDrawIt) {
    const struct Case {
        const char* what;
        int type;
        const char* name;
        float value;
        const char* text; // a text row's
        bool drawnByTheField;
    } cases[] = {
        {"an 8-bit number", kCueValue8Bit, "Opacity", 203, nullptr, true},
        {"a 16-bit number", kCueValue16Bit, "X Position", 48123, nullptr, true},
        {"a number below zero", kCueValue16Bit, "Y Position", -517, nullptr, true},
        {"a library and a file", kCueValueLibFile, "Library", 770, nullptr, true},
        {"a yes or no pop-up", kCueValueYesNo, "TimeLock", 1, nullptr, false},
        // A text row's field takes typing at any time: the line edit keeps it.
        {"a text", kCueValueText, "Text", 0, "Cue words, 3 of them", false},
        {"a number too wide for its field", kCueValue16Bit, "Z Position", 123456789.0f, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Row r(c.type, c.name);
        r.model.setCurrentVal(c.value);
        if (c.text) r.model.threadSafeSetCustomString(PlString(c.text));
        QWidget panel;
        panel.resize(376, static_cast<int>(r.row->height()));
        panel.setAutoFillBackground(true);
        QPalette pal = panel.palette();
        pal.setColor(QPalette::Window, QColor(50, 50, 50));
        panel.setPalette(pal);
        // The row is placed in a painted panel so that the grabs have a solid ground under the
        // field's soft edges.
        r.row->setParent(&panel);
        r.row->update(none);
        std::vector<ui::DkHUDTextField*> fields;
        // The three pointers are brought to their common base type and doubles are left out, so a
        // field reached by two names is handled once.
        for (ui::DkHUDTextField* f : {static_cast<ui::DkHUDTextField*>(r.row->toTextValue),
                                      static_cast<ui::DkHUDTextField*>(r.row->toLibraryValue),
                                      static_cast<ui::DkHUDTextField*>(r.row->toFileValue)})
            if (f && std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(f);
        bool ownText = false;
        for (ui::DkHUDTextField* f : fields) ownText = ownText || f->drawsOwnText();
        // This picture has to come first: the event sent below hands the text to the line edit,
        // and after that the field's own drawing can no longer be seen.
        const QImage drawn = panel.grab().toImage();
        if (c.drawnByTheField) {
            EXPECT_TRUE(ownText) << "the poll left the value to the field";
        } else {
            for (ui::DkHUDTextField* f : fields) EXPECT_FALSE(f->drawsOwnText()) << "the line edit has it";
        }
        // A reader that knows only the line edit (the layout check) asks
        // for the text first: the line edit takes it over and draws it
        // from then on.
        for (ui::DkHUDTextField* f : fields) {
            const QString shown = f->text();
            QEvent prepare(ui::DkHUDTextField::kTextWantedEvent);
            QCoreApplication::sendEvent(f, &prepare);
            EXPECT_FALSE(f->drawsOwnText());
            // The cast makes the call read the line edit's stored text. QLineEdit::text is not
            // virtual, so through the field's own type the call may answer from the text the poll
            // left there. The check shows that the text has arrived unchanged.
            EXPECT_EQ(static_cast<QLineEdit*>(f)->text(), shown);
        }
        const QImage plain = panel.grab().toImage();
        ASSERT_EQ(drawn.size(), plain.size());
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (drawn.pixel(x, y) != plain.pixel(x, y)) ++differing;
        EXPECT_EQ(differing, 0) << "pixels the field drew otherwise than the line edit";
        if (differing) {
            drawn.save(QString::fromStdString(std::string("value_field_drawn_") + c.name + ".png"));
            plain.save(QString::fromStdString(std::string("value_field_line_edit_") + c.name + ".png"));
        }
        r.row->setParent(nullptr);
    }
}

// A pseudo root draws an idle field straight into its own painter; what
// it draws is, pixel for pixel, what the widget system's rendering of the
// field gives (debugging switch 5 sends the fields that way), for each kind
// of row, enabled and disabled, in a themed window and in a plain one.
TEST_F(ValueEditorTest, ARootDrawsItsIdleFieldsAsTheirOwnRenderingDoes) {
    const struct Case {
        const char* what;
        int type;
        const char* name;
        float value;
        const char* text; // a text row's
        bool disabled;
        bool drawnByTheRoot;
    } cases[] = {
        {"an 8-bit number", kCueValue8Bit, "Opacity", 203, nullptr, false, true},
        {"a 16-bit number", kCueValue16Bit, "X Position", 48123, nullptr, false, true},
        {"a number below zero", kCueValue16Bit, "Y Position", -517, nullptr, false, true},
        {"a library and a file", kCueValueLibFile, "Library", 770, nullptr, false, true},
        {"a disabled number", kCueValue16Bit, "Z Position", 1234, nullptr, true, true},
        {"a disabled library and file", kCueValueLibFile, "Library", 1027, nullptr, true, true},
        // The line edit holds a text row's text: the widget system draws it.
        {"a text", kCueValueText, "Text", 0, "Cue words, 3 of them", false, false},
        {"a number too wide for its field", kCueValue16Bit, "Z Position", 123456789.0f, nullptr, false, false},
    };
    for (const bool themed : {true, false}) {
        SCOPED_TRACE(themed ? "themed window" : "plain window");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            DkThemePexaWindow themedWindow;
            QWidget plainWindow;
            // Declared after both windows and so destroyed before them, as it is a child of one of
            // them. The row further down is declared later still and goes first.
            PseudoRootView root;
            const int height = c.type == kCueValueLibFile ? 50 : 25;
            root.resize(376, height + 8);
            if (themed) {
                themedWindow.setContentSize(root.size());
                themedWindow.setContentView(&root);
            } else {
                plainWindow.resize(400, height + 30);
                root.setParent(&plainWindow);
                root.move(7, 9);
            }
            Row r(c.type, c.name);
            r.model.setCurrentVal(c.value);
            if (c.text) r.model.threadSafeSetCustomString(PlString(c.text));
            r.row->move(0, 3);
            root.addSubview(r.row.get());
            QWidget& window = themed ? static_cast<QWidget&>(themedWindow) : plainWindow;
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            r.row->update(none);
            std::vector<ui::DkHUDTextField*> fields;
            for (ui::DkHUDTextField* f : {static_cast<ui::DkHUDTextField*>(r.row->toTextValue),
                                          static_cast<ui::DkHUDTextField*>(r.row->toLibraryValue),
                                          static_cast<ui::DkHUDTextField*>(r.row->toFileValue)})
                if (f && f->isVisible() && std::find(fields.begin(), fields.end(), f) == fields.end())
                    fields.push_back(f);
            ASSERT_FALSE(fields.empty());
            // Only done after the first poll, so the fields already hold their value, and the
            // disabled look has to come from the painting alone.
            if (c.disabled)
                for (ui::DkHUDTextField* f : fields) f->setEnabled(false);
            QCoreApplication::processEvents();
            uitest::PaintLog log({fields.front(), fields.back()});
            const QImage direct = root.grab().toImage().convertToFormat(QImage::Format_ARGB32);
            // Counts paint events that reached the fields. If the root draws them itself there are
            // none, although they are in the picture; that is how the two ways are told apart.
            const int paintsDirect = log.Paints(fields.front()) + log.Paints(fields.back());
            // A global switch that other tests read as well. It goes back to 0 straight after the
            // one picture, before an assertion could end the test and leave it on.
            gVUnitTesting = 5;
            const QImage rendered = root.grab().toImage().convertToFormat(QImage::Format_ARGB32);
            gVUnitTesting = 0;
            // The log is not cleared between the two pictures, so its count goes on from
            // paintsDirect and has to grow. Without this check both pictures could have been drawn
            // the same way and would prove nothing.
            EXPECT_GT(log.Paints(fields.front()) + log.Paints(fields.back()), paintsDirect)
                << "the switch sent the fields through the widget system";
            EXPECT_EQ(paintsDirect == 0, c.drawnByTheRoot) << "fields painted through the widget system";
            ASSERT_EQ(direct.size(), rendered.size());
            int differing = 0;
            for (int y = 0; y < direct.height(); ++y)
                for (int x = 0; x < direct.width(); ++x)
                    if (direct.pixel(x, y) != rendered.pixel(x, y)) ++differing;
            EXPECT_EQ(differing, 0) << "pixels the root drew otherwise than the field's rendering";
            if (differing) {
                uitest::SaveScreenshot(direct, std::string("value_field_root_") + c.name);
                uitest::SaveScreenshot(rendered, std::string("value_field_rendered_") + c.name);
            }
            r.row->setParent(nullptr);
            window.hide();
        }
    }
}

// A click on a field whose value the poll drew edits the value the
// operator saw; a value that moves meanwhile does not overwrite the typing,
// and Return commits what was typed.
TEST_F(ValueEditorTest, AClickEditsTheShownValueAndTypingSurvivesAMovingValue) {
    Row r(kCueValue16Bit, "X Position");
    ValueEditor& row = *r.row;
    ui::VEditableTextField* field = row.toTextValue;
    ASSERT_NE(field, nullptr);
    r.model.setCurrentVal(1000);
    row.update(none);
    // A second value after the first, so that a line edit still holding an earlier text would be
    // found out by the click: it has to open with 1234 and not with 1000.
    r.model.setCurrentVal(1234);
    row.update(none);
    ASSERT_TRUE(field->drawsOwnText());
    row.show();
    row.activateWindow();
    // Key events need the active window, and a click before that might not give the field the
    // focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&row));

    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    ASSERT_TRUE(field->isEditing());
    EXPECT_FALSE(field->drawsOwnText()) << "the line edit edits";
    EXPECT_EQ(static_cast<QLineEdit*>(field)->text(), "1234") << "the value shown, not an older one";
    // Selects the whole text, so that what is typed replaces the 1234 instead of being added to
    // it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "2000");
    for (float moved : {1300.0f, 1400.0f}) {
        r.model.setCurrentVal(moved);
        ++r.model.counts().changeCount;
        row.update(none);
        EXPECT_EQ(static_cast<QLineEdit*>(field)->text(), "2000") << "the typing stays through " << moved;
        EXPECT_FALSE(field->drawsOwnText());
    }
    // The model has gone to 1400 by now. The typed 2000 must win when it is committed, and the
    // values that passed by during the edit must not come back.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(row.currentValueText().toDouble(), 2000) << "the typed value is committed";
    row.hide();
}

// A value's text may come from anywhere (typed, pasted, a remote's
// command): one beyond every integer or no number at all leaves an integer
// row at the nearest integer it can hold, never at an undefined one.
TEST_F(ValueEditorTest, AnIntegerRowHoldsATextBeyondItsRangeAtTheNearestInteger) {
    Row r(kCueValue16Bit);
    ValueEditor& row = *r.row;
    const struct {
        const char* text;
        int held;
    } cases[] = {
        {"1e20", std::numeric_limits<int>::max()},
        {"-1e20", std::numeric_limits<int>::min()},
        {"inf", std::numeric_limits<int>::max()},
        {"nan", 0},
        {"4321.9", 4321},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        row.setNewValue(QString::fromLatin1(c.text), false, 0);
        EXPECT_EQ(row.getIntValue(), c.held);
        EXPECT_EQ(row.toTextValue->text(), QString::number(c.held));
    }
}

// ---- Pictures ----

TEST_F(ValueEditorTest, ScreenshotsOfARowOfEachType) {
    struct Case {
        int type;
        const char* name;
        float value;
    } cases[] = {{kCueValue8Bit, "Opacity", 200},     {kCueValue16Bit, "X Position", 32767},
                 {kCueValueLibFile, "Library", 770},  {kCueValueTiming, "xFade Time", 0},
                 {kCueValueYesNo, "TimeLock", 1},     {kCueValueText, "Text", 0}};
    for (const Case& c : cases) {
        Row r(c.type, c.name);
        r.model.setCurrentVal(c.value);
        r.row->update(none);
        QWidget panel;
        panel.resize(376, static_cast<int>(r.row->height()));
        panel.setAutoFillBackground(true);
        QPalette pal = panel.palette();
        pal.setColor(QPalette::Window, QColor(50, 50, 50));
        panel.setPalette(pal);
        r.row->setParent(&panel);
        r.row->show();
        const QImage shot = uitest::GrabAndSave(panel, std::string("value_editor_row_type_") + std::to_string(c.type));
        EXPECT_EQ(shot.width(), 376);
        EXPECT_EQ(shot.height(), c.type == kCueValueLibFile ? 50 : 25);
        // The title is drawn (light text on the dark panel) in the label's frame.
        const QRect label = r.row->toLabel->geometry();
        // Looks through the label's frame until the first light pixel. The panel's grey of 50 is
        // far below the limit of 150, so only drawn text can pass it; a title that is missing,
        // dark or outside its frame fails.
        bool light = false;
        for (int y = label.top(); y <= label.bottom() && !light; ++y)
            for (int x = label.left(); x <= label.right() && !light; ++x)
                light = uitest::PixelAt(shot, x, y).lightness() > 150;
        EXPECT_TRUE(light) << c.name << ": the title shows";
        // The panel is destroyed at the end of the round and would delete a row still inside it,
        // which r owns, so the row is taken out first.
        r.row->setParent(nullptr);
    }
}

} // namespace
