#pragma once

#include "foundation/TRef.h"
#include "foundation/VChannelBits.h"
#include "showdata/VConsoleLabel.h"
#include "showdata/VCueList.h"
#include "showdata/VCueStackData.h"
#include "showdata/VDynamicPalette.h"
#include "showdata/VLumDefaultsData.h"
#include "showdata/VLumParamData.h"
#include "showdata/VShowDataClient.h"
#include "showdata/VShowDataHooks.h"

#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class VBlob;
class VCue;
class VProfile;
class VProgress;
class VShowDataListener;
class VStr255;

// Loaded bits of the classes, as the console state collects them.
enum : uint32_t {
    kLoadedBitCueInfo = 0x1,
    kLoadedBitPatch = 0x2,
    kLoadedBitLabels = 0x20,
    kLoadedBitGroups = 0x80,
    kLoadedBitColourPalettes = 0x800,
    kLoadedBitBeamPalettes = 0x1000,
    kLoadedBitProfiles = 0x2000,
    kLoadedBitFixtureLayouts = 0x4000,
    kLoadedBitCueData = 0x80000,
    kLoadedBitDynamicPalettes = 0x100000,
    kLoadedBitCueStacks = 0x200000,
    kLoadedBitLumDefaults = 0x400000,
    kLoadedBitSettings = 0x800000,
};

// The model side's module bit and the classes it must have loaded.
constexpr uint32_t kShowDataModelModuleID = 0x10000000;
constexpr uint32_t kShowDataRequiredClasses = 0x383883;

// The single in-memory hub of the loaded console show: it owns a store per
// class, routes every incoming blob to the store of its class, drives the
// load order (profiles, then the patch, then everything else), reports each
// class loaded to the console state and holds the patch, its edit copy and
// the patches of the edit sessions. Abstract: the side that hosts the show
// data fills in how blobs are requested and stored.
class VShowData {
public:
    static constexpr int kClassStoreCount = 233;
    static constexpr int kPatchSlots = 6;
    static constexpr int kEditPatchSlot = 5;
    static constexpr int kMaxSessions = 4;

    VShowData(uint32_t loadedModuleID, uint32_t requiredClassMask);
    VShowData(const VShowData&) = delete;
    VShowData& operator=(const VShowData&) = delete;
    virtual ~VShowData();

    // The one show data object; the first call has the installed maker make
    // it (the concrete object registers itself when it is built).
    static VShowData* Instance();
    // The hub when one was made; never makes one.
    static VShowData* Existing() { return sInstance; }
    static void InstallMakers(VShowDataMakers makers);
    static const VShowDataMakers& GetMakers();

    // Empties the load state and makes every store afresh; listeners go with
    // the old stores, the profile library stays.
    void Init();

