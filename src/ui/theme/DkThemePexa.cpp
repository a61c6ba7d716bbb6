#include "ui/theme/DkThemePexa.h"

#include "foundation/OvLog.h"
#include "foundation/colors/FPColors.h"
#include "foundation/colors/PXColor.h"
#include "foundation/colors/VNSColorCategory.h"
#include "ui/theme/DkThemeManager.h"
#include "ui/theme/FontSubstitution.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <cctype>
#include <string_view>
#include <vector>

using platform::PlColor;

namespace {

bool sFlipShadow = false;

constexpr double F(double v) {
    return static_cast<double>(static_cast<float>(v));
}
DkTheme::Color Dev(double r, double g, double b, double a = 1) {
    return PlColor::colorWithDeviceRed(r, g, b, a);
}
DkTheme::Color Cal(double r, double g, double b, double a = 1) {
    return PlColor::colorWithCalibratedRed(r, g, b, a);
}
DkTheme::Color Contrast(double level, double alpha = 1) {
    return VNSColorCategory::colorWithContrastWhite(level / 255.0, alpha);
}
// A contrast grey whose level is a single-precision fraction of 255.
DkTheme::Color ContrastF(double level, double alpha = 1) {
    return VNSColorCategory::colorWithContrastWhite(static_cast<double>(static_cast<float>(level) / 255.0f), alpha);
}
DkTheme::Gradient Two(DkTheme::Color a, DkTheme::Color b) {
    return ui::PlGradient::initWithStartingColor(std::move(a), std::move(b));
}
DkTheme::Gradient Stops(std::vector<ui::PlGradient::Stop> stops) {
    return ui::PlGradient::initWithColorsAndLocations(std::move(stops));
}
platform::CGColorRef GenericCopy(const DkTheme::Color& c) {
    return CGColorCreateWithNSColor(platform::NSGenericRGBColorSpaceName, c);
}

// The built-in colour preferences: a grey level, or red, green, blue (and
// alpha), on the scale 0 to 255.
std::map<std::string, std::string> BuiltInPreferences() {
    return {
        {"scrollerStroke", "57"},
        {"sliderTrackColor", "38"},
        {"disabledSliderTrackColor", "40"},
        {"textFillColor", "59"},
        {"selectionHighlightActiveColor", "80"},
        {"selectionHighlightInActiveColor", "65"},
        {"selectionTextActiveColor", "255"},
        {"selectionTextInActiveColor", "255"},
        {"placeholderTextColor", "127"},
        {"cellHighlightColor", "61,1,0,255"},
        {"cellSelectedTextColor", "240"},
        {"cellEditingFillColor", "17"},
        {"strokeColor", "217"},
        {"disabledStrokeColor", "70"},
        {"darkStrokeColor", "38"},
        {"darkerStrokeColor", "20"},
        {"textColor", "217"},
    };
}

bool NumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '.';
}

// A plain decimal number: digits with at most one point, at least one digit.
bool ParseDecimal(std::string_view text, float& value) {
    bool point = false, digit = false;
    double v = 0, scale = 1;
    for (char c : text) {
        if (c == '.') {
            if (point) return false;
            point = true;
        } else if (c >= '0' && c <= '9') {
            digit = true;
            if (point) {
                scale /= 10;
                v += (c - '0') * scale;
            } else {
                v = v * 10 + (c - '0');
                if (v > 1e6) return false;
            }
        } else {
            return false;
        }
    }
    value = static_cast<float>(v);
    return digit;
}

} // namespace

DkThemePexa::DkThemePexa() {
    VNSColorCategory::installColorWithCGColor_10_6();
    textCol_ = GenericCopy(textColor());
    litCol_ = GenericCopy(strokeColor());
    drkCol_ = GenericCopy(PexaHelmarColorCategory::boxFillColor());
    angCol_ = GenericCopy(VNSColorCategory::colorWithContrastWhite(0.17, 1));
    bgCol_ = GenericCopy(PexaHelmarColorCategory::textFillColor());
    progCol_ = GenericCopy(Cal(0.1, 0.6, 0.3));
    playheadCol_ = GenericCopy(Cal(0.9, 0.9, 0));
    smallTextFont_ = {textColour(), ui::LabelFont(10)};
    mediumTextFont_ = {textColour(), ui::SystemFont(ui::SystemFontSizeForControlSize(ui::ControlSize::Regular))};
    menuTextFont_ = {Cal(0.5, 0.5, 0.5), ui::MenuFont(9)};
    userPrefsDict_ = BuiltInPreferences();
}

