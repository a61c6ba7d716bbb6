#include "platform/text/TimeZone.h"
#include "platform/text/AbsoluteTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Sets TZ for the life of the object and restores it afterwards.
class ScopedTZ {
public:
    explicit ScopedTZ(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old, hadOld_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTZ() {
        if (hadOld_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    bool hadOld_ = false;
};

TEST(TimeZone, OffsetFollowsZoneAndDaylightSaving) {
    const std::time_t winter = 1704067200; // 2024-01-01 00:00 UTC
    const std::time_t summer = 1719792000; // 2024-07-01 00:00 UTC
    struct Case {
        const char* zone;
        std::time_t at;
        long offset;
    } cases[] = {
        {"UTC0", winter, 0},
        {"CET-1CEST,M3.5.0,M10.5.0/3", winter, 3600},
        {"CET-1CEST,M3.5.0,M10.5.0/3", summer, 7200},
        {"EST5EDT,M3.2.0,M11.1.0", winter, -18000},
        {"EST5EDT,M3.2.0,M11.1.0", summer, -14400},
    };
    for (const auto& c : cases) {
        ScopedTZ tz(c.zone);
        EXPECT_EQ(platform::TimeZoneOffsetFromUTC(c.at), c.offset) << c.zone << " at " << c.at;
    }
}

TEST(AbsoluteTime, CountsFrom2001) {
    const double before = static_cast<double>(std::time(nullptr)) - platform::kAbsoluteTimeIntervalSince1970;
    const double now = platform::AbsoluteTimeGetCurrent();
    EXPECT_GE(now, before - 1.0);
    EXPECT_LE(now, before + 2.0);
    EXPECT_EQ(platform::kAbsoluteTimeIntervalSince1904 - platform::kAbsoluteTimeIntervalSince1970,
              2082844800.0); // 1904 to 1970
}

} // namespace
