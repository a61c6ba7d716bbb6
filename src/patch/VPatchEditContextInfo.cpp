#include "patch/VPatchEditContextInfo.h"

#include "foundation/VCDescStream.h"
#include "patch/VPatchDMXRange.h"

#include <cmath>
#include <cstdio>

using platform::PlArray;
using platform::PlRef;

namespace {

enum : uint16_t {
    kKeyType = 60,
    kKeyDeviceID = 62,
    kKeyDuplicationCount = 63,
    kKeyFilterType = 65,
    kKeyFilterByManufacturer = 66,
    kKeyTarget = 67,
    kKeyIntensityRanges = 71,
    kKeyControlRanges = 72,
    kKeyAddressSpacing = 73,
    kKeyDimmerSpacing = 74,
    kKeySpacingX = 75,
    kKeyQuickPatch = 77,
    kKeyNewFixture = 78,
};

bool SameRanges(PlArray const& a, PlArray const& b) {
    size_t na = a ? a.count() : 0, nb = b ? b.count() : 0;
    if (na != nb) return false;
    for (size_t i = 0; i < na; ++i) {
        platform::PlObject x = a.objectAtIndex(i), y = b.objectAtIndex(i);
        if (!x.get() || !y.get() || !x.get()->isEqual(*y.get())) return false;
    }
    return true;
}

} // namespace

PlRef<VPatchEditContextInfo> VPatchEditContextInfo::infoWithType(uint8_t type) {
    auto info = platform::PlMake<VPatchEditContextInfo>();
    info->setType(type);
    return info;
}

PlArray VPatchEditContextInfo::intensityDMXRanges() const {
    return mIntensityDMXRanges ? mIntensityDMXRanges : PlArray::array();
}

PlArray VPatchEditContextInfo::controlDMXRanges() const {
    return mControlDMXRanges ? mControlDMXRanges : PlArray::array();
}

void VPatchEditContextInfo::setType(uint8_t v) {
    mType = v;
    Mark(kEditInfoType, true);
}

void VPatchEditContextInfo::setFilterType(uint16_t v) {
    mFilterType = v;
    Mark(kEditInfoFilterType, true);
}

void VPatchEditContextInfo::setFilterByManufacturer(bool v) {
    mFilterByManufacturer = v;
    Mark(kEditInfoFilterByManufacturer, true);
}

void VPatchEditContextInfo::setDuplicationCount(uint16_t v) {
    mDuplicationCount = v;
    Mark(kEditInfoDuplicationCount, v != 0);
}

void VPatchEditContextInfo::setDmxAddressSpacing(uint16_t v) {
    mDmxAddressSpacing = v;
    Mark(kEditInfoAddressSpacing, v != 0);
}

void VPatchEditContextInfo::setDmxDimmerSpacing(uint16_t v) {
    mDmxDimmerSpacing = v;
    Mark(kEditInfoDimmerSpacing, v != 0);
}

void VPatchEditContextInfo::setSpacingX(float v) {
    mSpacingX = v;
    Mark(kEditInfoSpacingX, v != 0.0f);
}

void VPatchEditContextInfo::setIntensityDMXRanges(PlArray const& ranges) {
    mIntensityDMXRanges = ranges ? ranges : PlArray::array();
    Mark(kEditInfoIntensityRanges, mIntensityDMXRanges.count() > 0);
}

void VPatchEditContextInfo::setControlDMXRanges(PlArray const& ranges) {
    mControlDMXRanges = ranges ? ranges : PlArray::array();
    Mark(kEditInfoControlRanges, mControlDMXRanges.count() > 0);
}

void VPatchEditContextInfo::setdeviceID(std::string id) {
    mDeviceID = std::move(id);
    Mark(kEditInfoDeviceID, true);
}

void VPatchEditContextInfo::setShowQuickPatch(bool v) {
    mQuickPatchEnabled = v;
    Mark(kEditInfoQuickPatch, v);
}

