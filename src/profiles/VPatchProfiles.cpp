#include "profiles/VPatchProfiles.h"

#include "profiles/VConsoleProfiles.h"
#include "profiles/VProfile.h"

#include "foundation/OvLog.h"
#include "foundation/VLog.h"
#include "foundation/VMacLog.h"
#include "foundation/VOBufferStream.h"
#include "showdata/VBlob.h"
#include "showdata/VShowData.h"
#include "showdata/VShowFileUtils.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kFirstOnDemandType = 101;
constexpr uint8_t kLastSelfTypedType = 100;
constexpr uint8_t kIntensityType = 21;
constexpr uint8_t kIntensityPresetType = 22;

} // namespace

// clang-format off
const TypeLabelNames kDefaultLabels[kNumProfileParams] = {
    {"Inten", "", "", "Ctrl", "", ""},
    {"Pan", "", "", "Ctrl", "", ""},
    {"Tilt", "", "", "M Spin", "stop", "max"},
    {"", "", "", "", "", ""},
    {"Blue", "open", "close", "Ctrl", "open", "close"},
    {"Amber", "open", "close", "Ctrl", "open", "close"},
    {"Magenta", "open", "close", "Ctrl", "open", "close"},
    {"Wheel", "open", "close", "Ctrl", "open", "close"},
    {"Beam", "open", "close", "Ctrl", "open", "close"},
    {"Edge", "hard", "soft", "Ctrl", "hard", "soft"},
    {"Frost", "in", "out", "Ctrl", "in", "out"},
    {"Zoom", "large", "small", "Ctrl", "large", "small"},
    {"Strobe", "stop", "max", "Ctrl", "stop", "max"},
    {"Gobo", "open", "other", "Spin", "stop", "max"},
    {"R Gobo", "open", "other", "R Spin", "stop", "max"},
    {"Effect", "open", "other", "E Spin", "stop", "max"},
    {"Prism", "in", "out", "Spin", "stop", "max"},
    {"Index", "open", "other", "Rotate", "stop", "max"},
    {"Framing", "", "", "", "", ""},
    {"E Index", "open", "other", "E Rtate", "stop", "max"},
    {"P Index", "open", "other", "Rotate", "stop", "max"},
    {"Wheel 2", "open", "close", "Ctrl", "open", "close"},
    {"Color 6", "open", "close", "Ctrl", "open", "close"},
    {"Color 7", "open", "close", "Ctrl", "open", "close"},
    {"Misc1", "open", "other", "Misc1", "open", "other"},
    {"Misc2", "open", "other", "Misc2", "open", "other"},
    {"Misc3", "open", "other", "Misc3", "open", "other"},
    {"Speed1", "min", "max", "Speed1", "min", "max"},
    {"Speed2", "min", "max", "Speed2", "min", "max"},
    {"Speed3", "min", "max", "Speed3", "min", "max"},
    {"Color 8", "open", "close", "ctrl", "open", "close"},
    {"", "", "", "", "", ""},
    {"Beam2", "open", "close", "ctrl", "open", "close"},
    {"Edge2", "hard", "soft", "ctrl", "hard", "soft"},
    {"F Gobo2", "open", "other", "spin", "stop", "max"},
    {"R Gobo2", "open", "other", "r spin", "stop", "max"},
    {"RIndex2", "open", "other", "rotate", "stop", "max"},
    {"R Gobo3", "open", "other", "r spin", "stop", "max"},
    {"RIndex3", "open", "other", "rotate", "stop", "max"},
    {"Frame1A", "open", "close", "ctrl", "open", "close"},
    {"Frame1B", "open", "close", "ctrl", "open", "close"},
    {"Frame2A", "open", "close", "ctrl", "open", "close"},
    {"Frame2B", "open", "close", "ctrl", "open", "close"},
    {"Frame3A", "open", "close", "ctrl", "open", "close"},
    {"Frame3B", "open", "close", "ctrl", "open", "close"},
    {"Frame4A", "open", "close", "ctrl", "open", "close"},
    {"Frame4B", "open", "close", "ctrl", "open", "close"},
    {"FramRot", "open", "other", "ctrl", "min", "max"},
    {"PlayMod", "open", "other", "ctrl", "open", "other"},
    {"PlaySpd", "open", "other", "ctrl", "open", "other"},
    {"InFrame", "open", "other", "ctrl", "open", "other"},
    {"OutFram", "open", "other", "ctrl", "open", "other"},
    {"Z Pos", "open", "other", "ctrl", "open", "other"},
    {"X Index", "open", "other", "ctrl", "open", "other"},
    {"Y Index", "open", "other", "ctrl", "open", "other"},
    {"Z Index", "open", "other", "ctrl", "open", "other"},
    {"X", "min", "max", "", "", ""},
    {"Y", "min", "max", "", "", ""},
    {"Z", "min", "max", "", "", ""},
};
// clang-format on

