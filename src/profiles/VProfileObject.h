#pragma once

#include "platform/foundation/PlBase.h"

#include <cstdint>
#include <string>

class VProfileDeviceInfo;

// What the device info keeps under a global ID: values, shortcuts, macros
// and value ranges. The questions the rest of the model asks of such an
// object without knowing its class are answered here; an object that has no
// answer gives the neutral one.
class VProfileIDObject : public platform::PlBase {
public:
    virtual const std::string& globalID() const = 0;
    // Values, shortcuts and value ranges belong to a parameter.
    virtual bool hasParamID() const { return false; }
    virtual uint16_t paramID() const { return 0; }
    // Values and shortcuts have a select value and a label.
    virtual bool hasSelect() const { return false; }
    virtual uint16_t select() const { return 0; }
    virtual const std::string& label() const;
    // Macros finish their steps once every parameter is known.
    virtual bool hasCleanup() const { return false; }
    virtual void cleanup(VProfileDeviceInfo&) {}
};

// A colour given in a profile: CIE XYZ components and an alpha; the clear
// colour (alpha 0) stands for none.
struct VProfileColor {
    float x = 0, y = 0, z = 0;
    float alpha = 0;

    static VProfileColor clearColor() { return {}; }
    static VProfileColor colorWithXYZ(float x, float y, float z) { return {x, y, z, 1}; }
    bool isClear() const { return alpha == 0; }
    // The colour in sRGB (D65), each component clamped to 0 to 1.
    void getSRGB(float& red, float& green, float& blue) const;
    bool operator==(const VProfileColor&) const = default;
};
