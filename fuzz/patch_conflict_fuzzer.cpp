// A show file's fixture list as it is read back: every entry is checked
// against all the others as adding it, and then moving it, would check it.
#include "../tests/app/PatchTestSupport.h"

#include "platform/foundation/Foundation.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform;
    PlSetLogHandler([](PlLogLevel, std::string_view) {});
    PlReadLimits limits;
    limits.maxBytes = 1 << 18;
    limits.maxObjects = 20000;
    limits.maxDepth = 32;
    std::string error;
    const PlDictionary list =
        PlPropertyList::propertyListWithBytes(data, size, PlMutability::MutableContainersAndLeaves, nullptr, &error,
                                              limits)
            .asDictionary();
    if (list.isNil() || list.count() > 64) return 0;
    patchtest::Host host;
    host.list = list;
    host.profiles.setObject(patchtest::Profile(1, 40), "Dimmer40");
    for (const std::string& name : list.keys()) {
        const PlDictionary entry = list.dictionaryForKey(name);
        const PxConflict conflict = host.ops.wouldCauseConflict(entry, PlString(name), nullptr, 40);
        if (conflict.code != 0 && conflict.message.isNil()) __builtin_trap(); // a refusal always says why
        host.ops.wouldCauseConflict(entry, PlString(name), PlString(name), 0);
    }
    return 0;
}
