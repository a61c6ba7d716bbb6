#pragma once
// The program's shared colours. Drawing code asks for the same greys
// thousands of times, so each grey (by 8-bit level and alpha) and each system
// colour object has one colour instance for the whole run: it is never freed,
// keeps its 8-bit levels and ready system colour objects, and answers in the
// spaces drawing code asks for through five child colours made with it.

#include "platform/color/PlColor.h"

#include <array>
#include <cstdint>
#include <string>

class PXColor;

// The component record shared by a colour and its children.
struct _PXColorStruct {
    platform::CGColorRef cgColor_;            // the colour's system object
    platform::PlColorRef sharedColor_;        // a plain colour of the quantised levels
    platform::PlColorRef sharedDeviceColor_;  // that colour in device RGB
    platform::CGColorRef deviceCGColor_;      // its device system object
    bool isGray_ = false;
    double white_ = 0; // grey level; the mean of red, green and blue for colours
    int whiteInt_ = 0;
    double r_ = 0, g_ = 0, b_ = 0;
    int rInt_ = 0, gInt_ = 0, bInt_ = 0;
    bool isDevice_ = false; // the device-RGB child answers device values
    double deviceWhite_ = 0;
    double deviceRed_ = 0, deviceGreen_ = 0, deviceBlue_ = 0;
    int deviceWhiteInt_ = 0;
    int deviceRedInt_ = 0, deviceGreenInt_ = 0, deviceBlueInt_ = 0;
    double alpha_ = 1;
    int alphaInt_ = 255;
    std::string descr_;
};

class PXColor final : public platform::PlColor {
public:
    // The shared grey for the 8-bit levels of white and alpha, made on first
    // request from these exact values.
    static platform::PlRef<PXColor> colorWithCalibratedWhite(double white, double alpha);
    // The shared colour made from that very object (compared by identity);
    // null when the object has no components or all 255 slots hold others.
    static platform::PlRef<PXColor> colorWithCGColor(const platform::CGColorRef& color);

    // value × 255, truncated, held to 0..255.
    static int Level(double value);

    platform::PlColorRef sharedDeviceColor();

    PXColor* parent() const { return parent_; }
    const _PXColorStruct& vars() const { return vars_; }
    // One per entry of the child space list, in its order.
    PXColor* child(std::size_t index) const;

    // Shared colours are immutable and live for the run: a copy is the colour itself.
    platform::PlRef<PXColor> copy() const { return platform::PlRef<PXColor>(const_cast<PXColor*>(this)); }

    std::string colorSpaceName() const override { return spaceName_; }
    int numberOfComponents() const override;
    void getRed(double* red, double* green, double* blue, double* alpha) const override;
    void getWhite(double* white, double* alpha) const override;
    double redComponent() const override;
    double greenComponent() const override;
    double blueComponent() const override;
    double whiteComponent() const override;
    double brightnessComponent() const override { return whiteComponent(); }
    double alphaComponent() const override { return vars_.alpha_; }
    double hueComponent() const override;
    double saturationComponent() const override;
    void getComponents(double* components) const override;
    platform::PlColorRef colorUsingColorSpaceName(const std::string& name) const override;
    // An empty name stands for the device's own space (device RGB).
    platform::PlColorRef colorUsingColorSpaceName(const std::string& name, bool forDevice) const;
    platform::PlColorRef blendedColorWithFraction(double fraction, const platform::PlColorRef& other) const override;
    platform::PlColorRef colorWithAlphaComponent(double alpha) const override;
    // The system colour object the colour is set with: the device one in the
    // device-RGB child, else the colour's own.
    platform::CGColorRef CGColor() const override;
    bool isEqual(const platform::PlBase& other) const override;
    std::string description() const override;

    // Hue 0..6 (-1 when there is none), saturation and value.
    void hsv(float out[3]) const;
    // Red, green, blue and alpha levels in one word, 8 bits each from the top.
    uint32_t uniqueID() const;

private:
    PXColor() = default;
    void initWithWhite(double white, double alpha);
    bool initWithCGColor(const platform::CGColorRef& color);
    void initChild(const std::string& spaceName, const _PXColorStruct& vars, PXColor* parent);
    void makeChildren();
    std::string describe(bool device) const;

    PXColor* parent_ = nullptr; // children point at their shared colour (not counted)
    _PXColorStruct vars_;
    std::array<platform::PlRef<PXColor>, 5> childColors_;
};

// The five child spaces, in order: device RGB, calibrated white, calibrated
// black, "Generic RGB", "Generic Gray".
const std::array<std::string, 5>& initPXChildColorSpaces();

// The hexcone conversions with hue on 0..6 (-1 for none), single precision.
void rgbToHsv(const float* rgb, float* hsv);
void hsvToRgb(const float* hsv, float* rgb);
// Whether half the number, as a float, differs from its floor.
bool isOdd(int value);
