#pragma once

#include "foundation/TRef.h"

#include <cstdint>

class VBlob;
class VPatchItem;
class VPatchProfileSource;

// What the patch calls in the show data hub, which comes later in the order
// of building. The hub installs its implementation at start-up; tests install
// their own. While none is installed, reports go nowhere and there is no show
// profile set. (Blobs to be stored go to VShowFileUtils::SaveShowBlob.)
class VPatchShowDataHooks {
public:
    virtual ~VPatchShowDataHooks() = default;
    // VShowData::SendLoadedNotify: a show-data class has loaded.
    virtual void SendLoadedNotify(uint16_t classID) = 0;
    // VShowData::NotifyPatchEditItem: an item of the patch under edit
    // changed; code holds its difference bits and the change code.
    virtual void NotifyPatchEditItem(TRef<VPatchItem*> item, uint32_t code) = 0;
    // VShowData::NotifyDataChange: data of a class changed (kind 4 for the patch).
    virtual void NotifyDataChange(uint16_t kind, uint16_t classID, uint32_t index) = 0;
    // The show's profile set, null when the show has none.
    virtual TRef<VPatchProfileSource*> GetPatchProfiles() = 0;
};

// Installs the hooks (null removes them) and returns the ones replaced.
VPatchShowDataHooks* InstallPatchShowDataHooks(VPatchShowDataHooks* hooks);
VPatchShowDataHooks* GetPatchShowDataHooks();

// The calls the patch makes: the blobs it stores, without telling a primary
// console, and the reports through the installed hooks.
namespace PatchHub {
void SaveShowBlob(TRef<VBlob*> const& blob);
void SendLoadedNotify(uint16_t classID);
void NotifyPatchEditItem(TRef<VPatchItem*> const& item, uint32_t code);
void NotifyDataChange(uint16_t kind, uint16_t classID, uint32_t index);
TRef<VPatchProfileSource*> GetPatchProfiles();
} // namespace PatchHub
