#pragma once

namespace platform {

// Seconds from 1 January 1970 UTC, and from 1 January 1904 UTC, to the
// reference date of absolute time, 1 January 2001 UTC.
inline constexpr double kAbsoluteTimeIntervalSince1970 = 978307200.0;
inline constexpr double kAbsoluteTimeIntervalSince1904 = 3061152000.0;

// The wall-clock time as seconds since 1 January 2001 UTC, with fractions.
double AbsoluteTimeGetCurrent();

} // namespace platform
