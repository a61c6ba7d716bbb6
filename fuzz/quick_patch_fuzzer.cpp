// Quick-patch files ("VQpat") as the library and the bundle import read them,
// with the lookups their users make.
#include "profiles/VQuickPatch.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    VQuickPatch qp = VQuickPatch::quickPatchFromData(data, size);
    (void)qp.name();
    (void)qp.description();
    for (const auto& d : qp.devices()) {
        (void)qp.deviceWithName(d.name());
        for (const auto& c : d.components()) (void)c.locationOffset();
    }
    return 0;
}
