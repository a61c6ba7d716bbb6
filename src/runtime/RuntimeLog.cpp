#include "runtime/RuntimeLog.h"

#include "foundation/OvLog.h"
#include "foundation/VLog.h"
#include "foundation/VSystemLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex sObserverMutex;
std::function<void(uint8_t, const std::string&)> sObserver;

void Observe(uint8_t level, const char* text) {
    std::lock_guard<std::mutex> lock(sObserverMutex);
    if (sObserver) sObserver(level, text);
}

} // namespace

void RtLogInstallObserver(std::function<void(uint8_t level, const std::string& text)> observer) {
    std::lock_guard<std::mutex> lock(sObserverMutex);
    sObserver = std::move(observer);
}

void RtLog(uint8_t level, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Observe(level, text);
    VLog::Log(level, text);
}

void RtPlatformLog(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Observe(0xFF, text);
    VSystemLog("%s", text);
}

void RtAppLog(int32_t level, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Observe(static_cast<uint8_t>(0xF0 | (level & 0x0F)), text);
    OvLogNoFlood(level, "%s", text);
}
