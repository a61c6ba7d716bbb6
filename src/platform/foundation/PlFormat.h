#pragma once
// printf-style formatting with the platform's "%@" (an object's description),
// driven by the C++ types of the arguments rather than by trust in the format
// text: a mismatched conversion is converted, a missing argument prints
// nothing, and "%n" is ignored. Used by PlString::stringWithFormat and friends.

#include "platform/foundation/PlBase.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

class PlObject;

struct PlFormatArg {
    enum class Type : std::uint8_t { Int, UInt, Double, Text, Object, Pointer };
    Type type = Type::Int;
    std::uint8_t bits = 32; // size of an integer argument after C's promotions
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    std::string_view text;
    bool textIsNull = false;
    const PlBase* object = nullptr; // Object: may be null (nil)
    const void* pointer = nullptr;
};

namespace detail {
const PlBase* FormatObjectOf(const PlObject& o) noexcept;
}

template <class A>
PlFormatArg PlMakeFormatArg(const A& a) {
    PlFormatArg f;
    using T = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<T, bool>) {
        f.type = PlFormatArg::Type::Int;
        f.i = a ? 1 : 0;
    } else if constexpr (std::is_enum_v<T>) {
        return PlMakeFormatArg(static_cast<std::underlying_type_t<T>>(a));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        f.type = PlFormatArg::Type::Int;
        f.i = a;
        f.bits = sizeof(T) > 4 ? 64 : 32;
    } else if constexpr (std::is_integral_v<T>) {
        f.type = PlFormatArg::Type::UInt;
        f.u = a;
        f.bits = sizeof(T) > 4 ? 64 : 32;
    } else if constexpr (std::is_floating_point_v<T>) {
        f.type = PlFormatArg::Type::Double;
        f.d = static_cast<double>(a);
    } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        f.type = PlFormatArg::Type::Text;
        f.textIsNull = (a == nullptr);
        if (a) f.text = a;
    } else if constexpr (std::is_array_v<T> &&
                         std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>) {
        f.type = PlFormatArg::Type::Text;
        f.text = std::string_view(a);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        f.type = PlFormatArg::Type::Text;
        f.text = std::string_view(a);
    } else if constexpr (std::is_base_of_v<PlObject, T>) {
        f.type = PlFormatArg::Type::Object;
        f.object = detail::FormatObjectOf(a);
    } else if constexpr (requires { a.get(); } && std::is_convertible_v<decltype(a.get()), const PlBase*>) {
        f.type = PlFormatArg::Type::Object; // PlRef<T>
        f.object = a.get();
    } else if constexpr (std::is_pointer_v<T>) {
        f.type = PlFormatArg::Type::Pointer;
        f.pointer = static_cast<const void*>(a);
    } else if constexpr (std::is_null_pointer_v<T>) {
        f.type = PlFormatArg::Type::Object; // nil
    } else {
        static_assert(sizeof(T) == 0, "unsupported argument type for a format");
    }
    return f;
}

// Formats `format` with the given arguments (UTF-8 in, UTF-8 out).
std::string PlFormatV(std::string_view format, const PlFormatArg* args, std::size_t count);

template <class... A>
std::string PlFormat(std::string_view format, const A&... args) {
    std::array<PlFormatArg, sizeof...(A)> a{PlMakeFormatArg(args)...};
    return PlFormatV(format, a.data(), a.size());
}

} // namespace platform
