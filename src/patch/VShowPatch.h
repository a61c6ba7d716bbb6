#pragma once

#include "foundation/TRef.h"
#include "foundation/VChannelBits.h"
#include "patch/VPatch.h"
#include "patch/VPatchProfileSource.h"

// A show's patch: the patch table bound to the show's profile set, which
// gives each device type its patch bits. It loads itself blob by blob from
// class-127 and class-174 blobs and notes which channels changed since it was
// last activated.
class VShowPatch : public VPatch {
public:
    VShowPatch();
    explicit VShowPatch(TRef<VPatchProfileSource*> profiles);
    // Bound to the set and filled from a legacy whole-patch blob; swap says
    // the blob is big-endian.
    VShowPatch(TRef<VBlob*> blob, TRef<VPatchProfileSource*> profiles, bool swap);
    ~VShowPatch() override;

    void IncRefCount() { ++mRefCount; }
    void DecRefCount() {
        if (--mRefCount <= 0) delete this;
    }

    unsigned int GetPatchBits(unsigned char deviceType) override;
    unsigned int GetSelectedPatchBits(VChannelBits& channels);

    // Takes one class-127 or class-174 blob. False for index 0, for a
    // damaged blob, and for an item blob that changed nothing in the item
    // already there once both classes have loaded.
    virtual bool LoadBlob(TRef<VBlob*> blob);
    // Moves every item of one device type to another.
    virtual void ChangeFixtureType(unsigned char oldType, unsigned char newType);
    virtual bool NeedsActivation();
    virtual void ClearActivationNeeded();
    virtual void SetPatchDirty() { mActivationNeeded = true; }
    virtual TRef<VPatchProfileSource*> GetProfiles();

    VChannelBits const& GetChannelsToResend() const { return mChannelsToResend; }
    VChannelBits const& GetChannelsToUpdate() const { return mChannelsToUpdate; }
    bool ItemsLoaded() const { return mItemsLoaded; }
    bool MapLoaded() const { return mMapLoaded; }

protected:
    TRef<VPatchProfileSource*> mProfiles;

private:
    void ClearLoadState();
    void NoteChannel(VChannelBits& set, uint16_t channel);

    int32_t mRefCount = 0;
    VChannelBits mChannelsToResend;
    VChannelBits mChannelsToUpdate;
    bool mActivationNeeded = false;
    bool mBuiltOffMainThread = false;
    bool mItemsLoaded = false;
    bool mMapLoaded = false;
};
