// One rendering per drawing routine, kept as a picture, with a few facts of
// each checked.

#include "ui/theme/DkTheme.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/theme/StretchImage.h"

#include "foundation/colors/VNSColorCategory.h"
#include "ui/draw/Drawing.h"
#include "ui/kit/UiTestKit.h"
#include "ui/geometry/YUpGeometry.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using platform::PlColor;

namespace {

QColor Of(const platform::PlColorRef& c) {
    return ui::ToQColor(c);
}

// A dark window background so that the shapes show in the pictures.
QImage Canvas(int w, int h) {
    return uitest::BlankImage(w, h, Of(PexaHelmarColorCategory::headerFillColor()));
}

TEST(ThemeDrawing, SingleEdgesFollowTheMaskAsSeenOnScreen) {
    const platform::PlColorRef red = PlColor::colorWithCalibratedRed(1, 0, 0, 1);
    QImage flipped = Canvas(40, 40);
    {
        QPainter p(&flipped); // Qt's own coordinates: a flipped view
        DkTheme::frameRect(p, QRectF(5, 5, 30, 30), 12, true, 2, red);
    }
    uitest::SaveScreenshot(flipped, "theme_frame_rect_edges");
    EXPECT_EQ(uitest::PixelAt(flipped, 20, 5), QColor(Qt::red));  // top edge at y
    EXPECT_EQ(uitest::PixelAt(flipped, 20, 34), QColor(Qt::red)); // bottom edge at y + h - s
    EXPECT_NE(uitest::PixelAt(flipped, 5, 20), QColor(Qt::red));  // no side edges
    EXPECT_NE(uitest::PixelAt(flipped, 20, 20), QColor(Qt::red));

    QImage up = Canvas(40, 40);
    {
        QPainter p(&up);
        p.setTransform(ui::YUpTransform(40));
        DkTheme::frameRect(p, QRectF(5, 5, 30, 30), 4 | 1, false, 2, red);
    }
    EXPECT_EQ(uitest::PixelAt(up, 20, 34), QColor(Qt::red)); // the bottom as seen
    EXPECT_EQ(uitest::PixelAt(up, 5, 20), QColor(Qt::red));  // the left edge
    EXPECT_NE(uitest::PixelAt(up, 20, 5), QColor(Qt::red));

    QImage none = Canvas(40, 40);
    const QImage before = none;
    {
        QPainter p(&none);
        DkTheme::frameRect(p, QRectF(5, 5, 0, 30), 15, true, 2, red);
    }
    EXPECT_EQ(none, before);
}

TEST(ThemeDrawing, UnderlinesOnlyWhereTheDirtyRectangleReaches) {
    QImage image = Canvas(60, 20);
    const QImage before = image;
    {
        QPainter p(&image);
        DkTheme::drawUnderline(p, QRectF(0, 0, 60, 20), QRectF(0, 0, 60, 10)); // wholly above the line
    }
    EXPECT_EQ(image, before);
    {
        QPainter p(&image);
        DkTheme::drawUnderline(p, QRectF(0, 0, 60, 20), QRectF(10, 0, 30, 20));
    }
    uitest::SaveScreenshot(image, "theme_underline");
    // The hairline at y 19.7 lies in the last row, between x 10 and 40 only.
    EXPECT_NE(image.pixel(20, 19), before.pixel(20, 19));
    EXPECT_EQ(image.pixel(5, 19), before.pixel(5, 19));
    EXPECT_EQ(image.pixel(45, 19), before.pixel(45, 19));
    EXPECT_EQ(image.pixel(20, 17), before.pixel(20, 17));
}

TEST(ThemeDrawing, TheTimelineControlFrameIsMadeOncePerSizeAndColours) {
    const int madeBefore = DkTheme::timelineControlImagesMade();
    QImage small = Canvas(40, 30);
    {
        QPainter p(&small);
        DkTheme::drawTimelineControl(p, QRectF(0, 5, 17, 16), QRectF(0, 5, 17, 16), 0); // 17 wide: drawn directly
    }
    EXPECT_EQ(DkTheme::timelineControlImagesMade(), madeBefore);
    EXPECT_NE(small.pixel(8, 12), Canvas(1, 1).pixel(0, 0)); // something was drawn

    QImage field = Canvas(120, 30);
    {
        QPainter p(&field);
        DkTheme::drawTimelineControl(p, QRectF(10, 5, 100, 16), QRectF(10, 5, 60, 16), 0);
    }
    uitest::SaveScreenshot(field, "theme_timeline_control");
    EXPECT_EQ(DkTheme::timelineControlImagesMade(), madeBefore + 1);
    const platform::PlRef<StretchImage> image = DkTheme::timelineControlImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 62);
    EXPECT_EQ(image->height(), 20);
    EXPECT_EQ(image->leftWidth(), 8);
    EXPECT_EQ(image->rightWidth(), 8);
    // The field is filled with the text fill inside the frame, from x 10 to 110.
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(field, 60, 13), Of(PexaHelmarColorCategory::textFillColor()), 3));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(field, 5, 13), Of(PexaHelmarColorCategory::headerFillColor()), 0));

    // Another height makes a frame of its own instead of stretching the first.
    QImage taller = Canvas(120, 40);
    {
        QPainter p(&taller);
        DkTheme::drawTimelineControl(p, QRectF(10, 5, 100, 24), QRectF(10, 5, 60, 24), 0);
    }
    EXPECT_EQ(DkTheme::timelineControlImagesMade(), madeBefore + 2);
    EXPECT_EQ(DkTheme::timelineControlImage()->height(), 28);
    // The first size again finds its frame.
    {
        QPainter p(&field);
        DkTheme::drawTimelineControl(p, QRectF(10, 5, 100, 16), QRectF(10, 5, 60, 16), 0);
    }
    EXPECT_EQ(DkTheme::timelineControlImagesMade(), madeBefore + 2);
    EXPECT_EQ(DkTheme::timelineControlImage().get(), image.get());
}

