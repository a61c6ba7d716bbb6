#include "ui/theme/GLStringUnscaled.h"

#include "foundation/colors/VNSColorCategory.h"
#include "ui/draw/Drawing.h"
#include "ui/image/ImageUtilCategory.h"
#include "ui/theme/FontSubstitution.h"
#include "ui/geometry/YUpGeometry.h"

#include <cmath>
#include <numbers>

namespace {

double Cross(QPointF a, QPointF b) {
    return a.x() * b.y() - a.y() * b.x();
}
double Dot(QPointF a, QPointF b) {
    return a.x() * b.x() + a.y() * b.y();
}
double Length(QPointF a) {
    return std::hypot(a.x(), a.y());
}

// Cosine and sine with exact values at quarter turns.
void Turn(double degrees, double& c, double& s) {
    const double m = std::fmod(degrees, 360.0);
    if (std::fmod(degrees, 180.0) == 0) {
        s = 0;
        c = m == 0 ? 1 : -1;
    } else if (std::fmod(degrees, 90.0) == 0) {
        c = 0;
        s = (m == 90 || m == -270) ? 1 : -1;
    } else {
        const double a = degrees * std::numbers::pi / 180.0;
        c = std::cos(a);
        s = std::sin(a);
    }
}

// Which side of the line a-b the point lies: -1, 0 or 1.
int Side(double ax, double ay, double bx, double by, double px, double py) {
    const double v = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

} // namespace

void nsGetVertsFromRect(QPointF* v, const QRectF& r) {
    v[0] = QPointF(r.x(), r.y());
    v[1] = QPointF(r.x(), r.y() + r.height());
    v[2] = QPointF(r.x() + r.width(), r.y() + r.height());
    v[3] = QPointF(r.x() + r.width(), r.y());
}

void nsTranslateVerts(QPointF* v, double dx, double dy) {
    for (int i = 0; i < 4; ++i) v[i] += QPointF(dx, dy);
}

QRectF nsGetBounds(const QPointF* v) {
    double minX = v[0].x(), maxX = v[0].x(), minY = v[0].y(), maxY = v[0].y();
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, v[i].x());
        maxX = std::max(maxX, v[i].x());
        minY = std::min(minY, v[i].y());
        maxY = std::max(maxY, v[i].y());
    }
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

bool areIntersecting(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    const int a = Side(x1, y1, x2, y2, x3, y3), b = Side(x1, y1, x2, y2, x4, y4);
    if (a != 0 && a == b) return false;
    const int c = Side(x3, y3, x4, y4, x1, y1), d = Side(x3, y3, x4, y4, x2, y2);
    return !(c != 0 && c == d);
}

bool nsHitTest(const QPointF* v, int n, const QRectF& bounds, QPointF p) {
    if (n < 3) return false;
    const QPointF from(bounds.x() - 1, bounds.y());
    int crossings = 0;
    for (int i = 0; i < n; ++i) {
        const QPointF a = v[i], b = v[(i + 1) % n];
        crossings += areIntersecting(a.x(), a.y(), b.x(), b.y(), from.x(), from.y(), p.x(), p.y());
    }
    return (crossings & 1) != 0;
}

bool nsContainsVerts(const QPointF* outer, const QPointF* inner, QPointF outerOffset, QPointF innerOffset) {
    QPointF moved[4];
    for (int i = 0; i < 4; ++i) moved[i] = outer[i] + outerOffset;
    const QRectF bounds = nsGetBounds(moved);
    for (int i = 0; i < 4; ++i)
        if (!nsHitTest(moved, 4, bounds, inner[i] + innerOffset)) return false;
    return true;
}

QPointF nsPointInRectangle(const QPointF* v, QPointF p) {
    const QPointF d = p - v[0], e = v[1] - v[0];
    if (d == QPointF(0, 0)) return {0, 0};
    const double a = std::atan2(Cross(d, e), Dot(d, e));
    const double length = static_cast<float>(Length(d));
    return {std::sin(a) * length, std::cos(a) * length};
}

QPointF closestPointOnLine(QPointF origin, double degrees, QPointF point, double* distance) {
    double c, s;
    Turn(degrees, c, s);
    const QPointF dir(c, s);
    const double t = Dot(point - origin, dir);
    const QPointF closest = origin + dir * t;
    if (distance) *distance = Length(point - closest);
    return closest;
}

