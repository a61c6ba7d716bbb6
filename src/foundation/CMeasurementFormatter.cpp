#include "foundation/CMeasurementFormatter.h"

#include "foundation/VTextInput.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

std::string Number(char const* format, float value) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    return text;
}

// Whole major units, then the rest in minor units when there is any:
// "5' 6\"", "5'", "6\"".
std::string Compound(float minorUnits, float perMajor, char const* majorMark, char const* minorMark) {
    const std::string sign = minorUnits < 0 ? "-" : "";
    const float magnitude = std::fabs(minorUnits);
    const float major = std::trunc(magnitude / perMajor);
    const float rest = magnitude - perMajor * major;
    if (major > FLT_EPSILON) {
        std::string text = sign + Number("%.0f", major) + majorMark;
        if (rest > FLT_EPSILON) text += " " + Number("%.0f", rest) + minorMark;
        return text;
    }
    return sign + Number("%.0f", rest) + minorMark;
}

std::string Format(CMeasurement const& length, EMeasurementFormat format, char const* metersFormat) {
    switch (format) {
    case kDefaultMeasurementFormat:
    case kFeetInchesFormat:
        return Compound(length.ToInches(), 12.0f, kFootChar, kInchChar);
    case kInchesFormat:
        return Number("%.0f", length.ToInches()) + kInchChar;
    case kMetersCentimetersFormat:
        return Compound(length.ToCentimeters(), 100.0f, kMeterChar, kCentimeterChars);
    case kMetersFormat:
        return Number(metersFormat, length.ToMeters()) + kMeterChar;
    default:
        return "";
    }
}

} // namespace

VStr255 CMeasurementFormatter::ToText(CMeasurement const& length, EMeasurementFormat format) {
    const std::string text = Format(length, format, "%.2f");
    return VStr255(text.c_str());
}

std::string CMeasurementFormatter::ToString(CMeasurement const& length, EMeasurementFormat format) {
    return Format(length, format, "%.0f");
}

bool CMeasurementFormatter::ToMeasurement(std::string const& text, EMeasurementFormat format,
                                          CMeasurement& length) {
    float value = 0;
    switch (format) {
    case kDefaultMeasurementFormat:
    case kFeetInchesFormat:
    case kInchesFormat:
        if (!ExtractFeetInchesInput(text, value)) return false;
        length = CMeasurement(value, kInchUnits);
        return true;
    case kMetersCentimetersFormat:
    case kMetersFormat:
        if (!ExtractMetersCentimetersInput(text, value)) return false;
        length = CMeasurement(value, kCentimeterUnits);
        return true;
    default:
        return false;
    }
}

bool CMeasurementFormatter::ToMeasurement(char const* text, EMeasurementFormat format, CMeasurement& length) {
    return text && ToMeasurement(std::string(text), format, length);
}

bool CMeasurementFormatter::ToMeasurement(VStr255 const& text, EMeasurementFormat format,
                                          CMeasurement& length) {
    return ToMeasurement(std::string(text.cstr(), text.Length()), format, length);
}
