#include "foundation/VNSDateCategory.h"

#include "foundation/VSunTimes.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

using namespace platform;

namespace {

bool Digits(const std::string& s, size_t at, size_t count) {
    if (at + count > s.size()) return false;
    for (size_t i = at; i < at + count; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

int Number(const std::string& s, size_t at, size_t count) {
    return std::stoi(s.substr(at, count));
}

// "yyyy-MM-dd HH:mm:ss Z" with a numeric zone, exactly.
PlDate ParseDate(const std::string& s) {
    if (s.size() != 25 || !Digits(s, 0, 4) || s[4] != '-' || !Digits(s, 5, 2) || s[7] != '-' ||
        !Digits(s, 8, 2) || s[10] != ' ' || !Digits(s, 11, 2) || s[13] != ':' || !Digits(s, 14, 2) ||
        s[16] != ':' || !Digits(s, 17, 2) || s[19] != ' ' || (s[20] != '+' && s[20] != '-') ||
        !Digits(s, 21, 4))
        return PlDate();
    struct tm t {};
    t.tm_year = Number(s, 0, 4) - 1900;
    t.tm_mon = Number(s, 5, 2) - 1;
    t.tm_mday = Number(s, 8, 2);
    t.tm_hour = Number(s, 11, 2);
    t.tm_min = Number(s, 14, 2);
    t.tm_sec = Number(s, 17, 2);
    if (t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 60)
        return PlDate();
    const int zoneHours = Number(s, 21, 2), zoneMinutes = Number(s, 23, 2);
    if (zoneHours > 23 || zoneMinutes > 59) return PlDate();
    const int offset = (s[20] == '-' ? -1 : 1) * (zoneHours * 3600 + zoneMinutes * 60);
    const time_t utc = timegm(&t);
    return PlDate::dateWithTimeIntervalSince1970(static_cast<double>(utc) - offset);
}

struct Components {
    int years = 0, months = 0, days = 0, hours = 0, minutes = 0, seconds = 0;
};

// The calendar components from one moment to a later one, in local time:
// whole years, then months, then days, then hours, minutes and seconds.
Components Between(time_t from, time_t to) {
    Components c;
    if (to < from) return c;
    struct tm start {};
    localtime_r(&from, &start);
    auto shifted = [&](int years, int months, int days) {
        struct tm t = start;
        t.tm_year += years;
        t.tm_mon += months;
        t.tm_mday += days;
        t.tm_isdst = -1;
        return mktime(&t);
    };
    while (shifted(c.years + 1, 0, 0) <= to) ++c.years;
    while (shifted(c.years, c.months + 1, 0) <= to) ++c.months;
    while (shifted(c.years, c.months, c.days + 1) <= to) ++c.days;
    long long rest = static_cast<long long>(to - shifted(c.years, c.months, c.days));
    c.hours = static_cast<int>(rest / 3600);
    c.minutes = static_cast<int>((rest / 60) % 60);
    c.seconds = static_cast<int>(rest % 60);
    return c;
}

std::mutex sSunLock;
double sLastDateCheck = 0;
int sYear = 0, sMonth = 0, sDay = 0;
long long sSecondsFromGMT = 0;
uint64_t sRefreshes = 0;

} // namespace

PlDate VNSDateCategory::dateWithXMLDateString(const PlString& text) {
    std::string s = text.str();
    if (s.find('T') == 10) {
        for (char& c : s)
            if (c == 'T') c = ' ';
        const size_t n = s.size();
        if (n < 20) return PlDate();
        std::string dateTime = s.size() > 19 && s[19] == '.' ? s.substr(0, 19) : s.substr(0, n - 6);
        s = dateTime + " " + s.substr(n - 6, 3) + s.substr(n - 2, 2);
    }
    return ParseDate(s);
}

PlString VNSDateCategory::relativeDateString(const PlDate& date) {
    const double delta = date.timeIntervalSinceNow();
    const double now = PlDate::date().timeIntervalSince1970();
    Components c = Between(static_cast<time_t>(std::floor(date.timeIntervalSince1970())),
                           static_cast<time_t>(std::floor(now)));
    char text[64];
    if (delta > 0) return PlString("!n the future!");
    if (delta > -60) {
        if (c.seconds == 1) return PlString("One second ago");
        std::snprintf(text, sizeof text, "%d seconds ago", c.seconds);
    } else if (delta > -120) {
        return PlString("a minute ago");
    } else if (delta > -2700) {
        std::snprintf(text, sizeof text, "%d minutes ago", c.minutes);
    } else if (delta > -5400) {
        return PlString("an hour ago");
    } else if (delta > -86400) {
        std::snprintf(text, sizeof text, "%d hours ago", c.hours);
    } else if (delta > -172800) {
        return PlString("yesterday");
    } else if (delta > -2592000) {
        // Whole days, also across a month's end (where the days component
        // alone would start again from 0).
        std::snprintf(text, sizeof text, "%d days ago", static_cast<int>(std::floor(-delta / 86400.0)));
    } else if (delta > -31104000) {
        if (c.months + 12 * c.years < 2) return PlString("one month ago");
        std::snprintf(text, sizeof text, "%d months ago", c.months + 12 * c.years);
    } else {
        if (c.years < 2) return PlString("one year ago");
        std::snprintf(text, sizeof text, "%d years ago", c.years);
    }
    return PlString(text);
}

double VNSDateCategory::sunsetForLongitude(double longitude, double latitude, double* sunrise) {
    int year, month, day;
    long long offset;
    {
        std::lock_guard<std::mutex> lock(sSunLock);
        const double now = PlDate::timeIntervalSinceReferenceDateNow();
        if (std::fabs(now - sLastDateCheck) > 5.0) {
            sLastDateCheck = now;
            const time_t t = static_cast<time_t>(std::floor(now + kPlTimeIntervalSince1970));
            struct tm local {};
            localtime_r(&t, &local);
            sYear = local.tm_year + 1900;
            sMonth = local.tm_mon + 1;
            sDay = local.tm_mday;
            sSecondsFromGMT = local.tm_gmtoff;
            ++sRefreshes;
        }
        year = sYear;
        month = sMonth;
        day = sDay;
        offset = sSecondsFromGMT;
    }
    double rise = 0, set = 0;
    __sunriset__(year, month, day, longitude, latitude, kSunriseAltitude, 1, &rise, &set);
    const double hours = static_cast<double>(offset) / 3600.0;
    if (sunrise) *sunrise = rise + hours;
    return set + hours;
}

uint64_t VNSDateCategory::DateRefreshCount() {
    std::lock_guard<std::mutex> lock(sSunLock);
    return sRefreshes;
}
