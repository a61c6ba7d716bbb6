// The hub's upkeep of the show data as a whole: which device types the show
// uses, deleting and updating profiles, moving and deleting channel data,
// and the throttled idle work that follows deletions.

#include "foundation/VLog.h"
#include "foundation/VMacLog.h"
#include "foundation/VMsg.h"
#include "runtime/SbPGlue.h"
#include "showdata/VBlob.h"
#include "showdata/VShowData.h"
#include "showdata/VShowDataProfileHooks.h"
#include "showdata/VShowFileUtils.h"

#include <string>

namespace {

constexpr uint64_t kReloadQuietMs = 3000;
constexpr uint32_t kMaxDeprecatedAttempts = 10;
constexpr uint8_t kConsoleStateRunning = 5;
constexpr uint8_t kMsgReloadChannel = 15;
constexpr uint16_t kPaletteNotifyTag = 96;

enum : uint32_t {
    kUsedByPatch = 0x4000,
    kUsedByCueData = 0x8000,
    kUsedByColourPalettes = 0x100000,
    kUsedByBeamPalettes = 0x200000,
    kUsedByPresets = 0x400000,
    kUsedByLumDefaults = 0x20000000,
};

std::string Text(const VStr255& s) {
    return std::string(reinterpret_cast<const char*>(s.PStr() + 1), s.Length());
}

} // namespace

std::set<uint8_t> VShowData::GetUsedDevices(uint32_t patch) {
    std::set<uint8_t> used;
    auto take = [&used](const std::set<uint8_t>& types) { used.insert(types.begin(), types.end()); };
    if (TRef<VHubPatch*> p = GetPatch(patch)) take(p->GetUsedDeviceTypes());
    if (TRef<VHubPatch*> edit = GetEditPatch()) take(edit->GetUsedDeviceTypes());
    take(cueData->GetUsedDeviceTypes());
    take(colourPalettes->GetUsedDeviceTypes());
    take(beamPalettes->GetUsedDeviceTypes());
    take(presets->GetUsedDeviceTypes());
    take(lumDefaults->GetUsedDeviceTypes());
    VMacLog::LogTypeSet("•Used Types ", used, 8);
    return used;
}

uint32_t VShowData::GetDeviceUsageFlags(uint8_t deviceType, uint32_t patch) {
    uint32_t flags = 0;
    TRef<VHubPatch*> p = GetPatch(patch);
    TRef<VHubPatch*> edit = GetEditPatch();
    if ((p && p->GetUsedDeviceTypes().count(deviceType)) || (edit && edit->GetUsedDeviceTypes().count(deviceType)))
        flags |= kUsedByPatch;
    if (cueData->GetUsedDeviceTypes().count(deviceType)) flags |= kUsedByCueData;
    if (colourPalettes->GetUsedDeviceTypes().count(deviceType)) flags |= kUsedByColourPalettes;
    if (beamPalettes->GetUsedDeviceTypes().count(deviceType)) flags |= kUsedByBeamPalettes;
    if (presets->GetUsedDeviceTypes().count(deviceType)) flags |= kUsedByPresets;
    if (lumDefaults->GetUsedDeviceTypes().count(deviceType)) flags |= kUsedByLumDefaults;
    return flags;
}

void VShowData::DeleteProfiles(const std::set<uint8_t>& deviceTypes) {
    const uint32_t session = NewSession();
    // Without a session the palette data could not go with its profile.
    if (session == 0) {
        VLog::Log(2, "••• Profiles not deleted: no free edit session");
        return;
    }
    for (uint8_t t : deviceTypes) {
        const uint32_t usage = GetDeviceUsageFlags(t, 0);
        if (usage & ~(kUsedByColourPalettes | kUsedByBeamPalettes)) continue;
        if (usage & kUsedByColourPalettes) colourPalettes->DeleteData(t, session);
        if (usage & kUsedByBeamPalettes) beamPalettes->DeleteData(t, session);
        if (patchProfiles) patchProfiles->DeleteDeviceProfile(t);
    }
    CommitSession(session, false);
    DeleteSession(session);
}