VPatchProfiles::VPatchProfiles(VShowData* showData) : mShowData(showData) {
    Clear();
}

VPatchProfiles::~VPatchProfiles() = default;

void VPatchProfiles::Clear() {
    for (auto& p : mProfiles) p = nullptr;
    mDirty.fill(0);
}

TRef<VProfile*> VPatchProfiles::Slot(uint8_t deviceType) const {
    return mProfiles[deviceType];
}

void VPatchProfiles::Save(const TRef<VBlob*>& blob) {
    VShowFileUtils::SaveShowBlob(blob, false);
}

// ---------------------------------------------------------------------------
// Loading and adding

uint8_t VPatchProfiles::LoadRecord(TRef<VBlob*> blob) {
    const BlobHeader* header = blob ? blob->GetHeader() : nullptr;
    if (!header) return 0;
    if (header->index == 0) return 0;
    if (header->index >= static_cast<uint32_t>(kSlots)) {
        VLog::LogFmt(2, "Profile record for device type %u refused: the show holds device types 1 to 255",
                     header->index);
        return 0;
    }
    const auto slot = static_cast<uint8_t>(header->index);
    if (header->length <= kBlobHeaderSize) {
        mProfiles[slot] = nullptr;
        return 0;
    }
    TRef<VProfile*> profile;
    try {
        profile = new VProfile(blob);
    } catch (...) {
        VLog::LogFmt(2, "Profile record for device type %u cannot be read; the slot keeps its profile", slot);
        return 0;
    }
    profile->mLumPInfo.mDeviceType = slot;
    profile->mStatusEntryInfo.deviceType = slot;
    mProfiles[slot] = profile;
    mDirty[slot] = header->stampSeconds == 0 ? 1 : 0;
    return slot;
}

uint8_t VPatchProfiles::Add(TRef<VBlob*> blob, uint8_t deviceType, bool force) {
    BlobHeader* header = blob ? blob->GetHeader() : nullptr;
    if (!header) return 0;
    uint8_t slot = deviceType;
    if (slot == 0 && !force) {
        TRef<VProfile*> probe;
        try {
            probe = new VProfile(blob);
        } catch (...) {
            return 0;
        }
        if (uint8_t existing = GetPatchDevice(probe->GetName())) return existing;
        const uint8_t own = probe->GetDeviceType();
        if (own >= 1 && own <= kLastSelfTypedType) slot = own;
    }
    if (slot == 0) {
        for (int t = kFirstOnDemandType; t < kSlots && slot == 0; ++t)
            if (!mProfiles[t]) slot = static_cast<uint8_t>(t);
        if (slot == 0) {
            std::set<uint8_t> unused = GetUnusedDMXTypes();
            if (unused.empty()) return 0;
            slot = *unused.begin();
        }
    }
    // The record goes to the slot answered, whatever index it came with.
    header->index = slot;
    if (LoadRecord(blob) != slot) return 0;
    mDirty[slot] = 1;
    TimeStampFix();
    Commit();
    return slot;
}

