#include "showdata/VShowData.h"

#include "foundation/VLog.h"
#include "foundation/VUtilities.h"
#include "platform/probes/StaticProbes.h"
#include "runtime/SbPGlue.h"
#include "showdata/VBlob.h"
#include "showdata/VShowDataBase.h"

#include <atomic>

namespace {

constexpr uint16_t kProfileClass = 189;
constexpr uint16_t kPatchMapClass = 127;
constexpr uint16_t kPatchItemClass = 174;
constexpr uint16_t kFixtureLayoutClass = 172;
constexpr uint16_t kGroupClass = 137;
constexpr uint16_t kSettingsClass = 199;
constexpr uint16_t kConsoleTag = 196;
constexpr uint32_t kItemConsoleState = 11;
constexpr uint32_t kItemLoadedReport = 12;
constexpr uint32_t kItemShowLoaded = 17;

struct ClassRoute {
    uint16_t classID;
    const char* name;
    uint32_t loadedBit;
};

// Notification names and loaded bits by class; class-table stores carry
// their own bits.
constexpr ClassRoute kRoutes[] = {
    {104, "showdata.dynamicPalette", kLoadedBitDynamicPalettes},
    {105, "showdata.stackInfo", kLoadedBitCueStacks},
    {123, "showdata.cueInfo", kLoadedBitCueInfo},
    {124, "showdata.preset", 0},
    {125, "showdata.colorPalette", kLoadedBitColourPalettes},
    {126, "showdata.beamPalette", kLoadedBitBeamPalettes},
    {127, "showdata.patch", kLoadedBitPatch},
    {133, "showdata.effects", 0},
    {134, "showdata.effects", 0},
    {135, "showdata.effects", 0},
    {137, "showdata.groups", 0},
    {172, "showdata.patch", 0},
    {174, "showdata.patch", 0},
    {189, "showdata.profiles", kLoadedBitProfiles},
    {198, "showdata.cueData", kLoadedBitCueData},
    {199, "showdata.settings", 0},
    {203, "showdata.lumDefaults", kLoadedBitLumDefaults},
    {220, nullptr, kLoadedBitLabels},
};

const ClassRoute* FindRoute(uint16_t classID) {
    for (const auto& r : kRoutes)
        if (r.classID == classID) return &r;
    return nullptr;
}

VShowDataMakers& Makers() {
    static VShowDataMakers makers;
    return makers;
}

} // namespace

VShowData* VShowData::sInstance = nullptr;

void VShowData::InstallMakers(VShowDataMakers makers) {
    Makers() = std::move(makers);
}

const VShowDataMakers& VShowData::GetMakers() {
    return Makers();
}

VShowData* VShowData::Instance() {
    if (sInstance == nullptr && Makers().makeShowData) {
        // The maker's object registers itself while it is built.
        VShowData* made = Makers().makeShowData();
        if (sInstance == nullptr) sInstance = made;
    }
    return sInstance;
}

VShowData::VShowData(uint32_t moduleID, uint32_t requiredMask)
    : loadedModuleID(moduleID), requiredClassMask(requiredMask) {
    // Stores reach the hub through Instance() while they are made.
    if (sInstance == nullptr) sInstance = this;
    if (Makers().makeProfileLibrary) consoleProfiles = Makers().makeProfileLibrary(this);
    Init();
}

VShowData::~VShowData() {
    for (int i = kClassStoreCount - 1; i >= 0; --i) classStores[i] = nullptr;
    fixtureLayouts = nullptr;
    settings = nullptr;
    lumDefaults = nullptr;
    cueStacks = nullptr;
    consoleProfiles = nullptr;
    dynamicPalettes = nullptr;
    presets = nullptr;
    beamPalettes = nullptr;
    colourPalettes = nullptr;
    cueList = nullptr;
    labels = nullptr;
    cueData = nullptr;
    patchProfiles = nullptr;
    for (auto& p : patches) p = nullptr;
    if (sInstance == this) sInstance = nullptr;
}

TRef<VHubPatch*> VShowData::MakePatch() const {
    return Makers().makePatch ? Makers().makePatch() : TRef<VHubPatch*>();
}

