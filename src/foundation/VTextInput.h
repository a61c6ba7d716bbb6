#pragma once

#include "foundation/VStr255.h"

#include <string>

// Packed 16-bit times: the top two bits are the class. 0x4000 hundredths of a
// second; 0x8000 whole seconds, or with 0x2000 set (0xA000) flagged hundredths
// in the low 13 bits; 0xC000 a plain rate; 0 no time.

// The time as operator text: " 1.50", " 1:30", "10:00", "   25", "E 0.50".
void TimeValToVString(unsigned short time, VString& text);

// Reads "s", "s.hh" or "m:ss" (blanks ignored, each part below 60) into a
// packed time; an empty text is the time 0. On failure the time is left alone.
bool ExtractTimeInput(VStr255 text, short& time);

// Feet and inches ("5", "5'", "5' 6\"", "6\"", "-5'6\"") into inches.
bool ExtractFeetInchesInput(std::string const& text, float& inches);
bool ExtractFeetInchesInput(char const* text, float& inches);
bool ExtractFeetInchesInput(VStr255 const& text, float& inches);

// Metres and centimetres ("2", "2m 50c", "30cm") into centimetres.
bool ExtractMetersCentimetersInput(std::string const& text, float& centimeters);
bool ExtractMetersCentimetersInput(char const* text, float& centimeters);
bool ExtractMetersCentimetersInput(VStr255 const& text, float& centimeters);
