// What other code asks of a finished profile: its patch data sent to a
// device, the comparison that decides whether stored data must be converted,
// the label lookup and the small queries on palettes, 3D parts and images.

#include "profiles/VProfile.h"

#include "profiles/VProfileDeviceInfo.h"

#include "foundation/VCDesc.h"
#include "foundation/VLog.h"
#include "foundation/VMsg.h"
#include "foundation/VMsgSwap.h"
#include "foundation/VOBufferStream.h"
#include "showdata/StreamBytes.h"
#include "showdata/VStatusData.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

constexpr uint8_t kPatchGenericProfile = 9;
// The destination that takes the data in this console's own byte order.
constexpr uint16_t kNativeOrderDestination = 8000;
constexpr uint32_t kCompareConfigMask = 0xFFF0E07B;

// Everything of the patch data before the parameter records.
template <class Sink>
void WriteFixedPart(const VProfile& p, Sink& sink) {
    const LumPInfo& l = p.mLumPInfo;
    sink.Word(l.mDeviceType);
    sink.Word(static_cast<uint16_t>(l.mFocusType));
    sink.Word(l.mPanOrthoValue);
    sink.Word(l.mTiltOrthoValue);
    sink.Word(l.mPanTravel);
    sink.Word(l.mTiltTravel);
    sink.Byte(l.mOpenShutterValue);
    sink.Byte(l.mClosedShutterValue);
    sink.Word(l.mNumDMXAddresses);
    for (const auto* steps : {&p.mStartSteps, &p.mDouseSteps, &p.mResetSteps}) {
        sink.Long(static_cast<uint32_t>(steps->size()));
        for (uint16_t s : *steps) sink.Word(s);
    }
    sink.Long(static_cast<uint32_t>(p.mParams.size()));
}

uint32_t FixedPartSize(const VProfile& p) {
    return 16 + 12 +
           2 * static_cast<uint32_t>(p.mStartSteps.size() + p.mDouseSteps.size() + p.mResetSteps.size()) + 4;
}

struct MsgSink {
    VMsg* msg;
    void Word(uint16_t v) { msg->AppendWord(v); }
    void Byte(uint8_t v) { msg->AppendByte(v); }
    void Long(uint32_t v) { msg->AppendLong(v); }
};

struct StreamSink {
    VOBufferStream& out;
    void Word(uint16_t v) { StreamWrite16(out, v); }
    void Byte(uint8_t v) { StreamWrite8(out, v); }
    void Long(uint32_t v) { StreamWrite32(out, v); }
};

TRef<VMsg*> NewPatchMessage(uint16_t destination, uint16_t& sequence) {
    TRef<VMsg*> msg(new VMsgMax(kPatchGenericProfile, 1, destination));
    msg->SetMsgSource(gConsoleID);
    msg->SetBigEndianData(destination != kNativeOrderDestination);
    msg->AppendWord(sequence++);
    msg->AppendWord(0);
    return msg;
}

} // namespace

void VProfile::WritePatchProfile(std::vector<TRef<VMsg*>>& messages, uint16_t destination,
                                 uint16_t& sequence) const {
    const std::size_t first = messages.size();
    TRef<VMsg*> msg = NewPatchMessage(destination, sequence);
    if (!msg->WillFit(static_cast<int>(FixedPartSize(*this)))) {
        // The step lists alone would not fit: a device cannot be sent half a profile.
        VLog::LogFmt(2, "Profile %s: patch data too large for a message", GetID().c_str());
        --sequence;
        return;
    }
    MsgSink sink{msg.Get()};
    WriteFixedPart(*this, sink);
    for (const ParamInfo& p : mParams) {
        if (!msg->WillFit(static_cast<int>(sizeof(ParamInfo)))) {
            messages.push_back(msg);
            msg = NewPatchMessage(destination, sequence);
        }
        ParamInfo record = p;
        if (destination != kNativeOrderDestination) SWAP_ParamInfo(record);
        msg->Write(&record, static_cast<short>(sizeof record));
    }
    messages.push_back(msg);
    const std::size_t n = messages.size() - first;
    for (std::size_t k = 1; k <= n; ++k)
        messages[first + k - 1]->SetMsgSubID(static_cast<uint8_t>((16 * k) | n));
}

void VProfile::WritePatchProfile(VOBufferStream& stream) const {
    StreamSink sink{stream};
    WriteFixedPart(*this, sink);
    for (const ParamInfo& p : mParams) stream.Write(&p, sizeof p);
}

