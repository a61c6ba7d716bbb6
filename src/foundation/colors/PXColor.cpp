#include "foundation/colors/PXColor.h"

#include "foundation/VSystemLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

using platform::CGColor;
using platform::CGColorRef;
using platform::PlColor;
using platform::PlColorRef;
using platform::PlRef;

namespace {

constexpr std::size_t kCGColorSlots = 255;

// Never emptied: the colours live for the run.
std::array<PlRef<PXColor>, 256 * 256>& GrayColors() {
    static auto* table = new std::array<PlRef<PXColor>, 256 * 256>();
    return *table;
}

struct CGColorSlots {
    std::array<CGColorRef, kCGColorSlots> cgColors;
    std::array<PlRef<PXColor>, kCGColorSlots> colors;
    std::size_t used = 0;
};

CGColorSlots& RGBSlots() {
    static auto* slots = new CGColorSlots();
    return *slots;
}

} // namespace

const std::array<std::string, 5>& initPXChildColorSpaces() {
    static const std::array<std::string, 5> spaces{platform::NSDeviceRGBColorSpace, platform::NSCalibratedWhiteColorSpace,
                                                   platform::NSCalibratedBlackColorSpace,
                                                   platform::NSGenericRGBColorSpaceName,
                                                   platform::NSGenericGrayColorSpaceName};
    return spaces;
}

int PXColor::Level(double value) {
    if (!(value > 0)) return 0; // negatives and NaN
    const double scaled = value * 255.0;
    return scaled >= 255.0 ? 255 : static_cast<int>(scaled);
}

PlRef<PXColor> PXColor::colorWithCalibratedWhite(double white, double alpha) {
    PlRef<PXColor>& slot = GrayColors()[static_cast<std::size_t>(Level(white)) * 256 + Level(alpha)];
    if (!slot) {
        PlRef<PXColor> made(new PXColor());
        made->initWithWhite(white, alpha);
        slot = made;
    }
    return slot;
}

PlRef<PXColor> PXColor::colorWithCGColor(const CGColorRef& color) {
    if (!color) return {};
    CGColorSlots& slots = RGBSlots();
    for (std::size_t i = 0; i < slots.used; ++i)
        if (slots.cgColors[i] == color) return slots.colors[i];
    if (slots.used == kCGColorSlots) return {};
    PlRef<PXColor> made(new PXColor());
    if (!made->initWithCGColor(color)) return {};
    slots.cgColors[slots.used] = color;
    slots.colors[slots.used] = made;
    ++slots.used;
    return made;
}

void PXColor::initWithWhite(double white, double alpha) {
    initPXChildColorSpaces();
    vars_.cgColor_ = CGColor::createGenericGray(white, alpha);
    vars_.isGray_ = true;
    vars_.white_ = white;
    vars_.whiteInt_ = Level(white);
    vars_.r_ = vars_.g_ = vars_.b_ = vars_.white_;
    vars_.rInt_ = vars_.gInt_ = vars_.bInt_ = vars_.whiteInt_;
    vars_.alpha_ = alpha;
    vars_.alphaInt_ = Level(alpha);
    vars_.sharedColor_ = PlColor::colorWithCalibratedWhite(vars_.whiteInt_ / 255.0, vars_.alphaInt_ / 255.0);
    spaceName_ = platform::NSCalibratedRGBColorSpace;
    vars_.descr_ = describe(false);
    sharedDeviceColor();
    makeChildren();
}

bool PXColor::initWithCGColor(const CGColorRef& color) {
    initPXChildColorSpaces();
    const std::size_t count = color->numberOfComponents();
    if (count == 0) return false;
    vars_.cgColor_ = color;
    const double* c = color->components();
    if (count == 4) {
        vars_.r_ = c[0];
        vars_.g_ = c[1];
        vars_.b_ = c[2];
        vars_.white_ = (c[0] + c[1] + c[2]) / 3.0;
        vars_.alpha_ = c[3];
        vars_.isGray_ = c[0] == c[1] && c[1] == c[2];
    } else {
        vars_.white_ = vars_.r_ = vars_.g_ = vars_.b_ = c[0];
        vars_.alpha_ = c[1];
        vars_.isGray_ = true;
    }
    vars_.whiteInt_ = Level(vars_.white_);
    vars_.rInt_ = Level(vars_.r_);
    vars_.gInt_ = Level(vars_.g_);
    vars_.bInt_ = Level(vars_.b_);
    vars_.alphaInt_ = Level(vars_.alpha_);
    vars_.sharedColor_ =
        vars_.isGray_ ? PlColor::colorWithCalibratedWhite(vars_.whiteInt_ / 255.0, vars_.alphaInt_ / 255.0)
                      : PlColor::colorWithCalibratedRed(vars_.rInt_ / 255.0, vars_.gInt_ / 255.0, vars_.bInt_ / 255.0,
                                                        vars_.alphaInt_ / 255.0);
    spaceName_ = platform::NSCalibratedRGBColorSpace;
    vars_.descr_ = describe(false);
    sharedDeviceColor();
    makeChildren();
    return true;
}

