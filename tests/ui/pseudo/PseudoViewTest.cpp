#include "ui/pseudo/PseudoView.h"

#include "foundation/VTaskManager.h"
#include "ui/cells/CellControls.h"
#include "ui/kit/UiTestKit.h"
#include "ui/text/VEditableTextField.h"
#include "ui/text/VNumericTextField.h"
#include "ui/util/CursorUtil.h"
#include "ui/windows/DkThemePexaWindow.h"
#include "ui/windows/OverlayView.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// A root that counts its own clicks (those that reached no control).
class CountingRoot : public PseudoRootView {
public:
    int rootDowns = 0;
    void rootMouseDown(QMouseEvent*) override { ++rootDowns; }
};

// A themed window whose content is one root holding rows of controls in
// pseudo views: `rows` × 10 buttons of 40 × 20.
struct Panel {
    explicit Panel(int rows = 30) {
        window.setContentSize(QSize(420, rows * 22 + 4));
        root = new CountingRoot;
        window.setContentView(root);
        for (int r = 0; r < rows; ++r) {
            auto* row = new PseudoView;
            row->setGeometry(0, 2 + r * 22, 420, 22);
            root->addSubview(row);
            for (int c = 0; c < 10; ++c) {
                auto* b = new ui::DkHUDButton(QString::number(r * 10 + c));
                b->setGeometry(2 + c * 41, 1, 40, 20);
                row->addSubview(b);
                buttons.push_back(b);
            }
            rowViews.push_back(row);
        }
        window.show();
        // On a real X server the first pass draws only once the server has
        // exposed the window, which a loaded machine can delay.
        (void)QTest::qWaitForWindowExposed(&window);
        settle();
    }
    // Runs what is pending and one display pass.
    void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        window.displayIfNeeded();
        QApplication::processEvents();
    }
    QPoint centreOf(QWidget* control) const {
        QRect f;
        PseudoRootOfControl(control, &f);
        return f.center();
    }
    DkThemePexaWindow window;
    CountingRoot* root = nullptr;
    std::vector<PseudoView*> rowViews;
    std::vector<ui::DkHUDButton*> buttons;
};

