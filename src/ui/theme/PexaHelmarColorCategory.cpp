#include "ui/theme/PexaHelmarColorCategory.h"

#include "foundation/colors/FPColors.h"
#include "foundation/colors/PXColor.h"
#include "foundation/colors/VNSColorCategory.h"

using platform::PlColor;
using platform::PlColorRef;

float gl_selectstroke[4] = {1.0f, 37332.0f / 65535.0f, 828.0f / 65535.0f, 1.0f};
float gl_white_color[4] = {1, 1, 1, 1};
float gl_white_alpha[4] = {1, 1, 1, 0.2f};

namespace {

PlColorRef Contrast(double level, double alpha = 1) {
    return VNSColorCategory::colorWithContrastWhite(level / 255.0, alpha);
}

PlColorRef& SelectionColor() {
    static PlColorRef color;
    return color;
}
PlColorRef& SelectionOverlayColor() {
    static PlColorRef color;
    return color;
}

const float kTimelineBackground[4] = {57.0f / 255, 57.0f / 255, 57.0f / 255, 1};
const float kPlayhead[4] = {128.0f / 255, 2.0f / 255, 6.0f / 255, 1};
const float kPlayheadShadow[4] = {0.1f, 0.1f, 0.1f, 0.2f};
const float kCueFill[4] = {189.0f / 255, 189.0f / 255, 189.0f / 255, 1};
const float kCueStroke[4] = {104.0f / 255, 104.0f / 255, 104.0f / 255, 1};

// A colour object from four floats goes through a generic-RGB system object.
PlColorRef FromFloats(const float* c) {
    return VNSColorCategory::colorWithCGColor10_6(platform::CGColor::createGenericRGB(c[0], c[1], c[2], c[3]));
}

} // namespace

#define PX_ONCE(name, expr)                                                                                       \
    PlColorRef PexaHelmarColorCategory::name() {                                                                  \
        static const PlColorRef color = expr;                                                                     \
        return color;                                                                                             \
    }
PX_ONCE(textFillColor, Contrast(59))
PX_ONCE(boxFillColor, Contrast(50))
PX_ONCE(normalSolidFill, Contrast(52))
PX_ONCE(headerFillColor, Contrast(43))
PX_ONCE(timelineCursFillColor, VNSColorCategory::colorWithContrastWhite(0.1, 0.7))
PX_ONCE(floatingWindowColor, Contrast(14))
PX_ONCE(darkStrokeColor, Contrast(30))
PX_ONCE(darkerStrokeColor, Contrast(20))
// Light enough to read at 4.5:1 on the list and field fills (grey 59).
PX_ONCE(dimTextColor, PXColor::colorWithCalibratedWhite(170.0 / 255.0, 1))
PX_ONCE(veryDimTextColor, PlColor::colorWithCalibratedWhite(114.0 / 255.0, 1))
PX_ONCE(tempHideColor, VNSColorCategory::colorWithCGColor10_6(kFPColorWarningText))
PX_ONCE(soloColor, VNSColorCategory::colorWithCGColor10_6(kFPColorWarningText))
PX_ONCE(presetColor, VNSColorCategory::colorWithCGColor10_6(kFPColorPresetPalette))
PX_ONCE(overrideColor, PlColor::colorWithCalibratedRed(0.65, 0, 1, 1))
#undef PX_ONCE

PlColorRef PexaHelmarColorCategory::defaultWindowBackgroundColor() {
    return headerFillColor();
}

PlColorRef PexaHelmarColorCategory::timelineSelectionColor() {
    if (!SelectionColor())
        SelectionColor() = PlColor::colorWithCalibratedRed(gl_selectstroke[0], gl_selectstroke[1], gl_selectstroke[2], 1);
    return SelectionColor();
}

PlColorRef PexaHelmarColorCategory::timelineSelectionOverlayColor() {
    if (!SelectionOverlayColor())
        SelectionOverlayColor() =
            PlColor::colorWithCalibratedRed(gl_selectstroke[0], gl_selectstroke[1], gl_selectstroke[2], 0.4);
    return SelectionOverlayColor();
}

void PexaHelmarColorCategory::recomputeTimelineSelectionColor() {
    SelectionColor() = nullptr;
    SelectionOverlayColor() = nullptr;
    timelineSelectionColor();
    timelineSelectionOverlayColor();
}

const float* GL_bgColour() { return kTimelineBackground; }
const float* GL_playheadColour() { return kPlayhead; }
const float* GL_playheadShadowColour() { return kPlayheadShadow; }
const float* GL_cueFillColour() { return kCueFill; }
const float* GL_cueStrokeColour() { return kCueStroke; }

#define PX_FROM_FLOATS(name, array)                                                                               \
    PlColorRef name() {                                                                                           \
        static const PlColorRef color = FromFloats(array);                                                        \
        return color;                                                                                             \
    }
PX_FROM_FLOATS(NS_bgColour, kTimelineBackground)
PX_FROM_FLOATS(NS_playheadColour, kPlayhead)
PX_FROM_FLOATS(NS_playheadShadowColour, kPlayheadShadow)
PX_FROM_FLOATS(NS_cueFillColour, kCueFill)
PX_FROM_FLOATS(NS_cueStrokeColour, kCueStroke)
#undef PX_FROM_FLOATS

PlColorRef NS_dimPlayheadColour() {
    static const PlColorRef color = NS_playheadColour()->blendedColorWithFraction(0.35, VNSColorCategory::sabrelHighlight());
    return color;
}

platform::CGColorRef CGColorCreateWithNSColor(const char*, const PlColorRef& color) {
    if (!color) return {};
    const PlColorRef rgb = color->colorUsingColorSpaceName(platform::NSCalibratedRGBColorSpace);
    double r = 0, g = 0, b = 0, a = 1;
    (rgb ? rgb : color)->getRed(&r, &g, &b, &a);
    return platform::CGColor::createGenericRGB(r, g, b, a);
}
