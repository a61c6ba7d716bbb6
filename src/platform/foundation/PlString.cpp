#include "platform/foundation/PlString.h"

#include "platform/foundation/PlFileIO.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/foundation/PlUnicode.h"
#include "platform/foundation/PlValueImpl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

using namespace detail;

namespace detail {

bool StringImpl::isEqual(const PlBase& other) const {
    return other.kind() == PlKind::String && static_cast<const StringImpl&>(other).text == text;
}

PlString MakeString(std::string utf8, bool isMutable) {
    return PlString::cast(PlObject(PlMake<StringImpl>(std::move(utf8), isMutable)));
}

} // namespace detail

namespace {

const std::string& Text(const PlObject& s) {
    static const std::string empty;
    auto* impl = AsString(s);
    return impl ? impl->text : empty;
}

StringImpl* Editable(const PlString& s, const char* op) {
    auto* impl = AsString(s);
    if (!impl || !CheckMutable(impl->isMutable, "string", op)) return nullptr;
    return impl;
}

// Byte offset of a UTF-16 index, clamped to the end; an index inside a
// surrogate pair moves past the pair so characters are never split.
std::size_t ByteOffset(std::string_view s, std::size_t unit) {
    std::size_t units = 0, i = 0;
    while (i < s.size() && units < unit) {
        const char32_t c = NextCodePoint(s, i);
        units += c >= 0x10000 ? 2 : 1;
    }
    return i;
}

std::size_t UnitIndex(std::string_view s, std::size_t byteOffset) {
    return Utf16Length(s.substr(0, byteOffset));
}

PlRange UnitRange(std::string_view s, std::size_t byteBegin, std::size_t byteEnd) {
    const std::size_t loc = UnitIndex(s, byteBegin);
    return {loc, Utf16Length(s.substr(byteBegin, byteEnd - byteBegin))};
}

std::u32string CodePoints(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out.push_back(NextCodePoint(s, i));
    return out;
}

std::string FromCodePoints(const std::u32string& cps) {
    std::string out;
    out.reserve(cps.size());
    for (char32_t c : cps) AppendUtf8(out, c);
    return out;
}

// Folded copy of the text for case-insensitive search, with the original byte
// offset of every folded byte (plus one for the end).
struct Folded {
    std::string text;
    std::vector<std::size_t> origin;
};

Folded Fold(std::string_view s) {
    Folded f;
    f.text.reserve(s.size());
    f.origin.reserve(s.size() + 1);
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t start = i;
        const char32_t c = ToLower(NextCodePoint(s, i));
        const std::size_t before = f.text.size();
        AppendUtf8(f.text, c);
        for (std::size_t k = before; k < f.text.size(); ++k) f.origin.push_back(start);
    }
    f.origin.push_back(s.size());
    return f;
}

std::string FoldText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) AppendUtf8(out, ToLower(NextCodePoint(s, i)));
    return out;
}

// Byte range of needle in hay per the options, or npos.
std::pair<std::size_t, std::size_t> FindBytes(std::string_view hay, std::string_view needle,
                                              unsigned options) {
    constexpr auto npos = std::string_view::npos;
    if (needle.empty()) return {npos, 0};
    const bool backwards = options & kPlBackwardsSearch;
    const bool anchored = options & kPlAnchoredSearch;
    if (options & kPlCaseInsensitiveSearch) {
        const Folded h = Fold(hay);
        const std::string n = FoldText(needle);
        std::size_t at;
        if (anchored)
            at = backwards ? (h.text.size() >= n.size() &&
                                      h.text.compare(h.text.size() - n.size(), n.size(), n) == 0
                                  ? h.text.size() - n.size()
                                  : npos)
                           : (h.text.compare(0, n.size(), n) == 0 ? 0 : npos);
        else
            at = backwards ? h.text.rfind(n) : h.text.find(n);
        if (at == npos) return {npos, 0};
        return {h.origin[at], h.origin[at + n.size()]};
    }
    std::size_t at;
    if (anchored)
        at = backwards ? (hay.size() >= needle.size() && hay.substr(hay.size() - needle.size()) == needle
                              ? hay.size() - needle.size()
                              : npos)
                       : (hay.substr(0, needle.size()) == needle ? 0 : npos);
    else
        at = backwards ? hay.rfind(needle) : hay.find(needle);
    if (at == npos) return {npos, 0};
    return {at, at + needle.size()};
}

bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

int CompareCodePoints(std::string_view a, std::string_view b, unsigned options) {
    const bool ci = options & kPlCaseInsensitiveSearch;
    const bool numeric = options & kPlNumericSearch;
    if (!ci && !numeric) {
        const int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    std::u32string x = CodePoints(a), y = CodePoints(b);
    if (ci) {
        for (auto& c : x) c = ToLower(c);
        for (auto& c : y) c = ToLower(c);
    }
    std::size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if (numeric && IsDigit(x[i]) && IsDigit(y[j])) {
            std::size_t ie = i, je = j;
            while (ie < x.size() && IsDigit(x[ie])) ++ie;
            while (je < y.size() && IsDigit(y[je])) ++je;
            std::size_t is = i, js = j;
            while (is + 1 < ie && x[is] == '0') ++is;
            while (js + 1 < je && y[js] == '0') ++js;
            if (ie - is != je - js) return ie - is < je - js ? -1 : 1;
            for (; is < ie; ++is, ++js)
                if (x[is] != y[js]) return x[is] < y[js] ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        if (x[i] != y[j]) return x[i] < y[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < x.size()) return 1;
    if (j < y.size()) return -1;
    return 0;
}

bool IsWordSeparator(char32_t c) {
    return PlCharacterSet::whitespaceAndNewlineCharacterSet().characterIsMember(c);
}

std::string HomeFolder() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string StripTrailingSlashes(std::string_view p) {
    std::string s(p);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Byte offset where the extension's dot is in the last component, or npos.
std::size_t ExtensionDot(const std::string& s) {
    const auto slash = s.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = s.rfind('.');
    if (dot == std::string::npos || dot <= start || dot + 1 >= s.size()) return std::string::npos;
    return dot;
}

PlArray ArrayOfStrings(const std::vector<std::string>& parts) {
    std::vector<PlObject> v;
    v.reserve(parts.size());
    for (const auto& p : parts) v.emplace_back(PlString(p));
    return MakeArray(std::move(v), false);
}

const char* EncodingName(PlStringEncoding e) {
    switch (e) {
    case PlStringEncoding::UTF8:
        return "UTF-8";
    case PlStringEncoding::ASCII:
        return "ASCII";
    case PlStringEncoding::MacRoman:
        return "Mac Roman";
    case PlStringEncoding::ISOLatin1:
        return "ISO Latin 1";
    case PlStringEncoding::UTF16:
        return "UTF-16";
    case PlStringEncoding::UTF16BigEndian:
        return "UTF-16BE";
    case PlStringEncoding::UTF16LittleEndian:
        return "UTF-16LE";
    }
    return "?";
}

} // namespace

bool PlDecodeText(const void* bytes, std::size_t length, PlStringEncoding encoding, std::string& utf8) {
    utf8.clear();
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    if (!p && length) return false;
    switch (encoding) {
    case PlStringEncoding::UTF8: {
        std::string_view s(reinterpret_cast<const char*>(p), length);
        if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
        if (!IsValidUtf8(s)) return false;
        utf8.assign(s);
        return true;
    }
    case PlStringEncoding::ASCII:
        for (std::size_t i = 0; i < length; ++i)
            if (p[i] >= 0x80) return false;
        utf8.assign(reinterpret_cast<const char*>(p), length);
        return true;
    case PlStringEncoding::MacRoman:
        for (std::size_t i = 0; i < length; ++i) AppendUtf8(utf8, MacRomanToUnicode(p[i]));
        return true;
    case PlStringEncoding::ISOLatin1:
        for (std::size_t i = 0; i < length; ++i) AppendUtf8(utf8, p[i]);
        return true;
    case PlStringEncoding::UTF16:
    case PlStringEncoding::UTF16BigEndian:
    case PlStringEncoding::UTF16LittleEndian: {
        if (length % 2) return false;
        bool big = encoding != PlStringEncoding::UTF16LittleEndian;
        std::size_t i = 0;
        if (length >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
            if (encoding == PlStringEncoding::UTF16) big = p[0] == 0xFE;
            if ((p[0] == 0xFE) == big) i = 2;
        }
        std::u16string units;
        units.reserve(length / 2);
        for (; i + 1 < length; i += 2)
            units.push_back(static_cast<char16_t>(big ? (p[i] << 8) | p[i + 1] : (p[i + 1] << 8) | p[i]));
        for (std::size_t k = 0; k < units.size(); ++k) {
            const char16_t u = units[k];
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (k + 1 >= units.size() || units[k + 1] < 0xDC00 || units[k + 1] > 0xDFFF) return false;
                ++k;
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
                return false;
            }
        }
        utf8 = Utf16ToUtf8(units);
        return true;
    }
    }
    return false;
}

bool PlEncodeText(std::string_view utf8, PlStringEncoding encoding, bool allowLossy, std::string& out) {
    out.clear();
    switch (encoding) {
    case PlStringEncoding::UTF8:
        out.assign(utf8);
        return true;
    case PlStringEncoding::ASCII:
    case PlStringEncoding::MacRoman:
    case PlStringEncoding::ISOLatin1:
        for (std::size_t i = 0; i < utf8.size();) {
            const char32_t c = NextCodePoint(utf8, i);
            std::uint8_t b = 0;
            bool ok;
            if (encoding == PlStringEncoding::ASCII) {
                ok = c < 0x80;
                b = static_cast<std::uint8_t>(c);
            } else if (encoding == PlStringEncoding::ISOLatin1) {
                ok = c < 0x100;
                b = static_cast<std::uint8_t>(c);
            } else {
                b = UnicodeToMacRoman(c);
                ok = b != 0 || c == 0;
            }
            if (!ok) {
                if (!allowLossy) return false;
                b = '?';
            }
            out.push_back(static_cast<char>(b));
        }
        return true;
    case PlStringEncoding::UTF16:
    case PlStringEncoding::UTF16BigEndian:
    case PlStringEncoding::UTF16LittleEndian: {
        const bool big = encoding != PlStringEncoding::UTF16LittleEndian;
        if (encoding == PlStringEncoding::UTF16) out += "\xFE\xFF";
        for (char16_t u : Utf8ToUtf16(utf8)) {
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            out.push_back(big ? hi : lo);
            out.push_back(big ? lo : hi);
        }
        return true;
    }
    }
    return false;
}

PlString::PlString(const char* utf8) {
    if (utf8) ref_ = PlMake<StringImpl>(SanitizeUtf8(utf8), false);
}
PlString::PlString(std::string_view utf8) {
    ref_ = PlMake<StringImpl>(SanitizeUtf8(utf8), false);
}
PlString::PlString(const std::string& utf8) {
    ref_ = PlMake<StringImpl>(SanitizeUtf8(utf8), false);
}

PlString PlString::cast(const PlObject& o) {
    PlString s;
    if (o.isString()) s.ref_ = o.ref();
    return s;
}

PlString PlString::string() {
    static const PlString empty = MakeString(std::string(), false);
    return empty;
}
PlString PlString::mutableString() {
    return MakeString(std::string(), true);
}
PlString PlString::stringWithString(PlTextRef utf8) {
    return MakeString(SanitizeUtf8(utf8.view()), false);
}
PlString PlString::mutableStringWithString(PlTextRef utf8) {
    return MakeString(SanitizeUtf8(utf8.view()), true);
}

PlString PlString::stringWithUTF8String(const char* utf8) {
    if (!utf8 || !IsValidUtf8(utf8)) return PlString();
    return MakeString(utf8, false);
}

PlString PlString::stringWithBytes(const void* bytes, std::size_t length, PlStringEncoding encoding) {
    std::string text;
    if (!PlDecodeText(bytes, length, encoding, text)) return PlString();
    return MakeString(std::move(text), false);
}

PlString PlString::stringWithData(const PlData& data, PlStringEncoding encoding) {
    if (data.isNil()) return PlString();
    return stringWithBytes(data.bytes(), data.length(), encoding);
}

PlString PlString::stringWithCharacters(const char16_t* units, std::size_t count) {
    if (!units && count) return PlString();
    return MakeString(Utf16ToUtf8(std::u16string_view(units, count)), false);
}

PlString PlString::stringWithCString(const char* text, PlStringEncoding encoding) {
    if (!text) return PlString();
    return stringWithBytes(text, std::strlen(text), encoding);
}

PlString PlString::stringWithContentsOfFile(PlTextRef path, PlStringEncoding encoding, std::string* error) {
    std::string bytes;
    if (!PlReadFile(path.view(), std::size_t(64) << 20, bytes, error)) return PlString();
    PlString s = stringWithBytes(bytes.data(), bytes.size(), encoding);
    if (s.isNil() && error)
        *error = "the text of " + std::string(path.view()) + " is not valid " + EncodingName(encoding);
    return s;
}

const std::string& PlString::str() const noexcept {
    return Text(*this);
}

std::size_t PlString::length() const {
    return Utf16Length(str());
}

char16_t PlString::characterAtIndex(std::size_t index) const {
    const std::string& s = str();
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = NextCodePoint(s, i);
        if (c < 0x10000) {
            if (units == index) return static_cast<char16_t>(c);
            ++units;
        } else {
            const char32_t v = c - 0x10000;
            if (units == index) return static_cast<char16_t>(0xD800 + (v >> 10));
            if (units + 1 == index) return static_cast<char16_t>(0xDC00 + (v & 0x3FF));
            units += 2;
        }
    }
    return 0;
}

