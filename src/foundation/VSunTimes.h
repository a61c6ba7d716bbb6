#pragma once

// The Sun's rise and set from its mean orbital elements, accurate to a
// minute or two. Angles in degrees, times in hours; the day number counts
// days from 2000 January 0.0 UT.

// The day number of a calendar date (integer arithmetic, truncating).
long long days_since_2000_Jan_0(int year, int month, int day);

// 0 when the Sun crosses the altitude that day; +1 when it stays above (rise
// and set are the southing less and plus 12 hours), -1 when it stays below
// (both are the southing). Rise and set in UT hours. Longitude east positive,
// latitude north positive; with upperLimb the Sun's upper edge counts.
int __sunriset__(int year, int month, int day, double longitude, double latitude, double altitude,
                 int upperLimb, double* rise, double* set);
// Hours during which the Sun's centre (or upper edge) is above the altitude.
double __daylen__(int year, int month, int day, double longitude, double latitude, double altitude,
                  int upperLimb);
// The Sun's ecliptic longitude; its distance in astronomical units.
double sunpos(double d, double* longitude, double* distance);
// The Sun's declination; right ascension and distance.
double sun_RA_dec(double d, double* rightAscension, double* declination, double* distance);
// Sidereal time at Greenwich at 0h UT, in degrees.
double GMST0(double d);
// x reduced to 0 up to 360, and to -180 up to 180.
double revolution(double x);
double rev180(double x);

// The altitude of sunrise and sunset: 35 minutes of arc below the horizon.
constexpr double kSunriseAltitude = -35.0 / 60.0;
