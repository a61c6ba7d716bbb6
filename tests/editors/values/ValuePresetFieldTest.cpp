// The preset field: which action a press chooses, what the field editor's
// text becomes as the operator types, the list of presets offered and what
// may be chosen from it, and an Option-click that opens the field for the
// number to unlink.

#include "editors/palettes/PxPaletteShowData.h"
#include "editors/values/ValueEditor.h"
#include "editors/values/ValuePresetField.h"
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "fixtures/DSelection.h"
#include "platform/appkit/PlKeyModifiers.h"
#include "ui/kit/UiTestKit.h"

#include <QCompleter>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using editors::PresetFieldText;
using editors::ValueEditor;
using editors::ValuePresetField;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

// Stands in for the services the editor asks for presets: both arguments are ignored, so every
// request gets whatever list the test last put in completions, empty by default.
struct Services : editors::ValueEditorServices {
    QStringList completionsForControlIdent(int, int) override { return completions; }
    QStringList completions;
};

// Each test gets one editor row for a "Dimmer" parameter, connected to a fresh model, and works on
// the preset field inside that row. The reset, the installed services and the completions flag are
// static calls on the classes, not on the row, so both SetUp and TearDown put them back; otherwise
// one test's settings could reach the next.
class ValuePresetFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ValueEditor::resetForTests();
        ValueEditor::installServices(&services);
        ValuePresetField::setShowCompletionsAtStartup(false);
        const PlDictionary p = [] {
            PlDictionary d = PlDictionary::mutableDictionary();
            d.setObject(PlNumber::numberWithInt(7), "ID");
            d.setObject(PlString("Dimmer"), "Name");
            d.setObject(PlNumber::numberWithInt(kCueValue8Bit), "Type");
            return d;
        }();
        model.initUsingDictionary(p, PlString("Dimmer"));
        row = std::make_unique<ValueEditor>(QRectF(0, 0, 206, 25));
        row->connectToModel(p, &model);
        row->setEditingFadeMode({3, 0});
        // A plain pointer to the row's own field; it is valid only while row lives.
        field = row->toValuePresetField;
    }
    void TearDown() override {
        // The row goes first, while the model and services it was connected to still exist. Only
        // then is the services pointer cleared, before the fixture member it points to is
        // destroyed.
        row.reset();
        ValueEditor::installServices(nullptr);
        ValuePresetField::setShowCompletionsAtStartup(false);
        ValueEditor::resetForTests();
    }
    Services services;
    CueValueController model;
    std::unique_ptr<ValueEditor> row;
    ValuePresetField* field = nullptr;
};

