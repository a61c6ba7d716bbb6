// The compressed-data form read from profile bundles and packed value
// ranges: a stated length and a zlib stream, both from outside.
#include "foundation/VNSDataCategory.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    platform::PlData input = platform::PlData::dataWithBytes(data, size);
    platform::PlData out = VNSDataCategory::decompress(input);
    if (!out.isNil()) {
        // Whatever reads back must survive a round trip.
        platform::PlData again = VNSDataCategory::decompress(VNSDataCategory::compress(out));
        if (!again.isEqual(out)) __builtin_trap();
    }
    return 0;
}
