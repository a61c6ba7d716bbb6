#include "profiles/VTIS.h"

#include "profiles/VProfile.h"

#include "foundation/VCDesc.h"
#include "foundation/VCDescStream.h"
#include "foundation/VIBufferStream.h"
#include "foundation/VLog.h"
#include "foundation/VLumData.h"
#include "foundation/VOBufferStream.h"
#include "showdata/VBlob.h"
#include "showdata/VShowDataHooks.h"
#include "showdata/VStatusData.h"

#include "platform/foundation/PlArray.h"
#include "platform/foundation/PlNumber.h"
#include "platform/foundation/PlString.h"

#include <cstring>
#include <string>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

namespace {

enum : uint16_t {
    kKey3D = 3,
    kKeyValue = 1,
    kKeyIntensityMark = 2,
    kKeyFraming = 4,
    kKeyPreset = 5,
    kKeyColorPalette = 6,
    kKeyBeamPalette = 7,
    kKeyColorSystem = 8,
    kKeyDelayHundredths = 9,
    kKeyDelaySeconds = 10,
    kKeyTimeHundredths = 11,
    kKeyTimeSeconds = 12,
    kKeyTimeSpeed = 13,
    kKeyDownDelay = 14,
    kKeyDownTime = 15,
    kKeyDynType = 16,
    kKeyDynRate = 17,
    kKeyDynSize = 18,
    kKeyDynOrientation = 19,
    kKeyTimeSCurve = 20,
    kKeyDeviceType = 1,
};

constexpr uint16_t kCueDataClass = 198;
constexpr uint16_t kCueDataVersion = 2;
constexpr uint16_t kMarked = 255;
constexpr uint16_t kZero = 254;
constexpr uint16_t kDescType3D = 21;
constexpr uint16_t kDescTypeFraming = 20;

bool IsSpeed(uint16_t packed) {
    return packed >= 0xC000;
}

// The S-shaped class of fade times, which the show data's codec reads as no
// time at all.
bool IsSCurve(uint16_t packed) {
    return (packed & 0xE000) == 0xA000;
}

bool Walked(const StatusEntry& e, unsigned i, const VFuncFilter* filter) {
    return StatusParamUsed(e, i) && (!filter || filter->HasParam(i + 1));
}

// The walk both forms share: which parameters are written, and which of
// their delays and times, with the running values of both.
template <class Visit>
void WalkStatus(const StatusEntry& e, const VFuncFilter* filter, Visit visit) {
    uint16_t runningDelay = 0, runningTime = 0;
    for (unsigned i = 0; i < kStatusParamCount; ++i) {
        if (!Walked(e, i, filter)) continue;
        const StatusParam& p = e.params[i];
        if (i == k3DPositionIndex) {
            visit(i, p, false, false);
            continue;
        }
        bool writeDelay, writeTime;
        if (i == kStatusIntensityIndex) {
            writeDelay = p.delay != 0;
            writeTime = p.time != 0;
            if (writeDelay) runningDelay = p.delay;
            if (writeTime) runningTime = p.time;
        } else {
            writeDelay = p.delay != runningDelay;
            writeTime = p.time != runningTime;
            runningDelay = p.delay;
            runningTime = p.time;
        }
        visit(i, p, writeDelay, writeTime);
        if (i == kStatusIntensityIndex && (p.flags & kStatusValueFlag) && p.value == kZero) return;
    }
}

struct Reference {
    uint16_t key;
    uint16_t number;
    const char* name;
};

Reference ReferenceOf(uint16_t reference) {
    const uint16_t r = reference & 0x0FFF;
    if (r == 0) return {0, 0, nullptr};
    if (r <= 1000) return {kKeyPreset, r, "preset"};
    if (r <= 2000) return {kKeyColorPalette, static_cast<uint16_t>(r - 1000), "color"};
    if (r <= 3000) return {kKeyBeamPalette, static_cast<uint16_t>(r - 2000), "beam"};
    return {kKeyColorSystem, static_cast<uint16_t>(r - 3000), "zk color"};
}

bool HasDynamics(const StatusParam& p) {
    return (p.flags & kStatusDynamicsFlag) && p.dynType != 0;
}

uint16_t Native16(const VCDesc& d, const uint8_t* at) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return d.Int16ToNative(v);
}

} // namespace

