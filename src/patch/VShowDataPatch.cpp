#include "patch/VShowDataPatch.h"

#include "foundation/VLog.h"
#include "patch/VPatchShowDataHooks.h"
#include "profiles/VProfile.h"

#include <cstring>

namespace {

constexpr uint16_t kPatchDataChange = 4;
constexpr uint16_t kFixtureLayoutClass = 172;
constexpr uint32_t kLiveMapIndex = 3;

bool BusTablesDiffer(DMXBusMap const& a, DMXBusMap const& b) {
    for (int i = 0; i < kDMXMaxBuses; ++i) {
        DMXBusEntry const& x = a.entries[i];
        DMXBusEntry const& y = b.entries[i];
        if (x.deviceID != y.deviceID || x.flags != y.flags || x.port != y.port) return true;
    }
    return false;
}

} // namespace

VShowDataPatch::VShowDataPatch() = default;
VShowDataPatch::~VShowDataPatch() = default;

TRef<VPatchProfileSource*> VShowDataPatch::GetProfiles() {
    if (!mProfiles) mProfiles = PatchHub::GetPatchProfiles();
    return mProfiles;
}

TRef<VProfile*> VShowDataPatch::GetProfileForChannel(unsigned short channel) {
    unsigned char type = ChannelDeviceType(channel);
    TRef<VPatchProfileSource*> profiles = GetProfiles();
    if (!type || !profiles) return nullptr;
    return profiles->GetPatchProfile(type);
}

bool VShowDataPatch::LoadBlob(TRef<VBlob*> blob) {
    if (!blob || !blob->GetHeader()) return false;
    uint16_t blobClass = blob->GetClassID();
    uint32_t index = blob->GetIndex();
    bool isItem = blobClass == kPatchItemClass && index >= 1 && index <= kPatchMaxItems;

    TRef<VPatchItem*> remembered;
    if (isItem) {
        remembered = GetPatchItem(static_cast<unsigned short>(index));
        // Already this very blob.
        if (remembered && remembered->HasStamp(blob->GetTimeStamp())) return false;
    }
    bool result = VShowPatch::LoadBlob(blob);

    if (blob->flag) {
        if (blobClass == kPatchItemClass || blobClass == kPatchMapClass)
            PatchHub::SendLoadedNotify(blobClass);
        if (IsLoaded()) {
            ComputeItemConflicts(true);
            ComputeDMXMapConflicts(true);
            VLog::LogChannelBits("----------------Patch Channels Used Bits  ", ChannelsInUse(), 8);
        }
    } else if (blob->tag == 0) {
        ComputeItemConflicts(false);
        ComputeDMXMapConflicts(false);
    }

    if (index != 0) {
        if (isItem && blob->GetSubClassID() == 1 && IsEditing()) {
            if (!blob->IsEmtpy()) {
                if (VPatchItemInfo::IsReadablePayload(blob->GetDataPtr(), blob->GetDataLength())) {
                    TRef<VPatchItem*> item(new VPatchItem(blob, GetProfiles().Get()));
                    uint32_t code = remembered
                                        ? static_cast<uint32_t>(
                                              remembered->GetInfo().GetInfoDifferences(item->GetInfo())) |
                                              kPatchChangeChanged
                                        : kPatchChangeNew;
                    PatchHub::NotifyPatchEditItem(item, code);
                }
            } else if (remembered) {
                PatchHub::NotifyPatchEditItem(remembered, kPatchChangeDeleted);
            }
        } else if (blobClass == kPatchMapClass && index == kPatchEditMapIndex) {
            PatchHub::NotifyDataChange(kPatchDataChange, kPatchMapClass, kPatchEditMapIndex);
        } else if (blobClass == kFixtureLayoutClass) {
            PatchHub::NotifyDataChange(kPatchDataChange, kFixtureLayoutClass, index);
        }
        if (blobClass == kPatchMapClass && index == kLiveMapIndex && blob->tag == 0)
            PatchHub::NotifyDataChange(kPatchDataChange, kPatchMapClass, kLiveMapIndex);
    }
    return result;
}

unsigned int VShowDataPatch::Compare(TRef<VShowDataPatch*> other) {
    if (!other) return 0;
    UpdateBusTable();
    unsigned int result = 0;
    for (int i = 1; i <= kPatchMaxItems; ++i) {
        auto index = static_cast<unsigned short>(i);
        TRef<VPatchItem*> mine = GetPatchItem(index);
        TRef<VPatchItem*> theirs = other->GetPatchItem(index);
        if (mine && theirs)
            result |= static_cast<uint32_t>(mine->GetInfo().GetInfoDifferences(theirs->GetInfo()));
        else if (theirs)
            result |= kPatchChangeNew;
        else if (mine)
            result |= kPatchChangeDeleted;
    }
    if (BusTablesDiffer(GetDMXBusMap(), other->GetDMXBusMap())) result |= 0x1000000;
    return result;
}

void VShowDataPatch::SaveEditPatch(TRef<VShowDataPatch*> edit) {
    if (!edit) return;
    UpdateBusTable();
    for (int i = 1; i <= kPatchMaxItems; ++i) {
        auto index = static_cast<unsigned short>(i);
        TRef<VPatchItem*> mine = GetPatchItem(index);
        TRef<VPatchItem*> theirs = edit->GetPatchItem(index);
        if (theirs) {
            if (!mine || static_cast<uint32_t>(mine->GetInfo().GetInfoDifferences(theirs->GetInfo())) != 0)
                PatchHub::SaveShowBlob(theirs->GetInfo().GetBlob(0, index));
        } else if (mine) {
            PatchHub::SaveShowBlob(TRef<VBlob*>(new VBlob(kPatchItemClass, 0, index, 1, 0)));
        }
    }
    if (BusTablesDiffer(GetDMXBusMap(), edit->GetDMXBusMap()))
        PatchHub::SaveShowBlob(edit->GetDMXUniverseBlob(false));
}

TRef<VShowDataPatch*> VShowDataPatch::Clone() {
    TRef<VShowDataPatch*> copy(new VShowDataPatch());
    TRef<VPatchProfileSource*> profiles = GetProfiles();
    copy->mProfiles = profiles;
    for (int i = 1; i <= kPatchMaxItems; ++i) {
        auto index = static_cast<unsigned short>(i);
        TRef<VPatchItem*> item = GetPatchItem(index);
        if (!item) continue;
        TRef<VPatchItem*> twin(new VPatchItem(item->GetInfo().GetBlob(0, index), profiles.Get()));
        copy->PutItem(index, twin);
    }
    copy->SetDMXBusMap(GetDMXBusMap());
    copy->SetKeptMapBlob(GetKeptMapBlob());
    copy->ComputeItemConflicts(false);
    copy->ComputeDMXMapConflicts(true);
    return copy;
}
