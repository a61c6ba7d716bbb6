#include "ui/draw/Drawing.h"

#include "ui/geometry/YUpGeometry.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>

namespace ui {

QPainter::CompositionMode QtCompositionMode(int operation) {
    switch (operation) {
    case kCompositeClear: return QPainter::CompositionMode_Clear;
    case kCompositeCopy: return QPainter::CompositionMode_Source;
    case kCompositeSourceIn: return QPainter::CompositionMode_SourceIn;
    case kCompositeSourceOut: return QPainter::CompositionMode_SourceOut;
    case kCompositeSourceAtop: return QPainter::CompositionMode_SourceAtop;
    case kCompositeDestinationOver: return QPainter::CompositionMode_DestinationOver;
    case kCompositeDestinationIn: return QPainter::CompositionMode_DestinationIn;
    case kCompositeDestinationOut: return QPainter::CompositionMode_DestinationOut;
    case kCompositeDestinationAtop: return QPainter::CompositionMode_DestinationAtop;
    case kCompositeXOR: return QPainter::CompositionMode_Xor;
    case kCompositePlusLighter: return QPainter::CompositionMode_Plus;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

namespace {
double Unit(double v) {
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}
} // namespace

QColor ToQColor(const platform::CGColorRef& color) {
    if (!color) return QColor(Qt::transparent);
    const double* c = color->components();
    switch (color->space()) {
    case platform::CGColor::Space::Gray: return QColor::fromRgbF(Unit(c[0]), Unit(c[0]), Unit(c[0]), Unit(c[1]));
    case platform::CGColor::Space::RGB: return QColor::fromRgbF(Unit(c[0]), Unit(c[1]), Unit(c[2]), Unit(c[3]));
    case platform::CGColor::Space::None: break;
    }
    return QColor(Qt::transparent);
}

QColor ToQColor(const platform::PlColorRef& color) {
    return color ? ToQColor(color->CGColor()) : QColor(Qt::transparent);
}

void SetFill(QPainter& painter, const platform::PlColorRef& color) {
    painter.setBrush(ToQColor(color));
}

void SetStroke(QPainter& painter, const platform::PlColorRef& color, qreal lineWidth) {
    QPen pen = painter.pen();
    pen.setColor(ToQColor(color));
    if (lineWidth >= 0) pen.setWidthF(lineWidth);
    pen.setStyle(color ? Qt::SolidLine : Qt::NoPen);
    painter.setPen(pen);
}

namespace {
// Shapes are antialiased, as the drawing code expects of every context.
struct Antialiased {
    explicit Antialiased(QPainter& p) : painter(p), was(p.testRenderHint(QPainter::Antialiasing)) {
        p.setRenderHint(QPainter::Antialiasing, true);
    }
    ~Antialiased() { painter.setRenderHint(QPainter::Antialiasing, was); }
    QPainter& painter;
    bool was;
};
} // namespace

void FillPath(QPainter& painter, const QPainterPath& path, const platform::PlColorRef& color) {
    if (!color) return;
    Antialiased aa(painter);
    painter.fillPath(path, ToQColor(color));
}

void StrokePath(QPainter& painter, const QPainterPath& path, const platform::PlColorRef& color, qreal lineWidth) {
    if (!color) return;
    Antialiased aa(painter);
    QPen pen(ToQColor(color));
    pen.setWidthF(lineWidth);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.strokePath(path, pen);
}

void FrameRect(QPainter& painter, const QRectF& rect, const platform::PlColorRef& color, qreal lineWidth,
               int operation) {
    if (!color || rect.width() <= 0 || rect.height() <= 0) return;
    // A frame paints the band of the given width just inside the rectangle.
    const qreal w = std::min(lineWidth, rect.width() / 2), h = std::min(lineWidth, rect.height() / 2);
    QPainterPath band;
    band.setFillRule(Qt::OddEvenFill);
    band.addRect(rect);
    if (rect.width() > 2 * w && rect.height() > 2 * h) band.addRect(rect.adjusted(w, h, -w, -h));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setCompositionMode(QtCompositionMode(operation));
    painter.fillPath(band, ToQColor(color));
    painter.restore();
}

QPainterPath RoundedRectPath(const QRectF& rect, qreal xRadius, qreal yRadius) {
    QPainterPath path;
    path.addRoundedRect(rect, std::clamp(xRadius, 0.0, rect.width() / 2), std::clamp(yRadius, 0.0, rect.height() / 2));
    return path;
}

void DrawCGImage(QPainter& painter, const QRectF& rect, const QImage& image) {
    DrawCGImage(painter, rect, image, QRectF(0, 0, image.width(), image.height()));
}

void DrawCGImage(QPainter& painter, const QRectF& rect, const QImage& image, const QRectF& sourceYDown, int operation,
                 qreal fraction) {
    if (image.isNull() || rect.width() <= 0 || rect.height() <= 0) return;
    if (operation == kCompositePlusDarker) {
        DrawImageWithOperation(painter, rect, image, FlipRect(sourceYDown, image.height()), operation, fraction);
        return;
    }
    const QRect whole(0, 0, image.width(), image.height());
    const QRect src = sourceYDown.toAlignedRect() & whole;
    if (src.isEmpty()) return;
    // A part is cut out first, so a stretched strip never blends with its
    // neighbours when scaled smoothly.
    const QImage part = src == whole ? image : image.copy(src);
    painter.save();
    painter.setCompositionMode(QtCompositionMode(operation));
    painter.setOpacity(painter.opacity() * std::clamp(fraction, 0.0, 1.0));
    painter.translate(rect.x(), rect.y() + rect.height());
    painter.scale(1, -1);
    painter.drawImage(QRectF(0, 0, rect.width(), rect.height()), part);
    painter.restore();
}

void DrawImageFromRect(QPainter& painter, const QRectF& rect, const QImage& image, const QRectF& sourceYUp,
                       int operation, qreal fraction) {
    const QRectF src = sourceYUp.isEmpty() ? QRectF(0, 0, image.width(), image.height())
                                           : FlipRect(sourceYUp, image.height());
    DrawCGImage(painter, rect, image, src, operation, fraction);
}

void DrawTextUpright(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                     const QColor& color) {
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    if (IsYUp(painter.worldTransform())) {
        painter.translate(rect.x(), rect.y() + rect.height());
        painter.scale(1, -1);
        painter.drawText(QRectF(0, 0, rect.width(), rect.height()), Qt::AlignLeft | Qt::AlignTop, text);
    } else {
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, text);
    }
    painter.restore();
}

QRgb PlusDarkerPixel(QRgb d, QRgb s) {
    const int sa = qAlpha(s), da = qAlpha(d);
    const int ra = sa + da - (sa * da + 127) / 255;
    auto channel = [&](int sc, int dc) { return std::clamp(ra - ((sa - sc) + (da - dc)), 0, ra); };
    return qRgba(channel(qRed(s), qRed(d)), channel(qGreen(s), qGreen(d)), channel(qBlue(s), qBlue(d)), ra);
}

namespace {
QRgb Scaled(QRgb p, int fraction255) {
    if (fraction255 >= 255) return p;
    auto f = [fraction255](int c) { return (c * fraction255 + 127) / 255; };
    return qRgba(f(qRed(p)), f(qGreen(p)), f(qBlue(p)), f(qAlpha(p)));
}
} // namespace

void CompositePlusDarker(QImage& destination, const QImage& source, QPoint at, qreal fraction) {
    if (destination.format() != QImage::Format_ARGB32_Premultiplied && destination.format() != QImage::Format_RGB32)
        destination.convertTo(QImage::Format_ARGB32_Premultiplied);
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect area = QRect(at, src.size()) & destination.rect();
    const int f255 = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 255));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(destination.scanLine(y));
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y - at.y()));
        for (int x = area.left(); x <= area.right(); ++x) out[x] = PlusDarkerPixel(out[x], Scaled(in[x - at.x()], f255));
    }
}