void VTIS::StatusDeviceToTIS(VStatusDataIterator& status, VCDescStream& out, VFuncFilter filter) {
    const StatusEntry* entry = status.GetHeader();
    if (!entry || status.IsNull()) return;
    const StatusEntry& e = *entry;
    WalkStatus(e, &filter, [&](unsigned i, const StatusParam& p, bool writeDelay, bool writeTime) {
        if (i == k3DPositionIndex) {
            if (e.has3D) out.WriteDesc(kKey3D, kDescType3D, e.pos3D, sizeof e.pos3D);
            return;
        }
        out.OpenList(static_cast<uint16_t>(i + 1));
        const bool present = p.flags & kStatusValueFlag;
        if (i == kStatusIntensityIndex) {
            if (present)
                out.WriteUInt(p.value == kZero || p.value == kMarked ? kKeyIntensityMark : kKeyValue,
                              p.value);
        } else if (i == kFramingBlockIndex && e.hasParam18) {
            out.WriteDesc(kKeyFraming, kDescTypeFraming, e.param18Data, sizeof e.param18Data);
        } else if (present) {
            out.WriteUInt(kKeyValue, p.value);
        }
        const Reference ref = ReferenceOf(p.reference);
        if (ref.key) out.WriteUInt(ref.key, ref.number);
        if (writeDelay) {
            const uint32_t h = VLumData::UnpackTime(p.delay);
            if (h % 100 == 0)
                out.WriteUInt(kKeyDelaySeconds, h / 100);
            else
                out.WriteUInt(kKeyDelayHundredths, h);
        }
        if (writeTime) {
            if (IsSpeed(p.time)) {
                out.WriteUInt(kKeyTimeSpeed, p.time & 0x3FFF);
            } else if (IsSCurve(p.time)) {
                // Kept as its hundredths and a mark, so that readers that
                // know no mark still get the length of the fade.
                out.WriteUInt(kKeyTimeHundredths, p.time & 0x1FFF);
                out.WriteKeyword(kKeyTimeSCurve);
            } else {
                const uint32_t h = VLumData::UnpackTime(p.time);
                if (h % 100 == 0)
                    out.WriteUInt(kKeyTimeSeconds, h / 100);
                else
                    out.WriteUInt(kKeyTimeHundredths, h);
            }
        }
        if (i == kStatusIntensityIndex) {
            if (e.downDelay != p.delay) out.WriteUInt16(kKeyDownDelay, e.downDelay);
            if (e.downTime != p.time) out.WriteUInt16(kKeyDownTime, e.downTime);
        }
        if (HasDynamics(p)) {
            out.WriteUInt(kKeyDynType, p.dynType);
            if (p.dynRate) out.WriteSInt(kKeyDynRate, p.dynRate);
            if (p.dynSize) out.WriteSInt(kKeyDynSize, p.dynSize);
            if (p.dynOrientation) out.WriteSInt(kKeyDynOrientation, p.dynOrientation);
        }
        out.CloseList();
    });
}

