#pragma once

#include "profiles/ParamInfo.h"

#include "foundation/TRef.h"
#include "foundation/VFuncFilter.h"
#include "foundation/VStr255.h"
#include "showdata/StatusEntryProfileInfo.h"
#include "showdata/VShowDataHooks.h"

#include "platform/foundation/PlDate.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class VBlob;
class VProfile;
class VShowData;

// The labels of an empty slot, by parameter.
extern const TypeLabelNames kDefaultLabels[kNumProfileParams];

// The device profiles one show's patch uses: one slot per device type
// (1 to 255; 0 means none), each holding the profile that describes the
// fixtures of that type, loaded from the show's profile records (class 189,
// record index = device type). Types 1 to 100 are the ones profiles state
// for themselves, 101 to 255 are handed out on demand, and empty slots 21
// and 22 answer as an intensity-only device. Slots whose records must be
// stamped and saved into the show are marked dirty. Used on the main thread.
class VPatchProfiles : public VHubProfileSet {
public:
    static constexpr int kSlots = 256;
    static constexpr uint16_t kProfileClass = 189;

    explicit VPatchProfiles(VShowData* showData);
    ~VPatchProfiles() override;

    // Releases every profile and clears every dirty flag.
    void Clear();

    // Installs one record in the slot its index names and answers that slot;
    // 0 when nothing was installed (no record, index 0 or above 255, or a
    // profile that cannot be read, which leaves the slot as it was). A
    // header-only record empties its slot.
    uint8_t LoadRecord(TRef<VBlob*> blob);
    void Load(TRef<VBlob*> blob) override { LoadRecord(std::move(blob)); }
    // Adds a record in the slot chosen for it (written into the record's
    // index), saves what is dirty and answers the slot; 0 on failure.
    uint8_t Add(TRef<VBlob*> blob, uint8_t deviceType, bool force);
    // The installed library's profile of that identifier, added; its record
    // is copied, so the library's stays untouched.
    uint8_t Add(const VStr255& fixtureID, bool force) override;
    void TimeStampFix();
    void Commit();
    void DeleteDeviceProfile(uint8_t deviceType) override;
    void MarkProfileAsDeprecated(const VStr255& fixtureID) override;

    // Lookup. Names match a fixture identifier or a display name, ignoring
    // case; deprecated profiles are passed over. The text forms take 7-bit
    // ASCII only (any other text finds nothing).
    VProfile* GetPatchProfile(uint8_t deviceType) override;
    VProfile* GetPatchProfile(const VStr255& name) override;
    VProfile* GetPatchProfile(const std::string& name);
    uint8_t GetPatchDevice(const VStr255& name);
    uint8_t GetPatchDevice(const std::string& name);
    std::vector<std::string> GetFixtureIDs();
    // Filled slots 101 to 255 that the show's patch does not use.
    std::set<uint8_t> GetUnusedDMXTypes();
    std::set<uint8_t> GetDeprecatedTypes();
    void Dump(const char* title, bool all);
    bool IsDirty(uint8_t deviceType) const { return mDirty[deviceType] != 0; }

    // Per-slot facts; an empty slot gives the answers of an empty device.
    platform::PlDate GetModDate(uint8_t deviceType);
    VFuncFilter GetParamBits(uint8_t deviceType);
    VFuncFilter GetTwoBytePaletteBits(uint8_t deviceType);
    VFuncFilter GetCuePresetTwoByteValueBits(uint8_t deviceType);
    VFuncFilter GetStatusTwoByteValueBits(uint8_t deviceType);
    int32_t GetStatusParamFlagSize(uint8_t deviceType);
    int32_t GetPresetParamFlagSize(uint8_t deviceType);
    int32_t GetCueParamFlagSize(uint8_t deviceType);
    uint32_t GetPatchBits(uint8_t deviceType);
    uint16_t GetNumDMXAddresses(uint8_t deviceType);
    uint16_t GetPanOrthoValue(uint8_t deviceType);
    uint16_t GetTiltOrthoValue(uint8_t deviceType);
    uint16_t GetPanTravel(uint8_t deviceType);
    uint16_t GetTiltTravel(uint8_t deviceType);
    uint16_t GetMaxPanValue(uint8_t deviceType);
    uint16_t GetMaxTiltValue(uint8_t deviceType);
    // x, y, z; zero for an empty slot.
    std::array<float, 3> GetBeamOffset(uint8_t deviceType);
    std::string GetDeviceLegacyName(uint8_t deviceType);
    std::string GetDeviceID(uint8_t deviceType);
    VStr255 GetDeviceVStr255Name(uint8_t deviceType);
    VStr255 GetDeviceHIName(uint8_t deviceType);
    void GetStatusEntryInfo(StatusEntryProfileInfo& info, uint8_t deviceType);
    // Whether any parameter of the profile takes part in colour (beam) palettes.
    bool IsInColorPalette(uint8_t deviceType);
    bool IsInBeamPalette(uint8_t deviceType);
    std::vector<CPaletteItem> GetColorPalette(uint8_t deviceType);
    std::vector<CPaletteItem> GetBeamPalette(uint8_t deviceType);
    std::vector<SPaletteParamValue> GetColorPaletteParams(uint8_t deviceType, uint16_t key);
    std::vector<SPaletteParamValue> GetBeamPaletteParams(uint8_t deviceType, uint16_t key);
    // Fills kNumProfileParams records; false (and the default labels) for an empty slot.
    bool GetProfileLabels(uint8_t deviceType, TypeLabelNames* labels);
    std::vector<SParamValuePair> GetZKCSColorParams(uint8_t deviceType, uint16_t color);

    // A text as the 7-bit ASCII Pascal string the name lookups compare;
    // false when it holds anything else or is too long.
    static bool ASCIIName(const std::string& text, VStr255& name);

private:
    TRef<VProfile*> Slot(uint8_t deviceType) const;
    void Save(const TRef<VBlob*>& blob);

    VShowData* mShowData = nullptr;
    std::array<TRef<VProfile*>, kSlots> mProfiles;
    std::array<uint8_t, kSlots> mDirty{};
};
