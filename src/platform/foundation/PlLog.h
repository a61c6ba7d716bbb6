#pragma once
// Where the platform layer reports what it refuses or drops. It stands below
// the application's loggers, so it writes to standard error until one of
// them installs itself as the handler at start-up.

#include <functional>
#include <string_view>

namespace platform {

enum class PlLogLevel { Debug, Info, Warning, Error };

void PlLog(PlLogLevel level, std::string_view text);
// Replaces the handler (thread-safe); an empty function restores standard error.
void PlSetLogHandler(std::function<void(PlLogLevel, std::string_view)> handler);

} // namespace platform