uint32_t VPatchEditContextInfo::compare(VPatchEditContextInfo const& o) const {
    uint32_t d = 0;
    if (mType != o.mType) d |= kEditInfoType;
    if (mDeviceID != o.mDeviceID) d |= kEditInfoDeviceID;
    if (mFilterType != o.mFilterType) d |= kEditInfoFilterType;
    if (mFilterByManufacturer != o.mFilterByManufacturer) d |= kEditInfoFilterByManufacturer;
    if (mDuplicationCount != o.mDuplicationCount) d |= kEditInfoDuplicationCount;
    if (mTarget != o.mTarget) d |= kEditInfoTarget;
    if (!SameRanges(mIntensityDMXRanges, o.mIntensityDMXRanges)) d |= kEditInfoIntensityRanges;
    if (!SameRanges(mControlDMXRanges, o.mControlDMXRanges)) d |= kEditInfoControlRanges;
    if (mDmxAddressSpacing != o.mDmxAddressSpacing) d |= kEditInfoAddressSpacing;
    if (mDmxDimmerSpacing != o.mDmxDimmerSpacing) d |= kEditInfoDimmerSpacing;
    if (std::isnan(mSpacingX) || std::isnan(o.mSpacingX) || mSpacingX != o.mSpacingX) d |= kEditInfoSpacingX;
    if (mQuickPatchEnabled != o.mQuickPatchEnabled) d |= kEditInfoQuickPatch;
    return d;
}

uint32_t VPatchEditContextInfo::setInfo(VPatchEditContextInfo const& o, uint32_t flags) {
    uint32_t take = compare(o) & flags;
    if (take & kEditInfoType) setType(o.mType);
    if (take & kEditInfoDeviceID) setDeviceID(o.mDeviceID);
    if (take & kEditInfoFilterType) setFilterType(o.mFilterType);
    if (take & kEditInfoFilterByManufacturer) setFilterByManufacturer(o.mFilterByManufacturer);
    if (take & kEditInfoDuplicationCount) setDuplicationCount(o.mDuplicationCount);
    if (take & kEditInfoTarget) setTarget(o.mTarget);
    if (take & kEditInfoIntensityRanges) setIntensityDMXRanges(o.intensityDMXRanges());
    if (take & kEditInfoControlRanges) setControlDMXRanges(o.controlDMXRanges());
    if (take & kEditInfoAddressSpacing) setDmxAddressSpacing(o.mDmxAddressSpacing);
    if (take & kEditInfoDimmerSpacing) setDmxDimmerSpacing(o.mDmxDimmerSpacing);
    if (take & kEditInfoSpacingX) setSpacingX(o.mSpacingX);
    if (take & kEditInfoQuickPatch) setQuickPatchEnabled(o.mQuickPatchEnabled);
    return mInfoBits;
}

PlRef<VPatchEditContextInfo> VPatchEditContextInfo::clone() const {
    auto copy = platform::PlMake<VPatchEditContextInfo>();
    copy->setInfo(*this, kEditInfoAll);
    return copy;
}

void VPatchEditContextInfo::addInfoToStream(VCDescStream& s, uint32_t flags) const {
    if (flags & kEditInfoType) s.WriteByte(kKeyType, mType);
    if (flags & kEditInfoDeviceID) s.WriteCString(kKeyDeviceID, mDeviceID.c_str());
    if (flags & kEditInfoFilterType) s.WriteConstant(kKeyFilterType, mFilterType);
    if (flags & kEditInfoFilterByManufacturer) s.WriteBoolean(kKeyFilterByManufacturer, mFilterByManufacturer);
    if (flags & kEditInfoAddressSpacing) s.WriteUInt(kKeyAddressSpacing, mDmxAddressSpacing);
    if (flags & kEditInfoDimmerSpacing) s.WriteUInt(kKeyDimmerSpacing, mDmxDimmerSpacing);
    if (flags & kEditInfoDuplicationCount) s.WriteUInt(kKeyDuplicationCount, mDuplicationCount);
    if (flags & kEditInfoSpacingX) s.WriteFloat64(kKeySpacingX, static_cast<double>(mSpacingX));
    if (flags & kEditInfoQuickPatch) s.WriteBoolean(kKeyQuickPatch, mQuickPatchEnabled);
    if (flags & kEditInfoNewFixture) s.WriteBoolean(kKeyNewFixture, mNewFixture);
    if (flags & kEditInfoTarget) s.WriteChannelBits(kKeyTarget, mTarget);
    if (flags & kEditInfoIntensityRanges)
        s.WriteCFData(kKeyIntensityRanges, VPatchDMXRange::ArchiveRanges(intensityDMXRanges()));
    if (flags & kEditInfoControlRanges)
        s.WriteCFData(kKeyControlRanges, VPatchDMXRange::ArchiveRanges(controlDMXRanges()));
}

