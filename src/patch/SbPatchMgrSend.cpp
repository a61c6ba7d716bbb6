// The messages by which the patch is distributed to consoles, DMX nodes and
// the luminaire system.
#include "foundation/VLog.h"
#include "foundation/VMsg.h"
#include "foundation/VMsgIDs.h"
#include "patch/SbPatchEditServices.h"
#include "patch/SbPatchMgr.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbDevice.h"
#include "runtime/SbModelServices.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbSystemMsgQueue.h"

#include <cstring>

namespace {

constexpr uint32_t kConflicts = kPatchConflictGroup;
constexpr uint16_t kPatchDataClass = 127;
constexpr uint32_t kLuminaireConfigTag = 30;
constexpr uint8_t kLuminaireQueueID = 2;
constexpr uint8_t kNodeDeviceType = '3';

TRef<VShowDataPatch*> LoadedPatch() {
    return PatchEditServices().GetLoadedPatch();
}

void PutWord(uint8_t* at, uint16_t v) {
    std::memcpy(at, &v, 2);
}

uint16_t GetWord(uint8_t const* at) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

// Slot j (0-based) as bit 0x80 >> (j mod 8) of byte j / 8.
void PackFootprint(VDMXBits const& bits, uint8_t out[64]) {
    std::memset(out, 0, 64);
    for (int j = 0; j < kDMXSlots; ++j)
        if (bits.Get(j)) out[j / 8] |= static_cast<uint8_t>(0x80 >> (j % 8));
}

} // namespace

void SbPatchMgr::SetPatchChanged() {
    if (sPatchMgr) sPatchMgr->mPatchChanged = true;
}

void SbPatchMgr::SendPatchTable(uint16_t destination) {
    if (destination == kPatchAddrConsoleSystem)
        SbPGlue::SendMsg(TRef<VMsg*>(new VMsgSimple(kMsgConsolePatch, sEditEnabled ? 5 : 6, kPatchAddrConsoleSystem)));
    TRef<VShowDataPatch*> patch = LoadedPatch();
    bool withConflicting = destination == kPatchAddrConsoleSystem;

    TRef<VMsg*> msg(new VMsgMax(kMsgConsolePatch, 2, destination));
    msg->AppendWord(0);
    bool first = true;
    uint8_t count = 0;
    auto finish = [&](uint8_t flags) {
        uint8_t* data = msg->GetDataPtr();
        data[0] = flags;
        data[1] = count;
        SbPGlue::SendMsg(msg);
    };
    VChannelBits conflicted;
    for (int ch = 1; patch && ch <= kPatchMaxChannels; ++ch) {
        auto channel = static_cast<unsigned short>(ch);
        TRef<VPatchItem*> item = patch->GetPatchItemByChannel(channel, withConflicting);
        if (!item) continue;
        if (item->GetInfo().mConflictBits & kConflicts) {
            conflicted.Set(ch - 1, true);
            continue;
        }
        if (msg->GetDataSpaceLeft() < 10) {
            finish(first ? 1 : 0);
            msg = new VMsgMax(kMsgConsolePatch, 2, destination);
            msg->AppendWord(0);
            first = false;
            count = 0;
        }
        PatchItemAddrs addrs = patch->GetItemAddresses(channel, false);
        msg->AppendWord(item->GetInfo().mDeviceType);
        msg->AppendWord(channel);
        msg->AppendWord(addrs.second);
        msg->AppendWord(addrs.third);
        ++count;
    }
    if (!conflicted.IsClear()) VLog::LogChannelBits("Disabling conflicted patch channels ", conflicted, 0x84);
    finish(static_cast<uint8_t>((first ? 1 : 0) + 2));
}

void SbPatchMgr::SendStatusMap(uint8_t subID, uint16_t destination, VChannelBits const& map) {
    TRef<VMsg*> msg(new VMsgMax(kMsgConsoleStatusMaps, subID, destination));
    msg->Write(map.GetBits(), VChannelBits::kImageBytes);
    SbPGlue::SendMsg(msg);
}

void SbPatchMgr::SendOnLineMap(uint16_t destination, bool clearFirst) {
    SendStatusMap(2, destination, GetOnLineBits(clearFirst));
}

void SbPatchMgr::SendActiveMap(uint16_t destination, bool clearFirst) {
    SendStatusMap(4, destination, GetActiveBits(clearFirst));
}

void SbPatchMgr::SendMarkedMap(uint16_t destination, bool clearFirst) {
    SendStatusMap(6, destination, GetMarkedBits(clearFirst));
}

void SbPatchMgr::SendZeroMap(uint16_t destination, bool clearFirst) {
    SendStatusMap(8, destination, GetZeroBits(clearFirst));
}

