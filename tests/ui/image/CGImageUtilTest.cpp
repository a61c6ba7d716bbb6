#include "ui/image/CGImageUtil.h"

#include "platform/foundation/PlBundle.h"
#include "ui/kit/UiTestKit.h"
#include "ui/geometry/YUpGeometry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(NinePart, PiecesAreCutAroundOneStretchableRowAndColumn) {
    QImage image = uitest::BlankImage(17, 17, Qt::white);
    const ui::NinePartFrags f = ui::createNinePartImageFrags(image, QPointF(8, 8));
    const QSize expected[9] = {{8, 8}, {8, 8}, {1, 8}, {8, 9}, {8, 9}, {1, 9}, {8, 1}, {8, 1}, {1, 1}};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(f[static_cast<std::size_t>(i)].size(), expected[i]) << i;
}

// A 17 x 17 skin: a red cross on its stretchable row and column, blue
// elsewhere, drawn around rectangles of several sizes.
QImage DrawnBorder(QRectF rect, QSize canvas) {
    QImage skin = uitest::BlankImage(17, 17, Qt::blue);
    for (int i = 0; i < 17; ++i) {
        skin.setPixel(8, i, qRgb(255, 0, 0));
        skin.setPixel(i, 8, qRgb(255, 0, 0));
    }
    const ui::NinePartFrags f = ui::createNinePartImageFrags(skin, QPointF(8, 8));
    QImage out = uitest::BlankImage(canvas.width(), canvas.height());
    QPainter p(&out);
    p.setTransform(ui::YUpTransform(canvas.height()));
    ui::drawImageFragsAsBorderInRect(QSizeF(17, 17), f, rect, QPointF(8, 8), p, 0);
    return out;
}

TEST(NinePart, StretchedPiecesAreSkippedWhereTheirBandIsEmpty) {
    // 40 x 40: the cross's column and row stretch across the middle.
    const QImage wide = DrawnBorder(QRectF(0, 0, 40, 40), {40, 40});
    EXPECT_EQ(uitest::PixelAt(wide, 20, 3), QColor(Qt::red)); // the top edge is the stretched column
    EXPECT_EQ(uitest::PixelAt(wide, 3, 20), QColor(Qt::red)); // the middle band is the stretched row
    EXPECT_EQ(uitest::PixelAt(wide, 3, 3), QColor(Qt::blue));
    uitest::SaveScreenshot(wide, "nine_part_border");
    // 16 wide: the corners meet, no middle column is drawn.
    const QImage narrow = DrawnBorder(QRectF(0, 0, 16, 40), {16, 40});
    for (int x = 0; x < 16; ++x) EXPECT_NE(uitest::PixelAt(narrow, x, 3), QColor(Qt::red)) << x;
    // The stretchable row is also the lower pieces' first row: 40 high it
    // fills the middle band (23 rows) and that row; shorter than 8 + 9 the
    // band is left out and only the lower pieces' row remains.
    auto redRows = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) n += uitest::PixelAt(image, 3, y) == QColor(Qt::red);
        return n;
    };
    EXPECT_EQ(redRows(wide), 24);
    EXPECT_EQ(redRows(DrawnBorder(QRectF(0, 0, 40, 16), {40, 16})), 1);
}

