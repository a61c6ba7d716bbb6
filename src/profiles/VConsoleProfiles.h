#pragma once

#include "profiles/VQuickPatch.h"

#include "foundation/TRef.h"
#include "showdata/VShowDataHooks.h"

#include "platform/foundation/PlArray.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class VBlob;
class VProfile;
class VShowData;
class VStr255;

// Where a lookup looks: 1 the show's profile set first, then the library;
// any other value the library only.
enum GetConsoleProfileOptions : int {
    kConsoleProfileShowFirst = 1,
    kConsoleProfileLibraryOnly = 2,
};

// The library of device profiles installed with the application: every
// profile a show may patch, read from the "Console Profiles" folder (binary
// profile records and quick patches) and, where a raw-profile folder exists,
// from profile XML files. Kept as parallel lists keyed by fixture identifier
// (manufacturer/fixture/option); asked by identifier, by display name
// ("manufacturer-fixture-option") or by a legacy name. The show data hub
// makes the one library of the run and keeps it. Used on the main thread
// only.
class VConsoleProfiles : public VHubProfileLibrary {
public:
    // Reads the folders at once.
    explicit VConsoleProfiles(VShowData* showData);
    ~VConsoleProfiles() override;

    // Rebuilds the library from the folders, walking each in name order.
    void UpdateConsoleProfiles(bool force) override;

    // Lookup. An identifier matches exactly (case-sensitive), then a display
    // name; with option 1 and a show data the show's profile set is asked
    // first (ignoring case, skipping deprecated profiles).
    TRef<VProfile*> GetConsoleProfile(const std::string& name, GetConsoleProfileOptions options);
    // The Pascal-string form (Mac Roman); the profile stays held by the
    // library's cache or the show's set.
    VProfile* GetConsoleProfile(const VStr255& name, int options) override;
    TRef<VProfile*> GetConsoleProfileForLegacyProfile(const std::string& legacyName);
    // The hub's form of the same lookup; the profile stays held by the library
    // or the show's profile set it came from.
    VProfile* GetConsoleProfileForLegacyName(const std::string& legacyName) override;
    TRef<VProfile*> GetConventionalProfile(GetConsoleProfileOptions options);
    std::vector<std::string> GetFixtureIDs(GetConsoleProfileOptions options);

    std::size_t GetProfileCount() const { return mFixtureIDs.size(); }
    std::string GetProfileIDByIndex(unsigned index) const;
    VStr255 GetProfileNameByIndex(unsigned index) const;
    // Built from the record on first use and kept; null past the end or when
    // the record cannot be read (logged).
    TRef<VProfile*> GetProfileByIndex(unsigned index);

    VQuickPatch GetQuickPatchForFixture(const std::string& fixtureID) const;
    VQuickPatch GetQuickPatchForFixture(const std::string& manufacturer, const std::string& fixture) const;
    VQuickPatchDevice GetQuickPatchDeviceForDevice(const std::string& fixtureID) const;
    // Raw-file key to the text of its modification date, for the files the
    // last update found changed (with the dates kept before, once one is).
    const std::map<std::string, std::string>& GetNewXmlProfileDates() const { return mChangedDates; }

    // Filling; each is a step of the update and may be used alone.
    void AddProfileFromFile(const std::string& path);
    void AddProfileFromRawFile(const std::string& path, bool force);
    void AddQuickPatchFromRawFile(const std::string& path);

    // Import, into the "Console Profiles" folder; the library itself changes
    // at its next update.
    std::optional<std::string> ImportProfilePreflight(const std::vector<TRef<VProfile*>>& profiles);
    void ImportProfile(TRef<VProfile*> profile);
    std::optional<std::string> ImportProfileBundlesPreflight(const std::vector<std::string>& paths);
    std::optional<std::string> ImportProfileBundlePreflight(const std::string& path);
    void ImportProfileBundles(const std::vector<std::string>& paths);

    void DumpToLog(const char* title, bool compare);
    // The compound devices are the patch model's, which the library does not
    // reach: always 0.
    long GetCompoundDeviceDMXSize(const VStr255& name);

    // The record and the legacy-name map, for the library's readers.
    TRef<VBlob*> GetProfileRecord(unsigned index) const;
    const std::map<std::string, std::string>& GetLegacyNames() const { return mLegacyNames; }
    const std::map<std::string, VQuickPatch>& GetQuickPatches() const { return mQuickPatches; }

    // Installed records are refused beyond this size.
    static constexpr std::size_t kMaxRecordBytes = 64u << 20;

protected:
    // The folders of the two passes: 'BTIN' and 'PRXm' of the folder service.
    virtual std::optional<std::string> InstalledProfileFolder() const;
    virtual std::optional<std::string> RawProfileFolder() const;

private:
    std::optional<std::size_t> IndexOfID(const std::string& fixtureID) const;
    std::optional<std::size_t> IndexOfHIName(const std::string& hiName) const;
    void Append(const std::string& fixtureID, TRef<VBlob*> record);
    void Clear();

    std::map<std::string, std::string> mChangedDates;
    std::vector<std::string> mFixtureIDs;
    std::map<std::string, VQuickPatch> mQuickPatches;
    std::vector<std::string> mHINames;
    std::vector<TRef<VBlob*>> mRecords;
    std::vector<TRef<VProfile*>> mCache;
    std::map<std::string, std::string> mLegacyNames;
    VShowData* mShowData = nullptr;

    // Quick indexes over the lists: identifier and first display name.
    std::unordered_map<std::string, std::size_t> mIDIndex;
    std::unordered_map<std::string, std::size_t> mHINameIndex;
};
