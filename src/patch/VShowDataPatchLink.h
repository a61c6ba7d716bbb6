#pragma once

#include "foundation/TRef.h"
#include "patch/VShowDataPatch.h"
#include "showdata/VShowDataHooks.h"

#include <functional>

class VPatchProfileSource;

// The patch as the show data hub holds it: a show-data patch behind the
// hub's patch interface.
class VHubPatchLink : public VHubPatch {
public:
    explicit VHubPatchLink(TRef<VShowDataPatch*> patch);
    ~VHubPatchLink() override;

    bool LoadBlob(TRef<VBlob*> blob) override;
    bool IsLoaded() override;
    TRef<VHubPatch*> Clone() override;
    void EditingPrep() override;
    void SaveEditPatch(TRef<VHubPatch*> edit) override;
    uint32_t Compare(TRef<VHubPatch*> other) override;
    void StorePatch() override;
    std::map<uint16_t, uint8_t> GetChannelTypes() override;
    std::set<uint8_t> GetUsedDeviceTypes() override;
    uint64_t GetItemAddresses(uint16_t channel, bool logConflicts) override;
    void ChangeFixtureType(uint8_t from, uint8_t to) override;
    void RestartDMXDevices(uint8_t how) override;

    TRef<VShowDataPatch*> GetPatch() const { return patch; }
    // The show-data patch behind a hub patch, or null.
    static TRef<VShowDataPatch*> PatchOf(const TRef<VHubPatch*>& hubPatch);

private:
    TRef<VShowDataPatch*> patch;
};

// Puts the patch into the show data: the hub makes its patches as show-data
// patches, and the patch reports its loads, its edited items and its data
// changes to the hub, and the patch manager's request handler and editing
// flag become reachable (InstallPatchManagerEntries). The show's profile set
// reaches the patch through `profiles` (none while it is empty). Start-up calls it before the show data
// is made; the other makers of the hub are kept.
void InstallPatchIntoShowData(std::function<TRef<VPatchProfileSource*>()> profiles = {});
// Takes both back out.
void RemovePatchFromShowData();