TEST(ThemeDrawing, ATimelineFrameIsMadeAgainWhenItsColoursChange) {
    QImage field = Canvas(120, 30);
    QPainter p(&field);
    DkTheme::drawTimelineControl(p, QRectF(0, 5, 100, 18), QRectF(0, 5, 50, 18), 0);
    const platform::PlRef<StretchImage> programFrame = DkTheme::timelineControlImage();
    const int made = DkTheme::timelineControlImagesMade();
    // A theme whose selection colour differs draws the same size anew.
    const platform::PlRef<DkThemePexa> other = DkThemePexa::make();
    other->setUserPrefsDict({{"selectionHighlightActiveColor", "200,0,0"}});
    DkTheme::drawTimelineControl(p, QRectF(0, 5, 100, 18), QRectF(0, 5, 50, 18), 0, other.get());
    EXPECT_EQ(DkTheme::timelineControlImagesMade(), made + 1);
    const QImage red = DkTheme::timelineControlImage()->cgImageRef();
    // Its outline carries the new colour (left edge, middle row).
    EXPECT_GT(qRed(red.pixel(0, red.height() / 2)), qGreen(red.pixel(0, red.height() / 2)) + 20);
    // Back in the program theme's colours, the first frame is found again.
    DkTheme::drawTimelineControl(p, QRectF(0, 5, 100, 18), QRectF(0, 5, 50, 18), 0);
    EXPECT_EQ(DkTheme::timelineControlImagesMade(), made + 1);
    EXPECT_EQ(DkTheme::timelineControlImage().get(), programFrame.get());
}

TEST(ThemeDrawing, ControlBezelsCastTheirShadowAndFillWithTheGradient) {
    DkThemePexa* theme = DkThemePexa::instance();
    QImage image = Canvas(80, 30);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        DkTheme::drawControl(p, DkControl{}, ui::RoundedRectPath(QRectF(5, 5, 60, 18), 4, 4), theme);
        DkControl disabled;
        disabled.enabled = false;
    }
    uitest::SaveScreenshot(image, "theme_control_bezel");
    // Inside: the control gradient's middle; the dark stroke on the border.
    const QColor inside = uitest::PixelAt(image, 35, 14);
    const QColor mid = theme->controlGradient()->interpolatedColorAtLocation(0.5);
    EXPECT_TRUE(uitest::ColorsNear(inside, mid, 6)) << inside.name().toStdString() << " " << mid.name().toStdString();
    // The drop shadow (light grey, down and right) shows below the bezel.
    const QColor background = Of(PexaHelmarColorCategory::headerFillColor());
    EXPECT_FALSE(uitest::ColorsNear(uitest::PixelAt(image, 40, 24), background, 2));

    QImage darker = Canvas(80, 30);
    {
        QPainter p(&darker);
        DkTheme::drawDarkerControl(p, DkControl{}, ui::RoundedRectPath(QRectF(5, 5, 60, 18), 4, 4), theme);
    }
    uitest::SaveScreenshot(darker, "theme_darker_control");
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(darker, 35, 14),
                                   theme->blackControlGradient()->interpolatedColorAtLocation(0.5), 6));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(darker, 40, 25), background, 0)); // no shadow
}

