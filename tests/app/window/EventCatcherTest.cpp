// The application object's screening: the lag flag from late events (and
// the tracking loop's queued ones), clicks that commit the fields edited in
// other windows, the bounded exception reports, the remembered keyboard
// focus, and detached windows joining the Window menu.

#include "app/PxOController.h"
#include "app/window/NSApplicationEventCatcher.h"
#include "app/window/PxMainWindow.h"
#include "foundation/VTaskManager.h"
#include "platform/foundation/PlUserDefaults.h"
#include "ui/kit/UiTestKit.h"
#include "ui/pseudo/PseudoView.h"
#include "ui/text/VEditableTextField.h"
#include "ui/windows/DkThemePexaWindow.h"
#include "ui/windows/DrawThrottle.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

TEST(NSApplicationEventCatcherLag, LateEventsRaiseTheFlagOnce) {
    struct Row {
        int flag;
        double lag;
        int after;
    };
    const Row rows[] = {{0, 0.2, 0}, {0, 0.6, 5}, {0, 1.5, 10}, {0, 6.0, 0}, {5, 1.5, 5}, {3, 0.6, 3}};
    for (const Row& r : rows)
        EXPECT_EQ(NSApplicationEventCatcher::lagFlagAfter(r.flag, r.lag), r.after) << r.flag << " " << r.lag;
}

class EventCatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(testing::TempDir()) / ("catcher-" + std::to_string(getpid()));
        fs::remove_all(dir);
        PxAppEnvironment env;
        env.defaults = platform::PlUserDefaults::defaultsWithFolder("test.helmar", (dir / "prefs").string());
        env.applicationSupportPath = (dir / "support").string();
        env.showFileRootPath = (dir / "Show Files").string();
        env.fillDefaults();
        controller.setEnvironment(std::move(env));
        gWeAreLagging = 0;
        gEventTrackingLoop = 0;
    }
    void TearDown() override {
        gWeAreLagging = 0;
        gEventTrackingLoop = 0;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    PxOController controller;
};

TEST_F(EventCatcherTest, TheDelayIsMeasuredFromTheSmallestSeenAndTheTrackingLoopsQueuedEventsDoNotCount) {
    NSApplicationEventCatcher catcher(controller);
    // The window system's clock runs 100 s apart: that alone is no lag.
    catcher.measureLag(1000.0, 900.0);
    EXPECT_EQ(gWeAreLagging, 0);
    catcher.measureLag(1001.0, 900.4);
    EXPECT_EQ(gWeAreLagging, 5) << "0.6 s late";
    gWeAreLagging = 0;
    catcher.measureLag(1002.0, 900.5);
    EXPECT_EQ(gWeAreLagging, 10) << "1.5 s late";
    gWeAreLagging = 0;

    // A tracking loop starts at the next event; those stamped before it
    // began are not late, the first after it ends the measuring pause.
    gEventTrackingLoop = 1.0;
    catcher.measureLag(1010.0, 905.0);
    EXPECT_DOUBLE_EQ(gEventTrackingLoop, 1010.0);
    catcher.measureLag(1011.0, 905.0);
    EXPECT_EQ(gWeAreLagging, 0);
    catcher.measureLag(1012.0, 1911.0);
    EXPECT_DOUBLE_EQ(gEventTrackingLoop, 0.0);
}

TEST_F(EventCatcherTest, AClickElsewhereCommitsTheFieldsEditedInOtherWindowsButNotTheOneClickedInto) {
    NSApplicationEventCatcher catcher(controller);
    QWidget first, second;
    auto* a = new QLineEdit(&first);
    auto* button = new QPushButton(QStringLiteral("x"), &first);
    auto* b = new QLineEdit(&second);
    (new QVBoxLayout(&first))->addWidget(a);
    first.layout()->addWidget(button);
    (new QVBoxLayout(&second))->addWidget(b);
    first.show();
    second.show();
    int committedA = 0, committedB = 0;
    QObject::connect(a, &QLineEdit::editingFinished, [&] { ++committedA; });
    QObject::connect(b, &QLineEdit::editingFinished, [&] { ++committedB; });
    QApplication::setActiveWindow(&first);
    a->setFocus();
    second.activateWindow();
    b->setFocus();
    QTest::keyClicks(b, QStringLiteral("12"));
    ASSERT_EQ(second.focusWidget(), b);
    ASSERT_EQ(first.focusWidget(), a);

    // Into the edited field itself: every other window's field commits.
    catcher.checkViewFocus(b);
    EXPECT_EQ(first.focusWidget(), nullptr);
    EXPECT_EQ(second.focusWidget(), b);

    // On a button of the first window: the second's field commits.
    catcher.checkViewFocus(button);
    EXPECT_NE(second.focusWidget(), b);
    EXPECT_EQ(committedB, 1) << "losing the focus commits the field";
}