TEST_F(ValuePresetFieldTest, APressChoosesItsActionByModifiersAndSide) {
    ASSERT_NE(field, nullptr);
    ASSERT_FALSE(field->isHidden());
    field->tagForEvent(0, QPointF(1, 1));
    const QRectF store = field->storeRect();
    ASSERT_GT(store.width(), 0);
    // The first two cases differ only in position: one unit inside the store area's left edge
    // means store, while its right edge, x plus width, already counts as recall. The other three
    // press at x = 1, where the modifiers decide.
    struct Case {
        uint32_t flags;
        QPointF at;
        int tag;
        QString word;
    } cases[] = {
        {0, {store.x() + 1, 10}, 119, "store"},
        {0, {store.x() + store.width(), 10}, 124, "recall"},
        {editors::kEventCommand | editors::kEventOption, {1, 10}, 121, "reveal"},
        {editors::kEventOption, {1, 10}, 122, "unlink"},
        {editors::kEventOption | editors::kEventShift, {1, 10}, 123, "DELETE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(field->tagForEvent(c.flags, c.at), c.tag) << c.word.toStdString();
        EXPECT_EQ(ValuePresetField::actionStringForTag(c.tag), c.word);
    }
    // One past the highest tag in the table. An unknown tag has no word, and the comparison
    // accepts a null or an empty string alike.
    EXPECT_EQ(ValuePresetField::actionStringForTag(125), QString());
}

TEST_F(ValuePresetFieldTest, TheActionWordStaysInFrontOfTheTypedNumber) {
    // Inputs and expected result of formatText; linked is 0 when no preset is linked. For example,
    // "5" with the caret at 1 and the word "unlink" becomes "unlink 5". The changed flag is false
    // exactly in the cases where the result equals the text passed in.
    struct Case {
        const char* what;
        QString text, word;
        int linked, selStart, selLength;
        QString result;
        bool changed;
    } cases[] = {
        {"a first digit gets the word", "5", "unlink", 0, 1, 0, "unlink 5", true},
        {"typing after the word is left alone", "store 57", "store", 0, 8, 0, "store 57", false},
        {"anything but a number leaves the word", "x", "store", 0, 1, 0, "store ", true},
        {"a word without its blank empties the text", "store", "store", 0, 5, 0, "", true},
        {"setting up on a linked preset shows its number", "0", "recall", 12, 0, 0, "recall 12", true},
        {"the list hint typed over is removed", "store 5'F5' key toggles list", "store", 0, 0, 0, "store ", true},
        {"without an action word the text is the operator's", "42", "", 0, 2, 0, "42", false},
    };
    for (const Case& c : cases) {
        const PresetFieldText f = ValuePresetField::formatText(c.text, c.word, c.linked, c.selStart, c.selLength);
        EXPECT_EQ(f.text, c.result) << c.what;
        EXPECT_EQ(f.changed, c.changed) << c.what;
    }
    EXPECT_TRUE(ValuePresetField::formatText("'F5' key toggles list", "store", 0, 0, 0).removedListHint);
    // The word itself cannot be selected into.
    EXPECT_EQ(ValuePresetField::allowedSelection("store 12", "store", 2, 4), (std::pair<int, int>{6, 8}));
    // Positions are start and end, not start and length. "store " fills 0 to 5, so the number
    // begins at 6: above, 2 to 4 lies within the word and becomes 6 to 8, the whole "12". Here the
    // caret at the end is already allowed and stays.
    EXPECT_EQ(ValuePresetField::allowedSelection("store 12", "store", 8, 8), (std::pair<int, int>{8, 8}));
}

TEST_F(ValuePresetFieldTest, AnOptionClickWithoutALinkedPresetOpensTheFieldAndADigitReadsUnlink) {
    // The click below is sent without modifiers, so Option comes from this object and holds until
    // the end of the scope.
    uitest::ScopedModifiers option(platform::kOptionKeyModifier);
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 10));
    ASSERT_TRUE(field->hasFieldEditor()) << "nothing is linked, so the field opens for typing";
    EXPECT_EQ(field->mouseDownActionTag(), 122);
    QTest::keyClicks(field, "5");
    EXPECT_EQ(field->text(), "unlink 5");
    // The numeric value skips the action word in front of it.
    EXPECT_EQ(field->integerValue(), 5);
    ASSERT_NE(field->gearButton(), nullptr);
    EXPECT_FALSE(field->gearButton()->isHidden()) << "the gear shows while typing";
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->hasFieldEditor());
    EXPECT_TRUE(field->gearButton()->isHidden());
}

// Idle, the gear is a faint outline with the gear at half strength; under
// the pointer it is drawn as a full HUD button.
TEST_F(ValuePresetFieldTest, TheGearIsFaintUntilThePointerIsOverIt) {
    field->openForTyping();
    editors::ValuePresetButton* gear = field->gearButton();
    ASSERT_NE(gear, nullptr);
    const QSize size(25, 23);
    auto draw = [&](bool inside) {
        // Hover is set directly on the cell, so the drawing doesn't depend on where the real
        // pointer is.
        gear->cell().setMouseInside(inside);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // Starting from full transparency means any alpha found later was put there by the button.
        image.fill(Qt::transparent);
        QPainter p(&image);
        gear->resize(size);
        gear->drawInPainter(p);
        return image;
    };
    // Returns the highest alpha of any pixel: 0 for a blank image, 255 once a single pixel is
    // opaque.
    auto strongest = [](const QImage& image) {
        int alpha = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
        return alpha;
    };
    const QImage idle = draw(false);
    const QImage hovered = draw(true);
    uitest::SaveScreenshot(idle, "preset_gear_idle");
    uitest::SaveScreenshot(hovered, "preset_gear_hovered");
    EXPECT_GT(strongest(idle), 0) << "the idle gear is drawn";
    // Half strength is about 128 of 255; the limit of 200 leaves room for overlapping strokes yet
    // still rules out an opaque pixel.
    EXPECT_LT(strongest(idle), 200) << "nothing of the idle gear is drawn at full strength";
    EXPECT_EQ(strongest(hovered), 255);
    const QColor outline = uitest::PixelAt(idle, 0, size.height() / 2);
    EXPECT_GT(outline.alpha(), 0) << "the outline runs along the edge";
}

