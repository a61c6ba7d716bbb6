#include "platform/foundation/PlNumber.h"

#include "platform/foundation/PlNumberText.h"
#include "platform/foundation/PlValueImpl.h"

#include <cmath>
#include <limits>

namespace platform {

using namespace detail;

namespace detail {

std::string NumberImpl::description() const {
    switch (type) {
    case PlNumberType::Boolean:
        return i ? "1" : "0";
    case PlNumberType::Real:
        return ShortestDouble(d);
    case PlNumberType::Integer:
        return isUnsigned ? std::to_string(static_cast<std::uint64_t>(i)) : std::to_string(i);
    }
    return "0";
}

namespace {
// -1, 0, 1 by value; 2 when unordered (NaN).
int CompareNumbers(const NumberImpl& a, const NumberImpl& b) {
    const bool ra = a.type == PlNumberType::Real, rb = b.type == PlNumberType::Real;
    if (!ra && !rb) {
        if (a.isUnsigned != b.isUnsigned)
            return a.isUnsigned ? 1 : -1; // only large unsigned values are flagged
        if (a.isUnsigned) {
            const auto ua = static_cast<std::uint64_t>(a.i), ub = static_cast<std::uint64_t>(b.i);
            return ua < ub ? -1 : ua > ub ? 1 : 0;
        }
        return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    }
    auto asDouble = [](const NumberImpl& n) {
        if (n.type == PlNumberType::Real) return n.d;
        return n.isUnsigned ? static_cast<double>(static_cast<std::uint64_t>(n.i)) : static_cast<double>(n.i);
    };
    const double x = asDouble(a), y = asDouble(b);
    if (std::isnan(x) || std::isnan(y)) return 2;
    return x < y ? -1 : x > y ? 1 : 0;
}
} // namespace

bool NumberImpl::isEqual(const PlBase& other) const {
    if (other.kind() != PlKind::Number) return false;
    return CompareNumbers(*this, static_cast<const NumberImpl&>(other)) == 0;
}

std::size_t NumberImpl::hash() const noexcept {
    if (type == PlNumberType::Real) {
        if (std::nearbyint(d) == d && std::fabs(d) < 9.2e18)
            return std::hash<std::int64_t>()(static_cast<std::int64_t>(d));
        return std::hash<double>()(d);
    }
    return std::hash<std::int64_t>()(i);
}

} // namespace detail

namespace {
PlNumber Make(PlNumberType type, std::int64_t i, double d, bool isUnsigned = false) {
    auto n = PlMake<NumberImpl>();
    n->type = type;
    n->i = i;
    n->d = d;
    n->isUnsigned = isUnsigned;
    return PlNumber::cast(PlObject(n));
}
} // namespace

PlNumber PlNumber::cast(const PlObject& o) {
    PlNumber n;
    if (o.isNumber()) n.ref_ = o.ref();
    return n;
}

PlNumber PlNumber::numberWithInteger(std::int64_t v) {
    return Make(PlNumberType::Integer, v, 0);
}

PlNumber PlNumber::numberWithUnsignedInteger(std::uint64_t v) {
    const bool large = v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return Make(PlNumberType::Integer, static_cast<std::int64_t>(v), 0, large);
}

PlNumber PlNumber::numberWithDouble(double v) {
    return Make(PlNumberType::Real, 0, v);
}

PlNumber PlNumber::numberWithBool(bool v) {
    // Two shared instances, as the platform keeps.
    static const PlNumber yes = Make(PlNumberType::Boolean, 1, 0);
    static const PlNumber no = Make(PlNumberType::Boolean, 0, 0);
    return v ? yes : no;
}

PlNumberType PlNumber::numberType() const noexcept {
    auto* n = AsNumber(*this);
    return n ? n->type : PlNumberType::Integer;
}
bool PlNumber::isBoolean() const noexcept {
    return !isNil() && numberType() == PlNumberType::Boolean;
}
bool PlNumber::isInteger() const noexcept {
    return !isNil() && numberType() == PlNumberType::Integer;
}
bool PlNumber::isReal() const noexcept {
    return !isNil() && numberType() == PlNumberType::Real;
}

PlComparisonResult PlNumber::compare(const PlNumber& other) const {
    auto* a = AsNumber(*this);
    auto* b = AsNumber(other);
    if (!a || !b)
        return a   ? PlComparisonResult::Descending
               : b ? PlComparisonResult::Ascending
                   : PlComparisonResult::Same;
    const int c = CompareNumbers(*a, *b);
    return c < 0    ? PlComparisonResult::Ascending
           : c == 1 ? PlComparisonResult::Descending
                    : PlComparisonResult::Same;
}

} // namespace platform
