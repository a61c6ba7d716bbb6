/*
 * Turns text and bytes that describe a media server into checked values: its address, a relative
 * path, the media list, and the numbers and dates in it. Input that does not pass comes back as an
 * empty optional or a null dictionary, and ReadMediaList can also give a reason. Its dictionary is
 * what HasSubject and SubjectEntries look into, and EntryInteger reads single values from the
 * entries. The functions share no state of their own, but dates without a zone, and dates
 * formatted for display, depend on the process's local time zone.
 */
#include "views/media/MediaCatalogue.h"

#include "platform/foundation/PlPropertyList.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdio>
#include <ctime>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlObject;

namespace media {

namespace {

// Takes labels of 1 to 63 letters, digits and inner hyphens, parted by dots, 253 characters at
// most.
bool ValidHostName(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    std::size_t start = 0;
    // Running up to and including the size gives a trailing dot one last, empty label, so "a." is
    // refused just as "a..b" is.
    while (start <= host.size()) {
        std::size_t end = host.find('.', start);
        if (end == std::string_view::npos) end = host.size();
        const std::string_view label = host.substr(start, end - start);
        if (label.empty() || label.size() > 63) return false;
        if (label.front() == '-' || label.back() == '-') return false;
        for (char ch : label)
            if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-') return false;
        if (end == host.size()) break;
        start = end + 1;
    }
    return true;
}

// Empty text is refused, so an address ending in a colon fails before std::stoi could throw on it.
bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char ch : text)
        if (ch < '0' || ch > '9') return false;
    return true;
}

} // namespace

std::optional<ServerAddress> ParseServerAddress(std::string_view text) {
    std::string s(text);
    // Removes the prefix wherever it occurs, not only at the front.
    for (std::size_t at; (at = s.find("http://")) != std::string::npos;) s.erase(at, 7);
    while (!s.empty() && s.back() == '/') s.pop_back();
    if (s.empty() || s.size() > 300) return std::nullopt;
    ServerAddress a;
    std::string host = s;
    if (const std::size_t colon = s.rfind(':'); colon != std::string::npos) {
        const std::string port = s.substr(colon + 1);
        // At most five digits reach std::stoi, so it cannot overflow. Port 0 is refused below, and
        // the key takes 0 to mean that no port was given.
        if (!AllDigits(port) || port.size() > 5) return std::nullopt;
        a.port = std::stoi(port);
        if (a.port < 1 || a.port > 65535) return std::nullopt;
        host = s.substr(0, colon);
    }
    in_addr parsed{};
    if (inet_pton(AF_INET, host.c_str(), &parsed) == 1) {
        char dotted[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &parsed, dotted, sizeof dotted);
        a.host = dotted;
        a.ipv4 = ntohl(parsed.s_addr);
        a.isDotted = true;
    } else {
        // A text of digits and dots that is no address is no host name either.
        bool digitsAndDots = true;
        for (char ch : host) digitsAndDots = digitsAndDots && ((ch >= '0' && ch <= '9') || ch == '.');
        if (digitsAndDots || !ValidHostName(host)) return std::nullopt;
        // Host names ignore case, so lower case makes "Media.Local" and "media.local" share a key.
        for (char& ch : host) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        a.host = host;
    }
    a.key = a.port ? a.host + ":" + std::to_string(a.port) : a.host;
    return a;
}

