#include "ui/image/ImageUtilCategory.h"

#include "foundation/colors/PXColor.h"
#include "foundation/colors/VNSColorCategory.h"
#include "platform/foundation/PlBundle.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/FontSubstitution.h"
#include "ui/geometry/YUpGeometry.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

bool sSuppressFlip = false;

QImage Blank(QSize size) {
    QImage image(size.expandedTo(QSize(0, 0)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage Premultiplied(const QImage& image) {
    return image.format() == QImage::Format_ARGB32_Premultiplied ? image
                                                                  : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A result for a flipped view is stored the other way up.
QImage Oriented(QImage image, bool flipped) {
    return flipped ? image.mirrored(false, true) : image;
}

QColor Q(const platform::PlColorRef& c) {
    return ToQColor(c);
}

} // namespace

QSizeF AttributedString::size() const {
    const QFontMetricsF metrics(font);
    return QSizeF(metrics.horizontalAdvance(text), text.isEmpty() ? 0 : metrics.height());
}

AttributedString attrStringWithColor(const QString& text, const platform::PlColorRef& color) {
    return {text, SystemFont(SystemFontSizeForControlSize(ControlSize::Regular)), color};
}

void drawInRectEmbossed(QPainter& painter, const AttributedString& text, const QRectF& rect) {
    const QColor shade = Q(PXColor::colorWithCalibratedWhite(0, 0.6));
    const QPointF down = IsYUp(painter.worldTransform()) ? QPointF(0.5, -1) : QPointF(0.5, 1);
    DrawTextUpright(painter, rect.translated(down), text.text, text.font, shade);
    DrawTextUpright(painter, rect, text.text, text.font, Q(text.color));
}

QImage ImageUtilCategory::tintedImageWithColor(const QImage& image, const platform::PlColorRef& color, bool flipped) {
    QImage out = Blank(image.size());
    if (image.isNull()) return out;
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, Premultiplied(image));
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), Q(color));
    p.end();
    return Oriented(out, flipped);
}

QImage ImageUtilCategory::adjustImage(const QImage& image, float hue) {
    if (hue == 0 || image.isNull()) return image;
    // Rotation about the grey axis in luminance-preserving form.
    const double c = std::cos(hue), s = std::sin(hue);
    const double m[9] = {0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928,
                         0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283,
                         0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072};
    QImage out = Premultiplied(image).copy();
    for (int y = 0; y < out.height(); ++y) {
        auto* px = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int a = qAlpha(px[x]);
            const double r = qRed(px[x]), g = qGreen(px[x]), b = qBlue(px[x]);
            auto ch = [&](int row) {
                return std::clamp(static_cast<int>(std::lround(m[row * 3] * r + m[row * 3 + 1] * g + m[row * 3 + 2] * b)), 0, a);
            };
            px[x] = qRgba(ch(0), ch(1), ch(2), a);
        }
    }
    return out;
}

QImage ImageUtilCategory::imageWithBackgroundColor(const QImage& image, const platform::PlColorRef& color, float alpha,
                                                   bool flipped) {
    QImage out = Blank(image.size());
    if (image.isNull()) return out;
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(out.rect(), color ? Q(color) : QColor(Qt::transparent));
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.setOpacity(std::clamp(alpha, 0.0f, 1.0f));
    p.drawImage(0, 0, image);
    p.end();
    return Oriented(out, flipped);
}

std::vector<float> ImageUtilCategory::colorLookupForAlpha(float alpha, float minB, float maxB, float minS, float maxS) {
    std::vector<float> cube(kColorCubeFloats);
    std::size_t at = 0;
    for (int b = 0; b < kColorCubeDimension; ++b)
        for (int g = 0; g < kColorCubeDimension; ++g)
            for (int r = 0; r < kColorCubeDimension; ++r) {
                const float rgb[3] = {r / 31.0f, g / 31.0f, b / 31.0f};
                float hsv[3];
                rgbToHsv(rgb, hsv);
                hsv[2] = hsv[2] * (maxB - minB) + minB;
                if (hsv[1] > 0) hsv[1] = minS > hsv[1] ? 0.0f : (hsv[1] - minS) * (maxS - minS) + minS;
                float out[3];
                hsvToRgb(hsv, out);
                cube[at++] = out[0];
                cube[at++] = out[1];
                cube[at++] = out[2];
                cube[at++] = alpha;
            }
    return cube;
}

