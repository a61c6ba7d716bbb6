#pragma once

#include <ctime>

namespace platform {

// Seconds that the default time zone (TZ, else the system's zone) is ahead of
// UTC at the given moment, daylight saving included; east of Greenwich is positive.
long TimeZoneOffsetFromUTC(std::time_t at);

// The same for the present moment.
long CurrentTimeZoneOffsetFromUTC();

} // namespace platform
