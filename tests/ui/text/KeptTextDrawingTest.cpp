#include "ui/text/KeptTextDrawing.h"

#include "ui/kit/UiTestKit.h"
#include "ui/theme/FontSubstitution.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A text drawn from its kept layout, or put together from its face's kept
// glyphs, is, pixel for pixel, the painter's own drawing of it. One drawing
// is kept through the whole table and drawn twice per case (the first after
// the change, the second from what it kept); each case differs from the one
// before in one thing alone: the text, the font, the rectangle, the
// alignment, the colour, the pixel ratio, the device's resolution (a face
// sized in points grows with it) or the wrapping (a wrapping option is the
// painter's to draw). The rectangles hold the text, cut it off, and
// sit off the pixel grid, as a slider's centred reading does.
TEST(KeptTextDrawing, DrawnFromItsKeptLayoutATextIsThePaintersOwnDrawingOfIt) {
    const struct Text {
        const char* text;
        // Whether it is drawn from kept glyph runs at all, and whether in the
        // rows' face those are put together from the face's kept glyphs.
        bool kept;
        bool plain;
    } texts[] = {
        {"0.512", true, true},
        {"-123.45\u00B0", true, true},
        {"12:34:56:07", true, true},
        {"  7", true, true},
        {"4.57x", true, true},
        {"70  ", true, false},
        {"STOPPED", true, false},
        {"AV 1.0", true, false},
        {"\u00e9t\u00e9 fi ffl", true, false},
        {"A title much too wide for any of these", true, false},
        {"\u05e9\u05dc\u05d5\u05dd 12", true, false},
        {"", false, false},
        {"a\tb", false, false},
        {"two\nlines", false, false},
    };
    std::vector<QFont> fonts;
    QFont rows = ui::SystemFont(12);
    rows.setPixelSize(12);
    fonts.push_back(rows);
    QFont italic = rows;
    italic.setItalic(true);
    fonts.push_back(italic);
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPixelSize(13);
    fonts.push_back(serif);
    QFont spaced = rows;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    fonts.push_back(spaced);
    fonts.push_back(ui::SystemFont(11));
    // Sized in points: its pixels follow the device's resolution.
    QFont points = rows;
    points.setPointSizeF(8.5);
    fonts.push_back(points);
    const QRectF rects[] = {QRectF(4, 3, 150, 22), QRectF(10.5, 6.25, 41.75, 13.5), QRectF(3, 2, 60, 9)};
    const Qt::Alignment alignments[] = {Qt::AlignRight | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter,
                                        Qt::AlignHCenter | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignBottom,
                                        Qt::AlignLeft | Qt::AlignTop};
    const QColor colours[] = {QColor(230, 230, 230), QColor(255, 140, 0, 160)};
    const qreal ratios[] = {1, 2};
    const int resolutions[] = {96, 144};
    const QSize canvas(160, 30);
    const auto picture = [&](qreal ratio, int dpi, const QFont& font, const QColor& colour, const auto& draw) {
        QImage image(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        image.fill(QColor(44, 44, 46));
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(colour);
        draw(p);
        return image;
    };
    const QTextOption::WrapMode wraps[] = {QTextOption::NoWrap, QTextOption::WrapAnywhere};
    ui::KeptTextDrawing kept;
    uitest::WalkChangingOneAtATime(
        {int(std::size(texts)), int(fonts.size()), int(std::size(rects)), int(std::size(alignments)),
         int(std::size(colours)), int(std::size(ratios)), int(std::size(wraps)), int(std::size(resolutions))},
        [&](const std::vector<int>& at) {
            const Text& t = texts[at[0]];
            const QFont& font = fonts[size_t(at[1])];
            const QRectF& rect = rects[at[2]];
            QTextOption option(alignments[at[3]]);
            option.setWrapMode(wraps[at[6]]);
            const QColor& colour = colours[at[4]];
            const qreal ratio = ratios[at[5]];
            const int dpi = resolutions[at[7]];
            const QString text = QString::fromUtf8(t.text);
            const std::string where = std::string(t.text) + " / font " + std::to_string(at[1]) + " / rect " +
                                      std::to_string(at[2]) + " / alignment " + std::to_string(at[3]) +
                                      " / colour " + std::to_string(at[4]) + " / ratio " +
                                      std::to_string(ratio) + " / " + std::to_string(dpi) + " dpi" +
                                      (at[6] ? " / wrapping" : "");
            const QImage own =
                picture(ratio, dpi, font, colour, [&](QPainter& p) { p.drawText(rect, text, option); });
            for (const char* pass : {"after the change", "from what it kept"}) {
                const QImage drawn =
                    picture(ratio, dpi, font, colour, [&](QPainter& p) { kept.draw(p, rect, text, option); });
                const bool keeps = t.kept && wraps[at[6]] == QTextOption::NoWrap;
                EXPECT_EQ(kept.drewKeptRuns(), keeps) << where << ", " << pass;
                if (at[1] == 0) {
                    EXPECT_EQ(kept.drewPlainGlyphs(), keeps && t.plain) << where << ", " << pass;
                }
                const std::string differ = uitest::FirstDifference(drawn, own);
                EXPECT_EQ(differ, "") << where << ", " << pass;
                if (!differ.empty()) {
                    uitest::SaveScreenshot(drawn, "kept_text_drawn");
                    uitest::SaveScreenshot(own, "kept_text_painters_own");
                    return false;
                }
            }
            return true;
        });
}