// Moves the mouse to a point of the root without buttons: the event goes to
// the widget under it, as the window system would send it (at once, also on
// a real X server where QTest's pointer warp arrives later).
void MoveMouse(QWidget* root, const QPoint& p) {
    QWidget* target = root->childAt(p);
    if (!target) target = root;
    const QPointF local = target->mapFrom(root, QPointF(p));
    static QPointer<QWidget> entered;
    if (entered != target) {
        entered = target;
        QEnterEvent enter(local, local, root->mapToGlobal(QPointF(p)));
        QApplication::sendEvent(target, &enter);
    }
    QMouseEvent move(QEvent::MouseMove, local, root->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

} // namespace

TEST(PseudoView, APanelOf300ControlsRepaintsOnlyTheDirtyControl) {
    Panel panel;
    ASSERT_EQ(panel.buttons.size(), 300u);
    EXPECT_GT(panel.root->controlsDrawnTotal(), 0);
    // Nothing dirty: a pass draws nothing.
    const int before = panel.root->controlsDrawnTotal();
    panel.settle();
    EXPECT_EQ(panel.root->controlsDrawnTotal(), before);

    // One control changes: only it is drawn again, and nothing stays dirty.
    panel.buttons[137]->cell().setTitle("changed");
    panel.buttons[137]->update();
    panel.settle();
    EXPECT_EQ(panel.root->controlsDrawnTotal() - before, 1);
    EXPECT_FALSE(panel.root->dirtyHelper()->dirtyShape().has_value());

    // A full redraw draws every control once.
    const int beforeFull = panel.root->controlsDrawnTotal();
    panel.root->setNeedsDisplay(true);
    panel.settle();
    EXPECT_EQ(panel.root->controlsDrawnTotal() - beforeFull, 300);

    const QImage shot = uitest::GrabAndSave(panel.window, "pseudo_panel_300");
    EXPECT_EQ(shot.width(), panel.window.width());
}

TEST(PseudoView, WhatIsAddedWhereFollowsTheKindOfView) {
    Panel panel(1);
    PseudoView* row = panel.rowViews[0];
    auto* plain = new QWidget;
    row->addSubview(plain);
    EXPECT_EQ(plain->parentWidget(), nullptr);
    delete plain;

    auto* scroll = new QScrollArea;
    panel.root->addSubview(scroll);
    EXPECT_EQ(scroll->parentWidget(), panel.root);
    EXPECT_FALSE(PseudoView::livesInOffscreenWindow(scroll));

    ui::DkHUDButton* b = panel.buttons[3];
    const size_t count = row->pseudoSubviews().size();
    row->addSubview(b);
    EXPECT_EQ(row->pseudoSubviews().size(), count);
    EXPECT_TRUE(PseudoView::livesInOffscreenWindow(b));
    EXPECT_EQ(panel.root->pseudoSubviews().front(), row);
    EXPECT_EQ(row->pseudoSuperview(), panel.root);
    QPoint offset;
    EXPECT_EQ(row->onscreenRoot(&offset), panel.root);
    EXPECT_EQ(offset, QPoint(0, 2));
}

TEST(PseudoView, AClickedButtonTracksOnScreenAndGoesBackBelowItsNextSibling) {
    Panel panel(1);
    ui::DkHUDButton* b = panel.buttons[4];
    int clicks = 0;
    b->onClicked = [&] {
        ++clicks;
        EXPECT_EQ(b->parentWidget(), panel.root);
    };
    QTest::mouseClick(panel.root, Qt::LeftButton, {}, panel.centreOf(b));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b->parentWidget(), panel.rowViews[0]);
    EXPECT_TRUE(PseudoView::livesInOffscreenWindow(b));
    // Stacking: directly below the control that followed it.
    const QObjectList kids = panel.rowViews[0]->children();
    EXPECT_EQ(kids.indexOf(b) + 1, kids.indexOf(panel.buttons[5]));
    EXPECT_EQ(panel.root->rootDowns, 0);

    // A label is not routed: the root's own handling gets the click.
    auto* label = new QLabel("label");
    label->setGeometry(0, 0, 1, 20);
    panel.rowViews[0]->addSubview(label);
    QTest::mouseClick(panel.root, Qt::LeftButton, {}, QPoint(0, 5));
    EXPECT_EQ(panel.root->rootDowns, 1);
}

TEST(PseudoView, AnEditedFieldStaysOnScreenUntilItsPseudoViewIsHidden) {
    Panel panel(2);
    auto* field = new ui::VEditableTextField;
    field->setText("1");
    field->setToolTip("level");
    field->setGeometry(300, 1, 100, 20);
    PseudoView* row = panel.rowViews[1];
    row->addSubview(field);
    QString committed;
    field->setAction([&](ui::VEditableTextField& f) { committed = f.text(); });
    panel.settle();

    QTest::mouseClick(panel.root, Qt::LeftButton, {}, panel.centreOf(field));
    ASSERT_EQ(panel.root->editingSubview(), field);
    EXPECT_EQ(field->parentWidget(), panel.root);
    EXPECT_EQ(field->geometry(), QRect(300, 25, 100, 20));
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(field->toolTip().isEmpty());
    field->selectAll();
    QTest::keyClicks(field, "42");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(committed, "42");

    // Hiding the holder ends editing at the next update: the field goes home.
    row->hide();
    panel.settle();
    EXPECT_EQ(panel.root->editingSubview(), nullptr);
    EXPECT_EQ(field->parentWidget(), row);
    EXPECT_EQ(field->geometry(), QRect(300, 1, 100, 20));
    EXPECT_EQ(field->toolTip(), "level");
}