    virtual void NotifyLoaded();
    virtual void HandleNotify(uint32_t tag, uint32_t item, uint32_t value);
    virtual void NotifyCueData(uint32_t item, int16_t kind) = 0;
    virtual void NotifyCue(TRef<VCue*> cue, int16_t code) = 0;
    virtual void NotifyPatchItemChange(uint16_t itemIndex, int code);
    // ID of the task queue that hosts the show data.
    virtual uint8_t GetCurrentThreadID() = 0;
    virtual VProfile* GetPatchProfile(const VStr255& name);
    virtual VProfile* GetPatchProfile(uint8_t deviceType);
    virtual VProfile* GetConsoleOrPatchProfile(const VStr255& name);
    // Replaces the show's profiles of these types by the library's, moving
    // the patch to the device types they get; the progress is not reported.
    virtual void UpdateProfiles(const std::set<uint8_t>& deviceTypes, VProgress* progress);
    // Deletes the profiles that only palettes use, with that palette data.
    virtual void DeleteProfiles(const std::set<uint8_t>& deviceTypes);
    // Asks for stored blobs to be delivered.
    virtual void RequestShowBlob(uint16_t classID, uint16_t subClassID, uint32_t index) = 0;
    virtual void SendLoadedNotify(uint16_t classID);
    virtual void NotifyDataChange(uint16_t reason, uint16_t classID, uint16_t first, uint16_t last,
                                  uint64_t detail);
    virtual void NotifyDataChange(uint16_t reason, uint16_t classID, VChannelBits& channels, uint16_t first,
                                  uint16_t last, uint64_t detail);
    virtual void NotifyLabelChanged(uint16_t classID, uint16_t kind, uint16_t first, uint16_t last);
    virtual void NotifyNewPatch();
    // An item of the patch under edit changed; the differences say whether it
    // is new (1), gone (11) or changed (4).
    virtual void NotifyPatchEditItem(uint16_t itemIndex, uint32_t differences);
    virtual uint32_t GetLoadedModuleID() { return loadedModuleID; }
    virtual void RequestAllBlobData();
    virtual uint32_t SanityCheck() { return 0; }
    virtual void StoreBlob(TRef<VBlob*> blob) = 0;
    virtual void InitLabelServer() {}
    virtual void ResetPatch();
    // A short name of the side that holds the show data, for log lines.
    virtual const char* GetSubName() = 0;
    virtual void HandleShowBlob(TRef<VBlob*> blob);
    // The maintenance's idle work, at most one step a call and none within
    // 3000 ms of the last reload request: a reload message for one channel,
    // a palette announcement, or an attempt to delete deprecated profiles.
    virtual void Idle(uint8_t consoleState);
    // The device types the patch and the parameter stores use.
    virtual std::set<uint8_t> GetUsedDevices(uint32_t patch);
    // 0x4000 the patch, 0x8000 cue data, 0x100000 colour palettes, 0x200000
    // beam palettes, 0x400000 presets, 0x20000000 luminaire defaults.
    uint32_t GetDeviceUsageFlags(uint8_t deviceType, uint32_t patch);
    // True when every deprecated profile could be deleted.
    bool DeleteDeprecatedDevices();
    // Entries of two pairs: (target channel, target type in the low byte),
    // (source channel, unused); target 0 deletes the source's data. Session 0
    // lets the hub use one of its own.
    virtual void MoveChannelData(const std::vector<std::pair<uint16_t, uint16_t>>& list, uint32_t session);
    virtual void DeleteChannelData(VChannelBits& channels, uint32_t session);
    void ReloadDataForDevice(uint8_t deviceType);
    void ReloadDataForChannel(uint16_t channel);

    // 0 the loaded patch; 1 to 4 the patch of that edit session (empty when
    // it has none); 5 and above a new empty patch the hub does not keep.
    TRef<VHubPatch*> GetPatch(uint32_t patch, bool = false);
    TRef<VHubPatch*> GetEditPatch() const { return patches[kEditPatchSlot]; }

    // Edit sessions 1 to 4 across the four parameter stores; 0 is none.
    uint32_t NewSession();
    void CommitSession(uint32_t session, bool notify);
    void ClearSession(uint32_t session);
    void DeleteSession(uint32_t session);

    void StartPatchEdit();
    void SavePatchEdit();
    void EndPatchEdit();
    // 0 when nothing differs or no edit runs.
    uint32_t IsPatchEditDirty();

    void RegisterListener(VShowDataListener* listener, uint16_t classID);
    void RemoveListener(VShowDataListener* listener);
    TRef<VBlob*> GetBlobForClass(uint32_t classID, uint32_t index);
    TRef<VShowDataBase*> GetClientForClass(uint32_t classID);
    // Null for a class without a notification name.
    static const char* GetClassNotificationString(uint16_t classID);
    // 0 for a class without one.
    uint32_t GetClassLoadedBit(uint16_t classID) const;