uint32_t VPatchEditContextInfo::getInfoUsingDesc(VCDesc d) {
    uint32_t found = 0;
    for (; !d.IsTerminator(); d = d.NextDesc()) {
        switch (d.GetKey()) {
        case kKeyType:
            setType(static_cast<uint8_t>(d.ToUInt32()));
            found |= kEditInfoType;
            break;
        case kKeyDeviceID: {
            std::vector<uint8_t> text = d.ToHandle();
            std::string id(text.begin(), text.end());
            if (auto z = id.find('\0'); z != std::string::npos) id.resize(z);
            setDeviceID(id);
            found |= kEditInfoDeviceID;
            break;
        }
        case kKeyDuplicationCount:
            setDuplicationCount(static_cast<uint16_t>(d.ToUInt32()));
            found |= kEditInfoDuplicationCount;
            break;
        case kKeyFilterType:
            setFilterType(d.GetType() == kDescConstant ? d.ToConstant() : static_cast<uint16_t>(d.ToUInt32()));
            found |= kEditInfoFilterType;
            break;
        case kKeyFilterByManufacturer:
            setFilterByManufacturer(d.ToBoolean());
            found |= kEditInfoFilterByManufacturer;
            break;
        case kKeyTarget: {
            VChannelBits bits;
            d.ToChannelBits(bits);
            setTarget(bits);
            found |= kEditInfoTarget;
            break;
        }
        case kKeyIntensityRanges:
        case kKeyControlRanges: {
            platform::PlData data = d.ToData();
            PlArray ranges = VPatchDMXRange::UnarchiveRanges(data ? data.bytes() : nullptr,
                                                             data ? data.length() : 0);
            if (!ranges) break;
            if (d.GetKey() == kKeyIntensityRanges) {
                setIntensityDMXRanges(ranges);
                found |= kEditInfoIntensityRanges;
            } else {
                setControlDMXRanges(ranges);
                found |= kEditInfoControlRanges;
            }
            break;
        }
        case kKeyAddressSpacing:
            setDmxAddressSpacing(static_cast<uint16_t>(d.ToUInt32()));
            found |= kEditInfoAddressSpacing;
            break;
        case kKeyDimmerSpacing:
            setDmxDimmerSpacing(static_cast<uint16_t>(d.ToUInt32()));
            found |= kEditInfoDimmerSpacing;
            break;
        case kKeySpacingX:
            setSpacingX(static_cast<float>(d.ToDouble()));
            found |= kEditInfoSpacingX;
            break;
        case kKeyQuickPatch:
            setQuickPatchEnabled(d.ToBoolean());
            found |= kEditInfoQuickPatch;
            break;
        case kKeyNewFixture:
            setNewFixture(d.ToBoolean());
            found |= kEditInfoNewFixture;
            break;
        default:
            break;
        }
    }
    return found;
}

std::string VPatchEditContextInfo::description() const {
    char text[160];
    std::snprintf(text, sizeof text, "type %u device '%s' bits 0x%x dup %u spacing %u/%u x %g", mType,
                  mDeviceID.c_str(), mInfoBits, mDuplicationCount, mDmxAddressSpacing, mDmxDimmerSpacing,
                  static_cast<double>(mSpacingX));
    return text;
}
