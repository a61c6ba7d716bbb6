// The legacy binary sections of older profile records, each handed to its
// reader as the blob reader hands the inflated section. The first byte picks
// the section; the rest is the section.
#include "foundation/TRef.h"
#include "foundation/VSystemLog.h"
#include "platform/foundation/PlData.h"
#include "profiles/VProfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refused input is logged line by line; the lines would slow the run
    // and bury the fuzzer's own output.
    VSystemLogInstallSink([](const std::string&) {});
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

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
