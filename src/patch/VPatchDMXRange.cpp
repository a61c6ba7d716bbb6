#include "patch/VPatchDMXRange.h"

#include "platform/archive/KeyedArchive.h"
#include "profiles/ProfileXML.h"

#include <cstdio>
#include <mutex>

using platform::PlArray;
using platform::PlData;
using platform::PlObject;
using platform::PlRef;

namespace {

void EncodeRange(VPatchDMXRange const& r, platform::KeyedArchiver& a) {
    a.encodeInt32(r.channel(), "channel");
    a.encodeInt32(r.universe(), "universe");
    a.encodeInt32(r.address(), "address");
    a.encodeInt32(r.size(), "size");
}

// A field the range cannot hold is as if absent, which leaves the range
// invalid.
uint16_t Field(platform::KeyedUnarchiver& u, const char* key) {
    return profilexml::ArchivedU16(u, key, "DMX range");
}

PlRef<VPatchDMXRange> DecodeRange(platform::KeyedUnarchiver& u) {
    auto r = platform::PlMake<VPatchDMXRange>();
    r->setChannel(Field(u, "channel"));
    r->setUniverse(Field(u, "universe"));
    r->setAddress(Field(u, "address"));
    r->setSize(Field(u, "size"));
    return r;
}

void RegisterCoder() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::RegisterKeyedClass<VPatchDMXRange>(VPatchDMXRange::kArchiveClassName,
                                                     {VPatchDMXRange::kArchiveClassName, "NSObject"},
                                                     &EncodeRange, &DecodeRange);
    });
}

} // namespace

PlRef<VPatchDMXRange> VPatchDMXRange::rangeWithChannel(uint16_t channel, uint16_t universe, uint16_t address,
                                                       uint16_t size) {
    auto r = platform::PlMake<VPatchDMXRange>();
    r->mChannel = channel;
    r->mUniverse = universe;
    r->mAddress = address;
    r->mSize = size;
    return r;
}

bool VPatchDMXRange::isEqual(platform::PlBase const& other) const {
    auto const* o = dynamic_cast<VPatchDMXRange const*>(&other);
    return o && o->mChannel == mChannel && o->mUniverse == mUniverse && o->mAddress == mAddress &&
           o->mSize == mSize;
}

std::size_t VPatchDMXRange::hash() const noexcept {
    return (std::size_t(mChannel) << 48) ^ (std::size_t(mUniverse) << 32) ^ (std::size_t(mAddress) << 16) ^
           mSize;
}

std::string VPatchDMXRange::description() const {
    if (!isValid()) return "Invalid DMX Range";
    char text[96];
    if (mSize == 1)
        std::snprintf(text, sizeof text, "chan: %d  address: %d.%d", mChannel, mUniverse - 1, mAddress);
    else
        std::snprintf(text, sizeof text, "chan: %d  address: %d.%d-%d", mChannel, mUniverse - 1, mAddress,
                      mAddress + mSize - 1);
    return text;
}

PlData VPatchDMXRange::ArchiveRanges(PlArray const& ranges) {
    RegisterCoder();
    return platform::KeyedArchiver::archivedDataWithRootObject(ranges ? PlObject(ranges)
                                                                      : PlObject(PlArray::array()));
}

PlArray VPatchDMXRange::UnarchiveRanges(void const* bytes, std::size_t length) {
    RegisterCoder();
    if (!bytes || !length) return nullptr;
    PlObject root = platform::KeyedUnarchiver::unarchivedObject(bytes, length, {kArchiveClassName});
    PlArray array = PlArray::cast(root);
    if (!array) return nullptr;
    for (PlObject const& o : array.objects())
        if (!dynamic_cast<VPatchDMXRange const*>(o.get())) return nullptr;
    return array;
}
