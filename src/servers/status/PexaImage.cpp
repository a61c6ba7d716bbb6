#include "servers/status/PexaImage.h"

#include "platform/foundation/PlBundle.h"

#include <QImage>
#include <QPainter>

platform::PlRef<PexaImage> PexaImage::imageWithResourceNamed(const std::string& name) {
    auto image = platform::PlMake<PexaImage>();
    const platform::PlString path = platform::PlBundle::mainBundle().pathForResource(name, "");
    if (!path.isNil()) image->setImageData(platform::PlData::dataWithContentsOfFile(path));
    return image;
}

void PexaImage::setImageData(const platform::PlData& data) {
    imageData_ = data;
}

PxCGImageRef PexaImage::cg_image() {
    wanted_ = kWantedLooks;
    if (!imageData_.isNil() && imageData_.length() > 0) {
        PexaDecompressJPEG::instance().decompressJPEGData(imageData_.bytes(), imageData_.length(),
                                                          static_cast<int>(imageSize_.width), &image_);
        imageData_ = platform::PlData();
    }
    return image_;
}

int PexaImage::wanted() {
    if (wanted_ == 0) return 0;
    return --wanted_;
}

platform::PlRect PexaImage::getCenteredRect(const platform::PlRect& rect) {
    const PxCGImageRef image = cg_image();
    if (!image) return rect;
    double w = originalSize_.width, h = originalSize_.height;
    if (w <= 0 || h <= 0) {
        w = image->width();
        h = image->height();
    }
    if (w <= 0 || h <= 0) return rect;
    const double scale = std::min(rect.size.width / w, rect.size.height / h);
    const double fw = w * scale, fh = h * scale;
    return platform::PlMakeRect(rect.origin.x + (rect.size.width - fw) / 2, rect.origin.y + (rect.size.height - fh) / 2,
                                fw, fh);
}

void PexaImage::drawInContext(QPainter& context, const platform::PlRect& rect, bool flipped) {
    if (!image_ || !image_->bitmap || image_->width() <= 0) return;
    const platform::Image& bitmap = *image_->bitmap;
    const QImage picture(reinterpret_cast<const uchar*>(bitmap.pixels.data()), bitmap.width, bitmap.height,
                         bitmap.width * 4, QImage::Format_ARGB32);
    const QRectF target(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    context.save();
    context.setRenderHint(QPainter::SmoothPixmapTransform, image_->shouldInterpolate);
    if (flipped) {
        context.translate(0, target.top() + target.bottom());
        context.scale(1, -1);
    }
    context.drawImage(target, picture);
    context.restore();
}
