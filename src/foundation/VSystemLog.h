#pragma once

// The platform's system log: the lines the logging code writes there go to
// standard error (which stays on the terminal or the session's journal when
// standard output is the log file), one whole line per call.

#include <functional>
#include <string>

void VSystemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Tests see the lines instead (null restores standard error).
void VSystemLogInstallSink(std::function<void(const std::string& line)> sink);
