#pragma once

#include "foundation/TRef.h"
#include "patch/VPatchItemInfo.h"
#include "showdata/VBlob.h"

#include <cstdint>

class VPatchProfileSource;

// One patched device as the patch table holds it: its record, the item index
// (1 to 2000, also the index of its blob) and the stamp of the blob it was
// read from (zero for an item made in memory).
class VPatchItem {
public:
    VPatchItem();
    // Takes the record through SetInfo under the field mask (normally the
    // profile's patch bits); a new item, edit origin 12345.
    VPatchItem(VPatchItemInfo& info, int index, unsigned int fieldMask);
    // Reads a class-174 blob; the profile set decides which fields stay. The
    // edit origin and the conflict bits come from the blob as they are.
    VPatchItem(TRef<VBlob*> blob, VPatchProfileSource* profiles);
    VPatchItem(VPatchItem const&) = delete;
    VPatchItem& operator=(VPatchItem const&) = delete;
    virtual ~VPatchItem();

    void IncRefCount() { ++mRefCount; }
    void DecRefCount() {
        if (--mRefCount <= 0) delete this;
    }
    int32_t GetRefCount() const { return mRefCount; }

    // Writes the item's edit copy (subclass 1) to the show data; a deletion
    // writes an empty blob.
    virtual void CommitEditChanges(unsigned int changeCode);
    virtual void SendPatchInfo(int) {}
    void Save(unsigned short) {}

    uint64_t SetInfo(VPatchItemInfo& info, unsigned int fieldMask, unsigned int detailMask);

    VPatchItemInfo& GetInfo() { return mInfo; }
    VPatchItemInfo const& GetInfo() const { return mInfo; }
    unsigned int GetIndex() const { return mIndex; }
    void SetIndex(unsigned int index) { mIndex = index; }
    BlobTimeStamp const& GetStamp() const { return mStamp; }
    bool HasStamp(BlobTimeStamp const& stamp) const;

    uint16_t GetDeviceType() const { return mInfo.mDeviceType; }
    uint16_t GetChannel() const { return mInfo.mChannel; }

    static VPatchItem* NullItem();
    // The last record set into any item, its placement reset to the null one.
    static VPatchItemInfo& GetHistory();
    static bool IsTypeDMX(int deviceType);
    static bool IsTypeArc(int) { return false; }

    void EditingPrep() { mInfo.mEditOrigin = mInfo.mChannel; }
    void EditingDone() { mInfo.mEditOrigin = 0; }
    unsigned char GetWheelConfig(int wheel) const;
    void SetDimmerCurve(unsigned char const* pascal);
    // Sets the device type and clears every field outside the keep mask.
    void ChangeType(unsigned char deviceType, unsigned int unused, unsigned int keepMask);
    void Dump(char const* caption) const { mInfo.Dump(caption); }

    static VPatchItemInfo sInfoHistory;

private:
    int32_t mRefCount = 0;
    VPatchItemInfo mInfo;
    unsigned int mIndex = 0;
    BlobTimeStamp mStamp;
};
