#include "ui/geometry/SDrawingRect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const double kDegreesPerRadian = 180.0 / std::numbers::pi;

void SDrawingPoint::RotateAboutOrigin(double a) {
    const double px = x, py = y;
    x = static_cast<float>(px * std::cos(a) - py * std::sin(a));
    y = static_cast<float>(px * std::sin(a) + py * std::cos(a));
}

void SDrawingPoint::RotateAboutOriginDegrees(double degrees) {
    RotateAboutOrigin(degrees / kDegreesPerRadian);
}

SDrawingRect SDrawingRect::operator|(const SDrawingRect& r) const {
    return {std::min(left, r.left), std::max(top, r.top), std::max(right, r.right), std::min(bottom, r.bottom)};
}

SDrawingRect SDrawingRect::operator&(const SDrawingRect& r) const {
    SDrawingRect out{std::max(left, r.left), std::min(top, r.top), std::min(right, r.right),
                     std::max(bottom, r.bottom)};
    const bool anyNaN = std::isnan(left) || std::isnan(top) || std::isnan(right) || std::isnan(bottom) ||
                        std::isnan(r.left) || std::isnan(r.top) || std::isnan(r.right) || std::isnan(r.bottom);
    if (anyNaN || out.left > out.right || out.top < out.bottom) out.SetEmpty();
    return out;
}

SDrawingRect SDrawingRect::operator*(double f) const {
    return {static_cast<float>(left * f), static_cast<float>(top * f), static_cast<float>(right * f),
            static_cast<float>(bottom * f)};
}

int SDrawingRect::GetBitCode(const SDrawingPoint& p) const {
    int code = 0;
    if (p.y > top)
        code |= 1;
    else if (p.y < bottom)
        code |= 2;
    if (p.x > right)
        code |= 4;
    else if (p.x < left)
        code |= 8;
    return code;
}

bool SDrawingRect::IntersectsWithLine(const SDrawingPoint& a, const SDrawingPoint& b) const {
    if (IsEmpty()) return false;
    return (GetBitCode(a) & GetBitCode(b)) == 0;
}