PlColorRef PXColor::sharedDeviceColor() {
    if (!vars_.sharedDeviceColor_ && vars_.sharedColor_) {
        vars_.sharedDeviceColor_ = vars_.sharedColor_->colorUsingColorSpaceName(platform::NSDeviceRGBColorSpace);
        if (vars_.sharedDeviceColor_ && vars_.sharedDeviceColor_->numberOfComponents() == 4) {
            vars_.sharedDeviceColor_->getRed(&vars_.deviceRed_, &vars_.deviceGreen_, &vars_.deviceBlue_, nullptr);
            vars_.deviceWhite_ = (vars_.deviceRed_ + vars_.deviceGreen_ + vars_.deviceBlue_) / 3.0;
            vars_.deviceRedInt_ = Level(vars_.deviceRed_);
            vars_.deviceGreenInt_ = Level(vars_.deviceGreen_);
            vars_.deviceBlueInt_ = Level(vars_.deviceBlue_);
            vars_.deviceWhiteInt_ = (vars_.deviceRedInt_ + vars_.deviceGreenInt_ + vars_.deviceBlueInt_) / 3;
        }
        if (vars_.sharedDeviceColor_) {
            double r, g, b, a;
            vars_.sharedDeviceColor_->getRed(&r, &g, &b, &a);
            vars_.deviceCGColor_ = CGColor::createDeviceRGB(r, g, b, a);
        }
    }
    return vars_.sharedDeviceColor_;
}

void PXColor::makeChildren() {
    const auto& spaces = initPXChildColorSpaces();
    for (std::size_t i = 0; i < spaces.size(); ++i) {
        PlRef<PXColor> child(new PXColor());
        child->initChild(spaces[i], vars_, this);
        childColors_[i] = child;
    }
}

void PXColor::initChild(const std::string& spaceName, const _PXColorStruct& vars, PXColor* parent) {
    parent_ = parent;
    vars_ = vars;
    spaceName_ = spaceName;
    vars_.isDevice_ = spaceName == platform::NSDeviceRGBColorSpace;
    vars_.descr_ = describe(vars_.isDevice_);
}

PXColor* PXColor::child(std::size_t index) const {
    return index < childColors_.size() ? childColors_[index].get() : nullptr;
}

std::string PXColor::describe(bool device) const {
    char text[160];
    if (vars_.isGray_)
        std::snprintf(text, sizeof text, "%s %f %f", spaceName_.c_str(), device ? vars_.deviceWhite_ : vars_.white_,
                      vars_.alpha_);
    else if (device)
        std::snprintf(text, sizeof text, "%s %f %f %f %f", spaceName_.c_str(), vars_.deviceRed_, vars_.deviceGreen_,
                      vars_.deviceBlue_, vars_.alpha_);
    else
        std::snprintf(text, sizeof text, "%s %f %f %f %f", spaceName_.c_str(), vars_.r_, vars_.g_, vars_.b_,
                      vars_.alpha_);
    return text;
}

std::string PXColor::description() const {
    return describe(vars_.isDevice_);
}

int PXColor::numberOfComponents() const {
    const std::string& n = spaceName_;
    if (n == platform::NSCalibratedWhiteColorSpace || n == platform::NSCalibratedBlackColorSpace ||
        n == platform::NSGenericGrayColorSpaceName)
        return 2;
    if (n == platform::NSCalibratedRGBColorSpace || n == platform::NSDeviceRGBColorSpace ||
        n == platform::NSGenericRGBColorSpaceName || n.find("RGB") != std::string::npos)
        return 4;
    VSystemLog("unknown PXColor space %s", n.c_str());
    return 2;
}

void PXColor::getRed(double* red, double* green, double* blue, double* alpha) const {
    if (red) *red = redComponent();
    if (green) *green = greenComponent();
    if (blue) *blue = blueComponent();
    if (alpha) *alpha = vars_.alpha_;
}

void PXColor::getWhite(double* white, double* alpha) const {
    if (white) *white = whiteComponent();
    if (alpha) *alpha = vars_.alpha_;
}

double PXColor::redComponent() const {
    return vars_.isDevice_ ? vars_.deviceRed_ : vars_.r_;
}
double PXColor::greenComponent() const {
    return vars_.isDevice_ ? vars_.deviceGreen_ : vars_.g_;
}
double PXColor::blueComponent() const {
    return vars_.isDevice_ ? vars_.deviceBlue_ : vars_.b_;
}
double PXColor::whiteComponent() const {
    return vars_.isDevice_ ? vars_.deviceWhite_ : vars_.white_;
}

void PXColor::hsv(float out[3]) const {
    const float rgb[3] = {static_cast<float>(redComponent()), static_cast<float>(greenComponent()),
                          static_cast<float>(blueComponent())};
    rgbToHsv(rgb, out);
}