std::u16string PlString::utf16() const {
    return Utf8ToUtf16(str());
}

std::size_t PlString::lengthOfBytesUsingEncoding(PlStringEncoding encoding) const {
    std::string out;
    return PlEncodeText(str(), encoding, false, out) ? out.size() : 0;
}

PlData PlString::dataUsingEncoding(PlStringEncoding encoding, bool allowLossy) const {
    if (isNil()) return PlData();
    std::string out;
    if (!PlEncodeText(str(), encoding, allowLossy, out)) return PlData();
    return PlData::dataWithBytes(out.data(), out.size());
}

bool PlString::canBeConvertedToEncoding(PlStringEncoding encoding) const {
    std::string out;
    return PlEncodeText(str(), encoding, false, out);
}

std::string PlString::cStringUsingEncoding(PlStringEncoding encoding) const {
    std::string out;
    if (!PlEncodeText(str(), encoding, false, out)) return std::string();
    return out;
}

bool PlString::getCString(char* buffer, std::size_t capacity, PlStringEncoding encoding) const {
    if (!buffer || capacity == 0) return false;
    buffer[0] = '\0';
    std::string out;
    if (isNil() || !PlEncodeText(str(), encoding, false, out) || out.size() + 1 > capacity) return false;
    std::memcpy(buffer, out.data(), out.size());
    buffer[out.size()] = '\0';
    return true;
}