bool VShowData::DeleteDeprecatedDevices() {
    VShowDataProfileOps* ops = GetShowDataProfileOps();
    if (!patchProfiles || ops == nullptr) return true;
    const std::set<uint8_t> used = GetUsedDevices(0);
    bool all = true;
    for (int t = 1; t <= 255; ++t) {
        const uint8_t type = static_cast<uint8_t>(t);
        VProfile* profile = patchProfiles->GetPatchProfile(type);
        if (profile == nullptr || !ops->IsDeprecated(profile)) continue;
        if (!used.count(type)) {
            patchProfiles->DeleteDeviceProfile(type);
        } else {
            VLog::Log(0, (std::string("•• Deprecated Profile Not deleted: ") + Text(ops->GetHIName(profile))).c_str());
            all = false;
        }
    }
    return all;
}

void VShowData::UpdateProfiles(const std::set<uint8_t>& deviceTypes, VProgress*) {
    VLog::Log(8, "••• Profile Update Start");
    VShowDataProfileOps* ops = GetShowDataProfileOps();
    if (consoleProfiles) consoleProfiles->UpdateConsoleProfiles(false);
    StartPatchEdit();
    const uint32_t session = NewSession();
    TRef<VHubPatch*> edit = GetEditPatch();
    bool changed = false;

    // Stores the library's record of a profile under a device type of the show.
    auto saveUnder = [this](VProfile* libraryProfile, uint8_t type, bool load, VShowDataProfileOps* o) {
        TRef<VBlob*> source = o->GetBlob(libraryProfile);
        if (!source) return;
        // A copy: the library keeps its own record as it was.
        TRef<VBlob*> blob = source->Clone();
        blob->SetIndex(type);
        blob->SetTimeStamp();
        if (load && patchProfiles) patchProfiles->Load(blob);
        VShowFileUtils::SaveShowBlob(blob, false);
    };

    if (ops && patchProfiles) {
        for (int i = 1; i <= 255; ++i) {
            VProfile* p = patchProfiles->GetPatchProfile(static_cast<uint8_t>(i));
            if (p == nullptr || !ops->IsDeprecated(p)) continue;
            const uint8_t to = ops->GetDeviceType(p);
            if (to == 0) continue;
            if (edit) edit->ChangeFixtureType(static_cast<uint8_t>(i), to);
            changed = true;
        }
        for (uint8_t t : deviceTypes) {
            VProfile* p = patchProfiles->GetPatchProfile(t);
            if (p == nullptr || ops->IsPlaceholder(p)) continue;
            const VStr255 name = ops->GetName(p);
            VProfile* q = consoleProfiles ? consoleProfiles->GetConsoleProfile(name, 2) : nullptr;
            if (q == nullptr) continue;
            if (ops->CompareProfiles(p, q) != 0) {
                const uint8_t n = patchProfiles->Add(name, true);
                // A failed add (0) would move the patch onto no type at all.
                if (n == t || n == 0) {
                    VLog::Log(0, (std::string("••• Bad Update Profile Attempt for Profile: ") + Text(name)).c_str());
                    continue;
                }
                patchProfiles->MarkProfileAsDeprecated(name);
                if (edit) edit->ChangeFixtureType(t, n);
                saveUnder(q, n, true, ops);
                changed = true;
            } else {
                saveUnder(q, t, false, ops);
            }
        }
        for (uint8_t t : deviceTypes) {
            VProfile* p = patchProfiles->GetPatchProfile(t);
            if (p == nullptr || !ops->IsPlaceholder(p)) continue;
            VProfile* q = consoleProfiles ? consoleProfiles->GetConsoleProfileForLegacyName(ops->GetLegacyName(p))
                                          : nullptr;
            if (q == nullptr) continue;
            if (ops->CompareProfiles(p, q) != 0) {
                const VStr255 newName = ops->GetName(q);
                const bool had = patchProfiles->GetPatchProfile(newName) != nullptr;
                const uint8_t n = patchProfiles->Add(newName, false);
                if (n != t && n != 0) {
                    patchProfiles->MarkProfileAsDeprecated(ops->GetName(p));
                    if (edit) edit->ChangeFixtureType(t, n);
                    changed = true;
                    if (!had) saveUnder(q, n, true, ops);
                } else {
                    VLog::Log(0, (std::string("••• Bad Update Profile Attempt for Profile: ") + Text(ops->GetName(p))).c_str());
                }
            } else {
                saveUnder(q, t, false, ops);
            }
        }
    } else if (!ops) {
        VLog::Log(2, "••• Profile update cannot read profiles: no profile operations installed");
    }

    if (changed) {
        CommitSession(session, false);
        DeleteSession(session);
        SavePatchEdit();
        EndPatchEdit();
        if (patches[0]) patches[0]->RestartDMXDevices(0);
        deprecatedDeletePending = true;
        deprecatedDeleteAttempts = 0;
        VLog::Log(8, "••• Profile Update End");
    } else {
        DeleteSession(session);
        EndPatchEdit();
        VLog::Log(8, "••• Profile Update End - No Profiles to Update");
    }
}

