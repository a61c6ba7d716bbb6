#pragma once

#include "platform/foundation/PlArray.h"
#include "platform/foundation/PlBase.h"
#include "platform/foundation/PlData.h"

#include <cstdint>
#include <string>

// One run of consecutive DMX slots of one universe that serves one console
// channel. Travels in arrays and is stored in keyed archives under the class
// name "VPatchDMXRange".
class VPatchDMXRange : public platform::PlBase {
public:
    static constexpr char const* kArchiveClassName = "VPatchDMXRange";

    VPatchDMXRange() = default;
    static platform::PlRef<VPatchDMXRange> rangeWithChannel(uint16_t channel, uint16_t universe,
                                                            uint16_t address, uint16_t size);

    uint16_t channel() const { return mChannel; }
    uint16_t universe() const { return mUniverse; }
    uint16_t address() const { return mAddress; }
    uint16_t size() const { return mSize; }
    void setChannel(uint16_t v) { mChannel = v; }
    void setUniverse(uint16_t v) { mUniverse = v; }
    void setAddress(uint16_t v) { mAddress = v; }
    void setSize(uint16_t v) { mSize = v; }

    bool isValid() const { return mChannel && mUniverse && mAddress && mSize; }
    bool isEqual(platform::PlBase const& other) const override;
    std::size_t hash() const noexcept override;
    std::string description() const override;
    std::string className() const override { return kArchiveClassName; }

    // The keyed archive of an array of ranges, and back. Reading refuses
    // anything but an array of ranges (nil then).
    static platform::PlData ArchiveRanges(platform::PlArray const& ranges);
    static platform::PlArray UnarchiveRanges(void const* bytes, std::size_t length);

private:
    uint16_t mChannel = 0;
    uint16_t mUniverse = 0;
    uint16_t mAddress = 0;
    uint16_t mSize = 0;
};
