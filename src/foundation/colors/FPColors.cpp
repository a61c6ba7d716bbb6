#include "foundation/colors/FPColors.h"

using platform::CGColor;
using platform::CGColorRef;

namespace {
CGColorRef Grey(double grey, double alpha) {
    return CGColor::createGenericGray(grey, alpha);
}
CGColorRef RGB(double r, double g, double b) {
    return CGColor::createGenericRGB(r, g, b, 1);
}
} // namespace

const CGColorRef kFPColorWhite = Grey(1, 1);
const CGColorRef kFPColorWhiteLargeAlpha = Grey(1, 0.8);
const CGColorRef kFPColorWhiteHalfAlpha = Grey(1, 0.5);
const CGColorRef kFPColorWhiteQuarterAlpha = Grey(1, 0.25);
const CGColorRef kFPColorGreyLargeAlpha = Grey(0.2, 0.8);
const CGColorRef kFPColorBlackLargeAlpha = Grey(0, 0.8);
const CGColorRef kFPColorBlack = Grey(0, 1);
const CGColorRef kFPColorClear = Grey(1, 0);
const CGColorRef kFPColorBackgroundGrey = Grey(0.07, 1);
const CGColorRef kFPColorDarkGrey = Grey(0.05, 1);
const CGColorRef kFPColorLightButtonGrey = Grey(0.5, 1);
const CGColorRef kFPColorTextCursor = Grey(1, 0.9);
const CGColorRef kFPColorLightTextGrey = Grey(0.48, 1);
const CGColorRef kFPColorBorderGrey = Grey(0.15, 1);
const CGColorRef kFPColorButtonGrey = Grey(0.125, 1);
const CGColorRef kFPColorSelectedText = Grey(1, 0.13);
const CGColorRef kFPColorGrey05percent = Grey(0.05, 1);
const CGColorRef kFPColorGrey10percent = Grey(0.1, 1);
const CGColorRef kFPColorGrey20percent = Grey(0.2, 1);
const CGColorRef kFPColorGrey30percent = Grey(0.3, 1);
const CGColorRef kFPColorGrey40percent = Grey(0.4, 1);
const CGColorRef kFPColorGrey50percent = Grey(0.5, 1);
const CGColorRef kFPColorGrey60percent = Grey(0.6, 1);
const CGColorRef kFPColorGrey70percent = Grey(0.7, 1);
const CGColorRef kFPColorGrey80percent = Grey(0.8, 1);
const CGColorRef kFPColorGrey90percent = Grey(0.9, 1);
const CGColorRef kFPColorTransparent50percent = Grey(0, 0.5);
const CGColorRef kFPColorTransparent60percent = Grey(0, 0.6);
const CGColorRef kFPColorTransparent70percent = Grey(0, 0.7);
const CGColorRef kFPColorTransparent80percent = Grey(0, 0.8);
const CGColorRef kFPColorTransparent90percent = Grey(0, 0.9);

namespace {
// Private to this table: they only fill the theme records.
const CGColorRef kFPColorSelection = RGB(0.781, 0.376, 0);
const CGColorRef kFPColorDarkAmberSelection = RGB(0.49, 0.36, 0.04);
const CGColorRef kFPColorBlock = RGB(0.77, 0.72, 0.11);
const CGColorRef kFPColorGroupPaletteDimText = RGB(215.0 / 255, 229.0 / 255, 221.0 / 255);
const CGColorRef kFPColorGroupPaletteInvert = RGB(240.0 / 255, 1, 245.0 / 255);
const CGColorRef kFPColorDynamicPaletteLight = RGB(0.9201, 0.883245, 0.83883);
const CGColorRef kFPColorPresetPaletteDimText = RGB(0.4, 110.0 / 255, 223.0 / 255);
const CGColorRef kFPColorPresetPaletteInvert = RGB(236.0 / 255, 238.0 / 255, 1);
const CGColorRef kFPColorButtonYellow = RGB(1, 238.0 / 255, 3.0 / 255);
const CGColorRef kFPColorTableSectionBackground = RGB(0.145, 0.161, 0.239);
const CGColorRef kFPColorDynamicPaletteDarker = RGB(26.0 / 255, 20.0 / 255, 13.0 / 255);
const CGColorRef kFPColorDynamicPaletteDark = RGB(32.0 / 255, 25.0 / 255, 16.0 / 255);
const CGColorRef kFPColorDynamicPalette50pct = RGB(127.0 / 255, 109.0 / 255, 88.0 / 255);
const CGColorRef kFPColorDynamicPaletteInvert = RGB(1, 238.0 / 255, 216.0 / 255);
const CGColorRef kFPColorTimingDimText = RGB(196.0 / 255, 205.0 / 255, 190.0 / 255);
const CGColorRef kFPColorTimingDark = RGB(27.0 / 255, 30.0 / 255, 25.0 / 255);
const CGColorRef kFPColorTiming50pct = RGB(116.0 / 255, 127.0 / 255, 107.0 / 255);
const CGColorRef kFPColorTimingInvert = RGB(233.0 / 255, 1, 217.0 / 255);
} // namespace

