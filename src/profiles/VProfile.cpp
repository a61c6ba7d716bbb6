#include "profiles/VProfile.h"

#include "profiles/ProfileParamNames.h"
#include "profiles/VProfileConfigXMLPeek.h"
#include "profiles/VProfileDeviceInfo.h"
#include "profiles/VProfileResources.h"
#include "profiles/VWheelConfig.h"

#include "foundation/VCDesc.h"
#include "foundation/VCDescStream.h"
#include "foundation/VEventUtil.h"
#include "foundation/VLog.h"
#include "foundation/VOBufferStream.h"
#include "showdata/VBlob.h"
#include "showdata/VShowFileUtils.h"

#include "platform/archive/KeyedArchive.h"
#include "platform/foundation/PlDictionary.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/foundation/PlString.h"
#include "platform/text/MacRoman.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

using platform::PlArray;
using platform::PlDate;
using platform::PlMake;
using platform::PlRef;
using platform::PlString;

namespace {

// Keys of the profile blob.
enum : uint16_t {
    kKeyFixtureID = 1,
    kKeyModDate = 2,
    kKeyXML = 4,
    kKeyLegacyProfile = 5,
    kKeyLegacy3D = 6,
    kKeyLegacyLabels = 7,
    kKeyLegacyColorPalette = 8,
    kKeyLegacyBeamPalette = 9,
    kKeyLegacyColorSystem = 10,
    kKeyResources = 12,
    kKeyPath = 13,
    kKeyFileData = 14,
    kKeyRole = 16,
    kKeyDefaultConfig = 17,
    kKeyConfigXML = 18,
    kKeyDeprecated = 19,
    kKeyLegacyLabels2 = 25,
    kKeyLegacyLabels3 = 26,
    kKeyManufacturer = 27,
    kKeyFixture = 28,
    kKeyOption = 29,
    kKeyLegacyNames = 30,
};

// Seconds from 1904-01-01 to 2001-01-01, both UTC.
constexpr double kSeconds1904To2001 = 3061152000.0;

std::atomic<VProfile::LegacySectionReader> sLegacyReader{nullptr};

constexpr uint32_t kMaxLegacySectionBytes = 1u << 20;

// The three components of a fixture identifier, as many as it has.
std::vector<std::string> Components(const std::string& id) {
    std::vector<std::string> parts;
    if (id.empty()) return parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = id.find('/', start);
        parts.push_back(id.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

std::string Component(const std::string& id, std::size_t n) {
    auto parts = Components(id);
    return parts.size() >= 3 ? parts[n] : std::string();
}

std::string JoinID(const std::string& m, const std::string& f, const std::string& o) {
    return m + "/" + f + "/" + o;
}

// The fixture identifier of a key-1 list: its manufacturer, fixture and
// option texts as a path.
std::string IDFromList(const VCDesc& list) {
    VCDesc m = list.KeyItem(kKeyManufacturer), f = list.KeyItem(kKeyFixture), o = list.KeyItem(kKeyOption);
    if (m.IsNull() && f.IsNull() && o.IsNull()) return std::string();
    return JoinID(m.ToCFString().str(), f.ToCFString().str(), o.ToCFString().str());
}

// The top-level descriptors of a blob's payload, bounded by the payload.
template <class Visit>
void WalkPayload(const BlobHeader* blob, Visit visit) {
    if (!blob || blob->length <= sizeof(BlobHeader)) return;
    const uint8_t* payload = reinterpret_cast<const uint8_t*>(blob) + sizeof(BlobHeader);
    const uint32_t length = blob->length - static_cast<uint32_t>(sizeof(BlobHeader));
    for (VCDesc d = VCDesc::CreateVCDesc(payload, length); !d.IsTerminator(); d = d.NextDesc())
        if (!visit(d)) return;
}

PlDate DateFrom1904(uint32_t seconds) {
    return PlDate::dateWithTimeIntervalSinceReferenceDate(static_cast<double>(seconds) - kSeconds1904To2001);
}

uint32_t DateTo1904(const PlDate& date) {
    if (date.isNil()) return 0;
    double s = std::floor(date.timeIntervalSinceReferenceDate() + kSeconds1904To2001);
    if (!(s >= 0)) return 0;
    if (s > 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(s);
}

} // namespace

// ---------------------------------------------------------------------------
// Life

VProfile::VProfile() {
    Init();
}

VProfile::VProfile(TRef<VBlob*> blob) {
    Init(std::move(blob));
}

VProfile::~VProfile() {
    if (mDeviceInfo) mDeviceInfo->setProfile(nullptr);
}

void VProfile::InstallLegacySectionReader(LegacySectionReader reader) {
    sLegacyReader = reader;
}

void VProfile::Init() {
    mPlaceholder = true;
    mDeprecated = false;
    mColorAsIntensity = false;
    mLumPInfo = LumPInfo{};
    mFileDeviceType = 0;
    mModDate = PlDate();
    mParams.clear();
    for (auto& l : mProfileLabels) l.SetUnused();
    for (auto& d : mDependencies) d.Clear();
    mImages.clear();
    mConversionSpecs.clear();
    mTags.clear();
    if (mDeviceInfo) mDeviceInfo->setProfile(nullptr);
    mDeviceInfo = PlMake<VProfileDeviceInfo>();
    mDeviceInfo->setProfile(this);
    UpdateDerivedInfo();
}

void VProfile::Init(TRef<VBlob*> blob) {
    Init();
    for (auto& d : mDependencies) d.Clear();
    const BlobHeader* header = blob ? blob->GetHeader() : nullptr;
    if (!header || blob->GetDataLength() == 0) throw static_cast<uint16_t>(kErrBadProfileBlob);
    // Results up to 0xFFFF are remarks (an empty stream, spare bytes behind
    // its end); only a fatal result means the descriptors cannot be walked.
    if (VCDesc::SanityCheck(blob->GetDataPtr(), blob->GetDataLength(), 0xFFFF, false) > kDescFatalErrors)
        throw static_cast<uint16_t>(kErrBadProfileBlob);
    mBlob = std::move(blob);
    ReadBlobDescriptors();
    UpdateDerivedInfo();
    mFileDeviceType = mLumPInfo.mDeviceType;
    mDeviceInfo->sanity();
}

void VProfile::ReadBlobDescriptors() {
    WalkPayload(mBlob->GetHeader(), [this](const VCDesc& d) {
        switch (d.GetKey()) {
        case kKeyFixtureID:
            if (d.IsList()) {
                mDeviceInfo->setFixtureID(IDFromList(d));
            } else if (d.GetType() == kDescString) {
                std::string name = d.ToCFString().str();
                std::string manufacturer = GetDeviceManufacturer(name);
                mDeviceInfo->setFixtureID(JoinID(manufacturer.empty() ? "-" : manufacturer, name, "Legacy"));
            }
            break;
        case kKeyModDate:
            mModDate = DateFrom1904(d.ToUInt32());
            break;
        case kKeyXML:
            // Bigger documents are no profiles; refused before they are inflated.
            if (d.GetUncompressedLength() <= kMaxProfileResourceBytes)
                ImportXML(d.ToData());
            else
                VLog::Log(2, "Profile: the profile XML is too large:", GetID().c_str());
            mPlaceholder = false;
            break;
        case kKeyLegacyProfile:
        case kKeyLegacy3D:
        case kKeyLegacyLabels:
        case kKeyLegacyLabels2:
        case kKeyLegacyLabels3:
        case kKeyLegacyColorPalette:
        case kKeyLegacyBeamPalette:
        case kKeyLegacyColorSystem:
            // The sections are small; a bigger one is no profile section.
            if (d.GetUncompressedLength() > kMaxLegacySectionBytes) {
                VLog::Log(2, "Profile: legacy profile section too large, key", d.GetKey());
                break;
            }
            {
                LegacySectionReader reader = sLegacyReader.load();
                (reader ? reader : &VProfile::ReadLegacySection)(*this, d.GetKey(), d.ToData());
            }
            if (d.GetKey() == kKeyLegacy3D) Update3DDependencies();
            break;
        case kKeyResources:
            if (d.IsList()) {
                std::map<std::string, std::string> paths;
                for (VCDesc item = d.FirstItem(); !item.IsTerminator(); item = item.NextDesc()) {
                    if (!item.IsList()) continue;
                    VCDesc path = item.KeyItem(kKeyPath), role = item.KeyItem(kKeyRole);
                    if (!path.IsNull() && !role.IsNull())
                        paths[path.ToCFString().str()] = role.ToCFString().str();
                }
                mDeviceInfo->initPaths(std::move(paths));
            }
            break;
        case kKeyDefaultConfig:
            mDeviceInfo->initDefaultConfig(VWheelConfig::initWithInfo(mDeviceInfo.get(), d));
            break;
        case kKeyDeprecated:
            mDeprecated = true;
            break;
        default:
            break;
        }
        return true;
    });
}

void VProfile::UpdateDerivedInfo() {
    LumPInfo& l = mLumPInfo;
    mCuePresetTwoByteValueBits.Clear();
    mTwoBytePaletteBits = l.mParamBits & kParamColorGroup;
    for (const auto& p : mParams) {
        if (p.mEncoderMaxVal >= 1024) mCuePresetTwoByteValueBits.SetParam(p.mParamID);
        if (p.mParamFlags & kParamFlagInColorPalette) mTwoBytePaletteBits.SetParam(p.mParamID);
    }
    if (l.mParamBits.HasParam(2) && l.mParamBits.HasParam(3)) mCuePresetTwoByteValueBits.SetParam(4);

    StatusEntryProfileInfo& s = mStatusEntryInfo;
    s.deviceType = l.mDeviceType;
    s.slotCount = static_cast<uint8_t>(l.mParamBits.GetLastParamID());
    s.usedParams = l.mParamBits;
    s.bitmapBytes = static_cast<uint32_t>(l.mStatusParamFlagSize);
    s.cueHeaderLength = static_cast<uint32_t>(l.mCueParamFlagSize);
    s.presetHeaderLength = static_cast<uint32_t>(l.mPresetParamFlagSize);
    s.twoChannelParams = l.mTwoByteValueBits;
    s.twoByteValues = mCuePresetTwoByteValueBits;
    s.twoByteValuesPreset = mCuePresetTwoByteValueBits;
    s.twoBytePalettes = mTwoBytePaletteBits;
    for (int i = 0; i < kNumProfileParams; ++i) s.paramRecords[i] = mDependencies[i];
}

// ---------------------------------------------------------------------------
// Identity

std::string VProfile::GetID() const {
    return mDeviceInfo->fixtureID();
}
std::string VProfile::GetIDManufacturer() const {
    return Component(GetID(), 0);
}
std::string VProfile::GetIDFixture() const {
    return Component(GetID(), 1);
}
std::string VProfile::GetIDOption() const {
    return Component(GetID(), 2);
}
std::string VProfile::GetLegacyName() const {
    return Component(GetID(), 1);
}
VStr255 VProfile::GetName() const {
    return ToVStr255(GetID());
}
VStr255 VProfile::GetHIName() const {
    return ToVStr255(IDToHIName(GetID()));
}

VStr255 VProfile::ToVStr255(const std::string& utf8) {
    std::string roman;
    for (std::size_t i = 0; i < utf8.size() && roman.size() < 255;) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        n = std::min(n, utf8.size() - i);
        std::optional<std::string> c = platform::UTF8ToMacRoman(std::string_view(utf8).substr(i, n));
        roman += c && c->size() == 1 ? *c : std::string("?");
        i += n;
    }
    return VStr255(roman.data(), static_cast<unsigned char>(roman.size()));
}

std::string VProfile::IDToHIName(const std::string& fixtureID) {
    auto parts = Components(fixtureID);
    if (parts.size() < 3) return std::string();
    return parts[0] + "-" + parts[1] + "-" + parts[2];
}

std::string VProfile::IDToHIManufacturer(const std::string& fixtureID) {
    return Component(fixtureID, 0);
}
std::string VProfile::IDToHIFixture(const std::string& fixtureID) {
    return Component(fixtureID, 1);
}
std::string VProfile::IDToOption(const std::string& fixtureID) {
    return Component(fixtureID, 2);
}

std::string VProfile::GetDeviceManufacturer(const std::string& legacyName) {
    // Read once for the whole run.
    static const platform::PlDictionary groups = [] {
        std::optional<std::string> path = ProfileGroupPlistPath();
        if (!path) return platform::PlDictionary();
        return platform::PlPropertyList::readFromFile(*path, platform::PlMutability::Immutable)
            .asDictionary();
    }();
    if (groups.isNil()) return std::string();
    for (const auto& [manufacturer, names] : groups.entries()) {
        PlArray list = names.asArray();
        for (const auto& n : list.objects())
            if (n.isString() && n.asString().str() == legacyName) return manufacturer.str();
    }
    return std::string();
}

uint32_t VProfile::GetModDateUInt32() const {
    return DateTo1904(mModDate);
}

VStr255 VProfile::GetModDateString() const {
    return ToVStr255(mModDate.description().str());
}

// ---------------------------------------------------------------------------
// Blob readers

PlDate VProfile::GetModDateFromBlobPtr(const BlobHeader* blob) {
    PlDate date;
    WalkPayload(blob, [&](const VCDesc& d) {
        if (d.GetKey() != kKeyModDate) return true;
        date = DateFrom1904(d.ToUInt32());
        return false;
    });
    return date.isNil() ? PlDate::date() : date;
}

std::string VProfile::GetFixtureIDFromBlobPtr(const BlobHeader* blob) {
    std::string id;
    WalkPayload(blob, [&](const VCDesc& d) {
        if (d.GetKey() != kKeyFixtureID) return true;
        if (!d.IsList()) return false;
        // Only the texts the record holds make the path, so a record that
        // lacks its option has an identifier of two parts, which the library
        // refuses.
        bool first = true;
        for (uint16_t key : {kKeyManufacturer, kKeyFixture, kKeyOption}) {
            VCDesc part = d.KeyItem(key);
            if (part.IsNull()) continue;
            id += (first ? "" : "/") + part.ToCFString().str();
            first = false;
        }
        return false;
    });
    return id;
}

PlArray VProfile::GetFixtureLegacyInfoFromBlobPtr(const BlobHeader* blob) {
    PlArray names;
    WalkPayload(blob, [&](const VCDesc& d) {
        if (d.GetKey() != kKeyLegacyNames) return true;
        std::string error;
        PlArray decoded = platform::KeyedUnarchiver::unarchivedObject(d.ToData(), {}, &error).asArray();
        bool allStrings = !decoded.isNil();
        for (const auto& n : decoded.objects()) allStrings = allStrings && n.isString();
        if (allStrings)
            names = decoded;
        else
            VLog::Log(2, "Profile: legacy names unreadable:", error.c_str());
        return false;
    });
    return names.isNil() ? PlArray::array() : names;
}

// ---------------------------------------------------------------------------
// Building a blob from an XML file

BlobHeader* VProfile::BuildBlobFromXMLFile(const std::string& xmlPath, const std::string& fixtureID,
                                           const PlDate& modDate, const std::vector<std::string>& legacyNames,
                                           const std::map<std::string, std::string>& paths) {
    VOBufferStream out(1024);
    out.WriteBlobHeader(kProfileBlobClass, 0, kProfileBlobVersion, 0);
    VCDescStream desc(&out, false);

    desc.OpenList(kKeyFixtureID);
    auto parts = Components(fixtureID);
    if (parts.size() >= 3) {
        desc.WriteCFString(kKeyManufacturer, PlString(parts[0]));
        desc.WriteCFString(kKeyFixture, PlString(parts[1]));
        desc.WriteCFString(kKeyOption, PlString(parts[2]));
    }
    desc.CloseList();
    desc.WriteUInt32(kKeyModDate, DateTo1904(modDate));

    const ProfileResourceFolders folders = ProfileResourceFolders::ForXMLFile(xmlPath);
    if (platform::PlData xml = ReadResourceFile(xmlPath); !xml.isNil())
        desc.WriteCompressedData(kKeyXML, xml.bytes(), static_cast<uint32_t>(xml.length()));

    std::vector<platform::PlObject> names;
    for (const auto& n : legacyNames) names.push_back(PlString(n));
    platform::PlData archive =
        platform::KeyedArchiver::archivedDataWithRootObject(PlArray::arrayWithVector(names));
    if (!archive.isNil()) desc.WriteCFData(kKeyLegacyNames, archive);

    std::optional<std::string> defaultConfig;
    desc.OpenList(kKeyResources);
    for (const auto& [path, role] : paths) {
        if (role == "default_configuration") {
            defaultConfig = folders.ResolveNextToXML(path);
            continue;
        }
        if (role == "icon") continue;
        std::optional<std::string> file = folders.Resolve(path);
        if (!file) continue;
        platform::PlData data = ReadResourceFile(*file);
        if (data.isNil()) continue;
        desc.OpenList(0);
        desc.WriteCFString(kKeyRole, PlString(role));
        desc.WriteCFString(kKeyPath, PlString(path));
        desc.WriteCFData(kKeyFileData, data);
        desc.CloseList();
    }
    desc.CloseList();

    if (defaultConfig) {
        auto peek = VProfileConfigXMLPeek::initWithPath(*defaultConfig);
        if (peek->isConfiguration()) {
            desc.OpenList(kKeyDefaultConfig);
            if (platform::PlData xml = ReadResourceFile(*defaultConfig); !xml.isNil())
                desc.WriteCompressedData(kKeyConfigXML, xml.bytes(), static_cast<uint32_t>(xml.length()));
            desc.OpenList(kKeyResources);
            for (const auto& [path, role] : peek->paths()) {
                std::optional<std::string> file = folders.Resolve(path);
                if (!file) continue;
                platform::PlData data = ReadResourceFile(*file);
                if (data.isNil()) continue;
                desc.OpenList(0);
                desc.WriteCFString(kKeyRole, PlString(role));
                desc.WriteCFString(kKeyPath, PlString(path));
                if (HasUncompressedExtension(path))
                    desc.WriteCFData(kKeyFileData, data);
                else
                    desc.WriteCompressedData(kKeyFileData, data.bytes(),
                                             static_cast<uint32_t>(data.length()));
                desc.CloseList();
            }
            desc.CloseList();
            desc.CloseList();
        }
    }

    const uint8_t end[2] = {0, 0};
    out.Write(end, 2);
    if (out.IsFull()) return nullptr;
    const uint32_t total = out.GetPosition();
    out.WriteAtPosition(total, static_cast<unsigned int>(offsetof(BlobHeader, length)));
    auto* header = reinterpret_cast<BlobHeader*>(out.DetachBuffer());
    if (header) VBlob::SetTimeStamp(header);
    return header;
}

// ---------------------------------------------------------------------------
// Deprecation

void VProfile::MarkProfileAsDeprecated() {
    if (mDeprecated || !mBlob || !mBlob->GetHeader()) return;
    const BlobHeader* old = mBlob->GetHeader();
    VOBufferStream out(5120);
    out.WriteBlobHeader(old->classID, 0, old->version, old->index);
    VCDescStream desc(&out, true);
    bool already = false;
    WalkPayload(old, [&](const VCDesc& d) {
        if (d.GetKey() == kKeyDeprecated) {
            already = true;
            return false;
        }
        desc.WriteDesc(d);
        return true;
    });
    if (already) {
        mDeprecated = true;
        return;
    }
    desc.WriteKeyword(kKeyDeprecated);
    const uint8_t end[2] = {0, 0};
    out.Write(end, 2);
    if (out.IsFull()) {
        VLog::Log(2, "Profile: no room to mark the profile deprecated");
        return;
    }
    const uint32_t total = out.GetPosition();
    out.WriteAtPosition(total, static_cast<unsigned int>(offsetof(BlobHeader, length)));
    auto* header = reinterpret_cast<BlobHeader*>(out.DetachBuffer());
    if (!header) return;
    TRef<VBlob*> blob(new VBlob(header, 0, false));
    VBlob::SetTimeStamp(header);
    mBlob = blob;
    VShowFileUtils::SaveShowBlob(blob, false);
}

platform::PlData GetModelPartFromPath(const std::string& path) {
    return ReadResourceFile(path);
}
platform::PlObject GetModelPartFromData(const platform::PlData&) {
    return platform::PlObject();
}
platform::PlObject GetIconInfoFromPath(const std::string&) {
    return platform::PlObject();
}

// ---------------------------------------------------------------------------
// Parameters

bool VProfile::GetParamInfo(uint8_t paramID, ParamInfo& info) const {
    for (const auto& p : mParams)
        if (p.mParamID == paramID) {
            info = p;
            return true;
        }
    return false;
}

ParamInfo* VProfile::GetInfoByParamID(uint16_t paramID) {
    for (auto& p : mParams)
        if (p.mParamID == paramID) return &p;
    return nullptr;
}

const ParamInfo* VProfile::GetInfoByParamID(uint16_t paramID) const {
    for (const auto& p : mParams)
        if (p.mParamID == paramID) return &p;
    return nullptr;
}

bool VProfile::ParamExists(int8_t paramID, bool dynamic) const {
    for (const auto& p : mParams)
        if (p.mParamID == static_cast<uint8_t>(paramID))
            return !dynamic || (p.mMoreDataFlags & kMoreDataDynamic);
    return false;
}

VStr255 VProfile::GetParamName(uint16_t paramID) const {
    return VEventUtil::Instance()->GetParamText(paramID);
}

bool VProfile::GetProfileLabels(TypeLabelNames* labels) const {
    if (!labels) return false;
    std::memcpy(labels, mProfileLabels, sizeof mProfileLabels);
    return true;
}
