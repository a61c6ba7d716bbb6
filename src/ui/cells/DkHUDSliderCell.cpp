/*
 * Draws linear sliders and turns mouse positions into values. drawWithFrame paints the track, then
 * the tick marks, then the knob. Horizontal parts normally go through skins held in a shared
 * cache, and vertical parts are drawn straight to the painter. knobSize is the common measure: the
 * knob's position, the tick marks and the value under the mouse are all worked out from it, so
 * they have to change together. A drag runs from startTracking through continueTracking to
 * stopTracking, with tracking_ and grabOffset_ carrying its state between the calls.
 */
#include "ui/cells/DkHUDSliderCell.h"

#include "ui/draw/Drawing.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr std::size_t kSliderSkinsKept = 64;

// Joins the points in the order given. Closing the path adds the edge from the last point back to
// the first, so callers don't repeat the first point.
QPainterPath Polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : points) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    path.closeSubpath();
    return path;
}
} // namespace

// One list serves all cells. It is built on the first call and lives until the program ends.
SkinCache<HorizSliderImage>& HorizSliderImage::cache() {
    static SkinCache<HorizSliderImage> list(kSliderSkinsKept);
    return list;
}

// Gathers everything that tells one skin from another. Neither the value nor the rectangle is in
// the key, so moving the knob needs no new skin, and a track skin painted at one width is also
// used for sliders of other widths.
HorizSliderImage& HorizSliderImage::imageForCell(const DkHUDSliderCell& cell) {
    HorizSliderState s;
    s.controlSize = static_cast<uint32_t>(cell.controlSize());
    s.isEnabled = cell.isEnabled();
    s.isHighlighted = cell.isHighlighted();
    s.focusRingType = cell.focusRingType();
    s.tickMarkPosition = static_cast<uint64_t>(cell.tickMarkPosition());
    s.numberOfTickMarks = cell.numberOfTickMarks();
    return cache().entryFor(s);
}

DkHUDSliderCell::DkHUDSliderCell() = default;

// NaN falls back to the minimum, since clamping would let it through. The bounds are put in order
// first because std::clamp is undefined when the lower one is greater: with min_ 10 and max_ 0, a
// value of 12 becomes 10. The range setters don't touch value_, so set the range before the value.
void DkHUDSliderCell::setDoubleValue(double v) {
    if (std::isnan(v)) v = min_;
    value_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
}

QRectF DkHUDSliderCell::barRectFlipped(const QRectF& bounds) const {
    // isNull means that both width and height are zero. A rectangle that is empty in one direction
    // only still goes on.
    if (bounds.isNull()) return {};
    return vertical_ ? bounds : Adjusted(bounds, 3, 0, -6, 0);
}

// The table holds horizontal sizes, and a vertical slider swaps width and height: a regular knob
// with tick marks is 19 by 23 lying down and 23 by 19 upright. The large knob is the same with or
// without tick marks.
QSizeF DkHUDSliderCell::knobSize() const {
    const bool ticks = ticks_ > 0;
    QSizeF s;
    switch (controlSize()) {
    case kMiniSize: s = ticks ? QSizeF(11, 11) : QSizeF(13, 11); break;
    case kSmallSize: s = ticks ? QSizeF(13, 15) : QSizeF(15, 15); break;
    case kLargeSize: s = QSizeF(25, 25); break;
    default: s = ticks ? QSizeF(19, 23) : QSizeF(21, 21); break;
    }
    return vertical_ ? s.transposed() : s;
}

