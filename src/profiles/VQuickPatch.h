#pragma once

#include "profiles/ProfileXML.h"

#include "platform/foundation/PlData.h"
#include "platform/foundation/PlDate.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How one fixture model is patched when an option of it is really several
// devices in one housing: each such option (a compound device) lists its
// parts, each a device of the same fixture with its own option, at a channel
// offset, a DMX address offset and a position offset inside the whole. Read
// from the "VQpat" files among the installed profiles; plain values, copied
// freely. Unreadable files give empty objects, which users tell by empty().

class VQuickPatchComponent {
public:
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };

    static VQuickPatchComponent component() { return VQuickPatchComponent(); }
    // One part read from a "device" element.
    static VQuickPatchComponent componentWithElement(const profilexml::Element& element);

    const std::string& option() const { return mOption; }
    void setOption(std::string option) { mOption = std::move(option); }
    uint16_t channelOffset() const { return mChannelOffset; }
    void setChannelOffset(uint16_t v) { mChannelOffset = v; }
    uint16_t dmxOffset() const { return mDmxOffset; }
    void setDmxOffset(uint16_t v) { mDmxOffset = v; }
    // Always whole numbers once read from a file.
    const Point& locationOffset() const { return mLocationOffset; }
    void setLocationOffset(Point p) { mLocationOffset = p; }

    std::string description() const;

private:
    std::string mOption;
    uint16_t mChannelOffset = 0;
    uint16_t mDmxOffset = 0;
    Point mLocationOffset;
};

class VQuickPatchDevice {
public:
    static VQuickPatchDevice device() { return VQuickPatchDevice(); }
    // One compound device read from a "compound_device" element.
    static VQuickPatchDevice deviceWithElement(const profilexml::Element& element);

    // The option of the compound device: the third part of a fixture identifier.
    const std::string& name() const { return mName; }
    void setName(std::string name) { mName = std::move(name); }
    uint16_t dmxCount() const { return mDmxCount; }
    void setDmxCount(uint16_t v) { mDmxCount = v; }
    bool preselected() const { return mPreselected; }
    void setPreselected(bool v) { mPreselected = v; }
    uint16_t maxChannelOffset() const { return mMaxChannelOffset; }
    void setMaxChannelOffset(uint16_t v) { mMaxChannelOffset = v; }
    const std::vector<VQuickPatchComponent>& components() const { return mComponents; }
    void setComponents(std::vector<VQuickPatchComponent> c) { mComponents = std::move(c); }
    bool empty() const { return mComponents.empty(); }

    std::string description() const;

private:
    std::string mName;
    uint16_t mDmxCount = 0;
    bool mPreselected = false;
    uint16_t mMaxChannelOffset = 0;
    std::vector<VQuickPatchComponent> mComponents;
};

class VQuickPatch {
public:
    // Empty, dated now.
    VQuickPatch();

    static VQuickPatch quickPatch() { return VQuickPatch(); }
    // A file that cannot be read gives an empty quick patch.
    static VQuickPatch quickPatchFromPath(const std::string& path);
    // Bytes that are no XML document, even to the repairing reader, give an
    // empty quick patch.
    static VQuickPatch quickPatchFromData(const void* bytes, std::size_t length);
    static VQuickPatch quickPatchFromData(const platform::PlData& data) {
        return quickPatchFromData(data.bytes(), data.length());
    }

    // Larger files are no quick patches.
    static constexpr std::size_t kMaxFileBytes = 8u << 20;

    const std::string& manufacturer() const { return mManufacturer; }
    void setManufacturer(std::string v) { mManufacturer = std::move(v); }
    const std::string& fixture() const { return mFixture; }
    void setFixture(std::string v) { mFixture = std::move(v); }
    const std::vector<VQuickPatchDevice>& devices() const { return mDevices; }
    void setDevices(std::vector<VQuickPatchDevice> d) { mDevices = std::move(d); }
    // Nil when the file's chronicle gave no usable date.
    const platform::PlDate& modDate() const { return mModDate; }
    void setModDate(const platform::PlDate& d) { mModDate = d; }
    float format() const { return mFormat; }
    void setFormat(float f) { mFormat = f; }

    // "manufacturer-fixture".
    std::string name() const { return mManufacturer + "-" + mFixture; }
    bool empty() const { return mDevices.empty(); }
    // The first device whose name equals the text exactly; an empty device
    // when none does.
    VQuickPatchDevice deviceWithName(const std::string& name) const;

    std::string description() const;

private:
    std::string mManufacturer;
    std::string mFixture;
    std::vector<VQuickPatchDevice> mDevices;
    platform::PlDate mModDate;
    float mFormat = 0;
};