void DrawImageWithOperation(QPainter& painter, const QRectF& rect, const QImage& image, const QRectF& sourceYUp,
                            int operation, qreal fraction) {
    if (operation != kCompositePlusDarker) {
        DrawImageFromRect(painter, rect, image, sourceYUp, operation, fraction);
        return;
    }
    QPaintDevice* device = painter.device();
    if (!device || image.isNull()) return;
    const QRect deviceRect(0, 0, device->width(), device->height());
    const QRect area = painter.worldTransform().mapRect(rect).toAlignedRect() & deviceRect;
    if (area.isEmpty()) return;
    // The source as it lands on the device.
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHints(painter.renderHints());
        lp.setWorldTransform(painter.worldTransform() * QTransform::fromTranslate(-area.x(), -area.y()));
        DrawImageFromRect(lp, rect, image, sourceYUp, kCompositeSourceOver, fraction * painter.opacity());
    }
    if (device->devType() == QInternal::Image) {
        auto* target = static_cast<QImage*>(device);
        if (target->format() == QImage::Format_ARGB32_Premultiplied || target->format() == QImage::Format_RGB32) {
            CompositePlusDarker(*target, layer, area.topLeft(), 1.0);
            return;
        }
    }
    // A window is opaque: 1 - min(1, (1 - D) + (1 - S)) is plus-darker. The
    // inverted source is Sa - Sc per channel, clear where the source is.
    QImage inverted = layer;
    for (int y = 0; y < inverted.height(); ++y) {
        auto* px = reinterpret_cast<QRgb*>(inverted.scanLine(y));
        for (int x = 0; x < inverted.width(); ++x) {
            const int a = qAlpha(px[x]);
            px[x] = qRgba(a - qRed(px[x]), a - qGreen(px[x]), a - qBlue(px[x]), a);
        }
    }
    painter.save();
    painter.resetTransform();
    painter.setOpacity(1);
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.fillRect(area, Qt::black);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.drawImage(area.topLeft(), inverted);
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.fillRect(area, Qt::black);
    // The inversions turned the alpha too; the window is opaque again.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    painter.fillRect(area, Qt::black);
    painter.restore();
}

