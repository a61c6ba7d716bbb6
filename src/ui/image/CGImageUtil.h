#pragma once
// Free image functions: SVG resources into bitmaps, nine-piece borders cut
// from a skin and stretched around a rectangle, fitting and centring
// rectangles, drawing a bitmap upright into a flipped context, and a
// diagnostic dump of a painter. Bitmaps are QImages; drawing contexts are
// painters, read in the coordinates their transform gives (see Drawing.h).

#include "platform/color/PlColor.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <string>

namespace ui {

// The nine pieces, in order: top-left and top-right corners, top edge;
// lower-left and lower-right parts, lower edge; left edge, right edge, centre.
using NinePartFrags = std::array<QImage, 9>;

// Cut with corner size (cw, ch) in the picture's own pixels, y down; the
// stretchable column is x = cw and the stretchable row y = ch.
NinePartFrags createNinePartImageFrags(const QImage& image, QPointF corner);
// Lays the pieces over the rectangle in context coordinates (y up); a flip
// height other than 0 mirrors the context over that height while drawing.
void drawImageFragsAsBorderInRect(QSizeF imageSize, const NinePartFrags& frags, QRectF rect, QPointF corner,
                                  QPainter& context, int flipHeight);
// Cuts and draws in one call, at the context's origin with the rectangle's size.
void drawImageAsBorderInRect(const QImage& image, QRectF rect, QPointF corner, QPainter& context, int flipHeight);

QSizeF cgImageGetSize(const QImage& image);

// The size scaled with its proportions to fill the box in one direction,
// centred, with its origin rounded down and its far edges rounded up.
QRectF getCenteredRect(QSizeF size, QRectF box);
QRectF nsImageGetCenteredRect(const QImage& image, QRectF box);
// The given size, or the picture's own when the width is 0.
QRectF cgImageGetCenteredRect(const QImage& image, QSizeF size, QRectF box);
QRectF cgCenteredRect(QSizeF size, QRectF box);
// The same without any rounding.
QRectF getCenteredRectFloat(QSizeF size, QRectF box);
// The size unscaled, centred (across only when it is narrower), origin truncated.
QRectF getCenteredRectNoScaling(QSizeF size, QRectF box);
QRectF cgCenteredRectNoScaling(QSizeF size, QRectF box);

// Draws the picture upright into a flipped context over the rectangle.
void cgContextDrawImageFlipped(QPainter& context, QRectF rect, const QImage& image);

// Logs the painter's state (transform, clip, composition, path point);
// without a painter it logs that there is none.
std::string DumpCGContext(const QPainter* context);

// The bundle's "<name>.svg" drawn at the size with every shape in the colour;
// a null picture when the resource is missing or refused.
QImage cgImageWithSVGResourceNamed(const std::string& name, const platform::PlColorRef& color, QSize size);

} // namespace ui
