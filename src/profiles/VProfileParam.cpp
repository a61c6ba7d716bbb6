#include "profiles/VProfileParam.h"

#include "profiles/ProfileParamNames.h"
#include "profiles/VProfileDeviceInfo.h"
#include "profiles/VProfileValueRange.h"

#include "platform/foundation/PlFormat.h"

#include <algorithm>
#include <cstring>

using platform::PlMake;
using platform::PlRef;
using namespace profilexml;

PlRef<VProfileParam> VProfileParam::param() {
    return PlMake<VProfileParam>();
}

PlRef<VProfileParam> VProfileParam::importWithInfo(VProfileDeviceInfo* info, const Element* e) {
    if (!e || !e->isElement()) return nullptr;
    std::string name = childString(*e, "param_name");
    uint16_t id = ProfileParamIDForName(name);
    if (id == 0) return nullptr;

    auto p = PlMake<VProfileParam>();
    ParamInfo& r = p->mInfo;
    r.mParamID = static_cast<uint8_t>(id);
    p->mName = name;
    p->mLongLabel = childString(*e, "label");
    p->mEncoderLabel = childString(*e, "short_label");
    if (p->mEncoderLabel.empty()) p->mEncoderLabel = p->mLongLabel;
    if (p->mLongLabel.empty()) p->mLongLabel = p->mEncoderLabel;

    r.mEncoderMaxVal = 255;
    r.mEncoderSensitivity = 1;
    if (childIntValue(*e, "bits", 8) == 16) {
        // Intensity keeps its 8-bit range; only the engine learns of the fine channel.
        if (id == 1) {
            r.mMoreDataFlags |= kMoreData16BitIntensity;
        } else {
            p->mIs16Bit = true;
            r.mParamFlags |= kParamFlagTwoChannels;
            r.mEncoderMaxVal = 65535;
            r.mEncoderSensitivity = 60;
        }
    }
    // The channels are 1-based and their offsets signed bytes, -1 for none:
    // channel 0 to 128, and a fine channel -1 to 127 (it is a byte before
    // it becomes an offset).
    const std::string owner = OwnerNamed("profile parameter", name);
    r.mDmxChannelOffset =
        static_cast<int8_t>(childIntValueInRange(*e, "dmx_channel", 0, 128, owner).value_or(0) - 1);
    int8_t fine =
        static_cast<int8_t>(childIntValueInRange(*e, "fine_16_bit_dmx_channel", -1, 127, owner).value_or(-1));
    r.mExtraDMXAddressOffset = fine > 0 ? static_cast<int8_t>(fine - 1) : fine;
    r.mEncoderMinVal = childIntValueFor<uint16_t>(*e, "l_lim", owner).value_or(r.mEncoderMinVal);
    r.mEncoderMaxVal = childIntValueFor<uint16_t>(*e, "h_lim", owner).value_or(r.mEncoderMaxVal);
    r.mHomeVal = childIntValueFor<uint16_t>(*e, "home_value", owner).value_or(0);
    uint8_t timing = childIntValueFor<uint8_t>(*e, "timing_channel", owner).value_or(0);
    if (timing != 0) {
        r.mExtraCode = kExtraCodeTimingChannel;
        r.mExtraValue = static_cast<uint8_t>(timing - 1);
    } else {
        r.mExtraValue = childIntValueFor<uint8_t>(*e, "misc_filter_ref", owner).value_or(0);
        if (r.mExtraValue != 0) r.mExtraCode = kExtraCodeFilterReference;
    }
    if (attributeExists(*e, "param_priority")) r.mParamFlags |= kParamFlagPriority;
    if (elementExists(*e, "do_not_break")) r.mMoreDataFlags |= kMoreDataDoNotBreak;
    if (elementExists(*e, "snap")) r.mParamFlags |= kParamFlagSnap;
    if (elementExists(*e, "in_beam")) r.mParamFlags |= kParamFlagInBeamPalette;
    if (elementExists(*e, "in_color")) r.mParamFlags |= kParamFlagInColorPalette;

    if (TypeLabelNames* labels = info ? info->labelsForParam(id) : nullptr) {
        char(&field)[TypeLabelNames::kFieldSize] = labels->encoderName;
        childString(*e, "short_label", field, sizeof field);
        if (!field[0]) childString(*e, "label", field, sizeof field);
        if (!field[0]) {
            std::memset(field, 0, sizeof field);
            std::strncpy(field, name.c_str(), sizeof field - 1);
        }
    }

    p->mValueRanges = VProfileValueRange::importWithInfo(info, *e, p.get());
    VProfileValueRange* defaultRange = nullptr;
    std::vector<std::string> exclusions;
    uint16_t low = 65535, high = 0;
    for (const auto& range : p->mValueRanges) {
        if (range->isParamDefaultRange())
            defaultRange = range.get();
        else
            exclusions.push_back(range->globalID());
        low = std::min(low, range->lowLimit());
        high = std::max(high, range->highLimit());
    }
    if (low < high) {
        r.mEncoderMinVal = low;
        r.mEncoderMaxVal = high;
    }
    if (defaultRange) defaultRange->setExclusionaryValueIDs(std::move(exclusions));
    return p;
}

std::string VProfileParam::description() const {
    return platform::PlFormat("VProfileParam id: %d  name: %@  rangeCount: %d longLabel:%@ dmx:%d", paramID(),
                              mName, static_cast<int>(mValueRanges.size()), mLongLabel,
                              mInfo.mDmxChannelOffset);
}
