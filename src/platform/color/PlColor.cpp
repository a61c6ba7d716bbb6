#include "platform/color/PlColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace platform {

// --- CGColor --------------------------------------------------------------

PlRef<CGColor> CGColor::createGenericGray(double gray, double alpha) {
    return PlRef<CGColor>(new CGColor(Space::Gray, false, {gray, alpha, 0, 0}));
}

PlRef<CGColor> CGColor::createGenericRGB(double red, double green, double blue, double alpha) {
    return PlRef<CGColor>(new CGColor(Space::RGB, false, {red, green, blue, alpha}));
}

PlRef<CGColor> CGColor::createDeviceRGB(double red, double green, double blue, double alpha) {
    return PlRef<CGColor>(new CGColor(Space::RGB, true, {red, green, blue, alpha}));
}

PlRef<CGColor> CGColor::createWithoutComponents() {
    return PlRef<CGColor>(new CGColor(Space::None, false, {0, 0, 0, 0}));
}

std::size_t CGColor::numberOfComponents() const {
    switch (space_) {
    case Space::Gray: return 2;
    case Space::RGB: return 4;
    case Space::None: return 0;
    }
    return 0;
}

double CGColor::alpha() const {
    switch (space_) {
    case Space::Gray: return c_[1];
    case Space::RGB: return c_[3];
    case Space::None: return 1;
    }
    return 1;
}

std::string CGColor::description() const {
    char text[128];
    if (space_ == Space::Gray)
        std::snprintf(text, sizeof text, "<CGColor gray %g %g>", c_[0], c_[1]);
    else if (space_ == Space::RGB)
        std::snprintf(text, sizeof text, "<CGColor %s %g %g %g %g>", device_ ? "device RGB" : "generic RGB", c_[0],
                      c_[1], c_[2], c_[3]);
    else
        std::snprintf(text, sizeof text, "<CGColor without components>");
    return text;
}

// --- PlColor --------------------------------------------------------------

bool IsGraySpaceName(const std::string& name) {
    return name == NSCalibratedWhiteColorSpace || name == NSCalibratedBlackColorSpace ||
           name == NSDeviceWhiteColorSpace || name == NSGenericGrayColorSpaceName;
}

bool IsKnownSpaceName(const std::string& name) {
    return IsGraySpaceName(name) || name == NSCalibratedRGBColorSpace || name == NSDeviceRGBColorSpace ||
           name == NSGenericRGBColorSpaceName;
}

PlColor::PlColor(std::string spaceName, bool gray, double r, double g, double b, double a)
    : spaceName_(std::move(spaceName)), gray_(gray), r_(r), g_(g), b_(b), a_(a) {}

PlColorRef PlColor::make(std::string spaceName, bool gray, double r, double g, double b, double a) {
    return PlColorRef(new PlColor(std::move(spaceName), gray, r, g, b, a));
}

PlColorRef PlColor::colorWithCalibratedWhite(double white, double alpha) {
    return make(NSCalibratedWhiteColorSpace, true, white, white, white, alpha);
}

PlColorRef PlColor::colorWithDeviceWhite(double white, double alpha) {
    return make(NSDeviceWhiteColorSpace, true, white, white, white, alpha);
}

PlColorRef PlColor::colorWithCalibratedRed(double red, double green, double blue, double alpha) {
    return make(NSCalibratedRGBColorSpace, false, red, green, blue, alpha);
}

PlColorRef PlColor::colorWithDeviceRed(double red, double green, double blue, double alpha) {
    return make(NSDeviceRGBColorSpace, false, red, green, blue, alpha);
}

PlColorRef PlColor::colorWithCalibratedHue(double hue, double saturation, double brightness, double alpha) {
    double r, g, b;
    HSBToRGB(hue, saturation, brightness, &r, &g, &b);
    return make(NSCalibratedRGBColorSpace, false, r, g, b, alpha);
}

PlColorRef PlColor::colorWithCGColor(const CGColorRef& color) {
    if (!color || color->numberOfComponents() == 0) return {};
    const double* c = color->components();
    if (color->space() == CGColor::Space::Gray) return make(NSGenericGrayColorSpaceName, true, c[0], c[0], c[0], c[1]);
    return make(color->isDevice() ? NSDeviceRGBColorSpace : NSGenericRGBColorSpaceName, false, c[0], c[1], c[2], c[3]);
}

PlColorRef PlColor::colorWithSpaceName(const std::string& spaceName, const double* components, int count) {
    if (!components) return {};
    if (IsGraySpaceName(spaceName) && count >= 2)
        return make(spaceName, true, components[0], components[0], components[0], components[1]);
    if (count >= 4) return make(spaceName, false, components[0], components[1], components[2], components[3]);
    return {};
}

#define PL_NAMED_COLOR(name, expr)                                                                                \
    PlColorRef PlColor::name() {                                                                                  \
        static const PlColorRef color = expr;                                                                     \
        return color;                                                                                             \
    }
PL_NAMED_COLOR(whiteColor, colorWithCalibratedWhite(1, 1))
PL_NAMED_COLOR(blackColor, colorWithCalibratedWhite(0, 1))
PL_NAMED_COLOR(grayColor, colorWithCalibratedWhite(0.5, 1))
PL_NAMED_COLOR(darkGrayColor, colorWithCalibratedWhite(1.0 / 3.0, 1))
PL_NAMED_COLOR(lightGrayColor, colorWithCalibratedWhite(2.0 / 3.0, 1))
PL_NAMED_COLOR(yellowColor, colorWithCalibratedRed(1, 1, 0, 1))
PL_NAMED_COLOR(redColor, colorWithCalibratedRed(1, 0, 0, 1))
PL_NAMED_COLOR(clearColor, colorWithCalibratedWhite(0, 0))
#undef PL_NAMED_COLOR

