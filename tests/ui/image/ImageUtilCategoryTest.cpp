#include "ui/image/ImageUtilCategory.h"

#include "foundation/colors/VNSColorCategory.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/graphics/ImageDecoder.h"
#include "ui/draw/Drawing.h"
#include "ui/kit/UiTestKit.h"
#include "ui/theme/FontSubstitution.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <numbers>

using platform::PlColor;
using ui::ImageUtilCategory;

namespace {

// A picture with an opaque white square on a clear ground and a red top-left pixel.
QImage Shape() {
    QImage image = uitest::BlankImage(20, 10);
    QPainter p(&image);
    p.fillRect(QRect(5, 2, 10, 6), Qt::white);
    p.end();
    image.setPixel(0, 0, qRgb(255, 0, 0));
    return image;
}

TEST(ImageUtil, TintBackgroundAndContrastKeepTheShape) {
    const platform::PlColorRef blue = PlColor::colorWithCalibratedRed(0, 0, 1, 1);
    const QImage tinted = ImageUtilCategory::tintedImageWithColor(Shape(), blue, false);
    EXPECT_EQ(tinted.pixel(10, 5), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(tinted.pixel(2, 5)), 0);
    EXPECT_EQ(tinted.pixel(0, 0), qRgb(0, 0, 255));
    // Made for a flipped view: stored the other way up.
    EXPECT_EQ(ImageUtilCategory::tintedImageWithColor(Shape(), blue, true).pixel(0, 9), qRgb(0, 0, 255));

    const QImage backed = ImageUtilCategory::imageWithBackgroundColor(Shape(), blue, 0.5f, false);
    EXPECT_EQ(backed.pixel(2, 5), qRgb(0, 0, 255));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(backed, 10, 5), QColor(128, 128, 255), 2));

    const struct {
        float contrast;
        QColor square;
    } shades[] = {{0, Qt::white}, {-0.5f, Qt::white}, {0.5f, QColor(128, 128, 128)}, {2, Qt::black}};
    for (const auto& s : shades) {
        const QImage out = ImageUtilCategory::darkenedImageWithContrast(Shape(), s.contrast);
        EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(out, 10, 5), s.square, 1)) << s.contrast;
        EXPECT_EQ(qAlpha(out.pixel(2, 5)), 0) << s.contrast; // clear parts stay clear
    }
    QImage grey = uitest::BlankImage(2, 2, QColor(100, 100, 100));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(ImageUtilCategory::darkenedImageWithContrast(grey, -0.5f), 0, 0),
                                   QColor(178, 178, 178), 1));
}

TEST(ImageUtil, HueTurnsAroundTheGreyAxis) {
    QImage image = uitest::BlankImage(2, 1);
    image.setPixel(0, 0, qRgb(200, 30, 30));
    image.setPixel(1, 0, qRgb(90, 90, 90));
    EXPECT_EQ(ImageUtilCategory::adjustImage(image, 0), image);
    const QImage turned = ImageUtilCategory::adjustImage(image, static_cast<float>(std::numbers::pi));
    const QColor red = uitest::PixelAt(turned, 0, 0);
    EXPECT_LT(red.red(), red.green()); // red turns toward cyan
    EXPECT_LT(red.red(), red.blue());
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(turned, 1, 0), QColor(90, 90, 90), 1)); // greys stay
}

