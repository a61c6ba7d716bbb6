#include "foundation/VSunTimes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double Minutes(int hhmm) {
    return (hhmm / 100) * 60.0 + hhmm % 100;
}

} // namespace

// Rise and set of the Sun's upper edge against published almanac tables:
// the U.S. Naval Observatory's "Rise and Set for the Sun" tables for
// Cupertino, California (W121 55, N37 24, zone 8h west) for 2008, and the
// Observatory's times for Cleveland, Ohio (W81 40, N41 29) as published for
// the solstices of December 2018 and June 2019 (local clock time). The
// tables are rounded to the minute; the computed times lie within a minute.
TEST(VSunTimes, RiseAndSetAgreeWithTheAlmanac) {
    struct Case {
        const char* place;
        double longitude, latitude, zoneHours;
        int year, month, day, rise, set;
    } cases[] = {
        {"Cupertino", -121.9167, 37.4, -8, 2008, 1, 1, 722, 1700},
        {"Cupertino", -121.9167, 37.4, -8, 2008, 2, 1, 711, 1732},
        {"Cupertino", -121.9167, 37.4, -8, 2008, 3, 1, 638, 1802},
        {"Cupertino", -121.9167, 37.4, -8, 2008, 4, 1, 552, 1831},
        {"Cupertino", -121.9167, 37.4, -8, 2008, 5, 1, 512, 1858},
        {"Cupertino", -121.9167, 37.4, -8, 2008, 6, 1, 448, 1923},
        {"Cupertino", -121.9167, 37.4, -8, 2008, 7, 1, 451, 1932},
        {"Cupertino", -121.9167, 37.4, -8, 2008, 8, 1, 512, 1915},
        {"Cupertino", -121.9167, 37.4, -8, 2008, 9, 1, 539, 1836},
        {"Cupertino", -121.9167, 37.4, -8, 2008, 10, 1, 604, 1750},
        {"Cupertino", -121.9167, 37.4, -8, 2008, 11, 1, 633, 1709},
        {"Cupertino", -121.9167, 37.4, -8, 2008, 12, 4, 706, 1650},
        {"Cleveland", -81.6667, 41.4833, -5, 2018, 12, 21, 750, 1700},
        {"Cleveland", -81.6667, 41.4833, -4, 2019, 6, 21, 553, 2104},
    };
    for (const auto& c : cases) {
        double rise = 0, set = 0;
        EXPECT_EQ(
            __sunriset__(c.year, c.month, c.day, c.longitude, c.latitude, kSunriseAltitude, 1, &rise, &set),
            0);
        double riseMinutes = (rise + c.zoneHours) * 60.0, setMinutes = (set + c.zoneHours) * 60.0;
        EXPECT_NEAR(riseMinutes, Minutes(c.rise), 1.0)
            << c.place << " " << c.year << "-" << c.month << "-" << c.day;
        EXPECT_NEAR(setMinutes, Minutes(c.set), 1.0)
            << c.place << " " << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(VSunTimes, PolarDaysAndNightsAndTheEquinox) {
    double rise = 0, set = 0;
    // Equator at the March equinox: close to six and eighteen o'clock UT.
    EXPECT_EQ(__sunriset__(2024, 3, 20, 0, 0, kSunriseAltitude, 1, &rise, &set), 0);
    EXPECT_NEAR(rise, 6.0, 0.2);
    EXPECT_NEAR(set, 18.0, 0.2);
    // Tromso at midsummer: the Sun never sets.
    EXPECT_EQ(__sunriset__(2024, 6, 21, 18.96, 69.65, kSunriseAltitude, 1, &rise, &set), 1);
    EXPECT_NEAR(set - rise, 24.0, 1e-9);
    double southing = (rise + set) / 2;
    EXPECT_NEAR(southing, 12.0 - 18.96 / 15.0, 0.1);
    EXPECT_DOUBLE_EQ(__daylen__(2024, 6, 21, 18.96, 69.65, kSunriseAltitude, 1), 24.0);
    // And at midwinter it never rises.
    EXPECT_EQ(__sunriset__(2024, 12, 21, 18.96, 69.65, kSunriseAltitude, 1, &rise, &set), -1);
    EXPECT_DOUBLE_EQ(rise, set);
    EXPECT_DOUBLE_EQ(__daylen__(2024, 12, 21, 18.96, 69.65, kSunriseAltitude, 1), 0.0);
    // Elsewhere the day length is the time from rise to set.
    __sunriset__(2008, 6, 1, -121.9167, 37.4, kSunriseAltitude, 1, &rise, &set);
    EXPECT_NEAR(__daylen__(2008, 6, 1, -121.9167, 37.4, kSunriseAltitude, 1), set - rise, 0.01);
}

TEST(VSunTimes, AngleReductionAndDayNumbers) {
    struct Case {
        double x, revolution, rev180;
    } cases[] = {{0, 0, 0}, {370, 10, 10}, {-10, 350, -10}, {190, 190, -170}, {-190, 170, 170}, {720, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_NEAR(revolution(c.x), c.revolution, 1e-9) << c.x;
        EXPECT_NEAR(rev180(c.x), c.rev180, 1e-9) << c.x;
    }
    EXPECT_EQ(days_since_2000_Jan_0(2000, 1, 1), 1);
    EXPECT_EQ(days_since_2000_Jan_0(2000, 3, 1), 61);
    EXPECT_EQ(days_since_2000_Jan_0(1999, 12, 31), 0);
}
