#include "profiles/VProfileDeviceInfo.h"
#include "profiles/VProfileIDSynonyms.h"

#include "profiles/ProfileParamNames.h"
#include "profiles/VProfile.h"
#include "profiles/VProfileParam.h"
#include "profiles/VProfileRepresentations.h"
#include "profiles/VProfileResources.h"
#include "profiles/VProfileValueMacro.h"
#include "profiles/VProfileValueRange.h"
#include "profiles/VWheelConfig.h"

#include "foundation/VCDesc.h"
#include "foundation/VNSDictionaryCategory.h"
#include "showdata/VBlob.h"

#include <atomic>
#include <cctype>
#include <mutex>
#include <set>

using platform::PlMake;
using platform::PlRef;

namespace {

constexpr uint16_t kKeyResources = 12;
constexpr uint16_t kKeyPath = 13;
constexpr uint16_t kKeyFileData = 14;

std::atomic<VProfileDeviceInfo::IDSynonymsReader> sSynonymsReader{nullptr};

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool StartsWith(const std::string& s, const std::string& head) {
    return s.compare(0, head.size(), head) == 0;
}

bool StartsWithIgnoringCase(const std::string& s, const std::string& head) {
    if (s.size() < head.size()) return false;
    for (std::size_t i = 0; i < head.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(head[i])))
            return false;
    return true;
}

std::string Extension(const std::string& path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return path.substr(dot + 1);
}

} // namespace

VProfileDeviceInfo::VProfileDeviceInfo()
    : mRepresentations(VProfileRepresentations::init()), mWheelConfig(PlMake<VWheelConfig>()) {
    getIDSynonyms();
}

VProfileDeviceInfo::~VProfileDeviceInfo() = default;

namespace {
std::atomic<VProfileDeviceInfo::SVGPictureMaker> gSVGPictureMaker{nullptr};
} // namespace

void VProfileDeviceInfo::InstallSVGPictureMaker(SVGPictureMaker maker) {
    gSVGPictureMaker.store(maker);
}

void VProfileDeviceInfo::InstallIDSynonymsReader(IDSynonymsReader reader) {
    sSynonymsReader = reader;
}

const VProfileDeviceInfo::IDSynonyms& VProfileDeviceInfo::getIDSynonyms() const {
    // Built at the first call for the whole run; the readers are installed
    // at start-up, before the first profile is made.
    static const IDSynonyms table = [] {
        IDSynonymsReader reader = sSynonymsReader.load();
        if (!reader) reader = &VProfileIDSynonyms::initWithPath;
        std::optional<std::string> path = ProfileIDSynonymsPath();
        return path ? reader(*path) : IDSynonyms();
    }();
    return table;
}

unsigned VProfileDeviceInfo::sanity() {
    mDependenciesCorrupt = sanityRangeDependencies();
    return mDependenciesCorrupt ? 1 : 0;
}

bool VProfileDeviceInfo::sanityRangeDependencies() const {
    for (const auto& [name, param] : mParams)
        for (const auto& range : param->valueRanges()) {
            std::set<std::string> visited;
            if (range->sanityCrawlWithInfo(*this, visited)) return true;
        }
    return false;
}

void VProfileDeviceInfo::initRepresentations(PlRef<VProfileRepresentations> representations) {
    mRepresentations = std::move(representations);
}

void VProfileDeviceInfo::initPaths(std::map<std::string, std::string> paths) {
    mPaths = std::move(paths);
}

void VProfileDeviceInfo::initDefaultConfig(PlRef<VWheelConfig> config) {
    mWheelConfig = std::move(config);
}

PlRef<VProfileValueRange> VProfileDeviceInfo::valueRangeForID(const std::string& globalID) const {
    auto it = mValueRangeByID.find(globalID);
    return it == mValueRangeByID.end() ? nullptr : it->second;
}

uint16_t VProfileDeviceInfo::paramForID(const std::string& globalID) const {
    auto range = valueRangeForID(globalID);
    return range ? ProfileParamIDForName(range->paramName()) : 0;
}

