#include "ui/draw/Drawing.h"
#include "ui/draw/PlGradient.h"
#include "ui/draw/PlShadow.h"

#include "ui/kit/UiTestKit.h"
#include "ui/theme/FontSubstitution.h"
#include "ui/geometry/YUpGeometry.h"

#include <QWidget>

#include <gtest/gtest.h>

using platform::PlColor;

namespace {

// The plus-darker formula in floating point, straight from its definition.
QRgb PlusDarkerReference(QRgb d, QRgb s) {
    const double sa = qAlpha(s) / 255.0, da = qAlpha(d) / 255.0;
    const double ra = sa + da - sa * da;
    auto c = [&](int sc, int dc) {
        const double v = std::max(0.0, ra - ((sa - sc / 255.0) + (da - dc / 255.0)));
        return static_cast<int>(std::lround(std::min(v, ra) * 255));
    };
    return qRgba(c(qRed(s), qRed(d)), c(qGreen(s), qGreen(d)), c(qBlue(s), qBlue(d)),
                 static_cast<int>(std::lround(ra * 255)));
}

TEST(PlusDarker, PixelsFollowTheFormula) {
    const struct {
        QRgb d, s, expected;
        const char* what;
    } cases[] = {
        {qRgba(200, 100, 50, 255), qRgba(200, 200, 200, 255), qRgba(145, 45, 0, 255), "opaque: S + D - 1, held at 0"},
        {qRgba(200, 100, 50, 255), qRgba(0, 0, 0, 0), qRgba(200, 100, 50, 255), "a clear source changes nothing"},
        {qRgba(0, 0, 0, 0), qRgba(90, 60, 30, 128), qRgba(90, 60, 30, 128), "onto clear: the source"},
        {qRgba(255, 255, 255, 255), qRgba(64, 64, 64, 128), qRgba(191, 191, 191, 255), "half-covered white"},
        {qRgba(10, 10, 10, 255), qRgba(255, 255, 255, 255), qRgba(10, 10, 10, 255), "white source keeps the destination"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::PlusDarkerPixel(c.d, c.s), c.expected) << c.what;
        const QRgb ref = PlusDarkerReference(c.d, c.s);
        for (int shift : {0, 8, 16, 24})
            EXPECT_NEAR(int((ui::PlusDarkerPixel(c.d, c.s) >> shift) & 0xFF), int((ref >> shift) & 0xFF), 1) << c.what;
    }
    // Every pair of a small grid agrees with the reference.
    for (int sa : {0, 64, 255})
        for (int da : {0, 128, 255})
            for (int v : {0, 100, 255}) {
                const QRgb s = qPremultiply(qRgba(v, 255 - v, v / 2, sa)), d = qPremultiply(qRgba(255 - v, v, 30, da));
                const QRgb got = ui::PlusDarkerPixel(d, s), ref = PlusDarkerReference(d, s);
                for (int shift : {0, 8, 16, 24}) EXPECT_NEAR(int((got >> shift) & 0xFF), int((ref >> shift) & 0xFF), 1);
            }
}

TEST(PlusDarker, DrawnIntoAPictureAndIntoAWindowAlike) {
    QImage source = uitest::BlankImage(10, 10);
    source.fill(qRgba(128, 200, 255, 255));
    QImage picture = uitest::BlankImage(20, 20, QColor(200, 100, 50));
    {
        QPainter p(&picture);
        ui::DrawImageWithOperation(p, QRectF(5, 5, 10, 10), source, QRectF(), ui::kCompositePlusDarker, 1.0);
    }
    EXPECT_EQ(picture.pixel(10, 10), ui::PlusDarkerPixel(qRgb(200, 100, 50), qRgb(128, 200, 255)));
    EXPECT_EQ(picture.pixel(2, 2), qRgb(200, 100, 50));

    class Window : public QWidget {
    public:
        QImage source;
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.fillRect(rect(), QColor(200, 100, 50));
            ui::DrawImageWithOperation(p, QRectF(5, 5, 10, 10), source, QRectF(), ui::kCompositePlusDarker, 1.0);
        }
    } window;
    window.source = source;
    window.resize(20, 20);
    const QImage shot = uitest::GrabAndSave(window, "plus_darker_window");
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(shot, 10, 10), QColor::fromRgba(picture.pixel(10, 10)), 1));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(shot, 2, 2), QColor(200, 100, 50), 0));
}