void SbPatchMgr::SendReadyMap(uint16_t destination, bool) {
    SendStatusMap(10, destination, sReadyChannelBits);
}

void SbPatchMgr::SendPatchInfo(TRef<VPatchItem*> item, uint32_t flags) {
    if (!item || (item->GetInfo().mConflictBits & kConflicts) || !(flags & 0x200)) return;
    TRef<VMsg*> msg(new VMsgMax(kCmdPatch, 3, kPatchAddrSplit));
    msg->AppendWord(0);
    msg->AppendWord(0);
    msg->AppendWord(1);
    msg->AppendWord(item->GetChannel());
    msg->AppendWord(static_cast<uint16_t>(item->GetInfo().mPreheat));
    SendPatchInfoMsg(msg, item->GetChannel());
}

void SbPatchMgr::SendPatchInfoMsg(TRef<VMsg*> msg, uint16_t channel) {
    TRef<VShowDataPatch*> patch = LoadedPatch();
    PatchItemAddrs addrs = patch ? patch->GetItemAddresses(channel, false) : PatchItemAddrs{};
    if (addrs.second == 0 && addrs.third == 0) {
        VLog::LogFmt(0, "Patch channel %d has conflicts or is not found", channel);
        return;
    }
    SbSystemMsgQueue::Instance()->push(msg, addrs, false);
}

void SbPatchMgr::BuildDMXConfig(KNFConfig& config, uint16_t device, uint8_t port) {
    std::memset(config.bytes, 0, sizeof config.bytes);
    config.bytes[1] = port;
    for (int k = 0; k < kDMXSlots; ++k) PutWord(config.bytes + 2 + 2 * k, 0xFFFF);
    TRef<VShowDataPatch*> patch = LoadedPatch();
    if (!patch) return;

    uint16_t bus = 0xFFFF;
    DMXBusMap& map = patch->GetDMXBusMap();
    for (int i = 0; i < kDMXMaxBuses; ++i)
        if (map.entries[i].deviceID == device && map.entries[i].port == port) {
            bus = static_cast<uint16_t>(i + 1);
            config.bytes[0] = map.entries[i].flags & kDMXBusModeMask;
            break;
        }

    auto setSlot = [&](int slot, uint16_t value) {
        if (slot >= 1 && slot <= kDMXSlots) PutWord(config.bytes + 2 + 2 * (slot - 1), value);
    };
    uint16_t records = 0;
    for (int index = 1; index <= kPatchMaxItems && records < 512; ++index) {
        TRef<VPatchItem*> item = patch->GetPatchItem(static_cast<unsigned short>(index));
        if (!item || (item->GetInfo().mConflictBits & kConflicts)) continue;
        VPatchItemInfo const& r = item->GetInfo();
        if (r.mControlBus != bus && r.mIntensityBus != bus) continue;
        uint16_t n = records++;
        uint8_t* record = config.bytes + KNFConfig::kSlotsOffset + 4 * n;
        SbPatchProfileFacts profile = PatchEditServices().GetPatchProfile(static_cast<uint8_t>(r.mDeviceType));
        if (r.mControlBus == bus && (profile.patchBits & kPatchFieldControlDMX)) {
            PutWord(record, r.mChannel);
            record[2] = static_cast<uint8_t>(r.mDeviceType);
            record[3] = static_cast<uint8_t>((profile.focusType == 4 ? 0x10 : 0) | (r.mSwapPanTilt ? 0x80 : 0) |
                                             (r.mPanReversed ? 0x40 : 0) | (r.mTiltReversed ? 0x20 : 0));
            setSlot(r.mControlAddress, n);
            for (int k = 0; k < kDMXSlots; ++k)
                if (r.mControlFootprint.Get(k)) setSlot(k + 1, n);
        }
        if (r.mIntensityBus == bus && (profile.patchBits & kPatchFieldIntensityDMX)) {
            if (GetWord(record) == 0) {
                PutWord(record, r.mChannel);
                record[2] = 22;
                record[3] = static_cast<uint8_t>(profile.presetParamFlagSize);
            }
            auto value = static_cast<uint16_t>(512 + n);
            setSlot(r.mIntensityAddress, value);
            for (int k = 0; k < kDMXSlots; ++k)
                if (r.mIntensityFootprint.Get(k)) setSlot(k + 1, value);
        }
    }
    PutWord(config.bytes + 1026, records);
}

