#include "platform/text/TimeZone.h"

namespace platform {

long TimeZoneOffsetFromUTC(std::time_t at) {
    // localtime_r need not look at TZ again, so a changed zone is only seen
    // after tzset.
    tzset();
    std::tm local{};
    if (!localtime_r(&at, &local)) return 0;
    return local.tm_gmtoff;
}

long CurrentTimeZoneOffsetFromUTC() {
    return TimeZoneOffsetFromUTC(std::time(nullptr));
}

} // namespace platform