// The knob travels over the length of the bounds less its own length, so it stays inside at both
// ends. For bounds 121 wide, a 21 wide knob and a value a quarter of the way up the range, x is
// 0.25 * 100 = 25 from the left.
QRectF DkHUDSliderCell::knobRectFlipped(const QRectF& bounds) const {
    const QSizeF k = knobSize();
    const double span = max_ - min_;
    // An empty range would divide by zero, so the knob rests at the minimum end.
    const double fraction = span != 0 ? (value_ - min_) / span : 0;
    if (vertical_) {
        // y grows downwards, so the fraction is turned over to put the maximum at the top.
        const qreal y = bounds.y() + (1 - fraction) * (bounds.height() - k.height());
        qreal x = bounds.x() + std::trunc((bounds.width() - k.width()) / 2);
        // With tick marks the knob is no longer centred but pushed to the side away from them,
        // which leaves the marks visible.
        if (ticks_ > 0) x = tickPosition_ == kTickMarkLeft ? bounds.right() - k.width() : bounds.x();
        return QRectF(x, y, k.width(), k.height());
    }
    const qreal x = bounds.x() + fraction * (bounds.width() - k.width());
    qreal y = bounds.y() + std::trunc((bounds.height() - k.height()) / 2);
    if (ticks_ > 0) y = tickPosition_ == kTickMarkAbove ? bounds.bottom() - k.height() : bounds.y();
    // Bounds lower than the knob would give a negative top: 16 high with a 21 high knob gives
    // trunc(-2.5) = -2, which is raised to 0.
    if (y < 0) y = 0;
    return QRectF(x, y, k.width(), k.height());
}

// The inverse of knobRectFlipped. Half the knob is taken off because the point stands for the
// knob's centre, and grabOffset_ because the press may have been beside that centre. With bounds
// 121 wide, a 21 wide knob and no offset, x = 60.5 gives (60.5 - 10.5) / 100 = 0.5. When the knob
// has no room to move, the answer is min_.
double DkHUDSliderCell::valueForPoint(const QPointF& point, const QRectF& bounds) const {
    const QSizeF k = knobSize();
    double fraction;
    if (vertical_) {
        const qreal room = bounds.height() - k.height();
        fraction = room > 0 ? 1 - (point.y() - grabOffset_ - bounds.y() - k.height() / 2) / room : 0;
    } else {
        const qreal room = bounds.width() - k.width();
        fraction = room > 0 ? (point.x() - grabOffset_ - bounds.x() - k.width() / 2) / room : 0;
    }
    // Points beyond either end hold the value at that end, so a drag may leave the bounds.
    fraction = std::clamp(fraction, 0.0, 1.0);
    return min_ + fraction * (max_ - min_);
}

bool DkHUDSliderCell::startTracking(const QPointF& point, const QRectF& bounds) {
    if (!isEnabled() || sliderType_ != 0 || !bounds.contains(point)) return false;
    const QRectF knob = knobRectFlipped(bounds);
    // The offset must be settled before valueForPoint reads it. A press on the bare track keeps it
    // at 0 and centres the knob on the point. A press 4 pixels right of the knob's centre stores
    // 4, which valueForPoint takes off again, so the value stays where it was.
    grabOffset_ = 0;
    if (knob.contains(point)) grabOffset_ = vertical_ ? point.y() - knob.center().y() : point.x() - knob.center().x();
    tracking_ = true;
    setHighlighted(true);
    setDoubleValue(valueForPoint(point, bounds));
    return true;
}

bool DkHUDSliderCell::continueTracking(const QPointF& point, const QRectF& bounds) {
    if (!tracking_) return false;
    setDoubleValue(valueForPoint(point, bounds));
    return true;
}

bool DkHUDSliderCell::stopTracking(const QPointF& point, const QRectF& bounds) {
    if (!tracking_) return false;
    // The last value is taken while grabOffset_ still holds. Clearing the offset first would make
    // the knob jump by that amount on release.
    setDoubleValue(valueForPoint(point, bounds));
    tracking_ = false;
    setHighlighted(false);
    grabOffset_ = 0;
    return true;
}

