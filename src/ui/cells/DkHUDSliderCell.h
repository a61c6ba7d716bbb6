#pragma once
// The cell of the linear sliders in the dark look: a thin rounded track and
// a round or pointed knob in the colours of its theme. Horizontal tracks and
// knobs are painted once per visual state into skins shared by every slider
// in that state; vertical sliders are painted directly; circular sliders
// draw nothing of their own. The value maths of dragging (value to knob
// position and back) lives here too, shared by the slider control and the
// table delegate.

#include "ui/cells/DkCell.h"
#include "ui/cells/SkinCache.h"

#include <cstdint>

namespace ui {

class DkHUDSliderCell;

struct HorizSliderState {
    uint32_t controlSize = 0;
    bool isEnabled = false;
    bool isHighlighted = false;
    int32_t focusRingType = 0;
    uint64_t tickMarkPosition = 0; // 0 below (right), 1 above (left)
    int32_t numberOfTickMarks = 0;
    bool operator==(const HorizSliderState&) const = default;
};

struct HorizSliderImage {
    HorizSliderState bstate;
    platform::PlRef<StretchImage> sliderTrackImg;
    platform::PlRef<StretchImage> sliderKnobImg;
    // The knob's skin with its rows in drawing order, made from the skin
    // (whose cache key it keeps) the first time it is blitted.
    QImage sliderKnobRows;
    qint64 sliderKnobRowsOf = 0;

    static HorizSliderImage& imageForCell(const DkHUDSliderCell& cell);
    static SkinCache<HorizSliderImage>& cache();
};

class DkHUDSliderCell : public DkCell {
public:
    enum TickMarkPosition : int { kTickMarkBelow = 0, kTickMarkAbove = 1, kTickMarkRight = 0, kTickMarkLeft = 1 };

    DkHUDSliderCell();

    double minValue() const { return min_; }
    double maxValue() const { return max_; }
    void setMinValue(double v) { min_ = v; }
    void setMaxValue(double v) { max_ = v; }
    double doubleValue() const { return value_; }
    // Kept within the range.
    void setDoubleValue(double v);
    int numberOfTickMarks() const { return ticks_; }
    void setNumberOfTickMarks(int n) { ticks_ = n < 0 ? 0 : n; }
    int tickMarkPosition() const { return tickPosition_; }
    void setTickMarkPosition(int position) { tickPosition_ = position; }
    int sliderType() const { return sliderType_; } // 0 linear, 1 circular
    void setSliderType(int type) { sliderType_ = type; }
    // A slider is vertical when its view is higher than wide.
    bool isVertical() const { return vertical_; }
    void setVertical(bool vertical) { vertical_ = vertical; }

    // The track rectangle in the view's bounds (zero without a view).
    QRectF barRectFlipped(const QRectF& bounds) const;
    // The knob's size for the control size and tick marks.
    QSizeF knobSize() const;
    // The knob rectangle for the current value in the bounds.
    QRectF knobRectFlipped(const QRectF& bounds) const;
    // The value a knob centred at the point would show.
    double valueForPoint(const QPointF& point, const QRectF& bounds) const;

    void drawWithFrame(QPainter& p, const QRectF& bounds, const CellView& view);
    void drawBarInside(QPainter& p, const QRectF& rect);
    void drawKnob(QPainter& p, const QRectF& knobRect);
    void drawHorizontalBarInFrame(QPainter& p, const QRectF& rect);
    void drawVerticalBarInFrame(QPainter& p, const QRectF& rect);
    void drawHorizontalKnobInFrame(QPainter& p, const QRectF& rect);
    void drawVerticalKnobInFrame(QPainter& p, const QRectF& rect);
    // The track and knob shapes the painters fill.
    QRectF horizontalTrackRect(const QRectF& rect) const;
    QRectF verticalTrackRect(const QRectF& rect) const;
    QRectF horizontalKnobRect(const QRectF& rect) const;
    QRectF verticalKnobRect(const QRectF& rect) const;
    QPainterPath horizontalKnobPath(const QRectF& knob) const;
    QPainterPath verticalKnobPath(const QRectF& knob) const;

    // Tracking: a press on the knob or the track highlights the knob and
    // moves it to the point; dragging follows the mouse; release ends the
    // drag and answers true (the value was set). The offset within the knob
    // at the press is kept, so that grabbing the knob does not jump it.
    bool startTracking(const QPointF& point, const QRectF& bounds) override;
    bool continueTracking(const QPointF& point, const QRectF& bounds) override;
    bool stopTracking(const QPointF& point, const QRectF& bounds) override;

private:
    double min_ = 0, max_ = 1, value_ = 0;
    int ticks_ = 0;
    int tickPosition_ = kTickMarkBelow;
    int sliderType_ = 0;
    bool vertical_ = false;
    qreal grabOffset_ = 0;
};

} // namespace ui
