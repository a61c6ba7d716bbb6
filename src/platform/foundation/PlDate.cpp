#include "platform/foundation/PlDate.h"

#include "platform/foundation/PlValueImpl.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

namespace platform {

using namespace detail;

namespace {

std::mutex& ClockMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<std::function<double()>>& TestClock() {
    static std::shared_ptr<std::function<double()>> c;
    return c;
}

double NowSince1970() {
    std::shared_ptr<std::function<double()>> c;
    {
        std::lock_guard lock(ClockMutex());
        c = TestClock();
    }
    if (c) return (*c)();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

} // namespace

namespace detail {

std::string DateImpl::description() const {
    // "2001-01-01 00:00:00 +0000", always in UTC.
    const double t = std::floor(seconds + kPlTimeIntervalSince1970);
    if (!std::isfinite(t) || std::fabs(t) > 1e15) return "(invalid date)";
    const auto secs = static_cast<std::int64_t>(t);
    std::int64_t days = secs / 86400, rem = secs % 86400;
    if (rem < 0) rem += 86400, --days;
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d +0000", static_cast<long long>(y), m, d,
                  static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60), static_cast<int>(rem % 60));
    return buf;
}

bool DateImpl::isEqual(const PlBase& other) const {
    return other.kind() == PlKind::Date && static_cast<const DateImpl&>(other).seconds == seconds;
}

} // namespace detail

PlDate PlDate::cast(const PlObject& o) {
    PlDate d;
    if (o.isDate()) d.ref_ = o.ref();
    return d;
}

PlDate PlDate::dateWithTimeIntervalSinceReferenceDate(double seconds) {
    PlDate d;
    d.ref_ = PlMake<DateImpl>(seconds);
    return d;
}

PlDate PlDate::date() {
    return dateWithTimeIntervalSinceReferenceDate(timeIntervalSinceReferenceDateNow());
}
PlDate PlDate::dateWithTimeIntervalSince1970(double s) {
    return dateWithTimeIntervalSinceReferenceDate(s - kPlTimeIntervalSince1970);
}
PlDate PlDate::dateWithTimeIntervalSinceNow(double s) {
    return dateWithTimeIntervalSinceReferenceDate(timeIntervalSinceReferenceDateNow() + s);
}
// The platform's far dates: the years 1 and 4001.
PlDate PlDate::distantPast() {
    return dateWithTimeIntervalSinceReferenceDate(-63114076800.0);
}
PlDate PlDate::distantFuture() {
    return dateWithTimeIntervalSinceReferenceDate(63113904000.0);
}

double PlDate::timeIntervalSinceReferenceDateNow() {
    return NowSince1970() - kPlTimeIntervalSince1970;
}

void PlDate::setClockForTesting(std::function<double()> secondsSince1970) {
    auto c =
        secondsSince1970 ? std::make_shared<std::function<double()>>(std::move(secondsSince1970)) : nullptr;
    std::lock_guard lock(ClockMutex());
    TestClock() = std::move(c);
}

double PlDate::timeIntervalSinceReferenceDate() const noexcept {
    auto* d = AsDate(*this);
    return d ? d->seconds : 0;
}
double PlDate::timeIntervalSince1970() const noexcept {
    return isNil() ? 0 : timeIntervalSinceReferenceDate() + kPlTimeIntervalSince1970;
}
double PlDate::timeIntervalSinceNow() const {
    return isNil() ? 0 : timeIntervalSinceReferenceDate() - timeIntervalSinceReferenceDateNow();
}
double PlDate::timeIntervalSinceDate(const PlDate& other) const noexcept {
    if (isNil()) return 0;
    return timeIntervalSinceReferenceDate() - other.timeIntervalSinceReferenceDate();
}
PlDate PlDate::dateByAddingTimeInterval(double seconds) const {
    if (isNil()) return PlDate();
    return dateWithTimeIntervalSinceReferenceDate(timeIntervalSinceReferenceDate() + seconds);
}
PlComparisonResult PlDate::compare(const PlDate& other) const noexcept {
    const double a = timeIntervalSinceReferenceDate(), b = other.timeIntervalSinceReferenceDate();
    return a < b   ? PlComparisonResult::Ascending
           : a > b ? PlComparisonResult::Descending
                   : PlComparisonResult::Same;
}
PlDate PlDate::earlierDate(const PlDate& other) const {
    if (isNil()) return other;
    if (other.isNil()) return *this;
    return compare(other) == PlComparisonResult::Descending ? other : *this;
}
PlDate PlDate::laterDate(const PlDate& other) const {
    if (isNil()) return other;
    if (other.isNil()) return *this;
    return compare(other) == PlComparisonResult::Ascending ? other : *this;
}

} // namespace platform