TEST(ThemeDrawing, InsetBoxesAreFilledAndFramed) {
    QImage image = Canvas(80, 50);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        DkTheme::drawInsetBoxInRect(p, QRectF(5, 5, 70, 40), true);
    }
    uitest::SaveScreenshot(image, "theme_inset_box");
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, 40, 25), Of(PexaHelmarColorCategory::normalSolidFill()), 2));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, 40, 5), Of(PexaHelmarColorCategory::darkStrokeColor()), 40));

    QImage tinted = Canvas(80, 50);
    const platform::PlColorRef blue = PlColor::colorWithCalibratedRed(0.1, 0.2, 0.6, 1);
    {
        QPainter p(&tinted);
        DkTheme::drawInsetBoxInRect(p, QRectF(5, 5, 70, 40), true, blue, false, false);
    }
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(tinted, 40, 25), Of(blue), 1));
}

TEST(ThemeDrawing, TitleBandsAtTheTopAsSeen) {
    const ui::PlGradientRef g = ui::PlGradient::initWithStartingColor(PlColor::colorWithCalibratedRed(1, 0, 0, 1),
                                                                      PlColor::colorWithCalibratedRed(0, 0, 1, 1));
    for (bool flipped : {true, false}) {
        QImage image = uitest::BlankImage(100, 60);
        QPainter p(&image);
        if (!flipped) p.setTransform(ui::YUpTransform(60));
        const DkViewGeometry view{QRectF(0, 0, 100, 60), flipped};
        DkTheme::drawGradient(p, g, QRectF(0, 0, 100, 60), QSizeF(4, 4), &view);
        p.end();
        uitest::SaveScreenshot(image, flipped ? "theme_title_band_flipped" : "theme_title_band");
        // Device rows 0..19: the band, red at the top; below it the end colour.
        EXPECT_GT(qRed(image.pixel(50, 1)), 200) << flipped;
        EXPECT_GT(qBlue(image.pixel(50, 18)), 150) << flipped;
        EXPECT_EQ(image.pixel(50, 40), qRgb(0, 0, 255)) << flipped;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << flipped; // the rounded corner
    }
    QImage image = uitest::BlankImage(100, 60);
    {
        QPainter p(&image);
        const DkViewGeometry view{QRectF(0, 0, 100, 60), true};
        DkTheme::drawDefaultGradient(p, QRectF(0, 0, 100, 60), &view);
    }
    uitest::SaveScreenshot(image, "theme_default_gradient");
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, 50, 40), Of(DkThemePexa::instance()->headerFillColor()), 1));
}

TEST(ThemeDrawing, TheFieldEditorTakesTheThemedObjectsColours) {
    struct Field : DkThemeKeyed {
        std::string themeKey() const override { return "gradientTheme"; }
    } field;
    DkThemePexa* theme = DkThemePexa::instance();
    QLineEdit editor;
    const QColor plainBase = editor.palette().color(QPalette::Base);
    DkTheme::setupFieldEditorColors(theme, &editor, nullptr, nullptr); // not themed: padding only
    EXPECT_EQ(editor.palette().color(QPalette::Base), plainBase);
    EXPECT_EQ(editor.textMargins().left(), 2);
    DkTheme::setupFieldEditorColors(theme, &editor, nullptr, &field);
    EXPECT_EQ(editor.palette().color(QPalette::Base), Of(theme->cellEditingFillColor()));
    EXPECT_EQ(editor.palette().color(QPalette::Text), Of(theme->textColor()));
    // No key window: the inactive selection colours.
    EXPECT_EQ(editor.palette().color(QPalette::Highlight), Of(theme->selectionHighlightInActiveColor()));
    DkTheme::setupFieldEditorColors(theme, nullptr, nullptr, &field); // no editor: nothing
    editor.setText(QStringLiteral("01:00:00:00"));
    editor.resize(120, 22);
    const QImage shot = uitest::GrabAndSave(editor, "theme_field_editor");
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(shot, 115, 11), Of(theme->cellEditingFillColor()), 2));
}

} // namespace