TEST(ImageUtil, ColourCubesRecolourThroughTheirEntries) {
    const std::vector<float> identity = ImageUtilCategory::colorLookupForAlpha(1, 0, 1, 0, 1);
    ASSERT_EQ(identity.size(), ui::kColorCubeFloats);
    // Entry (r, g, b) at b*1024 + g*32 + r, red fastest.
    EXPECT_FLOAT_EQ(identity[(0 * 1024 + 0 * 32 + 31) * 4 + 0], 1.0f);
    EXPECT_FLOAT_EQ(identity[(31 * 1024 + 0 * 32 + 0) * 4 + 2], 1.0f);
    QImage image = uitest::BlankImage(3, 1);
    image.setPixel(0, 0, qRgb(200, 100, 50));
    image.setPixel(1, 0, qRgb(40, 40, 40));
    const QImage same = ImageUtilCategory::imageWithColorLookup(image, identity, false);
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(same, 0, 0), QColor(200, 100, 50), 2));
    EXPECT_EQ(qAlpha(same.pixel(2, 0)), 0);
    // Brightness held at one half and saturation at none: every colour is grey 0.5.
    const std::vector<float> flat = ImageUtilCategory::colorLookupForAlpha(1, 0.5f, 0.5f, 0, 0);
    const QImage grey = ImageUtilCategory::imageWithColorLookup(image, flat, false);
    for (int x = 0; x < 2; ++x) EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(grey, x, 0), QColor(128, 128, 128), 2));
    // No data, or data shorter than the cube its size implies: no picture.
    EXPECT_TRUE(ImageUtilCategory::imageWithColorLookup(image, {}, false).isNull());
    EXPECT_TRUE(ImageUtilCategory::imageWithColorLookup(image, std::vector<float>(4 * 4 * 4 * 4 - 4), false).isNull());
    EXPECT_TRUE(ImageUtilCategory::imageWithColorLookup(image, std::vector<float>(4), false).isNull());
}

TEST(ImageUtil, CopiesCropsAndTurns) {
    const QImage turned = ImageUtilCategory::rotatedImage(Shape(), 90);
    EXPECT_EQ(turned.size(), QSize(10, 20));
    // A quarter turn to the left: the top-left corner goes to the bottom-left.
    EXPECT_EQ(turned.pixel(0, 19), qRgb(255, 0, 0));
    uitest::SaveScreenshot(turned, "image_rotated");

    const QImage cropped = ImageUtilCategory::imageCroppedToHeight(Shape(), 4);
    EXPECT_EQ(cropped.size(), QSize(20, 4));
    EXPECT_EQ(cropped.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(cropped.pixel(10, 3), qRgb(255, 255, 255));

    EXPECT_EQ(ImageUtilCategory::cgImageCopy(Shape()).pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(ImageUtilCategory::cgImageCopyFlipped(Shape()).pixel(0, 9), qRgb(255, 0, 0));
    EXPECT_NEAR(qAlpha(ImageUtilCategory::imageWithCGImage(Shape(), 0.5f).pixel(10, 5)), 128, 1);

    const QByteArray jpeg = ImageUtilCategory::dataAsJpeg(Shape());
    ASSERT_GT(jpeg.size(), 2);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
    const auto decoded = platform::DecodeImage(jpeg.data(), static_cast<std::size_t>(jpeg.size()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 20);
    EXPECT_EQ(decoded->height, 10);

    QLabel label;
    label.setStyleSheet(QStringLiteral("background: rgb(10, 200, 30)"));
    label.resize(40, 20);
    const QImage part = ImageUtilCategory::initWithFocusedViewRect(label, QRectF(5, 5, 10, 8));
    EXPECT_EQ(part.size(), QSize(10, 8));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(part, 3, 3), QColor(10, 200, 30), 1));
}

TEST(ImageUtil, TextImagesAndBadges) {
    EXPECT_TRUE(ImageUtilCategory::imageWithString(QString(), {}).isNull());
    const QImage plain = ImageUtilCategory::imageWithString(QStringLiteral("Layer 1"), {});
    ASSERT_FALSE(plain.isNull());
    const QSizeF expected = ui::attrStringWithColor(QStringLiteral("Layer 1"), {}).size();
    EXPECT_EQ(plain.width(), static_cast<int>(std::ceil(expected.width())));
    EXPECT_EQ(plain.height(), static_cast<int>(std::ceil(expected.height())));
    EXPECT_FALSE(uitest::OpaqueBounds(plain).isEmpty());
    const QImage embossed = ImageUtilCategory::imageWithString(QStringLiteral("Layer 1"), {}, 0, true);
    EXPECT_NE(embossed, plain);
    uitest::SaveScreenshot(embossed, "image_text_embossed");

    // One character: a circle around the text in the bold 11-point font, 7 wider and taller.
    const QImage seven = ImageUtilCategory::imageWithCircledString(QStringLiteral("7"), 10, {});
    const ui::AttributedString sevenText{QStringLiteral("7"), ui::BoldSystemFont(11), {}};
    EXPECT_EQ(seven.width(), static_cast<int>(std::ceil(sevenText.size().width() + 7)));
    EXPECT_EQ(seven.height(), static_cast<int>(std::ceil(sevenText.size().height() + 7)));
    EXPECT_EQ(qAlpha(seven.pixel(0, 0)), 0); // outside the circle
    uitest::SaveScreenshot(seven, "image_badge_circle");
    // Two characters at size 12: a rounded box, 14 wider than the text.
    const platform::PlColorRef fill = PlColor::colorWithCalibratedRed(0.6, 0.1, 0.1, 1);
    const QImage twelve = ImageUtilCategory::imageWithCircledString(QStringLiteral("12"), 12, fill);
    QFont font = ui::SystemFont(13);
    font.setPixelSize(12);
    const ui::AttributedString twelveText{QStringLiteral("12"), font, {}};
    EXPECT_EQ(twelve.width(), static_cast<int>(std::ceil(twelveText.size().width() + 14)));
    const QColor middle = uitest::PixelAt(twelve, 3, twelve.height() / 2);
    EXPECT_GT(middle.red(), middle.green() + 40) << "filled with the badge colour";
    uitest::SaveScreenshot(twelve, "image_badge_box");
}

TEST(ImageUtil, InvertedColours) {
    QImage image = uitest::BlankImage(8, 8, Qt::white);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    const QImage inverted = ImageUtilCategory::imageWithColorInverted(image);
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(inverted, 4, 4), Qt::black, 2));
    EXPECT_EQ(qAlpha(inverted.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(inverted.pixel(4, 4)), 255);
}