void VShowData::Init() {
    profilesLoaded = false;
    patchLoaded = false;
    loadedClassMask = 0;
    deprecatedDeletePending = false;
    deprecatedDeleteAttempts = 0;
    reloadChannels.ClearAll();
    colourPaletteChanged = false;
    beamPaletteChanged = false;
    lastConsoleState = 0;
    requestAllPending = false;
    reloadTime = SbPGlue::GetMilliS();

    ResetPatch();
    patchEditing = false;

    patchProfiles = Makers().makeProfileSet ? Makers().makeProfileSet(this) : TRef<VHubProfileSet*>();
    cueData = new VLumParamData(198);
    cueList = new VCueList();
    labels = new VConsoleLabel();
    InitLabelServer();
    colourPalettes = new VLumParamData(125);
    beamPalettes = new VLumParamData(126);
    dynamicPalettes = new VDynamicPalette(this);
    presets = new VLumParamData(124);
    cueStacks = new VCueStackData();
    lumDefaults = new VLumDefaultsData();

    for (auto& s : classStores) s = nullptr;
    settings = new VShowDataClient(kSettingsClass, 100, kLoadedBitSettings, this);
    fixtureLayouts = new VFixtureLayouts(this);
    classStores[kSettingsClass] = settings;
    classStores[kFixtureLayoutClass] = fixtureLayouts;
    classStores[kGroupClass] = new VShowDataClient(kGroupClass, 1100, kLoadedBitGroups, this);
}

void VShowData::ResetPatch() {
    for (int i = 0; i <= kMaxSessions; ++i) patches[i] = nullptr;
    patches[0] = MakePatch();
    patches[kEditPatchSlot] = patches[0];
}

TRef<VHubPatch*> VShowData::GetPatch(uint32_t patch, bool) {
    if (patch <= static_cast<uint32_t>(kMaxSessions)) return patches[patch];
    return MakePatch();
}

TRef<VLumParamData*> VShowData::GetParamStore(uint16_t classID) const {
    switch (classID) {
    case 124:
        return presets;
    case 125:
        return colourPalettes;
    case 126:
        return beamPalettes;
    case 198:
        return cueData;
    default:
        return nullptr;
    }
}

TRef<VShowDataBase*> VShowData::StoreForClass(uint16_t classID) const {
    switch (classID) {
    case 104:
        return dynamicPalettes;
    case 105:
        return cueStacks;
    case 123:
    case 163:
        return cueList;
    case 124:
        return presets;
    case 125:
        return colourPalettes;
    case 126:
        return beamPalettes;
    case 198:
        return cueData;
    case 203:
        return lumDefaults;
    default:
        return classID < kClassStoreCount ? classStores[classID] : TRef<VShowDataBase*>();
    }
}

void VShowData::HandleShowBlob(TRef<VBlob*> blob) {
    if (!blob || blob->GetHeader() == nullptr) return;
    SanityCheck();
    const uint16_t cls = blob->GetClassID();
    const uint16_t sub = blob->GetSubClassID();
    if (platform::ProbeShowBlobEnabled()) {
        char text[50];
        blob->Dump(text, sizeof text, false);
        platform::FireProbeShowBlob(cls, sub, text);
    }
    if (sub == kLabelSubClass) {
        labels->LoadBlob(blob);
    } else if (cls == kPatchMapClass || cls == kPatchItemClass) {
        // The patch needs the profiles its items name; it is requested again
        // once they are in.
        if (profilesLoaded) {
            if (sub == 1) {
                if (patchEditing && patches[kEditPatchSlot]) patches[kEditPatchSlot]->LoadBlob(blob);
            } else if (patches[0]) {
                patches[0]->LoadBlob(blob);
                if (blob->flag && patches[0]->IsLoaded()) {
                    SendLoadedNotify(kProfileClass);
                    patchLoaded = true;
                    RequestAllBlobData();
                    NotifyNewPatch();
                    RequestShowBlob(kPatchItemClass, 1, 0);
                }
            }
        }
    } else if (cls == kProfileClass) {
        if (patchProfiles) patchProfiles->Load(blob);
        if (blob->flag) {
            SendLoadedNotify(kProfileClass);
            profilesLoaded = true;
            VLog::LogFmt(3, "Profiles all loaded (%s)", GetSubName());
            ResetPatch();
            RequestShowBlob(kPatchMapClass, 0, 0);
            RequestShowBlob(kPatchItemClass, 0, 0);
            RequestShowBlob(kFixtureLayoutClass, 0, 0);
        }
    } else if (TRef<VShowDataBase*> store = StoreForClass(cls)) {
        store->LoadBlob(blob);
    }
    SanityCheck();
}