bool PlString::isEqualToString(const PlString& other) const {
    if (isNil() || other.isNil()) return false;
    return str() == other.str();
}

PlComparisonResult PlString::compare(const PlString& other, unsigned options) const {
    const int c = CompareCodePoints(str(), other.str(), options);
    return c < 0   ? PlComparisonResult::Ascending
           : c > 0 ? PlComparisonResult::Descending
                   : PlComparisonResult::Same;
}

bool PlString::hasPrefix(PlTextRef prefix) const {
    return !prefix.view().empty() && std::string_view(str()).substr(0, prefix.view().size()) == prefix.view();
}

bool PlString::hasSuffix(PlTextRef suffix) const {
    const std::string_view s = str(), x = suffix.view();
    return !x.empty() && s.size() >= x.size() && s.substr(s.size() - x.size()) == x;
}

bool PlString::containsString(PlTextRef other) const {
    return rangeOfString(other).found();
}

bool PlString::localizedCaseInsensitiveContainsString(PlTextRef other) const {
    return rangeOfString(other, kPlCaseInsensitiveSearch).found();
}

PlRange PlString::rangeOfString(PlTextRef needle, unsigned options) const {
    const std::string& s = str();
    const auto [b, e] = FindBytes(s, needle.view(), options);
    if (b == std::string_view::npos) return {kPlNotFound, 0};
    return UnitRange(s, b, e);
}

PlRange PlString::rangeOfString(PlTextRef needle, unsigned options, PlRange searchRange) const {
    const std::string& s = str();
    const std::size_t from = ByteOffset(s, searchRange.location);
    const std::size_t to = from + ByteOffset(std::string_view(s).substr(from), searchRange.length);
    const auto [b, e] = FindBytes(std::string_view(s).substr(from, to - from), needle.view(), options);
    if (b == std::string_view::npos) return {kPlNotFound, 0};
    return UnitRange(s, from + b, from + e);
}

