#include "patch/VShowPatch.h"

#include "foundation/VLog.h"
#include "platform/runloop/MainThread.h"
#include "profiles/VProfile.h"

namespace {

// Item differences that only change how a channel is output, not which
// device sits on it: 3D placement, preheat, dimmer curve and the pan/tilt
// options.
constexpr uint64_t kUpdateOnlyDifferences = 0xE0605;
constexpr uint32_t kKeptMapIndex = 4;

} // namespace

VShowPatch::VShowPatch() {
    ClearLoadState();
}

VShowPatch::VShowPatch(TRef<VPatchProfileSource*> profiles) : mProfiles(profiles) {
    ClearLoadState();
}

VShowPatch::VShowPatch(TRef<VBlob*> blob, TRef<VPatchProfileSource*> profiles, bool swap)
    : mProfiles(profiles) {
    ClearLoadState();
    Init(blob, swap);
}

VShowPatch::~VShowPatch() = default;

void VShowPatch::ClearLoadState() {
    mChannelsToResend.ClearAll();
    mChannelsToUpdate.ClearAll();
    mActivationNeeded = false;
    mItemsLoaded = false;
    mMapLoaded = false;
    mBuiltOffMainThread = !platform::IsMainThread();
}

TRef<VPatchProfileSource*> VShowPatch::GetProfiles() {
    return mProfiles;
}

unsigned int VShowPatch::GetPatchBits(unsigned char deviceType) {
    TRef<VPatchProfileSource*> profiles = GetProfiles();
    return profiles ? profiles->GetPatchBits(deviceType) : 0;
}

unsigned int VShowPatch::GetSelectedPatchBits(VChannelBits& channels) {
    unsigned int bits = 0;
    for (unsigned char type : GetSelectedDeviceTypes(channels)) bits |= GetPatchBits(type);
    return bits;
}

bool VShowPatch::NeedsActivation() {
    return mActivationNeeded || !mChannelsToResend.IsClear() || !mChannelsToUpdate.IsClear();
}

void VShowPatch::ClearActivationNeeded() {
    mChannelsToResend.ClearAll();
    mChannelsToUpdate.ClearAll();
    mActivationNeeded = false;
}

void VShowPatch::NoteChannel(VChannelBits& set, uint16_t channel) {
    if (mBuiltOffMainThread && channel >= 1 && channel <= kPatchMaxChannels) set.Set(channel - 1, true);
}

bool VShowPatch::LoadBlob(TRef<VBlob*> blob) {
    if (!blob || !blob->GetHeader()) return false;
    uint16_t blobClass = blob->GetClassID();
    uint16_t subclass = blob->GetSubClassID();
    uint32_t index = blob->GetIndex();
    if (blob->flag) {
        if (blobClass == kPatchMapClass) mMapLoaded = true;
        if (blobClass == kPatchItemClass) mItemsLoaded = true;
    }
    if (index == 0) return false;

    if (blobClass == kPatchMapClass) {
        if ((index == kPatchMapIndex && !IsEditing()) || (index == kPatchEditMapIndex && IsEditing())) {
            LoadDMXUniverseBlob(blob);
            mActivationNeeded = true;
        } else if (index == kKeptMapIndex) {
            SetKeptMapBlob(blob);
        }
        return true;
    }
    if (blobClass != kPatchItemClass) return true;
    if (!((subclass == 0 && !IsEditing()) || (subclass == 1 && IsEditing()))) return true;

    if (index > kPatchMaxItems) {
        LogDamaged("patch item index", index);
        return false;
    }
    auto slot = static_cast<unsigned short>(index);
    if (blob->IsEmtpy()) {
        mActivationNeeded = true;
        DeletePatchItem(slot);
        return true;
    }
    // A damaged record must not replace the item it was meant for.
    if (!VPatchItemInfo::IsReadablePayload(blob->GetDataPtr(), blob->GetDataLength())) {
        LogDamaged("patch item", index);
        return false;
    }
    mActivationNeeded = true;
    TRef<VPatchItem*> old = GetPatchItem(slot);
    TRef<VPatchProfileSource*> profiles = GetProfiles();
    TRef<VPatchItem*> item(new VPatchItem(blob, profiles.Get()));
    PutItem(slot, item);

    bool result = true;
    if (mItemsLoaded && mMapLoaded) {
        uint64_t diff = 0;
        if (old) {
            diff = old->GetInfo().GetInfoDifferences(item->GetInfo());
            result = diff != 0;
        }
        if (!old || (diff & (kPatchFieldDeviceType | kPatchFieldChannel))) {
            NoteChannel(mChannelsToResend, item->GetChannel());
            if (old && old->GetChannel()) NoteChannel(mChannelsToResend, old->GetChannel());
        } else if (diff & kUpdateOnlyDifferences) {
            NoteChannel(mChannelsToUpdate, item->GetChannel());
        }
    }
    if (blob->tag == 0) ComputeItemConflicts(false);
    return result;
}

void VShowPatch::ChangeFixtureType(unsigned char oldType, unsigned char newType) {
    TRef<VPatchProfileSource*> profiles = GetProfiles();
    if (!profiles || !profiles->GetPatchProfile(oldType) || !profiles->GetPatchProfile(newType)) return;
    unsigned int b = profiles->GetPatchBits(newType);
    uint16_t footprint = profiles->GetNumDMXAddresses(newType);
    for (int i = 1; i <= kPatchMaxItems; ++i) {
        TRef<VPatchItem*> item = GetPatchItem(static_cast<unsigned short>(i));
        if (!item || item->GetDeviceType() != oldType) continue;
        VPatchItemInfo info = item->GetInfo();
        info.mDeviceType = newType;
        info.mConflictBits = 0;
        info.mIsDMX = VPatchItemInfo::IsTypeDMX(newType);
        if (!(b & kPatchFieldIntensityDMX)) {
            info.mIntensityAddress = 0;
            info.mIntensityFootprint.ClearAll();
        }
        if (!(b & kPatchFieldControlDMX)) {
            info.mControlAddress = 0;
            info.mControlFootprint.ClearAll();
        } else if (info.mControlAddress != 0) {
            info.mControlFootprint = GetBits(info.mControlAddress, footprint);
        }
        if (!(b & kPatchFieldAuxSlot)) info.mAuxSlot = 0;
        if (!(b & kPatchFieldSwapPanTilt)) info.mSwapPanTilt = false;
        if (!(b & kPatchFieldPanReversed)) info.mPanReversed = false;
        if (!(b & kPatchFieldTiltReversed)) info.mTiltReversed = false;
        // The parts cleared above must be taken too: under b alone, a part
        // the new profile lacks would keep its old address.
        unsigned int rewritten = kPatchFieldIntensityDMX | kPatchFieldControlDMX | kPatchFieldAuxSlot |
                                 kPatchFieldSwapPanTilt | kPatchFieldPanReversed | kPatchFieldTiltReversed;
        item->SetInfo(info, b | rewritten, kPatchDetailAll);
    }
    // Addresses and footprints moved: the derived tables are stale.
    ComputeItemConflicts(false);
}
