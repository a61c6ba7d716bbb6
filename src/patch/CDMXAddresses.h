#pragma once

#include "foundation/VDMXBits.h"

#include <string>

// A set of slots of one universe as an operator types it: slot numbers
// separated by commas ("1,5,6,7").
class CDMXAddresses {
public:
    CDMXAddresses() = default;
    explicit CDMXAddresses(VDMXBits const& bits) : bits(bits) {}
    CDMXAddresses(CDMXAddresses const&) = default;
    CDMXAddresses& operator=(CDMXAddresses const&) = default;

    void Clear() { bits.ClearAll(); }
    VDMXBits GetBits() const { return bits; }
    bool operator==(CDMXAddresses const& other) const { return bits == other.bits; }

    // The 1-based slot numbers in ascending order joined by ",", no ranges;
    // true when at least one slot is set.
    bool GetText(std::string& text) const;
    // Adds the slots the text names. Reading stops at the first token that is
    // not a number and at the first number outside 1 to 512, which is not
    // added; true only when the whole text was read.
    bool SetText(std::string const& text);

    VDMXBits bits;
};
