// The preference list's editor views: the effect numbers, the string list
// (items chosen, typed, picked, added and removed) and the alignment
// rectangles, each changing the value in place and sending it on commit.

#include "servers/prefs/PxPrefEditorView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;
using pxprefs::EditorKind;

namespace {

struct Sent {
    std::vector<PlObject> values;
    std::vector<std::pair<int, int>> commands;
    PxPrefEditorView::Hooks hooks() {
        return {[this](const PlObject& v) { values.push_back(v.deepMutableCopy()); },
                [this](int g, int i) { commands.emplace_back(g, i); }};
    }
};

PlArray Texts(std::initializer_list<const char*> items) {
    PlArray a = PlArray::mutableArray();
    for (const char* t : items) a.addObject(PlString(t));
    return a;
}

TEST(PrefEditorView, TheEffectEditorReadsAndWritesFiveNumbers) {
    Sent sent;
    PxPrefEditorView view(EditorKind::kEffect, sent.hooks());
    const PlDictionary entry = PlDictionary::mutableDictionaryWith(
        {{"_type", PlString("str")}, {"_editor", PlString("effect")}, {"_value", PlString("3,4,x,6,7")}});
    view.setEntry(entry);
    EXPECT_EQ(view.effectLabel()->text(), "SEL");
    EXPECT_EQ(view.numberField(0)->text(), "3");
    EXPECT_EQ(view.numberField(1)->text(), "4");
    EXPECT_EQ(view.numberField(2)->text(), "0") << "reading stops at what is no number";
    EXPECT_EQ(view.numberField(4)->text(), "0");
    view.numberField(2)->setText("12.7");
    view.actionProc(PxPrefEditorView::kNumber1 + 2);
    view.actionProc(PxPrefEditorView::kCommit);
    ASSERT_EQ(sent.values.size(), 1u);
    EXPECT_EQ(PlString::cast(sent.values[0]).str(), "3,4,12,0,0");
    EXPECT_EQ(entry.stringForKey("_value").str(), "3,4,12,0,0");
}

TEST(PrefEditorView, TheStringListEditsItsItemsInPlaceUntilCommitted) {
    Sent sent;
    PxPrefEditorView view(EditorKind::kStringList, sent.hooks());
    const PlDictionary entry = PlDictionary::mutableDictionaryWith(
        {{"_type", PlString("s_array")},
         {"_value", Texts({"red", "blue"})},
         {"_s_array_list", Texts({"red", "green", "blue"})},
         {"_format", PlString("Layer %d")},
         {"_1_based", PlNumber::numberWithInt(1)}});
    view.setEntry(entry);
    ASSERT_EQ(view.itemPopUp()->count(), 2);
    EXPECT_EQ(view.itemPopUp()->itemText(1), "Layer 2");
    EXPECT_EQ(view.itemField()->text(), "red");
    EXPECT_EQ(view.choicePopUp()->itemText(0), "Choose...");

    // Picked from the allowed values: the chosen item is replaced, nothing sent yet.
    view.itemPopUp()->setCurrentIndex(1);
    view.actionProc(PxPrefEditorView::kItemPopUp);
    view.choicePopUp()->setCurrentIndex(2);
    view.actionProc(PxPrefEditorView::kChoicePopUp);
    EXPECT_EQ(view.choicePopUp()->currentIndex(), 0);
    EXPECT_EQ(view.itemField()->text(), "green");
    EXPECT_TRUE(view.flashing());
    EXPECT_TRUE(sent.values.empty());

    // Added, typed, removed.
    EXPECT_EQ(view.addOrRemoveEditItem(1), 2);
    view.reloadArrayItemSelector();
    view.itemPopUp()->setCurrentIndex(2);
    view.loadEditValues();
    EXPECT_EQ(view.itemField()->text(), "");
    view.itemField()->setText("purple");
    view.actionProc(PxPrefEditorView::kItemField);
    view.actionProc(PxPrefEditorView::kCommit);
    ASSERT_EQ(sent.values.size(), 1u);
    const PlArray out = PlArray::cast(sent.values[0]);
    ASSERT_EQ(out.count(), 3u);
    EXPECT_EQ(PlString::cast(out[1]).str(), "green");
    EXPECT_EQ(PlString::cast(out[2]).str(), "purple");
    EXPECT_FALSE(view.flashing());

    // The only item removed: nothing chosen, the field empty.
    PxPrefEditorView single(EditorKind::kStringList, sent.hooks());
    single.setEntry(PlDictionary::mutableDictionaryWith({{"_type", PlString("s_array")}, {"_value", Texts({"a"})}}));
    EXPECT_EQ(single.addOrRemoveEditItem(0), -1);
    single.reloadArrayItemSelector();
    single.loadEditValues();
    EXPECT_EQ(single.itemPopUp()->count(), 0);
    EXPECT_EQ(single.itemField()->text(), "");

    // Read-only arrays have no commit and no add or remove.
    PxPrefEditorView fixed(EditorKind::kStringList, sent.hooks());
    fixed.setEntry(PlDictionary::mutableDictionaryWith(
        {{"_type", PlString("s_array")}, {"_value", Texts({"a"})}, {"_readonly", PlNumber::numberWithBool(true)}}));
    EXPECT_TRUE(fixed.commitButton()->isHidden());
    EXPECT_TRUE(fixed.addRemoveControl()->isHidden());
}

TEST(PrefEditorView, AServersItemFormatIsNeverAPrintfFormat) {
    Sent sent;
    PxPrefEditorView view(EditorKind::kStringList, sent.hooks());
    view.setEntry(PlDictionary::mutableDictionaryWith({{"_type", PlString("s_array")},
                                                      {"_value", Texts({"a", "b"})},
                                                      {"_format", PlString("%s%n out %d of %x")}}));
    EXPECT_EQ(view.itemPopUp()->itemText(1), "%s%n out 1 of %x");
    view.setEntry(PlDictionary::mutableDictionaryWith(
        {{"_type", PlString("s_array")}, {"_value", Texts({"a"})}, {"_format", PlString("Screen")}}));
    EXPECT_EQ(view.itemPopUp()->itemText(0), "Screen 0");
}

TEST(PrefEditorView, AnAlignmentItemIsRebuiltFromTheControlsOnCommit) {
    Sent sent;
    PxPrefEditorView view(EditorKind::kAlignment, sent.hooks());
    PlArray items = PlArray::mutableArray();
    items.addObject(PlDictionary::mutableDictionaryWith({{"rect", PlString("{{10, 20}, {300, 200}}")},
                                                         {"col", PlString("{1.000,0.500,0.000,1.000}")},
                                                         {"group", PlString("2")},
                                                         {"rhs", PlString("1")},
                                                         {"has_cross", PlString("1")},
                                                         {"linewidth", PlString("3")},
                                                         {"name", PlString("Left")},
                                                         {"flipped", PlString("1")}}));
    view.setEntry(PlDictionary::mutableDictionaryWith(
        {{"_type", PlString("s_array")}, {"_editor", PlString("alignment_rects")}, {"_value", items}}));
    EXPECT_EQ(view.numberField(0)->text(), "10");
    EXPECT_EQ(view.numberField(3)->text(), "200");
    EXPECT_EQ(view.numberField(4)->text(), "3");
    EXPECT_EQ(view.groupPopUp()->currentIndex(), 2);
    EXPECT_EQ(view.nameField()->text(), "Left");
    EXPECT_NEAR(view.colour().greenF(), 0.5, 0.01);

    view.numberField(2)->setText("640");
    view.actionProc(PxPrefEditorView::kNumber1 + 2);
    view.nameField()->setText("");
    view.crossBox()->setChecked(false);
    view.setColour(QColor::fromRgbF(0, 0, 1, 1));
    view.actionProc(PxPrefEditorView::kCommit);
    ASSERT_EQ(sent.commands.size(), 1u);
    EXPECT_EQ(sent.commands[0], (std::pair<int, int>{2, 0}));
    ASSERT_EQ(sent.values.size(), 1u);
    const PlDictionary item = PlDictionary::cast(PlArray::cast(sent.values[0])[0]);
    EXPECT_EQ(item.stringForKey("rect").str(), "{{10, 20}, {640, 200}}");
    EXPECT_EQ(item.stringForKey("col").str(), "{0.000,0.000,1.000,1.000}");
    EXPECT_EQ(item.intForKey("has_cross"), 0);
    EXPECT_FALSE(item.containsKey("name")) << "an empty name is removed";
    EXPECT_EQ(item.stringForKey("flipped").str(), "1") << "passed through";

    // A new item has the defaults.
    EXPECT_EQ(view.addOrRemoveEditItem(1), 1);
    const PlDictionary added = PlDictionary::cast(PlArray::cast(view.selectedPrefValues())[1]);
    EXPECT_EQ(added.stringForKey("rect").str(), "{{0, 0},{100, 100}}");
    EXPECT_EQ(added.stringForKey("col").str(), "{1.00, 1.00, 1.00, 1.00}");
}

} // namespace
