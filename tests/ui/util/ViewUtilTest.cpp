#include "ui/util/ViewUtil.h"

#include "ui/draw/Drawing.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/util/CursorUtil.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

TEST(ViewDump, TheLimitCountsTheViewAndAtMostLimitMinusOneSubviews) {
    QWidget root;
    root.resize(100, 100);
    auto* a = new QWidget(&root);
    a->setGeometry(0, 0, 50, 50);
    auto* b = new QWidget(&root);
    b->setGeometry(40, 40, 50, 50); // overlaps a
    auto* c = new QLabel("hello", &root);
    c->setGeometry(0, 80, 20, 10);
    const QString one = doDump(&root, 1, "   ");
    EXPECT_TRUE(one.contains("SIBLING OVERLAP RECT {{40, 40}, {10, 10}} maxXY 50.0,50.0"));
    EXPECT_TRUE(one.contains("SIBLING1 OVERLAP: "));
    EXPECT_FALSE(one.contains("    - "));
    const QString three = doDump(&root, 3, "   ");
    EXPECT_EQ(three.count("    - class"), 2);
    EXPECT_FALSE(three.contains("text: 'hello'")); // the third subview is not listed
    EXPECT_EQ(doDump(nullptr, 1, ""), "!!! attempt to dump nil layer\n");
    b->hide();
    EXPECT_FALSE(doDump(&root, 1, "").contains("OVERLAP"));
}

TEST(ViewControls, NullStringsShowEmptyAndBackgroundsAreInherited) {
    QLineEdit field;
    field.setText("old");
    safeSetStringValue(field, QString());
    EXPECT_EQ(field.text(), "");
    QWidget parent;
    QWidget child(&parent);
    EXPECT_EQ(getSuperviewColor(child), ui::ToQColor(DkThemePexa::instance()->headerFillColor()));
    auto* scroll = new QScrollArea(&child);
    EXPECT_EQ(useSuperviewColor(*scroll), ui::ToQColor(DkThemePexa::instance()->normalSolidFill()));
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(10, 20, 30));
    parent.setPalette(pal);
    EXPECT_EQ(useSuperviewColor(*scroll), QColor(10, 20, 30));
    EXPECT_EQ(scroll->viewport()->palette().color(scroll->viewport()->backgroundRole()), QColor(10, 20, 30));
    EXPECT_EQ(StrFromRect(QRectF(1, 2, 3.5, 4)), "{{1, 2}, {3.5, 4}} maxXY 4.5,6.0");
}

TEST(Cursors, HotSpotsAreTheOnesGiven) {
    EXPECT_EQ(VNSCursorCategory::pxCrosshairCursor().hotSpot(), QPoint(12, 12));
    EXPECT_EQ(VNSCursorCategory::scrubCursor().hotSpot(), QPoint(10, 8));
    EXPECT_EQ(VNSCursorCategory::canDropCursor().hotSpot(), QPoint(7, 0));
    EXPECT_EQ(&VNSCursorCategory::copyCursor(), &VNSCursorCategory::copyCursor());
}

} // namespace
