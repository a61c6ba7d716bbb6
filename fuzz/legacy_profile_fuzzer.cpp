// The legacy binary sections of older profile records, each handed to its
// reader as the blob reader hands the inflated section. The first byte picks
// the section; the rest is the section.
#include "profiles/VProfile.h"

#include "foundation/TRef.h"

#include "platform/foundation/PlData.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    static constexpr uint16_t kKeys[] = {5, 6, 7, 8, 9, 10, 25, 26};
    TRef<VProfile*> profile(new VProfile());
    // A luminaire section first, so the label readers see records.
    const uint16_t key = kKeys[data[0] % std::size(kKeys)];
    const platform::PlData section = platform::PlData::dataWithBytes(data + 1, size - 1);
    try {
        VProfile::ReadLegacySection(*profile, 5, section);
    } catch (int32_t) {
    }
    try {
        VProfile::ReadLegacySection(*profile, key, section);
    } catch (int32_t) {
        // A version the readers do not know.
    } catch (int16_t) {
    }
    return 0;
}
