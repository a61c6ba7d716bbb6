#include "ui/windows/DkHUDBox.h"

#include "ui/draw/Drawing.h"
#include "ui/kit/UiTestKit.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <gtest/gtest.h>

namespace {

TEST(ThemedBox, AnArchiveWithoutTheBoxKeysGivesTheDefaults) {
    DkHUDBox box;
    box.drawTopBorder = true;
    box.useTheme = false;
    DkHUDBox::decode(box, {});
    EXPECT_EQ(box.themeKey, "gradientTheme");
    EXPECT_TRUE(box.useTheme);
    EXPECT_FALSE(box.drawTopBorder || box.drawLeftShadow || box.flipGradient);
    const QColor fill = ui::ToQColor(DkThemePexa::instance()->normalSolidFill());
    EXPECT_EQ(box.borderColor, ui::ToQColor(DkThemePexa::instance()->darkStrokeColor()));
    EXPECT_EQ(box.shadowColor, fill);
    EXPECT_EQ(box.color1, fill);
    EXPECT_EQ(box.color2, fill);
}

TEST(ThemedBox, EncodingKeepsEverySettingAndThemeUseComesBackOn) {
    DkHUDBox box;
    box.themeKey = "flatTheme";
    box.useTheme = false;
    box.drawBottomBorder = box.drawRightShadow = box.flipGradient = true;
    box.borderColor = Qt::red;
    box.shadowColor = Qt::green;
    box.color1 = Qt::blue;
    box.color2 = Qt::yellow;
    QVariantMap coder;
    box.encode(coder);
    DkHUDBox back;
    DkHUDBox::decode(back, coder);
    EXPECT_EQ(back.themeKey, "flatTheme");
    EXPECT_TRUE(back.useTheme);
    EXPECT_TRUE(back.drawBottomBorder && back.drawRightShadow && back.flipGradient);
    EXPECT_FALSE(back.drawTopBorder);
    EXPECT_EQ(back.borderColor, QColor(Qt::red));
    EXPECT_EQ(back.shadowColor, QColor(Qt::green));
    EXPECT_EQ(back.color1, QColor(Qt::blue));
    EXPECT_EQ(back.color2, QColor(Qt::yellow));
}

TEST(ThemedBox, TheTitledPictureIsMadeOncePerSize) {
    DkHUDBox box;
    box.setTitle("Output");
    box.resize(200, 120);
    box.grab();
    box.grab();
    EXPECT_EQ(box.picturesMade(), 1);
    box.resize(220, 120);
    box.grab();
    EXPECT_EQ(box.picturesMade(), 2);
    // The panel leaves the title band at the top (16 points less in height).
    EXPECT_EQ(box.panelRect(), QRectF(2, 15, 218, 104));
    const QImage image = uitest::GrabAndSave(box, "themed-box");
    const qreal dpr = image.devicePixelRatio();
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, int(100 * dpr), int(60 * dpr)),
                                   ui::ToQColor(PexaHelmarColorCategory::boxFillColor()), 3));
}

TEST(ThemedBox, ATallTitleGrowsButStaysInsideTheTop) {
    DkHUDBox box;
    box.resize(60, 100);
    box.setTitle("A title much too long for one line of this box");
    const QRectF t = box.titleRect();
    EXPECT_GT(t.height(), 14);
    EXPECT_GE(t.top(), 0);
}

} // namespace
