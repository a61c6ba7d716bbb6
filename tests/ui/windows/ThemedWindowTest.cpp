#include "ui/windows/DkThemePexaWindow.h"

#include "ui/kit/UiTestKit.h"
#include "ui/windows/OverlayView.h"
#include "ui/windows/WindowTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class CountingView : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), QColor(30, 60, 90));
    }
};

// A window shown with one counting view as its content, its first passes done.
struct ShownWindow {
    ShownWindow() {
        window.setContentView(view);
        window.show();
        // On a real X server the window is mapped in the server's own time;
        // its first passes come once it is exposed.
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::processEvents();
        view->paints = 0;
    }
    void requestPass() {
        view->update();
        QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    }
    DkThemePexaWindow window{QRect(50, 50, 300, 200)};
    CountingView* view = new CountingView;
};

TEST(ThemedWindow, NothingIsPaintedWhileDrawingIsUnsafe) {
    bool safe = false;
    uitest::ScopedWindowServices services([&safe](DkWindowServices& s) { s.isSafeToDraw = [&safe] { return safe; }; });
    ShownWindow shown;
    shown.requestPass();
    EXPECT_FALSE(shown.window.displayIfNeeded());
    EXPECT_EQ(shown.view->paints, 0);
    safe = true;
    // The held-back region is still dirty: the next pass draws it.
    EXPECT_TRUE(shown.window.displayIfNeeded());
    EXPECT_EQ(shown.view->paints, 1);
}

TEST(ThemedWindow, WhileLaggingAThrottledWindowWaitsAndAnUnthrottledOneDrawsEverySixthPass) {
    uitest::ScopedDefaults keys({"ThrottlePercentage"});
    uitest::ManualThrottleClock clock;
    ShownWindow shown;
    gWeAreLagging = 2;
    shown.window.setThrottlePercentage(50);
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(shown.window.displayIfNeeded()) << i;
    shown.window.setThrottlePercentage(100);
    gDisplayingIncrement = 0; // as after a pass that drew
    std::vector<bool> drew;
    for (int i = 0; i < 7; ++i) drew.push_back(shown.window.displayIfNeeded());
    EXPECT_EQ(drew, (std::vector<bool>{false, false, false, false, false, true, false}));
    gWeAreLagging = 0;
    EXPECT_TRUE(shown.window.displayIfNeeded());
    gThrottlePercentage = 0;
}

TEST(ThemedWindow, ANewSettingIsReadAtTheFirstPassAfterTheGenerationChanged) {
    uitest::ScopedDefaults keys({"ThrottlePercentage"});
    uitest::ManualThrottleClock clock;
    ShownWindow shown;
    EXPECT_EQ(shown.window.throttlePercentage(), 100);
    platform::PlUserDefaults::standardUserDefaults()->setInteger(20, "ThrottlePercentage");
    shown.window.displayIfNeeded();
    EXPECT_EQ(gThrottlePercentage, 0);
    ++gThrottlePercentageIncrement;
    shown.window.displayIfNeeded();
    EXPECT_EQ(shown.window.throttlePercentage(), 20);
    EXPECT_EQ(gThrottlePercentage, 20);
    gThrottlePercentage = 0;
}

TEST(ThemedWindow, QueuedViewsAreListedOnceAndDroppedWhenTheyLeaveTheWindow) {
    ShownWindow shown;
    DkThemePexaWindow other(QRect(400, 50, 100, 100));
    auto* a = new CountingView(shown.view);
    auto* b = new CountingView(shown.view);
    a->show();
    b->show();
    shown.window.addViewNeedingDisplay(a);
    shown.window.addViewNeedingDisplay(b);
    shown.window.addViewNeedingDisplay(a);
    ASSERT_EQ(shown.window.viewsNeedingDisplay().size(), 2u);
    b->setParent(other.contentView());
    shown.window.coreDisplayIfNeeded();
    EXPECT_GE(a->paints, 1);
    EXPECT_EQ(b->paints, 0);
    EXPECT_TRUE(shown.window.viewsNeedingDisplay().empty());
}

