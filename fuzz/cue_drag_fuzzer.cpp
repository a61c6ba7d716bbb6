// The "PxOConsoleCueData" drag payload as the pasteboard hands it over:
// whatever it holds, the reader answers a dictionary of the kinds it
// expects, or nil, and never more than the payload's own data.
#include "fixtures/PxCueData.h"
#include "fixtures/PxCueDragData.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    // The seeds were written by "process" 4242.
    PxCueDragData::setProcessIdentifierForTesting(4242);
    const platform::PlData payload = platform::PlData::dataWithBytes(data, size);
    const platform::PlDictionary drag = PxCueDragData::decode(payload);
    if (drag.isNil()) return 0;
    const platform::PlObject single = drag.objectForKey("SingleCueData");
    if (!single.isNil()) {
        const auto cue = single.as<PxCueData>();
        if (!cue || cue->length() > size) __builtin_trap();
    }
    const platform::PlObject title = drag.objectForKey("Title");
    if (!title.isNil() && !title.isString()) __builtin_trap();
    // What was read writes back and reads again to the same keys.
    const platform::PlData again = PxCueDragData::encode(drag);
    if (again.isNil()) __builtin_trap();
    const platform::PlDictionary twice = PxCueDragData::decode(again);
    if (twice.isNil() || twice.count() != drag.count()) __builtin_trap();
    return 0;
}