QImage ImageUtilCategory::imageWithColorLookup(const QImage& image, const std::vector<float>& cube, bool flipped) {
    if (cube.empty() || image.isNull()) return {};
    const int n = static_cast<int>(std::lrint(std::cbrt(static_cast<double>(cube.size() * sizeof(float)) / 16.0)));
    // The data must hold the whole cube its size implies, and a cube needs
    // two entries an edge to interpolate between.
    if (n < 2 || static_cast<std::size_t>(n) * n * n * 4 > cube.size()) return {};
    const QImage in = Premultiplied(image).mirrored(false, flipped);
    QImage out = Blank(in.size());
    auto entry = [&](int r, int g, int b, int c) {
        return cube[(static_cast<std::size_t>(b) * n * n + static_cast<std::size_t>(g) * n + r) * 4 + c];
    };
    for (int y = 0; y < in.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < in.width(); ++x) {
            const QRgb straight = qUnpremultiply(src[x]);
            const double a = qAlpha(src[x]) / 255.0;
            // Trilinear interpolation between the eight entries around the colour.
            const double pos[3] = {qRed(straight) / 255.0 * (n - 1), qGreen(straight) / 255.0 * (n - 1),
                                   qBlue(straight) / 255.0 * (n - 1)};
            int lo[3];
            double f[3];
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(static_cast<int>(pos[k]), n - 2);
                f[k] = pos[k] - lo[k];
            }
            double result[4] = {0, 0, 0, 0};
            for (int corner = 0; corner < 8; ++corner) {
                const int dr = corner & 1, dg = (corner >> 1) & 1, db = (corner >> 2) & 1;
                const double w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
                for (int c = 0; c < 4; ++c) result[c] += w * entry(lo[0] + dr, lo[1] + dg, lo[2] + db, c);
            }
            const double outA = std::clamp(result[3] * a, 0.0, 1.0);
            auto ch = [&](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * outA * 255)); };
            dst[x] = qRgba(ch(result[0]), ch(result[1]), ch(result[2]), static_cast<int>(std::lround(outA * 255)));
        }
    }
    return Oriented(out, flipped);
}

QImage ImageUtilCategory::darkenedImageWithContrast(const QImage& image, float contrast) {
    QImage out = Premultiplied(image).copy();
    if (out.isNull() || contrast == 0) return out;
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    const platform::PlColorRef shade =
        PXColor::colorWithCalibratedWhite(contrast > 0 ? 0.0 : 1.0, std::min(std::fabs(contrast), 1.0f));
    p.fillRect(out.rect(), Q(shade));
    return out;
}

QImage ImageUtilCategory::imageNamed(const std::string& name) {
    const platform::PlString path = platform::PlBundle::mainBundle().pathForResource(name, "png");
    if (path.isNil()) return {};
    QImage image(QString::fromStdString(path.str()));
    return image.isNull() ? image : Premultiplied(image);
}

QImage ImageUtilCategory::contrastedImageNamed(const std::string& name) {
    const QImage image = imageNamed(name);
    if (gUIContrast == 0) Init_gUIContrast();
    if (gUIContrast == 1) return image;
    return darkenedImageWithContrast(image, static_cast<float>((1 - gUIContrast) / 1.5));
}

QImage ImageUtilCategory::cgImageCopy(const QImage& image) {
    QImage out = Blank(image.size());
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image);
    return out;
}

QImage ImageUtilCategory::cgImageCopyFlipped(const QImage& image) {
    return cgImageCopy(image).mirrored(false, true);
}

QByteArray ImageUtilCategory::dataAsJpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    cgImageCopy(image).convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 100);
    return bytes;
}

QImage ImageUtilCategory::initWithFocusedViewRect(QWidget& view, const QRectF& rect) {
    return view.grab(rect.toAlignedRect()).toImage();
}

QImage ImageUtilCategory::imageCroppedToSize(const QImage& image, QSizeF size) {
    const QSize s(static_cast<int>(size.width()), static_cast<int>(size.height()));
    QImage out = Blank(s);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image, 0, 0, s.width(), s.height());
    return out;
}

QImage ImageUtilCategory::imageCroppedToHeight(const QImage& image, int height) {
    return imageCroppedToSize(image, QSizeF(image.width(), height));
}

