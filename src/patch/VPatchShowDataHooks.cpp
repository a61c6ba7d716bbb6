#include "patch/VPatchShowDataHooks.h"

#include "patch/VPatchItem.h"
#include "patch/VPatchProfileSource.h"
#include "showdata/VBlob.h"
#include "showdata/VShowFileUtils.h"

#include <atomic>

namespace {

std::atomic<VPatchShowDataHooks*> sHooks{nullptr};

} // namespace

VPatchShowDataHooks* InstallPatchShowDataHooks(VPatchShowDataHooks* hooks) {
    return sHooks.exchange(hooks);
}

VPatchShowDataHooks* GetPatchShowDataHooks() {
    return sHooks.load();
}

namespace PatchHub {

void SaveShowBlob(TRef<VBlob*> const& blob) {
    VShowFileUtils::SaveShowBlob(blob, false);
}

void SendLoadedNotify(uint16_t classID) {
    if (VPatchShowDataHooks* h = GetPatchShowDataHooks()) h->SendLoadedNotify(classID);
}

void NotifyPatchEditItem(TRef<VPatchItem*> const& item, uint32_t code) {
    if (VPatchShowDataHooks* h = GetPatchShowDataHooks()) h->NotifyPatchEditItem(item, code);
}

void NotifyDataChange(uint16_t kind, uint16_t classID, uint32_t index) {
    if (VPatchShowDataHooks* h = GetPatchShowDataHooks()) h->NotifyDataChange(kind, classID, index);
}

TRef<VPatchProfileSource*> GetPatchProfiles() {
    if (VPatchShowDataHooks* h = GetPatchShowDataHooks()) return h->GetPatchProfiles();
    return nullptr;
}

} // namespace PatchHub
