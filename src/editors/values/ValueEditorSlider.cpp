#include "editors/values/ValueEditorSlider.h"

#include "ui/draw/PaintedText.h"

#include "ui/draw/Drawing.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace editors {

void ValueEditorSliderCell::setHomeVal(int64_t home) {
    homeVal_ = home;
    if (home != -1) setNumberOfTickMarks(3);
}

QRectF ValueEditorSliderCell::baseTickMarkRect(int index, const QRectF& bounds) const {
    const int n = numberOfTickMarks();
    if (n <= 0 || index < 0 || index >= n) return {};
    const QSizeF k = knobSize();
    const double f = n == 1 ? 0.5 : static_cast<double>(index) / (n - 1);
    if (isVertical()) {
        const qreal y = std::round(bounds.y() + k.height() / 2 + f * (bounds.height() - k.height()));
        return tickMarkPosition() == kTickMarkLeft ? QRectF(bounds.x(), y, 4, 1) : QRectF(bounds.right() - 4, y, 4, 1);
    }
    const qreal x = std::round(bounds.x() + k.width() / 2 + f * (bounds.width() - k.width()));
    return tickMarkPosition() == kTickMarkAbove ? QRectF(x, bounds.y(), 1, 4) : QRectF(x, bounds.bottom() - 4, 1, 4);
}

QRectF ValueEditorSliderCell::rectOfTickMarkAtIndex(int index, const QRectF& bounds) const {
    if (homeVal_ == -1 || numberOfTickMarks() != 3) return baseTickMarkRect(index, bounds);
    if (index == 0 || index == 2) return {};
    const QRectF r0 = baseTickMarkRect(0, bounds), r2 = baseTickMarkRect(2, bounds);
    const float lo = static_cast<float>(minValue()), hi = static_cast<float>(maxValue());
    const float home = static_cast<float>(homeVal_);
    if (lo >= home || lo >= hi) return r0;
    if (home >= hi) return r2;
    const float t = (home - lo) / (hi - lo);
    QRectF r = r0;
    if (isVertical())
        r.moveTop(std::trunc(t * (r2.y() - r0.y()) + r0.y() + 0.5));
    else
        r.moveLeft(std::trunc(t * (r2.x() - r0.x()) + r0.x() + 0.5));
    return r;
}

double ValueEditorSliderCell::closestTickMarkValueToValue(double value) const {
    if (homeVal_ == 32767 && value > 32267 && value < 33267) return 32767;
    return value;
}

QSizeF ValueEditorSliderCell::customTitleSize() const {
    if (!customTitle_) return {};
    QFont font = customTitle_->font;
    if (customTitle_->letterSpacingPercent != 100)
        font.setLetterSpacing(QFont::PercentageSpacing, customTitle_->letterSpacingPercent);
    const QFontMetricsF m(font);
    return QSizeF(m.horizontalAdvance(customTitle_->text), m.height());
}

QRectF ValueEditorSliderCell::customTitleRect(const QRectF& b, const QSizeF& s, const QRectF& cellFrame) const {
    if (!customTitle_) return {};
    const qreal w = std::min(b.width(), s.width());
    const qreal x = customTitleX_ != 0 ? static_cast<qreal>(customTitleX_) : b.x() + b.width() * 0.5 - w * 0.5;
    qreal y, h;
    if (customTitleY_ != 0) {
        y = static_cast<qreal>(customTitleY_);
        h = cellFrame.height();
    } else {
        h = std::min(b.height(), s.height());
        // Near the bottom of the bounds, kept inside them: a formula reading
        // or an in/out frame shown under the slider is never cut off.
        y = std::max(b.y(), std::min(b.y() + b.height() - 10, b.bottom() - h));
    }
    return QRectF(x, y, w, h);
}

void ValueEditorSliderCell::drawTrackAndKnob(QPainter& p, const QRectF& bounds) {
    drawBarInside(p, barRectFlipped(bounds));
    for (int i = 0; i < numberOfTickMarks(); ++i) {
        const QRectF mark = rectOfTickMarkAtIndex(i, bounds);
        if (!mark.isEmpty()) ui::FrameRect(p, mark, keyTheme()->sliderTrackColor(), 1);
    }
    drawKnob(p, knobRectFlipped(bounds));
}

void ValueEditorSliderCell::drawWithFrame(QPainter& p, const QRectF& bounds, const ui::CellView&) {
    if (!titleOnly_) drawTrackAndKnob(p, bounds);
    if (!customTitle_) return;
    const QRectF r = customTitleRect(bounds, customTitleSize(), bounds);
    QFont font = customTitle_->font;
    if (customTitle_->letterSpacingPercent != 100)
        font.setLetterSpacing(QFont::PercentageSpacing, customTitle_->letterSpacingPercent);
    p.save();
    p.setFont(font);
    p.setPen(customTitle_->color);
    QString text = customTitle_->text;
    if (customTitle_->elideMiddle) text = QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, r.width());
    QTextOption option(customTitle_->alignment | Qt::AlignVCenter);
    option.setWrapMode(customTitle_->wrapsCharacters ? QTextOption::WrapAnywhere : QTextOption::NoWrap);
    p.drawText(r, text, option);
    if (ui::PaintedTextRecording()) {
        const int flags = int(customTitle_->alignment | Qt::AlignVCenter);
        ui::NotePaintedText(p, r, flags, text, r, QColor());
    }
    p.restore();
}

ValueEditorSlider::ValueEditorSlider(QWidget* parent) : ui::DkCellControl(parent) {}

void ValueEditorSlider::setSliderEnabled(bool enabled) {
    if (cell_.isEnabled() == enabled) return;
    cell_.setEnabled(enabled);
    update();
}

void ValueEditorSlider::drawCell(QPainter& p, const QRectF& frame) {
    drawnKnob_ = knobPixels(frame);
    cell_.drawWithFrame(p, frame, cellView());
}

QRect ValueEditorSlider::knobPixels(const QRectF& frame) const {
    const qreal scale = devicePixelRatioF();
    const QRectF k = cell_.knobRectFlipped(frame);
    return QRect(qRound(k.x() * scale), qRound(k.y() * scale), qRound(k.width() * scale),
                 qRound(k.height() * scale));
}

void ValueEditorSlider::setDoubleValue(double v) {
    cell_.setDoubleValue(v);
    if (!drawnKnob_ || knobPixels(QRectF(rect())) != *drawnKnob_) update();
}

QSizeF ValueEditorSlider::naturalSize() const {
    return QSizeF(100, cell_.knobSize().height());
}

void ValueEditorSlider::track(double before) {
    const double snapped = cell_.closestTickMarkValueToValue(cell_.doubleValue());
    if (snapped != cell_.doubleValue()) cell_.setDoubleValue(snapped);
    if (cell_.doubleValue() != before) {
        update();
        if (onValueChanged) onValueChanged(cell_.doubleValue());
    }
}

void ValueEditorSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (!cell_.isEnabled()) {
        // The press is swallowed whole: the slider never moves.
        if (onDisabledPress) onDisabledPress();
        return;
    }
    const double before = cell_.doubleValue();
    tracking_ = cell_.startTracking(event->position(), QRectF(rect()));
    if (tracking_) track(before);
}

void ValueEditorSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!tracking_) return;
    const double before = cell_.doubleValue();
    if (cell_.continueTracking(event->position(), QRectF(rect()))) track(before);
}

void ValueEditorSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !tracking_) return;
    tracking_ = false;
    const double before = cell_.doubleValue();
    cell_.stopTracking(event->position(), QRectF(rect()));
    update();
    track(before);
}

} // namespace editors