double PXColor::hueComponent() const {
    float h[3];
    hsv(h);
    return h[0] == -1.0f ? 0.0 : h[0] / 6.0;
}

double PXColor::saturationComponent() const {
    float h[3];
    hsv(h);
    return h[1];
}

void PXColor::getComponents(double* components) const {
    if (!components) return;
    if (numberOfComponents() == 4) {
        getRed(&components[0], &components[1], &components[2], &components[3]);
    } else {
        components[0] = whiteComponent();
        components[1] = vars_.alpha_;
    }
}

PlColorRef PXColor::colorUsingColorSpaceName(const std::string& name) const {
    if (parent_) return parent_->colorUsingColorSpaceName(name);
    const auto& spaces = initPXChildColorSpaces();
    for (std::size_t i = 0; i < spaces.size(); ++i)
        if (spaces[i] == name) return PlColorRef(childColors_[i].get());
    if (name == platform::NSCalibratedRGBColorSpace) return PlColorRef(const_cast<PXColor*>(this));
    VSystemLog("unknown PXColor space %s", name.c_str());
    return vars_.sharedColor_ ? vars_.sharedColor_->colorUsingColorSpaceName(name) : PlColorRef();
}

PlColorRef PXColor::colorUsingColorSpaceName(const std::string& name, bool forDevice) const {
    const std::string wanted = name.empty() && forDevice ? std::string(platform::NSDeviceRGBColorSpace) : name;
    if (parent_) return parent_->colorUsingColorSpaceName(wanted);
    return vars_.sharedColor_ ? vars_.sharedColor_->colorUsingColorSpaceName(wanted) : PlColorRef();
}

PlColorRef PXColor::blendedColorWithFraction(double fraction, const PlColorRef& other) const {
    return vars_.sharedColor_ ? vars_.sharedColor_->blendedColorWithFraction(fraction, other) : PlColorRef();
}

PlColorRef PXColor::colorWithAlphaComponent(double alpha) const {
    if (vars_.isGray_ || numberOfComponents() == 2) return colorWithCalibratedWhite(vars_.white_, alpha);
    return vars_.sharedColor_ ? vars_.sharedColor_->colorWithAlphaComponent(alpha) : PlColorRef();
}

CGColorRef PXColor::CGColor() const {
    return spaceName_ == platform::NSDeviceRGBColorSpace ? vars_.deviceCGColor_ : vars_.cgColor_;
}

bool PXColor::isEqual(const platform::PlBase& other) const {
    if (this == &other) return true;
    if (const auto* o = dynamic_cast<const PXColor*>(&other)) {
        const _PXColorStruct& v = o->vars_;
        if (vars_.isGray_ && v.isGray_) return vars_.whiteInt_ == v.whiteInt_ && vars_.alphaInt_ == v.alphaInt_;
        return vars_.rInt_ == v.rInt_ && vars_.gInt_ == v.gInt_ && vars_.bInt_ == v.bInt_ &&
               vars_.alphaInt_ == v.alphaInt_;
    }
    return vars_.sharedColor_ && vars_.sharedColor_->isEqual(other);
}

uint32_t PXColor::uniqueID() const {
    return static_cast<uint32_t>(vars_.rInt_) << 24 | static_cast<uint32_t>(vars_.gInt_) << 16 |
           static_cast<uint32_t>(vars_.bInt_) << 8 | static_cast<uint32_t>(vars_.alphaInt_);
}

void rgbToHsv(const float* rgb, float* hsv) {
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    const float x = std::min({r, g, b});
    const float v = std::max({r, g, b});
    if (v == x) {
        hsv[0] = -1.0f;
        hsv[1] = 0.0f;
        hsv[2] = v;
        return;
    }
    float f;
    float i;
    if (r == x) {
        f = g - b;
        i = 3.0f;
    } else if (g == x) {
        f = b - r;
        i = 5.0f;
    } else {
        f = r - g;
        i = 1.0f;
    }
    hsv[0] = i - f / (v - x);
    hsv[1] = (v - x) / v;
    hsv[2] = v;
}

void hsvToRgb(const float* hsv, float* rgb) {
    const float h = hsv[0], s = hsv[1], v = hsv[2];
    if (h == -1.0f) {
        rgb[0] = rgb[1] = rgb[2] = v;
        return;
    }
    const int i = static_cast<int>(std::floor(h));
    float f = h - static_cast<float>(i);
    if (!(i & 1)) f = 1.0f - f;
    const float m = v * (1.0f - s);
    const float n = v * (1.0f - s * f);
    float r, g, b;
    switch (i) {
    case 1: r = n, g = v, b = m; break;
    case 2: r = m, g = v, b = n; break;
    case 3: r = m, g = n, b = v; break;
    case 4: r = n, g = m, b = v; break;
    case 5: r = v, g = m, b = n; break;
    default: r = v, g = n, b = m; break;
    }
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
}

bool isOdd(int value) {
    const float half = static_cast<float>(value) / 2.0f;
    return half != std::floor(half);
}
