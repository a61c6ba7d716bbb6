#pragma once

#include "foundation/VCDesc.h"

#include "platform/foundation/PlBase.h"
#include "platform/foundation/PlData.h"

#include <cstdint>
#include <string>
#include <vector>

class VProfileDeviceInfo;
class VProfileValueRange;

// The default wheel configuration stored with a profile (the list under key
// 17 of its blob): the value ranges of the configuration XML (key 18) and the
// files stored with it (key 12).
class VWheelConfig : public platform::PlBase {
public:
    VWheelConfig() = default;
    ~VWheelConfig() override;
    // Keeps a copy of the configuration list, so that the configuration stays
    // valid when the profile later holds another blob; reads its XML.
    static platform::PlRef<VWheelConfig> initWithInfo(VProfileDeviceInfo* info, const VCDesc& desc);
    std::string className() const override { return "VWheelConfig"; }

    const std::vector<platform::PlRef<VProfileValueRange>>& valueRanges() const { return mValueRanges; }
    // The first range whose value ID is the text; an empty range when none is.
    platform::PlRef<VProfileValueRange> valueRangeForID(const std::string& valueID) const;
    // The (inflated) bytes stored for the path; empty data when none are.
    platform::PlData dataForPath(const std::string& path) const;
    // The configuration list; the null descriptor for an empty configuration.
    VCDesc desc() const;

private:
    std::vector<platform::PlRef<VProfileValueRange>> mValueRanges;
    std::vector<uint8_t> mDescBytes;
};
