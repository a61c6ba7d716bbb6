#pragma once
// Internal: how the platform reads numbers out of text and prints them.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::detail {

// intValue/integerValue of text: leading white space, optional sign, decimal
// digits; saturated at the type's limits; 0 without digits.
std::int64_t TextIntegerValue(std::string_view s) noexcept;
int TextIntValue(std::string_view s) noexcept;
// doubleValue of text: leading white space, then the longest decimal number
// (with fraction and exponent); 0 without one.
double TextDoubleValue(std::string_view s) noexcept;
// boolValue of text: true when, after white space, a sign and leading zeros,
// the text starts with Y, y, T, t or a digit 1 to 9.
bool TextBoolValue(std::string_view s) noexcept;
// The shortest text that reads back as the same double ("0.1", "2", "1000000", "1e+20").
std::string ShortestDouble(double d);
// A double as a clamped integer (NaN is 0).
std::int64_t DoubleToInt64(double d) noexcept;

} // namespace platform::detail