const CGColorRef kFPColorKeypadTextWhite = RGB(0.769, 0.769, 0.769);
const CGColorRef kFPColorKeypadButtonBorderGrey = RGB(0.239, 0.239, 0.239);
const CGColorRef kFPColorKeypadLabelGrey = RGB(0.635, 0.635, 0.635);
const CGColorRef kFPColorKeypadWindowBlack = RGB(0.082, 0.082, 0.082);
const CGColorRef kFPColorColorPalette = RGB(0.161, 0.161, 0.161);
const CGColorRef kFPColorBeamPalette = RGB(0.137, 0.29, 0.259);
const CGColorRef kFPColorGroupPalette = RGB(0.09, 0.173, 0.122);
const CGColorRef kFPColorMacroPalette = RGB(0.047, 0.212, 0.337);
const CGColorRef kFPColorSnapshotPalette = RGB(0.353, 0.239, 0.114);
const CGColorRef kFPColorEffectPalette = RGB(77.0 / 255, 42.0 / 255, 58.0 / 255);
const CGColorRef kFPColorEffectPaletteText = RGB(172.0 / 255, 93.0 / 255, 129.0 / 255);
const CGColorRef kFPColorEffectSetPalette = RGB(65.0 / 255, 42.0 / 255, 70.0 / 255);
const CGColorRef kFPColorSequencePalette = RGB(82.0 / 255, 42.0 / 255, 52.0 / 255);
const CGColorRef kFPColorDynamicPalette = RGB(0.18, 0.141, 0.094);
const CGColorRef kFPColorDynamicPaletteText = RGB(0.6804, 0.53298, 0.35532);
const CGColorRef kFPColorCueStackPalette = RGB(0.031, 0.133, 0.212);
const CGColorRef kFPColorPresetPalette = RGB(37.0 / 255, 41.0 / 255, 70.0 / 255);
const CGColorRef kFPColorFinishAtKeypadBg = RGB(0.047, 0.212, 0.337);
// 3.78 times the macro palette colour: the blue is above 1, as designed.
const CGColorRef kFPColorFinishAtKeypadText = RGB(0.17766, 0.80136, 1.27386);
const CGColorRef kFPColorRed = RGB(251.0 / 255, 0, 14.0 / 255);
const CGColorRef kFPColorDeepOrange = RGB(249.0 / 255, 96.0 / 255, 38.0 / 255);
const CGColorRef kFPColorMedOrange = RGB(253.0 / 255, 132.0 / 255, 62.0 / 255);
const CGColorRef kFPColorLightOrange = RGB(1, 163.0 / 255, 96.0 / 255);
const CGColorRef kFPColorPaleOrange = RGB(249.0 / 255, 188.0 / 255, 134.0 / 255);
const CGColorRef kFPColorPaleYellow1 = RGB(252.0 / 255, 222.0 / 255, 168.0 / 255);
const CGColorRef kFPColorPaleYellow2 = RGB(250.0 / 255, 238.0 / 255, 166.0 / 255);
const CGColorRef kFPColorPaleYellow3 = RGB(250.0 / 255, 246.0 / 255, 209.0 / 255);
const CGColorRef kFPColorPaleBlue = RGB(217.0 / 255, 242.0 / 255, 246.0 / 255);
const CGColorRef kFPColorBrightYellow = RGB(1, 1, 0);
const CGColorRef kFPColorHighlightAmber = RGB(1, 37332.0 / 65535, 828.0 / 65535);
const CGColorRef kFPColorLightHighColorAmber = RGB(58368.0 / 65535, 45568.0 / 65535, 32768.0 / 65535);
const CGColorRef kFPColorStatusSelect = RGB(0.8, 0, 0.8);
const CGColorRef kFPColorPureRed = RGB(1, 0, 0);
const CGColorRef kFPColorPureGreen = RGB(0, 1, 0);
const CGColorRef kFPColorPureBlue = RGB(0, 0, 1);
const CGColorRef kFPColorCMYColor1 = RGB(0, 147.0 / 255, 0.82421875);
const CGColorRef kFPColorCMYColor2 = RGB(0.8, 0, 107.0 / 255);
const CGColorRef kFPColorCMYColor3 = RGB(1, 241.0 / 255, 13.0 / 255);
const CGColorRef kFPColorTimingText = RGB(157.0 / 255, 247.0 / 255, 82.0 / 255);
const CGColorRef kFPColorTimingZeroText = RGB(119.0 / 255, 186.0 / 255, 63.0 / 255);
const CGColorRef kFPColorDelayText = RGB(18.0 / 255, 224.0 / 255, 1);
const CGColorRef kFPColorDelayZeroText = RGB(93.0 / 255, 192.0 / 255, 192.0 / 255);
const CGColorRef kFPColorMoveFanText = RGB(71.0 / 255, 1, 133.0 / 255);
const CGColorRef kFPColorMoveRelativeText = RGB(69.0 / 255, 1, 162.0 / 255);
const CGColorRef kFPColorWarningText = RGB(0.94, 0.9, 0.18);

