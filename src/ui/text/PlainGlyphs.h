#pragma once
// One font's glyphs for the characters numbers, times and readings are
// written with. A playing show gives its fields and slider readings a new
// value on nearly every tick, and shaping each one to measure or draw it
// cost more than the rest of the update. Each of these characters is laid
// out once by itself, and each pair of them once, when it is first met: a
// text made of them is its glyphs side by side where no pair of it shapes
// otherwise (a kerned or joined pair is left to the full layout). Every
// advance is a whole number of 64ths of a point, so the sums are exact.

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QStringView>
#include <QTextLayout>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ui {

// A one-line text laid out as a line edit lays it out (trailing spaces
// included), which is how the glyphs below are measured.
void LayOutLine(QTextLayout& layout, const QFont& font, const QString& text, Qt::LayoutDirection direction);

class PlainGlyphs {
public:
    static constexpr char16_t kChars[] = u"0123456789.,-+:% xs\u00B0";
    static constexpr int kCount = int(sizeof(kChars) / sizeof(kChars[0])) - 1;

    // The font's measures, taken once for the life of the program (main
    // thread only; kept past the end of main, as the font engines they hold
    // are, and never dropped: a field holds on to its font's).
    static PlainGlyphs& forFont(const QFont& font);
    // Whether a text is made only of these characters: asked first, it
    // spares any other text the look-up of its font's measures.
    static bool madeOfThem(QStringView text);

    // The character's place in kChars when it and its pair with the one
    // before it (-1: none) are drawn side by side, or -1.
    int placeOf(char16_t c, int before);
    // The width of a text made only of these characters with no pair drawn
    // otherwise, as the font's own measure gives it; nothing for any other.
    std::optional<qreal> widthOf(QStringView text);
    // Such a text's glyphs and their places on the line (x from 0, on the
    // baseline), and where the caret before each character stands (the last
    // one the width) when asked; its width, or nothing for any other text.
    std::optional<qreal> putTogether(QStringView text, QList<quint32>& glyphs, QList<QPointF>& positions,
                                     std::vector<qreal>* carets = nullptr);

    const QFont& font() const { return font_; }
    const QRawFont& rawFont() const { return raw_; }
    quint32 glyph(int k) const { return glyph_[size_t(k)]; }
    qreal advance(int k) const { return advance_[size_t(k)]; }
    // The line the characters are laid out on: its ascent and descent, and
    // the baseline their glyphs stand on.
    qreal ascent() const { return ascent_; }
    qreal descent() const { return descent_; }
    qreal baseline() const { return baseline_; }
    // The font's own line height (its metrics', not the line's).
    qreal height() const { return height_; }
    // How far a glyph's ink reaches past its place and its advance, in whole
    // points, as measured from its drawing (what the repaint of a few
    // changed characters is widened by); never more than a character's
    // average width and two.
    int inkReach() const { return inkReach_; }

private:
    explicit PlainGlyphs(const QFont& font);
    bool pairSideBySide(int a, int b);
    void measureInkReach(int fallback);

    QFont font_;
    QRawFont raw_;
    qreal ascent_ = 0;
    qreal descent_ = 0;
    qreal baseline_ = 0;
    qreal height_ = 0;
    int inkReach_ = 0;
    // Latin-1 character → its place in kChars, or -1.
    std::array<int8_t, 256> index_{};
    std::array<quint32, kCount> glyph_{};
    std::array<qreal, kCount> advance_{};
    std::array<bool, kCount> usable_{};
    // 0 not yet laid out, 1 the pair is its glyphs side by side, -1 not.
    std::array<std::array<int8_t, kCount>, kCount> pair_{};
};

} // namespace ui
