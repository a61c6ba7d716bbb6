#include "platform/foundation/PlFormat.h"

#include "platform/foundation/PlNumberText.h"
#include "platform/foundation/PlObject.h"
#include "platform/foundation/PlUnicode.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace platform {
namespace {

// A width or precision larger than this is a mistake, not a layout.
constexpr int kMaxField = 4096;

struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    std::string length; // hh h l ll q L z j t
    char conv = 0;
    int position = -1; // n$ (0-based)
};

PlObject ObjectOf(const PlBase* p) {
    return PlObject(const_cast<PlBase*>(p));
}

std::int64_t AsInt(const PlFormatArg& a) {
    switch (a.type) {
    case PlFormatArg::Type::Int:
        return a.i;
    case PlFormatArg::Type::UInt:
        return static_cast<std::int64_t>(a.u);
    case PlFormatArg::Type::Double:
        return detail::DoubleToInt64(a.d);
    case PlFormatArg::Type::Text:
        return detail::TextIntegerValue(a.text);
    case PlFormatArg::Type::Object:
        return a.object ? ObjectOf(a.object).integerValue() : 0;
    case PlFormatArg::Type::Pointer:
        return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(a.pointer));
    }
    return 0;
}

double AsDouble(const PlFormatArg& a) {
    switch (a.type) {
    case PlFormatArg::Type::Int:
        return static_cast<double>(a.i);
    case PlFormatArg::Type::UInt:
        return static_cast<double>(a.u);
    case PlFormatArg::Type::Double:
        return a.d;
    case PlFormatArg::Type::Text:
        return detail::TextDoubleValue(a.text);
    case PlFormatArg::Type::Object:
        return a.object ? ObjectOf(a.object).doubleValue() : 0;
    case PlFormatArg::Type::Pointer:
        return 0;
    }
    return 0;
}

std::string AsText(const PlFormatArg& a) {
    switch (a.type) {
    case PlFormatArg::Type::Int:
        return std::to_string(a.i);
    case PlFormatArg::Type::UInt:
        return std::to_string(a.u);
    case PlFormatArg::Type::Double:
        return detail::ShortestDouble(a.d);
    case PlFormatArg::Type::Text:
        return a.textIsNull ? std::string("(null)") : detail::SanitizeUtf8(a.text);
    case PlFormatArg::Type::Object:
        return a.object ? ObjectOf(a.object).description().str() : std::string("(null)");
    case PlFormatArg::Type::Pointer: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", a.pointer);
        return buf;
    }
    }
    return std::string();
}

// Bits an unsigned conversion of this argument shows.
int UnsignedBits(const PlFormatArg& a, const std::string& length) {
    if (length == "hh") return 8;
    if (length == "h") return 16;
    if (!length.empty()) return 64;
    return a.type == PlFormatArg::Type::Int || a.type == PlFormatArg::Type::UInt ? a.bits : 64;
}

std::string Printf(const std::string& spec, auto value) {
    char small[128];
    const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

std::string NumericSpec(const Spec& s, const char* length, char conv) {
    std::string out = "%" + s.flags;
    if (s.width >= 0) out += std::to_string(s.width);
    if (s.precision >= 0) out.append(".").append(std::to_string(s.precision));
    out += length;
    out.push_back(conv);
    return out;
}

// Text padded and cut by code points, as the platform pads by characters.
std::string PadText(std::string text, const Spec& s) {
    if (s.precision >= 0) {
        std::size_t i = 0, count = 0;
        while (i < text.size() && count < static_cast<std::size_t>(s.precision)) {
            detail::NextCodePoint(text, i);
            ++count;
        }
        text.resize(i);
    }
    if (s.width > 0) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < text.size(); ++count) detail::NextCodePoint(text, i);
        if (count < static_cast<std::size_t>(s.width)) {
            const std::string pad(static_cast<std::size_t>(s.width) - count, ' ');
            text = s.flags.find('-') != std::string::npos ? text + pad : pad + text;
        }
    }
    return text;
}

} // namespace

