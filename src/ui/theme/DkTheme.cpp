#include "ui/theme/DkTheme.h"

#include "foundation/VSystemLog.h"
#include "foundation/colors/VNSColorCategory.h"
#include "ui/theme/DkThemeManager.h"

#include <functional>
#include <map>

using platform::PlColor;

namespace {

DkTheme* sDefaultTheme = nullptr;

// Decimals of the theme tables are single-precision constants.
constexpr double F(double v) {
    return static_cast<double>(static_cast<float>(v));
}
DkTheme::Color Dev(double r, double g, double b, double a = 1) {
    return PlColor::colorWithDeviceRed(r, g, b, a);
}
DkTheme::Color Cal(double r, double g, double b, double a = 1) {
    return PlColor::colorWithCalibratedRed(r, g, b, a);
}
DkTheme::Color CalGrey(double w, double a = 1) {
    return PlColor::colorWithCalibratedWhite(w, a);
}
DkTheme::Color Contrast(double level, double alpha = 1) {
    return VNSColorCategory::colorWithContrastWhite(level / 255.0, alpha);
}
DkTheme::Gradient Two(DkTheme::Color a, DkTheme::Color b) {
    return ui::PlGradient::initWithStartingColor(std::move(a), std::move(b));
}
DkTheme::Gradient Stops(std::vector<ui::PlGradient::Stop> stops) {
    return ui::PlGradient::initWithColorsAndLocations(std::move(stops));
}
DkTheme::Gradient Complex(double r0, double g0, double b0, double r1, double g1, double b1, double r2, double g2,
                          double b2, double r3, double g3, double b3, double alpha) {
    return Stops({{Dev(F(r0), F(g0), F(b0), alpha), 0.0},
                  {Dev(F(r1), F(g1), F(b1), alpha), 0.5},
                  {Dev(F(r2), F(g2), F(b2), alpha), 0.5},
                  {Dev(F(r3), F(g3), F(b3), alpha), 1.0}});
}

} // namespace

platform::PlRef<DkTheme> DkTheme::make() {
    return platform::PlRef<DkTheme>(new DkTheme());
}

DkTheme::~DkTheme() {
    if (sDefaultTheme == this) sDefaultTheme = nullptr;
}

void DkTheme::setDefaultTheme(DkTheme* theme) {
    sDefaultTheme = theme;
}

DkTheme* DkTheme::defaultTheme() {
    return sDefaultTheme;
}

DkTheme::Gradient DkTheme::defaultGradient() { return {}; }
DkTheme::Color DkTheme::headerFillColor() { return {}; }
DkTheme::Shadow DkTheme::sliderTrackShadow() { return {}; }
DkTheme::Shadow DkTheme::darkerShadow() { return {}; }
DkTheme::Color DkTheme::boxFillColor() { return {}; }

DkTheme::Gradient DkTheme::controlGradient() {
    return once(controlGradient_, [] {
        return Stops({{CalGrey(77.0 / 255), 0.0}, {CalGrey(64.0 / 255), F(0.1)}, {CalGrey(57.0 / 255), 1.0}});
    });
}
DkTheme::Gradient DkTheme::darkControlGradient() {
    return once(darkControlGradient_,
                [] { return Stops({{Contrast(76), 0.0}, {Contrast(50), 0.25}, {Contrast(43), 1.0}}); });
}
DkTheme::Gradient DkTheme::blackControlGradient() {
    return once(blackControlGradient_,
                [] { return Stops({{Contrast(63), 0.0}, {Contrast(53), 0.25}, {Contrast(33), 1.0}}); });
}

DkTheme::Gradient DkTheme::gradientWithColor(const Color& c) {
    if (!c) return {};
    return Stops({{c->blendedColorWithFraction(0.5, Contrast(76)), 0.0},
                  {c->blendedColorWithFraction(0.15, Contrast(59)), F(0.2)},
                  {c, 1.0}});
}

