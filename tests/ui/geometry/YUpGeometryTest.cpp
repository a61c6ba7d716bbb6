#include "ui/geometry/YUpGeometry.h"

#include "ui/kit/UiTestKit.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(YUpGeometry, RectanglesAndPointsFlipWithinTheHeight) {
    struct Case {
        QRectF yUp;
        qreal height;
        QRectF yDown;
    };
    const Case cases[] = {
        {{0, 0, 10, 5}, 20, {0, 15, 10, 5}},      // at the bottom
        {{3, 15, 10, 5}, 20, {3, 0, 10, 5}},      // at the top
        {{1.5, 2.5, 4, 0.5}, 10, {1.5, 7, 4, 0.5}}, // fractions survive
        {{0, -4, 2, 8}, 8, {0, 4, 2, 8}},         // partly outside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::FlipRect(c.yUp, c.height), c.yDown);
        EXPECT_EQ(ui::FlipRect(ui::FlipRect(c.yUp, c.height), c.height), c.yUp);
    }
    EXPECT_EQ(ui::FlipPoint({4, 1}, 10), QPointF(4, 9));
    EXPECT_EQ(ui::FlipPoint(ui::FlipPoint({4, 1}, 10), 10), QPointF(4, 1));
}

TEST(YUpGeometry, TheTransformPutsYUpNumbersWhereTheConversionSays) {
    const QTransform t = ui::YUpTransform(40);
    EXPECT_TRUE(ui::IsYUp(t));
    EXPECT_FALSE(ui::IsYUp(QTransform()));
    EXPECT_EQ(t.mapRect(QRectF(2, 3, 10, 7)), ui::FlipRect(2, 3, 10, 7, 40));

    // Drawn through the transform, a rectangle at y-up (0, 0) covers the
    // bottom rows of the picture.
    QImage image = uitest::BlankImage(20, 40);
    {
        QPainter p(&image);
        p.setTransform(t);
        p.fillRect(QRectF(0, 0, 20, 4), Qt::red);
    }
    EXPECT_EQ(uitest::PixelAt(image, 5, 39), QColor(Qt::red));
    EXPECT_EQ(uitest::PixelAt(image, 5, 36), QColor(Qt::red));
    EXPECT_EQ(uitest::PixelAt(image, 5, 35).alpha(), 0);
    EXPECT_EQ(uitest::OpaqueBounds(image), ui::FlipRect(0, 0, 20, 4, 40).toRect());
}

} // namespace
