#pragma once
// A drop shadow as the themes give it: colour, blur radius and an offset in
// screen terms (a negative y is down on the device, whatever the painter's
// transform). Shadows are immutable once handed out; a theme keeps them.

#include "platform/color/PlColor.h"

#include <QPainter>
#include <QRectF>
#include <QSizeF>

#include <functional>

namespace ui {

class PlShadow final : public platform::PlBase {
public:
    static platform::PlRef<PlShadow> make(platform::PlColorRef color, qreal blurRadius, QSizeF offset);
    const platform::PlColorRef& shadowColor() const { return color_; }
    qreal shadowBlurRadius() const { return blur_; }
    QSizeF shadowOffset() const { return offset_; }
    // A copy with the vertical offset of the opposite sign.
    platform::PlRef<PlShadow> mirrored() const;

private:
    PlShadow(platform::PlColorRef color, qreal blur, QSizeF offset)
        : color_(std::move(color)), blur_(blur), offset_(offset) {}
    platform::PlColorRef color_;
    qreal blur_;
    QSizeF offset_;
};
using PlShadowRef = platform::PlRef<PlShadow>;

// Draws what `draw` paints with the shadow under it. `bounds` (in the
// painter's coordinates) holds everything `draw` paints. Without a shadow,
// or with a clear one, it only draws.
void DrawWithShadow(QPainter& painter, const PlShadow* shadow, const QRectF& bounds,
                    const std::function<void(QPainter&)>& draw);

} // namespace ui
