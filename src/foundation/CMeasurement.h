#pragma once

// Units of a length; 0 and any other value mean no unit, and convert to 0.
enum EMeasurementUnits : int {
    kNoUnits = 0,
    kInchUnits = 1,
    kFootUnits = 2,
    kCentimeterUnits = 3,
    kMeterUnits = 4,
};

// A length: a single-precision value with its unit.
class CMeasurement {
public:
    constexpr CMeasurement() = default;
    constexpr CMeasurement(float value, EMeasurementUnits units) : mValue(value), mUnits(units) {}

    CMeasurement operator*(float factor) const { return CMeasurement(mValue * factor, mUnits); }
    CMeasurement operator/(float divisor) const { return CMeasurement(mValue / divisor, mUnits); }
    CMeasurement& operator*=(float factor) {
        mValue *= factor;
        return *this;
    }
    CMeasurement& operator/=(float divisor) {
        mValue /= divisor;
        return *this;
    }

    float ToInches() const;
    float ToFeet() const;
    float ToMeters() const;
    float ToCentimeters() const;

    float GetValue() const { return mValue; }
    EMeasurementUnits GetUnits() const { return mUnits; }

private:
    float mValue = 0;
    EMeasurementUnits mUnits = kNoUnits;
};

// Default mounting heights of a luminaire.
inline constexpr CMeasurement kDefaultLuminaireHeight(20.0f, kFootUnits);
inline constexpr CMeasurement kDefaultLuminaireHeightMetric(7.0f, kMeterUnits);

// Unit marks.
inline constexpr char kFootChar[] = "'";
inline constexpr char kInchChar[] = "\"";
inline constexpr char kMeterChar[] = "m";
inline constexpr char kCentimeterChars[] = "cm";
