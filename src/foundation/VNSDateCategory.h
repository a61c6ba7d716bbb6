#pragma once

// Extensions of the platform's dates: the XML date-time text of profile
// files, how long ago a date lies, and today's sunrise and sunset.

#include "platform/foundation/PlObject.h"

#include <cstdint>

class VNSDateCategory {
public:
    VNSDateCategory() = delete;

    // "2013-05-06T10:20:30+02:00" (a fraction of seconds is dropped) or
    // "2013-05-06 10:20:30 +0200"; nil for anything else, also a zone "Z".
    static platform::PlDate dateWithXMLDateString(const platform::PlString& text);
    // "5 seconds ago", "a minute ago", "yesterday", "3 months ago" and so on.
    static platform::PlString relativeDateString(const platform::PlDate& date);
    // Today's sunset (and sunrise when asked) in hours after local midnight,
    // at a longitude (east positive) and latitude (north positive). Today's
    // date and the zone offset are worked out at most every 5 seconds.
    static double sunsetForLongitude(double longitude, double latitude, double* sunrise);

    // How often today's date has been worked out (tests).
    static uint64_t DateRefreshCount();
};
