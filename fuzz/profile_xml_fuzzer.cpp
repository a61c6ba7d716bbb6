// Profile XML documents as profile blobs carry them: the import into the
// profile record and its object model, the checks and lookups made of the
// result, and the keyed archive of its value ranges.
#include "profiles/VProfile.h"
#include "profiles/VProfileDeviceInfo.h"
#include "profiles/VProfileParam.h"
#include "profiles/VProfileValueRange.h"

#include "foundation/TRef.h"

#include "platform/archive/KeyedArchive.h"
#include "platform/foundation/PlArray.h"
#include "platform/foundation/PlData.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The import logs what it finds wrong; the fuzzer's own report is on stderr.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    VProfileValueRange::RegisterCoder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    TRef<VProfile*> profile(new VProfile());
    profile->mDeviceInfo->setFixtureID("Fuzz/Profile/-");
    profile->ImportXML(platform::PlData::dataWithBytes(data, size));

    VProfileDeviceInfo& info = *profile->GetDeviceInfo();
    info.sanity();
    (void)info.paramValueRangeIDs();
    (void)info.colorRanges();
    (void)info.isSubtractiveMixer();
    (void)info.memoryFootprintEstimate();
    for (uint16_t id = 0; id <= 60; ++id) (void)info.dmxChannelFromParamID(id);

    // Every range archives and reads back.
    std::vector<platform::PlObject> ranges;
    for (const auto& [id, range] : info.valueRangeByID()) {
        (void)range->description();
        ranges.push_back(platform::PlObject(range));
    }
    if (!ranges.empty()) {
        std::string error;
        platform::PlData archive = platform::KeyedArchiver::archivedDataWithRootObject(
            platform::PlArray::arrayWithVector(ranges), &error);
        if (archive.isNil()) __builtin_trap();
        platform::PlObject back = platform::KeyedUnarchiver::unarchivedObject(
            archive, VProfileValueRange::ArchiveClassNames(), &error);
        if (!back.isArray() || back.asArray().count() != ranges.size()) __builtin_trap();
    }
    StatusEntryProfileInfo status;
    profile->GetStatusEntryInfo(status);
    return 0;
}
