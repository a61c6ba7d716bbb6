#pragma once
// How the interface's drawing code meets QPainter. The drawing code was
// designed for contexts whose y runs upward (a painter with ui::YUpTransform)
// or downward (Qt's own, a "flipped" view); it keeps its numbers, and these
// helpers give each primitive the meaning it had there:
// - a bitmap is drawn with its first row at the rectangle's greatest y, so it
//   stands upright in a y-up context and upside down in a flipped one
//   (DrawCGImage), unless the caller draws it flipped on purpose;
// - text always stands upright (DrawTextUpright);
// - shadows are offset in screen terms, a negative y meaning down on the
//   device, whatever the painter's transform;
// - the compositing operations are numbered as the drawing code numbers
//   them; plus-darker, which Qt lacks, is our own pixel routine.

#include "platform/color/PlColor.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <functional>

namespace ui {

// The drawing code's compositing operations.
enum CompositingOperation : int {
    kCompositeClear = 0,
    kCompositeCopy = 1,
    kCompositeSourceOver = 2,
    kCompositeSourceIn = 3,
    kCompositeSourceOut = 4,
    kCompositeSourceAtop = 5,
    kCompositeDestinationOver = 6,
    kCompositeDestinationIn = 7,
    kCompositeDestinationOut = 8,
    kCompositeDestinationAtop = 9,
    kCompositeXOR = 10,
    kCompositePlusDarker = 11,
    kCompositeHighlight = 12,
    kCompositePlusLighter = 13,
};
// Qt's mode for an operation (source-over for plus-darker, which is drawn apart).
QPainter::CompositionMode QtCompositionMode(int operation);

// The colour a painter paints for a colour object: its system colour
// object's components (a null colour paints nothing).
QColor ToQColor(const platform::PlColorRef& color);
QColor ToQColor(const platform::CGColorRef& color);

// Sets the painter's brush (fill) or pen colour (stroke), keeping the pen's width.
void SetFill(QPainter& painter, const platform::PlColorRef& color);
void SetStroke(QPainter& painter, const platform::PlColorRef& color, qreal lineWidth = -1);
// Fills and strokes with a colour and width, the way a path object does.
void FillPath(QPainter& painter, const QPainterPath& path, const platform::PlColorRef& color);
void StrokePath(QPainter& painter, const QPainterPath& path, const platform::PlColorRef& color, qreal lineWidth);
// The outline of a rectangle drawn inside it with the given width (a frame).
void FrameRect(QPainter& painter, const QRectF& rect, const platform::PlColorRef& color, qreal lineWidth = 1,
               int operation = kCompositeSourceOver);
// A rounded rectangle with the radii clipped to half the sides.
QPainterPath RoundedRectPath(const QRectF& rect, qreal xRadius, qreal yRadius);

// Whether a picture of the rectangle painted at the painter's device scale
// goes onto the device pixel for pixel: through a translation by whole
// device pixels after the scaling, at full opacity, composed over.
bool PictureBlitsPixelForPixel(const QPainter& painter, const QRectF& rect);
// A transparent picture of the size in device pixels at the scale, painted
// by `paint` with the render hints given.
QImage PaintPicture(const QSize& pixels, qreal scale, QPainter::RenderHints hints,
                    const std::function<void(QPainter&)>& paint);

// Draws the bitmap into the rectangle, first row at the greatest y. With a
// source rectangle (in the bitmap's own pixels, y down) only that part.
void DrawCGImage(QPainter& painter, const QRectF& rect, const QImage& image);
void DrawCGImage(QPainter& painter, const QRectF& rect, const QImage& image, const QRectF& sourceYDown,
                 int operation = kCompositeSourceOver, qreal fraction = 1.0);
// As DrawCGImage with the source given in the picture's own y-up
// coordinates (origin at its lower left), the way pictures are cut when
// drawn by rectangle.
void DrawImageFromRect(QPainter& painter, const QRectF& rect, const QImage& image, const QRectF& sourceYUp,
                       int operation, qreal fraction);

// Text laid out in the rectangle's top-left corner, standing upright
// whatever the painter's transform.
void DrawTextUpright(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                     const QColor& color);

// Plus-darker: per premultiplied channel, the result alpha is
// Sa + Da - Sa*Da and each colour is max(0, Ra - ((Sa - Sc) + (Da - Dc))),
// which for opaque pixels is max(0, S + D - 1) and leaves the destination
// alone where the source is clear. The source is scaled by the fraction
// first. Both pictures are premultiplied ARGB; the source lands at `at`.
void CompositePlusDarker(QImage& destination, const QImage& source, QPoint at, qreal fraction = 1.0);
// One pixel of the same (premultiplied ARGB words).
QRgb PlusDarkerPixel(QRgb destination, QRgb source);

// Draws a bitmap with any operation, plus-darker included. Into a picture the
// routine above is applied to its pixels; into a window (always opaque) the
// same result comes from inverting, adding and inverting again.
void DrawImageWithOperation(QPainter& painter, const QRectF& rect, const QImage& image, const QRectF& sourceYUp,
                            int operation, qreal fraction);

// A box blur run three times, close to a Gaussian of the given radius.
void BlurAlpha(QImage& image, qreal radius);

} // namespace ui
