#include "ui/pseudo/DirtyRectHelper.h"

#include "ui/kit/UiTestKit.h"
#include "ui/windows/DkThemePexaWindow.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A view drawn by a helper: its paint sets up the clip, notes what it may
// draw, and resets.
class HelperOwner : public QWidget, public DirtyRectProtocol {
public:
    explicit HelperOwner(QWidget* parent) : QWidget(parent) {}
    QWidget* dirtyRectWidget() override { return this; }
    QRect visibleRectCore() const override {
        if (!isVisible()) return QRect();
        return rect() & parentWidget()->rect().translated(-pos());
    }
    DirtyRectHelper helper;
    int paints = 0;
    QRegion lastDrawable;
    // Sets up again inside its own set-up, as a panel tab does around its
    // root's drawing; whether the painter still clipped after both resets.
    bool nested = false;
    bool clipsAfterwards = false;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        QPainter p(this);
        helper.setupClippingPath(nullptr, nullptr, this, &p, event->region());
        lastDrawable = helper.drawableShape();
        if (nested) {
            helper.setupClippingPath(nullptr, nullptr, this, &p, event->region());
            helper.resetClippingPath(this, &p);
        }
        helper.resetClippingPath(this, &p);
        clipsAfterwards = p.hasClipping();
    }
};

// A window whose content clips the owner: the owner is 200 × 100 inside a
// 100 × 100 content, so only its left half is visible; an opaque child
// covers (10, 10, 20, 20).
struct Rig {
    Rig() {
        window.setContentSize(QSize(100, 100));
        auto* content = new QWidget;
        window.setContentView(content);
        owner = new HelperOwner(content);
        owner->setGeometry(0, 0, 200, 100);
        opaque = new QWidget(owner);
        opaque->setAttribute(Qt::WA_OpaquePaintEvent);
        opaque->setGeometry(10, 10, 20, 20);
        // Which rects are out of sight is the server's answer once it has
        // exposed the window.
        EXPECT_TRUE(uitest::ShowExposed(window));
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        owner->helper.setNeedsDisplay(false, owner);
    }
    DkThemePexaWindow window;
    HelperOwner* owner = nullptr;
    QWidget* opaque = nullptr;
};

} // namespace

TEST(DirtyRectHelper, APartialRedrawKeepsWhatWasOutOfSightOrCovered) {
    Rig rig;
    EXPECT_TRUE(rig.owner->helper.setNeedsDisplayInRect(QRect(0, 0, 200, 100), rig.owner));
    EXPECT_TRUE(rig.window.isViewNeedingDisplay(rig.owner));
    EXPECT_FALSE(rig.owner->helper.drawDirtyRects(rig.owner));
    EXPECT_EQ(rig.owner->lastDrawable, QRegion(0, 0, 100, 100) - QRegion(10, 10, 20, 20));
    ASSERT_TRUE(rig.owner->helper.dirtyShape().has_value());
    EXPECT_EQ(*rig.owner->helper.dirtyShape(), QRegion(100, 0, 100, 100) + QRegion(10, 10, 20, 20));

    // A region drawn whole is dropped.
    rig.owner->helper.setNeedsDisplay(false, rig.owner);
    rig.owner->helper.setNeedsDisplayInRect(QRect(40, 40, 10, 10), rig.owner);
    rig.owner->helper.drawDirtyRects(rig.owner);
    EXPECT_FALSE(rig.owner->helper.dirtyShape().has_value());
}

TEST(DirtyRectHelper, ASetUpInsideASetUpLeavesThePainterAsItFoundIt) {
    Rig rig;
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "nested" : "plain");
        rig.owner->nested = nested;
        rig.owner->clipsAfterwards = true;
        rig.owner->helper.setNeedsDisplayInRect(QRect(0, 0, 50, 50), rig.owner);
        const int before = rig.owner->paints;
        rig.owner->helper.drawDirtyRects(rig.owner);
        ASSERT_GT(rig.owner->paints, before);
        EXPECT_FALSE(rig.owner->clipsAfterwards) << "a saved clip was left on the painter";
    }
}

TEST(DirtyRectHelper, WithNothingDirtyTheClipIsTheVisibleRectLessOpaqueChildren) {
    Rig rig;
    rig.owner->helper.createDrawableFromDirty(rig.owner, true);
    EXPECT_EQ(rig.owner->helper.drawableShape(), QRegion(0, 0, 100, 100) - QRegion(10, 10, 20, 20));
    EXPECT_EQ(rig.owner->helper.dirtyBigRect(), QRect(0, 0, 100, 100));
    rig.owner->helper.createDrawableFromDirty(rig.owner, false);
    EXPECT_EQ(rig.owner->helper.drawableShape(), QRegion(0, 0, 100, 100));
}

