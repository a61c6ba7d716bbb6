#include "foundation/colors/VNSColorCategory.h"

#include "foundation/colors/FPColors.h"
#include "foundation/colors/PXColor.h"
#include "platform/foundation/PlUserDefaults.h"

#include <algorithm>
#include <cmath>
#include <array>

using platform::CGColor;
using platform::CGColorRef;
using platform::PlColor;
using platform::PlColorRef;

double gUIContrast = 0;
double gUITextBrightness = 0;

void Init_gUIContrast() {
    const platform::PlRef<platform::PlUserDefaults> defaults = platform::PlUserDefaults::standardUserDefaults();
    gUITextBrightness = defaults ? defaults->floatForKey("TextBrightness") : 0.0f;
    gUIContrast = defaults ? defaults->floatForKey("Contrast") : 0.0f;
    if (gUIContrast <= 0 || gUIContrast >= 1) {
        gUIContrast = 1;
    } else if (gUITextBrightness == 0) {
        gUITextBrightness = gUIContrast;
        if (defaults) defaults->setFloat(static_cast<float>(gUITextBrightness), "TextBrightness");
    }
    if (gUITextBrightness <= 0 || gUITextBrightness >= 1) gUITextBrightness = 1;
}

namespace {

void EnsureContrast() {
    if (gUIContrast == 0) Init_gUIContrast();
}

double ContrastLevel(double v) {
    EnsureContrast();
    const double b = gUITextBrightness;
    if (v > VNSColorCategory::kContrastThreshold && b != 1) return std::min(1.0, 1.0 - (1.0 - v) * b * b);
    if (v <= VNSColorCategory::kContrastThreshold && gUIContrast != 1) return v * VUIContrastDarkening();
    return v;
}

double SRGBEncode(double linear) {
    const double c = std::clamp(linear, 0.0, 1.0);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

} // namespace

double VUIContrastDarkening() {
    EnsureContrast();
    return 1.0 - (1.0 - gUIContrast) / 1.5;
}

CGColorRef VNSColorCategory::getCGColor(const PlColorRef& color) {
    if (!color) return {};
    const PlColorRef device = color->colorUsingColorSpaceName(platform::NSDeviceRGBColorSpace);
    double r = 0, g = 0, b = 0, a = 1;
    if (device) device->getRed(&r, &g, &b, &a);
    return CGColor::createDeviceRGB(r, g, b, a);
}

void VNSColorCategory::getGLfloats(const PlColorRef& color, float out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0;
    if (!color) return;
    const PlColorRef device = color->colorUsingColorSpaceName(platform::NSDeviceRGBColorSpace);
    if (!device) return;
    double c[4] = {0, 0, 0, 0};
    const int count = device->numberOfComponents();
    if (count != 4 && count != 2) return;
    device->getComponents(c);
    if (count == 4) {
        for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(c[i]);
    } else {
        out[0] = out[1] = out[2] = static_cast<float>(c[0]);
        out[3] = static_cast<float>(c[1]);
    }
}

PlColorRef VNSColorCategory::colorWithXYZ(float x, float y, float z) {
    // XYZ relative to D50 (the profile connection space) into linear sRGB
    // through the Bradford-adapted matrix, then the sRGB curve.
    const double r = 3.1338561 * x - 1.6168667 * y - 0.4906146 * z;
    const double g = -0.9787684 * x + 1.9161415 * y + 0.0334540 * z;
    const double b = 0.0719453 * x - 0.2289914 * y + 1.4052427 * z;
    if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) return PlColor::blackColor();
    return PlColor::colorWithSpaceName(platform::NSGenericRGBColorSpaceName,
                                       std::array<double, 4>{SRGBEncode(r), SRGBEncode(g), SRGBEncode(b), 1.0}.data(),
                                       4);
}

PlColorRef VNSColorCategory::colorWithRGBColor(const RGBColor& rgb) {
    const std::array<double, 4> c{rgb.red / 65535.0, rgb.green / 65535.0, rgb.blue / 65535.0, 1.0};
    return PlColor::colorWithSpaceName(platform::NSGenericRGBColorSpaceName, c.data(), 4);
}