QImage ImageUtilCategory::rotatedImage(const QImage& image, int degrees) {
    const int W = image.width(), H = image.height();
    QImage out = Blank(QSize(H, W));
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setTransform(YUpTransform(W)); // y up, as the turn is designed
    p.translate(H / 2.0, W / 2.0);
    p.rotate(degrees);
    p.translate(-W / 2.0, -H / 2.0);
    DrawCGImage(p, QRectF(0, 0, W, H), image);
    return out;
}

QImage ImageUtilCategory::imageWithCGImage(const QImage& image, float alpha) {
    QImage out = Blank(image.size());
    QPainter p(&out);
    p.setOpacity(std::clamp(alpha, 0.0f, 1.0f));
    p.drawImage(0, 0, image);
    return out;
}

QImage ImageUtilCategory::imageWithString(const QString& text, const platform::PlColorRef& color) {
    return imageWithString(text, color, 0, false);
}

QImage ImageUtilCategory::imageWithString(const QString& text, const platform::PlColorRef& color, int fontSize,
                                          bool embossed) {
    AttributedString s = attrStringWithColor(text, color ? color : VNSColorCategory::defaultTextColor());
    if (fontSize != 0) s.font.setPixelSize(fontSize);
    return imageWithAttrString(s, embossed);
}

QImage ImageUtilCategory::imageWithAttrString(const AttributedString& text, bool embossed) {
    const QSizeF size = text.size();
    const int w = static_cast<int>(std::ceil(size.width())), h = static_cast<int>(std::ceil(size.height()));
    if (w <= 0 || h <= 0) return {};
    QImage out = Blank(QSize(w, h));
    QPainter p(&out);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setTransform(YUpTransform(h));
    const QRectF box(0, 0, w, h);
    if (embossed) {
        const QColor shade = Q(platform::PlColor::blackColor()->blendedColorWithFraction(0.3, text.color));
        DrawTextUpright(p, box.translated(1, -2), text.text, text.font, shade);
        DrawTextUpright(p, box.translated(2, -1), text.text, text.font, shade);
    }
    DrawTextUpright(p, box, text.text, text.font, Q(text.color));
    return out;
}

void ImageUtilCategory::setSuppressFlipImageWithCircledString(bool suppress) {
    sSuppressFlip = suppress;
}

QImage ImageUtilCategory::imageWithCircledString(const QString& text, int fontSize, const platform::PlColorRef& fill) {
    return imageWithCircledString(AttributedString{text, QFont(), {}}, fontSize, fill);
}

QImage ImageUtilCategory::imageWithCircledString(const AttributedString& given, int n, const platform::PlColorRef& fill) {
    platform::PlColorRef textColour = VNSColorCategory::defaultTextColor();
    bool black = false;
    if (given.color && !given.text.isEmpty() && !given.color->isEqual(*textColour)) {
        textColour = given.color;
        black = given.color->isEqual(*platform::PlColor::blackColor());
    }
    AttributedString s = attrStringWithColor(given.text, textColour);
    if (s.text.size() == 1) {
        static const QFont badgeFont = BoldSystemFont(11);
        s.font = badgeFont;
    } else {
        s.font.setPixelSize(n > 0 ? n : 1);
    }
    const QSizeF ts = s.size();
    const QRectF box = QRectF(0, 0, ts.width() + (n < 12 ? 7 : 14), ts.height() + 7).toAlignedRect();
    const qreal bx = box.x(), by = box.y(), bw = box.width(), bh = box.height();
    platform::PlRef<StretchImage> image = StretchImage::initWithLeftWidth(0, 0, static_cast<int32_t>(bw), static_cast<int32_t>(bh));
    QPainter* p = image->lockFocusAndClear();
    if (!p) return {};
    if (!sSuppressFlip) image->flipContext();
    qreal tx = std::trunc(bw > ts.width() ? bx + (bw - ts.width()) / 2 : bx);
    qreal ty = std::trunc(by + (bh - ts.height()) / 2);
    if (sSuppressFlip)
        ty += 1;
    else if (n > 11)
        ty += 2;
    else {
        tx += 2;
        ty += 0.99;
    }
    const float r = static_cast<float>(std::min(bh - 7, ts.height()) / 2);
    const qreal oy = by + bh / 2 - r, D = 2 * r;
    QPainterPath outline;
    if (s.text.size() == 1)
        outline.addEllipse(QRectF(bx + bw / 2 - r, oy, D, D));
    else
        outline.addRoundedRect(QRectF(1, oy, bw - 2, D - 1).toAlignedRect(), r, r);
    p->setRenderHint(QPainter::Antialiasing, true);
    if (fill) FillPath(*p, outline, fill);
    StrokePath(*p, outline, black ? platform::PlColor::blackColor() : VNSColorCategory::colorWithContrastWhite(200.0 / 255, 1), 2);
    const QRectF textRect(tx, ty, ts.width(), ts.height());
    if (black || sSuppressFlip)
        DrawTextUpright(*p, textRect, s.text, s.font, Q(s.color));
    else
        drawInRectEmbossed(*p, s, textRect);
    image->unlockFocusAndDraw(false);
    return image->nsImage();
}