TEST(PseudoView, HoverFeedsTheInfoBarAndTheToolTip) {
    Panel panel(1);
    ui::DkHUDButton* b = panel.buttons[2];
    b->setToolTip("Go to cue");
    panel.root->setRootInfoBarToolTip("panel");
    MoveMouse(panel.root, panel.centreOf(b));
    EXPECT_EQ(panel.root->hoverView(), b);
    EXPECT_EQ(panel.window.toolTipInfo(nullptr), "Go to cue");

    QHelpEvent help(QEvent::ToolTip, panel.centreOf(b), panel.root->mapToGlobal(panel.centreOf(b)));
    QApplication::sendEvent(panel.root, &help);
    EXPECT_EQ(QToolTip::text(), "Go to cue");

    // Over the root itself the info bar shows the root's text.
    MoveMouse(panel.root, QPoint(415, 1));
    EXPECT_EQ(panel.root->hoverView(), panel.root);
    EXPECT_EQ(panel.window.toolTipInfo(nullptr), "panel");

    // A changed tip of the hovered control reaches the info bar at once.
    MoveMouse(panel.root, panel.centreOf(b));
    b->setToolTip("Go to cue 2");
    if (QApplication::applicationState() == Qt::ApplicationActive) {
        EXPECT_EQ(panel.window.toolTipInfo(nullptr), "Go to cue 2");
    }
    // The pointer left the root: hover and info bar go.
    QCursor::setPos(panel.root->mapToGlobal(QPoint(-50, -50)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(panel.root, &leave);
    EXPECT_EQ(panel.root->hoverView(), nullptr);
    EXPECT_TRUE(panel.window.toolTipInfo(nullptr).isEmpty());
}

// A leave reported while the pointer is still over the root (it moved onto a
// control lent to the screen) keeps the hover view.
TEST(PseudoView, ALeaveWithThePointerStillOverTheRootKeepsTheHoverView) {
    Panel panel(1);
    if (QApplication::applicationState() != Qt::ApplicationActive) GTEST_SKIP() << "the application is not active here";
    MoveMouse(panel.root, panel.centreOf(panel.buttons[4]));
    ASSERT_EQ(panel.root->hoverView(), panel.buttons[4]);
    QCursor::setPos(panel.root->mapToGlobal(panel.centreOf(panel.buttons[4])));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(panel.root, &leave);
    EXPECT_EQ(panel.root->hoverView(), panel.buttons[4]);
}

// Over a numeric field of the tree the root shows the field's own scrub
// cursor: tinted while relative or fan editing is on.
TEST(PseudoView, TheHoverCursorOfANumericFieldIsTintedForRelativeAndFanEditing) {
    Panel panel(1);
    int mode = 0;
    ui::VNumericTextField::InstallServices({nullptr, nullptr, [&mode] { return mode; }, nullptr});
    auto* field = new ui::VNumericTextField;
    field->setGeometry(2, 1, 40, 20);
    panel.rowViews[0]->addSubview(field);
    panel.buttons[0]->hide();
    panel.settle();
    const struct {
        int mode;
        const QCursor& expected;
    } cases[] = {{0, VNSCursorCategory::scrubCursor()},
                 {256, VNSCursorCategory::relativeScrubCursor()},
                 {512, VNSCursorCategory::fanScrubCursor()}};
    for (const auto& c : cases) {
        mode = c.mode;
        MoveMouse(panel.root, QPoint(415, 1));
        MoveMouse(panel.root, panel.centreOf(field));
        ASSERT_EQ(panel.root->hoverView(), field);
        EXPECT_EQ(panel.root->cursor().pixmap().toImage(), c.expected.pixmap().toImage()) << "mode " << c.mode;
    }
    ui::VNumericTextField::InstallServices({});
}

TEST(PseudoView, MovingIntoANestedRootClearsTheHoverView) {
    Panel panel(1);
    MoveMouse(panel.root, panel.centreOf(panel.buttons[1]));
    ASSERT_EQ(panel.root->hoverView(), panel.buttons[1]);
    auto* inner = new PseudoRootView(panel.root);
    inner->setGeometry(0, 0, 420, 24);
    inner->show();
    MoveMouse(panel.root, panel.centreOf(panel.buttons[1]) + QPoint(1, 0));
    EXPECT_EQ(panel.root->hoverView(), nullptr);
}

TEST(PseudoView, AnOverlayOnAControlOfTheTreeOpensOnTheRootsWindow) {
    Panel panel(1);
    OverlayView* overlay = OverlayView::addOverlayViewWithTitle("Check", panel.buttons[0]);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parentWindowOfPanel(), &panel.window);
    // The spike points at the middle of the control as the root shows it.
    QRect frame;
    PseudoRootOfControl(panel.buttons[0], &frame);
    const QPoint onScreen = panel.root->mapToGlobal(frame.topLeft());
    EXPECT_EQ(overlay->pos().x(), onScreen.x() + frame.width() / 2);
    EXPECT_EQ(overlay->pos().y(), onScreen.y() + frame.height());
    overlay->dismiss();
}

TEST(PseudoView, AnUnchangedRootDoesNoOffscreenWork) {
    Panel panel(2);
    OffscreenWindow* hidden = panel.root->ownOffscreenWindow();
    ASSERT_NE(hidden, nullptr);
    const int before = hidden->displays();
    panel.root->updatePseudoViews();
    panel.root->updatePseudoViews();
    EXPECT_EQ(hidden->displays(), before);
    // A control that asks the widget system itself (a line edit's own
    // repaint, a label's new text) is learnt of by one pass.
    panel.buttons[3]->QWidget::update();
    QApplication::processEvents();
    EXPECT_TRUE(hidden->needsDisplay());
    panel.root->updatePseudoViews();
    EXPECT_EQ(hidden->displays(), before + 1);
    EXPECT_FALSE(hidden->needsDisplay());
}

namespace {

// A root that paints its own ground, so that a fresh drawing of it and what
// its window shows can be compared pixel for pixel.
class GroundedRoot : public PseudoRootView {
protected:
    void drawRect(QPainter& painter, const QRect& rect) override {
        painter.fillRect(rect, QColor(24, 26, 30));
        PseudoRootView::drawRect(painter, rect);
    }
};

// A row of buttons, a field that shows a moving value and a label, in a
// root that is the content of a themed window or a child of a plain one
// (as the main window's panels are).
struct Board {
    explicit Board(bool themed) : themed(themed) {
        root = new GroundedRoot;
        root->resize(300, 60);
        if (themed) {
            themedWindow.setContentSize(root->size());
            themedWindow.setContentView(root);
        } else {
            plainWindow.resize(320, 80);
            root->setParent(&plainWindow);
            root->move(10, 10);
        }
        row = new PseudoView;
        row->setGeometry(0, 4, 300, 24);
        root->addSubview(row);
        for (int c = 0; c < 4; ++c) {
            auto* b = new ui::DkHUDButton(QString::number(c));
            b->setGeometry(2 + c * 41, 2, 40, 20);
            row->addSubview(b);
            buttons.push_back(b);
        }
        field = new ui::DkHUDTextField;
        field->setReadOnly(true);
        field->setGeometry(170, 2, 60, 20);
        row->addSubview(field);
        label = new QLabel(QStringLiteral("label"));
        label->setGeometry(4, 34, 120, 18);
        root->addSubview(label);
        window().show();
        (void)QTest::qWaitForWindowExposed(&window());
        tick();
    }
    QWidget& window() { return themed ? static_cast<QWidget&>(themedWindow) : plainWindow; }
    // What is pending, and the themed window's display pass.
    void tick() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        if (themed) themedWindow.displayIfNeeded();
        QApplication::processEvents();
    }
    // The root as the window holds it now, and as a drawing made afresh.
    QImage shown() {
        const QPoint at = root->mapTo(&window(), QPoint(0, 0));
        QScreen* screen = window().screen();
        return screen ? screen->grabWindow(window().winId(), at.x(), at.y(), root->width(), root->height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32)
                      : QImage();
    }
    QImage fresh() { return root->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    bool themed;
    DkThemePexaWindow themedWindow;
    QWidget plainWindow;
    GroundedRoot* root = nullptr;
    PseudoView* row = nullptr;
    std::vector<ui::DkHUDButton*> buttons;
    ui::DkHUDTextField* field = nullptr;
    QLabel* label = nullptr;
};

// The first pixel where two pictures differ, empty when they are equal.
std::string FirstDifference(const QImage& a, const QImage& b) {
    if (a.isNull() || a.size() != b.size()) return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF))
                return std::to_string(x) + "," + std::to_string(y) + ": " +
                       QColor(a.pixel(x, y)).name().toStdString() + " for " +
                       QColor(b.pixel(x, y)).name().toStdString();
    return {};
}

} // namespace