void DkHUDSliderCell::drawWithFrame(QPainter& p, const QRectF& bounds, const CellView&) {
    if (sliderType_ != 0) return;
    drawBarInside(p, barRectFlipped(bounds));
    if (ticks_ > 0) {
        // The platform's tick marks: short lines across from the knob's point.
        const platform::PlColorRef color = keyTheme()->sliderTrackColor();
        const QSizeF k = knobSize();
        for (int i = 0; i < ticks_; ++i) {
            // A single mark sits in the middle, which also avoids dividing by zero. Five marks get
            // 0, 0.25, 0.5, 0.75 and 1.
            const double f = ticks_ == 1 ? 0.5 : static_cast<double>(i) / (ticks_ - 1);
            QRectF mark;
            if (vertical_) {
                const qreal y = std::round(bounds.y() + k.height() / 2 + f * (bounds.height() - k.height())) + 0.5;
                mark = tickPosition_ == kTickMarkLeft ? QRectF(bounds.x(), y, 4, 1) : QRectF(bounds.right() - 4, y, 4, 1);
            } else {
                // The same sum that gives the knob's centre, so a mark lies under the knob at the
                // matching value. With bounds 119 wide, a 19 wide knob and the second of five
                // marks, it is round(9.5 + 25) = 35.
                const qreal x = std::round(bounds.x() + k.width() / 2 + f * (bounds.width() - k.width()));
                mark = tickPosition_ == kTickMarkAbove ? QRectF(x, bounds.y(), 1, 4) : QRectF(x, bounds.bottom() - 4, 1, 4);
            }
            FrameRect(p, mark, color, 1);
        }
    }
    drawKnob(p, knobRectFlipped(bounds));
}

void DkHUDSliderCell::drawBarInside(QPainter& p, const QRectF& rect) {
    if (sliderType_ != 0) return;
    if (vertical_) {
        drawVerticalBarInFrame(p, rect);
        return;
    }
    // Very small tracks bypass the cache and are painted directly.
    if (rect.width() < 20 || rect.height() < 10) {
        drawHorizontalBarInFrame(p, rect);
        return;
    }
    HorizSliderImage& entry = HorizSliderImage::imageForCell(*this);
    // The entry is filled in place. If painting yields no image the field stays empty, nothing is
    // drawn this time, and the next draw tries again.
    if (!entry.sliderTrackImg) {
        SkinPainting skin(8, 30, rect.size());
        if (QPainter* q = skin.painter())
            drawHorizontalBarInFrame(*q, QRectF(0, 0, std::floor(rect.width()), std::floor(rect.height())));
        entry.sliderTrackImg = skin.finish();
        HorizSliderImage::cache().notePainted();
    }
    if (entry.sliderTrackImg) entry.sliderTrackImg->drawCGImageInFrame(p, rect);
}