// Every press is screened, also one the window system made where the last
// one was (only the same event travelling up to the parents counts once).
TEST_F(EventCatcherTest, APressMadeWhereTheLastOneWasStillCommitsTheEditedField) {
    NSApplicationEventCatcher catcher(controller);
    catcher.install();
    QWidget first, second;
    auto* button = new QPushButton(QStringLiteral("x"), &first);
    (new QVBoxLayout(&first))->addWidget(button);
    auto* b = new QLineEdit(&second);
    (new QVBoxLayout(&second))->addWidget(b);
    first.show();
    second.show();
    int committed = 0;
    QObject::connect(b, &QLineEdit::editingFinished, [&] { ++committed; });
    std::optional<QMouseEvent> press; // one place for every press
    const QPointF at = QRectF(button->rect()).center();
    for (int i = 1; i <= 3; ++i) {
        second.activateWindow();
        QApplication::setActiveWindow(&second);
        b->setFocus();
        b->insert(QStringLiteral("1")); // no key events between the presses
        ASSERT_EQ(second.focusWidget(), b) << i;
        press.emplace(QEvent::MouseButtonPress, at, QPointF(button->mapToGlobal(at.toPoint())), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        press->setTimestamp(1000 * static_cast<uint64_t>(i));
        QApplication::sendEvent(button, &*press);
        EXPECT_NE(second.focusWidget(), b) << "press " << i << " left the field editing";
        EXPECT_EQ(committed, i) << "press " << i;
        QMouseEvent release(QEvent::MouseButtonRelease, at, QPointF(button->mapToGlobal(at.toPoint())),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &release);
    }
}

TEST_F(EventCatcherTest, ExceptionReportsAreBoundedToFiveThenOneAMinute) {
    NSApplicationEventCatcher catcher(controller);
    double now = 100;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(catcher.reportException("boom", now += 1)) << i;
    EXPECT_FALSE(catcher.reportException("boom", now += 1)) << "the sixth within a minute";
    EXPECT_FALSE(catcher.reportException("boom", now += 30));
    EXPECT_TRUE(catcher.reportException("boom", now += 61));
}

// A value editor row in a themed window's pseudo tree with one editable
// field, and a second row with another.
struct FocusRows {
    FocusRows() {
        window.setContentSize(QSize(420, 60));
        root = new PseudoRootView;
        window.setContentView(root);
        for (int r = 0; r < 2; ++r) {
            auto* row = new PseudoView;
            row->setGeometry(0, 2 + r * 22, 420, 22);
            root->addSubview(row);
            auto* field = new ui::VEditableTextField;
            field->setGeometry(300, 1, 50, 20);
            row->addSubview(field);
            rows.push_back(row);
            fields.push_back(field);
        }
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window, 2000);
    }
    // The field takes the keyboard as a click gives it (on screen, where it
    // is remembered), then goes home into the tree again.
    void remember(int row, SafeLogicalFocus::Kind kind) {
        rows[row]->editPseudoView(fields[row]);
        SafeLogicalFocus::instance().setValueEditorFocus("Server 1 Layer 1", "Opacity", fields[row], kind);
        rows[row]->willChangeOffscreenLayout();
    }
    DkThemePexaWindow window;
    PseudoRootView* root = nullptr;
    std::vector<PseudoView*> rows;
    std::vector<ui::VEditableTextField*> fields;
};

