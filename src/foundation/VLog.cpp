#include "foundation/VLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr std::size_t kShortLine = 100; // 99 characters and the terminator
constexpr std::size_t kLongLine = 1024;

char const* LevelLetter(unsigned char level, char const* text) {
    if (std::strncmp(text, "Warning:", 8) == 0) return "w";
    if ((level & 0x3F) == 2) return "e";
    switch (level & 0x1F) {
    case 6:
        return "e";
    case 0:
    case 8:
        return "d";
    default:
        return "i";
    }
}

// The number put into the text at its first "%d" or "%x", and every "%%"
// written as one "%". Nothing else in the text is a conversion, so a caller's
// text can never make the formatter read arguments that are not there.
std::string SubstituteNumber(char const* text, int number) {
    std::string out;
    bool done = false;
    for (char const* p = text; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (!done && p[0] == '%' && (p[1] == 'd' || p[1] == 'x')) {
            char digits[16];
            std::snprintf(digits, sizeof digits, p[1] == 'd' ? "%d" : "%x",
                          p[1] == 'd' ? number : static_cast<int>(static_cast<unsigned int>(number)));
            out += digits;
            done = true;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

void LogCut(unsigned char level, std::string const& text) {
    VLog::Log(level, text.substr(0, kShortLine - 1).c_str());
}

} // namespace

void VLog::Log(unsigned char level, char const* text) {
    if (!text) {
        std::fputs("!!NULL log string!!\n", stderr);
        return;
    }
    if (!*text) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // One call per line, so lines of different threads do not interleave.
    std::fprintf(stderr, "%02d:%02d:%02d.%03d -%s %s\n", local.tm_hour, local.tm_min, local.tm_sec,
                 static_cast<int>(now.tv_nsec / 1000000), LevelLetter(level, text), text);
}

void VLog::Log(unsigned char level, char const* text1, char const* text2) {
    LogCut(level, std::string(text1 ? text1 : "") + " " + (text2 ? text2 : ""));
}

void VLog::Log(unsigned char level, char const* text, int number) {
    if (!text) text = "";
    char buffer[32];
    if (std::strstr(text, "%d") || std::strstr(text, "%x")) {
        LogCut(level, SubstituteNumber(text, number));
    } else if (text[0] == 'x') {
        std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned int>(number));
        LogCut(level, std::string(text + 1) + " " + buffer);
    } else {
        std::snprintf(buffer, sizeof buffer, "%d", number);
        LogCut(level, std::string(text) + " " + buffer);
    }
}

void VLog::Log(unsigned char level, char const* text1, int number1, char const* text2, int number2) {
    char buffer[kShortLine];
    std::snprintf(buffer, sizeof buffer, "%s %d %s %d", text1 ? text1 : "", number1, text2 ? text2 : "",
                  number2);
    Log(level, buffer);
}

void VLog::LogFmt(unsigned char level, char const* format, ...) {
    if (!format) return Log(level, static_cast<char const*>(nullptr));
    char buffer[kLongLine];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Log(level, buffer);
}

void VLog::LogError(char const* format, ...) {
    if (!format) return Log(2, static_cast<char const*>(nullptr));
    char buffer[kLongLine];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Log(2, buffer);
}