TEST(CenteredRects, FitsAndCentres) {
    const struct {
        QSizeF size;
        QRectF box, fitted, unrounded;
    } fits[] = {
        {{100, 50}, {0, 0, 200, 200}, {0, 50, 200, 100}, {0, 50, 200, 100}},   // scaled up, centred vertically
        {{50, 100}, {10, 10, 30, 30}, {17, 10, 16, 30}, {17.5, 10, 15, 30}}, // origin down, far edge up
        {{40, 40}, {0, 0, 40, 40}, {0, 0, 40, 40}, {0, 0, 40, 40}},
    };
    for (const auto& c : fits) {
        EXPECT_EQ(ui::getCenteredRect(c.size, c.box), c.fitted);
        EXPECT_EQ(ui::getCenteredRectFloat(c.size, c.box), c.unrounded);
    }
    EXPECT_EQ(ui::getCenteredRectNoScaling({40, 40}, {0, 0, 30, 30}), QRectF(0, -5, 40, 40));
    EXPECT_EQ(ui::getCenteredRectNoScaling({10, 5}, {0, 0, 31, 30}), QRectF(10, 12, 10, 5));
    EXPECT_EQ(ui::cgImageGetSize(QImage()), QSizeF(0, 0));
    const QImage image = uitest::BlankImage(100, 50);
    EXPECT_EQ(ui::cgImageGetCenteredRect(image, QSizeF(0, 0), {0, 0, 200, 200}), QRectF(0, 50, 200, 100));
    EXPECT_EQ(ui::cgImageGetCenteredRect(image, QSizeF(50, 100), {10, 10, 30, 30}), QRectF(17, 10, 16, 30));
}

TEST(FlippedDrawing, APictureStandsUprightInAFlippedContext) {
    QImage marker = uitest::BlankImage(4, 4, Qt::blue);
    for (int x = 0; x < 4; ++x) marker.setPixel(x, 0, qRgb(255, 0, 0));
    QImage out = uitest::BlankImage(10, 10);
    {
        QPainter p(&out); // flipped: y down
        ui::cgContextDrawImageFlipped(p, QRectF(2, 2, 4, 4), marker);
    }
    EXPECT_EQ(out.pixel(3, 2), qRgb(255, 0, 0)); // the top row on top
    EXPECT_EQ(out.pixel(3, 5), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(3, 1), qRgba(0, 0, 0, 0));
}

TEST(NinePart, TheOneCallBorderCutsAndDrawsAtTheOrigin) {
    QImage skin = uitest::BlankImage(17, 17, Qt::blue);
    skin.setPixel(0, 0, qRgb(255, 0, 0)); // the top-left corner's corner
    QImage out = uitest::BlankImage(40, 30);
    {
        QPainter p(&out);
        p.setTransform(ui::YUpTransform(30));
        // The rectangle's origin is not used: drawn from the context's origin.
        ui::drawImageAsBorderInRect(skin, QRectF(100, 100, 40, 30), QPointF(8, 8), p, 0);
    }
    EXPECT_EQ(out.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(39, 29), qRgb(0, 0, 255));
}

TEST(SVGResources, DrawnInOneColourAtTheAskedSize) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile svg(folder.filePath(QStringLiteral("dot.svg")));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
              "<circle cx='5' cy='5' r='4' fill='black'/></svg>");
    svg.close();
    platform::PlBundle::setResourcePathForTesting(folder.path().toStdString());
    const QImage dot = ui::cgImageWithSVGResourceNamed("dot", platform::PlColor::colorWithCalibratedRed(1, 0, 0, 1),
                                                       QSize(20, 20));
    const QImage missing = ui::cgImageWithSVGResourceNamed("nothing", platform::PlColor::blackColor(), QSize(20, 20));
    platform::PlBundle::setResourcePathForTesting("");
    ASSERT_EQ(dot.size(), QSize(20, 20));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(dot, 10, 10), QColor(255, 0, 0), 2));
    EXPECT_EQ(qAlpha(dot.pixel(0, 0)), 0);
    EXPECT_TRUE(missing.isNull());
}

TEST(DumpCGContext, SaysWhatThePainterHolds) {
    QImage image = uitest::BlankImage(10, 10);
    QPainter p(&image);
    p.setTransform(ui::YUpTransform(10));
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const std::string text = ui::DumpCGContext(&p);
    EXPECT_NE(text.find("DumpCGContext flipped 0"), std::string::npos) << text;
    EXPECT_NE(text.find("tfm a 1.000000 b 0.000000 c 0.000000 d -1.000000 tx 0.000000 ty 10.000000"), std::string::npos)
        << text;
    EXPECT_NE(text.find("clip {{0, 0}, {10, 10}}"), std::string::npos) << text;
    EXPECT_EQ(ui::DumpCGContext(nullptr), "DumpCGContext: no drawing context");
}

} // namespace
