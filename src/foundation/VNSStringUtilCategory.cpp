#include "foundation/VNSStringUtilCategory.h"

#include "foundation/VChannelBits.h"
#include "foundation/VCueNumber.h"
#include "foundation/VDMXBits.h"
#include "foundation/VEventUtil.h"
#include "platform/text/MacRoman.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>

using namespace platform;

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string PackedTimeText(uint16_t packed, bool minimal) {
    const char* seconds = minimal ? "%s%i.%02i" : "%s%2i.%02i";
    const char* minutes = minimal ? "%s%i:%02i" : "%s%2i:%02i";
    auto timeText = [&](const char* prefix, int t) {
        if (t < 12000) return Format(seconds, prefix, t / 100, t % 100);
        return Format(minutes, prefix, t / 6000, (t / 100) % 60);
    };
    switch (packed & 0xC000) {
    case 0x0000:
        return "0.0";
    case 0x4000:
        return timeText("", packed & 0x3FFF);
    case 0x8000:
        if (packed & 0x2000) return Format(seconds, "E", (packed & 0x1FFF) / 100, (packed & 0x1FFF) % 100);
        return timeText("", (packed & 0x1FFF) * 100);
    default:
        return Format("%i", packed & 0x3FFF);
    }
}

// The Mac Roman bytes of the text, or nothing when it has no such form.
std::optional<std::string> MacRoman(const PlString& text) {
    return platform::UTF8ToMacRoman(text.str());
}

PlString FromMacRoman(const std::string& roman) {
    return PlString(platform::MacRomanToUTF8(roman));
}

template <class Bits>
std::string RangesText(const Bits& bits) {
    std::string text;
    int member = bits.FirstBit();
    while (member >= 0) {
        int last = member;
        for (int next = bits.NextBit(last); next == last + 1; next = bits.NextBit(last)) last = next;
        if (!text.empty()) text += ", ";
        text += std::to_string(member + 1);
        if (last > member) text += "-" + std::to_string(last + 1);
        member = bits.NextBit(last);
    }
    return text;
}

template <class Keep>
PlString KeepOnly(const PlString& text, Keep keep, bool lower) {
    std::string out;
    for (unsigned char c : text.str())
        if (c < 0x80 && keep(c)) out += lower ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    return PlString(out);
}

// The strings hold valid UTF-8 (the platform layer replaces anything else).
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i++]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    for (; extra > 0 && i < s.size(); --extra) cp = cp << 6 | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::vector<char32_t> CodePoints(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) out.push_back(NextCodePoint(s, i));
    return out;
}

std::string Utf8(const std::vector<char32_t>& cps, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) AppendUtf8(out, cps[i]);
    return out;
}

} // namespace

PlString VNSStringUtilCategory::stringFromPackedTime(const uint16_t* packed) {
    return PlString(packed ? PackedTimeText(*packed, false) : std::string("0.0"));
}

PlString VNSStringUtilCategory::stringFromPackedTimeMinimal(const uint16_t* packed) {
    return PlString(packed ? PackedTimeText(*packed, true) : std::string("0.0"));
}

