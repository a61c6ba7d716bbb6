/*
 * Checks a pane that moves between two homes: docked in a root widget or alone in a window of its
 * own. The pane's base view is what travels; it holds a header strip and a container for the
 * content, and becomes the window's content view when detached. Docking returns the content view
 * it pushed out, or null if nothing was replaced. The header title also names the user defaults
 * that keep the window's frame and its pinned state, so tests that set a title guard those keys.
 */
#include "ui/windows/VSeparableController.h"

#include "ui/kit/UiTestKit.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/draw/Drawing.h"
#include "ui/windows/DkThemePexaWindow.h"
#include "ui/windows/WindowTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Two kinds of content for the docking test. Neither has Q_OBJECT, so both report QWidget as their
// meta-object class name and only the C++ type tells them apart.
class SceneListView : public QWidget {};
class PaletteView : public QWidget {};

struct Drags : DkHeaderDelegate {
    bool handlesDrags() const override { return true; }
    void dragFromView(QWidget*, QPointF from, QMouseEvent&) override {
        ++drags;
        start = from;
    }
    int drags = 0;
    QPointF start;
};

TEST(SeparablePane, TheBaseViewKeepsItsMinimumHeight) {
    auto pane = VSeparableController::create();
    pane->getBaseView()->setFrameSize(QSize(200, 30));
    // The header takes 20, so the least height is 20 + 40 = 60. The limit has to hold for
    // setFrameSize and setFrame alike.
    EXPECT_EQ(pane->getBaseView()->height(), VSeparableController::kHeaderHeight + 40);
    pane->getBaseView()->setFrame(QRect(0, 0, 200, 10));
    EXPECT_EQ(pane->getBaseView()->height(), 60);
}

TEST(SeparablePane, AHeaderPressBecomesADragAfterFourPoints) {
    auto pane = VSeparableController::create();
    Drags delegate;
    DkHeaderView* header = pane->getHeaderView();
    header->setDelegate(&delegate);
    pane->getBaseView()->resize(300, 200);
    pane->getBaseView()->show();
    // y-up "1 point up" is one point towards the top of the strip here.
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(50, 10));
    QTest::mouseMove(header, QPoint(52, 9));
    // The distance is |dx| + |dy| from the press at (50, 10): (52, 9) gives 2 + 1 = 3 and stays a
    // press, (53, 9) gives 3 + 1 = 4 and starts the drag. The event is built by hand so that it
    // surely carries the held left button.
    QMouseEvent moveBy3(QEvent::MouseMove, QPointF(52, 9), header->mapToGlobal(QPointF(52, 9)), Qt::NoButton,
                        Qt::LeftButton, {});
    QApplication::sendEvent(header, &moveBy3);
    EXPECT_EQ(delegate.drags, 0);
    QMouseEvent moveBy4(QEvent::MouseMove, QPointF(53, 9), header->mapToGlobal(QPointF(53, 9)), Qt::NoButton,
                        Qt::LeftButton, {});
    QApplication::sendEvent(header, &moveBy4);
    EXPECT_EQ(delegate.drags, 1);
    // The delegate gets the point of the press, not the point where the distance was reached.
    EXPECT_EQ(delegate.start, QPointF(50, 10));
    // Once a drag, every further move is handed on without the distance test.
    QApplication::sendEvent(header, &moveBy3);
    EXPECT_EQ(delegate.drags, 2);
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(53, 9));
}

TEST(SeparablePane, DetachingMakesAWindowAtOneHundredWithTheLargerSize) {
    auto pane = VSeparableController::create();
    pane->addContentView(new SceneListView);
    pane->getBaseView()->resize(300, 200);
    DkThemePexaWindow* window = pane->showInSeparateWindow(QSize(400, 100), false);
    ASSERT_NE(window, nullptr);
    // Width and height are chosen separately: the larger of 400 and 300, and the larger of 100 and
    // 200.
    EXPECT_EQ(window->contentSize(), QSize(400, 200));
    EXPECT_EQ(window->contentView()->mapToGlobal(QPoint(0, 0)), QPoint(100, 100));
    EXPECT_EQ(window->contentView(), pane->getBaseView());
    EXPECT_EQ(window->windowOpacity(), 1.0);
    // Like the panels, a detached pane's window goes away on Escape.
    EXPECT_TRUE(window->closesOnEscape());
}

