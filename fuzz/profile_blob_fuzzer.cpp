// Profile blobs (data class 189) as show files and the profile library hold
// them: the blob readers that build no profile, the profile built from the
// blob with its XML, resources and wheel configuration, and the lookups of
// stored files. The input is the blob's payload.
#include "profiles/VProfile.h"
#include "profiles/VProfileDeviceInfo.h"
#include "profiles/VWheelConfig.h"

#include "foundation/TRef.h"
#include "showdata/VBlob.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    auto* header = static_cast<BlobHeader*>(std::malloc(sizeof(BlobHeader) + size));
    if (!header) return 0;
    std::memset(header, 0, sizeof(BlobHeader));
    header->classID = 189;
    header->version = 1;
    header->length = static_cast<uint32_t>(sizeof(BlobHeader) + size);
    if (size) std::memcpy(header + 1, data, size);
    TRef<VBlob*> blob(new VBlob(header, 0, false));

    (void)VProfile::GetModDateFromBlobPtr(header);
    (void)VProfile::GetFixtureIDFromBlobPtr(header);
    (void)VProfile::GetFixtureLegacyInfoFromBlobPtr(header);
    try {
        TRef<VProfile*> profile(new VProfile(blob));
        VProfileDeviceInfo& info = *profile->GetDeviceInfo();
        (void)profile->GetHIName();
        (void)profile->GetModDateUInt32();
        for (const auto& [path, role] : info.paths()) {
            (void)info.dataForPath(path);
            (void)info.imageForPath(path);
        }
        if (const auto& config = info.wheelConfig()) {
            (void)config->dataForPath("gobos/ring.jpg");
            for (const auto& range : config->valueRanges())
                for (const auto& value : range->values())
                    if (!value->imagePath().empty()) (void)info.imageForPath(value->imagePath());
        }
    } catch (uint16_t) {
        // A damaged blob is refused; that is the answer.
    } catch (int32_t) {
        // So is a legacy section of a version no reader knows.
    } catch (int16_t) {
    }
    return 0;
}
