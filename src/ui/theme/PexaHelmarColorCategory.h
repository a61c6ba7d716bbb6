#pragma once
// The program's shared fills and strokes (the themes and many views use
// them directly), and the timeline colours that the timeline views keep as
// arrays of four floats with their colour-object twins.

#include "platform/color/PlColor.h"

class PexaHelmarColorCategory {
public:
    PexaHelmarColorCategory() = delete;

    static platform::PlColorRef textFillColor();   // contrast grey 59
    static platform::PlColorRef boxFillColor();    // contrast grey 50
    static platform::PlColorRef normalSolidFill(); // contrast grey 52
    static platform::PlColorRef headerFillColor(); // contrast grey 43
    static platform::PlColorRef defaultWindowBackgroundColor();
    static platform::PlColorRef timelineCursFillColor();
    static platform::PlColorRef floatingWindowColor();
    static platform::PlColorRef darkStrokeColor();   // contrast grey 30
    static platform::PlColorRef darkerStrokeColor(); // contrast grey 20
    static platform::PlColorRef dimTextColor();
    static platform::PlColorRef veryDimTextColor();
    static platform::PlColorRef tempHideColor();
    static platform::PlColorRef soloColor();
    // From the first three floats of gl_selectstroke.
    static platform::PlColorRef timelineSelectionColor();
    static platform::PlColorRef timelineSelectionOverlayColor();
    // Forgets both selection colours and builds them again.
    static void recomputeTimelineSelectionColor();
    static platform::PlColorRef presetColor();
    static platform::PlColorRef overrideColor();
};

// The selection orange, white and a faint white, read directly by the
// timeline views; the preferences overwrite gl_selectstroke's red, green and
// blue from "TimelineRed", "TimelineGreen" and "TimelineBlue".
extern float gl_selectstroke[4];
extern float gl_white_color[4];
extern float gl_white_alpha[4];

const float* GL_bgColour();
const float* GL_playheadColour();
const float* GL_playheadShadowColour();
const float* GL_cueFillColour();
const float* GL_cueStrokeColour();
platform::PlColorRef NS_bgColour();
platform::PlColorRef NS_playheadColour();
platform::PlColorRef NS_playheadShadowColour();
platform::PlColorRef NS_cueFillColour();
platform::PlColorRef NS_cueStrokeColour();
// The playhead blended 0.35 toward the amber highlight.
platform::PlColorRef NS_dimPlayheadColour();
// A new system colour object of the colour's calibrated RGB components; the
// space argument names where it is meant for (every RGB space is one here).
platform::CGColorRef CGColorCreateWithNSColor(const char* colorSpace, const platform::PlColorRef& color);