uint16_t VProfileDeviceInfo::paramForName(const std::string& name) const {
    auto it = mParams.find(name);
    return it == mParams.end() ? 0 : it->second->paramID();
}

PlRef<VProfileParam> VProfileDeviceInfo::profileParamForParam(uint16_t paramID) const {
    for (const auto& [name, param] : mParams)
        if (param->paramID() == paramID) return param;
    return nullptr;
}

uint16_t VProfileDeviceInfo::dmxChannelFromParamID(uint16_t paramID) const {
    ParamInfo info;
    if (!mProfile || !mProfile->GetParamInfo(static_cast<uint8_t>(paramID), info)) return 0;
    return static_cast<uint16_t>(info.mDmxChannelOffset + 1);
}

std::shared_ptr<const platform::Image> VProfileDeviceInfo::imageForPath(const std::string& path) const {
    const std::string extension = Extension(path);
    if (extension == "svg") {
        platform::PlData data = dataForPath(path);
        if (data.length() == 0) return nullptr;
        if (const SVGPictureMaker maker = gSVGPictureMaker.load()) return maker(data.bytes(), data.length());
        auto info = platform::GetSVGInfo(data.bytes(), data.length());
        // A drawing may declare any size; only one that can be drawn is.
        if (!info || !(info->width >= 1 && info->width <= platform::kMaxImageSide && info->height >= 1 &&
                       info->height <= platform::kMaxImageSide))
            return nullptr;
        const platform::RGBAColor white{1, 1, 1, 1};
        return platform::RenderSVG(data.bytes(), data.length(), static_cast<int>(info->width + 0.5),
                                   static_cast<int>(info->height + 0.5), &white, nullptr);
    }
    if (extension == "jpg") {
        platform::PlData data = mWheelConfig ? mWheelConfig->dataForPath(path) : platform::PlData::data();
        if (data.length() == 0) data = dataForPath(path);
        if (data.length() == 0) return nullptr;
        return platform::DecodeImage(data.bytes(), data.length());
    }
    return nullptr;
}

platform::PlData VProfileDeviceInfo::dataForPath(const std::string& path) const {
    const platform::PlData none = platform::PlData::data();
    if (!mProfile || !mProfile->mBlob || path.empty()) return none;
    const VBlob& blob = *mProfile->mBlob;
    const uint8_t* payload = static_cast<const uint8_t*>(blob.GetDataPtr());
    uint32_t length = blob.GetDataLength();
    if (!payload || length == 0) return none;
    for (VCDesc d = VCDesc::CreateVCDesc(payload, length); !d.IsTerminator(); d = d.NextDesc()) {
        if (d.GetKey() != kKeyResources || !d.IsList()) continue;
        for (VCDesc item = d.FirstItem(); !item.IsTerminator(); item = item.NextDesc()) {
            if (!item.IsList()) continue;
            VCDesc p = item.KeyItem(kKeyPath);
            if (!p.IsNull() && p.ToCFString().str() == path) return item.KeyItem(kKeyFileData).ToData();
        }
        return none;
    }
    return none;
}

platform::PlData VProfileDeviceInfo::dataForPath(const std::string& path, const VWheelConfig* config) const {
    if (config) {
        platform::PlData data = config->dataForPath(path);
        if (data.length() != 0) return data;
    }
    return dataForPath(path);
}

std::map<uint16_t, std::vector<std::string>> VProfileDeviceInfo::paramValueRangeIDs() const {
    std::map<uint16_t, std::vector<std::string>> out;
    for (const auto& [id, range] : mValueRangeByID) {
        uint16_t param = paramForID(id);
        if (param != 0) out[param].push_back(range->globalID());
    }
    return out;
}