TEST(Drawing, BitmapsStandUprightInYUpContextsAndUpsideDownInFlippedOnes) {
    QImage marker = uitest::BlankImage(4, 4, Qt::blue);
    for (int x = 0; x < 4; ++x) marker.setPixel(x, 0, qRgb(255, 0, 0)); // the top row is red
    QImage up = uitest::BlankImage(10, 10), down = uitest::BlankImage(10, 10);
    {
        QPainter p(&up);
        p.setTransform(ui::YUpTransform(10));
        ui::DrawCGImage(p, QRectF(2, 2, 4, 4), marker);
    }
    {
        QPainter p(&down);
        ui::DrawCGImage(p, QRectF(2, 2, 4, 4), marker);
    }
    // y-up (2..6) is device rows 4..7: red on top, at row 4.
    EXPECT_EQ(up.pixel(3, 4), qRgb(255, 0, 0));
    EXPECT_EQ(up.pixel(3, 7), qRgb(0, 0, 255));
    // Flipped (rows 2..5): the first row lands at the greatest y, row 5.
    EXPECT_EQ(down.pixel(3, 5), qRgb(255, 0, 0));
    EXPECT_EQ(down.pixel(3, 2), qRgb(0, 0, 255));
}

TEST(Drawing, TextStandsUprightInBothContexts) {
    const QFont font = ui::FontNamed("Lucida Grande", 12);
    QImage up = uitest::BlankImage(60, 20), down = uitest::BlankImage(60, 20);
    {
        QPainter p(&up);
        p.setTransform(ui::YUpTransform(20));
        ui::DrawTextUpright(p, QRectF(0, 0, 60, 20), QStringLiteral("Tg"), font, Qt::white);
    }
    {
        QPainter p(&down);
        ui::DrawTextUpright(p, QRectF(0, 0, 60, 20), QStringLiteral("Tg"), font, Qt::white);
    }
    EXPECT_EQ(up, down);
    EXPECT_LT(uitest::OpaqueBounds(down).top(), 5); // at the top of the box
}

TEST(Drawing, ShadowsFallDownTheScreenWhateverTheTransform) {
    const ui::PlShadowRef shadow = ui::PlShadow::make(PlColor::blackColor(), 0, QSizeF(3, -3));
    for (bool yUp : {false, true}) {
        QImage image = uitest::BlankImage(20, 20);
        QPainter p(&image);
        if (yUp) p.setTransform(ui::YUpTransform(20));
        ui::DrawWithShadow(p, shadow.get(), QRectF(5, 5, 6, 6),
                           [](QPainter& q) { q.fillRect(QRectF(5, 5, 6, 6), Qt::white); });
        p.end();
        const QRect solid = uitest::OpaqueBounds(image);
        EXPECT_EQ(solid, QRect(5, yUp ? 9 : 5, 9, 9)) << yUp;
        // The shadow shows right of and below the square on the device.
        const QRect square = yUp ? ui::FlipRect(5, 5, 6, 6, 20).toRect() : QRect(5, 5, 6, 6);
        EXPECT_EQ(image.pixel(square.right() + 2, square.bottom() + 2), qRgb(0, 0, 0));
        EXPECT_EQ(image.pixel(square.left() + 1, square.top() + 1), qRgb(255, 255, 255));
    }
    EXPECT_EQ(shadow->mirrored()->shadowOffset(), QSizeF(3, 3));
}

TEST(Drawing, GradientsRunAlongTheirAngleInThePaintersCoordinates) {
    const ui::PlGradientRef g =
        ui::PlGradient::initWithStartingColor(PlColor::colorWithCalibratedWhite(0, 1), PlColor::whiteColor());
    for (bool yUp : {false, true}) {
        QImage image = uitest::BlankImage(10, 100);
        QPainter p(&image);
        if (yUp) p.setTransform(ui::YUpTransform(100));
        g->drawInRect(p, QRectF(0, 0, 10, 100), 90);
        p.end();
        // Angle 90 starts at the least y: the top row when flipped, the bottom when y-up.
        const int dark = yUp ? 99 : 0, light = yUp ? 0 : 99;
        EXPECT_LT(qRed(image.pixel(5, dark)), 10) << yUp;
        EXPECT_GT(qRed(image.pixel(5, light)), 245) << yUp;
    }
    // Two stops at one location make a hard edge.
    const ui::PlGradientRef hard = ui::PlGradient::initWithColorsAndLocations(
        {{PlColor::blackColor(), 0}, {PlColor::blackColor(), 0.5}, {PlColor::whiteColor(), 0.5}, {PlColor::whiteColor(), 1}});
    QImage image = uitest::BlankImage(10, 100);
    {
        QPainter p(&image);
        hard->drawInRect(p, QRectF(0, 0, 10, 100), 90);
    }
    EXPECT_LT(qRed(image.pixel(5, 48)), 10);
    EXPECT_GT(qRed(image.pixel(5, 51)), 245);
    EXPECT_EQ(hard->interpolatedColorAtLocation(0.25), QColor(Qt::black));
    uitest::SaveScreenshot(image, "gradient_hard_edge");
}

} // namespace
