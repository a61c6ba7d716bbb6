// The head of a profile XML file as the library and the bundler peek it:
// identity, date, format, legacy names and the side files it names.
#include "profiles/VProfileXMLPeek.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    auto peek = VProfileXMLPeek::initWithData(data, size);
    (void)peek->isProfile();
    std::size_t total = peek->fixtureID().size();
    for (const auto& n : peek->legacyNames()) total += n.size();
    for (const auto& [path, role] : peek->paths()) total += path.size() + role.size();
    return total == static_cast<std::size_t>(-1);
}
