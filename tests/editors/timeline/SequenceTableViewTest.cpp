/*
 * Runs the sequence table against a real SequenceListController joined to a small in-memory
 * target. Each test fills a dictionary of settings keyed by sequence name, passes it to the
 * controller with setData and builds the view on that controller, so an edit made through the
 * view's model can be read back from the controller. Target, controller and view are declared in
 * that order, so each outlives what was given a pointer or reference to it.
 */
#include "editors/timeline/SequenceTableView.h"

#include "ui/kit/UiTestKit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>

#include <cmath>
#include <cstdio>
#include <string>

using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

namespace {

class Target final : public SequenceListTarget {
public:
    void setCurrentSequenceAndScenes(const PlString& name) override { current = name.str(); }
    PlString currentSequence() override { return PlString(current); }
    // The old name is ignored, so renaming a sequence other than the current one would still make
    // the new name current.
    void renameSequence(const PlString&, const PlString& newName) override { current = newName.str(); }
    void calculateTimingRange(bool) override {}
    bool isInSceneMode() override { return false; }
    // "Intro" names a row in the tests that need currentRow() to be 0 or more; in the scrolling
    // test no row has this name.
    std::string current = "Intro";
};

// Times are eight digits, two each for hours, minutes, seconds and frames: "01300000" is
// 01:30:00:00. The end is fixed at 02:00:00:00, so begins should be earlier. Passing an alias
// makes the entry a child of that sequence; otherwise the key is absent.
PlDictionary Seq(const char* begins, const char* alias = nullptr) {
    PlDictionary d = PlDictionary::mutableDictionaryWith({{"Begins", PlString(begins)},
                                                          {"Ends", PlString("02000000")},
                                                          {"Active", PlNumber::numberWithBool(true)},
                                                          {"Chase", PlNumber::numberWithInt(0)}});
    if (alias) d.setObject(PlString(alias), "AliasFor");
    return d;
}

TEST(SequenceTableView, ShowsAndEditsTheListThroughItsModel) {
    Target target;
    SequenceListController list;
    list.setTarget(&target);
    PlDictionary times = PlDictionary::mutableDictionary();
    times.setObject(Seq("01000000"), "Intro");
    times.setObject(Seq("01300000", "Intro"), "Intro (1)");
    list.setData(times);
    SequenceTableView view(list);
    view.resize(400, 120);
    SequenceTableModel& model = view.sequenceModel();
    ASSERT_EQ(model.rowCount(), 2);

    // The alias row has no Active or Chase box.
    EXPECT_TRUE(model.data(model.index(1, kSeqColumnActive), Qt::CheckStateRole).isNull());
    EXPECT_FALSE(model.flags(model.index(1, kSeqColumnChase)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(model.data(model.index(0, kSeqColumnActive), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.data(model.index(0, kSeqColumnBegins), Qt::DisplayRole).toString(), "01:00:00:00");
    EXPECT_EQ(model.data(model.index(1, kSeqColumnName), Qt::ToolTipRole).toString(),
              "\"Intro (1)\" is a child of \"Intro\"");

    EXPECT_TRUE(model.setData(model.index(0, kSeqColumnActive), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(list.sequenceSettingsFor("Intro").boolForKey("Active"));
    EXPECT_TRUE(model.setData(model.index(0, kSeqColumnName), QString("Opening"), Qt::EditRole));
    EXPECT_EQ(model.data(model.index(0, kSeqColumnName), Qt::DisplayRole).toString(), "Opening");
    // The child keeps its own name, but its AliasFor must follow the parent's rename or it would
    // point at a name no longer in the list.
    EXPECT_EQ(list.sequenceSettingsFor("Intro (1)").stringForKey("AliasFor").str(), "Opening");

    const QImage image = uitest::GrabAndSave(view, "SequenceTableView");
    EXPECT_EQ(image.size(), QSize(400, 120));

    // In the main window's dark palette the current row's text still stands
    // out from the row's fill.
    QPalette dark = view.palette();
    dark.setColor(QPalette::Base, QColor(24, 24, 26));
    dark.setColor(QPalette::Text, QColor(200, 200, 200));
    view.setPalette(dark);
    const int current = list.currentRow();
    ASSERT_GE(current, 0);
    const QColor fill = model.data(model.index(current, kSeqColumnName), Qt::BackgroundRole).value<QColor>();
    const QVariant text = model.data(model.index(current, kSeqColumnName), Qt::ForegroundRole);
    ASSERT_TRUE(text.isValid()) << "the marked row names its own text colour";
    // Lightness runs from 0 to 1 and the text may be the lighter or the darker one. Text of grey
    // 200 has about 0.78, so its fill would have to stay below about 0.38.
    EXPECT_GT(std::abs(text.value<QColor>().lightnessF() - fill.lightnessF()), 0.4);
    uitest::GrabAndSave(view, "SequenceTableView-dark");
}

TEST(SequenceTableView, TheCurrentSequencesRowIsScrolledIntoSight) {
    Target target;
    SequenceListController list;
    list.setTarget(&target);
    PlDictionary times = PlDictionary::mutableDictionary();
    for (int i = 0; i < 30; ++i) {
        // Eight digits and the terminator; i = 7 gives "01070000", a begin time of 01:07:00:00.
        char begins[9];
        std::snprintf(begins, sizeof begins, "01%02d0000", i);
        times.setObject(Seq(begins), "S" + std::to_string(i));
    }
    list.setData(times);
    SequenceTableView view(list);
    view.resize(400, 120);
    view.show();
    const int last = list.numberOfSequences() - 1;
    // Plain string order would put "S9" last, so this also shows that the rows are not sorted that
    // way.
    ASSERT_EQ(list.sequenceNameAtIndex(last).str(), "S29");
    // Without this check the test could pass with no scrolling at all.
    EXPECT_GT(view.rowViewportPosition(last), view.viewport()->height()) << "out of sight at first";
    target.current = "S29";
    list.setCurrentSequence(PlString("S29"));
    const int y = view.rowViewportPosition(last);
    EXPECT_GE(y, 0);
    EXPECT_LE(y + view.rowHeight(last), view.viewport()->height());
}

// The list is one of the program's tables: it follows the mouse as they do,
// and on the themed table its rows still draw their own current-row fill.
TEST(SequenceTableView, FollowsTheMouseAndDrawsTheCurrentRowsFillOnTheThemedTable) {
    Target target;
    SequenceListController list;
    list.setTarget(&target);
    PlDictionary times = PlDictionary::mutableDictionary();
    times.setObject(Seq("01000000"), "Intro");
    times.setObject(Seq("01300000"), "Outro");
    list.setData(times);
    SequenceTableView view(list);
    DTableView& table = view;
    view.resize(400, 120);
    view.show();
    const int current = list.currentRow();
    ASSERT_GE(current, 0);

    // With two rows, 1 - current is the other one, so the hover is tested away from the current
    // row.
    const QRect name = view.visualRect(view.sequenceModel().index(1 - current, kSeqColumnName));
    QMouseEvent move(QEvent::MouseMove, QPointF(name.center()), view.viewport()->mapToGlobal(QPointF(name.center())),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    EXPECT_EQ(table.mouseHoverRow(), 1 - current);
    EXPECT_EQ(table.mouseHoverColumn(), kSeqColumnName);

    const QColor fill =
        view.sequenceModel().data(view.sequenceModel().index(current, kSeqColumnName), Qt::BackgroundRole).value<QColor>();
    // An invalid QColor reports black from rgb(), which would make the pixel comparison below
    // misleading.
    ASSERT_TRUE(fill.isValid());
    // Selected as well, as in the program: its fill, not the table's highlight.
    view.selectRow(current);
    const QImage image = view.grab().toImage();
    const QRect row = view.visualRect(view.sequenceModel().index(current, kSeqColumnName));
    // visualRect gives viewport coordinates while the grabbed image covers the whole view, so the
    // point is mapped first.
    const QPoint inside = view.viewport()->mapTo(&view, QPoint(row.right() - 4, row.center().y()));
    // The image is in device pixels: at a ratio of 2, point (100, 30) is read at (200, 60).
    EXPECT_EQ(image.pixelColor(inside * image.devicePixelRatio()).rgb(), fill.rgb())
        << "the current row's name cell is not drawn in its fill";
}

} // namespace
