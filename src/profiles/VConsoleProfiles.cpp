#include "profiles/VConsoleProfiles.h"

#include "profiles/ProfileFiles.h"
#include "profiles/VPatchProfiles.h"
#include "profiles/VProfile.h"
#include "profiles/VProfileBundler.h"
#include "profiles/VProfileXMLPeek.h"

#include "foundation/VLog.h"
#include "foundation/VNSStringCategory.h"
#include "foundation/VNSStringPathCategory.h"
#include "foundation/VStr255.h"
#include "foundation/VSystemLog.h"
#include "foundation/VUtilities.h"
#include "runtime/SbPGlue.h"
#include "showdata/VBlob.h"
#include "showdata/VShowData.h"

#include "platform/foundation/PlDictionary.h"
#include "platform/foundation/PlString.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/text/MacRoman.h"

#include <cstdlib>
#include <cstring>
#include <set>

using platform::PlDate;
using platform::PlDictionary;
using platform::PlString;

namespace {

constexpr uint32_t FourCC(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
           (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}

constexpr uint16_t kProfileClass = 189;
constexpr uint16_t kProfileVersion = 1;
constexpr uint16_t kConventionalDeviceType = 20;
constexpr uint16_t kDeviceTypeNames = 2002;
constexpr uint16_t kProfilesNotificationTag = 189;
const char* const kPreflightHeader = "The Following Profiles Will Replace Exisiting Console Profiles.\n";

std::vector<std::string> Components(const std::string& id) {
    std::vector<std::string> parts;
    if (id.empty()) return parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = id.find('/', start);
        parts.push_back(id.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

std::string HIName(const std::vector<std::string>& parts) {
    return parts[0] + "-" + parts[1] + "-" + parts[2];
}

std::string FromMacRoman(const VStr255& text) {
    return platform::MacRomanToUTF8(
        std::string_view(reinterpret_cast<const char*>(text.PStr() + 1), text.Length()));
}

std::optional<std::string> FolderOf(uint32_t code) {
    PlString path = VNSStringPathCategory::pathFromFolderID(code, PlString(), false, false);
    if (path.isNil() || path.str().empty()) return std::nullopt;
    return path.str();
}

// The date comparison behind the import preflights: the words describe the
// library's profile that the import would replace.
void AppendComparison(std::string& text, const char* what, const std::string& name, const PlDate& incoming,
                      const PlDate& installed, bool& any) {
    if (incoming.isNil() || installed.isNil()) return;
    const double a = incoming.timeIntervalSinceReferenceDate(),
                 b = installed.timeIntervalSinceReferenceDate();
    if (a == b) return;
    text += std::string(what) + name + " " + (a > b ? "  Is Older\n" : "  Is Newer\n");
    any = true;
}

} // namespace

// ---------------------------------------------------------------------------
// Life

VConsoleProfiles::VConsoleProfiles(VShowData* showData) : mShowData(showData) {
    UpdateConsoleProfiles(false);
}

VConsoleProfiles::~VConsoleProfiles() = default;

std::optional<std::string> VConsoleProfiles::InstalledProfileFolder() const {
    return FolderOf(FourCC("BTIN"));
}

std::optional<std::string> VConsoleProfiles::RawProfileFolder() const {
    // The folder service knows no raw-profile folder in this program (it
    // answers nothing for "PRXm", and says so in the system log every time
    // it is asked): there is nothing to look at, so it is not asked.
    return std::nullopt;
}

void VConsoleProfiles::Clear() {
    mFixtureIDs.clear();
    mHINames.clear();
    mQuickPatches.clear();
    mLegacyNames.clear();
    mChangedDates.clear();
    mRecords.clear();
    mCache.clear();
    mIDIndex.clear();
    mHINameIndex.clear();
}

void VConsoleProfiles::UpdateConsoleProfiles(bool force) {
    Clear();

    if (std::optional<std::string> folder = InstalledProfileFolder()) {
        profilefiles::WalkFolder(*folder, [&](const std::string& relative, bool) {
            if (!VNSStringCategory::isNormalFileOrFolder(PlString(relative)))
                return profilefiles::WalkStep::SkipDescendants;
            const std::string ext = profilefiles::Extension(relative);
            const std::string full = *folder + "/" + relative;
            if (ext == "VPBin")
                AddProfileFromFile(full);
            else if (ext == "VQpat")
                AddQuickPatchFromRawFile(full);
            return profilefiles::WalkStep::Continue;
        });
    }

    if (std::optional<std::string> folder = RawProfileFolder()) {
        const PlDictionary kept =
            platform::PlUserDefaults::standardUserDefaults()->objectForKey("profileDates").asDictionary();
        profilefiles::WalkFolder(*folder, [&](const std::string& relative, bool) {
            if (!VNSStringCategory::isNormalFileOrFolder(PlString(relative)))
                return profilefiles::WalkStep::SkipDescendants;
            const std::string ext = profilefiles::Extension(relative);
            if (ext != "VCtrl" && ext != "VQpat") return profilefiles::WalkStep::Continue;
            const std::string full = *folder + "/" + relative;
            bool changed = false;
            if (const std::size_t at = full.find("Raw-Profiles"); at != std::string::npos) {
                const std::string key = full.substr(at);
                const PlDate modified = profilefiles::ModificationDate(full);
                const std::string date = modified.isNil() ? std::string() : modified.description().str();
                const PlString before = kept.stringForKey(key);
                if (!date.empty() && (before.isNil() || before.str() != date)) {
                    if (mChangedDates.empty() && !kept.isNil())
                        for (const auto& [k, v] : kept.entries())
                            if (v.isString()) mChangedDates[k.str()] = v.asString().str();
                    mChangedDates[key] = date;
                    VSystemLog("Profile Updated for file %s, date %s", key.c_str(), date.c_str());
                    changed = true;
                }
            }
            if (ext == "VCtrl")
                AddProfileFromRawFile(full, changed || force);
            else
                AddQuickPatchFromRawFile(full);
            return profilefiles::WalkStep::Continue;
        });
    }
}

// ---------------------------------------------------------------------------
// Filling

void VConsoleProfiles::Append(const std::string& fixtureID, TRef<VBlob*> record) {
    const std::vector<std::string> parts = Components(fixtureID);
    const std::string hiName = parts.size() >= 3 ? HIName(parts) : std::string();
    const std::size_t index = mFixtureIDs.size();
    mHINames.push_back(hiName);
    mRecords.push_back(std::move(record));
    mCache.emplace_back();
    mFixtureIDs.push_back(fixtureID);
    mIDIndex.emplace(fixtureID, index);
    mHINameIndex.emplace(hiName, index);
}

void VConsoleProfiles::AddProfileFromFile(const std::string& path) {
    platform::PlData bytes = profilefiles::ReadFile(path, kMaxRecordBytes);
    if (bytes.isNil()) {
        // Unreadable files are passed over; one too large for a record is refused aloud.
        const PlDictionary attributes = profilefiles::AttributesOfItem(path);
        if (attributes.stringForKey(profilefiles::kFileType).str() == profilefiles::kFileTypeRegular &&
            attributes.integerForKey(profilefiles::kFileSize) > static_cast<int64_t>(kMaxRecordBytes))
            VSystemLog("Error loading a Console Profile Blob From File: %s", path.c_str());
        return;
    }
    if (bytes.length() <= kBlobHeaderSize) return;
    BlobHeader header;
    std::memcpy(&header, bytes.bytes(), sizeof header);
    // The record's own length must lie within the file: the readers trust it.
    if (header.classID != kProfileClass || header.subClassID != 0 || header.version != kProfileVersion ||
        header.length < kBlobHeaderSize || header.length > bytes.length()) {
        VSystemLog("Error loading a Console Profile Blob From File: %s", path.c_str());
        return;
    }
    auto* record = static_cast<BlobHeader*>(std::malloc(header.length));
    if (!record) return;
    std::memcpy(record, bytes.bytes(), header.length);
    TRef<VBlob*> blob(new VBlob(record, 0, false));

    const std::string id = VProfile::GetFixtureIDFromBlobPtr(record);
    if (Components(id).size() != 3) {
        VSystemLog("Error loading a Console Profile Blob From File: %s Bad Fixture ID: %s", path.c_str(),
                   id.c_str());
        return;
    }
    if (IndexOfID(id)) {
        VSystemLog("Error loading a Console Profile Blob From File: %s Duplicate Fixture", path.c_str());
        return;
    }
    Append(id, blob);
    for (const auto& name : VProfile::GetFixtureLegacyInfoFromBlobPtr(record).objects())
        if (name.isString()) mLegacyNames[name.asString().str()] = id;
}

void VConsoleProfiles::AddProfileFromRawFile(const std::string& path, bool force) {
    auto peek = VProfileXMLPeek::initWithPath(path);
    peek->parse();
    if (!peek->isProfile()) return;
    const std::string& id = peek->fixtureID();
    std::optional<std::size_t> existing = IndexOfID(id);
    if (existing && !force) {
        const PlDate installed = VProfile::GetModDateFromBlobPtr(mRecords[*existing]->GetHeader());
        if (peek->modDate().timeIntervalSinceReferenceDate() == installed.timeIntervalSinceReferenceDate())
            return;
        VSystemLog("Raw Profile: %s  force %s mod Date: %s  replacing console Profile: %s  mod Date: %s",
                   id.c_str(), "false;", peek->modDate().description().UTF8String(),
                   mFixtureIDs[*existing].c_str(), installed.description().UTF8String());
    }
    BlobHeader* record = VProfile::BuildBlobFromXMLFile(path, *peek);
    if (!record) return;
    TRef<VBlob*> blob(new VBlob(record, 0, false));
    if (existing) {
        mRecords[*existing] = blob;
        mCache[*existing] = nullptr;
    } else {
        Append(id, blob);
    }
    for (const auto& name : peek->legacyNames()) mLegacyNames[name] = id;
}

void VConsoleProfiles::AddQuickPatchFromRawFile(const std::string& path) {
    VQuickPatch qp = VQuickPatch::quickPatchFromPath(path);
    mQuickPatches.insert_or_assign(qp.name(), std::move(qp));
}

// ---------------------------------------------------------------------------
// Lookup

std::optional<std::size_t> VConsoleProfiles::IndexOfID(const std::string& fixtureID) const {
    auto it = mIDIndex.find(fixtureID);
    if (it == mIDIndex.end()) return std::nullopt;
    return it->second;
}

std::optional<std::size_t> VConsoleProfiles::IndexOfHIName(const std::string& hiName) const {
    if (hiName.empty()) return std::nullopt;
    auto it = mHINameIndex.find(hiName);
    if (it == mHINameIndex.end()) return std::nullopt;
    return it->second;
}

TRef<VProfile*> VConsoleProfiles::GetConsoleProfile(const std::string& name,
                                                    GetConsoleProfileOptions options) {
    if (options == kConsoleProfileShowFirst && mShowData) {
        if (TRef<VHubProfileSet*> set = mShowData->GetPatchProfiles()) {
            VProfile* found = nullptr;
            if (auto* patchProfiles = dynamic_cast<VPatchProfiles*>(set.Get())) {
                found = patchProfiles->GetPatchProfile(name);
            } else if (VStr255 ascii; VPatchProfiles::ASCIIName(name, ascii)) {
                found = set->GetPatchProfile(ascii);
            }
            if (found) return TRef<VProfile*>(found);
        }
    }
    std::optional<std::size_t> index = IndexOfID(name);
    if (!index) index = IndexOfHIName(name);
    return index ? GetProfileByIndex(static_cast<unsigned>(*index)) : TRef<VProfile*>();
}

VProfile* VConsoleProfiles::GetConsoleProfile(const VStr255& name, int options) {
    return GetConsoleProfile(FromMacRoman(name), options == kConsoleProfileShowFirst
                                                     ? kConsoleProfileShowFirst
                                                     : kConsoleProfileLibraryOnly)
        .Get();
}

TRef<VProfile*> VConsoleProfiles::GetConsoleProfileForLegacyProfile(const std::string& legacyName) {
    auto it = mLegacyNames.find(legacyName);
    if (it == mLegacyNames.end()) return nullptr;
    return GetConsoleProfile(it->second, kConsoleProfileShowFirst);
}

VProfile* VConsoleProfiles::GetConsoleProfileForLegacyName(const std::string& legacyName) {
    return GetConsoleProfileForLegacyProfile(legacyName).Get();
}

TRef<VProfile*> VConsoleProfiles::GetConventionalProfile(GetConsoleProfileOptions options) {
    if (options == kConsoleProfileShowFirst && mShowData)
        if (VProfile* p = mShowData->GetPatchProfile(static_cast<uint8_t>(kConventionalDeviceType)))
            return TRef<VProfile*>(p);
    const std::string typeName = FromMacRoman(VGetResourceString(kDeviceTypeNames, kConventionalDeviceType));
    std::optional<std::size_t> index = IndexOfHIName(typeName);
    return index ? GetProfileByIndex(static_cast<unsigned>(*index)) : TRef<VProfile*>();
}

std::vector<std::string> VConsoleProfiles::GetFixtureIDs(GetConsoleProfileOptions options) {
    if (options != kConsoleProfileShowFirst) return mFixtureIDs;
    std::set<std::string> all(mFixtureIDs.begin(), mFixtureIDs.end());
    if (mShowData)
        if (TRef<VHubProfileSet*> set = mShowData->GetPatchProfiles())
            if (auto* patchProfiles = dynamic_cast<VPatchProfiles*>(set.Get()))
                for (auto& id : patchProfiles->GetFixtureIDs()) all.insert(std::move(id));
    return std::vector<std::string>(all.begin(), all.end());
}

std::string VConsoleProfiles::GetProfileIDByIndex(unsigned index) const {
    return index < mFixtureIDs.size() ? mFixtureIDs[index] : std::string();
}

VStr255 VConsoleProfiles::GetProfileNameByIndex(unsigned index) const {
    VStr255 name;
    if (index < mHINames.size()) VPatchProfiles::ASCIIName(mHINames[index], name);
    return name;
}

TRef<VBlob*> VConsoleProfiles::GetProfileRecord(unsigned index) const {
    return index < mRecords.size() ? mRecords[index] : TRef<VBlob*>();
}

TRef<VProfile*> VConsoleProfiles::GetProfileByIndex(unsigned index) {
    if (index >= mRecords.size()) return nullptr;
    if (mCache[index]) return mCache[index];
    // A record is read when it is first asked for; one that cannot be read
    // stays unread, so the next ask reports it again.
    try {
        TRef<VProfile*> profile(new VProfile(mRecords[index]));
        mCache[index] = profile;
        return profile;
    } catch (uint16_t error) {
        VSystemLog("Error loading a Console Profile Blob: %s Error: %d", mFixtureIDs[index].c_str(),
                   int(error));
    } catch (int32_t error) {
        // The legacy readers' version errors.
        VSystemLog("Error loading a Console Profile Blob: %s Error: %d", mFixtureIDs[index].c_str(),
                   int(error));
    } catch (int16_t error) {
        VSystemLog("Error loading a Console Profile Blob: %s Error: %d", mFixtureIDs[index].c_str(),
                   int(error));
    } catch (const std::exception& e) {
        VSystemLog("Error loading a Console Profile Blob: %s %s", mFixtureIDs[index].c_str(), e.what());
    }
    return nullptr;
}

VQuickPatch VConsoleProfiles::GetQuickPatchForFixture(const std::string& fixtureID) const {
    const std::vector<std::string> parts = Components(fixtureID);
    if (parts.size() != 3) return VQuickPatch::quickPatch();
    return GetQuickPatchForFixture(parts[0], parts[1]);
}

VQuickPatch VConsoleProfiles::GetQuickPatchForFixture(const std::string& manufacturer,
                                                      const std::string& fixture) const {
    auto it = mQuickPatches.find(manufacturer + "-" + fixture);
    return it == mQuickPatches.end() ? VQuickPatch::quickPatch() : it->second;
}

VQuickPatchDevice VConsoleProfiles::GetQuickPatchDeviceForDevice(const std::string& fixtureID) const {
    const std::vector<std::string> parts = Components(fixtureID);
    if (parts.size() != 3) return VQuickPatchDevice::device();
    auto it = mQuickPatches.find(parts[0] + "-" + parts[1]);
    if (it == mQuickPatches.end() || it->second.empty()) return VQuickPatchDevice::device();
    return it->second.deviceWithName(parts[2]);
}

// ---------------------------------------------------------------------------
// Import

std::optional<std::string>
VConsoleProfiles::ImportProfilePreflight(const std::vector<TRef<VProfile*>>& profiles) {
    std::string text = kPreflightHeader;
    bool any = false;
    for (const auto& profile : profiles) {
        if (!profile || !profile->GetBlob()) continue;
        const BlobHeader* record = profile->GetBlob()->GetHeader();
        const std::string id = VProfile::GetFixtureIDFromBlobPtr(record);
        const std::vector<std::string> parts = Components(id);
        std::optional<std::size_t> index = IndexOfID(id);
        if (!index || parts.size() != 3) continue;
        AppendComparison(text, "Profile: ", HIName(parts), VProfile::GetModDateFromBlobPtr(record),
                         VProfile::GetModDateFromBlobPtr(mRecords[*index]->GetHeader()), any);
    }
    return any ? std::optional<std::string>(text) : std::nullopt;
}

void VConsoleProfiles::ImportProfile(TRef<VProfile*> profile) {
    std::optional<std::string> folder = InstalledProfileFolder();
    if (!folder || !profile || !profile->GetBlob() || !profile->GetBlob()->GetHeader()) return;
    const BlobHeader* record = profile->GetBlob()->GetHeader();
    const std::vector<std::string> parts = Components(VProfile::GetFixtureIDFromBlobPtr(record));
    if (parts.size() != 3) return;
    const std::string target = *folder + "/" + HIName(parts) + ".VPBin";
    std::string error;
    if (!platform::PlData::dataWithBytes(record, record->length).writeToFile(target, true, &error))
        VSystemLog("Error writing Binary Profile: %s %s", target.c_str(), error.c_str());
}

std::optional<std::string> VConsoleProfiles::ImportProfileBundlePreflight(const std::string& path) {
    const PlDictionary bom = VProfileBundler::bomFromBundle(path);
    std::string text;
    bool any = false;
    for (const auto& [key, value] : bom.entries()) {
        const PlDictionary entry = value.asDictionary();
        if (entry.isNil()) continue;
        const PlDate date = entry.dateForKey(VProfileBundler::ProfileModDateKey());
        std::string kind = entry.stringForKey(VProfileBundler::ProfileBomTypeKey()).str();
        if (kind.empty())
            kind = entry.containsKey(VProfileBundler::ProfilePathDictionaryKey()) ? "Profile" : "QuickPatch";
        if (kind == "Profile") {
            const std::vector<std::string> parts = Components(key.str());
            std::optional<std::size_t> index = IndexOfID(key.str());
            if (!index || parts.size() != 3) continue;
            AppendComparison(text, "Profile: ", HIName(parts), date,
                             VProfile::GetModDateFromBlobPtr(mRecords[*index]->GetHeader()), any);
        } else if (kind == "QuickPatch") {
            auto it = mQuickPatches.find(key.str());
            if (it == mQuickPatches.end()) continue;
            AppendComparison(text, "Quick Patch: ", key.str(), date, it->second.modDate(), any);
        }
    }
    return any ? std::optional<std::string>(text) : std::nullopt;
}

std::optional<std::string>
VConsoleProfiles::ImportProfileBundlesPreflight(const std::vector<std::string>& paths) {
    std::string text = kPreflightHeader;
    bool any = false;
    for (const auto& path : paths)
        if (std::optional<std::string> lines = ImportProfileBundlePreflight(path)) {
            text += *lines;
            any = true;
        }
    return any ? std::optional<std::string>(text) : std::nullopt;
}

void VConsoleProfiles::ImportProfileBundles(const std::vector<std::string>& paths) {
    std::optional<std::string> folder = InstalledProfileFolder();
    if (folder)
        for (const auto& path : paths) VProfileBundler().importProfileBundle(path, *folder);
    for (uint8_t queue : {uint8_t(1), uint8_t(16), uint8_t(3)})
        SbPGlue::SendNotification(queue, kProfilesNotificationTag, 1, 0, true);
}

// ---------------------------------------------------------------------------
// Diagnostics

void VConsoleProfiles::DumpToLog(const char* title, bool) {
    // The comparison against conventional profiles builds parameter
    // conversions it never keeps; only the listing has an effect here.
    VLog::Log(0, title ? title : "");
    for (unsigned i = 0;; ++i) {
        TRef<VProfile*> p = GetProfileByIndex(i);
        if (!p) break;
        VLog::LogFmt(0, "\xA5 Profile with mod date: %s  Name: %s", p->GetModDateString().cstr(),
                     p->GetHIName().cstr());
    }
}

long VConsoleProfiles::GetCompoundDeviceDMXSize(const VStr255&) {
    return 0;
}
