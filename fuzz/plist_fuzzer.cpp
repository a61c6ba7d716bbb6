// Property lists from files, settings and servers: binary, XML and old-style
// text, recognised from their bytes. Whatever reads must write, and what is
// written must read back and write the same bytes again (a comparison of the
// bytes, so that a NaN read from the input counts as itself).
#include "platform/foundation/Foundation.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform;
    PlSetLogHandler([](PlLogLevel, std::string_view) {});
    PlReadLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxObjects = 100000;
    limits.maxDepth = 128;
    std::string error;
    const PlObject o = PlPropertyList::propertyListWithBytes(
        data, size, PlMutability::MutableContainersAndLeaves, nullptr, &error, limits);
    if (o.isNil()) {
        if (error.empty()) __builtin_trap(); // a refusal always says why
        return 0;
    }
    const PlData binary = PlPropertyList::dataWithPropertyList(o, PlPropertyListFormat::Binary, &error);
    if (binary.isNil()) __builtin_trap();
    const PlObject again =
        PlPropertyList::propertyListWithData(binary, PlMutability::Immutable, nullptr, &error);
    if (again.isNil()) __builtin_trap();
    const PlData twice = PlPropertyList::dataWithPropertyList(again, PlPropertyListFormat::Binary, &error);
    if (!twice.isEqual(binary)) __builtin_trap();
    (void)PlPropertyList::oldStyleText(o);
    (void)o.description();
    (void)o.deepMutableCopy();
    return 0;
}
