#include "foundation/VNSDateCategory.h"

#include "foundation/VSunTimes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace platform;
using D = VNSDateCategory;

namespace {
// 2024-05-15 12:00:00 UTC.
constexpr double kNow = 1715774400.0;

class VNSDateCategoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        now = kNow;
        PlDate::setClockForTesting([this] { return now; });
    }
    void TearDown() override { PlDate::setClockForTesting({}); }
    double now;
};
} // namespace

TEST_F(VNSDateCategoryTest, XMLDateStrings) {
    const double expected = 1367828430.0; // 2013-05-06 08:20:30 UTC
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"2013-05-06T10:20:30+02:00", true},
        {"2013-05-06T10:20:30.123+02:00", true},
        {"2013-05-06 10:20:30 +0200", true},
        {"2013-05-06T10:20:30Z", false},
        {"2013-05-06T10:20:30", false},
        {"garbage", false},
        {"", false},
        {"2013-13-06 10:20:30 +0200", false},
        {"2013-05-06T1", false},
    };
    for (const auto& c : cases) {
        PlDate date = D::dateWithXMLDateString(PlString(c.text));
        EXPECT_EQ(!date.isNil(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_DOUBLE_EQ(date.timeIntervalSince1970(), expected) << c.text;
        }
    }
    EXPECT_DOUBLE_EQ(D::dateWithXMLDateString(PlString("2013-05-06T10:20:30-01:30")).timeIntervalSince1970(),
                     expected + 2 * 3600 + 5400);
}

TEST_F(VNSDateCategoryTest, RelativeDates) {
    struct Case {
        double ago;
        const char* text;
    } cases[] = {
        {-1, "!n the future!"},        {1, "One second ago"},
        {30, "30 seconds ago"},        {90, "a minute ago"},
        {600, "10 minutes ago"},       {50 * 60, "an hour ago"},
        {5 * 3600, "5 hours ago"},     {30 * 3600, "yesterday"},
        {20 * 86400, "20 days ago"}, // across the end of April
        {40 * 86400, "one month ago"}, {100 * 86400, "3 months ago"},
        {400 * 86400, "one year ago"}, {3 * 366 * 86400.0, "3 years ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(D::relativeDateString(PlDate::dateWithTimeIntervalSince1970(kNow - c.ago)).str(), c.text)
            << c.ago;
}

TEST_F(VNSDateCategoryTest, TodaysSunTimesInLocalHours) {
    setenv("TZ", "PST8PDT", 1);
    tzset();
    // Cupertino on 2008-07-01 (PDT): the almanac's 04:51 and 19:32 standard time.
    now = 1214942400.0; // 2008-07-01 20:00 UTC
    double rise = 0;
    double set = D::sunsetForLongitude(-121.9167, 37.4, &rise);
    EXPECT_NEAR(rise, 5 + 51 / 60.0, 1 / 60.0);
    EXPECT_NEAR(set, 20 + 32 / 60.0, 1 / 60.0);
    // Calls within 5 seconds reuse the date; later ones work it out again.
    uint64_t refreshes = D::DateRefreshCount();
    now += 3;
    D::sunsetForLongitude(-121.9167, 37.4, nullptr);
    EXPECT_EQ(D::DateRefreshCount(), refreshes);
    now += 10;
    D::sunsetForLongitude(-121.9167, 37.4, nullptr);
    EXPECT_EQ(D::DateRefreshCount(), refreshes + 1);
    // At the equator on an equinox, close to six and eighteen o'clock.
    setenv("TZ", "UTC", 1);
    tzset();
    now = 1710936000.0 + 20; // 2024-03-20 12:00:20 UTC
    set = D::sunsetForLongitude(0, 0, &rise);
    EXPECT_NEAR(rise, 6.0, 0.2);
    EXPECT_NEAR(set, 18.0, 0.2);
}
