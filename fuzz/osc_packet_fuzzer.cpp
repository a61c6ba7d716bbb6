// OSC packets from the network: the decoder over any bytes, and every
// address component it yields matched as a control-name pattern against the
// names a layer offers. Never a throw, a read past the packet or a runaway
// match.

#include "control/osc/OscCodec.h"
#include "fixtures/OscNameMatcher.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

const char* const kNames[] = {"opacity", "intensity", "library", "file", "effect1", "effect1ratio",
                              "positionx", "scalexyz", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"};

void MatchComponents(const std::string& path) {
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::string_view part =
            std::string_view(path).substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (const auto m = OscNameMatcher::compile(OscNameMatcher::patternText(part)))
            for (const char* name : kNames) {
                m->matches(name);
                m->matchesPrefix(name);
            }
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OscDecodePacket({data, size}, platform::PlString("127.0.0.1"), [](const platform::PlDictionary& m) {
        MatchComponents(m.stringForKey("path").str());
        (void)m.arrayForKey("values").count();
    });
    return 0;
}