TEST(DirtyRectHelper, TurningDisplayOffDropsTheRegionAndAFullRedrawDrawsEverything) {
    Rig rig;
    rig.owner->helper.setNeedsDisplayInRect(QRect(0, 0, 5, 5), rig.owner);
    EXPECT_FALSE(rig.owner->helper.setNeedsDisplay(false, rig.owner));
    EXPECT_FALSE(rig.owner->helper.dirtyShape().has_value());

    EXPECT_TRUE(rig.owner->helper.setNeedsDisplay(true, rig.owner));
    EXPECT_TRUE(rig.owner->helper.needFullRedraw());
    // Rects are not merged while a full redraw is pending.
    rig.owner->helper.setNeedsDisplayInRect(QRect(0, 0, 5, 5), rig.owner);
    EXPECT_FALSE(rig.owner->helper.dirtyShape().has_value());
    const int before = rig.owner->paints;
    EXPECT_FALSE(rig.owner->helper.drawDirtyRects(rig.owner));
    EXPECT_EQ(rig.owner->paints, before + 1);
    EXPECT_EQ(rig.owner->lastDrawable, QRegion(0, 0, 100, 100) - QRegion(10, 10, 20, 20));
    EXPECT_FALSE(rig.owner->helper.needFullRedraw());
    EXPECT_EQ(rig.owner->helper.drawPhase(), uint64_t(kDrawPhaseIdle));
}

TEST(DirtyRectHelper, AnOwnerWithNothingVisibleIsNotDrawn) {
    Rig rig;
    rig.owner->move(150, 0); // wholly right of the content
    rig.owner->helper.setNeedsDisplayInRect(QRect(0, 0, 50, 50), rig.owner);
    const int before = rig.owner->paints;
    rig.owner->helper.drawDirtyRects(rig.owner);
    EXPECT_EQ(rig.owner->paints, before);
    EXPECT_TRUE(rig.owner->helper.dirtyShape().has_value());
}

TEST(DirtyRectHelper, TheRectangleBufferDoublesFromTen) {
    DirtyRectHelper helper;
    for (int i = 0; i < 10; ++i) helper.addRectToDraw(QRect(i, 0, 1, 1));
    EXPECT_EQ(helper.rectsToDrawCapacity(), 10u);
    helper.addRectToDraw(QRect(10, 0, 1, 1));
    EXPECT_EQ(helper.rectsToDrawCapacity(), 20u);
    EXPECT_EQ(helper.rectsToDraw().size(), 11u);
}

// The rectangles' union made in one sweep is the very region adding them one
// by one makes: the same rectangles in the same order, so that whatever the
// window does with it (clip, subtract, flush) it does alike.
TEST(RegionOfRects, IsTheRegionTheRectanglesAddUpTo) {
    const auto added = [](const std::vector<QRect>& rects) {
        QRegion r;
        for (const QRect& rect : rects) r += rect;
        return r;
    };
    const auto rectsOf = [](const QRegion& r) { return std::vector<QRect>(r.begin(), r.end()); };
    const struct Case {
        const char* what;
        std::vector<QRect> rects;
    } cases[] = {
        {"none", {}},
        {"one", {QRect(3, 4, 20, 10)}},
        {"empty ones left out", {QRect(3, 4, 0, 10), QRect(5, 5, 4, 4), QRect(9, 9, 5, -2)}},
        {"a row of equal heights", {QRect(0, 0, 10, 25), QRect(30, 0, 10, 25), QRect(60, 0, 5, 25)}},
        {"a row of mixed heights", {QRect(176, 0, 23, 24), QRect(716, 0, 32, 25), QRect(330, 0, 36, 26)}},
        {"spans that touch join", {QRect(0, 0, 10, 5), QRect(10, 0, 10, 5), QRect(30, 0, 3, 5)}},
        {"spans that overlap join", {QRect(0, 0, 10, 5), QRect(5, 0, 10, 5), QRect(2, 0, 3, 5)}},
        {"rows one under the other with the same spans join",
         {QRect(330, 26, 36, 25), QRect(330, 52, 36, 25), QRect(330, 51, 36, 1)}},
        {"rows with a gap stay apart", {QRect(10, 0, 5, 5), QRect(10, 7, 5, 5)}},
        {"one inside another", {QRect(0, 0, 100, 100), QRect(10, 10, 5, 5)}},
        {"crossing", {QRect(0, 10, 100, 5), QRect(40, 0, 5, 100)}},
        {"out of order", {QRect(50, 50, 10, 10), QRect(0, 0, 10, 10), QRect(55, 0, 10, 55), QRect(-5, -5, 3, 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRegion swept = RegionOfRects(c.rects);
        EXPECT_TRUE(rectsOf(swept) == rectsOf(added(c.rects)));
        EXPECT_EQ(swept.boundingRect(), added(c.rects).boundingRect());
    }
    // A display frame's worth of changed fields, many times over: rows of
    // fields of two heights, some rows left out, in any order.
    unsigned seed = 12345;
    const auto next = [&seed](int below) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(below));
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<QRect> rects;
        const int count = 1 + next(40);
        for (int i = 0; i < count; ++i) {
            const int row = next(14), column = next(6);
            rects.emplace_back(column * 110 + next(30), row * 26 + next(3), 10 + next(60), 22 + next(5));
        }
        SCOPED_TRACE(round);
        ASSERT_TRUE(rectsOf(RegionOfRects(rects)) == rectsOf(added(rects)));
    }
}
