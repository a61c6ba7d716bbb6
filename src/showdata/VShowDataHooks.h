#pragma once

// What the show data calls in the subsystems that come after it: the patch
// and the show's profile set and profile library, which the hub holds, and
// the show-file manager, which stores and delivers blobs. Each owner installs
// its implementation at start-up; tests install their own. While nothing is
// installed the hub holds no patch and no profiles (patch and profile blobs
// are not kept, and the show never counts as loaded) and blob requests and
// saves go nowhere, with a log line.

#include "foundation/TRef.h"
#include "showdata/RefCount.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

class SbBlobQueue;
class VBlob;
class VProfile;
class VShowData;
class VStr255;

// The patch as the hub holds it: the loaded patch, the patches of edit
// sessions and the edit patch are each one of these. The patch reports its
// own classes loaded (VShowData::SendLoadedNotify 127 and 174) and its
// changed edit items (VShowData::NotifyPatchEditItem).
class VHubPatch : public virtual RefCount {
public:
    // A universe-map blob (class 127) or a patch-item blob (class 174).
    virtual bool LoadBlob(TRef<VBlob*> blob) = 0;
    // Both the universe map and the items have loaded.
    virtual bool IsLoaded() = 0;
    // A new patch with a copy of every item and of the universe map.
    virtual TRef<VHubPatch*> Clone() = 0;
    // Marks the patch as edited and prepares every item for editing.
    virtual void EditingPrep() = 0;
    // Takes the edited copy's items and universe map.
    virtual void SaveEditPatch(TRef<VHubPatch*> edit) = 0;
    // 0 when alike; otherwise the OR of the item differences, 0x10000000 for
    // an item only the other has, 0x08000000 for one only this patch has,
    // 0x01000000 when the bus tables differ.
    virtual uint32_t Compare(TRef<VHubPatch*> other) = 0;
    // Saves every item blob and then the universe-map blob.
    virtual void StorePatch() = 0;
    // Patched channel → device type.
    virtual std::map<uint16_t, uint8_t> GetChannelTypes() = 0;
    virtual std::set<uint8_t> GetUsedDeviceTypes() = 0;
    // The bus numbers of the channel's item, packed: bits 0-15 the channel,
    // 16-31 the control bus (or the intensity bus without one), 32-47 the
    // intensity bus when it differs. 0 for a patch that cannot tell.
    virtual uint64_t GetItemAddresses(uint16_t channel, bool logConflicts);
    // Gives every item of device type `from` the type `to`.
    virtual void ChangeFixtureType(uint8_t from, uint8_t to);
    virtual void RestartDMXDevices(uint8_t how);
};

// The show's profile set: one profile per device type slot (class 189).
class VHubProfileSet : public virtual RefCount {
public:
    // Installs a profile blob in the slot its index names; an empty blob
    // clears the slot.
    virtual void Load(TRef<VBlob*> blob) = 0;
    // Null for an empty slot. The set keeps the profile.
    virtual VProfile* GetPatchProfile(uint8_t deviceType) = 0;
    // By fixture identifier or display name, ignoring case; null when none.
    virtual VProfile* GetPatchProfile(const VStr255& name) = 0;
    // The library profile of that fixture identifier, added to the set (or
    // found there); its device type, 0 when it cannot be added.
    virtual uint8_t Add(const VStr255& fixtureID, bool force);
    // Empties the slot and saves the empty profile blob into the show.
    virtual void DeleteDeviceProfile(uint8_t deviceType);
    virtual void MarkProfileAsDeprecated(const VStr255& fixtureID);
};

// The installed profile library.
class VHubProfileLibrary : public virtual RefCount {
public:
    // Option 1 looks in the show's profile set first.
    virtual VProfile* GetConsoleProfile(const VStr255& name, int option) = 0;
    // Rebuilds the library from the installed profile folders.
    virtual void UpdateConsoleProfiles(bool force);
    // The library profile that replaces a legacy profile name; null when none.
    virtual VProfile* GetConsoleProfileForLegacyName(const std::string& legacyName);
};

// How the hub makes what it holds of the later subsystems. The hub makes its
// profile library once, when it is built, and its profile set and empty
// patches whenever it starts a load, so the makers are installed before the
// show data is made.
struct VShowDataMakers {
    // The concrete show data object, made by the first VShowData::Instance().
    std::function<VShowData*()> makeShowData;
    std::function<TRef<VHubPatch*>()> makePatch;
    std::function<TRef<VHubProfileSet*>(VShowData*)> makeProfileSet;
    std::function<TRef<VHubProfileLibrary*>(VShowData*)> makeProfileLibrary;
};

// The show-file manager's static operations that the show data uses.
class SbShowFileMgrHooks {
public:
    virtual ~SbShowFileMgrHooks() = default;
    // The manager answers by pushing the blobs into the queue: for index 0
    // every stored blob with queue tags 1, 2, … and then a header-only end
    // blob (index 0) that carries the flag.
    virtual void RequestFileBlob(uint16_t classID, uint16_t subClassID, uint32_t index,
                                 SbBlobQueue* queue) = 0;
    // False when the blob is not stored (the manager says why).
    virtual bool SaveFileBlob(TRef<VBlob*> blob, bool undoable) = 0;
    // The manager's sUndoInProgress.
    virtual bool UndoInProgress() = 0;
};

// Installs the manager's hooks (null removes them) and returns the ones
// replaced.
SbShowFileMgrHooks* InstallShowFileMgrHooks(SbShowFileMgrHooks* hooks);
SbShowFileMgrHooks* GetShowFileMgrHooks();
