#pragma once
// Colours in keyed archives, in the form the platform's own colour class
// writes them: "NSColorSpace" (1 calibrated RGB, 2 device RGB, 3 calibrated
// white, 4 device white) with the components as text ("NSRGB": "r g b[ a]",
// "NSWhite": "w[ a]"), so that stored shows and palettes other programs wrote
// read back and ours read in theirs.

#include "platform/archive/KeyedArchive.h"
#include "platform/color/PlColor.h"

#include <string>

namespace platform {

// The archive's class name of a colour.
inline constexpr const char* kColorArchiveClass = "NSColor";

// Registers the colour coder (idempotent; the functions below call it).
void RegisterColorArchiving();

// A keyed archive of the colour; nil for a null colour.
PlData ArchivedColor(const PlColorRef& color);
// The colour of an archive; null, with the reason, for anything that is not
// one colour of the spaces above.
PlColorRef UnarchivedColor(const PlData& archive, std::string* error = nullptr);

} // namespace platform