const std::vector<PlRef<VProfileValueRange>>& VProfileDeviceInfo::mixerRanges() const {
    if (!mMixerRanges) {
        mMixerRanges.emplace();
        for (const auto& [id, range] : mValueRangeByID)
            if (EndsWith(id, "_mix")) mMixerRanges->push_back(range);
    }
    return *mMixerRanges;
}

const std::vector<PlRef<VProfileValueRange>>& VProfileDeviceInfo::wheelRanges() const {
    if (!mWheelRanges) {
        mWheelRanges.emplace();
        for (int n = 1; n <= 9; ++n) {
            const std::string head = "wheel" + std::to_string(n);
            for (const auto& [id, range] : mValueRangeByID)
                if (StartsWithIgnoringCase(id, head)) mWheelRanges->push_back(range);
        }
        for (const char* id : {"cyan_wheel_choice", "magenta_wheel_choice", "yellow_wheel_choice"})
            if (auto range = valueRangeForID(id)) mWheelRanges->push_back(range);
    }
    return *mWheelRanges;
}

const std::vector<PlRef<VProfileValueRange>>& VProfileDeviceInfo::colorRanges() const {
    if (!mColorRanges) {
        mColorRanges.emplace(mixerRanges());
        const auto& wheels = wheelRanges();
        mColorRanges->insert(mColorRanges->end(), wheels.begin(), wheels.end());
    }
    return *mColorRanges;
}

bool VProfileDeviceInfo::isSubtractiveMixer() const {
    for (const auto& range : mixerRanges()) {
        const std::string& id = range->globalID();
        if (EndsWith(id, "_mix") &&
            (StartsWith(id, "red") || StartsWith(id, "green") || StartsWith(id, "blue")))
            return false;
    }
    return true;
}

uint64_t VProfileDeviceInfo::memoryFootprintEstimate() const {
    // The rules of the generic estimate: texts their length + 8, an object
    // without an estimate of its own 8, + 8 per array member and + 32 per
    // dictionary entry.
    auto text = [](const std::string& t) { return ::memoryFootprintEstimate(platform::PlString(t)); };
    auto object = [](const platform::PlBase* o) {
        if (auto* own = dynamic_cast<const VMemoryFootprint*>(o)) return own->memoryFootprintEstimate();
        return uint64_t{8};
    };
    uint64_t total = text(mFixtureID) + object(mRepresentations.get());
    for (const auto& [id, o] : mValueIDs) total += text(id) + object(o.get()) + 32;
    for (const auto& [path, kind] : mPaths) total += text(path) + text(kind) + 32;
    total += object(mWheelConfig.get());
    total += mProfileStatus ? text(*mProfileStatus) : 8;
    for (const auto& [name, p] : mParams) total += text(name) + object(p.get()) + 32;
    if (mUserProfileMacros)
        for (const auto& m : *mUserProfileMacros) total += object(m.get()) + 8;
    else
        total += 8;
    for (const auto* cache : {&mColorRanges, &mWheelRanges, &mMixerRanges}) {
        if (!*cache) {
            total += 8;
            continue;
        }
        for (const auto& r : **cache) total += object(r.get()) + 8;
    }
    return total;
}

void VProfileDeviceInfo::setValueID(const std::string& globalID, PlRef<VProfileIDObject> object) {
    if (globalID.empty() || !object) return;
    mValueIDs[globalID] = std::move(object);
}

void VProfileDeviceInfo::setValueRange(const std::string& globalID, PlRef<VProfileValueRange> range) {
    if (globalID.empty() || !range) return;
    mValueRangeByID[globalID] = std::move(range);
}

ParamInfo* VProfileDeviceInfo::paramInfoForID(uint16_t paramID) const {
    return mProfile ? mProfile->GetInfoByParamID(static_cast<uint8_t>(paramID)) : nullptr;
}

TypeLabelNames* VProfileDeviceInfo::labelsForParam(uint16_t paramID) const {
    if (!mProfile || paramID < 1 || paramID > kNumProfileParams) return nullptr;
    return &mProfile->mProfileLabels[paramID - 1];
}