// Tick after tick a control of the hidden tree changes, as a playing show's
// values do. What the window shows stays what a drawing made afresh shows,
// in a themed window and in a plain one, and in a plain one whose changes
// are gathered as the display tick gathers them; a control of our own hands
// its change straight to the root (the hidden window is not run over) and
// only that control is drawn again.
TEST(PseudoView, ControlsChangedTickAfterTickShowOnScreenAsAFreshDrawingDoes) {
    const struct {
        const char* what;
        bool themed;
        bool gathered;
    } windows[] = {{"themed window", true, false}, {"plain window", false, false},
                   {"plain window, the tick's changes gathered", false, true}};
    for (const auto& [what, themed, gathered] : windows) {
        SCOPED_TRACE(what);
        Board board(themed);
        OffscreenWindow* hidden = board.root->ownOffscreenWindow();
        ASSERT_NE(hidden, nullptr);
        ASSERT_EQ(FirstDifference(board.shown(), board.fresh()), "") << "the board is not on screen";
        struct Step {
            const char* what;
            std::function<void()> change;
            int hiddenPasses;  // -1: not counted
            int controlsDrawn; // -1: not counted
        };
        const std::vector<Step> steps = {
            {"a button's title", [&] { board.buttons[1]->cell().setTitle("one"); board.buttons[1]->update(); }, 0, 1},
            {"a field's value", [&] { board.field->showText(QStringLiteral("0.512")); }, 0, 1},
            {"the value moves on", [&] { board.field->showText(QStringLiteral("0.513")); }, 0, 1},
            // The widget system repaints a widget whose enabled state
            // changed by itself: one pass learns of it.
            {"a button disabled", [&] { board.buttons[3]->setEnabled(false); }, 1, 1},
            {"the value again", [&] { board.field->showText(QStringLiteral("0.514")); }, 0, 1},
            {"a label's text", [&] { board.label->setText(QStringLiteral("a label's new text")); }, 1, -1},
            {"the field disabled", [&] { board.field->setEnabled(false); }, 1, 1},
            {"a disabled field's value", [&] { board.field->showText(QStringLiteral("-0.5")); }, 0, 1},
            // A text with letters is laid out, a number or a time is put
            // together from measured glyphs: a tick may go from one to the other.
            {"a value with its unit", [&] { board.field->showText(QStringLiteral("0.5 Hz")); }, 0, 1},
            {"a number after the unit", [&] { board.field->showText(QStringLiteral("0.55")); }, 0, 1},
            {"a time", [&] { board.field->showText(QStringLiteral("0:09")); }, 0, 1},
            {"the time moves on", [&] { board.field->showText(QStringLiteral("0:10")); }, 0, 1},
            {"a wider value", [&] { board.field->showText(QStringLiteral("10.55")); }, 0, 1},
            {"a digit in its middle moves", [&] { board.field->showText(QStringLiteral("10.65")); }, 0, 1},
            {"a title and a value in one tick", [&] {
                 board.buttons[0]->cell().setTitle("zero");
                 board.buttons[0]->update();
                 board.field->showText(QStringLiteral("10.75"));
             }, 0, 2},
            // Two changes at the row's ends: the row's part is two
            // rectangles, and the controls between them are not drawn.
            {"a title and a value far apart in one tick", [&] {
                 board.buttons[0]->cell().setTitle("0");
                 board.buttons[0]->update();
                 board.field->showText(QStringLiteral("10.85"));
             }, 0, 2},
            {"a button hidden", [&] { board.buttons[1]->hide(); }, -1, -1},
            {"the button shown again", [&] { board.buttons[1]->show(); }, -1, -1},
            {"a button moved along the row", [&] { board.buttons[1]->move(board.buttons[1]->x() + 7, 2); }, -1, -1},
            // Another kind of control where a button was: it is drawn as
            // what it is, not as what last stood at that place in the row.
            {"a button replaced by a field", [&] {
                 const QRect frame = board.buttons[2]->geometry();
                 delete board.buttons[2];
                 board.buttons[2] = nullptr;
                 auto* field = new ui::DkHUDTextField;
                 field->setReadOnly(true);
                 field->setGeometry(frame);
                 board.row->addSubview(field);
                 field->showText(QStringLiteral("7.25"));
             }, -1, -1},
            {"the value after the new field", [&] { board.field->showText(QStringLiteral("10.95")); }, 0, 1},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const int passes = hidden->displays();
            const int drawn = board.root->controlsDrawnTotal();
            {
                std::optional<PseudoRootView::GatheredUpdates> gathering;
                if (gathered) gathering.emplace();
                step.change();
            }
            board.tick();
            if (step.hiddenPasses >= 0) {
                EXPECT_EQ(hidden->displays() - passes, step.hiddenPasses);
            }
            if (step.controlsDrawn >= 0) {
                EXPECT_EQ(board.root->controlsDrawnTotal() - drawn, step.controlsDrawn);
            }
            const QImage shown = board.shown();
            const std::string differ = FirstDifference(shown, board.fresh());
            EXPECT_EQ(differ, "");
            // The root draws an idle field itself; the widget system's
            // rendering of it (debugging switch 5) draws the same.
            gVUnitTesting = 5;
            const QImage rendered = board.fresh();
            gVUnitTesting = 0;
            EXPECT_EQ(FirstDifference(board.fresh(), rendered), "") << "the field drawn by the root";
            if (!differ.empty()) {
                uitest::SaveScreenshot(shown, "pseudo_ticks_shown");
                uitest::SaveScreenshot(board.fresh(), "pseudo_ticks_fresh");
                break;
            }
        }
    }
}

