#include "ui/image/CGImageUtil.h"

#include "ui/svg/VSVGDraw.h"

#include "foundation/OvLog.h"
#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlFileIO.h"
#include "platform/graphics/ImageDecoder.h"
#include "ui/draw/Drawing.h"

#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace ui {

NinePartFrags createNinePartImageFrags(const QImage& image, QPointF corner) {
    const int W = image.width(), H = image.height();
    const int cw = static_cast<int>(corner.x()), ch = static_cast<int>(corner.y());
    const QRect cuts[9] = {
        {0, 0, cw, ch},       {W - cw, 0, cw, ch},      {cw, 0, 1, ch},
        {0, ch, cw, H - ch},  {W - cw, ch, cw, H - ch}, {cw, ch, 1, H - ch},
        {0, ch, cw, 1},       {W - cw, ch, cw, 1},      {cw, ch, 1, 1},
    };
    NinePartFrags frags;
    for (int i = 0; i < 9; ++i) {
        const QRect r = cuts[i] & image.rect();
        if (!r.isEmpty()) frags[static_cast<std::size_t>(i)] = image.copy(r);
    }
    return frags;
}

void drawImageFragsAsBorderInRect(QSizeF imageSize, const NinePartFrags& f, QRectF R, QPointF corner, QPainter& p,
                                  int flipHeight) {
    if (flipHeight != 0) {
        p.save();
        p.scale(1, -1);
        p.translate(0, -flipHeight);
    }
    const qreal cw = corner.x(), ch = corner.y();
    const qreal bh = imageSize.height() - ch;
    const qreal top = R.y() + R.height() - ch;
    const qreal right = R.x() + R.width() - cw;
    const qreal midW = R.width() - 2 * cw;
    const qreal midY = R.y() + bh;
    const qreal midH = R.height() - bh - ch;
    DrawCGImage(p, QRectF(R.x(), top, cw, ch), f[0]);
    DrawCGImage(p, QRectF(right, top, cw, ch), f[1]);
    if (midW > 0) DrawCGImage(p, QRectF(R.x() + cw, top, midW, ch), f[2]);
    DrawCGImage(p, QRectF(R.x(), R.y(), cw, bh), f[3]);
    DrawCGImage(p, QRectF(right, R.y(), cw, bh), f[4]);
    if (midW > 0) DrawCGImage(p, QRectF(R.x() + cw, R.y(), midW, bh), f[5]);
    if (midH > 0) {
        DrawCGImage(p, QRectF(R.x(), midY, cw, midH), f[6]);
        DrawCGImage(p, QRectF(right, midY, cw, midH), f[7]);
        if (midW > 0) DrawCGImage(p, QRectF(R.x() + cw, midY, midW, midH), f[8]);
    }
    if (flipHeight != 0) p.restore();
}

void drawImageAsBorderInRect(const QImage& image, QRectF R, QPointF corner, QPainter& p, int flipHeight) {
    if (flipHeight != 0) {
        p.save();
        p.scale(1, -1);
        p.translate(0, -flipHeight);
    }
    const qreal cw = corner.x(), ch = corner.y();
    // The right pieces are as wide as the corner and end at the right edge;
    // the lower pieces are as tall as the picture below the corner row.
    const qreal H1 = image.height() - ch;
    const qreal right = R.width() - cw, midW = R.width() - 2 * cw;
    const NinePartFrags f = createNinePartImageFrags(image, corner);
    const QRectF dest[9] = {
        {0, R.height() - ch, cw, ch},
        {right, R.height() - ch, cw, ch},
        {cw, R.height() - ch, midW, ch},
        {0, 0, cw, H1},
        {right, 0, cw, H1},
        {cw, 0, midW, H1},
        {0, H1, cw, R.height() - H1 - ch},
        {right, H1, cw, R.height() - H1 - ch},
        {cw, H1, midW, R.height() - H1 - ch},
    };
    for (int i = 0; i < 9; ++i) DrawCGImage(p, dest[i], f[static_cast<std::size_t>(i)]);
    if (flipHeight != 0) p.restore();
}

QSizeF cgImageGetSize(const QImage& image) {
    return image.isNull() ? QSizeF(0, 0) : QSizeF(image.width(), image.height());
}

