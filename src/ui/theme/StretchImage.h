#pragma once
// A horizontally stretchable skin: a fixed left cap, a fixed right cap, a
// middle stretched from one pixel column and an optional extra strip just
// left of the right cap. Drawn at any width as three or four quads (the
// texture path), by compositing the picture's parts, or at any size as a
// nine-part image whose stretched copies are cached for up to five sizes
// besides the picture's own.

#include "ui/image/CGImageUtil.h"
#include "ui/theme/GLTextureCtx.h"

#include <QColor>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <vector>

class StretchImage final : public GLTextureCtx {
public:
    static constexpr int kCachedSizes = 5;

    static platform::PlRef<StretchImage> initWithLeftWidth(int32_t leftWidth, int32_t rightWidth, int32_t totalWidth,
                                                           int32_t height);
    // A stretch image is only made with its caps.
    static platform::PlRef<StretchImage> initWithWidth(double, double) { return {}; }

    int32_t leftWidth() const { return leftWidth_; }
    int32_t rightWidth() const { return rightWidth_; }
    int32_t minWidth() const { return minWidth_; }
    int32_t extraX() const { return extraX_; }
    int32_t extraWidth() const { return extraWidth_; }
    void setExtraX(int32_t x, int32_t width) {
        extraX_ = x;
        extraWidth_ = width;
    }
    uint32_t glTexture() const { return glTexture_; }
    void setGlTexture(uint32_t name) { glTexture_ = name; }
    // The texture matrix of the OpenGL path: the quads here address pixels
    // directly, so there is nothing to set.
    void setupTextureMatrix() {}
    void resetTextureMatrix() {}

    // The texture path. The quads span y 0 to 1 in the painter's units, the
    // picture's first row at y 0 (as a texture's first row is), x in pixels;
    // the tint multiplies every pixel as a current colour would.
    void drawGLTexture(QPainter& painter, int32_t x, int32_t destWidth, uint32_t extraFlags,
                       QColor tint = Qt::white);
    // The picture's parts at y 0 with its own height: copy compositing when
    // the flags are 0, source-over otherwise. No extra strip.
    void drawNSImage(QPainter& painter, int32_t x, int32_t destWidth, uint32_t extraFlags);
    // At any size: the picture itself at its own size, else a nine-part copy.
    void drawCGImageInFrame(QPainter& painter, const QRectF& frame);
    void drawCGImageInFrame(const QRectF& frame, QPainter& context) { drawCGImageInFrame(context, frame); }
    // Flags 0: as above. Else parts of the picture: 2 the left cap, 4 the
    // right cap at the frame's left edge; any value the middle to the right edge.
    void drawCGImageInFrame(QPainter& painter, const QRectF& frame, int32_t optionFlags);
    void drawDefaultImageInFrame(QPainter& painter, const QRectF& frame);

    // What the size path made: the nine-part corner and the cached sizes,
    // and how many draws went without a cache slot.
    QPointF ninePartCorner() const;
    std::vector<QSizeF> cachedLayerSizes() const;
    bool hasDefaultLayer() const { return !defaultLayer_.isNull(); }
    int uncachedDraws() const { return uncachedDraws_; }

private:
    StretchImage(int32_t left, int32_t right, int32_t total, int32_t height);
    QImage ninePartLayer(QSizeF size);

    int32_t leftWidth_;
    int32_t rightWidth_;
    int32_t minWidth_;
    int32_t extraX_ = -1;
    int32_t extraWidth_ = -1;
    uint32_t glTexture_ = 0;

    ui::NinePartFrags cgImageFrags_;
    bool fragsCut_ = false;
    QImage defaultLayer_;
    struct Layer {
        QSizeF size;
        QImage image;
    };
    std::array<Layer, kCachedSizes> cgLayers_;
    int uncachedDraws_ = 0;
};