PlRange PlString::rangeOfCharacterFromSet(const PlCharacterSet& set, unsigned options) const {
    const std::string& s = str();
    std::size_t foundBegin = std::string::npos, foundEnd = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t start = i;
        const char32_t c = NextCodePoint(s, i);
        if (set.characterIsMember(c)) {
            foundBegin = start;
            foundEnd = i;
            if (!(options & kPlBackwardsSearch)) break;
        }
    }
    if (foundBegin == std::string::npos) return {kPlNotFound, 0};
    return UnitRange(s, foundBegin, foundEnd);
}

PlString PlString::substringFromIndex(std::size_t index) const {
    if (isNil()) return PlString();
    const std::string& s = str();
    return MakeString(s.substr(ByteOffset(s, index)), false);
}

PlString PlString::substringToIndex(std::size_t index) const {
    if (isNil()) return PlString();
    const std::string& s = str();
    return MakeString(s.substr(0, ByteOffset(s, index)), false);
}

PlString PlString::substringWithRange(PlRange range) const {
    if (isNil()) return PlString();
    const std::string& s = str();
    const std::size_t b = ByteOffset(s, range.location);
    const std::size_t e = b + ByteOffset(std::string_view(s).substr(b), range.length);
    return MakeString(s.substr(b, e - b), false);
}

PlString PlString::stringByAppendingString(PlTextRef other) const {
    if (isNil()) return PlString();
    return MakeString(str() + SanitizeUtf8(other.view()), false);
}

PlString PlString::stringByReplacingOccurrencesOfString(PlTextRef target, PlTextRef replacement,
                                                        unsigned options) const {
    if (isNil()) return PlString();
    PlString copy = mutableStringWithString(str());
    copy.replaceOccurrencesOfString(target, replacement, options);
    return MakeString(copy.str(), false);
}

PlString PlString::stringByReplacingCharactersInRange(PlRange range, PlTextRef replacement) const {
    if (isNil()) return PlString();
    PlString copy = mutableStringWithString(str());
    copy.replaceCharactersInRange(range, replacement);
    return MakeString(copy.str(), false);
}

PlString PlString::stringByTrimmingCharactersInSet(const PlCharacterSet& set) const {
    if (isNil()) return PlString();
    std::u32string cps = CodePoints(str());
    std::size_t b = 0, e = cps.size();
    while (b < e && set.characterIsMember(cps[b])) ++b;
    while (e > b && set.characterIsMember(cps[e - 1])) --e;
    return MakeString(FromCodePoints(cps.substr(b, e - b)), false);
}

PlString PlString::lowercaseString() const {
    if (isNil()) return PlString();
    std::u32string cps = CodePoints(str());
    for (auto& c : cps) c = ToLower(c);
    return MakeString(FromCodePoints(cps), false);
}

PlString PlString::uppercaseString() const {
    if (isNil()) return PlString();
    std::u32string cps = CodePoints(str());
    for (auto& c : cps) c = ToUpper(c);
    return MakeString(FromCodePoints(cps), false);
}

PlString PlString::capitalizedString() const {
    if (isNil()) return PlString();
    std::u32string cps = CodePoints(str());
    bool start = true;
    for (auto& c : cps) {
        if (IsWordSeparator(c)) {
            start = true;
            continue;
        }
        c = start ? ToUpper(c) : ToLower(c);
        start = false;
    }
    return MakeString(FromCodePoints(cps), false);
}

PlArray PlString::componentsSeparatedByString(PlTextRef separator) const {
    if (isNil()) return PlArray();
    const std::string& s = str();
    const std::string_view sep = separator.view();
    std::vector<std::string> parts;
    if (sep.empty()) {
        parts.push_back(s);
    } else {
        std::size_t from = 0;
        for (;;) {
            const std::size_t at = s.find(sep, from);
            if (at == std::string::npos) {
                parts.push_back(s.substr(from));
                break;
            }
            parts.push_back(s.substr(from, at - from));
            from = at + sep.size();
        }
    }
    return ArrayOfStrings(parts);
}

PlArray PlString::componentsSeparatedByCharactersInSet(const PlCharacterSet& set) const {
    if (isNil()) return PlArray();
    const std::string& s = str();
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t start = i;
        const char32_t c = NextCodePoint(s, i);
        if (set.characterIsMember(c))
            parts.emplace_back();
        else
            parts.back().append(s, start, i - start);
    }
    return ArrayOfStrings(parts);
}

