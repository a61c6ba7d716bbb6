/*
 * Checks the panels that hang over a window with a message and a row of buttons. The button layout
 * is tested alone through a table of numbers, the rest on real panels over an exposed window that
 * holds one small control. Panels come from a static call that returns the new panel or null. The
 * silenced messages outlive a panel and its window, so the fixture clears them before each test
 * and cancels the window's panel afterwards.
 */
#include "ui/windows/OverlayView.h"

#include "ui/kit/UiTestKit.h"
#include "ui/windows/DkThemePexaWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The first two fields go in, grownWidth and xs are expected back. The widths may differ, but each
// slot gets the widest of them.
struct RowCase {
    int panelWidth;
    std::vector<int> widths;
    int grownWidth;
    std::vector<int> xs;
};

TEST(OverlayButtonRow, LayoutTable) {
    // A row needs N = n x widest + 24 for the two margins + 20 between neighbours, and what is
    // left over is split into n + 1 gaps. In the last case N is 274 and 26 is left for 4 gaps of
    // 6, so the buttons start at 12 + 6 = 18, then 18 + 70 + 20 + 6 = 114, then 210.
    const std::vector<RowCase> cases = {
        {524, {60}, 524, {232}},                   // N = 84, gap trunc(440 / 2) = 220
        {200, {70, 50, 60}, 274, {12, 102, 192}},  // 70 x 3 + 24 + 40 = 274: the panel grows
        {274, {70, 70, 70}, 274, {12, 102, 192}},  // exactly as wide: no gap
        {300, {70, 70, 70}, 300, {18, 114, 210}},  // gap trunc(26 / 4) = 6
    };
    for (const RowCase& c : cases) {
        int grown = 0;
        const auto slots = LayoutOverlayButtonRow(c.panelWidth, c.widths, &grown);
        EXPECT_EQ(grown, c.grownWidth);
        ASSERT_EQ(slots.size(), c.xs.size());
        for (std::size_t i = 0; i < slots.size(); ++i) {
            EXPECT_EQ(slots[i].x, c.xs[i]) << c.panelWidth << " #" << i;
            EXPECT_EQ(slots[i].width, *std::max_element(c.widths.begin(), c.widths.end()));
        }
    }
}

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        OverlayView::resetSuppressionsForTesting();
        window.setContentSize(QSize(600, 400));
        window.move(100, 100);
        control = new QWidget(window.contentView());
        control->setGeometry(40, 30, 80, 20);
        ASSERT_TRUE(uitest::ShowExposed(window));
    }
    // Members are destroyed only after TearDown, so the window still exists here.
    void TearDown() override { cancelOverlayView(&window); }
    DkThemePexaWindow window;
    QWidget* control = nullptr;
};

TEST_F(OverlayTest, LongMessagesGetAFiveHundredPointLabel) {
    // 81 characters is the first length to get the fixed label; the 80 below get a narrower one.
    // The panel is 500 + 2 x 12 = 524 wide.
    OverlayView* longer = OverlayView::addOverlayViewWithTitle(QString(81, 'i'), control);
    ASSERT_NE(longer, nullptr);
    EXPECT_EQ(longer->label()->width(), 500);
    EXPECT_EQ(longer->width(), 524);
    OverlayView* exact = OverlayView::addOverlayViewWithTitle(QString(80, 'i'), control);
    ASSERT_NE(exact, nullptr);
    EXPECT_LT(exact->label()->width(), 500);
    EXPECT_EQ(exact->width(), exact->label()->width() + 24);
    // 12 left, 16 above the label and 56 below it.
    EXPECT_EQ(exact->label()->x(), 12);
    EXPECT_EQ(exact->label()->y(), 16);
    EXPECT_EQ(exact->height(), exact->label()->height() + 72);
}

TEST_F(OverlayTest, ButtonsShareOneWidthAndDontShowStandsFirst) {
    OverlayView* panel = OverlayView::addOverlayViewWithTitle(QString(81, 'i'), control);
    ASSERT_NE(panel, nullptr);
    panel->addOkButton();
    panel->addButtonWithTitle("Later", 3, {});
    // Asked for last, yet expected at index 0: the order of the calls does not place this button.
    panel->setShowsSuppressionButton(true);
    const std::vector<ui::DkHUDButton*> row = panel->buttons();
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0]->cell().title(), "Don't show this again");
    EXPECT_EQ(row[1]->cell().title(), "OK");
    for (ui::DkHUDButton* b : row) {
        EXPECT_EQ(b->cell().bezelStyle(), ui::DkHUDButtonCell::kBezelTexturedRounded);
        EXPECT_EQ(b->cell().bgButtonType(), ui::DkHUDButtonCell::kTintDark);
        EXPECT_EQ(b->width(), row[0]->width());
        EXPECT_GE(b->height(), 40);
        // QRect::bottom() is top + height - 1, hence the added 1.
        EXPECT_EQ(b->geometry().bottom() + 1, panel->height() - 8); // 8 above the lower edge
    }
    EXPECT_EQ(row[1]->x() - (row[0]->x() + row[0]->width()), row[2]->x() - (row[1]->x() + row[1]->width()));
    EXPECT_GE(row[0]->x(), 12);
}