void VShowData::MoveChannelData(const std::vector<std::pair<uint16_t, uint16_t>>& list, uint32_t session) {
    const bool own = session == 0;
    if (own) session = NewSession();
    if (session == 0) {
        // Deletions need a session to be recorded in; none would happen.
        VLog::Log(2, "••• Channel data not moved: no free edit session");
        return;
    }
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        const uint16_t target = list[i].first;
        const uint8_t targetType = static_cast<uint8_t>(list[i].second & 0xFF);
        const uint16_t source = list[i + 1].first;
        if (target != 0) {
            cueData->CopyChannelData(source, target, targetType, session);
            presets->CopyChannelData(source, target, targetType, session);
        } else {
            cueData->DeleteData(source, session);
            presets->DeleteData(source, session);
        }
    }
    if (own) {
        CommitSession(session, false);
        DeleteSession(session);
    }
}

void VShowData::DeleteChannelData(VChannelBits& channels, uint32_t session) {
    std::vector<std::pair<uint16_t, uint16_t>> list;
    for (int bit = channels.FirstBit(); bit >= 0; bit = channels.NextBit(bit)) {
        list.emplace_back(0, 0);
        list.emplace_back(static_cast<uint16_t>(bit + 1), 0);
    }
    MoveChannelData(list, session);
}

void VShowData::ReloadDataForDevice(uint8_t deviceType) {
    reloadTime = SbPGlue::GetMilliS();
    if (!patches[0]) return;
    for (const auto& [channel, type] : patches[0]->GetChannelTypes())
        if (type == deviceType && channel >= 1 && channel <= 2000) reloadChannels.Set(channel - 1, true);
}

void VShowData::ReloadDataForChannel(uint16_t channel) {
    reloadTime = SbPGlue::GetMilliS();
    if (channel >= 1 && channel <= 2000) reloadChannels.Set(channel - 1, true);
}

void VShowData::Idle(uint8_t consoleState) {
    if (SbPGlue::GetMilliS() - reloadTime < kReloadQuietMs) return;
    if (consoleState != kConsoleStateRunning) {
        reloadChannels.ClearAll();
        colourPaletteChanged = false;
        beamPaletteChanged = false;
        deprecatedDeletePending = false;
        return;
    }
    if (!reloadChannels.IsClear()) {
        const int bit = reloadChannels.FirstBit();
        reloadChannels.Clear(bit);
        const uint16_t channel = static_cast<uint16_t>(bit + 1);
        std::map<uint16_t, uint8_t> patched = patches[0] ? patches[0]->GetChannelTypes() : std::map<uint16_t, uint8_t>();
        if (!patched.count(channel)) return;
        const uint64_t addresses = patches[0]->GetItemAddresses(channel, true);
        for (uint16_t bus : {static_cast<uint16_t>(addresses >> 16), static_cast<uint16_t>(addresses >> 32)}) {
            if (bus == 0) continue;
            TRef<VMsg*> msg = new VMsgMax(kMsgReloadChannel, 0, kSplitAddress);
            msg->SetMsgSource(gConsoleID);
            msg->AppendWord(channel);
            msg->AppendWord(bus);
            SbPGlue::SendMsg(msg);
        }
        return;
    }
    if (colourPaletteChanged) {
        SbPGlue::SendNotification(1, kPaletteNotifyTag, 5, 0, false);
        colourPaletteChanged = false;
        return;
    }
    if (beamPaletteChanged) {
        SbPGlue::SendNotification(1, kPaletteNotifyTag, 6, 0, false);
        beamPaletteChanged = false;
        return;
    }
    if (deprecatedDeletePending && deprecatedDeleteAttempts < kMaxDeprecatedAttempts) {
        if (DeleteDeprecatedDevices()) {
            deprecatedDeletePending = false;
        } else {
            ++deprecatedDeleteAttempts;
            reloadTime = SbPGlue::GetMilliS();
        }
    }
}