DkTheme::Color DkTheme::scrollerStroke() { return Dev(F(0.749), F(0.761), F(0.788)); }
DkTheme::Color DkTheme::strokeColor() { return Dev(F(0.749), F(0.761), F(0.788)); }
DkTheme::Color DkTheme::disabledStrokeColor() { return Dev(F(0.749), F(0.761), F(0.788), disabledAlphaValue()); }
DkTheme::Gradient DkTheme::scrollerKnobGradient() {
    return Two(Dev(F(0.631), F(0.639), F(0.655)), Dev(F(0.439), F(0.447), F(0.471)));
}
DkTheme::Gradient DkTheme::scrollerTrackGradient() {
    return Two(Dev(F(0.137), F(0.137), F(0.137), 0.75), Dev(F(0.278), F(0.278), F(0.278), 0.75));
}
DkTheme::Gradient DkTheme::scrollerArrowNormalGradient() {
    const double a = scrollerAlphaValue();
    return Two(Dev(F(0.251), F(0.251), F(0.255), a), Dev(F(0.118), F(0.118), F(0.118), a));
}
DkTheme::Gradient DkTheme::scrollerArrowPushedGradient() {
    const double a = scrollerAlphaValue();
    return Two(Dev(F(0.451), F(0.451), F(0.455), a), Dev(F(0.318), F(0.318), F(0.318), a));
}
double DkTheme::scrollerAlphaValue() { return 0.5; }
DkTheme::Color DkTheme::sliderTrackColor() { return Dev(F(0.318), F(0.318), F(0.318), alphaValue()); }
DkTheme::Color DkTheme::disabledSliderTrackColor() { return Dev(F(0.318), F(0.318), F(0.318), disabledAlphaValue()); }
DkTheme::Gradient DkTheme::knobColor() { return Two(Dev(F(0.251), F(0.251), F(0.255)), Dev(F(0.118), F(0.118), F(0.118))); }
DkTheme::Gradient DkTheme::disabledKnobColor() { return Two(Dev(F(0.251), F(0.251), F(0.255)), Dev(F(0.118), F(0.118), F(0.118))); }
DkTheme::Gradient DkTheme::tableHeaderCellNormalFill() { return Two(Dev(F(0.251), F(0.251), F(0.255)), Dev(F(0.118), F(0.118), F(0.118))); }
DkTheme::Gradient DkTheme::highlightKnobColor() {
    return Two(Dev(F(0.451), F(0.451), F(0.455)), Dev(F(0.318), F(0.318), F(0.318)));
}
DkTheme::Gradient DkTheme::tableHeaderCellPushedFill() {
    return Two(Dev(F(0.451), F(0.451), F(0.455)), Dev(F(0.318), F(0.318), F(0.318)));
}
DkTheme::Gradient DkTheme::tableHeaderCellSelectedFill() {
    return Two(Dev(F(0.651), F(0.651), F(0.655)), Dev(F(0.518), F(0.518), F(0.518)));
}
DkTheme::Gradient DkTheme::normalGradient() {
    const double a = alphaValue();
    return Two(Dev(F(0.251), F(0.251), F(0.255), a), Dev(F(0.118), F(0.118), F(0.118), a));
}
DkTheme::Gradient DkTheme::disabledNormalGradient() {
    const double a = disabledAlphaValue();
    return Two(Dev(F(0.251), F(0.251), F(0.255), a), Dev(F(0.118), F(0.118), F(0.118), a));
}
DkTheme::Gradient DkTheme::pushedGradient() {
    const double a = alphaValue();
    return Two(Dev(F(0.451), F(0.451), F(0.455), a), Dev(F(0.318), F(0.318), F(0.318), a));
}
DkTheme::Gradient DkTheme::highlightGradient() {
    const double a = alphaValue();
    return Two(Dev(F(0.451), F(0.451), F(0.455), a), Dev(F(0.318), F(0.318), F(0.318), a));
}
DkTheme::Gradient DkTheme::pressureGradient() { return pushedGradient(); }
DkTheme::Gradient DkTheme::normalComplexGradient() {
    return Complex(0.324, 0.331, 0.347, 0.245, 0.253, 0.269, 0.206, 0.214, 0.233, 0.139, 0.147, 0.167, alphaValue());
}
DkTheme::Gradient DkTheme::disabledNormalComplexGradient() {
    return Complex(0.324, 0.331, 0.347, 0.245, 0.253, 0.269, 0.206, 0.214, 0.233, 0.139, 0.147, 0.167,
                   disabledAlphaValue());
}
DkTheme::Gradient DkTheme::pushedComplexGradient() {
    return Complex(0.524, 0.531, 0.547, 0.445, 0.453, 0.469, 0.406, 0.414, 0.433, 0.339, 0.347, 0.367, alphaValue());
}
DkTheme::Gradient DkTheme::highlightComplexGradient() {
    return Complex(0.524, 0.531, 0.547, 0.445, 0.453, 0.469, 0.406, 0.414, 0.433, 0.339, 0.347, 0.367, alphaValue());
}
DkTheme::Gradient DkTheme::progressTrackGradient() { return Two(Cal(F(0.125), F(0.125), F(0.125)), Cal(F(0.208), F(0.208), F(0.208))); }
DkTheme::Color DkTheme::textFillColor() { return Dev(F(0.224), F(0.224), F(0.224), F(0.95)); }
DkTheme::Color DkTheme::selectionHighlightActiveColor() { return PlColor::darkGrayColor(); }
DkTheme::Color DkTheme::selectionHighlightInActiveColor() { return PlColor::darkGrayColor(); }
DkTheme::Color DkTheme::selectionTextActiveColor() { return PlColor::whiteColor(); }
DkTheme::Color DkTheme::selectionTextInActiveColor() { return PlColor::whiteColor(); }
DkTheme::Color DkTheme::textColor() { return PlColor::whiteColor(); }
DkTheme::Color DkTheme::placeholderTextColor() { return PlColor::grayColor(); }
DkTheme::Color DkTheme::cellSelectedTextColor() { return PlColor::blackColor(); }
DkTheme::Color DkTheme::grayCellHighlightColor() {
    return once(grayCellHighlight_, [] { return CalGrey(104.0 / 255); });
}
DkTheme::Color DkTheme::cellHighlightColor() { return Dev(F(0.549), F(0.561), F(0.588)); }
std::vector<DkTheme::Color> DkTheme::cellAlternatingRowColors() {
    if (alternatingRows_.empty()) alternatingRows_ = {tableBackgroundColor(), Contrast(54)};
    return alternatingRows_;
}
DkTheme::Color DkTheme::alternatingRowColor(bool odd) {
    return odd ? once(altYes_, [this] { return tableBackgroundColor(); }) : once(altNo_, [] { return Contrast(54); });
}
DkTheme::Color DkTheme::emptyTableColor() {
    return once(emptyTable_, [] { return VNSColorCategory::colorWithContrastWhite(F(42.0 / 255), 1); });
}
DkTheme::Color DkTheme::rowOutlineColor() {
    return once(rowOutline_, [] { return Contrast(90); });
}
DkTheme::Color DkTheme::cellEditingFillColor() { return Dev(F(0.141), F(0.141), F(0.141), alphaValue()); }
DkTheme::Color DkTheme::normalSolidFill() { return Dev(F(0.141), F(0.141), F(0.141), alphaValue()); }
DkTheme::Color DkTheme::disabledNormalSolidFill() { return Dev(F(0.141), F(0.141), F(0.141), disabledAlphaValue()); }
DkTheme::Color DkTheme::pushedSolidFill() { return Dev(F(0.941), F(0.941), F(0.941), alphaValue()); }
DkTheme::Color DkTheme::highlightSolidFill() { return Dev(F(0.941), F(0.941), F(0.941), alphaValue()); }
DkTheme::Color DkTheme::tableBackgroundColor() { return Cal(0, 0, 0, 0); }
DkTheme::Color DkTheme::tableHeaderCellBorderColor() { return Dev(F(0.349), F(0.361), F(0.388)); }
DkTheme::Color DkTheme::darkStrokeColor() { return Cal(0.149, 0.149, 0.149); }
DkTheme::Color DkTheme::darkerStrokeColor() { return Cal(20.0 / 255, 20.0 / 255, 20.0 / 255, 20.0 / 255); }
DkTheme::Color DkTheme::disabledTextColor() { return Dev(1, 1, 1, disabledAlphaValue()); }
DkTheme::Shadow DkTheme::dropShadow() { return ui::PlShadow::make(PlColor::blackColor(), 2, QSizeF(0, -1)); }
DkTheme::Shadow DkTheme::miniDropShadow() { return ui::PlShadow::make(PlColor::blackColor(), 2, QSizeF(0, -1)); }
DkTheme::Shadow DkTheme::focusRing() { return ui::PlShadow::make(PlColor::whiteColor(), 3, QSizeF(0, 0)); }
double DkTheme::alphaValue() { return F(0.6); }
double DkTheme::disabledAlphaValue() { return F(0.2); }

