#include "foundation/VSystemLog.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex& SinkLock() {
    static std::mutex m;
    return m;
}

std::function<void(const std::string&)>& Sink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

} // namespace

void VSystemLogInstallSink(std::function<void(const std::string& line)> sink) {
    std::lock_guard<std::mutex> lock(SinkLock());
    Sink() = std::move(sink);
}

void VSystemLog(const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(SinkLock());
    if (Sink()) {
        Sink()(text);
        return;
    }
    std::string line =
        std::string(program_invocation_short_name) + "[" + std::to_string(getpid()) + "] " + text;
    if (line.empty() || line.back() != '\n') line += '\n';
    (void)!write(STDERR_FILENO, line.data(), line.size());
}
