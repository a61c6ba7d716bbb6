#include "foundation/VDateTime.h"

#include "platform/text/AbsoluteTime.h"
#include "platform/text/TimeZone.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace {

constexpr long long kSince1904 = static_cast<long long>(platform::kAbsoluteTimeIntervalSince1904);
constexpr long long kSince1970 = static_cast<long long>(platform::kAbsoluteTimeIntervalSince1970);

} // namespace

unsigned int VGetDateTime() {
    return static_cast<unsigned int>(std::trunc(platform::AbsoluteTimeGetCurrent()));
}

unsigned int V1904To2001DateTime(int time, bool check) {
    const auto unsignedTime = static_cast<unsigned int>(time);
    if (check && unsignedTime < kSince1970) return unsignedTime;
    const long long offset = platform::CurrentTimeZoneOffsetFromUTC();
    // Modulo 2^32, as the 32-bit stamps always were.
    return static_cast<unsigned int>(static_cast<long long>(unsignedTime) - kSince1904 - offset);
}

unsigned int V2001To1904DateTime(int time, bool check) {
    if (check && static_cast<unsigned int>(time) > kSince1970) return static_cast<unsigned int>(time);
    const long long offset = platform::CurrentTimeZoneOffsetFromUTC();
    return static_cast<unsigned int>(static_cast<long long>(time) + kSince1904 + offset);
}

void VTimeToText(int time, char* buffer) {
    if (!buffer) return;
    long long seconds = time;
    if (time < -kSince1970) seconds = static_cast<int>(V1904To2001DateTime(time, true));
    const std::time_t unixTime = static_cast<std::time_t>(seconds + kSince1970);
    char text[64];
    if (!ctime_r(&unixTime, text)) {
        buffer[0] = 0;
        return;
    }
    const std::size_t length = strnlen(text, 25);
    std::size_t end = length;
    if (end > 0 && text[end - 1] == '\n') --end;
    std::memcpy(buffer, text, end);
    buffer[end] = 0;
}
