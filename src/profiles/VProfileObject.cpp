#include "profiles/VProfileObject.h"

#include <algorithm>
#include <cmath>

const std::string& VProfileIDObject::label() const {
    static const std::string empty;
    return empty;
}

void VProfileColor::getSRGB(float& red, float& green, float& blue) const {
    auto gamma = [](float c) {
        c = std::clamp(c, 0.0f, 1.0f);
        return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    };
    red = gamma(3.2404542f * x - 1.5371385f * y - 0.4985314f * z);
    green = gamma(-0.9692660f * x + 1.8760108f * y + 0.0415560f * z);
    blue = gamma(0.0556434f * x - 0.2040259f * y + 1.0572252f * z);
}