TEST(ImageUtil, TheGearIconsAreMadeOnceFromTheBundlesPictures) {
    const QImage gear = ImageUtilCategory::imageNamed("PXR_Gear");
    ASSERT_FALSE(gear.isNull()) << "resources/PXR_Gear.png";
    const platform::PlRef<StretchImage> first = ImageUtilCategory::gearWithDownArrow(QRectF(0, 0, 30, 20));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 30);
    EXPECT_EQ(first->height(), gear.height());
    EXPECT_EQ(ImageUtilCategory::gearWithDownArrow(QRectF(0, 0, 80, 40)).get(), first.get());
    const QImage drawn = first->nsImage();
    uitest::SaveScreenshot(drawn, "image_gear_with_arrow");
    // The arrow lies right of the gear, in the text colour, pointing down:
    // wide at the middle row, a point below it.
    const QColor text = ui::ToQColor(VNSColorCategory::defaultTextColor());
    const int mid = gear.height() / 2;
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(drawn, gear.width() + 3, mid + 1), text, 40));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(drawn, gear.width() + 7, mid), text, 60));
    EXPECT_EQ(qAlpha(drawn.pixel(gear.width() + 7, mid + 4)), 0);
    EXPECT_EQ(qAlpha(drawn.pixel(gear.width() + 3, mid - 2)), 0);

    const QImage small = ImageUtilCategory::gearWithDownArrow();
    EXPECT_EQ(small.size(), QSize(15, 18));
    EXPECT_FALSE(uitest::OpaqueBounds(small).isEmpty());
    // The contrast setting absent: the named picture unchanged.
    platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey("Contrast");
    gUIContrast = 0;
    EXPECT_EQ(ImageUtilCategory::contrastedImageNamed("Gear"), ImageUtilCategory::imageNamed("Gear"));
    EXPECT_TRUE(ImageUtilCategory::imageNamed("NoSuchPicture").isNull());
}

} // namespace