PlString VNSStringUtilCategory::stringFromIPAddress(uint32_t a) {
    return PlString(Format("%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF));
}

uint32_t VNSStringUtilCategory::ipAddress(const PlString& text) {
    PlString t = text;
    if (t.hasPrefix("http://")) t = t.stringByReplacingOccurrencesOfString("http://", "");
    PlArray parts = t.componentsSeparatedByString(".");
    if (parts.count() != 4) return 0;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value += static_cast<uint32_t>(parts.objectAtIndex(i).intValue()) << (24 - 8 * i);
    return value;
}

uint64_t VNSStringUtilCategory::nsUIntegerValue(const PlString& text) {
    return static_cast<uint64_t>(PlObject(text).longLongValue());
}

PlString VNSStringUtilCategory::stringFromMACAddress(const uint8_t* b) {
    if (!b) return PlString("");
    return PlString(Format("%x.%x.%x.%x.%x.%x", b[0], b[1], b[2], b[3], b[4], b[5]));
}

PlString VNSStringUtilCategory::ordinalNumberFormat(int64_t n) {
    const char* suffix = "th";
    if ((n / 10) % 10 != 1) {
        switch (n % 10) {
        case 1:
            suffix = "st";
            break;
        case 2:
            suffix = "nd";
            break;
        case 3:
            suffix = "rd";
            break;
        default:
            break;
        }
    }
    return PlString(std::to_string(n) + suffix);
}

PlString VNSStringUtilCategory::stringWithPrecision(int precision, float value) {
    auto whole = [](float v) { return std::fabs(v - std::floor(v)) < 0.000001f; };
    const char* format = "%.3f";
    if (precision < 1 || whole(value))
        format = "%.0f";
    else if (precision < 2 || whole(value * 10.0f))
        format = "%.1f";
    else if (precision < 3 || whole(value * 100.0f))
        format = "%.2f";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, static_cast<double>(value));
    return PlString(buffer);
}

PlString VNSStringUtilCategory::numericPrefix(const PlString& text) {
    auto roman = MacRoman(text);
    if (!roman || roman->empty()) return PlString();
    std::size_t n = 0;
    while (n < roman->size() && (*roman)[n] >= '0' && (*roman)[n] <= '9') ++n;
    if (n == 0) return PlString();
    return PlString(roman->substr(0, n));
}

PlString VNSStringUtilCategory::stringByRemovingTrailingZeroes(const PlString& text) {
    std::string s = text.str();
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return PlString(s);
}

PlString VNSStringUtilCategory::stringFromCueSpec(uint32_t packed) {
    VStr255 text = VCueNumberText(packed, true, false);
    return FromMacRoman(std::string(reinterpret_cast<const char*>(text.PStr() + 1), text.Length()));
}

uint32_t VNSStringUtilCategory::toCueSpec(const PlString& text) {
    auto roman = MacRoman(text);
    if (!roman) return 0;
    VStr255 pascal(roman->data(), static_cast<unsigned char>(std::min<std::size_t>(roman->size(), 255)));
    return VScanCueNumber(pascal);
}

uint32_t VNSStringUtilCategory::toCueSpec_raw16x16(const PlString& text, int fractionDigits) {
    auto roman = MacRoman(text);
    if (!roman) return 0;
    uint32_t whole = 0, fraction = 0;
    int digits = 0;
    bool inFraction = false;
    for (char c : *roman) {
        if (c >= '0' && c <= '9') {
            if (inFraction) {
                fraction = fraction * 10 + (c - '0');
                ++digits;
            } else {
                whole = whole * 10 + (c - '0');
            }
        } else if ((c == '.' || c == ',') && !inFraction) {
            inFraction = true;
        } else {
            break;
        }
    }
    if (fractionDigits >= 3 && digits <= 3)
        for (int d = digits; d < 4; ++d) fraction *= 10;
    return (whole & 0xFFFF) << 16 | (fraction & 0xFFFF);
}

PlString VNSStringUtilCategory::stringFromCueSpec_raw16x16(uint16_t whole, uint16_t fraction,
                                                           int fractionDigits) {
    if (fraction == 0) return PlString(std::to_string(whole));
    std::string text;
    switch (fractionDigits) {
    case 4:
        text = Format("%d.%04d", whole, fraction);
        break;
    case 3:
        text = Format("%d.%03d", whole, fraction);
        break;
    case 2:
        text = Format("%d.%02d", whole, fraction);
        break;
    default:
        text = Format("%d.%d", whole, fraction);
        break;
    }
    if (fractionDigits != 1) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return PlString(text);
}

uint16_t VNSStringUtilCategory::paramIDForString(const PlString& text) {
    // ASCII text only; anything else names no parameter.
    for (unsigned char c : text.str())
        if (c >= 0x80) return 0;
    return VEventUtil::Instance()->TextToParamID(text.UTF8String());
}

PlString VNSStringUtilCategory::stringFromParamID(uint16_t paramID) {
    VStr255 name = VEventUtil::Instance()->GetParamText(paramID);
    return FromMacRoman(std::string(reinterpret_cast<const char*>(name.PStr() + 1), name.Length()));
}

PlString VNSStringUtilCategory::stringWithChannelBits(const VChannelBits& channels) {
    return PlString(RangesText(channels));
}

PlString VNSStringUtilCategory::stringWithDMXBits(const VDMXBits& slots) {
    return PlString(RangesText(slots));
}

PlString VNSStringUtilCategory::oscLowercaseString(const PlString& text) {
    return KeepOnly(
        text, [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-'; }, true);
}

PlString VNSStringUtilCategory::oscRegexString(const PlString& text) {
    return KeepOnly(
        text,
        [](unsigned char c) {
            return std::isalnum(c) || c == '+' || c == '-' || c == '*' || c == '?' || c == '[' || c == ']' ||
                   c == '{' || c == '}';
        },
        true);
}

PlString VNSStringUtilCategory::stringByRemovingCharactersInSet(const PlString& text,
                                                                const PlCharacterSet& set) {
    std::string out;
    const std::string& s = text.str();
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = NextCodePoint(s, i);
        if (!set.characterIsMember(c)) AppendUtf8(out, c);
    }
    return PlString(out);
}

PlArray VNSStringUtilCategory::componentsSeparatedBySeriesOfCharactersFromSet(const PlString& text,
                                                                              const PlCharacterSet& set) {
    PlArray parts = PlArray::mutableArray();
    std::vector<char32_t> cps = CodePoints(text.str());
    if (cps.empty()) return parts;
    std::size_t start = 0, i = 0;
    while (i < cps.size()) {
        if (set.characterIsMember(cps[i])) {
            parts.addObject(PlString(Utf8(cps, start, i)));
            while (i < cps.size() && set.characterIsMember(cps[i])) ++i;
            start = i;
        } else {
            ++i;
        }
    }
    parts.addObject(PlString(Utf8(cps, start, cps.size())));
    return parts;
}

PlArray VNSStringUtilCategory::wordArray(const PlString& text) {
    PlArray words = PlArray::mutableArray();
    const std::string& s = text.str();
    std::size_t i = 0;
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (i < s.size()) {
        while (i < s.size() && blank(s[i])) ++i;
        std::size_t start = i;
        while (i < s.size() && !blank(s[i])) ++i;
        if (i > start) words.addObject(PlString(s.substr(start, i - start)));
    }
    return words;
}

PlArray VNSStringUtilCategory::paragraphArray(const PlString& text) {
    PlArray paragraphs = PlArray::mutableArray();
    std::vector<char32_t> cps = CodePoints(text.str());
    std::size_t start = 0;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        char32_t c = cps[i];
        if (c == '\n' || c == '\r' || c == 0x2029) {
            paragraphs.addObject(PlString(Utf8(cps, start, i)));
            if (c == '\r' && i + 1 < cps.size() && cps[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < cps.size()) paragraphs.addObject(PlString(Utf8(cps, start, cps.size())));
    return paragraphs;
}

PlString VNSStringUtilCategory::stringWithCStringBestMatch(const char* text) {
    if (!text) return PlString();
    if (platform::IsValidUTF8(text)) return PlString(text);
    return FromMacRoman(text);
}

PlString VNSStringUtilCategory::stringFromObject(const PlObject& object) {
    if (object.isString()) return object.asString();
    return object.stringValue();
}

namespace {

std::u16string TrimLine(std::u16string s, std::size_t limit) {
    if (s.size() < limit) return s;
    static const char16_t* const kMedia[] = {u"mov",  u"jpg", u"PxO", u"png",  u"tif",  u"tiff",
                                             u"dgob", u"vle", u"svg", u"svge", u"txfx", u"txlk"};
    for (;;) {
        std::size_t dot = s.rfind(u'.');
        std::size_t slash = s.rfind(u'/');
        if (dot == std::u16string::npos || dot == 0 || (slash != std::u16string::npos && dot < slash)) break;
        std::u16string ext = s.substr(dot + 1);
        if (ext.empty() || ext.size() > 4) break;
        bool media = false;
        for (const char16_t* m : kMedia) media = media || ext == m;
        if (!media) break;
        s.erase(dot);
        if (s.size() < limit) return s;
    }
    auto replaceAll = [&](const std::u16string& from, const std::u16string& to) {
        for (std::size_t at = 0; at + from.size() <= s.size();) {
            bool same = true;
            for (std::size_t k = 0; k < from.size() && same; ++k) {
                char16_t a = s[at + k], b = from[k];
                if (a >= u'A' && a <= u'Z') a = a - u'A' + u'a';
                same = a == b;
            }
            if (same) {
                s.replace(at, from.size(), to);
                at += to.size();
            } else {
                ++at;
            }
        }
    };
    replaceAll(u"through", u"thru");
    replaceAll(u"etwork", u"et");
    auto isVowel = [](char16_t c) { return c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u'; };
    auto isLetter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    auto isConsonant = [&](char16_t c) { return isLetter(c) && !isVowel(c); };
    std::size_t searchEnd = s.size();
    while (searchEnd >= 2 && s.size() >= limit) {
        std::size_t v = searchEnd;
        while (v > 0 && !isVowel(s[v - 1])) --v;
        if (v == 0) break;
        --v; // the vowel's index
        if (v == 0) break;
        searchEnd = v - 1;
        const bool last = v + 1 == s.size();
        if (!(isConsonant(s[v - 1]) && s[v - 1] != u'l' && !last && isConsonant(s[v + 1]))) continue;
        if ((v + 2 < s.size() && isLetter(s[v + 2])) || (v >= 2 && isLetter(s[v - 2]))) s.erase(v, 1);
    }
    return s;
}

} // namespace

PlString VNSStringUtilCategory::trimToLength(const PlString& text, int32_t length) {
    const std::size_t limit = length < 0 ? 0 : static_cast<std::size_t>(length);
    std::u16string s = text.utf16();
    if (s.find(u'\n') != std::u16string::npos) {
        std::u16string joined;
        std::size_t start = 0;
        for (;;) {
            std::size_t nl = s.find(u'\n', start);
            joined += TrimLine(
                s.substr(start, nl == std::u16string::npos ? std::u16string::npos : nl - start), limit);
            if (nl == std::u16string::npos) break;
            joined += u'\n';
            start = nl + 1;
        }
        return PlString::stringWithCharacters(joined.data(), joined.size());
    }
    if (s.size() < limit) return text;
    std::u16string trimmed = TrimLine(s, limit);
    return PlString::stringWithCharacters(trimmed.data(), trimmed.size());
}

bool DoubleEquals(double a, double b) {
    return std::fabs(a - b) < 0.000001;
}

PlRef<NSStringHash> NSStringHash::stringHashWithArray(const PlArray& strings) {
    auto set = PlMake<NSStringHash>();
    set->mOrigStrings = PlArray::arrayWithArray(strings);
    for (const PlObject& s : strings.objects()) set->mHashVals.push_back(s.hash());
    return set;
}

bool NSStringHash::contains(const PlString& text) const {
    const uint64_t h = PlObject(text).hash();
    for (uint64_t v : mHashVals)
        if (v == h) return true;
    return false;
}
