#include "foundation/VSunTimes.h"

#include <cmath>

namespace {
constexpr double kRadDeg = 180.0 / M_PI;
constexpr double kDegRad = M_PI / 180.0;
double sind(double x) {
    return std::sin(x * kDegRad);
}
double cosd(double x) {
    return std::cos(x * kDegRad);
}
double acosd(double x) {
    return kRadDeg * std::acos(x);
}
double atan2d(double y, double x) {
    return kRadDeg * std::atan2(y, x);
}
double Obliquity(double d) {
    return 23.4393 - 3.563e-7 * d;
}
} // namespace

long long days_since_2000_Jan_0(int year, int month, int day) {
    long long y = year, m = month;
    return 367 * y - (7 * (y + (m + 9) / 12)) / 4 + (275 * m) / 9 + day - 730530;
}

double revolution(double x) {
    return x - 360.0 * std::floor(x / 360.0);
}

double rev180(double x) {
    return x - 360.0 * std::floor(x / 360.0 + 0.5);
}

double GMST0(double d) {
    return revolution(818.9874 + 0.985647352 * d);
}

double sunpos(double d, double* longitude, double* distance) {
    double M = revolution(356.0470 + 0.9856002585 * d);
    double w = 282.9404 + 4.70935e-5 * d;
    double e = 0.016709 - 1.151e-9 * d;
    double E = M + e * kRadDeg * sind(M) * (1.0 + e * cosd(M));
    double x = cosd(E) - e;
    double y = std::sqrt(1.0 - e * e) * sind(E);
    double r = std::sqrt(x * x + y * y);
    double v = atan2d(y, x);
    double lon = v + w;
    if (lon >= 360.0) lon -= 360.0;
    if (longitude) *longitude = lon;
    if (distance) *distance = r;
    return lon;
}

double sun_RA_dec(double d, double* rightAscension, double* declination, double* distance) {
    double lon = 0, r = 0;
    sunpos(d, &lon, &r);
    double x = r * std::cos(lon * kDegRad);
    double y = r * std::sin(lon * kDegRad);
    double obliquity = Obliquity(d);
    double z = y * sind(obliquity);
    y = y * cosd(obliquity);
    double ra = atan2d(y, x);
    double dec = atan2d(z, std::sqrt(x * x + y * y));
    if (rightAscension) *rightAscension = ra;
    if (declination) *declination = dec;
    if (distance) *distance = r;
    return dec;
}

int __sunriset__(int year, int month, int day, double longitude, double latitude, double altitude,
                 int upperLimb, double* rise, double* set) {
    double d = static_cast<double>(days_since_2000_Jan_0(year, month, day)) + 0.5 - longitude / 360.0;
    double sidereal = revolution(GMST0(d) + 180.0 + longitude);
    double ra = 0, dec = 0, r = 0;
    sun_RA_dec(d, &ra, &dec, &r);
    double southing = 12.0 - rev180(sidereal - ra) / 15.0;
    if (upperLimb) altitude -= 0.2666 / r;
    double cost = (sind(altitude) - sind(latitude) * sind(dec)) / (cosd(latitude) * cosd(dec));
    int rc = 0;
    double t;
    if (cost >= 1.0) {
        rc = -1;
        t = 0.0;
    } else if (cost <= -1.0) {
        rc = +1;
        t = 12.0;
    } else {
        t = acosd(cost) / 15.0;
    }
    if (rise) *rise = southing - t;
    if (set) *set = southing + t;
    return rc;
}

double __daylen__(int year, int month, int day, double longitude, double latitude, double altitude,
                  int upperLimb) {
    double d = static_cast<double>(days_since_2000_Jan_0(year, month, day)) + 0.5 - longitude / 360.0;
    double obliquity = Obliquity(d);
    double lon = 0, r = 0;
    sunpos(d, &lon, &r);
    double sinDec = sind(obliquity) * sind(lon);
    double cosDec = std::sqrt(1.0 - sinDec * sinDec);
    if (upperLimb) altitude -= 0.2666 / r;
    double cost = (sind(altitude) - sind(latitude) * sinDec) / (cosd(latitude) * cosDec);
    if (cost >= 1.0) return 0.0;
    if (cost <= -1.0) return 24.0;
    return (2.0 / 15.0) * acosd(cost);
}
