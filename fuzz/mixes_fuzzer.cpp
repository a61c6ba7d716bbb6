// A server's "mixes" preference as it arrives: any property list. The model
// takes it twice (a full configuration, then the same again, which must
// change nothing once written back) and what it writes back must configure
// to the same dictionary. No mix outside 000 to 999 is ever kept.
#include "foundation/OvLog.h"
#include "platform/foundation/Foundation.h"
#include "servers/mixes/MixRectangle.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform;
    PlSetLogHandler([](PlLogLevel, std::string_view) {});
    sLogLevel = kOvLogPlain + 1;
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    PlReadLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxObjects = 20000;
    limits.maxDepth = 32;
    std::string error;
    const PlObject o = PlPropertyList::propertyListWithBytes(data, size, PlMutability::MutableContainersAndLeaves,
                                                             nullptr, &error, limits);
    MixRectangle::resetForTesting();
    MixRectangle::applyRemoteChanges(o);
    const PlDictionary own = MixRectangle::rebuildDict();
    for (const MixRectangleRef& m : MixRectangle::sortedMixRectangles()) {
        // The server model sizes its tables by these numbers.
        if (m->mixIndex() < 0 || m->mixIndex() > kMixNumberMax) __builtin_trap();
        (void)m->worldrect();
        (void)m->description();
    }
    MixRectangle::applyRemoteChanges(own);
    const PlDictionary again = MixRectangle::rebuildDict();
    if (MixRectangle::applyRemoteChanges(again)) __builtin_trap(); // a model equal to its own dictionary
    return 0;
}
