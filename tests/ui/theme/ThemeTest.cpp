#include "ui/theme/DkTheme.h"
#include "ui/theme/DkThemeManager.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include "foundation/VLog.h"
#include "foundation/VSystemLog.h"
#include "foundation/colors/PXColor.h"
#include "foundation/colors/VNSColorCategory.h"
#include "ui/draw/Drawing.h"
#include "ui/kit/UiTestKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::PlColorRef;

namespace {

PlColorRef ContrastGrey(double level) {
    return VNSColorCategory::colorWithContrastWhite(level / 255.0, 1);
}

bool SameRGBA(const PlColorRef& a, const PlColorRef& b) {
    return a && b && ui::ToQColor(a) == ui::ToQColor(b);
}

TEST(DkThemePexa, BuiltInPreferencesGiveTheirColours) {
    DkThemePexa* theme = DkThemePexa::instance();
    EXPECT_EQ(theme->scrollerStroke().get(), ContrastGrey(57).get());
    EXPECT_EQ(theme->sliderTrackColor().get(), ContrastGrey(38).get());
    EXPECT_EQ(theme->selectionTextActiveColor().get(), ContrastGrey(255).get());
    EXPECT_EQ(theme->selectionTextInActiveColor().get(), ContrastGrey(255).get());
    EXPECT_EQ(theme->placeholderTextColor().get(), ContrastGrey(127).get());
    const PlColorRef highlight = theme->cellHighlightColor();
    ASSERT_TRUE(highlight);
    EXPECT_DOUBLE_EQ(highlight->redComponent(), 61.0 / 255);
    EXPECT_DOUBLE_EQ(highlight->greenComponent(), 1.0 / 255);
    EXPECT_DOUBLE_EQ(highlight->blueComponent(), 0);
    EXPECT_DOUBLE_EQ(highlight->alphaComponent(), 1);
    EXPECT_EQ(theme->cellHighlightColor().get(), highlight.get()); // made once
    EXPECT_EQ(theme->userPrefsDict().size(), 17u);
}

// Log lines of the application log written while the code runs.
std::vector<std::string> LoggedLines(const std::function<void()>& code) {
    VLog::ResetFlood();
    testing::internal::CaptureStdout();
    code();
    const std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        lines.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

TEST(DkThemePexa, ThePreferenceParserTakesGreysAndColoursAndRefusesTheRest) {
    const platform::PlRef<DkThemePexa> theme = DkThemePexa::make();
    const struct {
        const char* text;
        double r, g, b, a; // r < 0: no colour
        bool logged;
    } cases[] = {
        {"57", 57, 57, 57, 255, false},
        {" 10 , 20 , 30 ", 10, 20, 30, 255, false}, // blanks are dropped
        {"10,20,30", 10, 20, 30, 255, false},
        {"61,1,0,255", 61, 1, 0, 255, false},
        {"1,,3", 1, 0, 3, 255, false},              // an empty middle part stays 0
        {"-40", 40, 40, 40, 255, false},            // the minus goes with the blanks
        {"12.5", 12.5, 12.5, 12.5, 255, false},
        {"57,", -1, 0, 0, 0, true},                 // two parts, the second empty
        {"1,2", -1, 0, 0, 0, true},
        {"1,2,3,4,5", -1, 0, 0, 0, true},
        {"300", -1, 0, 0, 0, true},
        {"61,1,0,", -1, 0, 0, 0, true},             // an empty last part
        {"", -1, 0, 0, 0, true},                    // too short
        {"0x1F", -1, 0, 0, 0, true},                // not a decimal
        {"#ff0000", -1, 0, 0, 0, true},
        {"1.2.3", -1, 0, 0, 0, true},
        {"12a4", -1, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        theme->setUserPrefsDict({{"probe", c.text}});
        PlColorRef colour;
        const std::vector<std::string> lines = LoggedLines([&] { colour = theme->getUserPref("probe"); });
        const bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("Ignoring the colour preference probe") != std::string::npos;
        });
        EXPECT_EQ(logged, c.logged) << '"' << c.text << '"';
        if (c.r < 0) {
            EXPECT_FALSE(colour) << '"' << c.text << '"';
            continue;
        }
        ASSERT_TRUE(colour) << '"' << c.text << '"';
        EXPECT_NEAR(colour->redComponent(), c.r / 255, 1.0 / 255) << c.text;
        EXPECT_NEAR(colour->greenComponent(), c.g / 255, 1.0 / 255) << c.text;
        EXPECT_NEAR(colour->blueComponent(), c.b / 255, 1.0 / 255) << c.text;
        EXPECT_NEAR(colour->alphaComponent(), c.a / 255, 1.0 / 255) << c.text;
    }
    theme->setUserPrefsDict({});
    EXPECT_FALSE(theme->getUserPref("scrollerStroke")); // missing: no colour, no complaint
}

TEST(DkThemePexa, AMalformedPreferenceFallsBackToTheDefaultColour) {
    const platform::PlRef<DkThemePexa> theme = DkThemePexa::make();
    theme->setUserPrefsDict({{"scrollerStroke", "57,"}, {"cellHighlightColor", "zz"}, {"cellEditingFillColor", "1,2"}});
    EXPECT_EQ(theme->scrollerStroke().get(), ContrastGrey(57).get());
    EXPECT_EQ(theme->cellEditingFillColor().get(), ContrastGrey(17).get());
    EXPECT_FALSE(theme->cellHighlightColor()); // no fallback
    EXPECT_EQ(theme->selectionTextActiveColor().get(), platform::PlColor::whiteColor().get());
}

TEST(DkThemePexa, SharedValuesAreTheSameObjects) {
    DkThemePexa* theme = DkThemePexa::instance();
    EXPECT_EQ(theme->highlightKnobColor().get(), theme->controlGradient().get());
    EXPECT_EQ(theme->knobColor().get(), theme->controlGradient().get());
    EXPECT_EQ(theme->scrollerKnobGradient().get(), theme->controlGradient().get());
    EXPECT_EQ(theme->pushedComplexGradient().get(), theme->pushedGradient().get());
    EXPECT_EQ(theme->normalComplexGradient().get(), theme->darkControlGradient().get());
    EXPECT_EQ(theme->disabledKnobColor().get(), theme->defaultGradient().get());
    // New each time.
    EXPECT_NE(theme->scrollerTrackGradient().get(), theme->scrollerTrackGradient().get());
    EXPECT_NE(theme->disabledStrokeColor().get(), nullptr);
    // Stops as designed: the default gradient ends in the header fill.
    const ui::PlGradientRef header = theme->defaultGradient();
    ASSERT_EQ(header->numberOfColorStops(), 4);
    EXPECT_DOUBLE_EQ(header->stop(1).location, static_cast<double>(0.1f));
    EXPECT_EQ(header->stop(3).color.get(), PexaHelmarColorCategory::headerFillColor().get());
    EXPECT_EQ(PexaHelmarColorCategory::headerFillColor().get(), ContrastGrey(43).get());
    EXPECT_DOUBLE_EQ(theme->disabledAlphaValue(), static_cast<double>(0.2f));
    EXPECT_EQ(theme->alternatingRowColor(true).get(), ContrastGrey(50).get());
    EXPECT_EQ(theme->cellAlternatingRowColors()[0].get(), ContrastGrey(44).get());
    EXPECT_DOUBLE_EQ(theme->progCol()->components()[1], 0.6);
    EXPECT_EQ(theme->mediumTextFont().font.pixelSize(), 13);
    EXPECT_EQ(theme->smallTextFont().font.pixelSize(), 10);
}

TEST(DkThemePexa, ShadowsAreMirroredWhileTheFlipFlagIsOn) {
    DkThemePexa* theme = DkThemePexa::instance();
    const ui::PlShadowRef normal = theme->dropShadow();
    EXPECT_EQ(normal->shadowOffset(), QSizeF(1.5, -1.5));
    DkThemePexa::setFlipShadow(true);
    const ui::PlShadowRef flipped = theme->dropShadow();
    EXPECT_EQ(flipped->shadowOffset(), QSizeF(1.5, 1.5));
    EXPECT_EQ(theme->dropShadow().get(), flipped.get());
    EXPECT_EQ(theme->miniDropShadow()->shadowOffset(), QSizeF(0.5, 0.5));
    EXPECT_EQ(theme->sliderTrackShadow()->shadowOffset(), QSizeF(0, 2));
    DkThemePexa::setFlipShadow(false);
    EXPECT_EQ(theme->dropShadow().get(), normal.get());
    EXPECT_EQ(theme->darkerShadow()->shadowOffset(), QSizeF(1.5, -1.5));
}

TEST(DkThemePexa, AnUnknownOperationIsReportedOnceAndNeverRaised) {
    const platform::PlRef<DkThemePexa> theme = DkThemePexa::make();
    std::vector<std::string> lines;
    VSystemLogInstallSink([&](const std::string& line) { lines.push_back(line); });
    EXPECT_TRUE(std::holds_alternative<std::monostate>(theme->valueForOperation("sparkleColor")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(theme->valueForOperation("glitterGradient")));
    const DkTheme::Value known = theme->valueForOperation("rowOutlineColor");
    VSystemLogInstallSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("sparkleColor"), std::string::npos);
    ASSERT_TRUE(std::holds_alternative<DkTheme::Color>(known));
    EXPECT_EQ(std::get<DkTheme::Color>(known).get(), theme->rowOutlineColor().get());
}

TEST(DkThemePexaPanel, OnlyTheScrollerColoursDiffer) {
    DkThemePexaPanel* panel = DkThemePexaPanel::instance();
    EXPECT_NE(static_cast<DkThemePexa*>(panel), DkThemePexa::instance());
    auto prefs = panel->userPrefsDict();
    panel->setUserPrefsDict({{"scrollerStroke", "120"}});
    EXPECT_EQ(panel->scrollerStroke().get(), ContrastGrey(57).get());
    panel->setUserPrefsDict(prefs);
    EXPECT_EQ(panel->scrollerKnobGradient()->stop(0).color.get(), ContrastGrey(52).get());
    EXPECT_EQ(panel->scrollerTrackGradient()->stop(0).color.get(), panel->sliderTrackColor().get());
    EXPECT_EQ(panel->textColor().get(), DkThemePexa::instance()->textColor().get());
}

TEST(DkTheme, RegisteredThemesAnswerEveryLookup) {
    struct Keyed : DkThemeKeyed {
        std::string key;
        std::string themeKey() const override { return key; }
    } flat;
    flat.key = "flatTheme";
    EXPECT_EQ(DkThemeExtensions::theme(), DkThemePexa::instance());
    EXPECT_EQ(DkThemeExtensions::theme(&flat), DkThemePexa::instance());
    EXPECT_EQ(DkThemeManager::sharedManager().themeForKey("flatTheme"), DkThemePexaPanel::instance());
    EXPECT_EQ(DkThemeManager::sharedManager().themeForKey("neverRegistered"), DkThemePexa::instance());
    // Without a default theme the manager answers by key.
    DkTheme* before = DkTheme::defaultTheme();
    DkTheme::setDefaultTheme(nullptr);
    EXPECT_EQ(DkThemeExtensions::theme(&flat), DkThemePexaPanel::instance());
    DkTheme::setDefaultTheme(before);
}

TEST(DkTheme, BaseThemeDefaults) {
    const platform::PlRef<DkTheme> base = DkTheme::make();
    EXPECT_FALSE(base->defaultGradient());
    EXPECT_FALSE(base->headerFillColor());
    EXPECT_DOUBLE_EQ(base->alphaValue(), static_cast<double>(0.6f));
    EXPECT_DOUBLE_EQ(base->scrollerAlphaValue(), 0.5);
    EXPECT_DOUBLE_EQ(base->normalGradient()->stop(0).color->alphaComponent(), static_cast<double>(0.6f));
    EXPECT_EQ(base->pressureGradient()->stop(0).color->redComponent(), base->pushedGradient()->stop(0).color->redComponent());
    EXPECT_EQ(base->controlGradient().get(), base->controlGradient().get());
    EXPECT_DOUBLE_EQ(base->controlGradient()->stop(1).location, static_cast<double>(0.1f));
    EXPECT_DOUBLE_EQ(base->darkStrokeColor()->redComponent(), 0.149);
    EXPECT_EQ(base->cellSelectedTextColor().get(), platform::PlColor::blackColor().get());
    EXPECT_EQ(base->dropShadow()->shadowOffset(), QSizeF(0, -1));
    // A gradient made from a colour ends exactly in it.
    const PlColorRef red = platform::PlColor::colorWithCalibratedRed(1, 0, 0, 1);
    const ui::PlGradientRef g = base->gradientWithColor(red);
    ASSERT_EQ(g->numberOfColorStops(), 3);
    EXPECT_EQ(g->stop(2).color.get(), red.get());
    EXPECT_DOUBLE_EQ(g->stop(1).location, static_cast<double>(0.2f));
    EXPECT_TRUE(SameRGBA(g->stop(0).color, red->blendedColorWithFraction(0.5, ContrastGrey(76))));
}

TEST(PexaHelmarColorCategory, TimelineSelectionColoursFollowTheStrokeArray) {
    const PlColorRef first = PexaHelmarColorCategory::timelineSelectionColor();
    const PlColorRef overlay = PexaHelmarColorCategory::timelineSelectionOverlayColor();
    EXPECT_NEAR(first->greenComponent(), 0.56965, 1e-4);
    EXPECT_DOUBLE_EQ(overlay->alphaComponent(), 0.4);
    PexaHelmarColorCategory::recomputeTimelineSelectionColor();
    EXPECT_NE(PexaHelmarColorCategory::timelineSelectionColor().get(), first.get());
    EXPECT_TRUE(SameRGBA(PexaHelmarColorCategory::timelineSelectionColor(), first));
    const float saved[4] = {gl_selectstroke[0], gl_selectstroke[1], gl_selectstroke[2], gl_selectstroke[3]};
    gl_selectstroke[0] = 0.2f;
    gl_selectstroke[1] = 0.4f;
    gl_selectstroke[2] = 0.6f;
    PexaHelmarColorCategory::recomputeTimelineSelectionColor();
    EXPECT_FLOAT_EQ(static_cast<float>(PexaHelmarColorCategory::timelineSelectionColor()->blueComponent()), 0.6f);
    std::copy(saved, saved + 4, gl_selectstroke);
    PexaHelmarColorCategory::recomputeTimelineSelectionColor();

    EXPECT_FLOAT_EQ(GL_playheadColour()[0], 128.0f / 255);
    EXPECT_EQ(ui::ToQColor(NS_cueStrokeColour()), QColor(104, 104, 104));
    EXPECT_EQ(NS_bgColour().get(), NS_bgColour().get());
    const QColor dim = ui::ToQColor(NS_dimPlayheadColour());
    EXPECT_GT(dim.green(), 2); // moved toward the amber
}

} // namespace
