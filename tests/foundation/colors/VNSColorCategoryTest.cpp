#include "foundation/colors/VNSColorCategory.h"

#include "foundation/colors/FPColors.h"
#include "foundation/colors/PXColor.h"
#include "platform/foundation/PlUserDefaults.h"

#include <gtest/gtest.h>

#include <optional>

using platform::PlColorRef;

namespace {

// The settings as the user defaults hold them; the contrast functions read
// them again because the globals are cleared.
class ContrastSettings : public ::testing::Test {
protected:
    void use(std::optional<float> contrast, std::optional<float> brightness) {
        auto d = platform::PlUserDefaults::standardUserDefaults();
        if (contrast)
            d->setFloat(*contrast, "Contrast");
        else
            d->removeObjectForKey("Contrast");
        if (brightness)
            d->setFloat(*brightness, "TextBrightness");
        else
            d->removeObjectForKey("TextBrightness");
        gUIContrast = 0;
        gUITextBrightness = 0;
    }
    void TearDown() override { use(std::nullopt, std::nullopt); }

    static double grey(double level) { return VNSColorCategory::colorWithContrastWhite(level, 1)->whiteComponent(); }
};

TEST_F(ContrastSettings, WithoutSettingsGreysArePlain) {
    for (std::optional<float> contrast : {std::optional<float>(), std::optional<float>(0.0f), std::optional<float>(1.5f)}) {
        use(contrast, std::nullopt);
        for (double level : {0.1, VNSColorCategory::kContrastThreshold, 0.8})
            EXPECT_EQ(PXColor::Level(grey(level)), PXColor::Level(level)) << level;
        EXPECT_EQ(gUIContrast, 1.0);
        EXPECT_EQ(gUITextBrightness, 1.0);
    }
}

TEST_F(ContrastSettings, ContrastDarkensDarkGreysAndLiftsLightOnes) {
    use(0.7f, std::nullopt);
    const double c = 0.7f; // read as a float
    const double darken = 1.0 - (1.0 - c) / 1.5;
    const struct {
        double in;
        double out;
    } cases[] = {
        {0.2, 0.2 * darken},                                                    // about 0.16
        {0.8, 1.0 - 0.2 * c * c},                                               // about 0.902
        {VNSColorCategory::kContrastThreshold, VNSColorCategory::kContrastThreshold * darken}, // the threshold darkens
        {0.44, 1.0 - 0.56 * c * c},                                             // just above it lifts
        {1.0, 1.0},
    };
    for (const auto& k : cases) {
        const auto colour = VNSColorCategory::colorWithContrastWhite(k.in, 0.5);
        EXPECT_EQ(colour.get(), PXColor::colorWithCalibratedWhite(k.out, 0.5).get()) << k.in;
        EXPECT_DOUBLE_EQ(colour->alphaComponent(), 0.5);
    }
    EXPECT_NEAR(0.2 * darken, 0.16, 1e-6);
    EXPECT_NEAR(1.0 - 0.2 * c * c, 0.902, 1e-6);
    // The text brightness took the contrast and was written back.
    EXPECT_FLOAT_EQ(platform::PlUserDefaults::standardUserDefaults()->floatForKey("TextBrightness"), 0.7f);
}

TEST_F(ContrastSettings, AGivenTextBrightnessIsKept) {
    use(0.7f, 0.9f);
    EXPECT_NEAR(grey(0.8), 1.0 - 0.2 * 0.9 * 0.9, 1.0 / 255);
    EXPECT_FLOAT_EQ(platform::PlUserDefaults::standardUserDefaults()->floatForKey("TextBrightness"), 0.9f);
}

TEST_F(ContrastSettings, ColoursDarkenOnlyWhenEveryComponentIsDark) {
    use(0.7f, std::nullopt);
    const double darken = 1.0 - (1.0 - double(0.7f)) / 1.5;
    const PlColorRef mixed = VNSColorCategory::colorWithContrastRed(0.5, 0.1, 0.1, 1);
    EXPECT_DOUBLE_EQ(mixed->redComponent(), 0.5);
    EXPECT_DOUBLE_EQ(mixed->greenComponent(), 0.1);
    const PlColorRef dark = VNSColorCategory::colorWithContrastRed(0.2, 0.1, 0.3, 0.8);
    EXPECT_DOUBLE_EQ(dark->redComponent(), 0.2 * darken);
    EXPECT_DOUBLE_EQ(dark->blueComponent(), 0.3 * darken);
    EXPECT_DOUBLE_EQ(dark->alphaComponent(), 0.8);
    EXPECT_NEAR(VNSColorCategory::colorWithContrastHue(0.3, 1, 0.2, 1)->brightnessComponent(), 0.2 * darken, 1e-9);
}

TEST(VNSColorCategory, ConversionsForDrawing) {
    float gl[4];
    VNSColorCategory::getGLfloats(PXColor::colorWithCalibratedWhite(0.5, 0.25), gl);
    EXPECT_FLOAT_EQ(gl[0], 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(gl[1], gl[0]);
    EXPECT_FLOAT_EQ(gl[2], gl[0]);
    EXPECT_FLOAT_EQ(gl[3], 0.25f);
    VNSColorCategory::getGLfloats({}, gl);
    EXPECT_FLOAT_EQ(gl[3], 0.0f);

    const platform::CGColorRef cg = VNSColorCategory::getCGColor(platform::PlColor::colorWithCalibratedRed(1, 0.5, 0, 1));
    ASSERT_TRUE(cg);
    EXPECT_TRUE(cg->isDevice());
    EXPECT_DOUBLE_EQ(cg->components()[1], 0.5);

    const PlColorRef rgb = VNSColorCategory::colorWithRGBColor({0, 0x9999, 0xFFFF});
    EXPECT_DOUBLE_EQ(rgb->greenComponent(), 0x9999 / 65535.0);
    EXPECT_DOUBLE_EQ(rgb->blueComponent(), 1.0);
    // The D50 white point is white; its luminance alone is a neutral grey.
    const PlColorRef white = VNSColorCategory::colorWithXYZ(0.9642f, 1.0f, 0.8249f);
    EXPECT_NEAR(white->redComponent(), 1.0, 2e-3);
    EXPECT_NEAR(white->greenComponent(), 1.0, 2e-3);
    EXPECT_NEAR(white->blueComponent(), 1.0, 2e-3);

    // The shared colour for a system object, else a plain one.
    const platform::CGColorRef amber = kFPColorHighlightAmber;
    EXPECT_EQ(VNSColorCategory::colorWithCGColor10_6(amber).get(), VNSColorCategory::sabrelHighlight().get());
    EXPECT_EQ(VNSColorCategory::defaultTextColor().get(), VNSColorCategory::defaultTextColor().get());
}

TEST(FPColors, TableAndClassColours) {
    EXPECT_EQ(GetColorForClass(104), kFPColorDynamicPalette);
    EXPECT_EQ(GetColorForClass(105), kFPColorCueStackPalette);
    EXPECT_EQ(GetColorForClass(0), kFPColorBackgroundGrey);
    EXPECT_EQ(kFPThemeDynamic.colors[1], kFPColorDynamicPaletteText);
    EXPECT_EQ(kFPThemeFuncFilter.colors[2], kFPThemeDynamic.colors[2]);
    EXPECT_EQ(kFPThemeStandard.colors[5], kFPColorBorderGrey);
    EXPECT_GT(kFPColorFinishAtKeypadText->components()[2], 1.0);
    EXPECT_EQ(kFPColorClear->space(), platform::CGColor::Space::Gray);
    EXPECT_DOUBLE_EQ(kFPColorClear->alpha(), 0.0);
    EXPECT_DOUBLE_EQ(kFPColorHighlightAmber->components()[1], 37332.0 / 65535.0);
}

} // namespace