uint32_t VShowData::GetClassLoadedBit(uint16_t classID) const {
    if (classID < kClassStoreCount && classID != kLabelSubClass && classStores[classID]) {
        auto* client = dynamic_cast<VShowDataClient*>(classStores[classID].Get());
        return client ? client->GetLoadedBit() : 0;
    }
    const ClassRoute* route = FindRoute(classID);
    return route ? route->loadedBit : 0;
}

void VShowData::SendLoadedNotify(uint16_t classID) {
    if (const uint32_t bit = GetClassLoadedBit(classID)) {
        SbPGlue::SendNotification(kModelQueueID, kConsoleTag, kItemLoadedReport, bit | GetLoadedModuleID(),
                                  false);
        loadedClassMask |= bit;
    }
    NotifyDataChange(kShowDataChangeLoaded, classID, 0, 0, 0);
}

void VShowData::RequestAllBlobData() {
    if (!requestAllPending) return;
    requestAllPending = false;
    SanityCheck();
    colourPalettes->RequestBlobs();
    beamPalettes->RequestBlobs();
    cueList->RequestBlobs();
    labels->RequestBlobs();
    cueData->RequestBlobs();
    presets->RequestBlobs();
    dynamicPalettes->RequestBlobs();
    cueStacks->RequestBlobs();
    lumDefaults->RequestBlobs();
    for (auto& s : classStores)
        if (s) s->RequestBlobs();
    SanityCheck();
}

void VShowData::NotifyLoaded() {
    for (uint16_t cls : {189, 127, 123, 198, 125, 126, 124, 104, 105})
        NotifyDataChange(kShowDataChangeAll, cls, 0, 0, 0);
    for (auto& s : classStores)
        if (s) s->NotifyChange(kShowDataChangeAll, 0u);
    NotifyLabelChanged(0, 0, 0, 0);
}

void VShowData::HandleNotify(uint32_t tag, uint32_t item, uint32_t value) {
    if (tag != kConsoleTag) return;
    SanityCheck();
    if (item == kItemShowLoaded && value != 0) {
        if (patches[0] && cueData) cueData->ComputeBadChannels(patches[0]->GetChannelTypes());
        return;
    }
    if (item != kItemConsoleState || value == lastConsoleState) return;
    lastConsoleState = value;
    switch (value) {
    case 5:
    case 7:
    case 21:
    case 23:
        deprecatedDeletePending = true;
        deprecatedDeleteAttempts = 0;
        break;
    case 4:
    case 6:
    case 19:
        labels->ClearAllLabels(true);
        break;
    case 14:
    case 15:
    case 18:
        Init();
        // Init forgets the state it was called for; a repeated report of it
        // must not start the load again.
        lastConsoleState = value;
        requestAllPending = true;
        RequestShowBlob(kProfileClass, 0, 0);
        break;
    default:
        break;
    }
}

void VShowData::NotifyPatchItemChange(uint16_t, int) {}

VProfile* VShowData::GetPatchProfile(const VStr255& name) {
    return patchProfiles ? patchProfiles->GetPatchProfile(name) : nullptr;
}

VProfile* VShowData::GetPatchProfile(uint8_t deviceType) {
    return patchProfiles ? patchProfiles->GetPatchProfile(deviceType) : nullptr;
}

VProfile* VShowData::GetConsoleOrPatchProfile(const VStr255& name) {
    return consoleProfiles ? consoleProfiles->GetConsoleProfile(name, 1) : nullptr;
}

void VShowData::NotifyDataChange(uint16_t, uint16_t, uint16_t, uint16_t, uint64_t) {}

void VShowData::NotifyDataChange(uint16_t, uint16_t, VChannelBits&, uint16_t, uint16_t, uint64_t) {}

void VShowData::NotifyLabelChanged(uint16_t, uint16_t, uint16_t, uint16_t) {}

void VShowData::NotifyNewPatch() {
    NotifyDataChange(kShowDataChangeLoaded, kPatchMapClass, 0, 0, 0);
}

void VShowData::NotifyPatchEditItem(uint16_t itemIndex, uint32_t differences) {
    const uint32_t kind = differences & 0x7F000000;
    const uint16_t reason = kind == 0x10000000   ? kShowDataChangeAdded
                            : kind == 0x08000000 ? kShowDataChangeEmptied
                                                 : kShowDataChangeLoaded;
    NotifyDataChange(reason, kPatchItemClass, itemIndex, itemIndex, differences);
}

