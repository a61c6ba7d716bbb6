// The crash record a previous run left on disk: the crash-check file and the
// raw stack trace, both read at start-up. Neither reader may crash, hang or
// read past what it was given, whatever the files hold.

#include "foundation/VTaskManager.h"
#include "platform/process/Symbolizer.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const std::optional<VCrashCheck> check = VTaskManager::ParseCrashCheck(text)) {
        if (check->pid <= 0) __builtin_trap();
    }
    const platform::RawTrace trace = platform::ParseRawTrace(text);
    if (trace.addresses.size() > 256 || trace.lines.size() > 256) __builtin_trap();
    for (const platform::MappedRegion& r : trace.regions)
        if (r.start >= r.end) __builtin_trap();
    return 0;
}
