#pragma once
// The program's theme: every window, control and custom view is drawn in
// it. Most greys follow the operator's contrast settings; eleven colours
// may come from the built-in colour preferences. The panel variant differs
// in its scroller colours only. Main thread only.

#include "ui/theme/DkTheme.h"

#include <QFont>

#include <functional>
#include <map>
#include <string>

// What text is drawn with: its colour and font.
struct DkTextAttributes {
    platform::PlColorRef foregroundColor;
    QFont font;
};

class DkThemePexa : public DkTheme {
public:
    // The shared program theme, made on first call and kept for the run.
    static DkThemePexa* instance();
    // A theme of its own, apart from the shared one (its preferences and
    // caches are its own).
    static platform::PlRef<DkThemePexa> make();
    // Stores the panel theme under "flatTheme", then the program theme
    // under "gradientTheme", which leaves the program theme the default.
    static void registerThemes();

    // The process-wide flip-shadow flag: while on, the drop shadows and the
    // slider-track shadow answer copies mirrored vertically, for drawing into
    // a picture that is shown the other way up.
    static void setFlipShadow(bool flipped);
    static bool flipShadow();

    // The preference entry for the key as a colour; nothing when the entry
    // is missing or malformed (a malformed one is logged).
    Color getUserPref(const std::string& key);
    const std::map<std::string, std::string>& userPrefsDict() const { return userPrefsDict_; }
    void setUserPrefsDict(std::map<std::string, std::string> prefs) { userPrefsDict_ = std::move(prefs); }

    Color headerFillColor() override;
    Gradient defaultGradient() override;
    Gradient controlGradient() override;
    Gradient darkControlGradient() override;
    Gradient blackControlGradient() override;
    Color scrollerStroke() override;
    Gradient scrollerKnobGradient() override;
    Gradient scrollerTrackGradient() override;
    Gradient scrollerArrowNormalGradient() override;
    Gradient scrollerArrowPushedGradient() override;
    double scrollerAlphaValue() override { return 1.0; }
    Color sliderTrackColor() override;
    Shadow sliderTrackShadow() override;
    Color disabledSliderTrackColor() override;
    Gradient knobColor() override { return controlGradient(); }
    Gradient highlightKnobColor() override { return knobColor(); }
    Gradient disabledKnobColor() override { return defaultGradient(); }
    Color textFillColor() override;
    Color selectionHighlightActiveColor() override;
    Color selectionHighlightInActiveColor() override;
    Color selectionTextActiveColor() override;
    Color selectionTextInActiveColor() override;
    Color placeholderTextColor() override;
    Gradient progressTrackGradient() override;
    Color grayCellHighlightColor() override;
    Color cellHighlightColor() override;
    std::vector<Color> cellAlternatingRowColors() override;
    Color alternatingRowColor(bool odd) override;
    Color emptyTableColor() override;
    Color rowOutlineColor() override;
    Color cellSelectedTextColor() override;
    Color cellEditingFillColor() override;
    Color tableBackgroundColor() override;
    Color tableHeaderCellBorderColor() override { return sliderTrackColor(); }
    Gradient tableHeaderCellNormalFill() override;
    Gradient tableHeaderCellPushedFill() override;
    Gradient tableHeaderCellSelectedFill() override;
    Gradient normalGradient() override;
    Gradient disabledNormalGradient() override;
    Gradient pushedGradient() override;
    Gradient pressureGradient() override;
    Gradient highlightGradient() override;
    Gradient normalComplexGradient() override { return darkControlGradient(); }
    Gradient disabledNormalComplexGradient() override;
    Gradient pushedComplexGradient() override { return pushedGradient(); }
    Gradient highlightComplexGradient() override;
    Color normalSolidFill() override;
    Color disabledNormalSolidFill() override;
    Color pushedSolidFill() override;
    Color highlightSolidFill() override;
    Color strokeColor() override { return textColor(); }
    Color disabledStrokeColor() override;
    Color darkStrokeColor() override;
    Color darkerStrokeColor() override;
    Color textColor() override;
    Color textColour() override { return textColor(); }
    Color textBgColour() override;
    Color textFieldColour() override;
    Color bgColour() override;
    Color redStateColour() override;
    Color yellowStateColour() override;
    Color greenStateColour() override;
    Color blueStateColour() override;
    Color disabledTextColor() override;
    Shadow dropShadow() override;
    Shadow miniDropShadow() override;
    Shadow darkerShadow() override;
    double alphaValue() override { return 1.0; }
    double disabledAlphaValue() override;
    Shadow focusRing() override;
    Shadow yellowFocusRing() override;
    Shadow greenTimingFocusRing() override;
    Color boxFillColor() override;
    Color drkColour() override;

