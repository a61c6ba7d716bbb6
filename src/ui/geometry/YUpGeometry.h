#pragma once
// The interface's layout numbers are written y-up (origin at the lower left,
// as the drawing code was designed); Qt counts y downwards from the top.
// These convert within a given height, so that a frame can be written with
// the numbers it was designed with and compared with them in tests.

#include <QPointF>
#include <QRectF>
#include <QTransform>

namespace ui {

// A y-up rectangle inside an area of the given height, as Qt's y-down
// rectangle (and back: the conversion is its own inverse).
QRectF FlipRect(const QRectF& rect, qreal height);
QPointF FlipPoint(const QPointF& point, qreal height);
inline QRectF FlipRect(qreal x, qreal y, qreal w, qreal h, qreal height) { return FlipRect(QRectF(x, y, w, h), height); }

// The painter transform under which y-up numbers land where they belong in
// a y-down device of the given height: translate by the height, scale y by -1.
QTransform YUpTransform(qreal height);

// Whether a painter's transform runs y upwards (a y-up context).
bool IsYUp(const QTransform& transform);

} // namespace ui
