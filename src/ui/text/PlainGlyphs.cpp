/*
 * Measures the glyphs of a small fixed character set once per font, so that a changing number can
 * be drawn without being shaped again. The constructor lays out single characters and keeps those
 * that behave simply. Neighbouring characters are checked as pairs when first met, and the answer
 * is remembered. Assembling a text then only adds up advances, and it gives no result as soon as
 * one character or pair fails, so the caller has to lay that text out itself.
 */
#include "ui/text/PlainGlyphs.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include <memory>
#include <string>
#include <vector>

namespace ui {

// Trailing spaces count towards the natural width here. Caching keeps the shaped glyphs past
// endLayout(), so callers can read runs and carets without shaping the text again. A single line
// is created, which callers fetch with lineAt(0).
void LayOutLine(QTextLayout& layout, const QFont& font, const QString& text, Qt::LayoutDirection direction) {
    layout.setFont(font);
    layout.setText(text);
    QTextOption option = layout.textOption();
    option.setTextDirection(direction);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

// Entries are never removed, and each sits behind its own pointer, so a returned reference stays
// valid while the vector grows. Users such as KeptTextDrawing hold its address between drawings.
PlainGlyphs& PlainGlyphs::forFont(const QFont& font) {
    static auto* measured = new std::vector<std::unique_ptr<PlainGlyphs>>;
    for (const auto& g : *measured)
        if (g->font_ == font) return *g;
    measured->push_back(std::unique_ptr<PlainGlyphs>(new PlainGlyphs(font)));
    return *measured->back();
}

// Checks membership in the set only, and an empty text passes. putTogether() can still refuse a
// text accepted here when the font fails a character or a pair.
bool PlainGlyphs::madeOfThem(QStringView text) {
    for (const QChar c : text)
        if (std::char_traits<char16_t>::find(kChars, kCount, c.unicode()) == nullptr) return false;
    return true;
}

PlainGlyphs::PlainGlyphs(const QFont& font) : font_(font) {
    index_.fill(-1);
    const QFontMetricsF metrics(font);
    height_ = metrics.height();
    QTextLayout layout;
    bool measured = false;
    for (int k = 0; k < kCount; ++k) {
        // Entered before the checks below, so a rejected character still has a place here; usable_
        // decides whether it may be used. The cast requires places to fit in a signed byte.
        index_[kChars[k]] = int8_t(k);
        const QString one{QChar(kChars[k])};
        LayOutLine(layout, font, one, Qt::LeftToRight);
        const QTextLine line = layout.lineAt(0);
        const QList<QGlyphRun> runs = layout.glyphRuns();
        // Glyph index 0 is the font's missing-glyph box, so it counts as unusable.
        if (!line.isValid() || runs.size() != 1 || runs[0].glyphIndexes().size() != 1 ||
            runs[0].glyphIndexes()[0] == 0)
            continue;
        const QGlyphRun& run = runs[0];
        const QPointF at = run.positions()[0];
        // All from one face: a character the font lacks comes from another,
        // on a line of other measures.
        if (!measured) {
            // The first character that shapes to one real glyph sets the face, ascent, descent and
            // baseline that the later ones must match.
            raw_ = run.rawFont();
            ascent_ = line.ascent();
            descent_ = line.descent();
            baseline_ = at.y();
            measured = true;
        } else if (run.rawFont() != raw_ || line.ascent() != ascent_ || line.descent() != descent_ ||
                   at.y() != baseline_) {
            continue;
        }
        const qreal width = line.naturalTextWidth();
        // Summing advances is only right if the glyph starts at zero and the caret after it, the
        // natural width and the font metrics all agree exactly.
        if (at.x() != 0 || line.cursorToX(1) != width || metrics.horizontalAdvance(one) != width) continue;
        glyph_[size_t(k)] = run.glyphIndexes()[0];
        advance_[size_t(k)] = width;
        usable_[size_t(k)] = true;
    }
    measureInkReach(QFontMetrics(font).averageCharWidth() + 2);
}

void PlainGlyphs::measureInkReach(int fallback) {
    // Each glyph drawn as the raster engine draws text, at a few places
    // between whole points (its glyphs are kept per place): how far its ink
    // reaches left of its place and right of its advance. One point more
    // for a device that smooths text otherwise.
    qreal widest = 0;
    for (int k = 0; k < kCount; ++k)
        if (usable_[size_t(k)]) widest = std::max(widest, advance_[size_t(k)]);
    const int margin = int(std::ceil(height_)) + 8;
    QImage canvas(int(std::ceil(widest)) + 2 * margin, int(std::ceil(ascent_ + descent_)) + 2 * margin,
                  QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) {
        inkReach_ = fallback;
        return;
    }
    qreal reach = 0;
    bool measured = false;
    for (int k = 0; k < kCount; ++k) {
        if (!usable_[size_t(k)]) continue;
        const quint32 g = glyph_[size_t(k)];
        const QPointF at(0, baseline_);
        QGlyphRun run;
        run.setRawFont(raw_);
        // The run points at the locals g and at without copying them, so it must not outlive this
        // pass of the loop.
        run.setRawData(&g, &at, 1);
        for (int step = 0; step < 4; ++step) {
            const qreal x = margin + step / 4.0;
            canvas.fill(Qt::transparent);
            {
                // The painter's scope ends before the pixels are read below.
                QPainter q(&canvas);
                q.setPen(Qt::white);
                q.drawGlyphRun(QPointF(x, margin), run);
            }
            int left = canvas.width(), right = -1;
            for (int y = 0; y < canvas.height(); ++y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
                for (int c = 0; c < canvas.width(); ++c)
                    if (qAlpha(line[c]) != 0) {
                        left = std::min(left, c);
                        right = std::max(right, c);
                    }
            }
            // A glyph without ink, such as a space, adds nothing to the reach.
            if (right < 0) continue;
            // Ink in the outermost columns may have been cut off: no measure.
            if (left == 0 || right == canvas.width() - 1) {
                inkReach_ = fallback;
                return;
            }
            measured = true;
            // With x at 24.5, an advance of 7 and ink in columns 23 to 32, the left reach is 1.5
            // and the right is 33 - 31.5 = 1.5. That rounds up to 2, plus one gives 3, unless the
            // fallback is smaller.
            reach = std::max({reach, x - left, right + 1 - (x + advance_[size_t(k)])});
        }
    }
    inkReach_ = measured ? std::min(fallback, int(std::ceil(reach)) + 1) : fallback;
}

// Takes places in kChars, not characters, and the order matters. In pair_, 0 means not yet tried,
// 1 plain and -1 not plain, so each ordered pair is shaped at most once per font.
bool PlainGlyphs::pairSideBySide(int a, int b) {
    int8_t& known = pair_[size_t(a)][size_t(b)];
    if (known == 0) {
        const QChar chars[2] = {QChar(kChars[a]), QChar(kChars[b])};
        QTextLayout layout;
        LayOutLine(layout, font_, QString(chars, 2), Qt::LeftToRight);
        const QTextLine line = layout.lineAt(0);
        const QList<QGlyphRun> runs = layout.glyphRuns();
        bool plain = line.isValid() && runs.size() == 1 && runs[0].rawFont() == raw_;
        if (plain) {
            const QList<quint32> glyphs = runs[0].glyphIndexes();
            const QList<QPointF> at = runs[0].positions();
            // Kerning or a ligature fails this. With advances 7 and 4, the second glyph must stand
            // at exactly 7 and the line be 11 wide; a second glyph pulled in to 6.5 is refused.
            plain = glyphs.size() == 2 && at.size() == 2 && glyphs[0] == glyph(a) && glyphs[1] == glyph(b) &&
                    at[0] == QPointF(0, baseline_) && at[1] == QPointF(advance(a), baseline_) &&
                    line.cursorToX(1) == advance(a) && line.naturalTextWidth() == advance(a) + advance(b) &&
                    line.ascent() == ascent_ && line.descent() == descent_;
        }
        known = plain ? 1 : -1;
    }
    return known > 0;
}

// Pass -1 as before for the first character, which skips the pair check.
int PlainGlyphs::placeOf(char16_t c, int before) {
    const int k = c < index_.size() ? index_[c] : -1;
    if (k < 0 || !usable_[size_t(k)] || (before >= 0 && !pairSideBySide(before, k))) return -1;
    return k;
}

std::optional<qreal> PlainGlyphs::widthOf(QStringView text) {
    qreal width = 0;
    int before = -1;
    for (const QChar c : text) {
        const int k = placeOf(c.unicode(), before);
        if (k < 0) return std::nullopt;
        width += advance(k);
        before = k;
    }
    return width;
}

// For "12" with advances of 7, the positions are 0 and 7, the carets 0, 7 and 14, and the result
// 14. An empty text gives width 0 and a single caret at 0. After a nullopt the lists are already
// resized and partly overwritten, so their contents must not be used.
std::optional<qreal> PlainGlyphs::putTogether(QStringView text, QList<quint32>& glyphs,
                                              QList<QPointF>& positions, std::vector<qreal>* carets) {
    const qsizetype n = text.size();
    glyphs.resize(n);
    positions.resize(n);
    if (carets) carets->resize(size_t(n) + 1);
    qreal x = 0;
    int before = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const int k = placeOf(text[i].unicode(), before);
        if (k < 0) return std::nullopt;
        glyphs[i] = glyph(k);
        positions[i] = QPointF(x, baseline_);
        if (carets) (*carets)[size_t(i)] = x;
        x += advance(k);
        before = k;
    }
    if (carets) carets->back() = x;
    return x;
}

} // namespace ui
