#include "ui/util/ViewUtil.h"

#include "ui/draw/Drawing.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/util/CursorUtil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "PxToolCheck.h"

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

// Turns the event loop until `done` or a deadline of 20 s.
template <class Done> bool TurnUntil(Done done) {
    const QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

// What the X server says of the window's map state ("IsViewable" once it
// is mapped); empty off X.
QString XMapState(const QWidget& window) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return {};
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
    if (!info.waitForFinished(10000)) return QStringLiteral("xwininfo did not answer");
    const QString said = QString::fromLocal8Bit(info.readAllStandardOutput());
    const qsizetype at = said.indexOf(QStringLiteral("Map State: "));
    return at < 0 ? said : said.mid(at + 11).section('\n', 0, 0).trimmed();
}

TEST(OnScreen, TheCallbackWaitsUntilTheWindowIsExposedAndRunsOnce) {
    // The X server's own word on the map state comes from xwininfo.
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) PX_NEED_TOOLS("xwininfo");
    QWidget top;
    top.resize(120, 80);
    auto* label = new QLabel(QStringLiteral("here"), &top);
    auto* other = new QLabel(QStringLiteral("there"), &top);
    int runs = 0;
    QString mapState, order;
    RunWhenOnScreen(*label, &top, [&] {
        ++runs;
        order += 'a';
        EXPECT_TRUE(IsOnScreen(*label));
        mapState = XMapState(top);
    });
    RunWhenOnScreen(*other, &top, [&] { order += 'b'; });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "ran before the window was shown";
    top.show();
    EXPECT_TRUE(label->isVisible());
    EXPECT_FALSE(IsOnScreen(*label)) << "on screen before the display server could have mapped it";
    EXPECT_EQ(runs, 0) << "ran inside show";
    ASSERT_TRUE(TurnUntil([&] { return runs > 0; })) << "never ran";
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        EXPECT_EQ(mapState, "IsViewable");
    }
    ASSERT_TRUE(TurnUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, "ab") << "the calls ran out of the order they were asked in";

    // On screen already: on the next turn, not inside the call.
    RunWhenOnScreen(*label, &top, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(TurnUntil([&] { return runs == 2; }));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2) << "a callback ran twice";
}

TEST(OnScreen, AHiddenViewOrAGoneContextNeverRunsTheCallback) {
    QWidget top;
    top.resize(120, 80);
    auto* hidden = new QLabel(QStringLiteral("hidden"), &top);
    hidden->hide();
    bool ranHidden = false, ranGone = false;
    RunWhenOnScreen(*hidden, &top, [&] { ranHidden = true; });
    auto* context = new QObject;
    RunWhenOnScreen(top, context, [&] { ranGone = true; });
    delete context;
    top.show();
    bool exposed = false;
    RunWhenOnScreen(top, &top, [&] { exposed = true; });
    ASSERT_TRUE(TurnUntil([&] { return exposed; }));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(IsOnScreen(*hidden));
    EXPECT_FALSE(ranHidden);
    EXPECT_FALSE(ranGone);
    // Shown later, the waiting view's callback runs.
    hidden->show();
    EXPECT_TRUE(TurnUntil([&] { return ranHidden; })) << "a view shown in an exposed window never ran its callback";
}

// Whatever may move a widget on the screen or take it off moves the count,
// a scrolled view's contents among them; what only repaints does not.
TEST(ScreenGeometry, TheCountMovesWithEveryPlaceOrVisibilityChangeAndNotWithAPaint) {
    QWidget top;
    top.resize(300, 200);
    auto* box = new QWidget(&top);
    box->setGeometry(10, 10, 200, 150);
    auto* label = new QLabel(QStringLiteral("field"), box);
    label->setGeometry(5, 5, 80, 20);
    auto* scroll = new QScrollArea(&top);
    scroll->setGeometry(220, 10, 60, 60);
    auto* inner = new QLabel(QStringLiteral("long"));
    inner->resize(60, 400);
    scroll->setWidget(inner);
    auto* other = new QWidget(&top);
    other->setGeometry(10, 170, 50, 20);
    top.show();
    ASSERT_TRUE(TurnUntil([&] { return IsOnScreen(*label); }));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const struct {
        const char* what;
        std::function<void()> act;
        bool moves;
    } acts[] = {
        {"a child moved", [&] { label->move(7, 5); }, true},
        {"its parent moved", [&] { box->move(12, 10); }, true},
        {"a child resized", [&] { label->resize(90, 20); }, true},
        {"a child hidden", [&] { label->hide(); }, true},
        {"a child shown", [&] { label->show(); }, true},
        {"a child given another parent", [&] { label->setParent(other); label->show(); }, true},
        {"a scroll area scrolled", [&] { scroll->verticalScrollBar()->setValue(100); }, true},
        {"a text changed", [&] { label->setText(QStringLiteral("other")); }, false},
        {"a repaint asked for", [&] { label->update(); box->update(); }, false},
        {"a tool tip set", [&] { label->setToolTip(QStringLiteral("tip")); }, false},
    };
    for (const auto& a : acts) {
        SCOPED_TRACE(a.what);
        const std::uint64_t before = ScreenGeometryGeneration();
        a.act();
        EXPECT_EQ(ScreenGeometryGeneration() != before, a.moves);
    }
}

TEST(Cursors, HotSpotsAreTheOnesGiven) {
    EXPECT_EQ(VNSCursorCategory::pxCrosshairCursor().hotSpot(), QPoint(12, 12));
    EXPECT_EQ(VNSCursorCategory::scrubCursor().hotSpot(), QPoint(10, 8));
    EXPECT_EQ(VNSCursorCategory::canDropCursor().hotSpot(), QPoint(7, 0));
    EXPECT_EQ(&VNSCursorCategory::copyCursor(), &VNSCursorCategory::copyCursor());
}

} // namespace