// A shown root taken into the other kind of window (a themed one draws its
// roots on its own display pass, a plain one on the widget system's) shows
// its next values there as a fresh drawing does.
TEST(PseudoView, ARootMovedIntoAnotherKindOfWindowShowsItsValuesThere) {
    for (const bool fromThemed : {true, false}) {
        SCOPED_TRACE(fromThemed ? "themed to plain" : "plain to themed");
        Board board(fromThemed);
        board.field->showText(QStringLiteral("1.25"));
        board.tick();
        ASSERT_EQ(FirstDifference(board.shown(), board.fresh()), "");
        if (fromThemed) {
            board.root->setParent(&board.plainWindow);
            board.root->move(10, 10);
            board.plainWindow.resize(320, 80);
        } else {
            board.root->setParent(nullptr);
            board.themedWindow.setContentSize(board.root->size());
            board.themedWindow.setContentView(board.root);
        }
        board.root->show();
        board.themed = !fromThemed;
        board.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&board.window()));
        board.tick();
        for (const char* value : {"1.5", "2.75", "-3"}) {
            SCOPED_TRACE(value);
            board.field->showText(QString::fromLatin1(value));
            board.tick();
            EXPECT_EQ(FirstDifference(board.shown(), board.fresh()), "");
        }
    }
}

