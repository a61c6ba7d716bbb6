#pragma once

#include "profiles/ParamInfo.h"
#include "profiles/ProfileXML.h"

#include "platform/foundation/PlBase.h"

#include <cstdint>
#include <string>
#include <vector>

class VProfileDeviceInfo;
class VProfileValueRange;

// One parameter of a profile as read from a "param" element: its 28-byte
// record, its labels and its value ranges.
class VProfileParam : public platform::PlBase {
public:
    static platform::PlRef<VProfileParam> param();
    // Null when the element names no parameter of the event language. Fills
    // the record, writes the short label into the profile's label table and
    // builds the value ranges.
    static platform::PlRef<VProfileParam> importWithInfo(VProfileDeviceInfo* info,
                                                         const profilexml::Element* element);

    // The record itself, for changes in place.
    ParamInfo* getInfo() { return &mInfo; }
    const ParamInfo& info() const { return mInfo; }
    void setInfo(const ParamInfo& info) { mInfo = info; }
    uint16_t paramID() const { return mInfo.mParamID; }
    std::string description() const override;
    std::string className() const override { return "VProfileParam"; }

    const std::string& name() const { return mName; }
    const std::string& encoderLabel() const { return mEncoderLabel; }
    const std::string& longLabel() const { return mLongLabel; }
    const std::vector<platform::PlRef<VProfileValueRange>>& valueRanges() const { return mValueRanges; }
    bool is16Bit() const { return mIs16Bit; }

private:
    ParamInfo mInfo{};
    std::string mName;
    std::string mEncoderLabel;
    std::string mLongLabel;
    std::vector<platform::PlRef<VProfileValueRange>> mValueRanges;
    bool mIs16Bit = false;
};