TEST_F(ValuePresetFieldTest, ACommandClickRevealsAtOnce) {
    uitest::ScopedModifiers command(platform::kCmdKeyModifier);
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_FALSE(field->hasFieldEditor()) << "reveal acts without typing";
    // SetUp links no preset, so the reveal has nothing to show and its only visible trace is this
    // status text.
    EXPECT_EQ(ValueEditor::lastStatus(), "Warning: Cannot reveal preset.  Parameter is not active in a preset");
}

TEST_F(ValuePresetFieldTest, TheListOffersThePresetsAndHintsThatCannotBeChosen) {
    field->setMouseDownActionTag(119);
    int selected = -2;
    // With no presets the list holds just the two hints. Once there are presets, the first hint
    // goes and the toggle hint stays last.
    EXPECT_EQ(field->completionsForText("store ", &selected),
              (QStringList{editors::kPresetHintNoPresets, editors::kPresetHintToggleList}));
    services.completions = {"3", "12", "30"};
    EXPECT_EQ(field->completionsForText("store 12", &selected),
              (QStringList{"3", "12", "30", editors::kPresetHintToggleList}));
    // The index counts from zero: "12" is the second entry.
    EXPECT_EQ(selected, 1) << "the typed number is pre-selected";

    field->beginEditing();
    field->setText("store ");
    EXPECT_FALSE(field->insertCompletion(editors::kPresetHintNoPresets, true));
    EXPECT_FALSE(field->insertCompletion(editors::kPresetHintToggleList, false));
    EXPECT_FALSE(field->insertCompletion("5000", false)) << "beyond the last preset";
    // All three refusals must leave the text untouched, not just return false.
    EXPECT_EQ(field->text(), "store ");
    EXPECT_TRUE(field->insertCompletion("30", false));
    EXPECT_EQ(field->text(), "store 30");
    EXPECT_TRUE(ValuePresetField::showCompletionsAtStartup()) << "browsing the list opens it next time";
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(ValuePresetField::showCompletionsAtStartup()) << "Escape starts the next edit without it";
}

TEST_F(ValuePresetFieldTest, TheFieldShowsTheLinkedNumberWhenIdle) {
    // The high bit marks the link as broken and is not part of the number: 0x8000 | 9 is stored,
    // but presetID gives 9 and sets broken.
    model.setPresetID(0x8000 | 9);
    DSelection none;
    row->update(none);
    bool broken = false;
    EXPECT_EQ(field->presetID(&broken), 9);
    EXPECT_TRUE(broken);
    EXPECT_EQ(field->text(), "9");
    QWidget panel;
    panel.resize(field->size());
    field->setParent(&panel);
    field->move(0, 0);
    const QImage shot = uitest::GrabAndSave(panel, "value_preset_field_broken");
    // The field must return to the row before panel goes out of scope, because a QWidget deletes
    // its children and the row would be left with a dangling field.
    field->setParent(row.get());
    // A broken link is framed in red.
    const QColor edge = uitest::PixelAt(shot, 0, shot.height() / 2);
    EXPECT_GT(edge.red(), 150);
    EXPECT_LT(edge.green(), 100);
}

TEST_F(ValuePresetFieldTest, ATitledPresetShowsItsTitleAfterTheNumber) {
    PxPaletteShowData& store = PxPaletteShowData::instance();
    // The show data is a shared instance, so it is cleared here and again at the end to keep these
    // titles out of other tests.
    store.resetToDefaultShowData();
    auto titled = [](const char* title) {
        PlDictionary item = PlDictionary::mutableDictionary();
        item.setObject(PlString(title), "Title");
        return item;
    };
    store.storePaletteItem(titled("Warm\rWash"), 7, kPaletteClassPreset);
    store.storePaletteItem(titled("8"), 8, kPaletteClassPreset);
    // The carriage return in the first title is shown as a blank, a title that merely repeats the
    // number is not shown twice, and preset 0 means no link, so nothing is shown.
    struct Case {
        uint16_t preset;
        QString shown;
    } cases[] = {{7, "7 Warm Wash"}, {8, "8"}, {0, ""}};
    DSelection none;
    for (const Case& c : cases) {
        model.setPresetID(c.preset);
        row->update(none);
        EXPECT_EQ(field->idleText(), c.shown) << c.preset;
    }
    store.resetToDefaultShowData();
}

} // namespace
