#include "foundation/CMeasurement.h"
#include "foundation/CMeasurementFormatter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CMeasurement, Conversions) {
    struct Case {
        CMeasurement length;
        float inches, feet, meters, centimeters;
    } cases[] = {
        {CMeasurement(24, kInchUnits), 24, 2, 0.6096f, 60.96f},
        {CMeasurement(2, kFootUnits), 24, 2, 0.6096f, 60.96f},
        {CMeasurement(60.96f, kCentimeterUnits), 24, 2, 0.6096f, 60.96f},
        {CMeasurement(0.6096f, kMeterUnits), 24, 2, 0.6096f, 60.96f},
        {CMeasurement(5, kNoUnits), 0, 0, 0, 0},
        {CMeasurement(5, static_cast<EMeasurementUnits>(9)), 0, 0, 0, 0},
    };
    for (auto const& c : cases) {
        EXPECT_NEAR(c.length.ToInches(), c.inches, 1e-4f);
        EXPECT_NEAR(c.length.ToFeet(), c.feet, 1e-5f);
        EXPECT_NEAR(c.length.ToMeters(), c.meters, 1e-6f);
        EXPECT_NEAR(c.length.ToCentimeters(), c.centimeters, 1e-4f);
    }
    EXPECT_NEAR(kDefaultLuminaireHeight.ToMeters(), 6.096f, 1e-6f);
    EXPECT_NEAR(kDefaultLuminaireHeightMetric.ToFeet(), 22.97f, 0.01f);

    CMeasurement m(3, kFootUnits);
    EXPECT_EQ((m * 2).GetValue(), 6);
    EXPECT_EQ((m / 2).GetUnits(), kFootUnits);
    m *= 4;
    m /= 3;
    EXPECT_EQ(m.GetValue(), 4);
    EXPECT_EQ(CMeasurement().GetUnits(), kNoUnits);
}

TEST(CMeasurementFormatter, Text) {
    struct Case {
        CMeasurement length;
        int format;
        std::string text, string;
    } cases[] = {
        {CMeasurement(66, kInchUnits), 1, "5' 6\"", "5' 6\""},
        {CMeasurement(60, kInchUnits), 1, "5'", "5'"},
        {CMeasurement(6, kInchUnits), 0, "6\"", "6\""},
        {CMeasurement(0, kInchUnits), 1, "0\"", "0\""},
        {CMeasurement(-66, kInchUnits), 1, "-5' 6\"", "-5' 6\""},
        {CMeasurement(11.6f, kInchUnits), 1, "12\"", "12\""},
        {CMeasurement(7, kNoUnits), 1, "0\"", "0\""},
        {CMeasurement(5.5f, kFootUnits), 2, "66\"", "66\""},
        {CMeasurement(2.5f, kMeterUnits), 3, "2m 50cm", "2m 50cm"},
        {CMeasurement(2.5f, kMeterUnits), 4, "2.50m", "2m"},
        {CMeasurement(-125, kCentimeterUnits), 4, "-1.25m", "-1m"},
        {CMeasurement(2.5f, kMeterUnits), 5, "", ""},
        {CMeasurement(2.5f, kMeterUnits), -1, "", ""},
    };
    for (auto const& c : cases) {
        const auto format = static_cast<EMeasurementFormat>(c.format);
        const VStr255 text = CMeasurementFormatter::ToText(c.length, format);
        EXPECT_EQ(std::string(text.cstr(), text.Length()), c.text) << c.text;
        EXPECT_EQ(CMeasurementFormatter::ToString(c.length, format), c.string) << c.string;
    }
}

TEST(CMeasurementFormatter, Reading) {
    struct Case {
        const char* text;
        int format;
        bool ok;
        float value;
        EMeasurementUnits units;
    } cases[] = {
        {"2m 50c", 3, true, 250, kCentimeterUnits},
        {"2m 50c", 4, true, 250, kCentimeterUnits},
        {"5' 6\"", 1, true, 66, kInchUnits},
        {"5'", 0, true, 60, kInchUnits},
        {"6\"", 2, true, 6, kInchUnits},
        {"2m 50c", 5, false, 0, kNoUnits},
        {"5x", 1, false, 0, kNoUnits},
    };
    for (auto const& c : cases) {
        CMeasurement length(-1, kFootUnits);
        const auto format = static_cast<EMeasurementFormat>(c.format);
        EXPECT_EQ(CMeasurementFormatter::ToMeasurement(c.text, format, length), c.ok) << c.text;
        EXPECT_EQ(length.GetValue(), c.ok ? c.value : -1.0f) << c.text;
        EXPECT_EQ(length.GetUnits(), c.ok ? c.units : kFootUnits) << c.text;
        CMeasurement viaPascal;
        EXPECT_EQ(CMeasurementFormatter::ToMeasurement(VStr255(c.text), format, viaPascal), c.ok) << c.text;
    }
    // Text and reading agree.
    CMeasurement back;
    ASSERT_TRUE(CMeasurementFormatter::ToMeasurement(
        CMeasurementFormatter::ToString(CMeasurement(77, kInchUnits), kFeetInchesFormat), kFeetInchesFormat,
        back));
    EXPECT_EQ(back.ToInches(), 77);
}

} // namespace
