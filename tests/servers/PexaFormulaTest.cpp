#include "servers/PexaFormula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using platform::PlString;

namespace {

struct BumpScope {
    explicit BumpScope(bool on) { PexaFormulaIsBumping(on); }
    ~BumpScope() { PexaFormulaIsBumping(false); }
};

std::string Apply(int formula, float raw, bool display, bool named = false) {
    return PexaFormulaApply(formula, raw, display, named, nullptr).str();
}

TEST(PexaFormulaTest, TitlesChooseTheirFormula) {
    struct Case {
        const char* title;
        int centre;
        bool ask;
        int formula;
    };
    const Case cases[] = {
        {"X Scale", 0, false, 2},
        {"Z Scale", 32767, false, 2},
        {"Scale", 32767, false, 3},
        {"Scale", 0, false, 0},
        {"Output Scale", 0, false, 4},
        {"Play Speed", 0, false, 5},
        {"Z Rotate", 32767, false, 6},
        {"Z Rotate", 0, false, 0},
        {"Pitch", 32767, false, 6},
        {"Output Rotation", 32767, false, 6},
        {"Key Rotate", 127, false, 7},
        {"Key Rotate", 32767, false, 6},
        {"Orbit X", 0, false, 8},
        {"Orbit", 0, false, 0},
        {"Dolly", 0, false, 9},
        {"Field of View", 0, false, 10},
        {"Aspect", 0, false, 11},
        {"In Frame", 32767, false, 12},
        {"Out Frame", 0, true, 12},
        {"Opacity", 0, true, 1},
        {"Opacity", 0, false, 0},
        {"Library", 0, true, 0},
        {"File", 0, true, 0},
        {"Mix Select", 0, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PexaFormulaForTitle(PlString(c.title), c.centre, c.ask), c.formula)
            << c.title << " centre " << c.centre;
}

TEST(PexaFormulaTest, RawValuesShowAsTheOperatorReadsThem) {
    struct Case {
        int formula;
        float raw;
        bool display;
        bool named;
        const char* text;
    };
    const Case cases[] = {
        {2, 0, true, false, "0.010053x"},
        {2, 32767, true, false, "1.000x"},
        {2, 65535, true, false, "99.484x"},
        {2, 32767, false, false, "1.000000"},
        {3, 32767, true, false, "1.000x"},
        {4, 0, true, false, "0.000010x"},
        {4, 65535, true, false, "4.000x"},
        {5, 0, true, true, "STOPPED"},
        {5, 0, true, false, "0x"},
        {5, 44, true, true, "1/8th"},
        {5, 104, true, true, "2/3rds"},
        {5, 44, true, false, "0.125x"},
        {5, 127, true, true, "1.000x"},
        {5, 128, true, true, "1.000x w/ smoothing"},
        {5, 255, true, false, "4.000x"},
        {5, 1, true, false, "0.0002x"},
        {5, 200, false, false, "2.441"},
        {6, 0, false, false, "-360.00"},
        {6, 65535, false, false, "360.00"},
        {6, 32767, false, false, "0.00"},
        {6, 32767, true, false, "0.00\u00B0"},
        {7, 255, true, false, "180.00\u00B0"},
        {7, 127, false, false, "0.00"},
        // Readings that fall exactly halfway round to the even digit, as the
        // C library prints them.
        {7, 11, false, false, "-163.12"},
        {7, 3, true, false, "-174.38\u00B0"},
        {8, 0, true, false, "-300.000\u00B0"},
        {9, 32767, true, false, "4.570x"},
        {9, 0, true, false, "0.050000x"},
        {9, 32768, false, false, "4.570000000000"},
        {10, 255, true, false, "90.000\u00B0"},
        {10, 0, true, false, "0.000\u00B0"},
        {11, 1, true, false, "0.250x"},
        {11, 127, true, false, "1.000x"},
        {11, 255, true, false, "4.000x"},
        {11, 0, true, false, "1.000x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Apply(c.formula, c.raw, c.display, c.named), c.text) << "formula " << c.formula << " raw " << c.raw;
    for (int formula : {0, 1, 12}) EXPECT_TRUE(PexaFormulaApply(formula, 10, true, false, nullptr).isNil());
}

TEST(PexaFormulaTest, HintsComeOnlyFromSpeedAndAngles) {
    struct Case {
        int formula;
        const char* hint;
    };
    const Case cases[] = {
        {5, "default x1.00 plays at normal speed"},
        {6, "range is -360 to 360 degrees"},
        {7, "range is -180 to 180 degrees"},
        {8, "range is -300 to 300 degrees"},
        {2, "untouched"},
        {9, "untouched"},
        {11, "untouched"},
    };
    for (const Case& c : cases) {
        PlString hint("untouched");
        PexaFormulaApply(c.formula, 100, true, false, &hint);
        EXPECT_EQ(hint.str(), c.hint) << c.formula;
    }
}

TEST(PexaFormulaTest, EnteredValuesGoBackToRawValues) {
    struct Case {
        int formula;
        float entered;
        float current;
        const char* text;
        float raw;
    };
    const Case cases[] = {
        {2, 1, 0, "1", 32767},
        {2, 0, 500, "0", 0},
        {3, -1, 500, "-1", 0},
        {4, 4, 0, "4", 65535},
        {4, 0, 300, "0", 0},
        {5, 1, 0, "1", 127},
        {5, 4, 0, "4", 256},
        {5, 0, 50, "0", 0},
        {5, 1, 0, "1.000x w/ smoothing", 128},
        {6, 0, 0, "0", 32767},
        {6, -360, 0, "-360", -1},
        {7, 0, 0, "0", 127},
        {8, 0, 0, "0", 32767},
        {9, 4.57f, 0, "4.57", 32767},
        {10, 90, 0, "90", 255},
        {11, 4, 0, "4", 255},
        {11, 0.25f, 0, "0.25", 1},
        {11, 1, 127, "1", 127},
        {11, 1, 40, "1", 0},
        {0, 7, 3, "7", 7},
        {12, 9, 3, "9", 9},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PexaFormulaInverse(c.formula, c.entered, c.current, PlString(c.text)), c.raw, 0.01)
            << "formula " << c.formula << " entered " << c.entered;
}

// Each formula's inverse lands on the raw value that shows what was typed.
TEST(PexaFormulaTest, ShownValuesSurviveTheWayBack) {
    struct Case {
        int formula;
        float raw;
    };
    const Case cases[] = {{2, 1000},  {2, 60000}, {3, 20000}, {4, 5000},  {6, 12345}, {7, 200},
                          {8, 40000}, {9, 1000},  {9, 50000}, {10, 100}, {11, 60},   {11, 200}};
    for (const Case& c : cases) {
        const float shown = std::stof(Apply(c.formula, c.raw, false));
        const float back = PexaFormulaInverse(c.formula, shown, 0, PlString(""));
        EXPECT_NEAR(back, c.raw, 0.6) << "formula " << c.formula << " raw " << c.raw;
    }
}

// Raw 0 of the aspect reads back as 1: an entry below the range must come
// back as the smallest factor, not as 1.
TEST(PexaFormulaTest, AspectBelowItsRangeKeepsTheSmallestFactor) {
    for (float entered : {0.1f, 0.0f, -2.0f}) {
        const float raw = std::round(PexaFormulaInverse(11, entered, 127, PlString("")));
        EXPECT_EQ(raw, 1) << entered;
        EXPECT_FLOAT_EQ(LayerAspect(raw), 0.25f);
    }
    EXPECT_EQ(PexaFormulaInverse(11, 9, 127, PlString("")), 255);
}

TEST(PexaFormulaTest, NudgingNearTheBottomKeepsTheCurrentValue) {
    struct Case {
        int formula;
        float entered;
        float current;
        bool nudging;
        float raw;
    };
    const float outputScale300 = std::pow(301.0f / 32768, 2);
    const Case cases[] = {
        {4, outputScale300, 100, true, 100},
        {4, outputScale300, 100, false, 300},
        {4, outputScale300, 600, true, 300},
        {3, std::exp(6.9f * (1000.0f - 32767) / 32768), 2000, true, 2000},
        {3, std::exp(6.9f * (1000.0f - 32767) / 32768), 2000, false, 1000},
        {9, 100, 32768, true, 32768},
        {9, 4.57f, 32000, false, 32767},
    };
    for (const Case& c : cases) {
        BumpScope bump(c.nudging);
        EXPECT_NEAR(PexaFormulaInverse(c.formula, c.entered, c.current, PlString("")), c.raw, 0.5)
            << "formula " << c.formula << " nudging " << c.nudging;
    }
}

TEST(PexaFormulaTest, RangeConversionsBothWays) {
    EXPECT_EQ(OvxNormalizeInt16ToRange(0, -10, 10), -10);
    EXPECT_EQ(OvxNormalizeInt16ToRange(65535, -10, 10), 10);
    EXPECT_DOUBLE_EQ(OvxNormalizeInt16ToRange(32767, -10, 10), 0);
    EXPECT_DOUBLE_EQ(InverseOvxNormalizeInt16ToRange(0, -10, 10), 32767);
    EXPECT_EQ(OvxNormalizeInt8ToRange(255, 0, 90), 90);
    EXPECT_DOUBLE_EQ(InverseOvxNormalizeInt8ToRange(45, 0, 90), 127);

    EXPECT_EQ(OvxExpRange16(32768, 0.05, 4.57, 253), 4.57);
    EXPECT_DOUBLE_EQ(OvxExpRange16(0, 0.05, 4.57, 253), 0.05);
    EXPECT_DOUBLE_EQ(OvxExpRange16(65535, 0.05, 4.57, 253), 253);
    for (double raw : {100.0, 20000.0, 40000.0, 65535.0})
        EXPECT_NEAR(InverseOvxExpRange16(OvxExpRange16(raw, 0.05, 4.57, 253), 0.05, 4.57, 253), raw, 1e-6) << raw;

    EXPECT_EQ(OvxExpRange(128, 1, 2, 3, 256), 2);
    EXPECT_EQ(OvxExpRange(129, 1, 2, 3, 256), 2);
    EXPECT_DOUBLE_EQ(OvxExpRange(0, 1, 2, 3, 256), 1);
    EXPECT_EQ(InverseOvxExpRange(2, 1, 2, 3, 256), 128);
    for (double raw : {10.0, 100.0, 140.0, 257.0})
        EXPECT_NEAR(InverseOvxExpRange(OvxExpRange(raw, 1, 2, 3, 256), 1, 2, 3, 256), raw, 1e-6) << raw;
}

} // namespace