namespace {

QRectF Fit(QSizeF size, QRectF box, bool round) {
    double w = size.width(), h = size.height();
    const double bx = box.x(), by = box.y(), bw = box.width(), bh = box.height();
    if (h > bh) {
        w = w * bh / h;
        h = bh;
    }
    if (w > bw) {
        h = h * bw / w;
        w = bw;
    }
    if (!(h > 0) || !(w > 0)) return box;
    const double a = w / h;
    double x = bx, y = by, rw = bw, rh = bh;
    if (bw > a * bh) {
        rw = round ? std::trunc(a * bh + 0.5) : a * bh;
        if (bw > rw) x += (bw - rw) / 2;
    } else if (a * bh > bw) {
        rh = round ? std::trunc(bw / a + 0.5) : bw / a;
        if (bh > rh) y += (bh - rh) / 2;
    }
    if (!round) return QRectF(x, y, rw, rh);
    const double left = std::floor(x), bottom = std::floor(y);
    return QRectF(left, bottom, std::ceil(x + rw) - left, std::ceil(y + rh) - bottom);
}

} // namespace

QRectF getCenteredRect(QSizeF size, QRectF box) {
    return Fit(size, box, true);
}

QRectF nsImageGetCenteredRect(const QImage& image, QRectF box) {
    return getCenteredRect(cgImageGetSize(image), box);
}

QRectF cgImageGetCenteredRect(const QImage& image, QSizeF size, QRectF box) {
    return getCenteredRect(size.width() == 0 ? cgImageGetSize(image) : size, box);
}

QRectF cgCenteredRect(QSizeF size, QRectF box) {
    return getCenteredRect(size, box);
}

QRectF getCenteredRectFloat(QSizeF size, QRectF box) {
    return Fit(size, box, false);
}

QRectF getCenteredRectNoScaling(QSizeF size, QRectF box) {
    const double x = box.width() > size.width() ? box.x() + (box.width() - size.width()) / 2 : box.x();
    const double y = box.y() + (box.height() - size.height()) / 2;
    return QRectF(std::trunc(x), std::trunc(y), size.width(), size.height());
}

QRectF cgCenteredRectNoScaling(QSizeF size, QRectF box) {
    return getCenteredRectNoScaling(size, box);
}

void cgContextDrawImageFlipped(QPainter& p, QRectF R, const QImage& image) {
    p.save();
    p.scale(1, -1);
    p.translate(0, -(R.y() + R.height()));
    DrawCGImage(p, QRectF(R.x(), 0, R.width(), R.height()), image);
    p.restore();
}

std::string DumpCGContext(const QPainter* p) {
    char line[256];
    std::string text;
    if (!p || !p->isActive()) {
        text = "DumpCGContext: no drawing context";
        OvLogNoFlood(kOvLogDebug, "%s", text.c_str());
        return text;
    }
    const QTransform t = p->worldTransform();
    std::snprintf(line, sizeof line, "DumpCGContext flipped %d, op %d, attrs {antialias %d, smooth %d}",
                  t.m22() >= 0 ? 1 : 0, static_cast<int>(p->compositionMode()),
                  p->testRenderHint(QPainter::Antialiasing) ? 1 : 0,
                  p->testRenderHint(QPainter::SmoothPixmapTransform) ? 1 : 0);
    text += line;
    if (!t.isIdentity()) {
        std::snprintf(line, sizeof line, "\n   tfm a %f b %f c %f d %f tx %f ty %f", t.m11(), t.m12(), t.m21(), t.m22(),
                      t.dx(), t.dy());
        text += line;
    }
    const QRectF clip = p->hasClipping() ? p->clipBoundingRect() : QRectF(0, 0, p->device()->width(), p->device()->height());
    std::snprintf(line, sizeof line, "\n   clip {{%g, %g}, {%g, %g}}", clip.x(), clip.y(), clip.width(), clip.height());
    text += line;
    OvLogNoFlood(kOvLogDebug, "%s", text.c_str());
    return text;
}

QImage cgImageWithSVGResourceNamed(const std::string& name, const platform::PlColorRef& color, QSize size) {
    if (size.isEmpty()) return {};
    const platform::PlString path = platform::PlBundle::mainBundle().pathForResource(name, "svg");
    if (path.isNil() || path.str().empty()) return {};
    // Our own SVG subset, fitted and centred, every shape in the colour.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        VSVGCGImageBuilder builder;
        builder.createImageInContext(p, path.str(), QSizeF(size), ToQColor(color), std::nullopt);
        if (!builder.oneDrawCompleted()) return {};
    }
    return image;
}

} // namespace ui
