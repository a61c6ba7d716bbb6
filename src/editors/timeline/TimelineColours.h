#pragma once

// What the ruler and the time slider draw alike.

#include <QColor>
#include <algorithm>
#include <QPainter>
#include <QRectF>

// Time outside the current sequence: light grey at alpha 0.4.
inline QColor TimelineOutOfSequenceColour() { return QColor(217, 217, 217, 102); }

// Shades the stretches before the sequence's start pixel and after its end
// pixel, always leaving at least 15 pixels of the sequence unshaded.
inline void DrawOutOfSequenceShading(QPainter& p, const QRectF& bounds, double startPix, double endPix,
                                     double width) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    const QColor shade = TimelineOutOfSequenceColour();
    if (startPix > 0) {
        const double w = std::min({bounds.width(), startPix, endPix - 15});
        if (w > 0) p.fillRect(QRectF(bounds.left(), bounds.top(), w, bounds.height()), shade);
    }
    if (endPix < width) {
        const double from = std::max({0.0, endPix, startPix + 15});
        if (from < bounds.right()) p.fillRect(QRectF(from, bounds.top(), bounds.right() - from, bounds.height()), shade);
    }
    p.restore();
}