PlString PlString::stringByAddingPercentEscapesUsingEncoding(PlStringEncoding encoding) const {
    if (isNil()) return PlString();
    std::string bytes;
    if (!PlEncodeText(str(), encoding, false, bytes)) return PlString();
    static const char* hex = "0123456789ABCDEF";
    // The characters that may stand in a location as they are stay as they are.
    static const std::string_view legal = "!$&'()*+,-./:;=?@_~#[]";
    std::string out;
    for (unsigned char c : bytes) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           legal.find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return MakeString(std::move(out), false);
}

PlString PlString::stringByRemovingPercentEncoding() const {
    if (isNil()) return PlString();
    const std::string& s = str();
    std::string out;
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out.push_back(s[i]);
            continue;
        }
        const int h = i + 1 < s.size() ? hexValue(s[i + 1]) : -1;
        const int l = i + 2 < s.size() ? hexValue(s[i + 2]) : -1;
        if (h < 0 || l < 0) return PlString();
        out.push_back(static_cast<char>(h * 16 + l));
        i += 2;
    }
    if (!IsValidUtf8(out)) return PlString();
    return MakeString(std::move(out), false);
}

PlString PlString::lastPathComponent() const {
    if (isNil()) return PlString();
    const std::string s = StripTrailingSlashes(str());
    if (s == "/") return PlString("/");
    const auto slash = s.rfind('/');
    return MakeString(slash == std::string::npos ? s : s.substr(slash + 1), false);
}

PlString PlString::pathExtension() const {
    if (isNil()) return PlString();
    const std::string s = StripTrailingSlashes(str());
    const auto dot = ExtensionDot(s);
    return MakeString(dot == std::string::npos ? std::string() : s.substr(dot + 1), false);
}

PlString PlString::stringByDeletingLastPathComponent() const {
    if (isNil()) return PlString();
    const std::string s = StripTrailingSlashes(str());
    if (s == "/") return PlString("/");
    const auto slash = s.rfind('/');
    if (slash == std::string::npos) return PlString::string();
    if (slash == 0) return PlString("/");
    return MakeString(StripTrailingSlashes(s.substr(0, slash)), false);
}

PlString PlString::stringByDeletingPathExtension() const {
    if (isNil()) return PlString();
    const std::string s = StripTrailingSlashes(str());
    const auto dot = ExtensionDot(s);
    return MakeString(dot == std::string::npos ? s : s.substr(0, dot), false);
}

PlString PlString::stringByAppendingPathComponent(PlTextRef component) const {
    if (isNil()) return PlString();
    std::string base = StripTrailingSlashes(str());
    std::string_view c = component.view();
    while (!c.empty() && c.front() == '/') c.remove_prefix(1);
    std::string out = base;
    if (!c.empty()) {
        if (!out.empty() && out.back() != '/') out.push_back('/');
        out.append(SanitizeUtf8(c));
    }
    return MakeString(StripTrailingSlashes(out), false);
}

PlString PlString::stringByAppendingPathExtension(PlTextRef extension) const {
    if (isNil()) return PlString();
    std::string s = StripTrailingSlashes(str());
    if (s.empty() || s == "/") return MakeString(s, false);
    return MakeString(s + "." + SanitizeUtf8(extension.view()), false);
}

PlArray PlString::pathComponents() const {
    if (isNil()) return PlArray();
    const std::string& s = str();
    std::vector<std::string> parts;
    if (!s.empty() && s[0] == '/') parts.emplace_back("/");
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == '/') ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != '/') ++i;
        if (i > start) parts.push_back(s.substr(start, i - start));
    }
    if (s.size() > 1 && s.back() == '/') parts.emplace_back("/");
    return ArrayOfStrings(parts);
}

bool PlString::isAbsolutePath() const {
    const std::string& s = str();
    return !s.empty() && (s[0] == '/' || s[0] == '~');
}

PlString PlString::stringByExpandingTildeInPath() const {
    if (isNil()) return PlString();
    const std::string& s = str();
    if (s.empty() || s[0] != '~') return *this;
    const auto slash = s.find('/');
    const std::string user = s.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string home;
    if (user.empty()) {
        home = HomeFolder();
    } else {
        const passwd* pw = ::getpwnam(user.c_str());
        if (!pw || !pw->pw_dir) return *this;
        home = pw->pw_dir;
    }
    std::string out = StripTrailingSlashes(home);
    if (slash != std::string::npos) out = StripTrailingSlashes(out + s.substr(slash));
    return MakeString(out, false);
}