void DkHUDSliderCell::drawKnob(QPainter& p, const QRectF& knob) {
    if (sliderType_ != 0) return;
    if (vertical_) {
        drawVerticalKnobInFrame(p, knob);
        return;
    }
    // As with the track, tiny knobs are painted directly and leave no skin behind.
    if (knob.width() < 4 || knob.height() < 4) {
        drawHorizontalKnobInFrame(p, knob);
        return;
    }
    HorizSliderImage& entry = HorizSliderImage::imageForCell(*this);
    if (!entry.sliderKnobImg) {
        SkinPainting skin(8, 30, knob.size());
        if (QPainter* q = skin.painter())
            drawHorizontalKnobInFrame(*q, QRectF(0, 0, std::floor(knob.width()), std::floor(knob.height())));
        entry.sliderKnobImg = skin.finish();
        HorizSliderImage::cache().notePainted();
    }
    if (!entry.sliderKnobImg) return;
    const QImage& skin = entry.sliderKnobImg->cgImageRef();
    // Drawn flipped, the skin lands on the device pixel for pixel at the
    // knob's left rounded to a whole pixel, whatever the clip: where the
    // painter only moves by whole pixels, the skin with its rows turned over
    // once is blitted there instead, at a fraction of the cost of sampling it
    // through the flip. A left all but halfway between two pixels is left to
    // the flipped drawing: there the raster engine's sampling and its fill's
    // rounding part ways by the clip it draws through.
    const QTransform t = p.deviceTransform();
    // The knob's left edge in device pixels, since the rounding has to be judged there and not in
    // the painter's own coordinates.
    const qreal left = knob.x() + t.dx();
    // Transform types are ordered by complexity, so this accepts no transform or a plain shift.
    // The half-pixel test turns away a left of 35.5 but lets 35.3 through. The knob must also
    // match the skin's size exactly, because a blit cannot scale.
    const bool blits = t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) &&
                       std::fabs(left - std::floor(left) - 0.5) >= 1.0 / 256 &&
                       t.dy() == std::floor(t.dy()) && knob.y() == std::floor(knob.y()) &&
                       knob.width() == skin.width() && knob.height() == skin.height() &&
                       skin.devicePixelRatio() == 1 && skin.format() == QImage::Format_ARGB32_Premultiplied &&
                       p.opacity() == 1 && p.compositionMode() == QPainter::CompositionMode_SourceOver;
    if (!blits) {
        DrawCGImage(p, knob, skin);
        return;
    }
    // An image's cache key changes with its contents, so the turned copy is made again only when
    // the skin has been replaced.
    if (entry.sliderKnobRowsOf != skin.cacheKey()) {
        entry.sliderKnobRows = skin.mirrored(false, true);
        entry.sliderKnobRowsOf = skin.cacheKey();
    }
    // The painter adds its shift back, so it is taken off after rounding. With a knob at 25.3 and
    // a shift of 10, left is 35.3, which rounds to 35, and the image is drawn at 25.
    p.drawImage(QPointF(qRound(left) - t.dx(), knob.y()), entry.sliderKnobRows);
}

// With tick marks the track moves away from them to run behind the body of the knob. For a regular
// slider 23 high with marks above, y is 23 - 10 + 0.5 = 13.5. The half pixels centre the one pixel
// outline on whole pixels, which keeps it sharp.
QRectF DkHUDSliderCell::horizontalTrackRect(const QRectF& r) const {
    qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const bool ticks = ticks_ > 0, above = tickPosition_ == kTickMarkAbove;
    switch (controlSize()) {
    case kMiniSize:
        if (!ticks) return Adjusted(r, 0.5, h / 2 - 1.5, -1, -(h - 3));
        y += above ? h - 6 : 2;
        return QRectF(x + 0.5, y + 0.5, w - 1, 3);
    case kSmallSize:
        y = ticks ? y + (above ? h - 8 : 2) : y + (y + h) / 2 - 2.5;
        return QRectF(x + 0.5, y + 0.5, w - 1, 5);
    case kRegularSize:
        y = ticks ? y + (above ? h - 10 : 5) : y + (y + h) / 2 - 2.5;
        return QRectF(x + 2.5, y + 0.5, w - 5, 5);
    default: return r;
    }
}

// The upright counterpart, where the tick marks push the track sideways. A regular track starts
// 2.5 below the top and is 6 shorter than the rectangle, so it ends 3.5 above the bottom.
QRectF DkHUDSliderCell::verticalTrackRect(const QRectF& r) const {
    qreal x = r.x();
    const qreal y = r.y(), w = r.width(), h = r.height();
    const bool ticks = ticks_ > 0, left = tickPosition_ == kTickMarkLeft;
    switch (controlSize()) {
    case kMiniSize:
        x = ticks ? x + (left ? w - 6.5 : 2.5) : x + (w + x) / 2 - 2;
        return QRectF(x + 1, y + 0.5, 3, h - 1);
    case kSmallSize:
        x = ticks ? x + (left ? w - 8 : 3) : x + (w + x) / 2 - 2.5;
        return QRectF(x + 0.5, y + 0.5, 5, h - 1);
    case kRegularSize:
        x = ticks ? x + (left ? w - 9 : 4) : x + (w + x) / 2 - 2.5;
        return QRectF(x + 0.5, y + 2.5, 5, h - 6);
    default: return r;
    }
}