// A tick that runs an event loop of its own (an alert it puts up) hands
// over what the panels changed before: that loop shows it, not only once
// the alert has closed and the tick ended.
TEST(PseudoView, ChangesGatheredInATickThatRunsAnEventLoopShowInThatLoop) {
    Board board(false);
    const PseudoRootView::GatheredUpdates tick;
    for (const char* value : {"0.25", "0.5", "12.5"}) {
        SCOPED_TRACE(value);
        board.field->showText(QString::fromLatin1(value));
        board.buttons[2]->cell().setTitle(QString::fromLatin1(value));
        board.buttons[2]->update();
        QEventLoop alert;
        QTimer::singleShot(0, &alert, &QEventLoop::quit);
        alert.exec();
        board.tick();
        EXPECT_EQ(FirstDifference(board.shown(), board.fresh()), "");
    }
}

TEST(PseudoView, TheTestOverlayIsDrawnOnlyWhenAskedFor) {
    Panel panel(1);
    const auto pixel = [&] {
        const QImage shot = panel.root->grab().toImage();
        return uitest::PixelAt(shot, panel.centreOf(panel.buttons[0]).x() - 15, 3);
    };
    const QColor plain = pixel();
    gVUnitTesting = 3;
    EXPECT_TRUE(uitest::ColorsNear(pixel(), plain));
    gVUnitTesting = 4;
    const QColor overlaid = pixel();
    gVUnitTesting = 0;
    EXPECT_FALSE(uitest::ColorsNear(overlaid, plain, 1));
}