// Operations the base theme leaves to the program theme.
DkTheme::Color DkTheme::textColour() { return {}; }
DkTheme::Color DkTheme::textBgColour() { return {}; }
DkTheme::Color DkTheme::textFieldColour() { return {}; }
DkTheme::Color DkTheme::bgColour() { return {}; }
DkTheme::Color DkTheme::redStateColour() { return {}; }
DkTheme::Color DkTheme::yellowStateColour() { return {}; }
DkTheme::Color DkTheme::greenStateColour() { return {}; }
DkTheme::Color DkTheme::blueStateColour() { return {}; }
DkTheme::Shadow DkTheme::yellowFocusRing() { return {}; }
DkTheme::Shadow DkTheme::greenTimingFocusRing() { return {}; }
DkTheme::Color DkTheme::drkColour() { return {}; }

DkTheme::Value DkTheme::valueForOperation(std::string_view name) {
    using Op = std::function<Value(DkTheme&)>;
#define C(op) {#op, [](DkTheme& t) -> Value { return t.op(); }}
    static const std::map<std::string_view, Op> ops = {
        C(defaultGradient), C(controlGradient), C(darkControlGradient), C(blackControlGradient), C(headerFillColor),
        C(scrollerStroke), C(scrollerKnobGradient), C(scrollerTrackGradient), C(scrollerArrowNormalGradient),
        C(scrollerArrowPushedGradient), C(scrollerAlphaValue), C(sliderTrackColor), C(sliderTrackShadow),
        C(disabledSliderTrackColor), C(knobColor), C(highlightKnobColor), C(disabledKnobColor), C(textFillColor),
        C(selectionHighlightActiveColor), C(selectionHighlightInActiveColor), C(selectionTextActiveColor),
        C(selectionTextInActiveColor), C(placeholderTextColor), C(progressTrackGradient), C(grayCellHighlightColor),
        C(cellHighlightColor), C(emptyTableColor), C(rowOutlineColor), C(cellSelectedTextColor),
        C(cellEditingFillColor), C(tableBackgroundColor), C(tableHeaderCellBorderColor), C(tableHeaderCellNormalFill),
        C(tableHeaderCellPushedFill), C(tableHeaderCellSelectedFill), C(normalGradient), C(disabledNormalGradient),
        C(pushedGradient), C(pressureGradient), C(highlightGradient), C(normalComplexGradient),
        C(disabledNormalComplexGradient), C(pushedComplexGradient), C(highlightComplexGradient), C(normalSolidFill),
        C(disabledNormalSolidFill), C(pushedSolidFill), C(highlightSolidFill), C(strokeColor), C(disabledStrokeColor),
        C(darkStrokeColor), C(darkerStrokeColor), C(textColor), C(textColour), C(textBgColour), C(textFieldColour),
        C(bgColour), C(redStateColour), C(yellowStateColour), C(greenStateColour), C(blueStateColour),
        C(disabledTextColor), C(dropShadow), C(miniDropShadow), C(darkerShadow), C(alphaValue), C(disabledAlphaValue),
        C(focusRing), C(yellowFocusRing), C(greenTimingFocusRing), C(boxFillColor), C(drkColour),
    };
#undef C
    const auto it = ops.find(name);
    if (it != ops.end()) return it->second(*this);
    doesNotRecognizeSelector(name);
    return {};
}