void DkHUDSliderCell::drawHorizontalBarInFrame(QPainter& p, const QRectF& rect) {
    DkTheme* theme = keyTheme();
    const QPainterPath path = RoundedRectPath(horizontalTrackRect(rect), 2, 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (isEnabled()) {
        const platform::PlColorRef fill = theme->sliderTrackColor();
        // The box passed along is 3 larger than the track on each side, since the shadow reaches
        // past the shape. The outline is stroked afterwards so that the fill doesn't cover its
        // inner half.
        DrawWithShadow(p, theme->sliderTrackShadow().get(), path.boundingRect().adjusted(-3, -3, 3, 3),
                       [&](QPainter& q) { FillPath(q, path, fill); });
        StrokePath(p, path, theme->darkStrokeColor(), 1);
    } else {
        FillPath(p, path, theme->disabledSliderTrackColor());
        StrokePath(p, path, theme->disabledStrokeColor(), 1);
    }
    p.restore();
}

void DkHUDSliderCell::drawVerticalBarInFrame(QPainter& p, const QRectF& rect) {
    DkTheme* theme = keyTheme();
    const QPainterPath path = RoundedRectPath(verticalTrackRect(rect), 2, 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    FillPath(p, path, theme->sliderTrackColor());
    StrokePath(p, path, theme->darkStrokeColor(), 1);
    p.restore();
}

// Places the visible shape inside the box from knobSize, leaving a margin for shadow and focus
// ring. A regular round knob is 15 by 15, set 3 in from each side of its 21 by 21 box. Changing a
// size in one table means changing the other.
QRectF DkHUDSliderCell::horizontalKnobRect(const QRectF& r) const {
    const bool ticks = ticks_ > 0, above = tickPosition_ == kTickMarkAbove;
    const qreal x = r.x(), y = r.y();
    switch (controlSize()) {
    case kMiniSize: return ticks ? QRectF(x + 1, y + 1, 9, 9) : QRectF(x + 2, y + 1, 9, 9);
    case kSmallSize: return ticks ? QRectF(x + 1, y + (above ? 1 : 0), 11, 13) : QRectF(x + 2, y + 2, 11, 11);
    case kRegularSize: return ticks ? QRectF(x + 2, y + (above ? 2 : 0), 15, 19) : QRectF(x + 3, y + 3, 15, 15);
    default: return r;
    }
}

// For regular size with tick marks the box is 23 by 19 and the shape 19 by 15. It starts at 3 when
// the marks are on the left and at 0 when they are on the right.
QRectF DkHUDSliderCell::verticalKnobRect(const QRectF& r) const {
    const bool ticks = ticks_ > 0, left = tickPosition_ == kTickMarkLeft;
    const qreal x = r.x(), y = r.y();
    switch (controlSize()) {
    case kMiniSize: return ticks ? QRectF(x, y + 1, 11, 9) : QRectF(x + 1, y + 1, 9, 9);
    case kSmallSize: return ticks ? QRectF(x + 1, y + 1, 13, 11) : QRectF(x + 2, y + 2, 11, 11);
    case kRegularSize: return ticks ? QRectF(left ? x + 3 : x, y + 2, 19, 15) : QRectF(x + 3, y + 3, 15, 15);
    default: return r;
    }
}

// Round without tick marks, otherwise a body with cut corners and a tip towards the marks. For a
// 15 by 19 shape at the origin with marks above, the tip is at (7.5, 1) and the shoulders at y =
// 7.5. With marks below, the shoulders are at y = 11.5 and the tip at (7.5, 19).
QPainterPath DkHUDSliderCell::horizontalKnobPath(const QRectF& k) const {
    const qreal x = k.x(), y = k.y(), w = k.width(), h = k.height();
    if (ticks_ == 0) {
        QPainterPath oval;
        oval.addEllipse(k);
        return oval;
    }
    if (tickPosition_ == kTickMarkAbove)
        return Polygon({{x + w / 2, y + 1}, {x + w, y + h / 2 - 2}, {x + w, y + h - 2}, {x + w - 2, y + h},
                        {x + 2, y + h}, {x, y + h - 2}, {x, y + h / 2 - 2}});
    return Polygon({{x + 2, y + 1}, {x + w - 2, y + 1}, {x + w, y + 3}, {x + w, y + h / 2 + 2}, {x + w / 2, y + h},
                    {x, y + h / 2 + 2}, {x, y + 3}});
}

// The pointed shape lying on its side. At 19 by 15 with marks on the left the tip is at (0, 7.5)
// and the shoulders at x = 7.5. On the other side they are at (19, 7.5) and x = 11.5.
QPainterPath DkHUDSliderCell::verticalKnobPath(const QRectF& k) const {
    const qreal x = k.x(), y = k.y(), w = k.width(), h = k.height();
    if (ticks_ == 0) {
        QPainterPath oval;
        oval.addEllipse(k);
        return oval;
    }
    if (tickPosition_ == kTickMarkLeft)
        return Polygon({{x, y + h / 2}, {x + w / 2 - 2, y}, {x + w - 2, y}, {x + w, y + 2}, {x + w, y + h - 2},
                        {x + w - 2, y + h}, {x + w / 2 - 2, y + h}});
    return Polygon({{x, y + 2}, {x + 2, y}, {x + w / 2 + 2, y}, {x + w, y + h / 2}, {x + w / 2 + 2, y + h},
                    {x + 2, y + h}, {x, y + h - 2}});
}

namespace {

// Fills the outer shape dark and lays the gradient over the inner one, so the rim left between
// them reads as the outline.
void FillKnob(QPainter& p, DkTheme* theme, const DkHUDSliderCell& cell, const QPainterPath& outer,
              const QPainterPath& inner, const QRectF* clip) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (cell.isEnabled()) {
        // The extra save keeps the clip to the dark shape and its ring. The gradient further down
        // is drawn without it.
        p.save();
        if (clip) p.setClipRect(*clip, Qt::IntersectClip);
        const bool ring = cell.isHighlighted() && (cell.focusRingType() == 0 || cell.focusRingType() == 2);
        const platform::PlColorRef dark = theme->darkStrokeColor();
        DrawWithShadow(p, ring ? theme->focusRing().get() : nullptr, outer.boundingRect().adjusted(-4, -4, 4, 4),
                       [&](QPainter& q) { FillPath(q, outer, dark); });
        p.restore();
    } else {
        FillPath(p, outer, theme->disabledStrokeColor());
    }
    // Disabled is asked first, so a cell that is both disabled and highlighted gets the disabled
    // gradient.
    const DkTheme::Gradient g = !cell.isEnabled()      ? theme->disabledKnobColor()
                                : cell.isHighlighted() ? theme->highlightKnobColor()
                                                       : theme->knobColor();
    if (g) g->drawInBezierPath(p, inner, 90);
    p.restore();
}

} // namespace

void DkHUDSliderCell::drawHorizontalKnobInFrame(QPainter& p, const QRectF& rect) {
    const QRectF k = horizontalKnobRect(rect);
    // The inner path is built afresh from a rectangle 1 smaller on each side, so its corners and
    // tip follow the same rules as the outer one. The clip holds the ring within the knob's
    // rectangle, which is also all the room a skin has.
    FillKnob(p, defaultTheme(), *this, horizontalKnobPath(k), horizontalKnobPath(k.adjusted(1, 1, -1, -1)), &rect);
}

void DkHUDSliderCell::drawVerticalKnobInFrame(QPainter& p, const QRectF& rect) {
    const QRectF k = verticalKnobRect(rect);
    // No clip here: the knob goes straight to the view, where the ring may spread past the
    // rectangle.
    FillKnob(p, keyTheme(), *this, verticalKnobPath(k), verticalKnobPath(k.adjusted(1, 1, -1, -1)), nullptr);
}

} // namespace ui