TEST(PseudoView, HiddenControlsAreNeitherDrawnNorClicked) {
    Panel panel(1);
    ui::DkHUDButton* b = panel.buttons[6];
    int clicks = 0;
    b->onClicked = [&] { ++clicks; };
    b->hide();
    QTest::mouseClick(panel.root, Qt::LeftButton, {}, panel.centreOf(b));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(panel.root->rootDowns, 1);
    const int before = panel.root->controlsDrawnTotal();
    panel.root->setNeedsDisplay(true);
    panel.settle();
    EXPECT_EQ(panel.root->controlsDrawnTotal() - before, 9);
}

TEST(PseudoView, ASecondEditedFieldSendsTheFirstHomeAndTheInfoBarShowsTheSavedTip) {
    Panel panel(2);
    auto* first = new ui::VEditableTextField;
    first->setToolTip("first");
    first->setGeometry(300, 1, 50, 20);
    auto* second = new ui::VEditableTextField;
    second->setToolTip("second");
    second->setGeometry(360, 1, 50, 20);
    panel.rowViews[0]->addSubview(first);
    panel.rowViews[1]->addSubview(second);
    panel.settle();

    QTest::mouseClick(panel.root, Qt::LeftButton, {}, panel.centreOf(first));
    ASSERT_EQ(panel.root->editingSubview(), first);
    // Over the field on screen the info bar shows the tip it had at home.
    MoveMouse(panel.root, first->geometry().center() + QPoint(1, 0));
    EXPECT_EQ(panel.root->hoverView(), first);
    EXPECT_EQ(panel.window.toolTipInfo(nullptr), "first");

    QTest::mouseClick(panel.root, Qt::LeftButton, {}, panel.centreOf(second));
    EXPECT_EQ(panel.root->editingSubview(), second);
    EXPECT_EQ(first->parentWidget(), panel.rowViews[0]);
    EXPECT_EQ(first->toolTip(), "first");
    EXPECT_EQ(second->parentWidget(), panel.root);

    // Asking for the field already on screen moves nothing and edits it again.
    const QRect onScreen = second->geometry();
    panel.rowViews[1]->editPseudoView(second);
    EXPECT_EQ(second->parentWidget(), panel.root);
    EXPECT_EQ(second->geometry(), onScreen);
    EXPECT_TRUE(second->hasFieldEditor());

    // A layout change of the home view ends editing.
    panel.rowViews[1]->willChangeOffscreenLayout();
    EXPECT_EQ(panel.root->editingSubview(), nullptr);
    EXPECT_EQ(second->parentWidget(), panel.rowViews[1]);
}

TEST(PseudoView, AModifierKeyOverAnOnScreenChildIsHandedOnOnce) {
    // The child hands the unused key back to the root, which hands it to its
    // hover view again: without a stop that never ends.
    PseudoRootView root;
    root.resize(200, 100);
    struct Child : QWidget {
        using QWidget::QWidget;
        int keys = 0;
        void keyPressEvent(QKeyEvent* event) override {
            ++keys;
            event->ignore();
        }
    };
    auto* child = new Child(&root);
    child->setGeometry(10, 10, 50, 20);
    root.show();
    QCursor::setPos(root.mapToGlobal(child->geometry().center()));
    root.setHoverView(child);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(child, &press);
    EXPECT_EQ(child->keys, 2) << "the child's own key, then the root's one hand-on";
}
