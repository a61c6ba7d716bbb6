#include "foundation/VLog.h"

#include "foundation/OvLog.h"
#include "foundation/VChannelBits.h"
#include "foundation/VMacLog.h"
#include "foundation/VMsgLog.h"
#include "foundation/VQueueGlue.h"
#include "foundation/VSystemLog.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/text/MacRoman.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

std::atomic<bool> gHeartbeatTimeoutOccurred{false};
std::atomic<bool> gExceptionOccurred{false};

namespace {

constexpr std::size_t kShortLine = 100; // 99 characters and the terminator
constexpr std::size_t kLongLine = 1024;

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

// Flood tables.
constexpr int kShortEntries = 100, kShortText = 30, kShortCompare = 29;
constexpr int kLongEntries = 50, kLongText = 255, kLongCompare = 254;
constexpr int kQuickCompare = 14, kQuickLimit = 50;
constexpr uint64_t kFloodWindowMs = 5000;

std::mutex sFloodLock;
char sFloodStrings[kShortEntries][kShortText];
int32_t sFloodCount[kShortEntries];
char sLongFloodStrings[kLongEntries][kLongText];
int32_t sLongFloodCount[kLongEntries];
char sQuickFloodCheck[kQuickCompare + 1];
int32_t sQuickFloodCount;
uint64_t sFloodTimeout;

void ClearTables() {
    std::memset(sFloodStrings, 0, sizeof sFloodStrings);
    std::memset(sFloodCount, 0, sizeof sFloodCount);
    std::memset(sLongFloodStrings, 0, sizeof sLongFloodStrings);
    std::memset(sLongFloodCount, 0, sizeof sLongFloodCount);
    sQuickFloodCheck[0] = 0;
    sQuickFloodCount = 0;
}

// Once-per-run state and the hooks.
std::mutex sHookLock;
std::function<void(const std::string&)> sStatusLine;
std::function<bool()> sSuppressSetting;
std::atomic<bool> sSuppressRead{false};
std::atomic<bool> sSuppressVLog{false};
std::atomic<bool> sFatalShown{false};

// Set while this thread reads the setting: the user defaults may log, and
// those lines must not ask for the setting again.
thread_local bool tReadingSetting = false;

bool ReadSuppressDefault() {
    if (tReadingSetting) return false;
    std::function<bool()> read;
    {
        std::lock_guard<std::mutex> lock(sHookLock);
        read = sSuppressSetting;
    }
    tReadingSetting = true;
    bool value =
        read ? read() : platform::PlUserDefaults::standardUserDefaults()->boolForKey("sSuppressVLog");
    tReadingSetting = false;
    return value;
}

void ShowStatus(const std::string& text) {
    std::function<void(const std::string&)> show;
    {
        std::lock_guard<std::mutex> lock(sHookLock);
        show = sStatusLine;
    }
    if (show) show(text);
}

} // namespace

void VLog::InstallStatusLine(std::function<void(const std::string& text)> show) {
    std::lock_guard<std::mutex> lock(sHookLock);
    sStatusLine = std::move(show);
}

void VLog::InstallSuppressSetting(std::function<bool()> read) {
    std::lock_guard<std::mutex> lock(sHookLock);
    sSuppressSetting = std::move(read);
}

void VLog::ResetRunState() {
    sSuppressRead = false;
    sSuppressVLog = false;
    sFatalShown = false;
}

bool VLog::CheckFlood(unsigned char level, char const* text, uint64_t now) {
    if (!text) return false;
    const bool checked = (level & 0x80) != 0;
    const bool longFlood = !checked && text[0] == '\\' && text[1] == 'F';
    if (!checked && !longFlood) return false;
    std::lock_guard<std::mutex> lock(sFloodLock);
    if (sFloodTimeout == 0 || now - sFloodTimeout > kFloodWindowMs) {
        sFloodTimeout = now;
        ClearTables();
    }
    const size_t length = std::strlen(text);
    if (checked) {
        const size_t quick = std::strlen(sQuickFloodCheck);
        if (quick > 0 && quick <= length && std::strncmp(sQuickFloodCheck, text, quick) == 0) {
            if (++sQuickFloodCount >= kQuickLimit) return true;
        }
        std::snprintf(sQuickFloodCheck, sizeof sQuickFloodCheck, "%.*s", kQuickCompare, text);
        for (int i = 0; i < kShortEntries; ++i) {
            if (sFloodCount[i] == 0) {
                std::snprintf(sFloodStrings[i], kShortText, "%.*s", kShortCompare, text);
                sFloodCount[i] = 1;
                return false;
            }
            const size_t entry = std::strlen(sFloodStrings[i]);
            if (entry <= length && std::strncmp(sFloodStrings[i], text, entry) == 0) {
                ++sFloodCount[i];
                return true;
            }
        }
        return false;
    }
    for (int i = 0; i < kLongEntries; ++i) {
        if (sLongFloodCount[i] == 0) {
            std::snprintf(sLongFloodStrings[i], kLongText, "%.*s", kLongCompare, text);
            sLongFloodCount[i] = 1;
            return false;
        }
        const size_t entry = std::strlen(sLongFloodStrings[i]);
        if (entry == length && std::strncmp(sLongFloodStrings[i], text, entry) == 0) {
            ++sLongFloodCount[i];
            return true;
        }
    }
    return false;
}

