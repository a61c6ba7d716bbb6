#pragma once

#include "platform/foundation/PlString.h"

#include <cstdint>

// Turns an operator's DMX address text into a patch event ("Set", routed to
// "Patch") and sends it.
class VPatchItemUtil {
public:
    VPatchItemUtil() = delete;

    // Reads "A12" (bus letters and slot), "3.100" (universe 0 to 701 and
    // address) or "42" (an address alone); any other text sends nothing.
    // Answers whether an event went out.
    static bool sendDMXEventUsingString(platform::PlString const& text, uint16_t contextKeyword,
                                        uint16_t channel, uint16_t classKeyword);
    static bool sendComprehensiveDMXEventUsingString(platform::PlString const& text, uint16_t channel,
                                                     uint16_t classKeyword);
    static bool sendDialogDMXEventUsingString(platform::PlString const& text, uint16_t classKeyword);
    static float inchesUsingString(platform::PlString const& text);
};
