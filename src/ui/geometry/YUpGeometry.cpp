#include "ui/geometry/YUpGeometry.h"

namespace ui {

QRectF FlipRect(const QRectF& rect, qreal height) {
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

QPointF FlipPoint(const QPointF& point, qreal height) {
    return QPointF(point.x(), height - point.y());
}

QTransform YUpTransform(qreal height) {
    return QTransform(1, 0, 0, -1, 0, height);
}

bool IsYUp(const QTransform& transform) {
    // The y unit vector's device image points up when the determinant of the
    // linear part is negative for an unrotated, unmirrored x axis.
    return transform.m11() * transform.m22() - transform.m12() * transform.m21() < 0;
}

} // namespace ui
