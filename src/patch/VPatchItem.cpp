#include "patch/VPatchItem.h"

#include "patch/VPatchProfileSource.h"
#include "patch/VPatchShowDataHooks.h"

VPatchItemInfo VPatchItem::sInfoHistory;

VPatchItem::VPatchItem() = default;

VPatchItem::VPatchItem(VPatchItemInfo& info, int index, unsigned int fieldMask) {
    mInfo.SetInfo(info, fieldMask, kPatchDetailAll);
    sInfoHistory = mInfo;
    mIndex = static_cast<unsigned int>(index);
    mInfo.mEditOrigin = kPatchNewItemOrigin;
}

VPatchItem::VPatchItem(TRef<VBlob*> blob, VPatchProfileSource* profiles) {
    if (blob) {
        mStamp = blob->GetTimeStamp();
        mIndex = blob->GetIndex();
    }
    VPatchItemInfo read(blob);
    uint32_t bits = 0;
    if (profiles && read.mDeviceType <= 255)
        bits = profiles->GetPatchBits(static_cast<unsigned char>(read.mDeviceType));
    mInfo.SetInfo(read, bits, kPatchDetailAll);
    sInfoHistory = mInfo;
    mInfo.mEditOrigin = read.mEditOrigin;
    mInfo.mConflictBits = read.mConflictBits;
}

VPatchItem::~VPatchItem() = default;

bool VPatchItem::HasStamp(BlobTimeStamp const& s) const {
    return mStamp.checkSum == s.checkSum && mStamp.sequence == s.sequence && mStamp.seconds == s.seconds &&
           mStamp.consoleID == s.consoleID;
}

void VPatchItem::CommitEditChanges(unsigned int changeCode) {
    TRef<VBlob*> blob;
    if (changeCode & kPatchChangeDeleted)
        blob = new VBlob(kPatchItemClass, 1, mIndex, 1, 0);
    else
        blob = mInfo.GetBlob(1, mIndex);
    PatchHub::SaveShowBlob(blob);
}

uint64_t VPatchItem::SetInfo(VPatchItemInfo& info, unsigned int fieldMask, unsigned int detailMask) {
    uint64_t changes = mInfo.SetInfo(info, fieldMask, detailMask);
    sInfoHistory = mInfo;
    return changes;
}

VPatchItem* VPatchItem::NullItem() {
    // Kept for the whole run: one reference that is never given back.
    static VPatchItem* sNullItem = [] {
        auto* item = new VPatchItem();
        item->IncRefCount();
        return item;
    }();
    return sNullItem;
}

VPatchItemInfo& VPatchItem::GetHistory() {
    sInfoHistory.ResetPlacement();
    return sInfoHistory;
}

bool VPatchItem::IsTypeDMX(int deviceType) {
    return deviceType > 100 || deviceType == 20 || deviceType == 21;
}

unsigned char VPatchItem::GetWheelConfig(int wheel) const {
    return (wheel >= 0 && wheel < 4) ? mInfo.mWheelConfig[wheel] : 0;
}

void VPatchItem::SetDimmerCurve(unsigned char const* pascal) {
    if (pascal)
        mInfo.mDimmerCurve = VStr255(pascal);
    else
        mInfo.mDimmerCurve = VStr255();
}

void VPatchItem::ChangeType(unsigned char deviceType, unsigned int, unsigned int keep) {
    mInfo.mDeviceType = deviceType;
    mInfo.mIsDMX = VPatchItemInfo::IsTypeDMX(deviceType);
    if (!(keep & kPatchFieldPreheat)) mInfo.mPreheat = 0;
    if (!(keep & kPatchFieldLegacyTriple))
        mInfo.mLegacyTriple[0] = mInfo.mLegacyTriple[1] = mInfo.mLegacyTriple[2] = 0;
    if (!(keep & kPatchFieldWheelConfig))
        for (uint8_t& w : mInfo.mWheelConfig) w = 0;
    if (!(keep & kPatchFieldIntensityDMX)) {
        mInfo.mIntensityBus = 0;
        mInfo.mIntensityAddress = 0;
        mInfo.mIntensityFootprint.ClearAll();
    }
    if (!(keep & kPatchFieldControlDMX)) {
        mInfo.mControlBus = 0;
        mInfo.mControlAddress = 0;
        mInfo.mControlFootprint.ClearAll();
    }
    if (!(keep & kPatchFieldAuxSlot)) mInfo.mAuxSlot = 0;
    if (!(keep & kPatchFieldSwapPanTilt)) mInfo.mSwapPanTilt = false;
    if (!(keep & kPatchFieldPanReversed)) mInfo.mPanReversed = false;
    if (!(keep & kPatchFieldTiltReversed)) mInfo.mTiltReversed = false;
    if (!(keep & kPatchFieldDimmerCurve)) mInfo.mDimmerCurve = VStr255();
}
