#include "ui/cells/TriggerCell.h"

#include "ui/draw/Drawing.h"
#include "ui/draw/PaintedText.h"
#include "ui/image/ImageUtilCategory.h"
#include "ui/theme/DkThemePexa.h"

#include <QFontMetricsF>

namespace ui {

namespace {
bool sHighlightingButton = false;
}

TriggerCell::TriggerCell() {
    doInit();
}

void TriggerCell::setHighlightingButton(bool on) {
    sHighlightingButton = on;
}

bool TriggerCell::highlightingButton() {
    return sHighlightingButton;
}

bool TriggerCell::isMouseOverUpdateButton(const QRectF& r, const QPointF& point) {
    const qreal right = r.x() + r.width();
    return point.x() >= right - 20 && point.x() <= right;
}

const QImage& TriggerCell::gearWithDownArrow() {
    static const QImage gear = ImageUtilCategory::imageNamed("GearWithDownArrow");
    return gear;
}

void TriggerCell::doInit() {
    centred_ = true;
    setAlignment(0);
}

QRectF TriggerCell::buttonRectForBounds(const QRectF& b) const {
    const qreal w = controlSize() == kMiniSize ? 14 : controlSize() == kSmallSize ? 17 : 20;
    return QRectF(b.x() + b.width() - w, b.y(), w, b.height());
}

QRectF TriggerCell::titleRectForBounds(const QRectF& b) const {
    QRectF r = b.adjusted(2, 0, -2, 0); // the text cell's own inset
    const qreal end = buttonRectForBounds(b).x();
    if (r.right() > end) r.setRight(end);
    return r;
}

void TriggerCell::drawWithFrame(QPainter& p, const QRectF& frame, const CellView& view) {
    drawInteriorWithFrame(p, adjustedFrame(frame), view);
}

void TriggerCell::drawInteriorWithFrame(QPainter& p, const QRectF& frame, const CellView&) {
    const QRectF r = titleRectForBounds(frame);
    if (!title().isEmpty() && r.width() > 0) {
        const QFontMetricsF m(font());
        const qreal y = centred_ ? r.y() + (r.height() - m.height()) / 2 : r.y();
        DkTheme* theme = keyTheme();
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        const QRectF line(r.x(), y, r.width(), m.height());
        const QString shown = m.elidedText(title(), Qt::ElideRight, r.width());
        const QColor colour = ToQColor(isEnabled() ? theme->textColor() : theme->disabledTextColor());
        DrawTextUpright(p, line, shown, font(), colour);
        if (PaintedTextRecording()) {
            p.setFont(font());
            p.setPen(colour);
            NotePaintedText(p, line, Qt::AlignLeft | Qt::AlignTop, shown, r, background_);
        }
        p.restore();
    }
    drawArrowsInRect(p, frame);
}

QRectF TriggerCell::drawArrowsInRect(QPainter& p, const QRectF& rect) {
    if (!isHighlighted()) return {};
    const QImage& gear = gearWithDownArrow();
    if (gear.isNull()) return {};
    const QRectF at(rect.x() + rect.width() - 20, rect.y(), gear.width(), gear.height());
    p.save();
    p.setCompositionMode(QtCompositionMode(kCompositeSourceAtop));
    p.setOpacity(p.opacity() * (sHighlightingButton ? 1.0 : 0.5));
    p.drawImage(at, gear);
    p.restore();
    return at;
}

QRectF TriggerCell::editWithFrame(const QRectF& frame) const {
    return drawingRectForBounds(adjustedFrame(frame));
}

} // namespace ui
