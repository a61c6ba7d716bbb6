#pragma once
// The colour extensions every view draws with: system colour objects and
// OpenGL floats of a colour, colours from CIE XYZ and from 16-bit RGB
// triples, the operator's contrast and text-brightness settings (user
// defaults "Contrast" and "TextBrightness") applied to greys and dark
// colours, and the shared named interface colours.

#include "platform/color/PlColor.h"

#include <cstdint>

// The settings as the contrast functions use them: 0 until first read, then
// in (0, 1]. The preferences may set them directly afterwards.
extern double gUIContrast;
extern double gUITextBrightness;
// Reads both settings from the user defaults (see the functions below).
void Init_gUIContrast();

// The darkening factor of dark greys under the current contrast.
double VUIContrastDarkening();

struct RGBColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};

class VNSColorCategory {
public:
    VNSColorCategory() = delete;

    // Greys above this level are lifted by the text brightness; this and
    // below are darkened by the contrast.
    static constexpr double kContrastThreshold = 110.0 / 255.0;

    // A new device-RGB system colour object of the colour's components.
    static platform::CGColorRef getCGColor(const platform::PlColorRef& color);
    // Red, green, blue and alpha in device RGB (a grey copied into all three).
    static void getGLfloats(const platform::PlColorRef& color, float out[4]);
    // CIE XYZ (D50) components, as a displayable RGB colour.
    static platform::PlColorRef colorWithXYZ(float x, float y, float z);
    static platform::PlColorRef colorWithRGBColor(const RGBColor& rgb);

    // The shared grey of the colour class, contrast-adjusted.
    static platform::PlColorRef colorWithContrastWhite(double white, double alpha);
    static platform::PlColorRef colorWithContrastHue(double hue, double saturation, double brightness, double alpha);
    static platform::PlColorRef colorWithContrastRed(double red, double green, double blue, double alpha);

    // The colour class always answers colourWithCGColor here, so there is
    // nothing to add at run time; kept for the callers that make sure of it.
    static void installColorWithCGColor_10_6();
    // The shared colour for the object, else a plain colour in its own space.
    static platform::PlColorRef colorWithCGColor10_6(const platform::CGColorRef& color);

    // Named colours, made on first call and kept for the run.
    static platform::PlColorRef defaultTextColor();
    static platform::PlColorRef toolTipColor();
    static platform::PlColorRef blueValChangedColor();
    static platform::PlColorRef greenIntensityDownColor();
    static platform::PlColorRef purpleValTrackedColor();
    static platform::PlColorRef submasterTextColor();
    static platform::PlColorRef manualControlTextColor();
    static platform::PlColorRef brownOtherConsoleColor();
    static platform::PlColorRef brownPassthroughArtnetAllColor();
    static platform::PlColorRef brownPassthroughArtnetAnyColor();
    static platform::PlColorRef darkBlueIndependentColor();
    static platform::PlColorRef darkBlueSearchColor();
    static platform::PlColorRef darkBlueSearchSelColor();
    static platform::PlColorRef sabrelHighlight();
    static platform::PlColorRef sabrelDimHighlight();
    static platform::PlColorRef sabrelStatusHighlight();
    static platform::PlColorRef sabrelConflict();
    static platform::PlColorRef grabHighlight();
};
