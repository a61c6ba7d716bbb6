// Show files as they arrive from disk: whatever the bytes hold, the reader
// answers a show-data dictionary or refuses with a reason, and converting the
// fixture entries of what it accepted never fails on their shape.
#include "app/PxOController.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    platform::PlDictionary show =
        PxOController::showDataFromBytes(platform::PlData::dataWithBytes(data, size), &error);
    if (show.isNil()) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    const platform::PlObject fixtures = show.objectForKey("DataByFixtureName");
    if (fixtures.isDictionary() && fixtures.isMutable())
        PxOController::upgradeFixtureEntries(platform::PlDictionary::cast(fixtures), platform::PlDictionary());
    return 0;
}
