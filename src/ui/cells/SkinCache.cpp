#include "ui/cells/SkinCache.h"

#include "ui/theme/DkThemePexa.h"

#include <cmath>

namespace ui {

SkinPainting::SkinPainting(int32_t leftCap, int32_t rightCap, const QSizeF& size) {
    const auto w = static_cast<int32_t>(size.width()), h = static_cast<int32_t>(size.height());
    image_ = StretchImage::initWithLeftWidth(leftCap, rightCap, w, h);
    DkThemePexa::setFlipShadow(true);
    painter_ = image_ ? image_->lockFocusAndClear() : nullptr;
}

SkinPainting::~SkinPainting() {
    if (!finished_) finish();
}

platform::PlRef<StretchImage> SkinPainting::finish() {
    if (!finished_) {
        finished_ = true;
        if (image_) image_->unlockFocusAndDraw(false);
        painter_ = nullptr;
        DkThemePexa::setFlipShadow(false);
    }
    return image_;
}

bool SkinNeedsPainting(const platform::PlRef<StretchImage>& skin, const QRectF& frame) {
    if (!skin) return true;
    return skin->width() > std::floor(frame.width()) || skin->height() > std::floor(frame.height());
}

} // namespace ui