uint8_t VPatchProfiles::Add(const VStr255& fixtureID, bool force) {
    if (uint8_t existing = GetPatchDevice(fixtureID); existing && !force) return existing;
    OvPrintf("Device: %s  Used in VPatchProfiles::Add\n", fixtureID.cstr());
    if (!mShowData) return 0;
    auto* library = dynamic_cast<VConsoleProfiles*>(mShowData->GetConsoleProfiles().Get());
    if (!library) return 0;
    VProfile* profile = library->GetConsoleProfile(fixtureID, kConsoleProfileLibraryOnly);
    if (!profile || !profile->GetBlob()) return 0;
    // The library keeps its record as it is: the show gets a copy to index and stamp.
    return Add(profile->GetBlob()->Clone(), 0, force);
}

void VPatchProfiles::TimeStampFix() {
    for (int t = 0; t < kSlots; ++t) {
        const TRef<VProfile*>& p = mProfiles[t];
        if (!p) continue;
        const TRef<VBlob*>& record = p->GetBlob();
        if (record && record->GetHeader() && record->GetHeader()->stampSeconds != 0) continue;
        if (record && record->GetHeader()) {
            record->SetTimeStamp();
            Save(record);
        }
        mDirty[t] = 0;
    }
}

void VPatchProfiles::Commit() {
    for (int t = 0; t < kSlots; ++t) {
        if (!mDirty[t] || !mProfiles[t]) continue;
        if (const TRef<VBlob*>& record = mProfiles[t]->GetBlob(); record && record->GetHeader()) {
            record->SetTimeStamp();
            Save(record);
        }
        mDirty[t] = 0;
    }
}

void VPatchProfiles::DeleteDeviceProfile(uint8_t deviceType) {
    auto* record = static_cast<BlobHeader*>(std::calloc(1, kBlobHeaderSize));
    if (!record) return;
    record->classID = kProfileClass;
    record->index = deviceType;
    record->length = kBlobHeaderSize;
    TRef<VBlob*> empty(new VBlob(record, 0, false));
    empty->SetTimeStamp();
    LoadRecord(empty);
    Save(empty);
}

void VPatchProfiles::MarkProfileAsDeprecated(const VStr255& fixtureID) {
    if (uint8_t slot = GetPatchDevice(fixtureID))
        if (!mProfiles[slot]->IsDeprecated()) mProfiles[slot]->MarkProfileAsDeprecated();
}

// ---------------------------------------------------------------------------
// Lookup

bool VPatchProfiles::ASCIIName(const std::string& text, VStr255& name) {
    if (text.size() > 255) return false;
    for (unsigned char c : text)
        if (c == 0 || c >= 0x80) return false;
    name = VStr255(text.data(), static_cast<unsigned char>(text.size()));
    return true;
}

VProfile* VPatchProfiles::GetPatchProfile(uint8_t deviceType) {
    return mProfiles[deviceType].Get();
}

VProfile* VPatchProfiles::GetPatchProfile(const VStr255& name) {
    for (int t = 0; t < kSlots; ++t) {
        VProfile* p = mProfiles[t].Get();
        if (p && !p->IsDeprecated() && (p->GetName() == name || p->GetHIName() == name)) return p;
    }
    return nullptr;
}

VProfile* VPatchProfiles::GetPatchProfile(const std::string& name) {
    VStr255 ascii;
    return ASCIIName(name, ascii) ? GetPatchProfile(ascii) : nullptr;
}

uint8_t VPatchProfiles::GetPatchDevice(const VStr255& name) {
    for (int t = 1; t < kSlots; ++t) {
        VProfile* p = mProfiles[t].Get();
        if (p && !p->IsDeprecated() && (p->GetName() == name || p->GetHIName() == name))
            return static_cast<uint8_t>(t);
    }
    return 0;
}

uint8_t VPatchProfiles::GetPatchDevice(const std::string& name) {
    VStr255 ascii;
    return ASCIIName(name, ascii) ? GetPatchDevice(ascii) : 0;
}

std::vector<std::string> VPatchProfiles::GetFixtureIDs() {
    std::vector<std::string> ids;
    for (const auto& p : mProfiles)
        if (p && !p->IsPlaceholder()) ids.push_back(p->GetID());
    return ids;
}

