#include "ui/draw/PlShadow.h"

#include "ui/draw/Drawing.h"

#include <QPaintDevice>

#include <cmath>

namespace ui {

platform::PlRef<PlShadow> PlShadow::make(platform::PlColorRef color, qreal blurRadius, QSizeF offset) {
    return platform::PlRef<PlShadow>(new PlShadow(std::move(color), blurRadius, offset));
}

platform::PlRef<PlShadow> PlShadow::mirrored() const {
    return make(color_, blur_, QSizeF(offset_.width(), -offset_.height()));
}

void DrawWithShadow(QPainter& painter, const PlShadow* shadow, const QRectF& bounds,
                    const std::function<void(QPainter&)>& draw) {
    const QColor colour = shadow ? ToQColor(shadow->shadowColor()) : QColor(Qt::transparent);
    QPaintDevice* device = painter.device();
    if (!shadow || colour.alpha() == 0 || !device) {
        draw(painter);
        return;
    }
    const QSizeF offset = shadow->shadowOffset();
    const qreal margin = 2 * shadow->shadowBlurRadius() + std::max(std::fabs(offset.width()), std::fabs(offset.height())) + 2;
    const QRect area = painter.worldTransform().mapRect(bounds).adjusted(-margin, -margin, margin, margin).toAlignedRect() &
                       QRect(0, 0, device->width(), device->height());
    if (area.isEmpty()) return;
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHints(painter.renderHints());
        lp.setWorldTransform(painter.worldTransform() * QTransform::fromTranslate(-area.x(), -area.y()));
        draw(lp);
    }
    QImage cast(layer.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < layer.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(cast.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            const int a = qAlpha(in[x]) * colour.alpha() / 255;
            out[x] = qRgba(colour.red() * a / 255, colour.green() * a / 255, colour.blue() * a / 255, a);
        }
    }
    BlurAlpha(cast, shadow->shadowBlurRadius());
    painter.save();
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Screen terms: a negative y offset is down on the device.
    painter.drawImage(QPointF(area.x() + offset.width(), area.y() - offset.height()), cast);
    painter.drawImage(area.topLeft(), layer);
    painter.restore();
}

} // namespace ui