TEST(ThemedWindow, PinIsRememberedPerAutosaveNameAndMakesThePanelStayOnTop) {
    uitest::ScopedDefaults keys({"isAlwaysOnTop Media Picker", "NSWindow Frame Media Picker"});
    {
        DkThemePexaWindow window;
        window.setTitle("Media Picker");
        window.setFrameAutosaveName("Media Picker");
        EXPECT_EQ(window.alwaysOnTopAutosaveName(), "isAlwaysOnTop Media Picker");
        window.setPinnable(true);
        ASSERT_NE(window.thumbTackButtonView(), nullptr);
        EXPECT_FALSE(window.isAlwaysOnTop());
        window.show();
        QTest::mouseClick(window.thumbTackButtonView(), Qt::LeftButton);
        EXPECT_TRUE(window.isAlwaysOnTop());
        EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(window.thumbTackButtonView()->isChecked());
        EXPECT_TRUE(platform::PlUserDefaults::standardUserDefaults()->boolForKey("isAlwaysOnTop Media Picker"));
        window.setPinnable(false);
        EXPECT_FALSE(window.isPinnable());
    }
    DkThemePexaWindow again;
    again.setFrameAutosaveName("Media Picker");
    again.setPinnable(true);
    EXPECT_TRUE(again.isAlwaysOnTop());
    EXPECT_TRUE(again.windowFlags() & Qt::WindowStaysOnTopHint);
    // Without an autosave name, becoming pinnable pins.
    DkThemePexaWindow unnamed;
    unnamed.setPinnable(true);
    EXPECT_TRUE(unnamed.isAlwaysOnTop());
    // ... and unpinning it sticks.
    unnamed.show();
    QTest::mouseClick(unnamed.thumbTackButtonView(), Qt::LeftButton);
    EXPECT_FALSE(unnamed.isAlwaysOnTop());
    EXPECT_FALSE(unnamed.thumbTackButtonView()->isChecked());
}

TEST(ThemedWindow, TheFrameIsRestoredFromTheUserDefaults) {
    uitest::ScopedDefaults keys({"NSWindow Frame Frame Test"});
    {
        DkThemePexaWindow window;
        window.setFrameAutosaveName("Frame Test");
        window.setGeometry(120, 140, 333, 222);
    }
    DkThemePexaWindow again;
    again.setFrameAutosaveName("Frame Test");
    EXPECT_EQ(again.geometry(), QRect(120, 140, 333, 222));
    // A damaged saved frame leaves the window where it is.
    platform::PlUserDefaults::standardUserDefaults()->setObject(platform::PlString("1 2 zz"), "NSWindow Frame Frame Test");
    DkThemePexaWindow damaged(QRect(10, 40, 50, 60));
    EXPECT_FALSE(damaged.setFrameUsingName("Frame Test"));
    EXPECT_EQ(damaged.contentSize(), QSize(50, 60));
}

TEST(ThemedWindow, EscapeRemovesMessagePanelsFirstThenHidesAPanel) {
    OverlayView::resetSuppressionsForTesting();
    DkThemePexaWindow window(QRect(50, 50, 300, 200));
    window.setIsPanel(true);
    window.show();
    ASSERT_NE(OverlayView::addOverlayViewWithTitle("First", window.contentView()), nullptr);
    ASSERT_NE(OverlayView::addOverlayViewWithTitle("Second", window.contentView()), nullptr);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(hasOverlayView(&window));
    EXPECT_TRUE(window.isVisible());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST(ThemedWindow, EscapeFromAFieldInsideAToolWindowClosesItAndLeavesAnOrdinaryWindowOpen) {
    for (const bool tool : {true, false}) {
        SCOPED_TRACE(tool ? "tool window" : "ordinary window");
        DkThemePexaWindow window(QRect(50, 50, 300, 200));
        window.setClosesOnEscape(tool);
        auto* field = new QLineEdit(window.contentView());
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_EQ(window.isVisible(), !tool);
    }
}

TEST(ThemedWindow, TheHotKeyManagerSeesKeysFirst) {
    int seen = 0;
    uitest::ScopedWindowServices services([&seen](DkWindowServices& s) {
        s.handleKeyDown = [&seen](QKeyEvent&, QWidget*) {
            ++seen;
            return true;
        };
    });
    DkThemePexaWindow window;
    window.setIsPanel(true);
    window.show();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(window.isVisible());
}

TEST(ThemedWindow, TabWalksTheFieldsUnlessTheRememberedFieldTakesTheKeyboard) {
    bool remembered = false;
    QLineEdit* back = nullptr;
    uitest::ScopedWindowServices services([&](DkWindowServices& s) {
        s.editPrevKeyboardFocus = [&] {
            if (!remembered) return false;
            back->setFocus(Qt::TabFocusReason);
            return true;
        };
    });
    DkThemePexaWindow window;
    auto* content = new QWidget;
    auto* a = new QLineEdit(content);
    auto* b = new QLineEdit(content);
    auto* c = new QLineEdit(content);
    b->move(0, 30);
    c->move(0, 60);
    window.setContentView(content);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Tab);
    EXPECT_TRUE(b->hasFocus()) << "nothing remembered: the next field";
    remembered = true;
    back = a;
    QTest::keyClick(b, Qt::Key_Tab);
    EXPECT_TRUE(a->hasFocus()) << "the remembered field takes the keyboard back";
    (void)c;
}

