#include "foundation/VNSStringCategory.h"

#include "platform/foundation/PlBundle.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>
#include <string>

using namespace platform;

namespace {
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string Padded(long long value, size_t width) {
    std::string s = std::to_string(value);
    return s.size() < width ? std::string(width - s.size(), '0') + s : s;
}
} // namespace

PlString VNSStringCategory::applicationResourcesPath() {
    static std::once_flag once;
    static PlString path;
    std::call_once(once, [] { path = PlBundle::mainBundle().resourcePath(); });
    return path;
}

PlString VNSStringCategory::stringFromNewUUID() {
    std::random_device random;
    uint8_t bytes[16];
    for (int i = 0; i < 16; i += 4) {
        uint32_t r = random();
        for (int k = 0; k < 4; ++k) bytes[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80); // the standard variant
    return stringFromUUIDBytes(bytes);
}

PlString VNSStringCategory::stringFromUUIDBytes(const uint8_t* b) {
    if (!b) return PlString();
    char text[40];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return PlString(text);
}

PlString VNSStringCategory::frontUUID(const PlString& text) {
    const std::string& s = text.str();
    size_t i = s.find_first_not_of(" \t\n\r\v\f");
    if (i == std::string::npos) return PlString("");
    size_t end = s.find_first_not_of("0123456789ABCDEFabcdef-", i);
    return PlString(s.substr(i, end == std::string::npos ? std::string::npos : end - i));
}

uint32_t VNSStringCategory::frontUInt32(const PlString& text) {
    const std::string& s = text.str();
    size_t i = s.find_first_not_of(" \t\n\r\v\f");
    uint64_t value = 0;
    for (; i != std::string::npos && i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        value = std::min<uint64_t>(value * 10 + (s[i] - '0'), 0xFFFFFFFFu);
    return static_cast<uint32_t>(value);
}

bool VNSStringCategory::isNormalFileOrFolder(const PlString& name) {
    const std::string& s = name.str();
    if (s.empty() || s[0] == '.') return false;
    if (name.pathExtension().str() == "rtfd") return false;
    if (name.lastPathComponent().str() == ".svn") return false;
    return true;
}

PlString VNSStringCategory::formatDate(double secondsSince1970, const PlString& pattern) {
    const long long totalMillis = std::llround(std::floor(secondsSince1970 * 1000.0 + 1e-6));
    const long long wholeSeconds = totalMillis >= 0 ? totalMillis / 1000 : (totalMillis - 999) / 1000;
    const int millis = static_cast<int>(totalMillis - wholeSeconds * 1000);
    const time_t t = static_cast<time_t>(wholeSeconds);
    struct tm local {};
    localtime_r(&t, &local);
    const std::string& p = pattern.str();
    std::string out;
    for (size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (c == '\'') {
            size_t end = p.find('\'', i + 1);
            if (end == i + 1) {
                out += '\'';
                i += 2;
                continue;
            }
            out += p.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? p.size() : end + 1;
            continue;
        }
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            out += c;
            ++i;
            continue;
        }
        size_t n = 1;
        while (i + n < p.size() && p[i + n] == c) ++n;
        switch (c) {
        case 'y':
            out += n == 2 ? Padded((local.tm_year + 1900) % 100, 2) : Padded(local.tm_year + 1900, n);
            break;
        case 'M':
            if (n >= 4)
                out += kMonths[local.tm_mon];
            else if (n == 3)
                out += std::string(kMonths[local.tm_mon]).substr(0, 3);
            else
                out += Padded(local.tm_mon + 1, n);
            break;
        case 'd':
            out += Padded(local.tm_mday, n);
            break;
        case 'H':
            out += Padded(local.tm_hour, n);
            break;
        case 'h':
            out += Padded(local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12, n);
            break;
        case 'm':
            out += Padded(local.tm_min, n);
            break;
        case 's':
            out += Padded(local.tm_sec, n);
            break;
        case 'S': {
            std::string ms = Padded(millis, 3);
            out += n <= 3 ? ms.substr(0, n) : ms + std::string(n - 3, '0');
            break;
        }
        case 'A':
            out += Padded(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000LL + millis, n);
            break;
        case 'a':
            out += local.tm_hour < 12 ? "AM" : "PM";
            break;
        case 'E':
            out += n >= 4 ? kDays[local.tm_wday] : std::string(kDays[local.tm_wday]).substr(0, 3);
            break;
        default:
            out += std::string(n, c);
            break;
        }
        i += n;
    }
    return PlString(out);
}

PlString VNSStringCategory::date() {
    return dateWithFormat(PlString("HH:mm:ss"));
}

PlString VNSStringCategory::dateMs() {
    return dateWithFormat(PlString("HH:mm:ss.AAA"));
}

PlString VNSStringCategory::dateWithFormat(const PlString& pattern) {
    return formatDate(PlDate::date().timeIntervalSince1970(), pattern);
}
