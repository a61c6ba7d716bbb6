#include "platform/foundation/PlLog.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
namespace {

using Handler = std::function<void(PlLogLevel, std::string_view)>;

std::mutex& HandlerMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<Handler>& CurrentHandler() {
    static std::shared_ptr<Handler> h;
    return h;
}

const char* LevelLetter(PlLogLevel level) {
    switch (level) {
    case PlLogLevel::Debug:
        return "d";
    case PlLogLevel::Info:
        return "i";
    case PlLogLevel::Warning:
        return "w";
    case PlLogLevel::Error:
        return "e";
    }
    return "?";
}

} // namespace

void PlLog(PlLogLevel level, std::string_view text) {
    std::shared_ptr<Handler> h;
    {
        std::lock_guard lock(HandlerMutex());
        h = CurrentHandler();
    }
    if (h && *h) {
        (*h)(level, text);
        return;
    }
    std::string line = std::string("-") + LevelLetter(level) + " [platform] ";
    line.append(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void PlSetLogHandler(Handler handler) {
    auto h = handler ? std::make_shared<Handler>(std::move(handler)) : nullptr;
    std::lock_guard lock(HandlerMutex());
    CurrentHandler() = std::move(h);
}

} // namespace platform
