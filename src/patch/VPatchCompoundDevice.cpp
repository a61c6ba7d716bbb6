#include "patch/VPatchCompoundDevice.h"

#include "foundation/VNSStringPathCategory.h"
#include "platform/foundation/PlData.h"

#include <cctype>
#include <climits>

TRef<VXMLNode*> VPatchCompoundDevice::sCompoundDevices;
std::string VPatchCompoundDevice::sFilePath;

namespace {

constexpr char kFileName[] = "Compound Devices.xml";
// Larger files are no list of compound devices.
constexpr size_t kMaxFileBytes = 8u << 20;

// Text nodes come through as children named by their text, without
// attributes or children of their own; elements that matter here have one
// or the other.
bool IsElement(TRef<VXMLNode*> const& node) {
    return node && (node->CountChildren() > 0 || node->CountAttributes() > 0);
}

VStr255 TextOf(TRef<VXMLNode*> const& element) {
    TRef<VXMLNode*> first = element->GetChild(0);
    return first ? first->GetName() : VStr255();
}

// Leading blanks, an optional minus, decimal digits; 0 without digits.
int32_t IntegerOf(VStr255 const& text) {
    std::string s(reinterpret_cast<char const*>(text.PStr() + 1), text.Length());
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
        if (v <= INT_MAX) v = v * 10 + (s[i] - '0');
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<int32_t>(negative ? -v : v);
}

} // namespace

VPatchCompoundDevice::Info& VPatchCompoundDevice::Info::operator=(Info const& other) {
    if (this == &other) return *this;
    profileName = other.profileName;
    channelOffset = other.channelOffset;
    intensityAddress = other.intensityAddress;
    controlAddress = other.controlAddress;
    offsetX = other.offsetX;
    offsetY = other.offsetY;
    return *this;
}

bool VPatchCompoundDevice::Init() {
    if (sCompoundDevices) return true;
    std::string path = sFilePath;
    if (path.empty()) {
        platform::PlString found = VNSStringPathCategory::pathFromFolderID(
            VNSStringPathCategory::kSupportFolder, platform::PlString(kFileName), false, false);
        if (!found) return false;
        path = found.str();
    }
    std::string error;
    platform::PlData data = platform::PlData::dataWithContentsOfFile(path, &error, kMaxFileBytes);
    if (!data || data.length() == 0) return false;
    VXML xml(data.bytes(), data.length());
    if (!xml.IsValid()) return false;
    sCompoundDevices = xml.GetRoot();
    return static_cast<bool>(sCompoundDevices);
}

std::vector<VStr255> VPatchCompoundDevice::GetCompoundNames() {
    std::vector<VStr255> names;
    if (!Init()) return names;
    for (size_t i = 0; i < sCompoundDevices->CountChildren(); ++i) {
        TRef<VXMLNode*> device = sCompoundDevices->GetChild(i);
        if (!IsElement(device)) continue;
        VStr255 name = device->GetAttribute(VStr255("Name"));
        if (name.Length()) names.push_back(name);
    }
    return names;
}

bool VPatchCompoundDevice::IsDeviceCompound(VStr255 const& name) {
    if (!Init()) return false;
    for (size_t i = 0; i < sCompoundDevices->CountChildren(); ++i) {
        TRef<VXMLNode*> device = sCompoundDevices->GetChild(i);
        if (IsElement(device) && device->GetAttribute(VStr255("Name")) == name) return true;
    }
    return false;
}

std::vector<VPatchCompoundDevice::Info> VPatchCompoundDevice::GetDeviceInfo(VStr255 const& name) {
    std::vector<Info> parts;
    if (!Init()) return parts;
    for (size_t i = 0; i < sCompoundDevices->CountChildren(); ++i) {
        TRef<VXMLNode*> device = sCompoundDevices->GetChild(i);
        if (!IsElement(device) || !(device->GetAttribute(VStr255("Name")) == name)) continue;
        for (size_t j = 0; j < device->CountChildren(); ++j) {
            TRef<VXMLNode*> profile = device->GetChild(j);
            if (!IsElement(profile) || !(profile->GetName() == VStr255("Profile"))) continue;
            Info info;
            for (size_t k = 0; k < profile->CountChildren(); ++k) {
                TRef<VXMLNode*> field = profile->GetChild(k);
                if (!IsElement(field)) continue;
                VStr255 const& tag = field->GetName();
                VStr255 text = TextOf(field);
                if (tag == VStr255("Name"))
                    info.profileName = text;
                else if (tag == VStr255("ChannelOffset"))
                    info.channelOffset = IntegerOf(text);
                else if (tag == VStr255("OffsetX"))
                    info.offsetX = IntegerOf(text);
                else if (tag == VStr255("OffsetY"))
                    info.offsetY = IntegerOf(text);
            }
            if (info.profileName.Length()) parts.push_back(info);
        }
    }
    return parts;
}
