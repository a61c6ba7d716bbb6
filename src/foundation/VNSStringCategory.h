#pragma once

// Small text operations of the platform's strings: the bundle's resources
// folder, UUID text, leading values of a text, the file filter of folder
// listings and the current time as text.

#include "platform/foundation/PlObject.h"

#include <cstdint>

class VNSStringCategory {
public:
    VNSStringCategory() = delete;

    // Found once and kept.
    static platform::PlString applicationResourcesPath();
    // A new random UUID, upper-case hexadecimal in groups of 8-4-4-4-12.
    static platform::PlString stringFromNewUUID();
    static platform::PlString stringFromUUIDBytes(const uint8_t* bytes);
    // The leading run of hexadecimal digits and "-" (white space skipped).
    static platform::PlString frontUUID(const platform::PlString& text);
    // The leading decimal integer (white space skipped); 0 when none.
    static uint32_t frontUInt32(const platform::PlString& text);
    // False for an empty name, "rtfd" packages, ".svn" and names beginning with ".".
    static bool isNormalFileOrFolder(const platform::PlString& name);
    // The local time as "HH:mm:ss", as "HH:mm:ss.AAA" (AAA the milliseconds
    // of the day), or with any date-format pattern.
    static platform::PlString date();
    static platform::PlString dateMs();
    static platform::PlString dateWithFormat(const platform::PlString& pattern);
    // A moment (seconds since 1970) formatted with a date-format pattern in
    // local time: y, M (to MMMM), d, H, h, m, s, S, A, a, E and 'quoted' text.
    static platform::PlString formatDate(double secondsSince1970, const platform::PlString& pattern);
};
