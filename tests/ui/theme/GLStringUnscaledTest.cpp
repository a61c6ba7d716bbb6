#include "ui/theme/GLStringUnscaled.h"

#include "ui/kit/UiTestKit.h"
#include "ui/geometry/YUpGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(PolygonFunctions, HitTestsIntersectionsAndDistances) {
    QPointF square[4];
    nsGetVertsFromRect(square, QRectF(0, 0, 10, 10));
    EXPECT_EQ(square[1], QPointF(0, 10));
    EXPECT_EQ(square[3], QPointF(10, 0));
    const QRectF bounds = nsGetBounds(square);
    EXPECT_EQ(bounds, QRectF(0, 0, 10, 10));
    EXPECT_TRUE(nsHitTest(square, 4, bounds, QPointF(5, 5)));
    EXPECT_FALSE(nsHitTest(square, 4, bounds, QPointF(15, 5)));
    EXPECT_FALSE(nsHitTest(square, 4, bounds, QPointF(5, -3)));

    EXPECT_TRUE(areIntersecting(0, 0, 10, 10, 0, 10, 10, 0));  // crossing
    EXPECT_TRUE(areIntersecting(0, 0, 10, 0, 10, 0, 10, 5));   // touching at an end
    EXPECT_FALSE(areIntersecting(0, 0, 10, 0, 0, 1, 10, 1));   // parallel, apart
    EXPECT_FALSE(areIntersecting(0, 0, 1, 1, 3, 0, 3, 5));     // beyond the end

    QPointF inner[4];
    nsGetVertsFromRect(inner, QRectF(2, 2, 3, 3));
    EXPECT_TRUE(nsContainsVerts(square, inner, QPointF(0, 0), QPointF(0, 0)));
    EXPECT_FALSE(nsContainsVerts(square, inner, QPointF(0, 0), QPointF(7, 0)));
    nsTranslateVerts(inner, 1, 1);
    EXPECT_EQ(inner[0], QPointF(3, 3));

    EXPECT_EQ(nsPointInRectangle(square, QPointF(0, 0)), QPointF(0, 0));
    const QPointF along = nsPointInRectangle(square, QPointF(0, 4)); // on the first edge
    EXPECT_NEAR(along.x(), 0, 1e-6);
    EXPECT_NEAR(along.y(), 4, 1e-6);
    const QPointF across = nsPointInRectangle(square, QPointF(3, 0));
    EXPECT_NEAR(std::fabs(across.x()), 3, 1e-6);
    EXPECT_NEAR(across.y(), 0, 1e-6);

    double distance = -1;
    const QPointF onLine = closestPointOnLine(QPointF(1, 1), 90, QPointF(4, 7), &distance);
    EXPECT_EQ(onLine, QPointF(1, 7)); // an exact quarter turn
    EXPECT_EQ(distance, 3);
    EXPECT_EQ(closestPointOnLine(QPointF(0, 0), 180, QPointF(-5, 2), nullptr), QPointF(-5, 0));
    EXPECT_DOUBLE_EQ(distanceFromLineToPoint(QPointF(0, 0), QPointF(10, 0), QPointF(3, -4)), 4);
    EXPECT_DOUBLE_EQ(distanceFromLineToPoint(QPointF(2, 2), QPointF(2, 2), QPointF(3, -4)), 0);
}

TEST(GLStringUnscaled, RendersOnlyWhatChanged) {
    GLStringUnscaled label;
    EXPECT_TRUE(label.updateWithString(QString(), {}, 0));
    EXPECT_EQ(label.string().toStdString(), "<no name>");
    EXPECT_TRUE(label.updateWithString(QStringLiteral("Layer 3"), {}, 0));
    EXPECT_FALSE(label.updateWithString(QStringLiteral("Layer 3"), {}, 0));
    EXPECT_EQ(label.renderings(), 2);
    const QSizeF flat = label.currentSize();
    EXPECT_TRUE(label.updateWithString(QStringLiteral("Layer 3"), {}, 90));
    // Turned, the picture is a square of width plus height.
    EXPECT_EQ(label.currentSize(), QSizeF(flat.width() + flat.height(), flat.width() + flat.height()));
    label.setFlipHorizontal(true);
    EXPECT_TRUE(label.updateWithString(QStringLiteral("Layer 3"), {}, 90));
    EXPECT_FALSE(label.updateWithString(QStringLiteral("Layer 3"), {}, 90));
    EXPECT_TRUE(label.updateWithString(QStringLiteral("Layer 3"), platform::PlColor::blackColor(), 90));
}

TEST(GLStringUnscaled, DrawnAtItsOwnPixelSizeWhateverTheScale) {
    GLStringUnscaled label;
    label.updateWithString(QStringLiteral("Master"), {}, 0);
    const QSizeF size = label.currentSize();
    QImage image = uitest::BlankImage(200, 100);
    {
        QPainter p(&image);
        p.setTransform(ui::YUpTransform(100));
        p.scale(4, 4); // a zoomed view: 4 pixels a unit
        label.drawGLunscaled(p, 1, QRectF(0, 0, 50, 25), nullptr, 0, QPointF(0, 0), 4, 4, nullptr);
    }
    uitest::SaveScreenshot(image, "gl_string_unscaled");
    const QRect drawn = uitest::OpaqueBounds(image);
    EXPECT_FALSE(drawn.isEmpty());
    EXPECT_LE(drawn.width(), size.width() + 1); // not scaled up four times
    EXPECT_NEAR(drawn.center().x(), 100, size.width() / 2 + 2);
    EXPECT_EQ(label.textureUpdates(), 1);
    // Drawn again unchanged: no new texture.
    QPainter p(&image);
    label.drawGLunscaled(p, 1, QRectF(0, 0, 50, 25), nullptr, 0, QPointF(0, 0), 1, 1, nullptr);
    EXPECT_EQ(label.textureUpdates(), 1);
}

TEST(GLStringUnscaled, TheSmallFontWhenTheLabelLeavesItsPolygon) {
    GLStringUnscaled label;
    label.setAutosizeFont(true);
    label.updateWithString(QStringLiteral("A rather long layer name"), {}, 0);
    const QSizeF normal = label.currentSize();
    QPointF tight[4];
    nsGetVertsFromRect(tight, QRectF(40, 40, 20, 20));
    QImage image = uitest::BlankImage(100, 100);
    QPainter p(&image);
    label.drawGLunscaled(p, 1, QRectF(40, 40, 20, 20), tight, 0, QPointF(0, 0), 1, 1, nullptr);
    EXPECT_TRUE(label.usingMiniSize());
    EXPECT_LT(label.currentSize().height(), normal.height());
    QPointF roomy[4];
    nsGetVertsFromRect(roomy, QRectF(-200, -200, 500, 500));
    label.drawGLunscaled(p, 1, QRectF(40, 40, 20, 20), roomy, 0, QPointF(0, 0), 1, 1, nullptr);
    EXPECT_FALSE(label.usingMiniSize());
    EXPECT_EQ(label.currentSize(), normal);
}

} // namespace
