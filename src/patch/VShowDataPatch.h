#pragma once

#include "patch/VShowPatch.h"

#include <cstdint>
#include <set>

// The patch that lives in the show data hub as its store of class 127: the
// loaded patch and, while the operator edits, the edit patch. The hub routes
// class-127 and class-174 blobs to the loaded patch's LoadBlob (the edit
// copies, subclass 1 of class 174, to the edit patch while editing) and asks
// IsLoaded after a blob that ends a class's load; editing goes through Clone,
// EditingPrep, Compare and SaveEditPatch.
class VShowDataPatch : public VShowPatch {
public:
    // The show-data class whose store this patch is.
    static constexpr uint16_t kStoreClass = kPatchMapClass;

    VShowDataPatch();
    ~VShowDataPatch() override;

    // The bound set; without one, the show's profile set, bound from now on.
    TRef<VPatchProfileSource*> GetProfiles() override;
    bool LoadBlob(TRef<VBlob*> blob) override;

    // What the edit patch stores of its differences against this one.
    virtual void SaveEditPatch(TRef<VShowDataPatch*> edit);
    // What the other patch changes against this one: the item differences,
    // 0x10000000 for an item only the other has, 0x8000000 for one only this
    // one has, 0x1000000 when the bus tables differ; 0 when alike.
    virtual unsigned int Compare(TRef<VShowDataPatch*> other);
    virtual std::set<unsigned char> GetUsedDeviceTypes() { return GetUsedDevices(); }
    // The profile of the device type of the channel's item (conflicting
    // items excluded); null when there is none.
    virtual TRef<VProfile*> GetProfileForChannel(unsigned short channel);
    virtual TRef<VShowDataPatch*> Clone();
    // Both the universe map and the items have loaded.
    virtual bool IsLoaded() { return ItemsLoaded() && MapLoaded(); }

    uint16_t GetClassID() const { return kStoreClass; }
};