PlDictionary VTIS::DictionaryFromStatus(VStatusDataIterator& status) {
    PlDictionary device = PlDictionary::mutableDictionary();
    const StatusEntry* entry = status.GetHeader();
    if (!entry || status.IsNull()) return device;
    const StatusEntry& e = *entry;
    auto number = [](int64_t v) { return PlNumber::numberWithInteger(v); };
    WalkStatus(e, nullptr, [&](unsigned i, const StatusParam& p, bool writeDelay, bool writeTime) {
        if (i == k3DPositionIndex) {
            if (e.has3D)
                device.setObject(PlDictionary::dictionaryWith({{"3DX", number(e.pos3D[0])},
                                                               {"3DY", number(e.pos3D[1])},
                                                               {"3DZ", number(e.pos3D[2])}}),
                                 std::to_string(i + 1));
            return;
        }
        PlDictionary d = PlDictionary::mutableDictionary();
        const bool present = p.flags & kStatusValueFlag;
        if (i == kStatusIntensityIndex && present && p.value == kMarked) {
            d.setObject(PlString("marked"), "value");
        } else if (i == kStatusIntensityIndex && present && p.value == kZero) {
            d.setObject(PlString("zero"), "value");
        } else if (i == kFramingBlockIndex && e.hasParam18) {
            PlArray bytes = PlArray::mutableArray();
            for (uint8_t b : e.param18Data) bytes.addObject(number(b));
            d.setObject(bytes, "value");
        } else if (present) {
            d.setObject(number(p.value), "value");
        }
        const Reference ref = ReferenceOf(p.reference);
        if (ref.key) d.setObject(number(ref.number), ref.name);
        if (writeDelay) d.setObject(number(VLumData::UnpackTime(p.delay)), "delay");
        if (writeTime) {
            if (IsSpeed(p.time)) {
                d.setObject(number(p.time & 0x3FFF), "speed");
            } else if (IsSCurve(p.time)) {
                d.setObject(number(p.time & 0x1FFF), "time");
                d.setObject(PlNumber::numberWithBool(true), "time s-curve");
            } else {
                d.setObject(number(VLumData::UnpackTime(p.time)), "time");
            }
        }
        if (i == kStatusIntensityIndex) {
            if (e.downDelay != p.delay) d.setObject(number(VLumData::UnpackTime(e.downDelay)), "down delay");
            if (e.downTime != p.time) d.setObject(number(VLumData::UnpackTime(e.downTime)), "down time");
        }
        if (HasDynamics(p)) {
            d.setObject(number(p.dynType), "dyn type");
            if (p.dynRate) d.setObject(number(p.dynRate), "dyn rate");
            if (p.dynSize) d.setObject(number(p.dynSize), "dyn size");
            if (p.dynOrientation) d.setObject(number(p.dynOrientation), "dyn orientation");
        }
        device.setObject(d, std::to_string(i + 1));
    });
    return device;
}

const void* VTIS::TISToStatusDevice(const VCDesc& device, VStatusDataMutableIterator& status,
                                    VFuncFilter filter) {
    StatusEntry* entry = status.GetMutableHeader();
    if (!entry) return nullptr;
    StatusEntry& e = *entry;
    uint16_t runningDelay = 0, runningTime = 0;
    VCDesc item = device.IsList() ? device.FirstItem() : device;
    for (; !item.IsTerminator(); item = item.NextDesc()) {
        const uint16_t key = item.GetKey();
        if (key == kKey3D && !item.IsList()) {
            if (item.GetDataLength() == 6 && item.GetDataPtr()) {
                for (int k = 0; k < 3; ++k) e.pos3D[k] = Native16(item, item.GetDataPtr() + 2 * k);
                e.has3D = true;
            }
            continue;
        }
        if (key < 1 || key > kStatusParamCount) continue;
        const unsigned i = key - 1u;
        if (!StatusParamUsed(e, i) || !filter.HasParam(i + 1) || i == k3DPositionIndex) continue;
        StatusParam& p = e.params[i];
        p.flags |= kStatusDelayFlag | kStatusTimeFlag;
        p.delay = runningDelay;
        p.time = runningTime;
        bool gotDelay = false, gotTime = false, gotDownDelay = false, gotDownTime = false, sCurve = false;
        if (item.IsList()) {
            for (VCDesc d = item.FirstItem(); !d.IsTerminator(); d = d.NextDesc()) {
                const uint32_t v = d.ToUInt32();
                const uint16_t low = static_cast<uint16_t>(v & 0x3FFF);
                switch (d.GetKey()) {
                case kKeyValue:
                case kKeyIntensityMark:
                    p.value = static_cast<uint16_t>(v);
                    p.flags |= kStatusValueFlag;
                    break;
                case kKeyFraming:
                    if (d.GetDataLength() == sizeof e.param18Data && d.GetDataPtr()) {
                        std::memcpy(e.param18Data, d.GetDataPtr(), sizeof e.param18Data);
                        e.hasParam18 = true;
                    }
                    break;
                case kKeyPreset:
                    p.reference = static_cast<uint16_t>(v);
                    break;
                case kKeyColorPalette:
                case kKeyBeamPalette:
                case kKeyColorSystem:
                    p.reference = static_cast<uint16_t>(v + 1000u * (d.GetKey() - kKeyPreset));
                    break;
                case kKeyDelayHundredths:
                case kKeyDelaySeconds:
                    p.delay =
                        low ? static_cast<uint16_t>((d.GetKey() == kKeyDelaySeconds ? 0x8000 : 0x4000) + low)
                            : 0;
                    gotDelay = true;
                    break;
                case kKeyTimeHundredths:
                case kKeyTimeSeconds:
                    p.time =
                        low ? static_cast<uint16_t>((d.GetKey() == kKeyTimeSeconds ? 0x8000 : 0x4000) + low)
                            : 0;
                    gotTime = true;
                    break;
                case kKeyTimeSpeed:
                    p.time = low ? static_cast<uint16_t>(v | 0xC000) : 0;
                    gotTime = true;
                    break;
                case kKeyTimeSCurve:
                    sCurve = true;
                    break;
                case kKeyDownDelay:
                    e.downDelay = static_cast<uint16_t>(v);
                    gotDownDelay = true;
                    break;
                case kKeyDownTime:
                    e.downTime = static_cast<uint16_t>(v);
                    gotDownTime = true;
                    break;
                case kKeyDynType:
                    p.dynType = static_cast<uint8_t>(v);
                    p.flags |= kStatusDynamicsFlag;
                    break;
                case kKeyDynRate:
                    p.dynRate = static_cast<int16_t>(d.ToSInt32());
                    break;
                case kKeyDynSize:
                    p.dynSize = static_cast<int16_t>(d.ToSInt32());
                    break;
                case kKeyDynOrientation:
                    p.dynOrientation = static_cast<int16_t>(d.ToSInt32());
                    break;
                default:
                    break;
                }
            }
        }
        if (sCurve && (p.time & 0xC000) == 0x4000 && (p.time & 0x3FFF) <= 0x1FFF)
            p.time = static_cast<uint16_t>(0xA000 | (p.time & 0x1FFF));
        if (gotDelay) runningDelay = p.delay;
        if (gotTime) runningTime = p.time;
        if (i == kStatusIntensityIndex) {
            if (!gotDownTime) e.downTime = p.time;
            if (!gotDownDelay) e.downDelay = p.delay;
        }
        if (!device.IsList()) break;
    }
    return item.GetPtr();
}