TEST(ThemedWindow, TheTitleIsCentredClearOfTheButtonsAndClippedAtTheRightEdge) {
    DkThemePexaWindow window(QRect(0, 0, 400, 100));
    window.setTitle("Show");
    const QRect t = window.titleView()->geometry();
    EXPECT_EQ(t.width(), window.desiredTitleWidth());
    EXPECT_EQ(t.x(), std::max(61, 200 - window.desiredTitleWidth() / 2));
    const QString longTitle = QString(200, 'W');
    window.setTitle(longTitle);
    const QRect long_ = window.titleView()->geometry();
    EXPECT_EQ(long_.x(), 61);
    EXPECT_EQ(long_.right() + 1, 400);
    // What does not fit ends in an ellipsis within the strip; the window
    // keeps the whole title, and a window wide enough shows it whole again.
    const QString shown = window.titleView()->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(window.titleView()->fontMetrics().horizontalAdvance(shown), long_.width());
    EXPECT_EQ(window.windowTitle(), longTitle);
    window.resize(3000, 100);
    window.adjust_titlebarTitleRect();
    EXPECT_EQ(window.titleView()->text(), longTitle);
    window.resize(40, 100);
    window.adjust_titlebarTitleRect();
    EXPECT_GE(window.titleView()->width(), 0);
}

TEST(ThemedWindow, BeforeStartUpIsCompleteSetFrameMovesWithoutDrawing) {
    uitest::ScopedWindowServices services([](DkWindowServices& s) { s.isFinishedLaunching = [] { return 0x1u; }; });
    ShownWindow shown;
    shown.window.setFrame(QRect(60, 60, 320, 240), true);
    EXPECT_EQ(shown.window.geometry(), QRect(60, 60, 320, 240));
    EXPECT_EQ(shown.view->paints, 0);
}

TEST(ThemedWindow, TheInfoBarTooltipReachesTheDelegate) {
    DkThemePexaWindow window;
    QWidget* told = nullptr;
    window.setUpdateInfoBar([&told](QWidget* w) { told = w; });
    window.setToolTipInfo("Drag to move", Qt::yellow);
    QColor colour;
    EXPECT_EQ(window.toolTipInfo(&colour), "Drag to move");
    EXPECT_EQ(colour, QColor(Qt::yellow));
    EXPECT_EQ(told, &window);
    EXPECT_EQ(ToolTipWindowOf(window.contentView()), &window);
}

TEST(ThemedWindow, ScreenshotShowsTheTitleStripAboveTheContent) {
    DkThemePexaWindow window(QRect(0, 0, 360, 200));
    window.setTitle("Show Controller");
    window.setFrameAutosaveName("");
    window.setPinnable(true);
    auto* content = new CountingView;
    window.setContentView(content);
    window.show();
    QApplication::processEvents();
    const QImage image = uitest::GrabAndSave(window, "themed-window");
    ASSERT_EQ(image.size(), QSize(360, 222) * image.devicePixelRatio());
    const QColor strip = uitest::PixelAt(image, 150, 2);
    const QColor body = uitest::PixelAt(image, 150, 120);
    EXPECT_TRUE(uitest::ColorsNear(body, QColor(30, 60, 90)));
    EXPECT_FALSE(uitest::ColorsNear(strip, body, 10));
    // The title's text lies inside the strip.
    const QRect title = window.titleView()->geometry();
    EXPECT_GE(title.top(), 0);
    EXPECT_LE(title.bottom(), DkThemePexaWindow::kTitleBarHeight);
}

} // namespace
