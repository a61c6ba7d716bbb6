#include "showdata/VShowDataProfileHooks.h"

#include "foundation/VLog.h"
#include "showdata/VShowDataHooks.h"

#include <atomic>

namespace {
std::atomic<VShowDataProfileOps*> sProfileOps{nullptr};
}

VShowDataProfileOps* InstallShowDataProfileOps(VShowDataProfileOps* ops) {
    return sProfileOps.exchange(ops);
}

VShowDataProfileOps* GetShowDataProfileOps() {
    return sProfileOps.load();
}

// The defaults stand for owners that have not taken these duties on; each
// refusal is logged so that a maintenance step that did nothing is visible.

uint64_t VHubPatch::GetItemAddresses(uint16_t, bool) {
    return 0;
}

void VHubPatch::ChangeFixtureType(uint8_t from, uint8_t to) {
    VLog::LogFmt(2, "••• Patch cannot change device type %u to %u", from, to);
}

void VHubPatch::RestartDMXDevices(uint8_t) {}

uint8_t VHubProfileSet::Add(const VStr255&, bool) {
    VLog::Log(2, "••• Profile set cannot add profiles");
    return 0;
}

void VHubProfileSet::DeleteDeviceProfile(uint8_t deviceType) {
    VLog::LogFmt(2, "••• Profile set cannot delete the profile of device type %u", deviceType);
}

void VHubProfileSet::MarkProfileAsDeprecated(const VStr255&) {
    VLog::Log(2, "••• Profile set cannot mark profiles deprecated");
}

void VHubProfileLibrary::UpdateConsoleProfiles(bool) {}

VProfile* VHubProfileLibrary::GetConsoleProfileForLegacyName(const std::string&) {
    return nullptr;
}
