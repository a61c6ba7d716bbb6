#pragma once
// PlDate: an immutable point in time, seconds since the platform's reference
// date (2001-01-01 00:00:00 UTC), as the binary property lists store it.

#include "platform/foundation/PlObject.h"

#include <functional>

namespace platform {

enum class PlComparisonResult : int;

// Seconds from 1970-01-01 to the reference date.
inline constexpr double kPlTimeIntervalSince1970 = 978307200.0;

class PlDate : public PlObject {
public:
    PlDate() noexcept = default;
    PlDate(std::nullptr_t) noexcept {}

    static PlDate cast(const PlObject& o);

    static PlDate date(); // now
    static PlDate dateWithTimeIntervalSinceReferenceDate(double seconds);
    static PlDate dateWithTimeIntervalSince1970(double seconds);
    static PlDate dateWithTimeIntervalSinceNow(double seconds);
    static PlDate distantPast();
    static PlDate distantFuture();
    // Now, in seconds since the reference date.
    static double timeIntervalSinceReferenceDateNow();
    // Replaces the wall clock (seconds since 1970) for tests; an empty function restores it.
    static void setClockForTesting(std::function<double()> secondsSince1970);

    double timeIntervalSinceReferenceDate() const noexcept; // 0 for nil
    double timeIntervalSince1970() const noexcept;
    double timeIntervalSinceNow() const;
    double timeIntervalSinceDate(const PlDate& other) const noexcept;
    PlDate dateByAddingTimeInterval(double seconds) const;
    PlComparisonResult compare(const PlDate& other) const noexcept;
    PlDate earlierDate(const PlDate& other) const;
    PlDate laterDate(const PlDate& other) const;
    bool isEqualToDate(const PlDate& other) const { return isEqual(other); }
};

} // namespace platform
