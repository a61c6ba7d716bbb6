#pragma once
// Colours as the drawing code asks for them: immutable, counted objects that
// report the colour space they were made in, plus the system colour objects
// (CGColor) of the lower drawing layer. No colour management stands behind
// the spaces here: calibrated, device and generic RGB are one space (the
// display's sRGB), greys are equal red, green and blue, and converting between
// them changes no number. Without Qt, so every subsystem may hold colours;
// the interface turns them into Qt colours when it paints.

#include "platform/foundation/PlBase.h"

#include <array>
#include <string>

namespace platform {

// The colour-space names colours report.
inline constexpr const char* NSCalibratedRGBColorSpace = "NSCalibratedRGBColorSpace";
inline constexpr const char* NSDeviceRGBColorSpace = "NSDeviceRGBColorSpace";
inline constexpr const char* NSCalibratedWhiteColorSpace = "NSCalibratedWhiteColorSpace";
inline constexpr const char* NSCalibratedBlackColorSpace = "NSCalibratedBlackColorSpace";
inline constexpr const char* NSDeviceWhiteColorSpace = "NSDeviceWhiteColorSpace";
inline constexpr const char* NSGenericRGBColorSpaceName = "Generic RGB";
inline constexpr const char* NSGenericGrayColorSpaceName = "Generic Gray";

// A system colour object: components in a grey (grey, alpha) or RGB (red,
// green, blue, alpha) space, or none for an object that has no components.
class CGColor final : public PlBase {
public:
    enum class Space { Gray, RGB, None };

    static PlRef<CGColor> createGenericGray(double gray, double alpha);
    static PlRef<CGColor> createGenericRGB(double red, double green, double blue, double alpha);
    static PlRef<CGColor> createDeviceRGB(double red, double green, double blue, double alpha);
    // An object without components (what a pattern colour would be).
    static PlRef<CGColor> createWithoutComponents();

    Space space() const { return space_; }
    bool isDevice() const { return device_; }
    // 2 for grey, 4 for RGB, 0 for none.
    std::size_t numberOfComponents() const;
    const double* components() const { return c_.data(); }
    double alpha() const;
    std::string description() const override;

private:
    CGColor(Space space, bool device, std::array<double, 4> c) : space_(space), device_(device), c_(c) {}
    Space space_;
    bool device_;
    std::array<double, 4> c_;
};
using CGColorRef = PlRef<CGColor>;

class PlColor;
using PlColorRef = PlRef<PlColor>;

// The platform's colour class. Components are doubles 0..1 (values outside
// are kept as given, as the platform keeps them).
class PlColor : public PlBase {
public:
    static PlColorRef colorWithCalibratedWhite(double white, double alpha);
    static PlColorRef colorWithDeviceWhite(double white, double alpha);
    static PlColorRef colorWithCalibratedRed(double red, double green, double blue, double alpha);
    static PlColorRef colorWithDeviceRed(double red, double green, double blue, double alpha);
    static PlColorRef colorWithCalibratedHue(double hue, double saturation, double brightness, double alpha);
    // In the object's own space (grey stays grey); null for an object
    // without components.
    static PlColorRef colorWithCGColor(const CGColorRef& color);
    // Components in a space given by name (two for grey names, four for RGB).
    static PlColorRef colorWithSpaceName(const std::string& spaceName, const double* components, int count);

    // The platform's named colours.
    static PlColorRef whiteColor();
    static PlColorRef blackColor();
    static PlColorRef grayColor();      // 0.5
    static PlColorRef darkGrayColor();  // 1/3
    static PlColorRef lightGrayColor(); // 2/3
    static PlColorRef yellowColor();
    static PlColorRef redColor();
    static PlColorRef clearColor();

    virtual std::string colorSpaceName() const { return spaceName_; }
    virtual int numberOfComponents() const;
    // A pointer may be null.
    virtual void getRed(double* red, double* green, double* blue, double* alpha) const;
    virtual void getWhite(double* white, double* alpha) const;
    virtual double redComponent() const { return r_; }
    virtual double greenComponent() const { return g_; }
    virtual double blueComponent() const { return b_; }
    virtual double whiteComponent() const { return white(); }
    virtual double alphaComponent() const { return a_; }
    virtual double hueComponent() const;
    virtual double saturationComponent() const;
    virtual double brightnessComponent() const;
    // Two (grey, alpha) or four (red, green, blue, alpha) by numberOfComponents.
    virtual void getComponents(double* components) const;
    // The colour in the named space (this same object when already there);
    // null for a name that is no colour space here.
    virtual PlColorRef colorUsingColorSpaceName(const std::string& name) const;
    // Red, green, blue and alpha each moved the fraction toward the other's,
    // as a calibrated RGB colour; null when the other is null.
    virtual PlColorRef blendedColorWithFraction(double fraction, const PlColorRef& other) const;
    virtual PlColorRef colorWithAlphaComponent(double alpha) const;
    // The system colour object with the same components (a new one each time).
    virtual CGColorRef CGColor() const;

    bool isGray() const { return gray_; }
    bool isEqual(const PlBase& other) const override;
    std::size_t hash() const noexcept override;
    std::string description() const override;

protected:
    PlColor(std::string spaceName, bool gray, double r, double g, double b, double a);
    // For subclasses that fill their components themselves.
    PlColor() = default;
    double white() const;
    // A plain colour of this class: the conversions below make those.
    static PlColorRef make(std::string spaceName, bool gray, double r, double g, double b, double a);

    std::string spaceName_;
    bool gray_ = false;
    double r_ = 0, g_ = 0, b_ = 0, a_ = 1;
};

// Whether the colour-space name is one of the grey spaces.
bool IsGraySpaceName(const std::string& name);
// Whether the name is a colour space this layer knows.
bool IsKnownSpaceName(const std::string& name);

// Hue (0..1), saturation and brightness of red, green and blue, the
// platform's way (hue 0 for greys).
void RGBToHSB(double r, double g, double b, double* h, double* s, double* v);
void HSBToRGB(double h, double s, double v, double* r, double* g, double* b);

} // namespace platform