void VLog::ResetFlood() {
    std::lock_guard<std::mutex> lock(sFloodLock);
    ClearTables();
}

void VLog::Log(unsigned char level, char const* text) {
    if (!text) {
        VSystemLog("!!NULL log string!!");
        return;
    }
    if (!*text || CheckFlood(level, text, VGlueMilliS())) return;

    // The text as the application log and the status line take it.
    std::string utf8 = platform::IsValidUTF8(text) ? std::string(text) : platform::MacRomanToUTF8(text);
    // Read once, on the first line; two threads racing here read it twice,
    // which is harmless.
    if (!sSuppressRead.load() && !tReadingSetting) {
        sSuppressVLog = ReadSuppressDefault();
        sSuppressRead = true;
    }
    const bool suppressed = sSuppressVLog.load();

    const char* letter;
    OvLogLevel appLevel;
    if (std::strncmp(text, "Warning:", 8) == 0) {
        VSystemLog("%s", utf8.c_str());
        if (!suppressed) ShowStatus(utf8);
        letter = "w";
        appLevel = kOvLogWarning;
    } else if ((level & 0x3F) == 2) {
        std::string line = "ERROR: " + utf8;
        VSystemLog("%s", line.c_str());
        if (!suppressed) ShowStatus(line);
        letter = "e";
        appLevel = kOvLogError;
    } else if ((level & 0x1F) == 3) {
        if (gHeartbeatTimeoutOccurred.load() || gExceptionOccurred.load())
            VSystemLog("Log: %s", utf8.c_str());
        letter = "i";
        appLevel = kOvLogInfo;
    } else if ((level & 0x1F) == 6) {
        if (!sFatalShown.exchange(true)) {
            std::string line = "FATAL ERROR: " + utf8;
            VSystemLog("%s", line.c_str());
            ShowStatus(line);
        }
        letter = "e";
        appLevel = kOvLogError;
    } else {
        VSystemLog("Log: %s", utf8.c_str());
        const bool debug = (level & 0x1F) == 0 || (level & 0x1F) == 8;
        letter = debug ? "d" : "i";
        appLevel = debug ? kOvLogDebug : kOvLogInfo;
    }
    OvLogCore(letter, nullptr, false, appLevel, utf8.c_str());

    // The model log keeps the line in the ring-buffer log file; its entries
    // of errors and warnings reach the status line a second time there.
    if (VQueueGlue* glue = GetQueueGlue(); glue && glue->HasQueueRecord())
        VMacLog::Send(TRef<VMsg*>(new VMsgLog(level, text)));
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

void VLog::LogUTF8(unsigned char level, char const* format, ...) {
    if (!format) return Log(level, static_cast<char const*>(nullptr));
    char buffer[kLongLine];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    auto roman = platform::UTF8ToMacRoman(buffer);
    Log(level, roman ? roman->c_str() : nullptr);
}

void VLog::LogChannelBits(char const* caption, VChannelBits const& channels, unsigned char level) {
    int member = channels.FirstBit();
    if (member < 0) return;
    std::string line = caption ? caption : "";
    line += std::to_string(member + 1);
    int runEnd = member;
    for (;;) {
        int next = channels.NextBit(runEnd);
        if (next == runEnd + 1) {
            runEnd = next;
            continue;
        }
        if (runEnd > member) line += "-" + std::to_string(runEnd + 1);
        if (next < 0) break;
        if (line.size() > 95) {
            Log(level, line.c_str());
            line = "   ";
        } else {
            line += ", ";
        }
        member = runEnd = next;
        line += std::to_string(member + 1);
    }
    Log(level, line.c_str());
}

void VLog::CompactString(char* text, int maximum) {
    if (!text) return;
    if (maximum <= 0) {
        text[0] = 0;
        return;
    }
    size_t length = std::strlen(text);
    if (length <= static_cast<size_t>(maximum)) return;

    // Letters, digits, '-' and '.' stay; a lower-case letter after a removed
    // character is raised, so words stay apart.
    std::string s;
    bool removed = false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c) || c == '-' || c == '.') {
            if (removed && std::islower(c)) c = static_cast<unsigned char>(std::toupper(c));
            s += static_cast<char>(c);
            removed = false;
        } else {
            removed = true;
        }
    }
    auto squeeze = [&](auto matches) {
        size_t count = s.size();
        for (size_t i = s.size(); i-- > 1 && count > static_cast<size_t>(maximum);) {
            if (matches(static_cast<unsigned char>(s[i]))) {
                s[i] = ' ';
                --count;
            }
        }
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    };
    if (s.size() > static_cast<size_t>(maximum))
        squeeze([](unsigned char c) { return std::strchr("aeiou", c) && c; });
    if (s.size() > static_cast<size_t>(maximum))
        squeeze([](unsigned char c) { return std::islower(c) != 0; });
    if (s.size() > static_cast<size_t>(maximum))
        squeeze([](unsigned char c) { return std::isupper(c) != 0; });
    if (s.size() > static_cast<size_t>(maximum)) {
        if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0])))
            s.clear();
        else
            s.resize(std::min<size_t>(s.size(), 1));
    }
    std::memcpy(text, s.c_str(), s.size() + 1);
}
