// OSC control names from the network: any pattern against any name, both
// bounded, never a throw or a runaway match.

#include "fixtures/OscNameMatcher.h"
#include "foundation/VSystemLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refused input is logged line by line; the lines would slow the run
    // and bury the fuzzer's own output.
    VSystemLogInstallSink([](const std::string&) {});
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t split = all.find('\n');
    const std::string_view pattern = all.substr(0, split);
    const std::string_view text = split == std::string_view::npos ? std::string_view() : all.substr(split + 1);
    if (const auto m = OscNameMatcher::compile(OscNameMatcher::patternText(pattern))) {
        m->matches(text);
        m->matchesPrefix(text);
    }
    OscNameMatcher::compile(pattern);
    return 0;
}