const FPTheme kFPThemeStandard{{kFPColorWhite, kFPColorGrey80percent, kFPColorBlack, kFPColorLightButtonGrey,
                                kFPColorWhite, kFPColorBorderGrey}};
const FPTheme kFPThemeStandardWithText{{kFPColorWhite, kFPColorGrey60percent, kFPColorBackgroundGrey,
                                        kFPColorBackgroundGrey, kFPColorWhite, kFPColorBlack}};
const FPTheme kFPThemeBlack{
    {kFPColorWhite, kFPColorGrey60percent, kFPColorBlack, kFPColorBlack, kFPColorWhite, kFPColorBlack}};
const FPTheme kFPThemeDynamic{{kFPColorWhite, kFPColorDynamicPaletteText, kFPColorDynamicPalette,
                               kFPColorDynamicPalette50pct, kFPColorDynamicPaletteInvert, kFPColorBlack}};
const FPTheme kFPThemeFuncFilter = kFPThemeDynamic;
const FPTheme kFPThemeTiming{{kFPColorWhite, kFPColorTimingDimText, kFPColorTimingDark, kFPColorTiming50pct,
                              kFPColorTimingInvert, kFPColorBlack}};
const FPTheme kFPThemeEffect{{kFPColorWhite, kFPColorWhiteQuarterAlpha, kFPColorButtonGrey, kFPColorLightButtonGrey,
                              kFPColorWhite, kFPColorBlack}};
const FPTheme kFPThemeGroups{{kFPColorWhite, kFPColorGroupPaletteDimText, kFPColorGroupPalette, kFPColorBlack,
                              kFPColorGroupPaletteInvert, kFPColorBlack}};

CGColorRef GetColorForClass(uint32_t showDataClass) {
    switch (showDataClass) {
    case 104: return kFPColorDynamicPalette;
    case 105: return kFPColorCueStackPalette;
    default: return kFPColorBackgroundGrey;
    }
}
