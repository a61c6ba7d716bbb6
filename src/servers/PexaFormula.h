#pragma once

// Display formulas: the server takes many layer and output parameters as raw
// DMX values (8-bit 0-255 or 16-bit 0-65535) that mean a scale factor, an
// angle, a play speed, a camera distance or an aspect ratio. These free
// functions turn a raw value into the text the operator reads and a typed
// value back into a raw value; the caller rounds and clamps that answer to
// the parameter's range. Nothing here keeps state but the nudge flag.

#include "platform/foundation/Foundation.h"

// The formula numbers.
enum PexaFormula : int {
    kPexaFormulaNone = 0,
    kPexaFormulaNumeric = 1,
    kPexaFormulaAxisScale = 2,
    kPexaFormulaScale = 3,
    kPexaFormulaOutputScale = 4,
    kPexaFormulaPlaySpeed = 5,
    kPexaFormulaRotate360 = 6,
    kPexaFormulaKeyRotate180 = 7,
    kPexaFormulaOrbit300 = 8,
    kPexaFormulaDolly = 9,
    kPexaFormulaFieldOfView = 10,
    kPexaFormulaAspect = 11,
    kPexaFormulaFrames = 12,
};

// The formula for a (trimmed) parameter title; `centre` is the parameter's
// home value (32767 for a centred 16-bit parameter, 127 for a centred 8-bit
// one). With `askForNumeric` a title without a formula answers 1, except
// "Library", "File" and "Mix Select".
int PexaFormulaForTitle(const platform::PlString& title, int centre, bool askForNumeric);

// The text of a raw value for formulas 2 to 11, nil for the others. With
// `display` the text carries its unit ("x" or the degree sign) and fewer
// decimals; without it, a bare number for editing. `hint`, when given, is set
// by formulas 5 to 8 only.
platform::PlString PexaFormulaApply(int formula, float raw, bool display, bool namedSteps,
                                    platform::PlString* hint);

// The raw value of an entered value for formulas 2 to 11 (the entered value
// itself for the others); `current` is the parameter's raw value now and
// `text` what was typed.
float PexaFormulaInverse(int formula, float entered, float current, const platform::PlString& text);

// Set by the value editor around a change made with the nudge buttons.
void PexaFormulaIsBumping(bool bumping);
bool PexaFormulaBumping();

// The aspect factor of a raw 8-bit value (0.25 to 4; raw 0 means 1).
float LayerAspect(float raw);

// A number as the formulas write it, followed by `suffix`.
platform::PlString preciseStr(double value, bool display, const platform::PlString& suffix);

// Linear range conversions of raw 16-bit and 8-bit values.
double OvxNormalizeInt16ToRange(double raw, double lowest, double highest);
double OvxNormalizeInt8ToRange(double raw, double lowest, double highest);
double InverseOvxNormalizeInt16ToRange(double value, double lowest, double highest);
double InverseOvxNormalizeInt8ToRange(double value, double lowest, double highest);

// Two square-law halves meeting at `middle`: over `steps` raw values, and
// over the 16-bit range.
double OvxExpRange(double raw, double low, double middle, double high, int steps);
double OvxExpRange16(double raw, double low, double middle, double high);
double InverseOvxExpRange(double value, double low, double middle, double high, int steps);
double InverseOvxExpRange16(double value, double low, double middle, double high);
