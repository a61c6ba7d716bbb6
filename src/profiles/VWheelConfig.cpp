#include "profiles/VWheelConfig.h"

#include "profiles/VProfileDeviceInfo.h"
#include "profiles/VProfileValueRange.h"

#include "platform/xml/XMLTree.h"

using platform::PlMake;
using platform::PlRef;

namespace {

// Keys of the configuration list and its files.
constexpr uint16_t kKeyConfigXML = 18;
constexpr uint16_t kKeyResources = 12;
constexpr uint16_t kKeyPath = 13;
constexpr uint16_t kKeyFileData = 14;

// Bigger configuration texts than this are not read.
constexpr std::size_t kMaxConfigXMLBytes = 32u << 20;

} // namespace

VWheelConfig::~VWheelConfig() = default;

PlRef<VWheelConfig> VWheelConfig::initWithInfo(VProfileDeviceInfo* info, const VCDesc& desc) {
    auto config = PlMake<VWheelConfig>();
    if (desc.IsNull() || desc.IsTerminator() || !desc.IsList()) return config;
    const uint8_t* start = desc.GetPtr();
    uint32_t length = desc.GetDescLength();
    if (desc.GetEnd() && (desc.GetEnd() < start || static_cast<std::size_t>(desc.GetEnd() - start) < length))
        return config;
    config->mDescBytes.assign(start, start + length);
    // Two zero bytes behind the copy end the walk of a list that lacks its own end.
    config->mDescBytes.push_back(0);
    config->mDescBytes.push_back(0);

    VCDesc xml = config->desc().KeyItem(kKeyConfigXML);
    if (xml.IsNull()) return config;
    if (xml.GetUncompressedLength() > kMaxConfigXMLBytes) return config;
    platform::PlData text = xml.ToData();
    if (text.length() == 0) return config;
    platform::XMLDocument::Options options;
    options.skipBlankText = false;
    auto doc = platform::XMLDocument::parse(text.bytes(), text.length(), options);
    if (!doc || !doc->rootElement()) {
        options.recover = true;
        doc = platform::XMLDocument::parse(text.bytes(), text.length(), options);
    }
    if (!doc || !doc->rootElement()) return config;
    if (auto changes = doc->rootElement()->firstElementForName("changes"))
        config->mValueRanges = VProfileValueRange::importWithInfo(info, *changes, nullptr);
    return config;
}

VCDesc VWheelConfig::desc() const {
    if (mDescBytes.size() < 2) return VCDesc::sNullDescriptor;
    return VCDesc::CreateVCDesc(mDescBytes.data(), static_cast<uint32_t>(mDescBytes.size()));
}

PlRef<VProfileValueRange> VWheelConfig::valueRangeForID(const std::string& valueID) const {
    for (const auto& r : mValueRanges)
        if (r->valueID() == valueID) return r;
    return VProfileValueRange::valueRange();
}

platform::PlData VWheelConfig::dataForPath(const std::string& path) const {
    const platform::PlData none = platform::PlData::data();
    VCDesc list = desc();
    if (list.IsNull()) return none;
    VCDesc resources = list.KeyItem(kKeyResources);
    if (resources.IsNull() || !resources.IsList()) return none;
    for (VCDesc item = resources.FirstItem(); !item.IsTerminator(); item = item.NextDesc()) {
        if (!item.IsList()) continue;
        VCDesc p = item.KeyItem(kKeyPath);
        if (p.IsNull() || p.ToCFString().str() != path) continue;
        return item.KeyItem(kKeyFileData).ToData();
    }
    return none;
}
