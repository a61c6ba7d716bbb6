#pragma once

// Packed cue numbers: the cue-list number in bits 20 to 31 (0 none), the cue
// in hundredths in bits 0 to 19; 0 is no cue. The text forms are the cue
// list's own; the foundation's string utilities and logs use them, and the
// show data's cue classes answer with them.

#include "foundation/VStr255.h"

#include <cstdint>

// Empty for 0; "list-" unless the list is 0 or left out, the whole cue, then
// "." with the tens and units of the hundredths. The short form leaves out
// hundredths of 0 and a units digit of 0.
VStr255 VCueNumberText(uint32_t packed, bool shortForm, bool withoutList);

// Reads "[list-]cue[.d[d]]": 0 unless the list is at most 1000 and the cue
// lies between 1 and 999999 hundredths; one fraction digit counts as tenths.
uint32_t VScanCueNumber(const VString& text);