TEST(SeparablePane, DockDetachAndPinRoundTripWithTheFrameFromTheUserDefaults) {
    // Both keys end in the title set below and have to change with it. Declared first, the guard
    // is destroyed last and still covers the panes while they go away.
    uitest::ScopedDefaults keys({"isAlwaysOnTop Media Picker", "NSWindow Frame Media Picker"});
    QWidget root;
    root.resize(800, 600);
    root.show();
    QRect saved;
    {
        // This pane dies at the end of the block, so the one made later can learn the frame and
        // the pin only from the user defaults.
        auto pane = VSeparableController::create();
        pane->setHeaderTitleString("Media Picker");
        pane->addContentView(new SceneListView);
        DkThemePexaWindow* window = pane->showInSeparateWindow(QSize(300, 200), false);
        EXPECT_EQ(window->frameAutosaveName(), "Media Picker");
        EXPECT_FALSE(pane->isAlwaysOnTop());
        ASSERT_NE(pane->thumbTackButtonView(), nullptr);
        QTest::mouseClick(pane->thumbTackButtonView(), Qt::LeftButton);
        EXPECT_TRUE(pane->isAlwaysOnTop());
        EXPECT_EQ(pane->getHeaderView()->backgroundColor(), ui::ToQColor(PexaHelmarColorCategory::floatingWindowColor()));
        // Differs from the 300 x 200 asked for in every call, so a restored frame can't be
        // mistaken for a fresh one.
        window->setGeometry(220, 180, 350, 260);
        saved = window->geometry();
        // Docked: the window closes and the pane fills the root from the point.
        EXPECT_EQ(pane->showInRootView(&root, QPointF(0, 0)), nullptr);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(pane->getBaseView()->parentWidget(), &root);
        EXPECT_EQ(pane->getBaseView()->geometry(), QRect(0, 0, 800, 600));
        // Detached again: the same window at the same frame.
        EXPECT_EQ(pane->showInSeparateWindow(QSize(300, 200), false), window);
        EXPECT_EQ(window->geometry(), saved);
    }
    // A pane made after a relaunch: its window is pinned at making and takes
    // the frame saved under the title.
    EXPECT_TRUE(platform::PlUserDefaults::standardUserDefaults()->boolForKey("isAlwaysOnTop Media Picker"));
    auto again = VSeparableController::create();
    again->setHeaderTitleString("Media Picker");
    again->addContentView(new SceneListView);
    DkThemePexaWindow* window = again->showInSeparateWindow(QSize(300, 200), false);
    EXPECT_TRUE(again->isAlwaysOnTop());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(again->getHeaderView()->backgroundColor(), ui::ToQColor(PexaHelmarColorCategory::floatingWindowColor()));
    EXPECT_EQ(window->geometry(), saved);
    // Unpinned, the header takes back the colour it had before the window was made.
    again->setIsAlwaysOnTop(false);
    EXPECT_EQ(again->getHeaderView()->backgroundColor(), again->nonPanelBackgroundColor());
    EXPECT_FALSE(platform::PlUserDefaults::standardUserDefaults()->boolForKey("isAlwaysOnTop Media Picker"));
}

TEST(SeparablePane, DockingReplacesAPaneOfTheSameKindAndShowsAPaneAlreadyThere) {
    // Declared before the panes, so it is destroyed after them. A root that went first would
    // delete the base views still parented to it.
    QWidget root;
    root.resize(400, 300);
    auto scenes = VSeparableController::create();
    auto* oldContent = new SceneListView;
    scenes->addContentView(oldContent);
    auto palette = VSeparableController::create();
    palette->addContentView(new PaletteView);
    EXPECT_EQ(scenes->showInRootView(&root, QPointF(0, 0)), nullptr);
    EXPECT_EQ(palette->showInRootView(&root, QPointF(10, 20)), nullptr);
    auto newer = VSeparableController::create();
    newer->addContentView(new SceneListView);
    // What comes back is the content view of the replaced pane, not its base view. The palette is
    // of another kind and stays docked.
    EXPECT_EQ(newer->showInRootView(&root, QPointF(0, 0)), oldContent);
    EXPECT_EQ(scenes->getBaseView()->parentWidget(), nullptr);
    EXPECT_EQ(palette->getBaseView()->parentWidget(), &root);
    // y-up point (10, 20): 10 from the left, from the bottom up to the top... to the far corner.
    EXPECT_EQ(palette->getBaseView()->geometry(), QRect(10, 0, 390, 280));
    palette->getBaseView()->hide();
    EXPECT_EQ(palette->showInRootView(&root, QPointF(10, 20)), nullptr);
    // The root is never shown, so isVisible() would be false either way; isHidden() tells whether
    // the pane itself was hidden.
    EXPECT_FALSE(palette->getBaseView()->isHidden());
}

