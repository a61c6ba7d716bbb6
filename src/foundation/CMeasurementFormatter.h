#pragma once

#include "foundation/CMeasurement.h"
#include "foundation/VStr255.h"

#include <string>

// Text forms of a length. Any other value gives empty text or a failed read.
enum EMeasurementFormat : int {
    kDefaultMeasurementFormat = 0, // feet and inches
    kFeetInchesFormat = 1,
    kInchesFormat = 2,
    kMetersCentimetersFormat = 3,
    kMetersFormat = 4,
};

class CMeasurementFormatter {
public:
    CMeasurementFormatter() = delete;

    // "5' 6\"", "66\"", "2m 50cm", "2.50m".
    static VStr255 ToText(CMeasurement const& length, EMeasurementFormat format);
    // The same as a string, except that metres come to the nearest whole number ("2m").
    static std::string ToString(CMeasurement const& length, EMeasurementFormat format);

    // Reads feet and inches into inches (formats 0 to 2) or metres and
    // centimetres into centimetres (formats 3 and 4); the length is written
    // only on success. The string form is UTF-8.
    static bool ToMeasurement(std::string const& text, EMeasurementFormat format, CMeasurement& length);
    static bool ToMeasurement(char const* text, EMeasurementFormat format, CMeasurement& length);
    static bool ToMeasurement(VStr255 const& text, EMeasurementFormat format, CMeasurement& length);
};