double distanceFromLineToPoint(QPointF a, QPointF b, QPointF p) {
    const double cross = Cross(b - a, p - a);
    const double length = Length(b - a);
    return length == 0 ? cross : std::fabs(cross) / length;
}

bool GLStringUnscaled::updateWithString(const QString& given, const platform::PlColorRef& background, double rotation) {
    const QString text = given.isEmpty() ? QStringLiteral("<no name>") : given;
    bool changed = !rendered_ || text != string_;
    if (static_cast<bool>(background) != static_cast<bool>(backgroundColor_) ||
        (background && !background->isEqual(*backgroundColor_)))
        changed = true;
    if (rotation != rotation_) {
        rotation_ = rotation;
        changed = true;
    }
    if (flipHorizontal_ != flipHorizontalDrawn_) {
        flipHorizontalDrawn_ = flipHorizontal_;
        changed = true;
    }
    if (!changed) return false;
    double c = 1, s = 0;
    if (rotation != 0) Turn(rotation, c, s);
    rotate2dMtx_[0] = c;
    rotate2dMtx_[1] = -s;
    rotate2dMtx_[2] = s;
    rotate2dMtx_[3] = c;
    backgroundColor_ = background;
    string_ = text;
    glString_.emplace();
    miniGlString_.emplace();
    ui::AttributedString attr = ui::attrStringWithColor(text, VNSColorCategory::defaultTextColor());
    if (fontSize_ != 0) attr.font.setPixelSize(fontSize_);
    imageWithAttrString(attr, rotation_, *glString_);
    currentSize_ = glString_->size;
    if (autosizeFont_) {
        attr.font.setPixelSize(ui::SystemFontSizeForControlSize(ui::ControlSize::Mini));
        imageWithAttrString(attr, rotation_, *miniGlString_);
    }
    rendered_ = true;
    ++renderings_;
    glTextureUpdateNeeded_ = true;
    return true;
}

