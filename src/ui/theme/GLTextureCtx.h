#pragma once
// An off-screen drawing context: open it, draw with a painter whose origin
// is at the lower left (y up, as skins are designed), close it, and keep the
// result as a picture. The pictures were OpenGL textures once; here every
// view paints with QPainter, so finishing a drawing makes the picture and
// nothing is uploaded anywhere.

#include "platform/foundation/PlBase.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <memory>

class GLTextureCtx : public platform::PlBase {
public:
    // Each size is raised to the next whole number when it has a fraction.
    static platform::PlRef<GLTextureCtx> initWithWidth(double width, double height);
    ~GLTextureCtx() override;

    double width() const { return width_; }
    double height() const { return height_; }
    QRectF imageRect() const { return QRectF(0, 0, width_, height_); }

    // Makes the bitmap on first use and opens a painter on it, antialiased
    // and with smooth image scaling, cleared to transparent, y up. Null when
    // the size holds no pixel. The painter stays valid until unlock.
    QPainter* lockFocusAndClear();
    // While open: the painter's y runs down from the top from now on.
    void flipContext();
    // Finishes the drawing: the bitmap becomes the kept picture. Does nothing
    // when the context was never opened. Making a texture is asked for by
    // OpenGL callers only; there are none here, so it changes nothing.
    void unlockFocusAndDraw(bool makeTexture);

    QPainter* painter() const { return context_.get(); }
    bool isOpen() const { return context_ != nullptr; }
    // The last finished drawing (null before the first).
    const QImage& cgImageRef() const { return cgImage_; }
    const QImage& nsImage() const { return nsImage_; }
    void setNsImage(QImage image) { nsImage_ = std::move(image); }

protected:
    GLTextureCtx(double width, double height);

    double width_;
    double height_;
    QImage offscreenBitmap_;
    std::unique_ptr<QPainter> context_;
    QImage cgImage_;
    QImage nsImage_;
};