// The remembered field takes the keyboard back through its row, found again
// by the fixture's name and the parameter in the panel or the timeline it
// was remembered in; a row that is gone or that no longer holds the field
// gives nothing back, and the memory goes.
TEST_F(EventCatcherTest, TheRememberedValueFieldIsFoundAgainThroughItsRow) {
    FocusRows view;
    ASSERT_TRUE(view.window.isActiveWindow());
    SafeLogicalFocus& focus = SafeLogicalFocus::instance();
    struct Asked {
        SafeLogicalFocus::Kind kind;
        std::string fixture, title;
    };
    std::vector<Asked> asked;
    PseudoView* found = nullptr;
    focus.installValueEditorFinder([&](SafeLogicalFocus::Kind kind, const std::string& f, const std::string& t) {
        asked.push_back({kind, f, t});
        return found;
    });
    struct {
        const char* what;
        SafeLogicalFocus::Kind kind;
        int foundRow; // -1: the row is gone
        bool given;
    } cases[] = {{"a panel's row", SafeLogicalFocus::kValueEditorInPanel, 0, true},
                 {"a timeline's row", SafeLogicalFocus::kValueEditorInTimeline, 0, true},
                 {"the row is gone", SafeLogicalFocus::kValueEditorInPanel, -1, false},
                 {"another row", SafeLogicalFocus::kValueEditorInTimeline, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view.remember(0, c.kind);
        ASSERT_EQ(view.root->editingSubview(), nullptr);
        EXPECT_EQ(focus.kind(), c.kind);
        asked.clear();
        found = c.foundRow < 0 ? nullptr : view.rows[static_cast<std::size_t>(c.foundRow)];
        QWidget* given = focus.editPrevKeyboardFocus();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, c.kind);
        EXPECT_EQ(asked[0].fixture, "Server 1 Layer 1");
        EXPECT_EQ(asked[0].title, "Opacity");
        if (c.given) {
            EXPECT_EQ(given, view.fields[0]);
            EXPECT_EQ(view.root->editingSubview(), view.fields[0]) << "on screen for editing";
            EXPECT_TRUE(view.fields[0]->hasFieldEditor());
            view.rows[0]->willChangeOffscreenLayout();
        } else {
            EXPECT_EQ(given, nullptr);
            EXPECT_EQ(view.root->editingSubview(), nullptr);
            EXPECT_EQ(focus.view(), nullptr) << "forgotten";
        }
    }
    // Without a finder nothing is given back.
    focus.installValueEditorFinder({});
    view.remember(0, SafeLogicalFocus::kValueEditorInPanel);
    EXPECT_EQ(focus.editPrevKeyboardFocus(), nullptr);
}

TEST_F(EventCatcherTest, TheRememberedFieldTakesTheKeyboardBackOnlyWhileItsWindowIsActive) {
    FocusRows view;
    ASSERT_TRUE(view.window.isActiveWindow());
    SafeLogicalFocus& focus = SafeLogicalFocus::instance();
    focus.installValueEditorFinder([&](SafeLogicalFocus::Kind, const std::string&, const std::string&) {
        return view.rows[0];
    });
    ui::VEditableTextField* field = view.fields[0];
    ui::VEditableTextField* other = view.fields[1];
    view.remember(0, SafeLogicalFocus::kValueEditorInPanel);
    EXPECT_EQ(focus.editPrevKeyboardFocus(), field);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(focus.fixtureName(), "Server 1 Layer 1");
    view.rows[0]->willChangeOffscreenLayout();

    // Another field becoming first responder forgets it.
    view.remember(0, SafeLogicalFocus::kValueEditorInPanel);
    focus.clearPrevKeyboardFocus(other);
    EXPECT_EQ(focus.editPrevKeyboardFocus(), nullptr);

    // A hidden field cannot take it back.
    view.remember(0, SafeLogicalFocus::kValueEditorInPanel);
    field->hide();
    EXPECT_EQ(focus.editPrevKeyboardFocus(), nullptr);
    EXPECT_EQ(focus.view(), nullptr);
    focus.installValueEditorFinder({});
}

TEST_F(EventCatcherTest, DetachedWindowsJoinTheWindowMenuUntilTheyGo) {
    PxMainWindow window(controller);
    QMenu* menu = nullptr;
    for (QAction* a : window.menuBar()->actions())
        if (a->text() == QStringLiteral("Window")) menu = a->menu();
    ASSERT_NE(menu, nullptr);
    const int fixed = static_cast<int>(menu->actions().size());
    auto pane = std::make_unique<QWidget>();
    pane->setWindowTitle(QStringLiteral("Media Library"));
    window.addWindowToDocument(pane.get());
    window.addWindowToDocument(pane.get());
    ASSERT_EQ(window.documentWindows().size(), 1u);
    ASSERT_EQ(static_cast<int>(menu->actions().size()), fixed + 2) << "a separator and the window";
    EXPECT_EQ(menu->actions().back()->text(), QStringLiteral("Media Library"));
    menu->actions().back()->trigger();
    EXPECT_TRUE(pane->isVisible());
    pane.reset();
    EXPECT_TRUE(window.documentWindows().empty());
    EXPECT_EQ(static_cast<int>(menu->actions().size()), fixed);
}

} // namespace

namespace {

TEST_F(EventCatcherTest, AnIdleLoopStillBeatsTheApplicationHeartbeat) {
    NSApplicationEventCatcher catcher(controller);
    catcher.install();
    gThreadHeartbeat1.store(1);
    // No input at all: the loop's own wake-ups (at least once a second) beat it.
    QElapsedTimer waited;
    waited.start();
    while (gThreadHeartbeat1.load() == 1 && waited.elapsed() < 3000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_GT(gThreadHeartbeat1.load(), 1u) << "an idle program must not look hung to its supervisor";
}

} // namespace