TRef<VBlob*> VTIS::BuildTISCueDataBlobFromTD(TRef<VBlob*> cueData, TRef<VHubProfileSet*> profiles) {
    if (!cueData || !cueData->GetHeader() || cueData->GetDataLength() == 0 || !cueData->GetDataPtr())
        return nullptr;
    const auto* payload = static_cast<const uint8_t*>(cueData->GetDataPtr());
    const uint32_t size = cueData->GetDataLength();
    if (size < 4) return nullptr;

    VOBufferStream out(1024);
    out.WriteBlobHeader(kCueDataClass, 0, kCueDataVersion, cueData->GetIndex());
    out.Write(payload, 4);
    VCDescStream desc(&out, false);
    uint32_t at = 4;
    while (at + 2 <= size) {
        uint16_t device;
        std::memcpy(&device, payload + at, 2);
        if (device == 0) break;
        if (at + 4 > size || at + 4 + payload[at + 3] > size) {
            VLog::LogFmt(2, "TIS cue data: the record of device %u runs past the cue data", device);
            return nullptr;
        }
        const uint8_t type = payload[at + 2];
        const uint8_t length = payload[at + 3];
        VProfile* profile = profiles ? profiles->GetPatchProfile(type) : nullptr;
        if (profile) {
            desc.OpenList(device);
            desc.WriteUInt(kKeyDeviceType, type);
            VStatusData status;
            VIBufferStream in(payload + at + 4, length);
            profile->TDCueStreamToStatus(in, length, status.GetMutableIterator(), kFullFilter);
            VStatusDataIterator read = status.GetIterator();
            StatusDeviceToTIS(read, desc, kFullFilter);
            desc.CloseList();
        }
        at += 4u + length;
    }
    const uint8_t end[2] = {0, 0};
    out.Write(end, 2);
    if (out.IsFull()) return nullptr;
    const uint32_t total = out.GetPosition();
    out.WriteAtPosition(total, static_cast<unsigned int>(offsetof(BlobHeader, length)));
    auto* header = reinterpret_cast<BlobHeader*>(out.DetachBuffer());
    if (!header) return nullptr;
    VBlob::SetTimeStamp(header);
    return TRef<VBlob*>(new VBlob(header, 0, false));
}

TRef<VBlob*> VTIS::BuildTDCueDataBlobFromTIS(TRef<VBlob*>, TRef<VHubProfileSet*>) {
    VLog::Log(2, "TIS cue data cannot be turned back into console cue data; nothing was written");
    return nullptr;
}
