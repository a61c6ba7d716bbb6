#include "ui/text/KeptTextDrawing.h"

#include "ui/text/PlainGlyphs.h"

#include <QPaintDevice>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace ui {

namespace {

// What the painter's own drawing does otherwise than on one plain line: line
// breaks, tabs expanded, length variants.
bool BreaksOrTabs(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == 0x9c || u == 0x2028 || u == 0x2029) return true;
    }
    return false;
}

} // namespace

bool KeptTextDrawing::sameAsLaidOut(const QPainter& p, const QRectF& rect, const QString& text,
                                    const QTextOption& option) const {
    if (!laidOut_ || rect != rect_ || text != text_ || option.alignment() != alignment_ ||
        option.wrapMode() != wrap_ || option.flags() != flags_ || option.textDirection() != direction_ ||
        p.font() != font_)
        return false;
    if (!shapedForDevice_) return true;
    const QPaintDevice* device = p.device();
    return device->logicalDpiX() == dpiX_ && device->logicalDpiY() == dpiY_ &&
           device->devicePixelRatio() == pixelRatio_;
}

void KeptTextDrawing::layOut(const QPainter& p, const QRectF& rect, const QString& text,
                             const QTextOption& option) {
    laidOut_ = true;
    text_ = text;
    font_ = p.font();
    rect_ = rect;
    alignment_ = option.alignment();
    wrap_ = option.wrapMode();
    flags_ = option.flags();
    direction_ = option.textDirection();
    runs_.clear();
    kept_ = false;
    plain_ = nullptr;
    shapedForDevice_ = false;
    const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, alignment_);
    if (text.isEmpty() || wrap_ != QTextOption::NoWrap || direction_ != Qt::LeftToRight ||
        (align & Qt::AlignJustify) || font_.underline() || font_.overline() || font_.strikeOut() ||
        BreaksOrTabs(text))
        return;
    qreal height = 0, width = 0, advance = 0;
    if (!plainRun(text)) {
        // The painter's own way: laid out flush left on an unbounded line,
        // then placed in the rectangle by the line's measures, which the
        // device's resolution and pixel ratio can change. A plain run's
        // glyphs and advances are its face's at any of them.
        const QPaintDevice* device = p.device();
        dpiX_ = device->logicalDpiX();
        dpiY_ = device->logicalDpiY();
        pixelRatio_ = device->devicePixelRatio();
        shapedForDevice_ = true;
        if (!layOutLine(text, option, height, width, advance)) return;
    } else {
        height = plain_->ascent() + plain_->descent();
        width = advance = plainWidth_;
    }
    qreal yoff = 0, xoff = 0;
    if (align & Qt::AlignBottom)
        yoff = rect.height() - height;
    else if (align & Qt::AlignVCenter)
        yoff = (rect.height() - height) / 2;
    if (align & Qt::AlignRight)
        xoff = rect.width() - width;
    else if (align & Qt::AlignHCenter)
        xoff = (rect.width() - width) / 2;
    clips_ = !rect.contains(QRectF(rect.x() + xoff, rect.y() + yoff, width, height));
    // The line itself is placed by its advance, trailing spaces and all.
    xoff = 0;
    if (align & Qt::AlignRight)
        xoff = rect.width() - advance;
    else if (align & Qt::AlignHCenter)
        xoff = (rect.width() - advance) / 2;
    // The painter's line starts where its own fixed point (64ths, cut toward
    // zero) puts it; the glyph run's places are taken exactly.
    origin_ = QPointF(std::trunc((rect.x() + xoff) * 64) / 64, std::trunc((rect.y() + yoff) * 64) / 64);
    kept_ = true;
}

bool KeptTextDrawing::plainRun(const QString& text) {
    // A face sized in points is measured at the painter's resolution, which
    // the kept measures do not tell apart; a trailing space is left out of
    // the painter's measure of the line.
    if (font_.pixelSize() <= 0 || flags_ != QTextOption::Flags() || text.back() == QChar(u' ') ||
        !PlainGlyphs::madeOfThem(text))
        return false;
    PlainGlyphs& g = PlainGlyphs::forFont(font_);
    const std::optional<qreal> width = g.putTogether(text, plainGlyphs_, plainPositions_);
    if (!width) return false;
    // The run points into the kept lists: the next reading is put together
    // in place, with nothing shared to copy and no list of runs made.
    plainRun_.setRawFont(g.rawFont());
    plainRun_.setRawData(plainGlyphs_.constData(), plainPositions_.constData(), int(plainGlyphs_.size()));
    plain_ = &g;
    plainWidth_ = *width;
    return true;
}

bool KeptTextDrawing::layOutLine(const QString& text, const QTextOption& option, qreal& height, qreal& width,
                                 qreal& advance) {
    QTextOption laid = option;
    laid.setAlignment(Qt::AlignLeft);
    laid.setTextDirection(Qt::LeftToRight);
    QTextLayout layout(text, font_);
    layout.setTextOption(laid);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return false;
    }
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    const bool oneLine = !layout.createLine().isValid();
    layout.endLayout();
    if (!oneLine) return false;
    height = line.ascent() + line.descent();
    width = line.naturalTextWidth();
    advance = line.horizontalAdvance();
    runs_ = layout.glyphRuns();
    return true;
}

void KeptTextDrawing::draw(QPainter& p, const QRectF& rect, const QString& text, const QTextOption& option) {
    if (!sameAsLaidOut(p, rect, text, option)) layOut(p, rect, text, option);
    if (!kept_) {
        p.drawText(rect, text, option);
        return;
    }
    if (p.pen().style() == Qt::NoPen) return;
    if (clips_) {
        p.save();
        p.setClipRect(rect, Qt::IntersectClip);
    }
    if (plain_)
        p.drawGlyphRun(origin_, plainRun_);
    else
        for (const QGlyphRun& run : runs_) p.drawGlyphRun(origin_, run);
    if (clips_) p.restore();
}

} // namespace ui