TEST(SeparablePane, ASplitViewPlacesThePaneItself) {
    QSplitter split;
    split.resize(500, 300);
    auto* other = new QWidget;
    split.addWidget(other);
    auto pane = VSeparableController::create();
    pane->addContentView(new SceneListView);
    pane->showInRootView(&split, QPointF(50, 50));
    EXPECT_EQ(split.indexOf(pane->getBaseView()), 1);
}

TEST(SeparablePane, HidingTheHeaderLetsTheContainerFillThePane) {
    auto docked = VSeparableController::create();
    docked->getBaseView()->resize(300, 200);
    docked->hideHeaderView(true);
    // A docked pane gives up the header's 20 points and does not take them back: 200 becomes 180,
    // and with the header shown again the container has only 160.
    EXPECT_EQ(docked->getBaseView()->height(), 180);
    EXPECT_EQ(docked->containerView()->geometry(), QRect(0, 0, 300, 180));
    docked->hideHeaderView(false);
    EXPECT_EQ(docked->getBaseView()->height(), 180);
    EXPECT_EQ(docked->containerView()->geometry(), QRect(0, 20, 300, 160));

    auto detached = VSeparableController::create();
    detached->getBaseView()->resize(300, 200);
    DkThemePexaWindow* window = detached->showInSeparateWindow(QSize(300, 200), false);
    detached->hideHeaderView(true);
    // A detached pane keeps its size, so the container grows to 200 and returns to 180.
    EXPECT_EQ(window->contentSize(), QSize(300, 200));
    EXPECT_EQ(detached->containerView()->geometry(), QRect(0, 0, 300, 200));
    detached->hideHeaderView(false);
    EXPECT_EQ(detached->containerView()->geometry(), QRect(0, 20, 300, 180));
}

TEST(SeparablePane, TheInsetBackgroundIsPaintedOncePerSize) {
    auto pane = VSeparableController::create();
    pane->setIsInsetView();
    // Set before the first grab, so that between the counts only the size changes.
    pane->setInsetFooterLineY(30);
    VSeparableView* base = pane->getBaseView();
    base->resize(240, 160);
    // Each grab paints the view. The second finds the image of the same size and makes none; the
    // new width below forces another.
    base->grab();
    base->grab();
    EXPECT_EQ(base->insetImagesMade(), 1);
    base->resize(260, 160);
    base->grab();
    EXPECT_EQ(base->insetImagesMade(), 2);
}

TEST(SeparablePane, ScreenshotOfADetachedPane) {
    uitest::ScopedDefaults keys({"isAlwaysOnTop Scene List", "NSWindow Frame Scene List"});
    auto pane = VSeparableController::create();
    pane->setHeaderTitleString("Scene List");
    auto* content = new QLabel("Scenes");
    // Without this a plain child label would not fill itself with the palette's window colour.
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, QColor(20, 60, 90));
    content->setPalette(pal);
    pane->addContentView(content);
    pane->getBaseView()->resize(320, 180);
    DkThemePexaWindow* window = pane->showInSeparateWindow(QSize(320, 180), false);
    QApplication::processEvents();
    const QImage image = uitest::GrabAndSave(*window, "detached-pane");
    const qreal dpr = image.devicePixelRatio();
    ASSERT_EQ(image.size(), QSize(320, 180 + DkThemePexaWindow::kTitleBarHeight) * dpr);
    // 10 points below the title bar is the middle of the 20 point header.
    const QColor header = uitest::PixelAt(image, int(160 * dpr), int((DkThemePexaWindow::kTitleBarHeight + 10) * dpr));
    // Far to the right, clear of the label's text at the left.
    const QColor body = uitest::PixelAt(image, int(300 * dpr), int(150 * dpr));
    EXPECT_TRUE(uitest::ColorsNear(body, QColor(20, 60, 90)));
    EXPECT_FALSE(uitest::ColorsNear(header, body, 3));
}

} // namespace