TEST_F(OverlayTest, APanelHangsBelowASmallControlAndInsideAViewThatFillsTheWindow) {
    OverlayView* small = OverlayView::addOverlayViewWithTitle("Small", control);
    ASSERT_NE(small, nullptr);
    const QPoint c = control->mapToGlobal(QPoint(0, 0));
    // The control is 80 x 20, so the panel hangs from the middle of its lower edge.
    EXPECT_EQ(small->pos(), QPoint(c.x() + 40, c.y() + 20));
    OverlayView* full = OverlayView::addOverlayViewWithTitle("Full", window.contentView());
    ASSERT_NE(full, nullptr);
    const QPoint v = window.contentView()->mapToGlobal(QPoint(0, 0));
    // The content view is 600 x 400: 300 is its middle, and the panel starts 25 below its top,
    // since below its lower edge it would be outside the window.
    EXPECT_EQ(full->pos(), QPoint(v.x() + 300, v.y() + 25));
    full->centerInWindow();
    const QRect w = window.geometry();
    // The fraction is cut off after the window's origin is added, so the expected value has to
    // convert the whole sum, not the half difference alone.
    EXPECT_EQ(full->pos(), QPoint(int((w.width() - full->width()) * 0.5 + w.x()), int((w.height() - full->height()) * 0.5 + w.y())));
}

TEST_F(OverlayTest, DontShowThisAgainSuppressesTheMessageUntilQuit) {
    OverlayView* panel = OverlayView::addOverlayViewWithTitle("Servers changed", control);
    ASSERT_NE(panel, nullptr);
    panel->setShowsSuppressionButton(true);
    QTest::mouseClick(panel->buttons().front(), Qt::LeftButton);
    EXPECT_FALSE(hasOverlayView(&window));
    EXPECT_EQ(OverlayView::addOverlayViewWithTitle("Servers changed", control), nullptr);
    EXPECT_EQ(OverlayView::addOverlayViewWithTitle(QString(), control), nullptr);
    // The silencing goes by message: the same control still gets a panel for another text.
    EXPECT_NE(OverlayView::addOverlayViewWithTitle("Other", control), nullptr);
}

TEST_F(OverlayTest, EscapeIsOfferedToCancelAndLaterButtons) {
    OverlayView* panel = OverlayView::addOverlayViewWithTitle("Update?", control);
    ASSERT_NE(panel, nullptr);
    int pressed = 0;
    // The handlers add 1 and 10, so the sum tells which of them ran.
    panel->addButtonWithTitle("Install", 1, [&pressed] { pressed += 1; });
    EXPECT_FALSE(forwardEscKeyToOverlayView(&window, Qt::Key_Escape));
    panel->addButtonWithTitle("Later", 2, [&pressed] { pressed += 10; });
    EXPECT_TRUE(forwardEscKeyToOverlayView(&window, Qt::Key_Escape));
    EXPECT_EQ(pressed, 10);
    EXPECT_TRUE(cancelOverlayView(&window));
    EXPECT_FALSE(cancelOverlayView(&window));
}

TEST_F(OverlayTest, ScreenshotOfAPanelOverAWindow) {
    OverlayView* panel = OverlayView::addOverlayViewWithTitle("The show was saved by a newer version.", control);
    ASSERT_NE(panel, nullptr);
    panel->addOkButton();
    QApplication::processEvents();
    const QImage image = uitest::GrabAndSave(*panel, "overlay-panel");
    const qreal dpr = image.devicePixelRatio();
    // Transparent outside the balloon, dark inside, a light border at the top.
    EXPECT_LT(uitest::PixelAt(image, int((panel->width() - 1) * dpr), 0).alpha(), 10);
    const QColor inside = uitest::PixelAt(image, int(panel->width() / 2 * dpr), int((panel->height() - 40) * dpr));
    EXPECT_GT(inside.alpha(), 150);
    EXPECT_LT(inside.value(), 80);
    // The rounded corners close the balloon: just inside the lower corners it is dark.
    for (int x : {12, panel->width() - 12}) {
        const QColor corner = uitest::PixelAt(image, int(x * dpr), int((panel->height() - 12) * dpr));
        EXPECT_GT(corner.alpha(), 150) << x;
        EXPECT_LT(corner.value(), 80) << x;
    }
    // The window with the panel composed over it, for people to look at.
    QImage composed = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&composed);
        // The panel's position is global, so the window's is taken off to get a point in the
        // window's picture.
        p.drawImage(panel->pos() - window.pos(), image);
    }
    uitest::SaveScreenshot(composed, "overlay-over-window");
}

} // namespace