    // The drawing protocol of the server and fixture views.
    const platform::CGColorRef& textCol() const { return textCol_; }
    const platform::CGColorRef& litCol() const { return litCol_; }
    const platform::CGColorRef& drkCol() const { return drkCol_; }
    const platform::CGColorRef& angCol() const { return angCol_; }
    const platform::CGColorRef& bgCol() const { return bgCol_; }
    const platform::CGColorRef& progCol() const { return progCol_; }
    const platform::CGColorRef& playheadCol() const { return playheadCol_; }
    const DkTextAttributes& smallTextFont() const { return smallTextFont_; }
    const DkTextAttributes& mediumTextFont() const { return mediumTextFont_; }
    const DkTextAttributes& menuTextFont() const { return menuTextFont_; }
    const char* fontName() const { return "LucidaGrande"; }
    int32_t mediumFontSize() const { return 12; }
    int32_t smallFontSize() const { return 10; }

protected:
    DkThemePexa();

private:
    // A preference-backed colour: the entry when readable, else the
    // fallback (null: none), stored when the fallback is made once.
    Color preferenceColor(Color& slot, const char* key, const std::function<Color()>& fallback, bool storeFallback);
    Shadow mirroredWhileFlipped(Shadow& normal, Shadow& mirrored, const std::function<Shadow()>& make);

    std::map<std::string, std::string> userPrefsDict_;
    platform::CGColorRef textCol_, litCol_, drkCol_, angCol_, bgCol_, progCol_, playheadCol_;
    DkTextAttributes smallTextFont_, mediumTextFont_, menuTextFont_;

    Gradient defaultGradient_, controlGradient_, darkControlGradient_, blackControlGradient_, tableHeaderNormal_,
        tableHeaderSelected_, normalGradient_, disabledNormalGradient_, pushedGradient_, pressureGradient_,
        highlightGradient_;
    Color scrollerStroke_, sliderTrack_, disabledSliderTrack_, selectionActive_, selectionInActive_,
        selectionTextActive_, selectionTextInActive_, placeholder_, grayCellHighlight_, cellHighlight_, emptyTable_,
        rowOutline_, cellSelectedText_, cellEditingFill_, altYes_, altNo_, textBg_, textField_, bg_, red_, yellow_,
        green_, blue_;
    std::vector<Color> alternatingRows_;
    Shadow sliderTrackShadow_, sliderTrackShadowFlipped_, dropShadow_, dropShadowFlipped_, miniDropShadow_,
        miniDropShadowFlipped_, darkerShadow_, darkerShadowFlipped_, focusRing_, yellowFocusRing_, greenFocusRing_;
};

class DkThemePexaPanel final : public DkThemePexa {
public:
    static DkThemePexaPanel* instance();

    Color scrollerStroke() override;
    Gradient scrollerKnobGradient() override;
    Gradient scrollerTrackGradient() override;
    Gradient scrollerArrowNormalGradient() override;
    Gradient scrollerArrowPushedGradient() override;

private:
    DkThemePexaPanel() = default;
};
