#pragma once
// The console family's colour table: system colour objects made once when
// the program image is initialised, the theme records built from them and
// the colour of a show-data class.

#include "platform/color/PlColor.h"

#include <array>
#include <cstdint>

#define FP_COLOR_TABLE(X)                                                                                       \
    X(White) X(WhiteLargeAlpha) X(WhiteHalfAlpha) X(WhiteQuarterAlpha) X(GreyLargeAlpha) X(BlackLargeAlpha)      \
    X(Black) X(Clear) X(BackgroundGrey) X(DarkGrey) X(LightButtonGrey) X(TextCursor) X(LightTextGrey)            \
    X(BorderGrey) X(ButtonGrey) X(SelectedText) X(Grey05percent) X(Grey10percent) X(Grey20percent)               \
    X(Grey30percent) X(Grey40percent) X(Grey50percent) X(Grey60percent) X(Grey70percent) X(Grey80percent)        \
    X(Grey90percent) X(Transparent50percent) X(Transparent60percent) X(Transparent70percent)                     \
    X(Transparent80percent) X(Transparent90percent) X(KeypadTextWhite) X(KeypadButtonBorderGrey)                 \
    X(KeypadLabelGrey) X(KeypadWindowBlack) X(ColorPalette) X(BeamPalette) X(GroupPalette) X(MacroPalette)       \
    X(SnapshotPalette) X(EffectPalette) X(EffectPaletteText) X(EffectSetPalette) X(SequencePalette)              \
    X(DynamicPalette) X(DynamicPaletteText) X(CueStackPalette) X(PresetPalette) X(FinishAtKeypadBg)              \
    X(FinishAtKeypadText) X(Red) X(DeepOrange) X(MedOrange) X(LightOrange) X(PaleOrange) X(PaleYellow1)          \
    X(PaleYellow2) X(PaleYellow3) X(PaleBlue) X(BrightYellow) X(HighlightAmber) X(LightHighColorAmber)           \
    X(StatusSelect) X(PureRed) X(PureGreen) X(PureBlue) X(CMYColor1) X(CMYColor2) X(CMYColor3) X(TimingText)     \
    X(TimingZeroText) X(DelayText) X(DelayZeroText) X(MoveFanText) X(MoveRelativeText) X(WarningText)

#define FP_DECLARE_COLOR(name) extern const platform::CGColorRef kFPColor##name;
FP_COLOR_TABLE(FP_DECLARE_COLOR)
#undef FP_DECLARE_COLOR

// Six colour references per theme record, in their order (text, dim text,
// background, mid, inverted, border).
struct FPTheme {
    std::array<platform::CGColorRef, 6> colors;
};
extern const FPTheme kFPThemeStandard;
extern const FPTheme kFPThemeStandardWithText;
extern const FPTheme kFPThemeBlack;
extern const FPTheme kFPThemeDynamic;
extern const FPTheme kFPThemeFuncFilter;
extern const FPTheme kFPThemeTiming;
extern const FPTheme kFPThemeEffect;
extern const FPTheme kFPThemeGroups;

// The dynamic-palette colour for class 104, the cue-stack colour for 105, the
// background grey otherwise.
platform::CGColorRef GetColorForClass(uint32_t showDataClass);