// Rebuilds the path part by part: "./a/b.png" becomes "a/b.png", while "/a", "a//b", "a/" and
// "a/../b" are refused.
std::optional<std::string> SafeRelativePath(std::string_view thumb) {
    if (thumb.empty() || thumb.size() > 1024 || thumb.front() == '/') return std::nullopt;
    std::string out;
    std::size_t start = 0;
    bool first = true;
    while (start <= thumb.size()) {
        std::size_t end = thumb.find('/', start);
        if (end == std::string_view::npos) end = thumb.size();
        const std::string_view part = thumb.substr(start, end - start);
        // A dot is skipped only as the first part with a slash after it; "." alone is refused
        // below.
        if (first && part == "." && end < thumb.size()) {
            // "./media_thumbs/..." as some servers write it
        } else {
            if (part.empty() || part == "." || part == "..") return std::nullopt;
            for (char ch : part)
                if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f || ch == '\\') return std::nullopt;
            if (!out.empty()) out += '/';
            out.append(part);
        }
        first = false;
        if (end == thumb.size()) break;
        start = end + 1;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// Works byte by byte and keeps slashes, so "a b/c" becomes "a%20b/c". A percent sign turns into
// "%25", so a path already encoded must not be passed in again.
std::string PercentEncodePath(std::string_view path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : path) {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~' || ch == '/') {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
    return out;
}

// Returns null on failure and then writes the reason if error is given; on success error is left
// untouched. The size is checked before parsing starts.
PlDictionary ReadMediaList(const void* bytes, std::size_t length, std::string* error) {
    if (length > kMaxListBytes) {
        if (error) *error = "media list of " + std::to_string(length) + " bytes is larger than allowed";
        return nullptr;
    }
    platform::PlReadLimits limits;
    limits.maxBytes = kMaxListBytes;
    limits.maxObjects = kMaxListObjects;
    limits.maxDepth = kMaxListDepth;
    std::string why;
    const PlObject o = platform::PlPropertyList::propertyListWithBytes(
        bytes, length, platform::PlMutability::MutableContainers, nullptr, &why, limits);
    if (o.isNil()) {
        if (error) *error = why.empty() ? std::string("no property list") : why;
        return nullptr;
    }
    if (!o.isDictionary()) {
        if (error) *error = "the media list is no dictionary";
        return nullptr;
    }
    return o.asDictionary();
}

// True for an empty array as well, which SubjectEntries alone cannot tell from a missing subject.
bool HasSubject(const PlDictionary& list, std::string_view subject) {
    return !list.isNil() && list.objectForKey(subject).isArray();
}

// Entries that are not dictionaries are dropped, so positions in the result can differ from those
// in the list.
PlArray SubjectEntries(const PlDictionary& list, std::string_view subject) {
    PlArray out = PlArray::mutableArray();
    if (list.isNil()) return out;
    const PlObject value = list.objectForKey(subject);
    if (!value.isArray()) return out;
    for (const PlObject& entry : value.asArray())
        if (entry.isDictionary()) out.addObject(entry);
    return out;
}

std::optional<long long> EntryInteger(const PlDictionary& entry, std::string_view key) {
    const PlObject v = entry.objectForKey(key);
    if (v.isNumber()) {
        const double d = v.doubleValue();
        // Converting a double that is out of range is undefined, so the check comes before the
        // cast. Written as a negation, it refuses NaN too. Fractions are cut toward zero: 3.9
        // gives 3.
        if (!(d > -1e15 && d < 1e15)) return std::nullopt;
        return static_cast<long long>(d);
    }
    if (v.isString()) {
        const std::string s = v.asString().str();
        std::size_t i = 0;
        while (i < s.size() && s[i] == ' ') ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
        long long n = 0;
        bool any = false;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // Tested before the multiplication: n is at most 10^14 here, so the next value still
            // fits easily.
            if (n > 100000000000000LL) return std::nullopt;
            n = n * 10 + (s[i++] - '0');
            any = true;
        }
        if (!any) return std::nullopt;
        // Text after the digits is ignored, so " -12 MB" gives -12.
        return negative ? -n : n;
    }
    return std::nullopt;
}

// Gives seconds since 1970 in UTC. "2024-03-05 10:20:30 +0200" has an offset of 7200 and comes out
// as 08:20:30 UTC.
std::optional<double> ParseModificationDate(std::string_view text) {
    std::string s(text.substr(0, 200));
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t lead = 0;
    while (lead < s.size() && std::isspace(static_cast<unsigned char>(s[lead]))) ++lead;
    s.erase(0, lead);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0, used = 0;
    // %n stores how many characters were read and is not counted in the 6; the zone text starts
    // there.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &se, &used) != 6) return std::nullopt;
    if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return std::nullopt;
    std::string zone = s.substr(static_cast<std::size_t>(used));
    while (!zone.empty() && zone.front() == ' ') zone.erase(0, 1);
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = se;
    if (zone.empty()) {
        // Without a zone the time is taken as local, and -1 lets mktime work out whether daylight
        // saving applies.
        tm.tm_isdst = -1;
        const std::time_t t = std::mktime(&tm);
        if (t == static_cast<std::time_t>(-1)) return std::nullopt;
        return static_cast<double>(t);
    }
    // A zone name alone means offset 0, while "GMT+01:00" goes on below as "+01:00".
    if (zone.rfind("GMT", 0) == 0 || zone.rfind("UTC", 0) == 0) zone.erase(0, 3);
    int offset = 0;
    if (!zone.empty()) {
        const char sign = zone.front();
        if (sign != '+' && sign != '-') return std::nullopt;
        std::string digits;
        for (std::size_t i = 1; i < zone.size(); ++i) {
            if (zone[i] == ':') continue;
            if (zone[i] < '0' || zone[i] > '9') return std::nullopt;
            digits += zone[i];
        }
        if (digits.size() != 4 && digits.size() != 2) return std::nullopt;
        const int hours = std::stoi(digits.substr(0, 2));
        const int minutes = digits.size() == 4 ? std::stoi(digits.substr(2, 2)) : 0;
        if (hours > 14 || minutes > 59) return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (sign == '-' ? -1 : 1);
    }
    const std::time_t t = timegm(&tm);
    // timegm reads the fields as UTC. Clocks east of it run ahead, so a positive offset is taken
    // off.
    return static_cast<double>(t) - offset;
}

// Shows local time without the year and drops fractions of a second.
std::string FormatShortDate(double secondsSince1970) {
    const std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[64] = {};
    std::strftime(text, sizeof text, "%b %d %H:%M:%S", &tm);
    return text;
}

} // namespace media
