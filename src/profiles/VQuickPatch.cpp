#include "profiles/VQuickPatch.h"

#include "platform/foundation/PlFormat.h"
#include "platform/xml/XMLTree.h"

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace profilexml;

namespace {

// Up to two decimal numbers separated by white space, as a scanner reads them.
void ScanPair(const std::string& text, double& x, double& y) {
    x = y = 0;
    double* out[] = {&x, &y};
    const char* p = text.c_str();
    for (double* target : out) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p) return;
        *target = std::isfinite(v) ? v : 0;
        p = end;
    }
}

int TowardZero(double v) {
    if (!(v > std::numeric_limits<int>::min() && v < std::numeric_limits<int>::max())) return 0;
    return static_cast<int>(v);
}

} // namespace

// ---------------------------------------------------------------------------

VQuickPatchComponent VQuickPatchComponent::componentWithElement(const Element& element) {
    VQuickPatchComponent c;
    c.mOption = childString(element, "option");
    const std::string owner = OwnerNamed("quick patch part", c.mOption);
    c.mChannelOffset = childIntValueFor<uint16_t>(element, "channel_offset", owner).value_or(0);
    c.mDmxOffset = childIntValueFor<uint16_t>(element, "dmx_offset", owner).value_or(0);
    double x = 0, y = 0;
    if (const std::string* pair = element.attribute("location_offset")) ScanPair(*pair, x, y);
    c.mLocationOffset.x = childIntValue(element, "x_offset", TowardZero(x));
    c.mLocationOffset.y = childIntValue(element, "y_offset", TowardZero(y));
    return c;
}

std::string VQuickPatchComponent::description() const {
    return platform::PlFormat(
        "QP Component - %@  chan \u2206: %d  dmx \u2206: %d  loc x \u2206: %d  loc y \u2206: %d", mOption,
        int(mChannelOffset), int(mDmxOffset), TowardZero(mLocationOffset.x), TowardZero(mLocationOffset.y));
}

// ---------------------------------------------------------------------------

VQuickPatchDevice VQuickPatchDevice::deviceWithElement(const Element& element) {
    VQuickPatchDevice d;
    d.mName = childString(element, "name");
    d.mDmxCount = childIntValueFor<uint16_t>(element, "number_of_dmx_channels",
                                             OwnerNamed("quick patch device", d.mName))
                      .value_or(0);
    d.mPreselected = elementExists(element, "preselected_option");
    for (const auto& part : elementsForName(element, "device")) {
        VQuickPatchComponent c = VQuickPatchComponent::componentWithElement(*part);
        if (c.channelOffset() > d.mMaxChannelOffset) d.mMaxChannelOffset = c.channelOffset();
        d.mComponents.push_back(std::move(c));
    }
    return d;
}

std::string VQuickPatchDevice::description() const {
    std::string text = platform::PlFormat("QP Device name: %@  dmxCount: %d  preselected: %@", mName,
                                          int(mDmxCount), mPreselected ? "YES" : "NO");
    for (const auto& c : mComponents) text += "\n  " + c.description();
    return text;
}

// ---------------------------------------------------------------------------

VQuickPatch::VQuickPatch() : mModDate(platform::PlDate::date()) {}

VQuickPatch VQuickPatch::quickPatchFromPath(const std::string& path) {
    std::string error;
    platform::PlData data = platform::PlData::dataWithContentsOfFile(path, &error, kMaxFileBytes);
    if (data.isNil()) return quickPatch();
    return quickPatchFromData(data);
}

VQuickPatch VQuickPatch::quickPatchFromData(const void* bytes, std::size_t length) {
    VQuickPatch qp;
    if (!bytes || !length) return qp;
    platform::XMLDocument::Options options;
    options.skipBlankText = false;
    auto doc = platform::XMLDocument::parse(bytes, length, options);
    if (!doc || !doc->rootElement()) {
        options.recover = true;
        doc = platform::XMLDocument::parse(bytes, length, options);
    }
    if (!doc || !doc->rootElement()) return qp;
    const Element& root = *doc->rootElement();
    qp.mFixture = childString(root, "name");
    qp.mManufacturer = childString(root, "manufacturer");
    if (const std::string* format = root.attribute("format"))
        qp.mFormat = static_cast<float>(DoubleValue(*format));
    if (auto chronicle = elementForName(root, "chronicle")) {
        const std::string* date = chronicle->attribute("mod_date");
        qp.mModDate = date ? DateWithXMLDateString(*date) : platform::PlDate();
    }
    for (const auto& element : elementsForName(root, "compound_device"))
        qp.mDevices.push_back(VQuickPatchDevice::deviceWithElement(*element));
    return qp;
}

VQuickPatchDevice VQuickPatch::deviceWithName(const std::string& name) const {
    for (const auto& d : mDevices)
        if (d.name() == name) return d;
    return VQuickPatchDevice::device();
}

std::string VQuickPatch::description() const {
    std::string text =
        platform::PlFormat("VQuickPatch - name: %@ date: %@  format: %f", name(), mModDate, double(mFormat));
    for (const auto& d : mDevices) text += "\n  " + d.description();
    return text;
}
