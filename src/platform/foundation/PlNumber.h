#pragma once
// PlNumber: an immutable number that keeps its kind. An integer, a real and a
// boolean are told apart (and written to files as such); they still compare
// equal by value, as the platform's numbers do (1, 1.0 and true are equal).

#include "platform/foundation/PlObject.h"

#include <concepts>
#include <cstdint>
#include <type_traits>

namespace platform {

enum class PlNumberType : std::uint8_t { Integer, Real, Boolean };
enum class PlComparisonResult : int;

class PlNumber : public PlObject {
public:
    PlNumber() noexcept = default;
    PlNumber(std::nullptr_t) noexcept {}

    static PlNumber cast(const PlObject& o);

    static PlNumber numberWithInt(int v) { return numberWithInteger(v); }
    static PlNumber numberWithInteger(std::int64_t v);
    static PlNumber numberWithLongLong(long long v) { return numberWithInteger(v); }
    static PlNumber numberWithUnsignedInt(unsigned int v) { return numberWithInteger(v); }
    // Values above the signed 64-bit range are kept and answered by unsignedIntegerValue.
    static PlNumber numberWithUnsignedInteger(std::uint64_t v);
    static PlNumber numberWithDouble(double v);
    static PlNumber numberWithFloat(float v) { return numberWithDouble(v); }
    static PlNumber numberWithBool(bool v);
    // The kind follows the C++ type: bool a boolean, integers an integer, floating types a real.
    template <class T>
    requires std::is_arithmetic_v<T>
    static PlNumber of(T v) {
        if constexpr (std::is_same_v<T, bool>)
            return numberWithBool(v);
        else if constexpr (std::is_floating_point_v<T>)
            return numberWithDouble(static_cast<double>(v));
        else if constexpr (std::is_unsigned_v<T>)
            return numberWithUnsignedInteger(static_cast<std::uint64_t>(v));
        else
            return numberWithInteger(static_cast<std::int64_t>(v));
    }

    PlNumberType numberType() const noexcept;
    bool isBoolean() const noexcept;
    bool isInteger() const noexcept;
    bool isReal() const noexcept;

    bool isEqualToNumber(const PlNumber& other) const { return isEqual(other); }
    PlComparisonResult compare(const PlNumber& other) const;
};

} // namespace platform
