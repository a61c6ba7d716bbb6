#include "patch/VShowDataPatchLink.h"

#include "patch/SbPatchMgr.h"
#include "runtime/SbSystemMsgQueue.h"

#include "patch/VPatchItem.h"
#include "patch/VPatchProfileSource.h"
#include "patch/VPatchShowDataHooks.h"
#include "showdata/VShowData.h"

#include <memory>

namespace {

// The hub's side of the patch's reports.
class HubHooks : public VPatchShowDataHooks {
public:
    explicit HubHooks(std::function<TRef<VPatchProfileSource*>()> profiles) : profiles(std::move(profiles)) {}

    void SendLoadedNotify(uint16_t classID) override {
        if (VShowData* hub = VShowData::Instance()) hub->SendLoadedNotify(classID);
    }
    void NotifyPatchEditItem(TRef<VPatchItem*> item, uint32_t code) override {
        if (VShowData* hub = VShowData::Instance(); hub != nullptr && item)
            hub->NotifyPatchEditItem(static_cast<uint16_t>(item->GetIndex()), code);
    }
    void NotifyDataChange(uint16_t kind, uint16_t classID, uint32_t index) override {
        if (VShowData* hub = VShowData::Instance())
            hub->NotifyDataChange(kind, classID, static_cast<uint16_t>(index), 0, 0);
    }
    TRef<VPatchProfileSource*> GetPatchProfiles() override { return profiles ? profiles() : nullptr; }

private:
    std::function<TRef<VPatchProfileSource*>()> profiles;
};

std::unique_ptr<HubHooks>& Installed() {
    static std::unique_ptr<HubHooks> hooks;
    return hooks;
}

} // namespace

VHubPatchLink::VHubPatchLink(TRef<VShowDataPatch*> patch) : patch(std::move(patch)) {}

VHubPatchLink::~VHubPatchLink() = default;

TRef<VShowDataPatch*> VHubPatchLink::PatchOf(const TRef<VHubPatch*>& hubPatch) {
    auto* link = dynamic_cast<VHubPatchLink*>(hubPatch.Get());
    return link ? link->patch : TRef<VShowDataPatch*>();
}

bool VHubPatchLink::LoadBlob(TRef<VBlob*> blob) {
    return patch->LoadBlob(blob);
}

bool VHubPatchLink::IsLoaded() {
    return patch->IsLoaded();
}

TRef<VHubPatch*> VHubPatchLink::Clone() {
    TRef<VShowDataPatch*> copy = patch->Clone();
    return copy ? TRef<VHubPatch*>(new VHubPatchLink(copy)) : TRef<VHubPatch*>();
}

void VHubPatchLink::EditingPrep() {
    patch->EditingPrep();
}

void VHubPatchLink::SaveEditPatch(TRef<VHubPatch*> edit) {
    patch->SaveEditPatch(PatchOf(edit));
}

uint32_t VHubPatchLink::Compare(TRef<VHubPatch*> other) {
    return patch->Compare(PatchOf(other));
}

uint64_t VHubPatchLink::GetItemAddresses(uint16_t channel, bool logConflicts) {
    const PatchItemAddrs a = patch->GetItemAddresses(channel, logConflicts);
    return uint64_t(a.first) | uint64_t(a.second) << 16 | uint64_t(a.third) << 32;
}

void VHubPatchLink::ChangeFixtureType(uint8_t from, uint8_t to) {
    patch->ChangeFixtureType(from, to);
}

void VHubPatchLink::RestartDMXDevices(uint8_t how) {
    patch->RestartDMXDevices(how);
}

void VHubPatchLink::StorePatch() {
    patch->StorePatch();
}

std::map<uint16_t, uint8_t> VHubPatchLink::GetChannelTypes() {
    std::map<uint16_t, uint8_t> out;
    for (const auto& [channel, type] : patch->GetChannelTypes()) out[channel] = static_cast<uint8_t>(type);
    return out;
}

std::set<uint8_t> VHubPatchLink::GetUsedDeviceTypes() {
    std::set<uint8_t> out;
    for (unsigned char type : patch->GetUsedDeviceTypes()) out.insert(type);
    return out;
}

void InstallPatchIntoShowData(std::function<TRef<VPatchProfileSource*>()> profiles) {
    VShowDataMakers makers = VShowData::GetMakers();
    makers.makePatch = []() -> TRef<VHubPatch*> { return new VHubPatchLink(new VShowDataPatch()); };
    VShowData::InstallMakers(makers);
    auto hooks = std::make_unique<HubHooks>(std::move(profiles));
    InstallPatchShowDataHooks(hooks.get());
    Installed() = std::move(hooks);
    // The patch manager is never built here; only its request handler and
    // its editing flag are reached from below.
    InstallPatchManagerEntries();
}

void RemovePatchFromShowData() {
    VShowDataMakers makers = VShowData::GetMakers();
    makers.makePatch = nullptr;
    VShowData::InstallMakers(makers);
    if (GetPatchShowDataHooks() == Installed().get()) InstallPatchShowDataHooks(nullptr);
    Installed().reset();
    RemovePatchManagerEntries();
}