uint32_t VProfile::CompareProfiles(const TRef<VProfile*>& a, const TRef<VProfile*>& b) {
    if (!a || !b) return 0xFFFF0000u;
    const LumPInfo& la = a->mLumPInfo;
    const LumPInfo& lb = b->mLumPInfo;
    uint32_t result = 0;
    if ((la.mConfigFlags ^ lb.mConfigFlags) & kCompareConfigMask) result |= 0x10000;
    if (la.mParamBits != lb.mParamBits) result |= 0x20000;
    if (la.mTwoByteValueBits != lb.mTwoByteValueBits) result |= 0x40000;
    if (result) return result;
    for (uint16_t id = 1; id <= kNumProfileParams; ++id) {
        const ParamInfo* pa = a->GetInfoByParamID(id);
        const ParamInfo* pb = b->GetInfoByParamID(id);
        if (!pa || !pb) continue;
        if (pa->mEncoderMinVal != pb->mEncoderMinVal || pa->mEncoderMaxVal != pb->mEncoderMaxVal)
            result |= 0x100;
        if (pa->mDynamicEncoderMinVal != pb->mDynamicEncoderMinVal ||
            pa->mDynamicEncoderMaxVal != pb->mDynamicEncoderMaxVal)
            result |= 0x200;
        if ((pa->mDynamicFlags ^ pb->mDynamicFlags) & 0x04) result |= 0x80000;
    }
    return result;
}

