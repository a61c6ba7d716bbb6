#pragma once

// Extensions of the platform's strings that turn the system's packed values
// into operator text and back (packed times, addresses, cue numbers, channel
// sets, parameter names) and shape display text (OSC-safe names, splitting,
// shortening). Every operation answers a new object; the receiver of an
// instance operation is the first argument.

#include "platform/foundation/PlBase.h"
#include "platform/foundation/PlCharacterSet.h"
#include "platform/foundation/PlObject.h"

#include <cstdint>
#include <vector>

class VChannelBits;
class VDMXBits;

class VNSStringUtilCategory {
public:
    VNSStringUtilCategory() = delete;

    // Packed times: "0.0", hundredths, whole seconds, a flagged value ("E")
    // or a number; the minimal form does not pad the first field.
    static platform::PlString stringFromPackedTime(const uint16_t* packed);
    static platform::PlString stringFromPackedTimeMinimal(const uint16_t* packed);

    // "a.b.c.d", the most significant byte first.
    static platform::PlString stringFromIPAddress(uint32_t address);
    // Four dot-separated parts (after taking out "http://"), else 0; parts are
    // not range-checked, so one above 255 carries into the next byte.
    static uint32_t ipAddress(const platform::PlString& text);
    static uint64_t nsUIntegerValue(const platform::PlString& text);
    // Six bytes as lower-case hexadecimal fields without leading zeros.
    static platform::PlString stringFromMACAddress(const uint8_t* bytes);
    static platform::PlString ordinalNumberFormat(int64_t n);
    static platform::PlString stringWithPrecision(int precision, float value);
    // The leading decimal digits; nil when there are none or the text has no Mac Roman form.
    static platform::PlString numericPrefix(const platform::PlString& text);
    // Every trailing "0", then one trailing ".".
    static platform::PlString stringByRemovingTrailingZeroes(const platform::PlString& text);

    // Cue numbers, packed (list in bits 20 and up, hundredths below).
    static platform::PlString stringFromCueSpec(uint32_t packed);
    static uint32_t toCueSpec(const platform::PlString& text);
    // The raw 16.16 form: the whole part high, the typed fraction digits low.
    static uint32_t toCueSpec_raw16x16(const platform::PlString& text, int fractionDigits);
    static platform::PlString stringFromCueSpec_raw16x16(uint16_t whole, uint16_t fraction,
                                                         int fractionDigits);

    // Parameter names of the event language.
    static uint16_t paramIDForString(const platform::PlString& text);
    static platform::PlString stringFromParamID(uint16_t paramID);

    // "1-5, 7, 9-12" of the 1-based members; empty for an empty set.
    static platform::PlString stringWithChannelBits(const VChannelBits& channels);
    static platform::PlString stringWithDMXBits(const VDMXBits& slots);

    // Only digits, "+", "-" and ASCII letters, lower-cased; the regex form
    // keeps "*", "?", "[", "]", "{" and "}" too.
    static platform::PlString oscLowercaseString(const platform::PlString& text);
    static platform::PlString oscRegexString(const platform::PlString& text);
    static platform::PlString stringByRemovingCharactersInSet(const platform::PlString& text,
                                                              const platform::PlCharacterSet& set);
    // Splits at runs of set characters; leading and trailing runs give empty
    // first and last components; an empty text gives no components.
    static platform::PlArray
    componentsSeparatedBySeriesOfCharactersFromSet(const platform::PlString& text,
                                                   const platform::PlCharacterSet& set);
    static platform::PlArray wordArray(const platform::PlString& text);
    static platform::PlArray paragraphArray(const platform::PlString& text);
    // UTF-8, else Mac Roman; nil for a null pointer.
    static platform::PlString stringWithCStringBestMatch(const char* text);
    // A string itself, a number's text, else nil.
    static platform::PlString stringFromObject(const platform::PlObject& object);

    // Shortens a display name until it is shorter than length (media
    // extensions, "through" and "network" abbreviated, vowels taken out from
    // the end); lines of a multi-line text each on their own.
    static platform::PlString trimToLength(const platform::PlString& text, int32_t length);
};

// The platform's text equality for doubles: closer than 0.000001.
bool DoubleEquals(double a, double b);

// An immutable set of strings kept as their hash values; two strings with
// the same hash both count as members.
class NSStringHash : public platform::PlBase {
public:
    static platform::PlRef<NSStringHash> stringHashWithArray(const platform::PlArray& strings);
    bool contains(const platform::PlString& text) const;
    uint64_t hashCount() const { return mHashVals.size(); }

private:
    std::vector<uint64_t> mHashVals;
    platform::PlArray mOrigStrings;
};
