// The cached picture cell through a small subclass that counts its hooks
// and paints its parts, drawn into images as a view would draw it.

#include "ui/cells/PexaImageCell.h"

#include "platform/runloop/RunLoop.h"
#include "ui/kit/UiTestKit.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using ui::PexaImageCell;

namespace {

// Two overlapping parts: the top half (code 1) and the whole cell (code 2),
// counted from the bottom; the top half is painted red, everything else
// blue.
class TwoParts : public PexaImageCell {
public:
    int builds = 0, structures = 0, partDraws = 0;

protected:
    void buildRectList() override {
        ++builds;
        const QSizeF s = size();
        addCellRect(QRectF(0, s.height() / 2, s.width(), s.height() / 2), QStringLiteral("top")).part = 1;
        addCellRect(QRectF(0, 0, s.width(), s.height()), QStringLiteral("whole")).part = 2;
    }
    void drawStructure(QPainter& p) override {
        ++structures;
        p.fillRect(QRectF(QPointF(0, 0), size()), Qt::blue);
    }
    void drawDirtyParts(QPainter& p) override {
        ++partDraws;
        // The first 4 rows the painter draws: the top unless the owner flips.
        p.fillRect(QRectF(0, 0, size().width(), 4), Qt::red);
        for (auto& part : parts()) part->dirty = false;
    }
};

struct CountingView : QWidget {
    int paints = 0;
    void paintEvent(QPaintEvent*) override { ++paints; }
};

QImage Draw(PexaImageCell& cell, const QRectF& frame, QWidget* view = nullptr) {
    QImage image(static_cast<int>(frame.right()) + 2, static_cast<int>(frame.bottom()) + 2,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    cell.drawWithFrame(painter, frame, view);
    return image;
}

}  // namespace

TEST(PexaImageCell, TheStructureIsDrawnOncePerSize) {
    TwoParts cell;
    Draw(cell, QRectF(0, 0, 40, 20));
    Draw(cell, QRectF(5, 5, 40, 20));
    EXPECT_EQ(cell.builds, 1);
    EXPECT_EQ(cell.structures, 1);
    // Nothing dirty: the second draw only paints the cached picture.
    EXPECT_EQ(cell.partDraws, 1);
    Draw(cell, QRectF(0, 0, 60, 20));
    EXPECT_EQ(cell.builds, 2);
    EXPECT_EQ(cell.structures, 2);
    EXPECT_EQ(cell.partCount(), 2) << "the list is rebuilt from empty";
    cell.makeDirty();
    Draw(cell, QRectF(0, 0, 60, 20));
    EXPECT_EQ(cell.partDraws, 3);
    EXPECT_EQ(cell.builds, 2);
}

TEST(PexaImageCell, AZeroSizedFrameGetsATenPointPicture) {
    TwoParts cell;
    Draw(cell, QRectF(0, 0, 0, 20));
    EXPECT_EQ(cell.layer().size(), QSize(10, 20));
    EXPECT_EQ(cell.size(), QSizeF(10, 20));
}

TEST(PexaImageCell, PartsUnderPointsAndTheirToolTips) {
    TwoParts cell;
    cell.setFrame(QRectF(100, 50, 40, 20));
    Draw(cell, QRectF(100, 50, 40, 20));
    struct Case {
        QPointF inView;
        int code;
    };
    // In a flipped view the top edge of the frame is the cell's top.
    const Case cases[] = {{{110, 51}, 1}, {{110, 68}, 2}, {{99, 60}, 0}, {{150, 60}, 0}};
    for (const Case& c : cases) EXPECT_EQ(cell.clickedPart(c.inView), c.code) << c.inView.x() << "," << c.inView.y();
    // Not flipped, the same point is near the cell's bottom.
    EXPECT_EQ(cell.clickedPart({110, 51}, false), 2);
    // Overlaps: hits answer the first part, tool tips the last.
    EXPECT_EQ(cell.toolTipAtPoint({5, 15}), QStringLiteral("whole"));
    EXPECT_EQ(cell.toolTip(), QStringLiteral("top"));
    EXPECT_EQ(cell.cellRectForPart(0), QRectF(0, 0, 40, 20));
    EXPECT_EQ(cell.cellRectForPart(1), QRectF(0, 10, 40, 10));
    EXPECT_EQ(cell.cellRectForPart(7), QRectF());
    EXPECT_EQ(cell.cellRectAtindex(-1), nullptr);
    EXPECT_EQ(cell.cellRectAtindex(2), nullptr);
    ASSERT_NE(cell.cellRectAtindex(1), nullptr);
    EXPECT_EQ(cell.cellRectAtindex(1)->index, 1);
    EXPECT_EQ(cell.cellRectAtindex(1)->description(), QStringLiteral("{{0, 0}, {40, 20}}"));
}

TEST(PexaImageCell, PaintingRunsFromTheTopUnlessTheOwnerFlips) {
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped);
        TwoParts cell;
        cell.setFlipHandledElsewhere(flipped);
        const QImage image = Draw(cell, QRectF(0, 0, 40, 20));
        EXPECT_EQ(uitest::PixelAt(image, 20, 1), flipped ? QColor(Qt::blue) : QColor(Qt::red));
        EXPECT_EQ(uitest::PixelAt(image, 20, 18), flipped ? QColor(Qt::red) : QColor(Qt::blue));
    }
}

TEST(PexaImageCell, AStateChangeRedrawsAndTheSameStateDoesNothing) {
    CountingView view;
    view.resize(80, 40);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    TwoParts cell;
    cell.setFrame(QRectF(0, 0, 40, 20));
    Draw(cell, QRectF(0, 0, 40, 20), &view);
    const int before = cell.partDraws;
    cell.setState(cell.state());
    EXPECT_FALSE(cell.isDirty());
    const int paints = view.paints;
    cell.setState(1);
    EXPECT_TRUE(cell.isDirty());
    EXPECT_EQ(view.paints, paints) << "outside a mouse-down loop the frame waits for the next display";
    for (int i = 0; i < cell.partCount(); ++i) EXPECT_TRUE(cell.cellRectAtindex(i)->dirty);
    Draw(cell, QRectF(0, 0, 40, 20), &view);
    EXPECT_EQ(cell.partDraws, before + 1);
    // Inside a mouse-down loop the frame is painted at once.
    {
        platform::RunLoopModeScope tracking(platform::kRunLoopEventTrackingMode);
        cell.setState(0);
        EXPECT_GT(view.paints, paints);
    }
    EXPECT_TRUE(cell.isDirty());
}