PlString PlString::stringByAbbreviatingWithTildeInPath() const {
    if (isNil()) return PlString();
    const std::string home = StripTrailingSlashes(HomeFolder());
    const std::string& s = str();
    if (home.size() > 1 && s.compare(0, home.size(), home) == 0 &&
        (s.size() == home.size() || s[home.size()] == '/'))
        return MakeString("~" + s.substr(home.size()), false);
    return *this;
}

PlString PlString::stringByStandardizingPath() const {
    if (isNil()) return PlString();
    const std::string s = stringByExpandingTildeInPath().str();
    const bool absolute = !s.empty() && s[0] == '/';
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == '/') ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != '/') ++i;
        const std::string part = s.substr(start, i - start);
        if (part.empty() || part == ".") continue;
        if (part == ".." && absolute) {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out.push_back('/');
        out += parts[k];
    }
    return MakeString(out, false);
}

PlObject PlString::propertyList() const {
    if (isNil()) return PlObject();
    std::string error;
    PlObject o = PlPropertyList::propertyListWithOldStyleText(str(), PlMutability::Immutable, &error);
    if (o.isNil()) PlLog(PlLogLevel::Warning, "propertyList: " + error);
    return o;
}

PlDictionary PlString::propertyListFromStringsFileFormat() const {
    if (isNil()) return PlDictionary();
    std::string error;
    PlDictionary d = PlPropertyList::dictionaryWithStringsFileText(str(), &error);
    if (d.isNil()) PlLog(PlLogLevel::Warning, "propertyListFromStringsFileFormat: " + error);
    return d;
}

void PlString::appendString(PlTextRef other) const {
    if (auto* s = Editable(*this, "appendString")) s->text += SanitizeUtf8(other.view());
}

void PlString::setString(PlTextRef text) const {
    if (auto* s = Editable(*this, "setString")) s->text = SanitizeUtf8(text.view());
}

void PlString::insertString(PlTextRef text, std::size_t index) const {
    auto* s = Editable(*this, "insertString");
    if (!s) return;
    const std::string add = SanitizeUtf8(text.view());
    s->text.insert(ByteOffset(s->text, index), add);
}

void PlString::deleteCharactersInRange(PlRange range) const {
    replaceCharactersInRange(range, "");
}

void PlString::replaceCharactersInRange(PlRange range, PlTextRef text) const {
    auto* s = Editable(*this, "replaceCharactersInRange");
    if (!s) return;
    const std::string add = SanitizeUtf8(text.view());
    const std::size_t b = ByteOffset(s->text, range.location);
    const std::size_t e = b + ByteOffset(std::string_view(s->text).substr(b), range.length);
    s->text.replace(b, e - b, add);
}

std::size_t PlString::replaceOccurrencesOfString(PlTextRef target, PlTextRef replacement,
                                                 unsigned options) const {
    auto* s = Editable(*this, "replaceOccurrencesOfString");
    if (!s || target.view().empty()) return 0;
    const std::string t = SanitizeUtf8(target.view()), r = SanitizeUtf8(replacement.view());
    std::string out;
    std::size_t count = 0, from = 0;
    const std::string& text = s->text;
    const unsigned findOptions = options & (kPlCaseInsensitiveSearch | kPlAnchoredSearch);
    for (;;) {
        const auto [b, e] = FindBytes(std::string_view(text).substr(from), t, findOptions);
        if (b == std::string_view::npos) break;
        out.append(text, from, b);
        out += r;
        from += e;
        ++count;
        if (options & kPlAnchoredSearch) break;
    }
    if (count == 0) return 0;
    out.append(text, from, std::string::npos);
    s->text = std::move(out);
    return count;
}

bool PlString::writeToFile(PlTextRef path, bool atomically, PlStringEncoding encoding,
                           std::string* error) const {
    if (isNil()) {
        if (error) *error = "no text to write";
        return false;
    }
    std::string bytes;
    if (!PlEncodeText(str(), encoding, false, bytes)) {
        if (error) *error = std::string("the text cannot be written as ") + EncodingName(encoding);
        return false;
    }
    return atomically ? PlWriteFileAtomically(path.view(), bytes.data(), bytes.size(), error)
                      : PlWriteFile(path.view(), bytes.data(), bytes.size(), error);
}

} // namespace platform
