#include "ui/theme/GLTextureCtx.h"

#include "ui/geometry/YUpGeometry.h"

#include <cmath>

namespace {
double Whole(double v) {
    if (!(v > 0)) return 0;
    const double t = std::trunc(v);
    return t == v ? v : t + 1;
}
} // namespace

GLTextureCtx::GLTextureCtx(double width, double height) : width_(Whole(width)), height_(Whole(height)) {}

GLTextureCtx::~GLTextureCtx() {
    if (context_) context_->end();
}

platform::PlRef<GLTextureCtx> GLTextureCtx::initWithWidth(double width, double height) {
    return platform::PlRef<GLTextureCtx>(new GLTextureCtx(width, height));
}

QPainter* GLTextureCtx::lockFocusAndClear() {
    if (context_) return context_.get();
    // Bitmaps stay within what a picture decoder accepts (8192 a side).
    if (width_ < 1 || height_ < 1 || width_ > 8192 || height_ > 8192) return nullptr;
    if (offscreenBitmap_.isNull())
        offscreenBitmap_ = QImage(static_cast<int>(width_), static_cast<int>(height_), QImage::Format_ARGB32_Premultiplied);
    context_ = std::make_unique<QPainter>(&offscreenBitmap_);
    context_->setRenderHint(QPainter::Antialiasing, true);
    context_->setRenderHint(QPainter::SmoothPixmapTransform, true);
    context_->setCompositionMode(QPainter::CompositionMode_Source);
    context_->fillRect(offscreenBitmap_.rect(), Qt::transparent);
    context_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    context_->setTransform(ui::YUpTransform(height_));
    return context_.get();
}

void GLTextureCtx::flipContext() {
    if (!context_) return;
    context_->translate(0, height_);
    context_->scale(1, -1);
}

void GLTextureCtx::unlockFocusAndDraw(bool) {
    if (offscreenBitmap_.isNull()) return;
    if (context_) {
        context_->end();
        context_.reset();
    }
    // The kept pictures share the bitmap's pixels until it is drawn again.
    cgImage_ = offscreenBitmap_;
    nsImage_ = cgImage_;
}
