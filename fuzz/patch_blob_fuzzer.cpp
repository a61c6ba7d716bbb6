// Patch blobs as a show folder or another console might hand them over,
// damaged in any way: class-174 item records, class-127 universe maps and the
// legacy whole-patch blob in either byte order. Whatever is read must write
// back and read again to the same patch.
#include "patch/FileBasicPatchInfo.h"
#include "patch/VPatchProfileSource.h"
#include "patch/VShowDataPatch.h"
#include "profiles/VProfile.h"
#include "showdata/VBlob.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Damaged blobs are logged; the lines stay out of the fuzzer's output.
class SilentLog {
public:
    SilentLog() {
        std::fflush(nullptr);
        savedOut = dup(1);
        savedErr = dup(2);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
            close(null);
        }
    }
    ~SilentLog() {
        std::fflush(nullptr);
        if (savedOut >= 0) dup2(savedOut, 1), close(savedOut);
        if (savedErr >= 0) dup2(savedErr, 2), close(savedErr);
    }

private:
    int savedOut = -1;
    int savedErr = -1;
};

// Every third device type has no profile; the others allow every field.
class Profiles : public VPatchProfileSource {
public:
    uint32_t GetPatchBits(unsigned char t) override { return t % 3 ? 0x3F1FF6u : 0; }
    uint16_t GetNumDMXAddresses(unsigned char t) override { return t % 3 ? t : 0; }
    TRef<VProfile*> GetPatchProfile(unsigned char t) override { return t % 3 ? placeholder : nullptr; }
    std::string GetDeviceID(unsigned char) override { return "Fuzz/Fixture/Option"; }

private:
    TRef<VProfile*> placeholder{new VProfile()};
};

bool HasNaN(VPatchItemInfo const& r) {
    for (float f : {r.mLocation2D[0], r.mLocation2D[1], r.mLocation3D[0], r.mLocation3D[1], r.mLocation3D[2],
                    r.mCableVector[0], r.mCableVector[1], r.mCableVector[2], r.mDownVector[0],
                    r.mDownVector[1], r.mDownVector[2]})
        if (std::isnan(f)) return true;
    return false;
}

void SameRecord(VPatchItemInfo const& a, VPatchItemInfo const& b) {
    uint64_t ignored = kPatchFieldConflicts;
    if (HasNaN(a) || HasNaN(b))
        ignored |= kPatchField2DLocation | kPatchField3DPlacement | (0xFFFFFull << 32);
    if (a.GetInfoDifferences(b) & ~ignored) __builtin_trap();
}

void SameDefinedBuses(DMXBusMap const& a, DMXBusMap const& b) {
    for (int i = 0; i < kDMXMaxBuses; ++i) {
        DMXBusEntry const& x = a.entries[i];
        DMXBusEntry const& y = b.entries[i];
        bool written = x.deviceID != 0 && (x.flags & kDMXBusDefined);
        if (y.deviceID != (written ? x.deviceID : 0)) __builtin_trap();
        if (written && (y.port != x.port || (y.flags & 0x2F) != ((x.flags & 0x0F) | kDMXBusDefined)))
            __builtin_trap();
    }
}

void Exercise(VShowDataPatch& patch) {
    patch.GetAllConflicts();
    patch.GetPatchedChannels();
    for (TRef<VPatchItem*> item = patch.NextItem(nullptr); item; item = patch.NextItem(item)) {
        patch.GetItemAddresses(item->GetChannel(), true);
        patch.GetItemAddresses(item->GetChannel(), false);
        item->GetInfo().description();
        item->GetInfo().ControlDMXString(0);
        uint16_t bus = item->GetInfo().mIntensityBus;
        unsigned short slot = 1;
        patch.GetNextChannel(bus, slot, 3);
        patch.IsDMXAddressUsed(bus, item->GetInfo().mIntensityAddress, 4);
    }
    patch.ChangeFixtureType(1, 2);
    TRef<VShowDataPatch*> copy = patch.Clone();
    patch.Compare(copy);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size > (1u << 20)) return 0;
    uint8_t mode = data[0] % 4;
    uint8_t flags = data[1];
    uint32_t index = static_cast<uint32_t>(data[2] | data[3] << 8);
    uint16_t subclass = data[4] % 3;
    uint16_t version = data[5];
    const uint8_t* payload = data + 6;
    auto length = static_cast<uint32_t>(size - 6);

    SilentLog quiet;
    TRef<VPatchProfileSource*> profiles(new Profiles());
    if (mode == 0 || mode == 1) {
        uint16_t blobClass = mode == 0 ? kPatchItemClass : kPatchMapClass;
        TRef<VBlob*> blob(new VBlob(length ? payload : nullptr, length, blobClass, subclass, index, version,
                                    static_cast<int16_t>(flags & 4 ? 1 : 0), (flags & 2) != 0));
        if (mode == 0) {
            VPatchItemInfo read(blob);
            VPatchItemInfo again(read.GetBlob(0, 1));
            SameRecord(read, again);
        } else {
            TRef<VShowPatch*> map(new VShowPatch());
            map->LoadDMXUniverseBlob(blob);
            TRef<VShowPatch*> back(new VShowPatch());
            back->LoadDMXUniverseBlob(map->GetDMXUniverseBlob(false));
            SameDefinedBuses(map->GetDMXBusMap(), back->GetDMXBusMap());
        }
        TRef<VShowDataPatch*> patch(new VShowDataPatch());
        patch->GetProfiles();
        if (flags & 1) patch->EditingPrep();
        patch->LoadBlob(blob);
        patch->LoadBlob(TRef<VBlob*>(new VBlob(nullptr, 0, kPatchItemClass, 0, 0, 1, 1, true)));
        patch->LoadBlob(TRef<VBlob*>(new VBlob(nullptr, 0, kPatchMapClass, 0, 0, 1, 1, true)));
        patch->LoadBlob(blob);
        Exercise(*patch);
        return 0;
    }

    TRef<VBlob*> blob(new VBlob(length ? payload : nullptr, length, kPatchMapClass, 0, 1, version));
    TRef<VShowPatch*> first(new VShowPatch(blob, profiles, mode == 3));
    BlobHeader* written = first->GetPatchBlobPtr(1);
    if (!written) return 0;
    TRef<VBlob*> rewritten(new VBlob(written, 0, false));
    TRef<VShowPatch*> second(new VShowPatch(rewritten, profiles, false));
    if (first->GetPatchCount() != second->GetPatchCount()) __builtin_trap();
    for (TRef<VPatchItem*> a = first->NextItem(nullptr); a; a = first->NextItem(a)) {
        TRef<VPatchItem*> b = second->GetPatchItem(static_cast<unsigned short>(a->GetIndex()));
        if (!b) __builtin_trap();
        SameRecord(a->GetInfo(), b->GetInfo());
        if (!(a->GetInfo().mDimmerCurve == b->GetInfo().mDimmerCurve)) __builtin_trap();
    }
    DMXBusMap const& x = first->GetDMXBusMap();
    DMXBusMap const& y = second->GetDMXBusMap();
    // The record carries the entries up to the last one with a device.
    if (x.busCount != y.busCount || std::memcmp(x.entries, y.entries, x.busCount * sizeof(DMXBusEntry)) != 0)
        __builtin_trap();
    return 0;
}
