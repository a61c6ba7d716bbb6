#include "foundation/CMeasurement.h"

namespace {

constexpr float kInchesPerFoot = 12.0f;
constexpr float kCentimetersPerInch = 2.54f;
constexpr float kCentimetersPerMeter = 100.0f;

} // namespace

float CMeasurement::ToInches() const {
    switch (mUnits) {
    case kInchUnits:
        return mValue;
    case kFootUnits:
        return mValue * kInchesPerFoot;
    case kCentimeterUnits:
        return mValue / kCentimetersPerInch;
    case kMeterUnits:
        return mValue * kCentimetersPerMeter / kCentimetersPerInch;
    default:
        return 0;
    }
}

float CMeasurement::ToFeet() const {
    switch (mUnits) {
    case kInchUnits:
        return mValue / kInchesPerFoot;
    case kFootUnits:
        return mValue;
    case kCentimeterUnits:
        return mValue / kCentimetersPerInch / kInchesPerFoot;
    case kMeterUnits:
        return mValue * kCentimetersPerMeter / kCentimetersPerInch / kInchesPerFoot;
    default:
        return 0;
    }
}

float CMeasurement::ToMeters() const {
    switch (mUnits) {
    case kInchUnits:
        return mValue * kCentimetersPerInch / kCentimetersPerMeter;
    case kFootUnits:
        return mValue * kInchesPerFoot * kCentimetersPerInch / kCentimetersPerMeter;
    case kCentimeterUnits:
        return mValue / kCentimetersPerMeter;
    case kMeterUnits:
        return mValue;
    default:
        return 0;
    }
}

float CMeasurement::ToCentimeters() const {
    switch (mUnits) {
    case kInchUnits:
        return mValue * kCentimetersPerInch;
    case kFootUnits:
        return mValue * kInchesPerFoot * kCentimetersPerInch;
    case kCentimeterUnits:
        return mValue;
    case kMeterUnits:
        return mValue * kCentimetersPerMeter;
    default:
        return 0;
    }
}