void BlurAlpha(QImage& image, qreal radius) {
    const int r = static_cast<int>(std::lround(radius / 2));
    if (r <= 0 || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied) image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    std::vector<int> acc(static_cast<std::size_t>(std::max(w, h)) * 4);
    auto pass = [&](bool horizontal) {
        const int lines = horizontal ? h : w, length = horizontal ? w : h;
        for (int line = 0; line < lines; ++line) {
            auto at = [&](int i) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(line))[i]
                                  : reinterpret_cast<QRgb*>(image.scanLine(i))[line];
            };
            for (int i = 0; i < length; ++i) {
                const QRgb p = at(i);
                acc[std::size_t(i) * 4 + 0] = qRed(p);
                acc[std::size_t(i) * 4 + 1] = qGreen(p);
                acc[std::size_t(i) * 4 + 2] = qBlue(p);
                acc[std::size_t(i) * 4 + 3] = qAlpha(p);
            }
            const int span = 2 * r + 1;
            for (int i = 0; i < length; ++i) {
                int sum[4] = {0, 0, 0, 0};
                for (int k = i - r; k <= i + r; ++k) {
                    if (k < 0 || k >= length) continue;
                    for (int c = 0; c < 4; ++c) sum[c] += acc[std::size_t(k) * 4 + c];
                }
                at(i) = qRgba(sum[0] / span, sum[1] / span, sum[2] / span, sum[3] / span);
            }
        }
    };
    for (int n = 0; n < 3; ++n) {
        pass(true);
        pass(false);
    }
}

namespace {

bool Whole(qreal v) {
    return std::fabs(v - std::round(v)) < 1e-9;
}

} // namespace

bool PictureBlitsPixelForPixel(const QPainter& painter, const QRectF& rect) {
    const QTransform t = painter.deviceTransform();
    const qreal scale = t.m11();
    const QPointF origin = t.map(rect.topLeft());
    return t.type() <= QTransform::TxScale && scale > 0 && t.m22() == scale && Whole(origin.x()) &&
           Whole(origin.y()) && Whole(rect.width() * scale) && Whole(rect.height() * scale) &&
           painter.opacity() == 1 && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

QImage PaintPicture(const QSize& pixels, qreal scale, QPainter::RenderHints hints,
                    const std::function<void(QPainter&)>& paint) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter q(&image);
    q.setRenderHints(hints);
    paint(q);
    q.end();
    return image;
}

} // namespace ui
