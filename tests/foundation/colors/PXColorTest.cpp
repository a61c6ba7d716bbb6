#include "foundation/colors/PXColor.h"

#include "foundation/VSystemLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using platform::CGColor;
using platform::PlRef;

namespace {

TEST(PXColor, LevelsAreTruncatedAndHeldInRange) {
    const struct {
        double value;
        int level;
    } cases[] = {{0.5, 127}, {0.501, 127}, {0.51, 130}, {1.0, 255}, {1.2, 255}, {-0.1, 0}, {NAN, 0}, {0.999, 254}};
    for (const auto& c : cases) EXPECT_EQ(PXColor::Level(c.value), c.level) << c.value;
}

TEST(PXColor, OneSharedGreyStandsForEveryRequestOnTheSameLevels) {
    const PlRef<PXColor> half = PXColor::colorWithCalibratedWhite(0.5, 1);
    EXPECT_EQ(PXColor::colorWithCalibratedWhite(0.501, 1), half);
    EXPECT_NE(PXColor::colorWithCalibratedWhite(0.51, 1), half);
    EXPECT_NE(PXColor::colorWithCalibratedWhite(0.5, 0.5), half);
    // The system object keeps the first request's exact values; the plain
    // colour holds the quantised ones.
    EXPECT_EQ(half->vars().whiteInt_, 127);
    EXPECT_DOUBLE_EQ(half->vars().sharedColor_->whiteComponent(), 127.0 / 255.0);
    const double first = half->vars().cgColor_->components()[0];
    EXPECT_TRUE(first == 0.5 || first == 0.501);
    EXPECT_EQ(half->copy(), half);
    EXPECT_EQ(half->colorSpaceName(), platform::NSCalibratedRGBColorSpace);
    EXPECT_EQ(half->description(), "NSCalibratedRGBColorSpace " + std::to_string(half->vars().white_) + " 1.000000");
}

TEST(PXColor, ColoursFromSystemObjectsAreKeyedByIdentity) {
    const platform::CGColorRef grey = CGColor::createGenericGray(0.5, 1);
    const PlRef<PXColor> fromGrey = PXColor::colorWithCGColor(grey);
    ASSERT_TRUE(fromGrey);
    EXPECT_TRUE(fromGrey->vars().isGray_);
    EXPECT_EQ(fromGrey->vars().whiteInt_, 127);
    EXPECT_DOUBLE_EQ(fromGrey->vars().sharedColor_->whiteComponent(), 127.0 / 255.0);
    EXPECT_EQ(PXColor::colorWithCGColor(grey), fromGrey);
    // An equal object that is another object makes another colour, equal by levels.
    const PlRef<PXColor> again = PXColor::colorWithCGColor(CGColor::createGenericGray(0.5, 1));
    ASSERT_TRUE(again);
    EXPECT_NE(again, fromGrey);
    EXPECT_TRUE(again->isEqual(*fromGrey));

    const platform::CGColorRef rgb = CGColor::createGenericRGB(0.2, 0.4, 0.6, 1);
    const PlRef<PXColor> colour = PXColor::colorWithCGColor(rgb);
    ASSERT_TRUE(colour);
    EXPECT_FALSE(colour->vars().isGray_);
    EXPECT_DOUBLE_EQ(colour->vars().white_, (0.2 + 0.4 + 0.6) / 3.0);
    EXPECT_FALSE(PXColor::colorWithCGColor(CGColor::createWithoutComponents()));
    EXPECT_FALSE(PXColor::colorWithCGColor({}));
}

// Filling the table is done in a child process, so the colours the other
// tests make still find room. The child starts afresh: a copy of this
// process would carry the memory of threads earlier tests left running
// (the notification centre's receiver) without the threads, and the leak
// check at its exit would count that memory lost.
TEST(PXColor, TheSystemObjectTableHoldsAtMost255Colours) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::vector<platform::CGColorRef> made;
            PlRef<PXColor> first;
            for (int i = 0; i < 300; ++i) {
                platform::CGColorRef c = CGColor::createGenericRGB(i / 300.0, 0, 0, 1);
                const PlRef<PXColor> colour = PXColor::colorWithCGColor(c);
                if (!colour) break;
                if (!first) first = colour;
                made.push_back(c);
            }
            const bool bounded = !made.empty() && made.size() <= 255u;
            const bool fullRefuses = !PXColor::colorWithCGColor(CGColor::createGenericRGB(0, 1, 0, 1));
            // Colours already made are still found once the table is full.
            const bool stillFound = !made.empty() && PXColor::colorWithCGColor(made.front()) == first;
            std::exit(bounded && fullRefuses && stillFound ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PXColor, EqualityAndTheUniqueKeyComeFromTheLevels) {
    const PlRef<PXColor> a = PXColor::colorWithCGColor(CGColor::createGenericRGB(0.2, 0.4, 0.6, 1));
    const PlRef<PXColor> b = PXColor::colorWithCGColor(CGColor::createGenericRGB(0.2, 0.4, 0.7, 1));
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->isEqual(*b));
    EXPECT_EQ(a->uniqueID() & 0xFFFF00FFu, b->uniqueID() & 0xFFFF00FFu);
    EXPECT_NE(a->uniqueID() & 0x0000FF00u, b->uniqueID() & 0x0000FF00u);
    EXPECT_EQ(a->uniqueID(), (51u << 24) | (102u << 16) | (153u << 8) | 255u);
    // Greys compare by grey and alpha; a plain colour by its own equality.
    EXPECT_TRUE(PXColor::colorWithCalibratedWhite(0.5, 1)->isEqual(*PXColor::colorWithCGColor(
        CGColor::createGenericGray(0.5005, 1))));
    EXPECT_TRUE(PXColor::colorWithCalibratedWhite(0.5, 1)->isEqual(
        *platform::PlColor::colorWithCalibratedWhite(127.0 / 255.0, 1)));
}