std::set<uint8_t> VPatchProfiles::GetUnusedDMXTypes() {
    std::set<uint8_t> unused;
    if (!mShowData) return unused;
    std::set<uint8_t> used;
    if (TRef<VHubPatch*> patch = mShowData->GetPatch(0)) used = patch->GetUsedDeviceTypes();
    for (int t = kFirstOnDemandType; t < kSlots; ++t)
        if (mProfiles[t] && !used.count(static_cast<uint8_t>(t))) unused.insert(static_cast<uint8_t>(t));
    VMacLog::LogTypeSet("\xA5\xA5 Unused Device Types ", unused, 0);
    return unused;
}

std::set<uint8_t> VPatchProfiles::GetDeprecatedTypes() {
    std::set<uint8_t> types;
    for (int t = 1; t < kSlots; ++t)
        if (mProfiles[t] && mProfiles[t]->IsDeprecated()) types.insert(static_cast<uint8_t>(t));
    return types;
}

void VPatchProfiles::Dump(const char* title, bool all) {
    VLog::LogFmt(0, "-------- %s", title ? title : "");
    std::set<uint8_t> unused = GetUnusedDMXTypes();
    for (int t = 0; t < kSlots; ++t) {
        const TRef<VProfile*>& p = mProfiles[t];
        if (!p || (!all && p->GetDeviceType() == 0)) continue;
        VLog::LogFmt(0, "\xA5\xA5 Profile - Name:  %s MD: %s id: %d%s", p->GetHIName().cstr(),
                     p->GetModDateString().cstr(), int(p->GetDeviceType()),
                     unused.count(static_cast<uint8_t>(t)) ? " Device Not Currently Used in the Show File"
                                                           : "");
    }
    VLog::Log(0, "--------");
}

// ---------------------------------------------------------------------------
// Per-slot facts

platform::PlDate VPatchProfiles::GetModDate(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    return p ? p->GetModDate() : platform::PlDate();
}

VFuncFilter VPatchProfiles::GetParamBits(uint8_t t) {
    if (TRef<VProfile*> p = Slot(t)) return p->mLumPInfo.mParamBits;
    return t == kIntensityType || t == kIntensityPresetType ? kParamIntensityGroup : VFuncFilter();
}

VFuncFilter VPatchProfiles::GetTwoBytePaletteBits(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    return p ? p->mTwoBytePaletteBits : VFuncFilter();
}

VFuncFilter VPatchProfiles::GetCuePresetTwoByteValueBits(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    return p ? p->mCuePresetTwoByteValueBits : VFuncFilter();
}

VFuncFilter VPatchProfiles::GetStatusTwoByteValueBits(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    return p ? p->mStatusEntryInfo.twoByteValues : VFuncFilter();
}

int32_t VPatchProfiles::GetStatusParamFlagSize(uint8_t t) {
    if (TRef<VProfile*> p = Slot(t)) return p->mLumPInfo.mStatusParamFlagSize;
    return t == kIntensityType || t == kIntensityPresetType ? 1 : 0;
}

int32_t VPatchProfiles::GetPresetParamFlagSize(uint8_t t) {
    if (TRef<VProfile*> p = Slot(t)) return p->mLumPInfo.mPresetParamFlagSize;
    return t == kIntensityPresetType ? 1 : 0;
}

int32_t VPatchProfiles::GetCueParamFlagSize(uint8_t t) {
    if (TRef<VProfile*> p = Slot(t)) return p->mLumPInfo.mCueParamFlagSize;
    return t == kIntensityPresetType ? 1 : 0;
}

uint32_t VPatchProfiles::GetPatchBits(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    return p ? p->mLumPInfo.mConfigFlags : 0;
}

uint16_t VPatchProfiles::GetNumDMXAddresses(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    return p ? p->mLumPInfo.mNumDMXAddresses : 0;
}

uint16_t VPatchProfiles::GetPanOrthoValue(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    return p ? p->mLumPInfo.mPanOrthoValue : 0;
}

