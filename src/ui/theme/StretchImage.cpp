#include "ui/theme/StretchImage.h"

#include "ui/draw/Drawing.h"
#include "ui/geometry/YUpGeometry.h"

#include <algorithm>
#include <cmath>

StretchImage::StretchImage(int32_t left, int32_t right, int32_t total, int32_t height)
    : GLTextureCtx(total, height), leftWidth_(left), rightWidth_(right), minWidth_(left + right) {}

platform::PlRef<StretchImage> StretchImage::initWithLeftWidth(int32_t leftWidth, int32_t rightWidth,
                                                              int32_t totalWidth, int32_t height) {
    return platform::PlRef<StretchImage>(new StretchImage(leftWidth, rightWidth, totalWidth, height));
}

namespace {

QImage Tinted(const QImage& part, const QColor& tint) {
    if (tint == QColor(Qt::white)) return part;
    QImage out = part.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        auto* px = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            px[x] = qRgba(qRed(px[x]) * tint.red() / 255, qGreen(px[x]) * tint.green() / 255,
                          qBlue(px[x]) * tint.blue() / 255, qAlpha(px[x]) * tint.alpha() / 255);
    }
    return out;
}

} // namespace

void StretchImage::drawGLTexture(QPainter& p, int32_t x, int32_t destWidth, uint32_t flags, QColor tint) {
    const QImage& image = cgImage_;
    if (image.isNull()) return;
    const int32_t w = std::max(destWidth, minWidth_);
    const int32_t r = x + w;
    const int iw = image.width();
    auto quad = [&](qreal left, qreal right, int s0, int s1) {
        const QRect src = QRect(s0, 0, std::max(1, s1 - s0), image.height()) & image.rect();
        if (src.isEmpty() || right <= left) return;
        p.drawImage(QRectF(left, 0, right - left, 1), Tinted(image.copy(src), tint));
    };
    quad(r - rightWidth_, r, iw - rightWidth_, iw);
    quad(x, x + leftWidth_, 0, leftWidth_);
    // Nearest filtering at s = left + 2 samples that one column.
    if (w > minWidth_) quad(x + leftWidth_, r - rightWidth_, leftWidth_ + 2, leftWidth_ + 3);
    if (flags != 0 && extraX_ > 0) quad(r - rightWidth_ - extraWidth_, r - rightWidth_, extraX_, extraX_ + extraWidth_);
}

void StretchImage::drawNSImage(QPainter& p, int32_t x, int32_t destWidth, uint32_t flags) {
    const QImage& image = nsImage_;
    if (image.isNull()) return;
    const int op = flags == 0 ? ui::kCompositeCopy : ui::kCompositeSourceOver;
    const int32_t w = std::max(destWidth, minWidth_);
    const int32_t r = x + w;
    const qreal h = image.height();
    ui::DrawImageFromRect(p, QRectF(x, 0, leftWidth_, h), image, QRectF(0, 0, leftWidth_, h), op, 1.0);
    if (w > minWidth_)
        ui::DrawImageFromRect(p, QRectF(x + leftWidth_, 0, w - minWidth_, h), image, QRectF(leftWidth_ + 1, 0, 1, h), op,
                              1.0);
    ui::DrawImageFromRect(p, QRectF(r - rightWidth_, 0, rightWidth_, h), image,
                          QRectF(width_ - rightWidth_, 0, rightWidth_, h), op, 1.0);
}

QPointF StretchImage::ninePartCorner() const {
    const int iw = cgImage_.width(), ih = cgImage_.height();
    const int cw = std::max(8, std::min(leftWidth_ + rightWidth_, iw / 4));
    const int ch = ih / 4 < 8 ? 8 : ih / 4;
    return QPointF(cw, ch);
}

QImage StretchImage::ninePartLayer(QSizeF size) {
    QImage layer(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())),
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::SmoothPixmapTransform, true);
    lp.setTransform(ui::YUpTransform(layer.height()));
    ui::drawImageFragsAsBorderInRect(QSizeF(cgImage_.width(), cgImage_.height()), cgImageFrags_,
                                     QRectF(QPointF(0, 0), size), ninePartCorner(), lp, 0);
    return layer;
}

void StretchImage::drawCGImageInFrame(QPainter& p, const QRectF& frame) {
    if (cgImage_.isNull()) return;
    const QSizeF own(cgImage_.width(), cgImage_.height());
    if (defaultLayer_.isNull()) {
        for (Layer& l : cgLayers_) l = Layer{};
        defaultLayer_ = cgImage_;
    }
    if (frame.size() == own) {
        ui::DrawCGImage(p, QRectF(frame.topLeft(), own), defaultLayer_);
        return;
    }
    if (!fragsCut_) {
        cgImageFrags_ = ui::createNinePartImageFrags(cgImage_, ninePartCorner());
        fragsCut_ = true;
    }
    auto drawLayer = [&](const QImage& layer) {
        ui::DrawCGImage(p, QRectF(frame.topLeft(), QSizeF(layer.width(), layer.height())), layer);
    };
    for (Layer& slot : cgLayers_) {
        if (slot.image.isNull()) {
            slot.size = frame.size();
            slot.image = ninePartLayer(frame.size());
            drawLayer(slot.image);
            return;
        }
        if (slot.size == frame.size()) {
            drawLayer(slot.image);
            return;
        }
    }
    ++uncachedDraws_;
    ui::drawImageFragsAsBorderInRect(own, cgImageFrags_, frame, ninePartCorner(), p, 0);
}

void StretchImage::drawCGImageInFrame(QPainter& p, const QRectF& frame, int32_t flags) {
    if (flags == 0) {
        drawCGImageInFrame(p, frame);
        return;
    }
    const QImage& image = nsImage_;
    if (image.isNull()) return;
    const qreal x = std::trunc(frame.x()), y = frame.y(), h = image.height();
    const int32_t W = static_cast<int32_t>(frame.width());
    if (flags == 2)
        ui::DrawImageFromRect(p, QRectF(x, y, leftWidth_, h), image, QRectF(0, 0, leftWidth_, h),
                              ui::kCompositeSourceOver, 1.0);
    if (W > minWidth_)
        ui::DrawImageFromRect(p, QRectF(x + leftWidth_, y, W - leftWidth_, h), image, QRectF(leftWidth_ + 1, 0, 1, h),
                              ui::kCompositeSourceOver, 1.0);
    if (flags == 4)
        ui::DrawImageFromRect(p, QRectF(x, y, rightWidth_, h), image, QRectF(width_ - rightWidth_, 0, rightWidth_, h),
                              ui::kCompositeSourceOver, 1.0);
}

void StretchImage::drawDefaultImageInFrame(QPainter& p, const QRectF& frame) {
    if (!defaultLayer_.isNull()) {
        ui::DrawCGImage(p, QRectF(frame.topLeft(), QSizeF(defaultLayer_.width(), defaultLayer_.height())),
                        defaultLayer_);
        return;
    }
    drawCGImageInFrame(p, frame);
}

std::vector<QSizeF> StretchImage::cachedLayerSizes() const {
    std::vector<QSizeF> sizes;
    for (const Layer& l : cgLayers_)
        if (!l.image.isNull()) sizes.push_back(l.size);
    return sizes;
}