DkThemePexa* DkThemePexa::instance() {
    static DkThemePexa* shared = [] {
        auto* theme = new DkThemePexa();
        theme->retain(); // the program theme lives for the run
        return theme;
    }();
    return shared;
}

platform::PlRef<DkThemePexa> DkThemePexa::make() {
    return platform::PlRef<DkThemePexa>(new DkThemePexa());
}

DkThemePexaPanel* DkThemePexaPanel::instance() {
    static DkThemePexaPanel* shared = [] {
        auto* theme = new DkThemePexaPanel();
        theme->retain();
        return theme;
    }();
    return shared;
}

void DkThemePexa::registerThemes() {
    DkThemeManager& manager = DkThemeManager::sharedManager();
    manager.setTheme(DkThemePexaPanel::instance(), "flatTheme");
    manager.setTheme(DkThemePexa::instance(), "gradientTheme");
}

void DkThemePexa::setFlipShadow(bool flipped) {
    sFlipShadow = flipped;
}

bool DkThemePexa::flipShadow() {
    return sFlipShadow;
}

DkTheme::Color DkThemePexa::getUserPref(const std::string& key) {
    const auto it = userPrefsDict_.find(key);
    if (it == userPrefsDict_.end()) return {};
    const std::string& text = it->second;
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        parts.emplace_back(std::string_view(text).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    auto malformed = [&]() -> Color {
        OvLogNoFlood(kOvLogWarning, "Ignoring the colour preference %s: \"%s\" is not a grey level or colour",
                     key.c_str(), text.c_str());
        return {};
    };
    if (parts.empty() || parts.size() > 4) return malformed();
    float c[4] = {0, 0, 0, 0};
    const std::size_t count = parts.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view part = parts[i];
        std::size_t from = 0, to = part.size();
        while (from < to && !NumberChar(part[from])) ++from;
        while (to > from && !NumberChar(part[to - 1])) --to;
        // Blanks and signs around a number are dropped (a minus sign with
        // them); any other character there, or inside it, is no number.
        for (std::size_t k = 0; k < part.size(); ++k) {
            if (k >= from && k < to) continue;
            const char ch = part[k];
            if (!std::isspace(static_cast<unsigned char>(ch)) && ch != '-' && ch != '+') return malformed();
        }
        if (from == to) continue;
        float value = 0;
        if (!ParseDecimal(part.substr(from, to - from), value) || value > 255 || value < 0) return malformed();
        c[i] = value;
        if (count == 1) return VNSColorCategory::colorWithContrastWhite(c[0] / 255.0, 1);
        if (count == 4 && i == 3)
            return VNSColorCategory::colorWithContrastRed(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0);
        if (count == 3 && i == 2) return VNSColorCategory::colorWithContrastRed(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, 1);
    }
    return malformed();
}

DkTheme::Color DkThemePexa::preferenceColor(Color& slot, const char* key, const std::function<Color()>& fallback,
                                            bool storeFallback) {
    if (slot) return slot;
    if (Color found = getUserPref(key)) return slot = found;
    if (!fallback) return {};
    Color value = fallback();
    if (storeFallback) slot = value;
    return value;
}

DkTheme::Shadow DkThemePexa::mirroredWhileFlipped(Shadow& normal, Shadow& mirrored,
                                                  const std::function<Shadow()>& make) {
    if (!normal) normal = make();
    if (!sFlipShadow) return normal;
    if (!mirrored) mirrored = normal->mirrored();
    return mirrored;
}