std::string PlFormatV(std::string_view format, const PlFormatArg* args, std::size_t count) {
    std::string out;
    out.reserve(format.size() + 16);
    std::size_t next = 0;
    auto take = [&](int position) -> const PlFormatArg* {
        const std::size_t index = position >= 0 ? static_cast<std::size_t>(position) : next++;
        return index < count ? &args[index] : nullptr;
    };
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        const std::size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        Spec s;
        // Position "n$".
        std::size_t j = i;
        int num = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && num < 1000)
            num = num * 10 + (format[j++] - '0');
        if (j > i && j < format.size() && format[j] == '$' && num > 0) {
            s.position = num - 1;
            i = j + 1;
        }
        while (i < format.size() && std::string_view("-+ #0'").find(format[i]) != std::string_view::npos)
            s.flags.push_back(format[i++]);
        s.flags.erase(std::remove(s.flags.begin(), s.flags.end(), '\''), s.flags.end());
        auto readNumber = [&](int& field) {
            if (i < format.size() && format[i] == '*') {
                ++i;
                const PlFormatArg* a = take(-1);
                const std::int64_t v = a ? AsInt(*a) : 0;
                if (v < 0 && &field == &s.width) {
                    s.flags.push_back('-');
                    field = static_cast<int>(std::min<std::int64_t>(-v, kMaxField));
                } else {
                    field = v < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(v, kMaxField));
                }
                return;
            }
            int v = 0;
            bool any = false;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
                v = std::min(v * 10 + (format[i++] - '0'), kMaxField);
                any = true;
            }
            if (any) field = v;
        };
        readNumber(s.width);
        if (i < format.size() && format[i] == '.') {
            ++i;
            s.precision = 0;
            readNumber(s.precision);
        }
        while (i < format.size() && std::string_view("hlqLzjt").find(format[i]) != std::string_view::npos)
            s.length.push_back(format[i++]);
        if (i >= format.size()) {
            out.append(format.substr(start)); // a lone '%' at the end stays as written
            break;
        }
        s.conv = format[i++];
        switch (s.conv) {
        case 'd':
        case 'i': {
            const PlFormatArg* a = take(s.position);
            if (!a) break;
            std::int64_t v = AsInt(*a);
            if (s.length == "hh")
                v = static_cast<signed char>(v);
            else if (s.length == "h")
                v = static_cast<short>(v);
            out += Printf(NumericSpec(s, "ll", 'd'), static_cast<long long>(v));
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            const PlFormatArg* a = take(s.position);
            if (!a) break;
            std::uint64_t v = static_cast<std::uint64_t>(AsInt(*a));
            if (a->type == PlFormatArg::Type::UInt) v = a->u;
            const int bits = UnsignedBits(*a, s.length);
            if (bits < 64) v &= (std::uint64_t(1) << bits) - 1;
            out += Printf(NumericSpec(s, "ll", s.conv), static_cast<unsigned long long>(v));
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            const PlFormatArg* a = take(s.position);
            if (!a) break;
            out += Printf(NumericSpec(s, "", s.conv), AsDouble(*a));
            break;
        }
        case 'c':
        case 'C': {
            const PlFormatArg* a = take(s.position);
            if (!a) break;
            std::int64_t v = AsInt(*a);
            // A plain char is a byte; values above ASCII are read as Latin-1 code points.
            if (s.conv == 'c') v &= 0xFF;
            std::string ch;
            if (v != 0) detail::AppendUtf8(ch, static_cast<char32_t>(v));
            out += PadText(ch, Spec{s.flags, s.width, -1, {}, 0, -1});
            break;
        }
        case 's':
        case '@': {
            const PlFormatArg* a = take(s.position);
            if (!a) break;
            out += PadText(AsText(*a), s);
            break;
        }
        case 'p': {
            const PlFormatArg* a = take(s.position);
            if (!a) break;
            const void* p =
                a->type == PlFormatArg::Type::Object ? static_cast<const void*>(a->object) : a->pointer;
            out += Printf(NumericSpec(s, "", 'p'), p);
            break;
        }
        case 'n':
            // Writing through an argument is never honoured.
            take(s.position);
            break;
        default:
            out.append(format.substr(start, i - start));
            break;
        }
    }
    return out;
}

} // namespace platform