void DkTheme::doesNotRecognizeSelector(std::string_view name) {
    // Reported the first time only; a theme asked for what it lacks never
    // ends the program.
    if (reportedUnknown_) return;
    reportedUnknown_ = true;
    VSystemLog("-[%s %.*s]: unrecognized selector sent to instance %p", className().c_str(),
               static_cast<int>(name.size()), name.data(), static_cast<const void*>(this));
}

DkTheme* DkThemeExtensions::theme(const DkThemeKeyed* object) {
    if (DkTheme* d = DkTheme::defaultTheme()) return d;
    return DkThemeManager::sharedManager().themeForKey(object ? object->themeKey() : "gradientTheme");
}

DkThemeManager& DkThemeManager::sharedManager() {
    static DkThemeManager* manager = new DkThemeManager();
    return *manager;
}

DkThemeManager::DkThemeManager() {
    // The package's own themes until the program stores its own; they do
    // not become the default theme.
    themes_["gradientTheme"] = DkTheme::make();
    themes_["flatTheme"] = DkTheme::make();
}

void DkThemeManager::setTheme(DkTheme* theme, const std::string& key) {
    themes_[key] = platform::PlRef<DkTheme>(theme);
    DkTheme::setDefaultTheme(theme);
}

DkTheme* DkThemeManager::themeForKey(const std::string& key) {
    const auto it = themes_.find(key);
    if (it != themes_.end() && it->second) return it->second.get();
    return themes_["gradientTheme"].get();
}
