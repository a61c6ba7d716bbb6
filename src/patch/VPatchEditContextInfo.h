#pragma once

#include "foundation/VCDesc.h"
#include "foundation/VChannelBits.h"
#include "platform/foundation/PlArray.h"
#include "platform/foundation/PlBase.h"

#include <cstdint>
#include <string>

class VCDescStream;

// Info bits of the edit settings: which were given explicitly, and the flags
// of the difference test, the selective copy and the descriptor form.
inline constexpr uint32_t kEditInfoType = 0x1;
inline constexpr uint32_t kEditInfoDeviceID = 0x2;
inline constexpr uint32_t kEditInfoFilterType = 0x4;
inline constexpr uint32_t kEditInfoFilterByManufacturer = 0x8;
inline constexpr uint32_t kEditInfoDuplicationCount = 0x10;
inline constexpr uint32_t kEditInfoTarget = 0x20;
inline constexpr uint32_t kEditInfoIntensityRanges = 0x40;
inline constexpr uint32_t kEditInfoControlRanges = 0x80;
inline constexpr uint32_t kEditInfoAddressSpacing = 0x100;
inline constexpr uint32_t kEditInfoDimmerSpacing = 0x200;
inline constexpr uint32_t kEditInfoSpacingX = 0x400;
inline constexpr uint32_t kEditInfoQuickPatch = 0x800;
inline constexpr uint32_t kEditInfoNewFixture = 0x1000;
inline constexpr uint32_t kEditInfoAll = 0x1FFF;
// Set from the start and never cleared.
inline constexpr uint32_t kEditInfoAlwaysSet = 0x40000000;

// The settings of one patch edit: the chosen device, the list filters, the
// address and placement spacing, duplication, the target channels and the DMX
// ranges of the target, with a record of the settings given explicitly.
class VPatchEditContextInfo : public platform::PlBase {
public:
    VPatchEditContextInfo() = default;
    static platform::PlRef<VPatchEditContextInfo> infoWithType(uint8_t type);

    uint8_t type() const { return mType; }
    std::string const& deviceID() const { return mDeviceID; }
    bool newFixture() const { return mNewFixture; }
    uint16_t filterType() const { return mFilterType; }
    bool filterByManufacturer() const { return mFilterByManufacturer; }
    uint16_t dmxAddressSpacing() const { return mDmxAddressSpacing; }
    uint16_t dmxDimmerSpacing() const { return mDmxDimmerSpacing; }
    float spacingX() const { return mSpacingX; }
    uint16_t duplicationCount() const { return mDuplicationCount; }
    VChannelBits& target() { return mTarget; }
    VChannelBits const& target() const { return mTarget; }
    // Never nil.
    platform::PlArray intensityDMXRanges() const;
    platform::PlArray controlDMXRanges() const;
    uint32_t infoBits() const { return mInfoBits; }
    bool quickPatchEnabled() const { return mQuickPatchEnabled; }

    void setType(uint8_t v);
    void setFilterType(uint16_t v);
    void setFilterByManufacturer(bool v);
    void setDuplicationCount(uint16_t v);
    void setDmxAddressSpacing(uint16_t v);
    void setDmxDimmerSpacing(uint16_t v);
    void setSpacingX(float v);
    void setIntensityDMXRanges(platform::PlArray const& ranges);
    void setControlDMXRanges(platform::PlArray const& ranges);
    // Marks the identifier as given (lower-case d, as its callers spell it).
    void setdeviceID(std::string id);
    // Stores without marking.
    void setDeviceID(std::string id) { mDeviceID = std::move(id); }
    void setShowQuickPatch(bool v);
    void setQuickPatchEnabled(bool v) { mQuickPatchEnabled = v; }
    void setNewFixture(bool v) { mNewFixture = v; }
    void setTarget(VChannelBits const& target) { mTarget = target; }

    // The bits of the fields that differ (newFixture never counts).
    uint32_t compare(VPatchEditContextInfo const& other) const;
    // Copies from the other each field in both the flags and the differences;
    // answers the info bits afterwards.
    uint32_t setInfo(VPatchEditContextInfo const& other, uint32_t flags);
    platform::PlRef<VPatchEditContextInfo> clone() const;

    // One descriptor for each field in the flags; no end marker.
    void addInfoToStream(VCDescStream& stream, uint32_t flags) const;
    // Reads the known keys up to the end marker; answers the bits of the keys
    // found. A range list that is no archive of ranges leaves its field and
    // bit alone.
    uint32_t getInfoUsingDesc(VCDesc desc);

    std::string description() const override;

private:
    void Mark(uint32_t bit, bool on) {
        if (on)
            mInfoBits |= bit;
        else
            mInfoBits &= ~bit;
    }

    uint8_t mType = 0;
    std::string mDeviceID;
    bool mNewFixture = false;
    uint16_t mFilterType = 0;
    bool mFilterByManufacturer = false;
    uint16_t mDmxAddressSpacing = 0;
    uint16_t mDmxDimmerSpacing = 0;
    float mSpacingX = 0.0f;
    uint16_t mDuplicationCount = 1;
    VChannelBits mTarget;
    platform::PlArray mIntensityDMXRanges = platform::PlArray::array();
    platform::PlArray mControlDMXRanges = platform::PlArray::array();
    uint32_t mInfoBits = kEditInfoAlwaysSet;
    bool mQuickPatchEnabled = true;
};