TEST(PXColor, TheChildrenAnswerInTheirOwnSpaces) {
    const PlRef<PXColor> grey = PXColor::colorWithCalibratedWhite(0.25, 1);
    const struct {
        const char* space;
        int components;
        bool device;
    } cases[] = {
        {platform::NSDeviceRGBColorSpace, 4, true},       {platform::NSCalibratedWhiteColorSpace, 2, false},
        {platform::NSCalibratedBlackColorSpace, 2, false}, {platform::NSGenericRGBColorSpaceName, 4, false},
        {platform::NSGenericGrayColorSpaceName, 2, false},
    };
    EXPECT_EQ(grey->numberOfComponents(), 4);
    EXPECT_EQ(grey->colorUsingColorSpaceName(platform::NSCalibratedRGBColorSpace).get(), grey.get());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const platform::PlColorRef child = grey->colorUsingColorSpaceName(cases[i].space);
        ASSERT_TRUE(child) << cases[i].space;
        EXPECT_EQ(child.get(), grey->child(i));
        EXPECT_EQ(child->colorSpaceName(), cases[i].space);
        EXPECT_EQ(child->numberOfComponents(), cases[i].components) << cases[i].space;
        EXPECT_EQ(grey->child(i)->vars().isDevice_, cases[i].device);
        EXPECT_EQ(grey->child(i)->parent(), grey.get());
        // A child passes every request to its shared colour.
        EXPECT_EQ(child->colorUsingColorSpaceName(platform::NSCalibratedRGBColorSpace).get(), grey.get());
    }
}

TEST(PXColor, AnUnknownSpaceIsLoggedAndCountsTwoComponents) {
    std::vector<std::string> lines;
    VSystemLogInstallSink([&](const std::string& line) { lines.push_back(line); });
    const PlRef<PXColor> grey = PXColor::colorWithCalibratedWhite(0.25, 1);
    EXPECT_FALSE(grey->colorUsingColorSpaceName("NSPatternColorSpace"));
    VSystemLogInstallSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("unknown PXColor space NSPatternColorSpace"), std::string::npos);
}

TEST(PXColor, HueSaturationAndValueUseTheHexcone) {
    const struct {
        float rgb[3];
        float hsv[3];
    } cases[] = {
        {{0.5f, 0.5f, 0.5f}, {-1, 0, 0.5f}}, // no hue
        {{1, 0, 0}, {6, 1, 1}},              // green is the smallest: 5 - (-1)
        {{0, 1, 0}, {3 - 1, 1, 1}},          // red smallest: 3 - (g - b)/(v - x)
        {{0, 0, 1}, {5 - 1, 1, 1}},
        {{1, 0.5f, 0}, {1 - 0.5f, 1, 1}},
    };
    for (const auto& c : cases) {
        float out[3];
        rgbToHsv(c.rgb, out);
        EXPECT_FLOAT_EQ(out[0], c.hsv[0]);
        EXPECT_FLOAT_EQ(out[1], c.hsv[1]);
        EXPECT_FLOAT_EQ(out[2], c.hsv[2]);
        if (out[0] != -1) {
            float back[3];
            hsvToRgb(out, back);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], c.rgb[i], 1e-6);
        }
    }
    const float noHue[3] = {-1, 0.7f, 0.4f};
    float grey[3];
    hsvToRgb(noHue, grey);
    EXPECT_FLOAT_EQ(grey[0], 0.4f);
    EXPECT_FLOAT_EQ(grey[1], 0.4f);
    EXPECT_FLOAT_EQ(grey[2], 0.4f);

    EXPECT_DOUBLE_EQ(PXColor::colorWithCalibratedWhite(0.5, 1)->hueComponent(), 0.0);
    const PlRef<PXColor> red = PXColor::colorWithCGColor(CGColor::createGenericRGB(1, 0, 0, 1));
    ASSERT_TRUE(red);
    EXPECT_DOUBLE_EQ(red->hueComponent(), 1.0);
    EXPECT_TRUE(isOdd(3));
    EXPECT_FALSE(isOdd(4));
    EXPECT_TRUE(isOdd(-3));
}

TEST(PXColor, AlphaChangesOfGreysStayShared) {
    const PlRef<PXColor> grey = PXColor::colorWithCalibratedWhite(0.25, 1);
    EXPECT_EQ(grey->colorWithAlphaComponent(0.5).get(), PXColor::colorWithCalibratedWhite(0.25, 0.5).get());
    const platform::PlColorRef mixed = grey->blendedColorWithFraction(1.0, platform::PlColor::whiteColor());
    ASSERT_TRUE(mixed);
    EXPECT_DOUBLE_EQ(mixed->redComponent(), 1.0);
}

} // namespace
