#pragma once

// The runtime's log lines go through the shared logger with the console
// code's level bytes; standard-output lines are the console code's own
// traces and stay on standard output.

#include <cstdint>
#include <functional>
#include <string>

void RtLog(uint8_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The platform's own log (the lines the console code writes with the system
// log call rather than through the shared logger).
void RtPlatformLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A line of the application log at its own level (0 verbose to 4 error),
// flood-checked: the runtime's network-interface list writes there.
void RtAppLog(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Tests see every runtime line as well (level 0xFF for the platform log,
// 0xF0 plus the level for the application log); null removes the observer.
void RtLogInstallObserver(std::function<void(uint8_t level, const std::string& text)> observer);