void SbPatchMgr::SendKNFNodeConfig(uint16_t device) {
    SbDeviceMap& devices = SbDevice::sMDevices();
    SbDevice* found = devices.find(device);
    if (found == devices.end() || !found->GetRep()) return;
    SbDeviceRep* rep = found->GetRep();
    TRef<VMsg*> msg(new VMsgMax(kPatchKNFConfig, 0, device));
    msg->SetBigEndianData(true);
    msg->AppendWord(0);
    KNFConfig config;
    for (uint8_t port = 1; port <= 6; ++port) {
        BuildDMXConfig(config, device, port);
        rep->SetDMXUniverseConfig(config, port);
        uint16_t index = 0xFFFF;
        if (TRef<VShowDataPatch*> patch = LoadedPatch()) {
            DMXBusMap& map = patch->GetDMXBusMap();
            for (int i = 0; i < kDMXMaxBuses; ++i)
                if (map.entries[i].deviceID == device && map.entries[i].port == port) {
                    index = static_cast<uint16_t>(i + 1);
                    break;
                }
        }
        msg->AppendWord(index);
    }
    rep->SendProfiles();
    rep->SendConfig();
    if (rep->GetType() == kNodeDeviceType && SbConsoleState::IsPrimary(false)) SbPGlue::SendMsg(msg);
    mPatchChanged = true;
}

std::vector<uint8_t> SbPatchMgr::BuildMacLuminaireConfig() {
    std::vector<uint8_t> block(4, 0);
    TRef<VShowDataPatch*> patch = LoadedPatch();
    uint16_t count = 0;
    for (int index = 1; patch && index <= kPatchMaxItems; ++index) {
        TRef<VPatchItem*> item = patch->GetPatchItem(static_cast<unsigned short>(index));
        if (!item || (item->GetInfo().mConflictBits & kConflicts)) continue;
        VPatchItemInfo const& r = item->GetInfo();
        SbPatchProfileFacts profile = PatchEditServices().GetPatchProfile(static_cast<uint8_t>(r.mDeviceType));
        MacLumRecord rec{};
        rec.channel = r.mChannel;
        rec.flags = static_cast<uint16_t>((r.mDeviceType & 0xFF) | (r.mSwapPanTilt ? 0x100 : 0) |
                                          (r.mPanReversed ? 0x200 : 0) | (r.mTiltReversed ? 0x400 : 0) |
                                          (profile.focusType == 4 ? 0x800 : 0));
        rec.controlBus = r.mControlBus;
        rec.controlAddress = r.mControlAddress;
        PackFootprint(r.mControlFootprint, rec.controlFootprint);
        rec.intensityBus = r.mIntensityBus;
        rec.intensityAddress = r.mIntensityAddress;
        PackFootprint(r.mIntensityFootprint, rec.intensityFootprint);
        auto const* bytes = reinterpret_cast<uint8_t const*>(&rec);
        block.insert(block.end(), bytes, bytes + sizeof rec);
        ++count;
    }
    PutWord(block.data(), count);
    // The console's Art-Net setting: nothing in this system turns it on.
    PutWord(block.data() + 2, 0);
    return block;
}

void SbPatchMgr::SendMacLuminaireConfig() {
    if (gOfflineConsole) {
        unsigned short counter = 1;
        if (SbPatchProfilesService* profiles = SbModelServices::PatchProfiles())
            for (int type = 1; type <= 254; ++type) {
                if (!PatchEditServices().GetPatchProfile(static_cast<uint8_t>(type)).found) continue;
                std::vector<TRef<VMsg*>> messages;
                profiles->WritePatchProfile(messages, static_cast<unsigned char>(type), kPatchAddrLuminaires, counter);
                for (TRef<VMsg*> const& m : messages) SbPGlue::SendMsg(m);
            }
        TRef<VMsg*> end(new VMsgMax(kPatchGenericProfile, 0, kPatchAddrLuminaires));
        end->AppendWord(counter);
        end->AppendWord(1);
        SbPGlue::SendMsg(end);
        std::vector<uint8_t> config = BuildMacLuminaireConfig();
        SbDevice::MacLuminairesOffline();
        SbDevice::MacLuminairesOnline(reinterpret_cast<MacLumConfig*>(config.data()));
        SendPatchTable(kPatchAddrConsoleSystem);
        ConfigToLuminaires(config);
    } else {
        std::vector<uint8_t> config(4, 0);
        SbDevice::MacLuminairesOffline();
        SendPatchTable(kPatchAddrConsoleSystem);
        ConfigToLuminaires(config);
    }
}

void SbPatchMgr::ConfigToLuminaires(std::vector<uint8_t> config) {
    if (!SbPGlue::IDToQ(kLuminaireQueueID)) return;
    SbPGlue::SendDataMsg(kPatchAddrLuminaires, kLuminaireQueueID, kPatchDataClass, kLuminaireConfigTag,
                         config.data(), static_cast<uint32_t>(config.size()));
    SetPatchChanged();
}