uint32_t VShowData::NewSession() {
    for (uint32_t id = 1; id <= static_cast<uint32_t>(kMaxSessions); ++id) {
        if (cueData->IsSessionIDUsed(id) || colourPalettes->IsSessionIDUsed(id) ||
            beamPalettes->IsSessionIDUsed(id) || presets->IsSessionIDUsed(id) || GetPatch(id))
            continue;
        cueData->NewSession(id);
        colourPalettes->NewSession(id);
        beamPalettes->NewSession(id);
        presets->NewSession(id);
        return id;
    }
    return 0;
}

void VShowData::CommitSession(uint32_t session, bool notify) {
    cueData->CommitSession(session, notify);
    presets->CommitSession(session, notify);
    beamPalettes->CommitSession(session, notify);
    colourPalettes->CommitSession(session, notify);
    if (TRef<VHubPatch*> patch = GetPatch(session)) patch->StorePatch();
    if (notify) {
        reloadChannels.ClearAll();
        colourPaletteChanged = false;
        beamPaletteChanged = false;
    }
}

void VShowData::ClearSession(uint32_t session) {
    if (session < 1 || session > static_cast<uint32_t>(kMaxSessions)) return;
    patches[session] = patches[0];
    cueData->ClearSession(session);
    presets->ClearSession(session);
    beamPalettes->ClearSession(session);
    colourPalettes->ClearSession(session);
}

void VShowData::DeleteSession(uint32_t session) {
    if (session < 1 || session > static_cast<uint32_t>(kMaxSessions)) return;
    patches[session] = nullptr;
    cueData->DeleteSession(session);
    presets->DeleteSession(session);
    beamPalettes->DeleteSession(session);
    colourPalettes->DeleteSession(session);
}

void VShowData::StartPatchEdit() {
    if (!patchLoaded) {
        VLog::Log(0, "Waiting for show data to finish loading before entering patch edit");
        return;
    }
    if (!patches[0]) return;
    patchEditing = true;
    patches[kEditPatchSlot] = patches[0]->Clone();
    if (patches[kEditPatchSlot]) patches[kEditPatchSlot]->EditingPrep();
}

void VShowData::SavePatchEdit() {
    if (patches[0] && patches[kEditPatchSlot] && patches[kEditPatchSlot] != patches[0])
        patches[0]->SaveEditPatch(patches[kEditPatchSlot]);
}

void VShowData::EndPatchEdit() {
    patchEditing = false;
    patches[kEditPatchSlot] = patches[0];
}

uint32_t VShowData::IsPatchEditDirty() {
    if (!patchEditing || !patches[0] || !patches[kEditPatchSlot]) return 0;
    return patches[0]->Compare(patches[kEditPatchSlot]);
}

void VShowData::RegisterListener(VShowDataListener* listener, uint16_t classID) {
    if (TRef<VShowDataBase*> store = StoreForClass(classID)) store->RegisterListener(listener);
}

void VShowData::RemoveListener(VShowDataListener* listener) {
    for (TRef<VShowDataBase*> store :
         {TRef<VShowDataBase*>(colourPalettes), TRef<VShowDataBase*>(beamPalettes),
          TRef<VShowDataBase*>(cueList), TRef<VShowDataBase*>(labels), TRef<VShowDataBase*>(cueData),
          TRef<VShowDataBase*>(presets), TRef<VShowDataBase*>(dynamicPalettes),
          TRef<VShowDataBase*>(cueStacks), TRef<VShowDataBase*>(lumDefaults)})
        if (store) store->RemoveListener(listener);
    for (auto& s : classStores)
        if (s) s->RemoveListener(listener);
}

TRef<VBlob*> VShowData::GetBlobForClass(uint32_t classID, uint32_t index) {
    if (classID >= static_cast<uint32_t>(kClassStoreCount) || !classStores[classID]) return nullptr;
    auto* client = dynamic_cast<VShowDataClient*>(classStores[classID].Get());
    return client ? client->GetBlob(index) : TRef<VBlob*>();
}

TRef<VShowDataBase*> VShowData::GetClientForClass(uint32_t classID) {
    if (classID == kProfileClass || classID > 0xFFFF) return nullptr;
    return StoreForClass(static_cast<uint16_t>(classID));
}

const char* VShowData::GetClassNotificationString(uint16_t classID) {
    const ClassRoute* route = FindRoute(classID);
    return route ? route->name : nullptr;
}
