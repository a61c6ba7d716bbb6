#include "runtime/SbDevice.h"

#include "foundation/VMsg.h"
#include "foundation/VMsgLog.h"
#include "runtime/RuntimeLog.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbModelServices.h"
#include "runtime/SbPGlue.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

VNotifier<unsigned short, bool, 3> SbDevice::sOnLineNotifier;

uint16_t KNFConfig::SlotChannel(int slot) const {
    uint16_t v;
    std::memcpy(&v, bytes + kSlotsOffset + 4 * slot, sizeof(v));
    return v;
}

uint8_t KNFConfig::SlotDeviceType(int slot) const {
    return bytes[kSlotsOffset + 4 * slot + 2];
}

// ---------------------------------------------------------------------------

SbDevice SbDeviceRep::GetInternalDevice(int) const {
    return SbDevice();
}

void SbDeviceRep::Dump() const {
    std::string line = "\xE2\x80\xA2-\xE2\x80\xA2 HI Dump Device " + std::to_string(GetThumbwheel()) +
                       " Parent: " + std::to_string(GetParent());
    if (GetInternalDeviceCount() > 0) {
        SbDevice internal = GetInternalDevice(0);
        line += " Nif DMX: " + std::to_string(internal.GetRep() ? internal.GetRep()->GetThumbwheel() : 0);
    }
    SbPGlue::SendMsg(new VMsgLog(8, line.c_str()));
    if (GetChildCount() > 0) {
        std::string children = "   -- Children: ";
        for (int i = 0; i < GetChildCount(); ++i) {
            if (i > 0) children += ", ";
            children += std::to_string(GetChild(i));
        }
        SbPGlue::SendMsg(new VMsgLog(8, children.c_str()));
    }
}

SbNodeRep::SbNodeRep() {
    for (int k = 0; k < kUniverses; ++k) mConfigs[k].bytes[1] = static_cast<uint8_t>(k + 1);
}

void SbNodeRep::OnLine() {
    SbDevice::sOnLineNotifier.Notify(GetThumbwheel(), true);
}

void SbNodeRep::OffLine() {
    SbDevice::sOnLineNotifier.Notify(GetThumbwheel(), false);
    ConfigOffLine();
}

void SbNodeRep::SetDMXUniverseConfig(const KNFConfig& config, int n) {
    if (n < 1 || n > kUniverses) return;
    mConfigs[n - 1] = config;
}

void SbNodeRep::SendConfig() {
    if (GetThumbwheel() == 0) return;
    if (SbConsoleState::IsPrimary(true))
        for (const auto& config : mConfigs) SendOneConfig(config);
    SbConsoleState::sRequestLuminaireStates = true;
    ConfigOffLine();
    ConfigOnLine();
}

void SbNodeRep::SendProfiles() {
    if (!SbConsoleState::IsPrimary(true) || GetThumbwheel() == 0) return;
    unsigned short sequence = 1;
    std::set<uint8_t> sent;
    SbPatchProfilesService* profiles = SbModelServices::PatchProfiles();
    for (const auto& config : mConfigs) {
        for (int slot = 0; slot < KNFConfig::kSlots; ++slot) {
            uint8_t type = config.SlotDeviceType(slot);
            uint16_t channel = config.SlotChannel(slot);
            if (type <= 100 || channel < 1 || channel > 2000 || !sent.insert(type).second) continue;
            if (profiles == nullptr) continue;
            std::vector<TRef<VMsg*>> messages;
            profiles->WritePatchProfile(messages, type, GetThumbwheel(), sequence);
            for (auto& m : messages) SbPGlue::SendMsg(m);
        }
    }
    TRef<VMsg*> closing = new VMsgMax(kPatchGenericProfile, 0, GetThumbwheel());
    closing->SetBigEndianData(true);
    closing->AppendWord(sequence);
    closing->AppendWord(1);
    closing->SetNativeWordEnd(0);
    SbPGlue::SendMsg(closing);
}