int VProfile::CompareProfile(const VProfile& other) const {
    std::ostream& out = std::cout;
    int count = 0;
    auto field = [&](const std::string& name, auto mine, auto theirs) {
        if (mine == theirs) return;
        out << "Compare Failed On " << name << " " << +mine << " " << +theirs << "\n";
        ++count;
    };
    auto size = [&](const char* name, std::size_t mine, std::size_t theirs) {
        if (mine != theirs) out << "Compare Failed On " << name << " " << mine << " " << theirs << "\n";
    };
    auto label = [&](const char* name, const char* mine, const char* theirs) {
        if (std::strncmp(mine, theirs, TypeLabelNames::kFieldSize) == 0) return;
        out << "Compare strcmp Failed On mProfileLabels[ theLParam.mParamID - 1 ]." << name << " " << mine
            << " " << theirs << "\n";
        ++count;
    };
    auto filter = [&](const char* name, const VFuncFilter& mine, const VFuncFilter& theirs) {
        if (mine != theirs) {
            out << "Compare Failed On " << name << "\n";
            ++count;
        }
    };
    out << "-------------  comparing " << IDToHIName(GetID()) << "\n";
    const std::pair<const char*, const std::vector<uint16_t>*> steps[] = {
        {"mStartSteps", &mStartSteps}, {"mDouseSteps", &mDouseSteps}, {"mResetSteps", &mResetSteps}};
    const std::vector<uint16_t>* theirSteps[] = {&other.mStartSteps, &other.mDouseSteps, &other.mResetSteps};
    const char* sizeNames[] = {"mStartSteps.size()", "mDouseSteps.size() ", "mResetSteps.size() "};
    for (int s = 0; s < 3; ++s) {
        size(sizeNames[s], steps[s].second->size(), theirSteps[s]->size());
        for (std::size_t i = 0; i < std::min(steps[s].second->size(), theirSteps[s]->size()); ++i)
            field(std::string(steps[s].first) + "[ " + std::to_string(i) + " ]", (*steps[s].second)[i],
                  (*theirSteps[s])[i]);
    }
    const LumPInfo& a = mLumPInfo;
    const LumPInfo& b = other.mLumPInfo;
    field("mLumPInfo.mParamCount", a.mParamCount, b.mParamCount);
    filter("mLumPInfo.mParamBits", a.mParamBits, b.mParamBits);
    filter("mLumPInfo.mTwoByteValueBits", a.mTwoByteValueBits, b.mTwoByteValueBits);
    field("mLumPInfo.mStatusParamFlagSize", a.mStatusParamFlagSize, b.mStatusParamFlagSize);
    field("mLumPInfo.mPresetParamFlagSize", a.mPresetParamFlagSize, b.mPresetParamFlagSize);
    field("mLumPInfo.mCueParamFlagSize", a.mCueParamFlagSize, b.mCueParamFlagSize);
    size("mLumPInfo.mParams.size()", mParams.size(), other.mParams.size());
    for (std::size_t i = 0; i < std::min(mParams.size(), other.mParams.size()); ++i) {
        const ParamInfo& p = mParams[i];
        const ParamInfo& q = other.mParams[i];
        const std::string at = "mLumPInfo.mParams[ " + std::to_string(i) + " ].";
        if (p.mParamID >= 1 && p.mParamID <= kNumProfileParams && q.mParamID >= 1 &&
            q.mParamID <= kNumProfileParams) {
            const TypeLabelNames& l = mProfileLabels[p.mParamID - 1];
            const TypeLabelNames& m = other.mProfileLabels[q.mParamID - 1];
            label("encoderName", l.encoderName, m.encoderName);
            label("defaultOne", l.defaultOne, m.defaultOne);
            label("defaultTwo", l.defaultTwo, m.defaultTwo);
        }
        field(at + "mParamID", p.mParamID, q.mParamID);
        field(at + "mDmxChannelOffset", p.mDmxChannelOffset, q.mDmxChannelOffset);
        field(at + "mEncoderMinVal", p.mEncoderMinVal, q.mEncoderMinVal);
        field(at + "mEncoderMaxVal", p.mEncoderMaxVal, q.mEncoderMaxVal);
        field(at + "mHomeVal", p.mHomeVal, q.mHomeVal);
        field(at + "mDefaultOne", p.mDefaultOne, q.mDefaultOne);
        field(at + "mDefaultTwo", p.mDefaultTwo, q.mDefaultTwo);
        field(at + "mEncoderSensitivity", p.mEncoderSensitivity, q.mEncoderSensitivity);
        field(at + "mParamFlags", p.mParamFlags, q.mParamFlags);
        field(at + "mExtraCode", p.mExtraCode, q.mExtraCode);
        if (p.mExtraCode != 0 && p.mExtraCode == q.mExtraCode)
            field(at + "mExtraValue", p.mExtraValue, q.mExtraValue);
        field(at + "mExtraDMXAddressOffset", p.mExtraDMXAddressOffset, q.mExtraDMXAddressOffset);
        field(at + "mMoreDataFlags", p.mMoreDataFlags, q.mMoreDataFlags);
        const bool pd = p.mMoreDataFlags & kMoreDataDynamic;
        const bool qd = q.mMoreDataFlags & kMoreDataDynamic;
        if (pd && qd) {
            if (p.mParamID >= 1 && p.mParamID <= kNumProfileParams && q.mParamID >= 1 &&
                q.mParamID <= kNumProfileParams) {
                const TypeLabelNames& l = mProfileLabels[p.mParamID - 1];
                const TypeLabelNames& m = other.mProfileLabels[q.mParamID - 1];
                label("dynamicName", l.dynamicName, m.dynamicName);
                label("dynamicDefaultOne", l.dynamicDefaultOne, m.dynamicDefaultOne);
                label("dynamicDefaultTwo", l.dynamicDefaultTwo, m.dynamicDefaultTwo);
            }
            field(at + "mDynamicDmxChannelOffset", p.mDynamicDmxChannelOffset, q.mDynamicDmxChannelOffset);
            field(at + "mDynamicEncoderMinVal", p.mDynamicEncoderMinVal, q.mDynamicEncoderMinVal);
            field(at + "mDynamicEncoderMaxVal", p.mDynamicEncoderMaxVal, q.mDynamicEncoderMaxVal);
            field(at + "mDynamicHomeVal", p.mDynamicHomeVal, q.mDynamicHomeVal);
            field(at + "mDynamicEncoderSensitivity", p.mDynamicEncoderSensitivity,
                  q.mDynamicEncoderSensitivity);
            field(at + "mDynamicFlags", p.mDynamicFlags, q.mDynamicFlags);
            out << "mDynamicFlags " << +p.mDynamicFlags << " " << +q.mDynamicFlags << "\n";
        } else if (pd != qd) {
            out << "param " << i << " dynamic flag missmatch\n";
            ++count;
        }
    }
    const Lu3DProfileHeader& h = mLu3DInfo.mProfileHeader;
    const Lu3DProfileHeader& k = other.mLu3DInfo.mProfileHeader;
    field("mLu3DInfo.mProfileHeader.flags", h.flags, k.flags);
    field("mLu3DInfo.mProfileHeader.beamOffset.x", h.beamOffset.x, k.beamOffset.x);
    field("mLu3DInfo.mProfileHeader.beamOffset.y", h.beamOffset.y, k.beamOffset.y);
    field("mLu3DInfo.mProfileHeader.beamOffset.z", h.beamOffset.z, k.beamOffset.z);
    field("mLu3DInfo.mProfileHeader.minBeamAngle", h.minBeamAngle, k.minBeamAngle);
    field("mLu3DInfo.mProfileHeader.maxBeamAngle", h.maxBeamAngle, k.maxBeamAngle);
    field("mLu3DInfo.mProfileHeader.maxBeamLength", h.maxBeamLength, k.maxBeamLength);
    field("mLu3DInfo.mProfileHeader.maxZoomRatio", h.maxZoomRatio, k.maxZoomRatio);
    if (mCuePresetTwoByteValueBits != other.mCuePresetTwoByteValueBits) {
        out << "Compare Failure in: mCuePresetTwoByteValueBits\n";
        ++count;
    }
    if (mTwoBytePaletteBits != other.mTwoBytePaletteBits) {
        out << "Compare Failure in: mTwoBytePaletteBits\n";
        ++count;
    }
    return count;
}

