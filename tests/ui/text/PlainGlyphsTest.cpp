#include "ui/text/PlainGlyphs.h"

#include "ui/kit/UiTestKit.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>


// What the kept measures give for a text is what the font's own layout
// gives: the same width as the font's metrics, and the same glyphs at the
// same places as a line laid out from scratch. Pairs some of these faces
// kern or join ("x-" in DejaVu Serif, "x." and "s:" in Nimbus Sans) must not
// be put side by side; each text is asked twice, so that the second answer
// comes from what the first kept.
TEST(PlainGlyphs, ATextPutTogetherFromKeptGlyphsIsTheFontsOwnLayoutOfIt) {
    const struct Case {
        const char* text;
        // Whether the rows' face, which kerns none of these, takes it.
        bool taken;
    } cases[] = {
        {"-123.45\u00B0", true},
        {"0.500x", true},
        {"100%", true},
        {"12:34:56:07", true},
        {"1,5 s", true},
        {"+3, 4", true},
        {" 7", true},
        {"70 ", true},
        {"-0.0050x", true},
        {"x.x.", true},
        {"0.5x-2", true},
        {"2s:", true},
        {"x-1", true},
        {"", true},
        {"Off", false},
        {"1 of 2", false},
        {"Tx 12", false},
        {"\u00e9t\u00e9 5", false},
    };
    bool somePairKerned = false;
    const std::vector<uitest::Face> faces = uitest::ReadingFaces();
    for (const uitest::Face& face : faces) {
        SCOPED_TRACE(face.what);
        const QFontMetricsF metrics(face.font);
        ui::PlainGlyphs& glyphs = ui::PlainGlyphs::forFont(face.font);
        EXPECT_EQ(&glyphs, &ui::PlainGlyphs::forFont(face.font)) << "measured once per font";
        EXPECT_EQ(glyphs.height(), metrics.height());
        for (int pass = 0; pass < 2; ++pass)
            for (const Case& c : cases) {
                SCOPED_TRACE(c.text);
                const QString text = QString::fromUtf8(c.text);
                const std::optional<qreal> width = glyphs.widthOf(text);
                if (&face == &faces.front()) {
                    EXPECT_EQ(width.has_value(), c.taken);
                }
                if (!width) {
                    qreal sum = 0;
                    bool allKnown = true;
                    for (const QChar ch : text) {
                        const int k = glyphs.placeOf(ch.unicode(), -1);
                        allKnown = allKnown && k >= 0;
                        if (k >= 0) sum += glyphs.advance(k);
                    }
                    somePairKerned = somePairKerned || (allKnown && sum != metrics.horizontalAdvance(text));
                    continue;
                }
                EXPECT_EQ(*width, metrics.horizontalAdvance(text));
                if (text.isEmpty()) continue;
                QTextLayout layout;
                ui::LayOutLine(layout, face.font, text, Qt::LeftToRight);
                const QList<QGlyphRun> runs = layout.glyphRuns();
                ASSERT_EQ(runs.size(), 1);
                EXPECT_EQ(runs[0].rawFont(), glyphs.rawFont());
                EXPECT_EQ(layout.lineAt(0).naturalTextWidth(), *width);
                EXPECT_EQ(layout.lineAt(0).ascent(), glyphs.ascent());
                EXPECT_EQ(layout.lineAt(0).descent(), glyphs.descent());
                QList<quint32> ids;
                QList<QPointF> at;
                qreal x = 0;
                int before = -1;
                for (const QChar ch : text) {
                    const int k = glyphs.placeOf(ch.unicode(), before);
                    ASSERT_GE(k, 0);
                    ids.push_back(glyphs.glyph(k));
                    at.push_back(QPointF(x, glyphs.baseline()));
                    x += glyphs.advance(k);
                    before = k;
                }
                EXPECT_EQ(runs[0].glyphIndexes(), ids);
                EXPECT_EQ(runs[0].positions(), at);
            }
    }
    EXPECT_TRUE(somePairKerned) << "no face of the table kerns a pair of these characters";
}

// The reach a face's kept glyphs claim for their ink is what a repaint of a
// few changed characters is widened by: drawn as the painter draws text, at
// places between whole points and at twice the pixels, no glyph of a text
// put together from them inks a pixel farther left of its place or right of
// its advance, and the reach is never more than the safe guess it replaces.
TEST(PlainGlyphs, NoGlyphInksPastTheReachItsFaceClaims) {
    const char* const texts[] = {"0.512x", "-123.45\u00B0", "100%", "12:34:56:07", "+7,5 s"};
    const qreal ratios[] = {1, 2};
    for (const uitest::Face& face : uitest::ReadingFaces()) {
        SCOPED_TRACE(face.what);
        ui::PlainGlyphs& glyphs = ui::PlainGlyphs::forFont(face.font);
        const int reach = glyphs.inkReach();
        EXPECT_LE(reach, QFontMetrics(face.font).averageCharWidth() + 2);
        for (const char* t : texts) {
            SCOPED_TRACE(t);
            QList<quint32> ids;
            QList<QPointF> at;
            std::vector<qreal> carets;
            if (!glyphs.putTogether(QString::fromUtf8(t), ids, at, &carets)) continue;
            for (qsizetype g = 0; g < ids.size(); ++g) {
                // The glyph alone where the text puts it.
                QGlyphRun run;
                run.setRawFont(glyphs.rawFont());
                run.setGlyphIndexes({ids[g]});
                run.setPositions({at[g]});
                const qreal advance = carets[size_t(g) + 1] - carets[size_t(g)];
                for (const qreal ratio : ratios)
                    for (int step = 0; step < 8; ++step) {
                        const qreal x = 40 + step / 8.0;
                        QImage image(QSize(int(carets.back()) + 80, int(glyphs.height()) + 40) * ratio,
                                     QImage::Format_ARGB32_Premultiplied);
                        image.setDevicePixelRatio(ratio);
                        image.fill(Qt::transparent);
                        {
                            QPainter p(&image);
                            p.setPen(Qt::white);
                            p.drawGlyphRun(QPointF(x, 20), run);
                        }
                        int left = image.width(), right = -1;
                        for (int y = 0; y < image.height(); ++y) {
                            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                            for (int c = 0; c < image.width(); ++c)
                                if (qAlpha(line[c]) != 0) {
                                    left = std::min(left, c);
                                    right = std::max(right, c);
                                }
                        }
                        if (right < 0) continue; // a space
                        const qreal place = x + at[g].x();
                        EXPECT_GE(left / ratio, place - reach)
                            << "glyph " << g << " inks left of its place, ratio " << ratio << ", at " << x;
                        EXPECT_LE((right + 1) / ratio, place + advance + reach)
                            << "glyph " << g << " inks right of its advance, ratio " << ratio << ", at " << x;
                    }
            }
        }
    }
}