uint16_t VPatchProfiles::GetTiltOrthoValue(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    return p ? p->mLumPInfo.mTiltOrthoValue : 0;
}

uint16_t VPatchProfiles::GetPanTravel(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    return p ? p->mLumPInfo.mPanTravel : 0;
}

uint16_t VPatchProfiles::GetTiltTravel(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    return p ? p->mLumPInfo.mTiltTravel : 0;
}

uint16_t VPatchProfiles::GetMaxPanValue(uint8_t t) {
    ParamInfo info{};
    TRef<VProfile*> p = Slot(t);
    return p && p->GetParamInfo(2, info) ? info.mEncoderMaxVal : 0;
}

uint16_t VPatchProfiles::GetMaxTiltValue(uint8_t t) {
    ParamInfo info{};
    TRef<VProfile*> p = Slot(t);
    return p && p->GetParamInfo(3, info) ? info.mEncoderMaxVal : 0;
}

std::array<float, 3> VPatchProfiles::GetBeamOffset(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    if (!p) return {0, 0, 0};
    const auto& o = p->mLu3DInfo.mProfileHeader.beamOffset;
    return {o.x, o.y, o.z};
}

std::string VPatchProfiles::GetDeviceLegacyName(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    return p ? p->GetLegacyName() : std::string();
}

std::string VPatchProfiles::GetDeviceID(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    return p ? p->GetID() : std::string();
}

VStr255 VPatchProfiles::GetDeviceVStr255Name(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    return p ? p->GetName() : VStr255();
}

VStr255 VPatchProfiles::GetDeviceHIName(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    return p ? p->GetHIName() : VStr255();
}

void VPatchProfiles::GetStatusEntryInfo(StatusEntryProfileInfo& info, uint8_t t) {
    if (TRef<VProfile*> p = Slot(t))
        p->GetStatusEntryInfo(info);
    else
        info = StatusEntryProfileInfo{};
}

bool VPatchProfiles::IsInColorPalette(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    if (!p) return false;
    for (const auto& param : p->mParams)
        if (param.mParamFlags & kParamFlagInColorPalette) return true;
    return false;
}

bool VPatchProfiles::IsInBeamPalette(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    if (!p) return false;
    for (const auto& param : p->mParams)
        if (param.mParamFlags & kParamFlagInBeamPalette) return true;
    return false;
}

std::vector<CPaletteItem> VPatchProfiles::GetColorPalette(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    return p ? p->mColorPalette : std::vector<CPaletteItem>();
}

std::vector<CPaletteItem> VPatchProfiles::GetBeamPalette(uint8_t t) {
    TRef<VProfile*> p = Slot(t);
    return p ? p->mBeamPalette : std::vector<CPaletteItem>();
}

std::vector<SPaletteParamValue> VPatchProfiles::GetColorPaletteParams(uint8_t t, uint16_t key) {
    if (TRef<VProfile*> p = Slot(t))
        for (const auto& item : p->mColorPalette)
            if (static_cast<uint16_t>(item.mNumber) == key) return item.mValues;
    return {};
}

std::vector<SPaletteParamValue> VPatchProfiles::GetBeamPaletteParams(uint8_t t, uint16_t key) {
    if (TRef<VProfile*> p = Slot(t))
        for (const auto& item : p->mBeamPalette)
            if (static_cast<uint16_t>(item.mNumber) == key) return item.mValues;
    return {};
}

bool VPatchProfiles::GetProfileLabels(uint8_t t, TypeLabelNames* labels) {
    if (!labels) return false;
    if (TRef<VProfile*> p = Slot(t)) return p->GetProfileLabels(labels);
    std::memcpy(labels, kDefaultLabels, sizeof kDefaultLabels);
    return false;
}

std::vector<SParamValuePair> VPatchProfiles::GetZKCSColorParams(uint8_t t, uint16_t color) {
    if (TRef<VProfile*> p = Slot(t)) {
        auto it = p->mZKCSColors.find(color);
        if (it != p->mZKCSColors.end()) return it->second.mValues;
    }
    return {};
}
