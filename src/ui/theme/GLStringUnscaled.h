#pragma once
// A text label rendered once into a picture and drawn in a zoomable view at
// its own pixel size whatever the view's scale: optionally rotated, mirrored,
// embossed, and switched to the smallest system font when it does not fit
// its polygon; with the small polygon functions it uses. The pictures stood
// in OpenGL textures; here the "texture" is the picture a painter draws, and
// no view of the program uses these labels yet.

#include "platform/color/PlColor.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace ui {
struct AttributedString;
}

// Polygon functions (a polygon is four points unless a count is given).
void nsGetVertsFromRect(QPointF* verts, const QRectF& rect);
void nsTranslateVerts(QPointF* verts, double dx, double dy);
QRectF nsGetBounds(const QPointF* verts);
// False when both ends of one segment lie strictly on one side of the
// other's line (tested both ways); touching counts as intersecting.
bool areIntersecting(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
// Inside when the edges crossing the segment from (bounds.x - 1, bounds.y)
// to the point are odd in number.
bool nsHitTest(const QPointF* verts, int count, const QRectF& bounds, QPointF point);
bool nsContainsVerts(const QPointF* outer, const QPointF* inner, QPointF outerOffset, QPointF innerOffset);
// The point against the polygon's first edge: (across, along) it.
QPointF nsPointInRectangle(const QPointF* verts, QPointF point);
QPointF closestPointOnLine(QPointF origin, double angleDegrees, QPointF point, double* distance);
double distanceFromLineToPoint(QPointF a, QPointF b, QPointF point);

// One rendered text picture.
struct CoreGLStringUnscaled {
    QSizeF size;
    QImage image;
    std::array<QPointF, 4> attrStrVerts{}; // bottom-left, top-left, top-right, bottom-right
    QPointF midPoint;
    QSizeF origSize;
};

class GLStringUnscaled {
public:
    const QString& string() const { return string_; }
    const platform::PlColorRef& backgroundColor() const { return backgroundColor_; }
    double rotation() const { return rotation_; }
    const platform::PlColorRef& embossedColor() const { return embossedColor_; }
    void setEmbossedColor(platform::PlColorRef c) { embossedColor_ = std::move(c); }
    int32_t fontSize() const { return fontSize_; }
    void setFontSize(int32_t size) { fontSize_ = size; }
    bool autosizeFont() const { return autosizeFont_; }
    void setAutosizeFont(bool on) { autosizeFont_ = on; }
    bool flipHorizontal() const { return flipHorizontal_; }
    void setFlipHorizontal(bool on) { flipHorizontal_ = on; }

    // Renders again only when the text, background, rotation or mirroring
    // changed; answers whether it did. An absent text shows "<no name>".
    bool updateWithString(const QString& text, const platform::PlColorRef& background, double rotation);
    // The picture of the text into the holder; null for a text without extent.
    QImage imageWithAttrString(const ui::AttributedString& text, double rotation, CoreGLStringUnscaled& holder);
    // Chooses the normal or the small picture for the polygon and takes it
    // into the texture when marked.
    void updateGLTextureIfNeeded(uint32_t texture, const QPointF* verts, const QRectF& rect);
    // Draws the label centred on the rectangle (view units, scaled by the
    // factors to pixels), placed on the polygon by the constraints.
    void drawGLunscaled(QPainter& painter, uint32_t texture, const QRectF& scaledRect, const QPointF* verts,
                        uint32_t constraints, QPointF indention, float scaleFactorX, float scaleFactorY,
                        const float* colorMultiplier);
    void finishDrawItemText(QPainter& painter, uint32_t texture, const float* colorMultiplier);
    QSizeF currentSize() const;

    bool usingMiniSize() const { return usingMiniSize_; }
    int renderings() const { return renderings_; }
    int textureUpdates() const { return textureUpdates_; }
    const std::array<QPointF, 4>& drawnVerts() const { return drawnAttrStrVerts_; }
    const QImage& textureImage() const { return texture_; }

private:
    QString string_;
    platform::PlColorRef backgroundColor_;
    std::optional<CoreGLStringUnscaled> glString_;
    double rotation_ = 0;
    double rotate2dMtx_[4] = {1, 0, 0, 1}; // cos, -sin, sin, cos
    QPointF rotationOffset_;
    platform::PlColorRef embossedColor_;
    int32_t fontSize_ = 0;
    bool autosizeFont_ = false;
    std::optional<CoreGLStringUnscaled> miniGlString_;
    bool usingMiniSize_ = false;
    bool flipHorizontal_ = false;
    bool flipHorizontalDrawn_ = false;
    bool rendered_ = false;
    QSizeF currentSize_;
    QPointF unscaledCenter_;
    QPointF currentDrawAtOffset_;
    std::array<QPointF, 4> drawnAttrStrVerts_{};
    QPointF hitTestVert_;
    bool glTextureUpdateNeeded_ = false;
    QImage texture_;
    int renderings_ = 0;
    int textureUpdates_ = 0;
};