uint16_t SbFrontPanelProcessorRep::GetChild(int i) const {
    return i >= 0 && i < kChildren ? mChildren[i] : 0;
}

uint16_t SbFrontPanelProcessorRep::SetChild(int i, uint16_t index) {
    if (i < 0) return 0;
    if (i >= kChildren) {
        RtLog(2, "ERROR: Front Panel has too many children devices!");
        return 0;
    }
    uint16_t previous = mChildren[i];
    mChildren[i] = index;
    return previous;
}

// ---------------------------------------------------------------------------

SbDeviceRep* SbDevice::NullRep() {
    static SbNullDeviceRep* sNull = new SbNullDeviceRep();
    return sNull;
}

namespace {

SbDeviceRep* RepForType(uint8_t type) {
    if ((type >= 1 && type <= 4) || (type >= 31 && type <= 38) || type == 41) return new SbConsoleRep(type);
    if (type == SbNodeRep::kType) return new SbNodeRep();
    if (type >= 54 && type <= 60) return new SbFrontPanelProcessorRep(type);
    return SbDevice::NullRep();
}

} // namespace

SbDevice::SbDevice(const VConfigRecord* record) : mRep(RepForType(record ? record->type : 0)) {
    if (record == nullptr) return;
    mRep->SetThumbwheel(record->thumbwheel);
    mRep->SetLMVersion(record->lmVersion);
    mRep->SetParent(record->parent);
    mRep->SetParentPortOrFlags(record->parentPortOrFlags);
}

SbDevice::SbDevice(const SbDevice& other) : mRep(other.mRep ? other.mRep->Clone() : nullptr) {}

SbDevice& SbDevice::operator=(const SbDevice& other) {
    if (this == &other) return *this;
    SbDeviceRep* copy = other.mRep ? other.mRep->Clone() : nullptr;
    Release();
    mRep = copy;
    return *this;
}

SbDevice::~SbDevice() {
    Release();
}

void SbDevice::Release() {
    if (mRep != nullptr && mRep->GetType() != 0) delete mRep;
    mRep = nullptr;
}

void SbDevice::SetRep(SbDeviceRep* rep) {
    if (rep == mRep) return;
    Release();
    mRep = rep;
}

bool SbDevice::operator==(const SbDevice& other) const {
    uint16_t a = mRep ? mRep->GetThumbwheel() : 0;
    uint16_t b = other.mRep ? other.mRep->GetThumbwheel() : 0;
    return a == b;
}

SbDeviceMap& SbDevice::sMDevices() {
    static SbDeviceMap sMap;
    return sMap;
}

// ---------------------------------------------------------------------------

SbDeviceMap::SbDeviceMap() : mDevices(new SbDevice[kDevices]) {
    eraseAll();
}

bool SbDeviceMap::IsInsane(unsigned index, bool allowNull) {
    SbDeviceRep* null = SbDevice::NullRep();
    if (index >= kDevices) {
        RtLog(0, "FATAL: thumbwheel too large in configuration: %u", index);
        return true;
    }
    SbDeviceRep* rep = mDevices[index].GetRep();
    if (rep == nullptr) {
        RtLog(0, "FATAL: Null pointer in configuration: %u", index);
        return true;
    }
    if (rep == null && !allowNull) {
        RtLog(0, "FATAL: invalid access of NullRep device: %u", index);
        return true;
    }
    return false;
}

void SbDeviceMap::erase(unsigned index) {
    if (IsInsane(index, false)) return;
    mDevices[index].SetRep(SbDevice::NullRep());
}

void SbDeviceMap::eraseAll() {
    if (IsInsane(0, true)) return;
    for (int i = 0; i < kDevices - 1; ++i) mDevices[i].SetRep(SbDevice::NullRep());
    mDevices[kDevices - 1].SetRep(nullptr);
}

SbDevice* SbDeviceMap::find(unsigned index) {
    if (index >= kDevices) return end();
    SbDeviceRep* rep = mDevices[index].GetRep();
    if (rep == nullptr || rep->GetType() == 0) return end();
    return &mDevices[index];
}