bool VProfile::GetLabelParamMatch(const char* label, uint8_t& paramID, bool& dynamic) const {
    if (!label) return false;
    for (int n = 1; n <= kNumProfileParams; ++n)
        if (strncasecmp(label, mProfileLabels[n - 1].encoderName, TypeLabelNames::kFieldSize) == 0) {
            paramID = static_cast<uint8_t>(n);
            dynamic = false;
            return true;
        }
    for (int n = 1; n <= kNumProfileParams; ++n)
        if (strncasecmp(label, mProfileLabels[n - 1].dynamicName, TypeLabelNames::kFieldSize) == 0) {
            paramID = static_cast<uint8_t>(n);
            dynamic = true;
            return true;
        }
    return false;
}

bool VProfile::IsInColorPalette() const {
    if (!(mLumPInfo.mParamBits & kParamColorGroup).IsEmpty()) return true;
    for (const ParamInfo& p : mParams)
        if (p.mParamFlags & kParamFlagInColorPalette) return true;
    return false;
}

bool VProfile::IsInBeamPalette() const {
    if (!(mLumPInfo.mParamBits & kParamBeamPaletteGroup).IsEmpty()) return true;
    for (const ParamInfo& p : mParams)
        if (p.mParamFlags & kParamFlagInBeamPalette) return true;
    return false;
}

VFuncFilter VProfile::GetExtendedFilterBits(VFuncFilter filter) const {
    VFuncFilter result = filter;
    for (const ParamInfo& p : mParams)
        if (p.mExtraCode == kExtraCodeFilterReference && filter.HasParam(p.mExtraValue + 1u))
            result.SetParam(p.mParamID);
    return result;
}

uint16_t VProfile::GetRangeValue(const VStatusDataIterator& status, int8_t paramID, bool dynamic) const {
    if (paramID < 1 || paramID > kNumProfileParams) return 0;
    const StatusParam* p = status.GetParam(static_cast<unsigned>(paramID - 1));
    if (!p) return 0;
    if (!dynamic) return p->value;
    return p->dynType != 0 ? static_cast<uint16_t>(p->dynRate) : 0;
}

bool VProfile::HasMultiChannelDMXIntensity() const {
    return mLumPInfo.mFocusType == kFocusTypeScroller && mLumPInfo.mNumDMXAddresses == 1;
}

bool VProfile::HasMultiChannelDMXControl() const {
    return mLumPInfo.mDeviceType == 20 || HasMultiChannelDMXIntensity();
}

std::vector<uint8_t> VProfile::GetDeviceModelPart(V3DevicePiece piece) const {
    const std::string* path = nullptr;
    switch (piece) {
    case kV3DeviceHook:
        path = &mModelHookPath;
        break;
    case kV3DeviceYoke:
        path = &mModelYokePath;
        break;
    case kV3DeviceHead:
        path = &mModelHeadPath;
        break;
    case kV3DeviceWhole:
        path = &mModelWholePath;
        break;
    }
    if (!path || path->empty() || !mDeviceInfo) return {};
    platform::PlData data = mDeviceInfo->dataForPath(*path);
    if (data.isNil() || data.length() == 0) return {};
    std::vector<uint8_t> handle(data.bytes(), data.bytes() + data.length());
    const uint32_t length = static_cast<uint32_t>(handle.size());
    if (VCDesc::SanityCheck(handle.data(), length, 0xFFFF, false) <= kDescFatalErrors) return handle;
    const std::string name = IDToHIName(GetID());
    VLog::LogFmt(128, "ERROR Profile %s: Sanity check failed reading Profile Device Part.", name.c_str());
    if (VCDesc::V6SanityCheck(handle.data(), length, 0xFFFF, false) != 0)
        VLog::LogFmt(128, "ERROR Profile %s: V6 Sanity check failed as well.", name.c_str());
    else
        VLog::LogFmt(128, "ERROR Profile %s: V6 Sanity check passed!  Is this an old 3D drawing file?",
                     name.c_str());
    return {};
}

bool VProfile::HasDeviceModelPart(V3DevicePiece piece) const {
    return !GetDeviceModelPart(piece).empty();
}

platform::PlData VProfile::Get2DIconData() const {
    return mDeviceInfo ? mDeviceInfo->dataForPath(mIconPath) : platform::PlData();
}

std::shared_ptr<const platform::Image> VProfile::GetImage(float scale, uint16_t identifier) const {
    if (scale < 0.4f) return nullptr;
    char key[64];
    std::snprintf(key, sizeof key, "%X %f", identifier, static_cast<double>(scale));
    auto it = mImages.find(key);
    return it == mImages.end() ? nullptr : it->second;
}