QImage ImageUtilCategory::imageWithColorInverted(const QImage& image, bool flipped) {
    QImage in = Premultiplied(image).mirrored(false, flipped);
    QImage inverted = in.copy();
    for (int y = 0; y < inverted.height(); ++y) {
        auto* px = reinterpret_cast<QRgb*>(inverted.scanLine(y));
        for (int x = 0; x < inverted.width(); ++x) {
            const int a = qAlpha(px[x]);
            px[x] = qRgba(a - qRed(px[x]), a - qGreen(px[x]), a - qBlue(px[x]), a);
        }
    }
    // Luminance sharpening: the difference from a slightly blurred copy,
    // added back to each channel in equal parts.
    QImage blurred = inverted.copy();
    BlurAlpha(blurred, 2);
    QImage out = inverted.copy();
    constexpr double kSharpness = 0.4;
    for (int y = 0; y < out.height(); ++y) {
        const auto* b = reinterpret_cast<const QRgb*>(blurred.constScanLine(y));
        auto* px = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            auto luma = [](QRgb c) { return 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c); };
            const double d = kSharpness * (luma(px[x]) - luma(b[x]));
            const int a = qAlpha(px[x]);
            auto ch = [&](int c) { return std::clamp(static_cast<int>(std::lround(c + d)), 0, a); };
            px[x] = qRgba(ch(qRed(px[x])), ch(qGreen(px[x])), ch(qBlue(px[x])), a);
        }
    }
    return out;
}

platform::PlRef<StretchImage> ImageUtilCategory::gearWithDownArrow(const QRectF& rect) {
    static platform::PlRef<StretchImage> made;
    if (made) return made;
    static const QImage gear = imageNamed("PXR_Gear");
    const qreal gw = gear.width(), gh = gear.isNull() ? 16 : gear.height();
    made = StretchImage::initWithLeftWidth(0, 0, static_cast<int32_t>(rect.width()), static_cast<int32_t>(gh));
    if (QPainter* p = made->lockFocusAndClear()) {
        if (!gear.isNull()) DrawCGImage(*p, QRectF(0, 0, gw, gh), gear);
        // The arrow's numbers put its point above its base in y-up terms; it
        // is meant to point down, so it is drawn top-down.
        made->flipContext();
        QPainterPath arrow;
        arrow.moveTo(gw - 2.4, gh / 2);
        arrow.lineTo(gw + 9.4, gh / 2);
        arrow.lineTo(gw + 3.5, gh / 2 + 6);
        arrow.closeSubpath();
        FillPath(*p, arrow, VNSColorCategory::defaultTextColor());
    }
    made->unlockFocusAndDraw(false);
    return made;
}

QImage ImageUtilCategory::gearWithDownArrow() {
    static platform::PlRef<StretchImage> made;
    if (!made) {
        made = StretchImage::initWithLeftWidth(0, 0, 15, 18);
        const QImage gear = cgImageCopy(imageNamed("Gear"));
        if (QPainter* p = made->lockFocusAndClear()) {
            const qreal w = gear.width(), h = gear.height();
            if (!gear.isNull()) DrawCGImage(*p, QRectF(0, 0, w, h), gear);
            made->flipContext(); // pointing down, as above
            QPainterPath arrow;
            arrow.moveTo(w - 1, h / 2 + 1.5);
            arrow.lineTo(w + 4, h / 2 + 1.5);
            arrow.lineTo(w + 1.5, h / 2 + 4.5);
            arrow.closeSubpath();
            FillPath(*p, arrow, VNSColorCategory::defaultTextColor());
        }
        made->unlockFocusAndDraw(false);
    }
    return made->nsImage();
}

} // namespace ui