QImage GLStringUnscaled::imageWithAttrString(const ui::AttributedString& text, double rotation,
                                             CoreGLStringUnscaled& holder) {
    const QSizeF raw = text.size();
    const double w = std::ceil(raw.width()), h = std::ceil(raw.height());
    holder.origSize = QSizeF(w, h);
    holder.attrStrVerts = {QPointF(0, 0), QPointF(0, h), QPointF(w, h), QPointF(w, 0)};
    const bool turned = rotation != 0 || flipHorizontal_;
    const double side = w + h;
    holder.size = turned ? QSizeF(side, side) : QSizeF(w, h);
    holder.midPoint = QPointF(holder.size.width() / 2, holder.size.height() / 2);
    holder.image = QImage();
    if (w <= 0 || h <= 0) return {};
    QImage image(static_cast<int>(holder.size.width()), static_cast<int>(holder.size.height()),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setTransform(ui::YUpTransform(image.height()));
    if (backgroundColor_) p.fillRect(QRectF(QPointF(0, 0), holder.size), ui::ToQColor(backgroundColor_));
    const QColor colour = ui::ToQColor(text.color);
    if (turned) {
        double angle = rotation;
        p.translate(side / 2, side / 2);
        if (flipHorizontal_) {
            p.scale(-1, 1);
            angle = -angle;
        }
        p.rotate(angle);
        p.translate(-w / 2, -h / 2);
        ui::DrawTextUpright(p, QRectF(0, 0, w, h), text.text, text.font, colour);
        // The corners turned about the text's centre, moved to the square's.
        const QPointF centre(w / 2, h / 2), squareCentre(side / 2, side / 2);
        for (QPointF& v : holder.attrStrVerts) {
            const QPointF d = v - centre;
            v = QPointF(rotate2dMtx_[0] * d.x() + rotate2dMtx_[1] * d.y(), rotate2dMtx_[2] * d.x() + rotate2dMtx_[3] * d.y()) +
                squareCentre;
        }
    } else {
        if (embossedColor_) {
            const QColor shade = ui::ToQColor(embossedColor_);
            ui::DrawTextUpright(p, QRectF(1, -2, w, h), text.text, text.font, shade);
            ui::DrawTextUpright(p, QRectF(2, -1, w, h), text.text, text.font, shade);
        }
        ui::DrawTextUpright(p, QRectF(0, 0, w, h), text.text, text.font, colour);
    }
    p.end();
    holder.image = image;
    return image;
}

void GLStringUnscaled::updateGLTextureIfNeeded(uint32_t, const QPointF* verts, const QRectF&) {
    if (!glString_ || glString_->image.isNull()) return;
    currentDrawAtOffset_ = unscaledCenter_ - glString_->midPoint;
    hitTestVert_ = currentDrawAtOffset_ + glString_->attrStrVerts[0];
    if (autosizeFont_ && verts && miniGlString_ && !miniGlString_->image.isNull()) {
        const bool mini = !nsHitTest(verts, 4, nsGetBounds(verts), hitTestVert_);
        if (mini != usingMiniSize_) {
            usingMiniSize_ = mini;
            glTextureUpdateNeeded_ = true;
        }
    }
    if (!glTextureUpdateNeeded_) return;
    glTextureUpdateNeeded_ = false;
    const CoreGLStringUnscaled& use = usingMiniSize_ ? *miniGlString_ : *glString_;
    currentSize_ = use.size;
    texture_ = use.image;
    ++textureUpdates_;
}

void GLStringUnscaled::drawGLunscaled(QPainter& painter, uint32_t texture, const QRectF& scaledRect,
                                      const QPointF* givenVerts, uint32_t constraints, QPointF indention, float sx,
                                      float sy, const float* colorMultiplier) {
    unscaledCenter_ = QPointF(scaledRect.center().x() * sx, scaledRect.center().y() * sy);
    QPointF verts[4];
    const QPointF* polygon = nullptr;
    if (givenVerts) {
        for (int i = 0; i < 4; ++i) verts[i] = QPointF(givenVerts[i].x() * sx, givenVerts[i].y() * sy);
        polygon = verts;
    }
    updateGLTextureIfNeeded(texture, polygon, scaledRect);
    if (!glString_ || glString_->image.isNull()) return;
    const CoreGLStringUnscaled& use = usingMiniSize_ && miniGlString_ ? *miniGlString_ : *glString_;
    QPointF offset = currentDrawAtOffset_;
    if (constraints == 6 && polygon) {
        offset = polygon[1] - use.attrStrVerts[1];
    } else if (constraints == 0 && autosizeFont_ && polygon && usingMiniSize_) {
        offset = unscaledCenter_ - use.midPoint;
        if (!nsHitTest(polygon, 4, nsGetBounds(polygon), offset + use.attrStrVerts[0])) {
            const QPointF leftMiddle = (use.attrStrVerts[0] + use.attrStrVerts[1]) / 2;
            offset = (polygon[0] + polygon[1]) / 2 - leftMiddle;
            indention.rx() += 2;
        }
    }
    if (indention != QPointF(0, 0))
        indention = QPointF(rotate2dMtx_[0] * indention.x() + rotate2dMtx_[1] * indention.y(),
                            rotate2dMtx_[2] * indention.x() + rotate2dMtx_[3] * indention.y());
    offset += indention;
    offset = QPointF(std::trunc(offset.x()), std::trunc(offset.y()));
    for (int i = 0; i < 4; ++i) drawnAttrStrVerts_[static_cast<std::size_t>(i)] = use.attrStrVerts[static_cast<std::size_t>(i)] + offset;
    painter.save();
    painter.scale(sx != 0 ? 1.0 / sx : 1.0, sy != 0 ? 1.0 / sy : 1.0);
    painter.translate(offset);
    finishDrawItemText(painter, texture, colorMultiplier);
    painter.restore();
}

void GLStringUnscaled::finishDrawItemText(QPainter& painter, uint32_t, const float* m) {
    if (texture_.isNull()) return;
    const QSizeF size(std::trunc(currentSize_.width()), std::trunc(currentSize_.height()));
    QImage tinted = texture_;
    if (m && !(m[0] == 1 && m[1] == 1 && m[2] == 1 && m[3] == 1)) {
        tinted = texture_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < tinted.height(); ++y) {
            auto* px = reinterpret_cast<QRgb*>(tinted.scanLine(y));
            for (int x = 0; x < tinted.width(); ++x) {
                auto f = [](int c, float k) { return std::clamp(static_cast<int>(std::lround(c * k)), 0, 255); };
                const int a = f(qAlpha(px[x]), m[3]);
                px[x] = qRgba(std::min(f(qRed(px[x]), m[0] * m[3]), a), std::min(f(qGreen(px[x]), m[1] * m[3]), a),
                              std::min(f(qBlue(px[x]), m[2] * m[3]), a), a);
            }
        }
    }
    ui::DrawCGImage(painter, QRectF(QPointF(0, 0), size), tinted);
}

QSizeF GLStringUnscaled::currentSize() const {
    return currentSize_;
}