double PlColor::white() const {
    return gray_ ? r_ : (r_ + g_ + b_) / 3.0;
}

int PlColor::numberOfComponents() const {
    return IsGraySpaceName(spaceName_) ? 2 : 4;
}

void PlColor::getRed(double* red, double* green, double* blue, double* alpha) const {
    if (red) *red = redComponent();
    if (green) *green = greenComponent();
    if (blue) *blue = blueComponent();
    if (alpha) *alpha = alphaComponent();
}

void PlColor::getWhite(double* white, double* alpha) const {
    if (white) *white = whiteComponent();
    if (alpha) *alpha = alphaComponent();
}

double PlColor::hueComponent() const {
    double h, s, v;
    RGBToHSB(redComponent(), greenComponent(), blueComponent(), &h, &s, &v);
    return h;
}

double PlColor::saturationComponent() const {
    double h, s, v;
    RGBToHSB(redComponent(), greenComponent(), blueComponent(), &h, &s, &v);
    return s;
}

double PlColor::brightnessComponent() const {
    double h, s, v;
    RGBToHSB(redComponent(), greenComponent(), blueComponent(), &h, &s, &v);
    return v;
}

void PlColor::getComponents(double* components) const {
    if (!components) return;
    if (numberOfComponents() == 2) {
        components[0] = whiteComponent();
        components[1] = alphaComponent();
    } else {
        getRed(&components[0], &components[1], &components[2], &components[3]);
    }
}

PlColorRef PlColor::colorUsingColorSpaceName(const std::string& name) const {
    if (name == spaceName_) return PlColorRef(const_cast<PlColor*>(this));
    if (!IsKnownSpaceName(name)) return {};
    if (IsGraySpaceName(name)) {
        const double w = white();
        return make(name, true, w, w, w, a_);
    }
    return make(name, false, r_, g_, b_, a_);
}

PlColorRef PlColor::blendedColorWithFraction(double fraction, const PlColorRef& other) const {
    if (!other) return {};
    double r, g, b, a;
    other->getRed(&r, &g, &b, &a);
    const double f = std::clamp(fraction, 0.0, 1.0);
    const double keep = 1.0 - f;
    return colorWithCalibratedRed(redComponent() * keep + r * f, greenComponent() * keep + g * f,
                                  blueComponent() * keep + b * f, alphaComponent() * keep + a * f);
}

PlColorRef PlColor::colorWithAlphaComponent(double alpha) const {
    return make(spaceName_, gray_, r_, g_, b_, alpha);
}

CGColorRef PlColor::CGColor() const {
    if (gray_) return CGColor::createGenericGray(white(), a_);
    return spaceName_ == NSDeviceRGBColorSpace ? CGColor::createDeviceRGB(r_, g_, b_, a_)
                                               : CGColor::createGenericRGB(r_, g_, b_, a_);
}

bool PlColor::isEqual(const PlBase& other) const {
    if (this == &other) return true;
    const auto* o = dynamic_cast<const PlColor*>(&other);
    if (!o) return false;
    double r, g, b, a;
    o->getRed(&r, &g, &b, &a);
    return colorSpaceName() == o->colorSpaceName() && redComponent() == r && greenComponent() == g &&
           blueComponent() == b && alphaComponent() == a;
}

std::size_t PlColor::hash() const noexcept {
    const auto h = std::hash<double>();
    return h(redComponent()) ^ (h(greenComponent()) << 1) ^ (h(blueComponent()) << 2) ^ (h(alphaComponent()) << 3);
}

std::string PlColor::description() const {
    char text[160];
    if (numberOfComponents() == 2)
        std::snprintf(text, sizeof text, "%s %f %f", colorSpaceName().c_str(), whiteComponent(), alphaComponent());
    else
        std::snprintf(text, sizeof text, "%s %f %f %f %f", colorSpaceName().c_str(), redComponent(), greenComponent(),
                      blueComponent(), alphaComponent());
    return text;
}

void RGBToHSB(double r, double g, double b, double* h, double* s, double* v) {
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    const double d = mx - mn;
    double hue = 0;
    if (d > 0) {
        if (mx == r)
            hue = std::fmod((g - b) / d, 6.0);
        else if (mx == g)
            hue = (b - r) / d + 2.0;
        else
            hue = (r - g) / d + 4.0;
        hue /= 6.0;
        if (hue < 0) hue += 1.0;
    }
    if (h) *h = hue;
    if (s) *s = mx > 0 ? d / mx : 0;
    if (v) *v = mx;
}

void HSBToRGB(double h, double s, double v, double* r, double* g, double* b) {
    double hue = std::fmod(h, 1.0);
    if (hue < 0) hue += 1.0;
    const double sector = hue * 6.0;
    const int i = static_cast<int>(std::floor(sector)) % 6;
    const double f = sector - std::floor(sector);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double rr = v, gg = t, bb = p;
    switch (i) {
    case 0: rr = v, gg = t, bb = p; break;
    case 1: rr = q, gg = v, bb = p; break;
    case 2: rr = p, gg = v, bb = t; break;
    case 3: rr = p, gg = q, bb = v; break;
    case 4: rr = t, gg = p, bb = v; break;
    default: rr = v, gg = p, bb = q; break;
    }
    if (r) *r = rr;
    if (g) *g = gg;
    if (b) *b = bb;
}

} // namespace platform