    TRef<VHubProfileSet*> GetPatchProfiles() const { return patchProfiles; }
    TRef<VHubProfileLibrary*> GetConsoleProfiles() const { return consoleProfiles; }
    TRef<VLumParamData*> GetCueData() const { return cueData; }
    TRef<VConsoleLabel*> GetLabels() const { return labels; }
    TRef<VCueList*> GetCueList() const { return cueList; }
    TRef<VLumParamData*> GetColourPalettes() const { return colourPalettes; }
    TRef<VLumParamData*> GetBeamPalettes() const { return beamPalettes; }
    TRef<VLumParamData*> GetPresets() const { return presets; }
    TRef<VDynamicPalette*> GetDynamicPalettes() const { return dynamicPalettes; }
    TRef<VCueStackData*> GetCueStacks() const { return cueStacks; }
    TRef<VLumDefaultsData*> GetLumDefaults() const { return lumDefaults; }
    TRef<VShowDataClient*> GetSettings() const { return settings; }
    TRef<VFixtureLayouts*> GetFixtureLayouts() const { return fixtureLayouts; }
    TRef<VLumParamData*> GetParamStore(uint16_t classID) const;

    bool IsPatchEditing() const { return patchEditing; }
    bool IsProfilesLoaded() const { return profilesLoaded; }
    bool IsPatchLoaded() const { return patchLoaded; }
    bool IsRequestAllPending() const { return requestAllPending; }
    uint32_t GetLastConsoleState() const { return lastConsoleState; }
    uint32_t GetLoadedClassMask() const { return loadedClassMask; }
    uint32_t GetRequiredClassMask() const { return requiredClassMask; }
    bool IsDeprecatedDeletePending() const { return deprecatedDeletePending; }
    uint64_t GetReloadTime() const { return reloadTime; }
    void SetReloadTime(uint64_t ms) { reloadTime = ms; }
    uint32_t GetDeprecatedDeleteAttempts() const { return deprecatedDeleteAttempts; }
    VChannelBits& GetReloadChannels() { return reloadChannels; }
    void SetColourPaletteChanged(bool changed) { colourPaletteChanged = changed; }
    void SetBeamPaletteChanged(bool changed) { beamPaletteChanged = changed; }
    bool GetColourPaletteChanged() const { return colourPaletteChanged; }
    bool GetBeamPaletteChanged() const { return beamPaletteChanged; }

protected:
    TRef<VShowDataBase*> StoreForClass(uint16_t classID) const;
    TRef<VHubPatch*> MakePatch() const;

    std::array<TRef<VHubPatch*>, kPatchSlots> patches;
    bool patchEditing = false;
    TRef<VHubProfileSet*> patchProfiles;
    TRef<VLumParamData*> cueData;
    TRef<VConsoleLabel*> labels;
    TRef<VCueList*> cueList;
    TRef<VLumParamData*> colourPalettes;
    TRef<VLumParamData*> beamPalettes;
    TRef<VLumParamData*> presets;
    TRef<VDynamicPalette*> dynamicPalettes;
    TRef<VHubProfileLibrary*> consoleProfiles;
    TRef<VCueStackData*> cueStacks;
    TRef<VLumDefaultsData*> lumDefaults;
    TRef<VShowDataClient*> settings;
    TRef<VFixtureLayouts*> fixtureLayouts;
    std::array<TRef<VShowDataBase*>, kClassStoreCount> classStores;
    bool profilesLoaded = false;
    bool patchLoaded = false;
    uint32_t lastConsoleState = 0;
    bool requestAllPending = false;
    VChannelBits reloadChannels;
    bool colourPaletteChanged = false;
    bool beamPaletteChanged = false;
    uint64_t reloadTime = 0;
    bool deprecatedDeletePending = false;
    uint32_t deprecatedDeleteAttempts = 0;
    uint32_t loadedClassMask = 0;
    uint32_t loadedModuleID;
    uint32_t requiredClassMask;

    static VShowData* sInstance;
};