PlColorRef VNSColorCategory::colorWithContrastWhite(double white, double alpha) {
    return PXColor::colorWithCalibratedWhite(ContrastLevel(white), alpha);
}

PlColorRef VNSColorCategory::colorWithContrastHue(double hue, double saturation, double brightness, double alpha) {
    return PlColor::colorWithCalibratedHue(hue, saturation, ContrastLevel(brightness), alpha);
}

PlColorRef VNSColorCategory::colorWithContrastRed(double red, double green, double blue, double alpha) {
    EnsureContrast();
    if (gUIContrast != 1 && red <= kContrastThreshold && green <= kContrastThreshold && blue <= kContrastThreshold) {
        const double f = VUIContrastDarkening();
        red *= f;
        green *= f;
        blue *= f;
    }
    return PlColor::colorWithCalibratedRed(red, green, blue, alpha);
}

void VNSColorCategory::installColorWithCGColor_10_6() {}

PlColorRef VNSColorCategory::colorWithCGColor10_6(const CGColorRef& color) {
    if (const platform::PlRef<PXColor> shared = PXColor::colorWithCGColor(color)) return shared;
    return PlColor::colorWithCGColor(color);
}

#define V_NAMED_COLOR(name, expr)                                                                                 \
    PlColorRef VNSColorCategory::name() {                                                                         \
        static const PlColorRef color = expr;                                                                     \
        return color;                                                                                             \
    }
V_NAMED_COLOR(defaultTextColor, colorWithContrastWhite(217.0 / 255.0, 1))
V_NAMED_COLOR(toolTipColor, PlColor::colorWithCalibratedRed(254.0 / 255.0, 254.0 / 255.0, 150.0 / 255.0, 1))
V_NAMED_COLOR(blueValChangedColor, colorWithRGBColor({0, 0x9999, 0xFFFF}))
V_NAMED_COLOR(greenIntensityDownColor, colorWithRGBColor({0, 0xBFFF, 0}))
V_NAMED_COLOR(purpleValTrackedColor, colorWithRGBColor({0xFFFF, 0, 0xFFFF}))
V_NAMED_COLOR(submasterTextColor, PlColor::colorWithCalibratedRed(0.8, 0.8, 0.8, 1))
V_NAMED_COLOR(manualControlTextColor, PlColor::yellowColor())
V_NAMED_COLOR(brownOtherConsoleColor, PlColor::colorWithCalibratedRed(0.5, 0.4, 0.3, 1))
V_NAMED_COLOR(brownPassthroughArtnetAllColor, PlColor::colorWithCalibratedRed(0.5, 0.4, 0.3, 1))
V_NAMED_COLOR(brownPassthroughArtnetAnyColor, brownOtherConsoleColor()->blendedColorWithFraction(0.4, defaultTextColor()))
V_NAMED_COLOR(darkBlueIndependentColor, colorWithRGBColor({0, 0, 0x7777}))
V_NAMED_COLOR(darkBlueSearchColor, colorWithRGBColor({0, 0, 0x2710}))
V_NAMED_COLOR(darkBlueSearchSelColor, colorWithRGBColor({0, 0x1388, 0x4E20}))
V_NAMED_COLOR(sabrelHighlight, PXColor::colorWithCGColor(kFPColorHighlightAmber))
V_NAMED_COLOR(sabrelDimHighlight, PlColor::colorWithCalibratedRed(1, 0.79, 0.49, 1))
V_NAMED_COLOR(sabrelStatusHighlight, PlColor::colorWithCalibratedRed(0.6, 0, 0.6, 1))
V_NAMED_COLOR(sabrelConflict, PlColor::colorWithCalibratedRed(1, 0, 0, 1))
V_NAMED_COLOR(grabHighlight, PlColor::colorWithCalibratedRed(0.024, 0.271, 0.071, 1))
#undef V_NAMED_COLOR