DkTheme::Color DkThemePexa::headerFillColor() { return PexaHelmarColorCategory::headerFillColor(); }
DkTheme::Gradient DkThemePexa::defaultGradient() {
    return once(defaultGradient_, [] {
        return Stops({{Contrast(76), 0.0}, {Contrast(57), F(0.1)}, {Contrast(50), 0.5},
                      {PexaHelmarColorCategory::headerFillColor(), 1.0}});
    });
}
DkTheme::Gradient DkThemePexa::controlGradient() {
    return once(controlGradient_,
                [] { return Stops({{Contrast(76), 0.0}, {Contrast(59), F(0.2)}, {Contrast(53), 1.0}}); });
}
DkTheme::Gradient DkThemePexa::darkControlGradient() {
    return once(darkControlGradient_,
                [] { return Stops({{Contrast(76), 0.0}, {Contrast(50), 0.25}, {Contrast(43), 1.0}}); });
}
DkTheme::Gradient DkThemePexa::blackControlGradient() {
    return once(blackControlGradient_,
                [] { return Stops({{Contrast(63), 0.0}, {Contrast(53), 0.25}, {Contrast(33), 1.0}}); });
}
DkTheme::Color DkThemePexa::scrollerStroke() {
    return preferenceColor(scrollerStroke_, "scrollerStroke", [] { return Contrast(57); }, true);
}
DkTheme::Gradient DkThemePexa::scrollerKnobGradient() { return controlGradient(); }
DkTheme::Gradient DkThemePexa::scrollerTrackGradient() { return Two(Contrast(25), Contrast(25)); }
DkTheme::Gradient DkThemePexa::scrollerArrowNormalGradient() {
    const double a = scrollerAlphaValue();
    return Two(Dev(F(0.251), F(0.251), F(0.255), a), Dev(F(0.118), F(0.118), F(0.118), a));
}
DkTheme::Gradient DkThemePexa::scrollerArrowPushedGradient() {
    const double a = scrollerAlphaValue();
    return Two(Dev(F(0.451), F(0.451), F(0.455), a), Dev(F(0.318), F(0.318), F(0.318), a));
}
DkTheme::Color DkThemePexa::sliderTrackColor() {
    return preferenceColor(sliderTrack_, "sliderTrackColor", [] { return ContrastF(38); }, true);
}
DkTheme::Shadow DkThemePexa::sliderTrackShadow() {
    return mirroredWhileFlipped(sliderTrackShadow_, sliderTrackShadowFlipped_,
                                [] { return ui::PlShadow::make(Contrast(80), 1, QSizeF(0, -2)); });
}
DkTheme::Color DkThemePexa::disabledSliderTrackColor() {
    return preferenceColor(disabledSliderTrack_, "disabledSliderTrackColor",
                           [this] { return ContrastF(40, disabledAlphaValue()); }, true);
}
DkTheme::Color DkThemePexa::textFillColor() { return PexaHelmarColorCategory::textFillColor(); }
DkTheme::Color DkThemePexa::selectionHighlightActiveColor() {
    return preferenceColor(selectionActive_, "selectionHighlightActiveColor", [] { return Contrast(80); }, true);
}
DkTheme::Color DkThemePexa::selectionHighlightInActiveColor() {
    return preferenceColor(selectionInActive_, "selectionHighlightInActiveColor", [] { return Contrast(65); }, true);
}
DkTheme::Color DkThemePexa::selectionTextActiveColor() {
    return preferenceColor(selectionTextActive_, "selectionTextActiveColor", [] { return PlColor::whiteColor(); }, false);
}
DkTheme::Color DkThemePexa::selectionTextInActiveColor() {
    return preferenceColor(selectionTextInActive_, "selectionTextInActiveColor", [] { return PlColor::whiteColor(); },
                           false);
}
DkTheme::Color DkThemePexa::placeholderTextColor() {
    return preferenceColor(placeholder_, "placeholderTextColor", [] { return PlColor::grayColor(); }, false);
}
DkTheme::Gradient DkThemePexa::progressTrackGradient() {
    return Two(VNSColorCategory::colorWithContrastWhite(F(0.125), 1), VNSColorCategory::colorWithContrastWhite(F(0.208), 1));
}
DkTheme::Color DkThemePexa::grayCellHighlightColor() {
    return once(grayCellHighlight_, [] { return PlColor::colorWithCalibratedWhite(104.0 / 255, 1); });
}
DkTheme::Color DkThemePexa::cellHighlightColor() {
    return preferenceColor(cellHighlight_, "cellHighlightColor", nullptr, false);
}
std::vector<DkTheme::Color> DkThemePexa::cellAlternatingRowColors() {
    if (alternatingRows_.empty()) alternatingRows_ = {alternatingRowColor(false), alternatingRowColor(true)};
    return alternatingRows_;
}
DkTheme::Color DkThemePexa::alternatingRowColor(bool odd) {
    return odd ? once(altYes_, [] { return Contrast(50); }) : once(altNo_, [] { return Contrast(44); });
}
DkTheme::Color DkThemePexa::emptyTableColor() {
    return once(emptyTable_, [] { return ContrastF(40); });
}
DkTheme::Color DkThemePexa::rowOutlineColor() {
    return once(rowOutline_, [] { return Contrast(90); });
}
DkTheme::Color DkThemePexa::cellSelectedTextColor() {
    return preferenceColor(cellSelectedText_, "cellSelectedTextColor", [] { return Contrast(240); }, true);
}
DkTheme::Color DkThemePexa::cellEditingFillColor() {
    return preferenceColor(cellEditingFill_, "cellEditingFillColor", [] { return Contrast(17); }, true);
}
DkTheme::Color DkThemePexa::tableBackgroundColor() { return PexaHelmarColorCategory::textFillColor(); }
DkTheme::Gradient DkThemePexa::tableHeaderCellNormalFill() {
    return once(tableHeaderNormal_, [] {
        return Stops({{Contrast(57), 0.0}, {Contrast(50), 0.5}, {PexaHelmarColorCategory::headerFillColor(), 1.0}});
    });
}
DkTheme::Gradient DkThemePexa::tableHeaderCellPushedFill() {
    return Two(Dev(F(0.451), F(0.451), F(0.455)), Dev(F(0.318), F(0.318), F(0.318)));
}
DkTheme::Gradient DkThemePexa::tableHeaderCellSelectedFill() {
    return once(tableHeaderSelected_, [] {
        return Stops({{Contrast(57), 0.0}, {Contrast(50), F(0.1)}, {PexaHelmarColorCategory::darkerStrokeColor(), 1.0}});
    });
}
DkTheme::Gradient DkThemePexa::normalGradient() {
    return once(normalGradient_, [] { return ui::PlGradient::initWithColors({PexaHelmarColorCategory::normalSolidFill()}); });
}
DkTheme::Gradient DkThemePexa::disabledNormalGradient() {
    return once(disabledNormalGradient_, [this] {
        const double a = disabledAlphaValue();
        return Two(Contrast(49, a), Contrast(22, a));
    });
}
DkTheme::Gradient DkThemePexa::pushedGradient() {
    return once(pushedGradient_, [] { return Stops({{ContrastF(25), 0.0}, {ContrastF(32), F(0.2)}, {ContrastF(38), 1.0}}); });
}
DkTheme::Gradient DkThemePexa::pressureGradient() {
    return once(pressureGradient_,
                [] { return Stops({{ContrastF(10), 0.0}, {ContrastF(25), F(0.2)}, {ContrastF(32), 1.0}}); });
}
DkTheme::Gradient DkThemePexa::highlightGradient() {
    return once(highlightGradient_, [] { return Two(Dev(F(0.451), F(0.451), F(0.455)), Dev(F(0.318), F(0.318), F(0.318))); });
}
DkTheme::Gradient DkThemePexa::disabledNormalComplexGradient() {
    const double a = disabledAlphaValue();
    return Stops({{Dev(F(0.324), F(0.331), F(0.347), a), 0.0},
                  {Dev(F(0.245), F(0.253), F(0.269), a), 0.5},
                  {Dev(F(0.206), F(0.214), F(0.233), a), 0.5},
                  {Dev(F(0.139), F(0.147), F(0.167), a), 1.0}});
}
DkTheme::Gradient DkThemePexa::highlightComplexGradient() {
    return Stops({{Dev(F(0.524), F(0.531), F(0.547)), 0.0},
                  {Dev(F(0.445), F(0.453), F(0.469)), 0.5},
                  {Dev(F(0.406), F(0.414), F(0.433)), 0.5},
                  {Dev(F(0.339), F(0.347), F(0.367)), 1.0}});
}
DkTheme::Color DkThemePexa::normalSolidFill() { return PexaHelmarColorCategory::textFillColor(); }
DkTheme::Color DkThemePexa::disabledNormalSolidFill() { return PexaHelmarColorCategory::normalSolidFill(); }
DkTheme::Color DkThemePexa::pushedSolidFill() { return Dev(F(0.941), F(0.941), F(0.941)); }
DkTheme::Color DkThemePexa::highlightSolidFill() { return Dev(F(0.941), F(0.941), F(0.941)); }
DkTheme::Color DkThemePexa::disabledStrokeColor() { return Contrast(70, disabledAlphaValue()); }
DkTheme::Color DkThemePexa::darkStrokeColor() { return PexaHelmarColorCategory::darkStrokeColor(); }
DkTheme::Color DkThemePexa::darkerStrokeColor() { return PexaHelmarColorCategory::darkerStrokeColor(); }
DkTheme::Color DkThemePexa::textColor() {
    Color c = VNSColorCategory::defaultTextColor();
    return c ? c : PlColor::whiteColor();
}
DkTheme::Color DkThemePexa::textBgColour() {
    return once(textBg_, [] { return VNSColorCategory::colorWithContrastWhite(0.4, 1); });
}
DkTheme::Color DkThemePexa::textFieldColour() {
    return once(textField_, [] { return Contrast(50); });
}
DkTheme::Color DkThemePexa::bgColour() {
    return once(bg_, [] { return Contrast(50); });
}
DkTheme::Color DkThemePexa::redStateColour() {
    return once(red_, [] { return Cal(0.9, 0, 0); });
}
DkTheme::Color DkThemePexa::yellowStateColour() {
    return once(yellow_, [] { return Cal(0.9, 0.9, 0); });
}
DkTheme::Color DkThemePexa::greenStateColour() {
    return once(green_, [] { return Cal(0, 0.7, 0); });
}
DkTheme::Color DkThemePexa::blueStateColour() {
    return once(blue_, [] { return Cal(0.2, 0.4, 1); });
}
DkTheme::Color DkThemePexa::disabledTextColor() { return Dev(1, 1, 1, disabledAlphaValue()); }
DkTheme::Shadow DkThemePexa::dropShadow() {
    return mirroredWhileFlipped(dropShadow_, dropShadowFlipped_,
                                [] { return ui::PlShadow::make(Contrast(100, 0.7), 1.5, QSizeF(1.5, -1.5)); });
}
DkTheme::Shadow DkThemePexa::miniDropShadow() {
    return mirroredWhileFlipped(miniDropShadow_, miniDropShadowFlipped_,
                                [] { return ui::PlShadow::make(Contrast(90, 0.5), 0.5, QSizeF(0.5, -0.5)); });
}
DkTheme::Shadow DkThemePexa::darkerShadow() {
    return mirroredWhileFlipped(darkerShadow_, darkerShadowFlipped_, [] {
        return ui::PlShadow::make(PXColor::colorWithCalibratedWhite(50.0 / 255, 1), 1.5, QSizeF(1.5, -1.5));
    });
}
double DkThemePexa::disabledAlphaValue() { return F(0.2); }
DkTheme::Shadow DkThemePexa::focusRing() {
    return once(focusRing_, [] { return ui::PlShadow::make(PlColor::whiteColor(), 2, QSizeF(0, 0)); });
}
DkTheme::Shadow DkThemePexa::yellowFocusRing() {
    return once(yellowFocusRing_, [] { return ui::PlShadow::make(PlColor::yellowColor(), 2, QSizeF(0, 0)); });
}
DkTheme::Shadow DkThemePexa::greenTimingFocusRing() {
    return once(greenFocusRing_, [] {
        return ui::PlShadow::make(VNSColorCategory::colorWithCGColor10_6(kFPColorTimingText), 2, QSizeF(0, 0));
    });
}
DkTheme::Color DkThemePexa::boxFillColor() { return PexaHelmarColorCategory::boxFillColor(); }
DkTheme::Color DkThemePexa::drkColour() { return PexaHelmarColorCategory::boxFillColor(); }

// --- the panel variant: its scroller colours only --------------------------

DkTheme::Color DkThemePexaPanel::scrollerStroke() { return Contrast(57); }
DkTheme::Gradient DkThemePexaPanel::scrollerKnobGradient() { return Two(Contrast(52), Contrast(42)); }
DkTheme::Gradient DkThemePexaPanel::scrollerTrackGradient() { return Two(sliderTrackColor(), sliderTrackColor()); }
DkTheme::Gradient DkThemePexaPanel::scrollerArrowNormalGradient() { return Two(Contrast(35), Contrast(35)); }
DkTheme::Gradient DkThemePexaPanel::scrollerArrowPushedGradient() { return Two(Contrast(80), Contrast(80)); }
