#include "patch/VPatchItemInfo.h"

#include "foundation/CMeasurement.h"
#include "foundation/CMeasurementFormatter.h"
#include "foundation/VCDescStream.h"
#include "foundation/VNSStringUtilCategory.h"
#include "foundation/VOBufferStream.h"
#include "patch/FileBasicPatchInfo.h"
#include "patch/VDMXBus.h"
#include "patch/VPatchProfileSource.h"
#include "patch/VPatchShowDataHooks.h"
#include "showdata/VBlob.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Descriptor keys of the class-174 stream.
enum : uint16_t {
    kKeyDeviceType = 1,
    kKeyChannel = 2,
    kKeyPreheat = 5,
    kKeyConflicts = 8,
    kKey2DLocation = 9,
    kKey3DPlacement = 10,
    kKeyIntensityAddress = 16,
    kKeyControlAddress = 17,
    kKeyAuxSlot = 18,
    kKeySwap = 20,
    kKeyPanReversed = 21,
    kKeyTiltReversed = 22,
    kKeyIntensityFootprint = 24,
    kKeyControlFootprint = 25,
    kKeyIntensityBus = 27,
    kKeyControlBus = 28,
    kKeyEditOrigin = 41,
    kKeyDimmerCurve = 42,
};

// Keys inside the placement lists.
enum : uint16_t { kKeyX = 1, kKeyY = 2, kKeyZ = 3, kKeyValue1 = 4, kKeyValue2 = 5 };
enum : uint16_t { kKeyLocation = 1, kKeyCable = 2, kKeyDown = 3 };

// The conflict bits a blob can hold, as bare keywords in this order: bit
// value 2^(k - 1) for keyword k; 24 goes before 23.
constexpr uint16_t kConflictKeywords[] = {1, 2, 3, 7, 8, 9, 10, 11, 17, 18, 19, 20, 21, 22, 24, 23};

constexpr uint64_t Detail(uint32_t bits) {
    return static_cast<uint64_t>(bits) << 32;
}

// Keywords of the event language that pick a text form.
constexpr unsigned short kKeywordX = 10, kKeywordY = 11, kKeywordZ = 12;
constexpr unsigned short kKeywordUniverse = 142, kKeywordAddress = 143, kKeywordName = 318;

bool Differ(float a, float b) {
    return !(a == b);
}

bool IsStorableConflictKeyword(uint16_t k) {
    for (uint16_t s : kConflictKeywords)
        if (s == k) return true;
    return false;
}

// Whether the vector has a selected component that would be written (a zero
// is left out).
bool HasVectorPart(float const v[3], unsigned int detailMask, uint32_t xBit) {
    for (int i = 0; i < 3; ++i)
        if ((detailMask & (xBit << i)) && v[i] != 0.0f) return true;
    return false;
}

// Lists are opened only when they get an item: a list emptied by removing
// an inner one would otherwise stay behind.
void WriteVector(VCDescStream& s, uint16_t key, float const v[3], unsigned int detailMask, uint32_t xBit) {
    if (!HasVectorPart(v, detailMask, xBit)) return;
    s.OpenList(key);
    if (detailMask & xBit) s.WriteFloat32(kKeyX, v[0], true);
    if (detailMask & (xBit << 1)) s.WriteFloat32(kKeyY, v[1], true);
    if (detailMask & (xBit << 2)) s.WriteFloat32(kKeyZ, v[2], true);
    s.CloseList();
}

// Reads the x, y, z items of a vector list into v; answers the detail bits read.
uint32_t ReadVector(VCDesc list, float v[3], uint32_t xBit) {
    uint32_t read = 0;
    for (VCDesc d = list.FirstItem(); !d.IsTerminator(); d = d.NextDesc()) {
        uint16_t k = d.GetKey();
        if (k >= kKeyX && k <= kKeyZ) {
            v[k - 1] = d.ToFloat();
            read |= xBit << (k - 1);
        }
    }
    return read;
}

std::string BusText(uint16_t bus, uint16_t address, unsigned short keyword) {
    if (bus == 0 && address == 0) return std::string();
    if (bus == 0 || address == 0) return "inv";
    char text[32];
    switch (keyword) {
    case kKeywordName:
        return VDMXBus::LettersFromNumber(bus).cstr();
    case kKeywordAddress:
        std::snprintf(text, sizeof text, "%d", address);
        break;
    case kKeywordUniverse:
        std::snprintf(text, sizeof text, "%d", bus - 1);
        break;
    default:
        std::snprintf(text, sizeof text, "%d.%d", bus - 1, address);
        break;
    }
    return text;
}

platform::PlString LengthText(float inches) {
    return platform::PlString(
        CMeasurementFormatter::ToString(CMeasurement(inches, kInchUnits), kDefaultMeasurementFormat));
}

void FootprintToBitmap(VDMXBits const& footprint, uint8_t bitmap[64]) {
    std::memset(bitmap, 0, 64);
    for (int i = footprint.FirstBit(); i >= 0; i = footprint.NextBit(i)) {
        int word = i / 32, bit = i % 32;
        bitmap[word * 4 + 3 - bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
}

void BitmapToFootprint(uint8_t const bitmap[64], VDMXBits& footprint) {
    footprint.ClearAll();
    for (int i = 0; i < 512; ++i) {
        int word = i / 32, bit = i % 32;
        if (bitmap[word * 4 + 3 - bit / 8] & (1u << (bit % 8))) footprint.Set(i, true);
    }
}

} // namespace

VPatchItemInfo::VPatchItemInfo() = default;

bool VPatchItemInfo::IsReadablePayload(void const* payload, uint32_t length) {
    if (!payload || length < 4 || std::memcmp(payload, kDescStreamMagic, 4) != 0) return false;
    return VCDesc::SanityCheck(payload, length, 0xFFFF, false) <= kDescFatalErrors;
}

VPatchItemInfo::VPatchItemInfo(TRef<VBlob*> blob) {
    if (!blob) return;
    void const* payload = blob->GetDataPtr();
    uint32_t length = blob->GetDataLength();
    if (!IsReadablePayload(payload, length)) return;
    GetInfoFromDesc(VCDesc::CreateVCDesc(payload, length));
}

uint64_t VPatchItemInfo::GetInfoFromDesc(VCDesc desc) {
    uint64_t read = 0;
    for (VCDesc d = desc; !d.IsTerminator(); d = d.NextDesc()) {
        switch (d.GetKey()) {
        case kKeyDimmerCurve:
            mDimmerCurve = d.ToVString();
            read |= kPatchFieldDimmerCurve;
            break;
        case kKeyDeviceType:
            mDeviceType = d.ToUInt16();
            read |= kPatchFieldDeviceType;
            break;
        case kKeyChannel:
            mChannel = d.ToUInt16();
            read |= kPatchFieldChannel;
            break;
        case kKeyEditOrigin:
            mEditOrigin = d.ToUInt16();
            read |= kPatchFieldChannel;
            break;
        case kKeyPreheat:
            mPreheat = d.ToByte();
            read |= kPatchFieldPreheat;
            break;
        case kKeyIntensityAddress:
            mIntensityAddress = d.ToUInt16();
            read |= kPatchFieldIntensityDMX;
            break;
        case kKeyControlAddress:
            mControlAddress = d.ToUInt16();
            read |= kPatchFieldControlDMX;
            break;
        case kKeyAuxSlot:
            mAuxSlot = d.ToUInt16();
            read |= kPatchFieldAuxSlot;
            break;
        case kKeySwap:
            mSwapPanTilt = d.ToBoolean();
            read |= kPatchFieldSwapPanTilt;
            break;
        case kKeyPanReversed:
            mPanReversed = d.ToBoolean();
            read |= kPatchFieldPanReversed;
            break;
        case kKeyTiltReversed:
            mTiltReversed = d.ToBoolean();
            read |= kPatchFieldTiltReversed;
            break;
        case kKeyIntensityFootprint:
            d.ToDMXBits(mIntensityFootprint);
            read |= kPatchFieldIntensityDMX;
            break;
        case kKeyControlFootprint:
            d.ToDMXBits(mControlFootprint);
            read |= kPatchFieldControlDMX;
            break;
        case kKeyIntensityBus:
            mIntensityBus = d.ToUInt16();
            read |= kPatchFieldIntensityBus;
            break;
        case kKeyControlBus:
            mControlBus = d.ToUInt16();
            read |= kPatchFieldControlBus;
            break;
        case kKeyConflicts:
            if (!d.IsList()) break;
            mConflictBits = 0;
            for (VCDesc k = d.FirstItem(); !k.IsTerminator(); k = k.NextDesc()) {
                uint16_t key = k.GetKey();
                if (IsStorableConflictKeyword(key)) mConflictBits |= 1u << (key - 1);
            }
            read |= kPatchFieldConflicts;
            break;
        case kKey2DLocation:
            if (!d.IsList()) break;
            read |= kPatchField2DLocation;
            for (VCDesc k = d.FirstItem(); !k.IsTerminator(); k = k.NextDesc()) {
                if (k.GetKey() == kKeyX) {
                    mLocation2D[0] = k.ToFloat();
                    read |= Detail(kPatchDetail2DX);
                } else if (k.GetKey() == kKeyY) {
                    mLocation2D[1] = k.ToFloat();
                    read |= Detail(kPatchDetail2DY);
                }
            }
            break;
        case kKey3DPlacement:
            if (!d.IsList()) break;
            read |= kPatchField3DPlacement;
            mLocation3D[0] = mLocation3D[1] = mLocation3D[2] = 0;
            for (VCDesc k = d.FirstItem(); !k.IsTerminator(); k = k.NextDesc()) {
                switch (k.GetKey()) {
                case kKeyLocation:
                    if (k.IsList()) read |= Detail(ReadVector(k, mLocation3D, kPatchDetail3DX));
                    break;
                case kKeyCable:
                    if (!k.IsList()) break;
                    mCableVector[0] = mCableVector[1] = mCableVector[2] = 0;
                    read |= Detail(ReadVector(k, mCableVector, kPatchDetailCableX));
                    break;
                case kKeyDown:
                    if (!k.IsList()) break;
                    mDownVector[0] = mDownVector[1] = mDownVector[2] = 0;
                    read |= Detail(ReadVector(k, mDownVector, kPatchDetailDownX));
                    break;
                case kKeyValue1:
                    mPlacementValue1 = k.ToSInt16();
                    read |= Detail(kPatchDetailValue1);
                    break;
                case kKeyValue2:
                    mPlacementValue2 = k.ToSInt16();
                    read |= Detail(kPatchDetailValue2);
                    break;
                default:
                    break;
                }
            }
            break;
        default:
            break;
        }
    }
    return read;
}

void VPatchItemInfo::StreamInfo(VCDescStream& s, unsigned int f, unsigned int d) const {
    if (f & kPatchFieldDimmerCurve) s.WritePString(kKeyDimmerCurve, mDimmerCurve.PStr(), true);
    if (f & kPatchFieldDeviceType) s.WriteUInt(kKeyDeviceType, mDeviceType, true);
    if (f & kPatchFieldChannel) {
        s.WriteUInt(kKeyChannel, mChannel, true);
        s.WriteUInt(kKeyEditOrigin, mEditOrigin, true);
    }
    if (f & kPatchFieldPreheat) s.WriteUInt(kKeyPreheat, static_cast<uint16_t>(mPreheat), true);
    if (f & kPatchFieldIntensityDMX) s.WriteUInt(kKeyIntensityAddress, mIntensityAddress, true);
    if (f & kPatchFieldControlDMX) s.WriteUInt(kKeyControlAddress, mControlAddress, true);
    if (f & kPatchFieldAuxSlot) s.WriteUInt(kKeyAuxSlot, mAuxSlot, true);
    if (f & kPatchFieldSwapPanTilt) s.WriteBoolean(kKeySwap, mSwapPanTilt, true);
    if (f & kPatchFieldPanReversed) s.WriteBoolean(kKeyPanReversed, mPanReversed, true);
    if (f & kPatchFieldTiltReversed) s.WriteBoolean(kKeyTiltReversed, mTiltReversed, true);
    if (f & kPatchFieldIntensityDMX) s.WriteDMXBits(kKeyIntensityFootprint, mIntensityFootprint, true);
    if (f & kPatchFieldControlDMX) s.WriteDMXBits(kKeyControlFootprint, mControlFootprint, true);
    if (f & kPatchFieldIntensityBus) s.WriteUInt(kKeyIntensityBus, mIntensityBus, true);
    if (f & kPatchFieldControlBus) s.WriteUInt(kKeyControlBus, mControlBus, true);
    if (f & kPatchFieldConflicts) {
        s.OpenList(kKeyConflicts);
        for (uint16_t k : kConflictKeywords)
            if (mConflictBits & (1u << (k - 1))) s.WriteKeyword(k);
        s.CloseList(false);
    }
    if ((f & kPatchField2DLocation) && (d & (kPatchDetail2DX | kPatchDetail2DY))) {
        s.OpenList(kKey2DLocation);
        if (d & kPatchDetail2DX) s.WriteFloat32(kKeyX, mLocation2D[0], true);
        if (d & kPatchDetail2DY) s.WriteFloat32(kKeyY, mLocation2D[1], true);
        s.CloseList(true);
    }
    if (f & kPatchField3DPlacement) {
        bool any = HasVectorPart(mLocation3D, d, kPatchDetail3DX) ||
                   HasVectorPart(mCableVector, d, kPatchDetailCableX) ||
                   HasVectorPart(mDownVector, d, kPatchDetailDownX) ||
                   ((d & kPatchDetailValue1) && mPlacementValue1 != 0) ||
                   ((d & kPatchDetailValue2) && mPlacementValue2 != 0);
        if (any) {
            s.OpenList(kKey3DPlacement);
            WriteVector(s, kKeyLocation, mLocation3D, d, kPatchDetail3DX);
            WriteVector(s, kKeyCable, mCableVector, d, kPatchDetailCableX);
            WriteVector(s, kKeyDown, mDownVector, d, kPatchDetailDownX);
            if (d & kPatchDetailValue1) s.WriteSInt(kKeyValue1, mPlacementValue1, true);
            if (d & kPatchDetailValue2) s.WriteSInt(kKeyValue2, mPlacementValue2, true);
            s.CloseList();
        }
    }
}

TRef<VBlob*> VPatchItemInfo::GetBlob(unsigned short subclass, unsigned int index) const {
    VOBufferStream out(1024);
    out.Write(kDescStreamMagic, 4);
    {
        VCDescStream s(&out);
        StreamInfo(s, 0xFFFFFFFF, 0xFFFFFFFF);
    }
    uint16_t end = 0;
    out.Write(&end, 2);
    TRef<VBlob*> blob(new VBlob(out.GetBuffer(), out.GetPosition(), kPatchItemClass, subclass, index, 1));
    return blob;
}

uint64_t VPatchItemInfo::GetInfoDifferences(VPatchItemInfo const& o) const {
    uint64_t diff = 0;
    if (mDeviceType != o.mDeviceType) diff |= kPatchFieldDeviceType;
    if (mChannel != o.mChannel) diff |= kPatchFieldChannel;
    if (mPreheat != o.mPreheat) diff |= kPatchFieldPreheat;
    if (std::memcmp(mLegacyTriple, o.mLegacyTriple, sizeof mLegacyTriple) != 0)
        diff |= kPatchFieldLegacyTriple;
    if (std::memcmp(mWheelConfig, o.mWheelConfig, sizeof mWheelConfig) != 0) diff |= kPatchFieldWheelConfig;
    if (mConflictBits != o.mConflictBits) diff |= kPatchFieldConflicts;
    if (Differ(mLocation2D[0], o.mLocation2D[0])) diff |= kPatchField2DLocation | Detail(kPatchDetail2DX);
    if (Differ(mLocation2D[1], o.mLocation2D[1])) diff |= kPatchField2DLocation | Detail(kPatchDetail2DY);
    for (int i = 0; i < 3; ++i) {
        if (Differ(mLocation3D[i], o.mLocation3D[i]))
            diff |= kPatchField3DPlacement | Detail(kPatchDetail3DX << i);
        if (Differ(mCableVector[i], o.mCableVector[i]))
            diff |= kPatchField3DPlacement | Detail(kPatchDetailCableX << i);
        if (Differ(mDownVector[i], o.mDownVector[i]))
            diff |= kPatchField3DPlacement | Detail(kPatchDetailDownX << i);
    }
    if (mPlacementValue1 != o.mPlacementValue1) diff |= kPatchField3DPlacement | Detail(kPatchDetailValue1);
    if (mPlacementValue2 != o.mPlacementValue2) diff |= kPatchField3DPlacement | Detail(kPatchDetailValue2);
    if (mAuxSlot != o.mAuxSlot) diff |= kPatchFieldAuxSlot;
    if (mSwapPanTilt != o.mSwapPanTilt) diff |= kPatchFieldSwapPanTilt;
    if (mPanReversed != o.mPanReversed) diff |= kPatchFieldPanReversed;
    if (mTiltReversed != o.mTiltReversed) diff |= kPatchFieldTiltReversed;
    if (mIntensityBus != o.mIntensityBus) diff |= kPatchFieldIntensityBus;
    if (mControlBus != o.mControlBus) diff |= kPatchFieldControlBus;
    if (mIntensityAddress != o.mIntensityAddress || mIntensityFootprint != o.mIntensityFootprint)
        diff |= kPatchFieldIntensityDMX;
    if (mControlAddress != o.mControlAddress || mControlFootprint != o.mControlFootprint)
        diff |= kPatchFieldControlDMX;
    if (VString::CompareIgnoringCase(mDimmerCurve.PStr() + 1, o.mDimmerCurve.PStr() + 1,
                                     mDimmerCurve.Length(), o.mDimmerCurve.Length()) != 0)
        diff |= kPatchFieldDimmerCurve;
    return diff;
}

uint64_t VPatchItemInfo::SetInfo(VPatchItemInfo& o, unsigned int fieldMask, unsigned int detailMask) {
    uint64_t changes = (Detail(detailMask) | fieldMask) & GetInfoDifferences(o);
    auto has = [&](uint64_t bits) { return (changes & bits) == bits; };

    if (has(kPatchFieldDeviceType)) {
        mDeviceType = o.mDeviceType;
        mIsDMX = mDeviceType <= 255 && IsTypeDMX(static_cast<unsigned char>(mDeviceType));
    }
    if (has(kPatchFieldChannel)) mChannel = o.mChannel;
    if (has(kPatchFieldPreheat)) mPreheat = o.mPreheat;
    if (has(kPatchFieldLegacyTriple)) std::memcpy(mLegacyTriple, o.mLegacyTriple, sizeof mLegacyTriple);
    if (has(kPatchFieldWheelConfig)) std::memcpy(mWheelConfig, o.mWheelConfig, sizeof mWheelConfig);

    // Offsets are taken whenever their part is selected: an offset that
    // happens to equal the current value is still an offset to add.
    if (fieldMask & kPatchField2DLocation) {
        bool offset = detailMask & kPatchDetail2DOffset;
        for (int i = 0; i < 2; ++i) {
            uint32_t bit = kPatchDetail2DX << i;
            if (offset) {
                if ((detailMask & bit) && o.mLocation2D[i] != 0) {
                    mLocation2D[i] += o.mLocation2D[i];
                    changes |= kPatchField2DLocation | Detail(bit);
                }
            } else if (has(kPatchField2DLocation | Detail(bit))) {
                mLocation2D[i] = o.mLocation2D[i];
            }
        }
    }
    if (fieldMask & kPatchField3DPlacement) {
        bool offset = detailMask & kPatchDetail3DOffset;
        for (int i = 0; i < 3; ++i) {
            uint32_t bit = kPatchDetail3DX << i;
            if (offset) {
                if ((detailMask & bit) && o.mLocation3D[i] != 0) {
                    mLocation3D[i] += o.mLocation3D[i];
                    changes |= kPatchField3DPlacement | Detail(bit);
                }
            } else if (has(kPatchField3DPlacement | Detail(bit))) {
                mLocation3D[i] = o.mLocation3D[i];
            }
            if (detailMask & (kPatchDetailCableX << i)) mCableVector[i] = o.mCableVector[i];
            if (detailMask & (kPatchDetailDownX << i)) mDownVector[i] = o.mDownVector[i];
        }
        if (detailMask & kPatchDetailValue1) mPlacementValue1 = o.mPlacementValue1;
        if (detailMask & kPatchDetailValue2) mPlacementValue2 = o.mPlacementValue2;
    }

    if (has(kPatchFieldIntensityBus)) mIntensityBus = o.mIntensityBus;
    if (has(kPatchFieldIntensityDMX)) {
        mIntensityAddress = o.mIntensityAddress;
        mIntensityFootprint = o.mIntensityFootprint;
    }
    if (has(kPatchFieldControlBus)) mControlBus = o.mControlBus;
    if (has(kPatchFieldControlDMX)) {
        mControlAddress = o.mControlAddress;
        mControlFootprint = o.mControlFootprint;
    }
    if (has(kPatchFieldAuxSlot)) mAuxSlot = o.mAuxSlot;
    if (has(kPatchFieldSwapPanTilt)) mSwapPanTilt = o.mSwapPanTilt;
    if (has(kPatchFieldPanReversed)) mPanReversed = o.mPanReversed;
    if (has(kPatchFieldTiltReversed)) mTiltReversed = o.mTiltReversed;
    if (has(kPatchFieldDimmerCurve)) mDimmerCurve = o.mDimmerCurve;
    return changes;
}

bool VPatchItemInfo::IsTypeDMX(unsigned char deviceType) {
    return deviceType > 100 || deviceType == 20 || deviceType == 21;
}

void VPatchItemInfo::ResetPlacement() {
    mLocation2D[0] = mLocation2D[1] = std::numeric_limits<float>::infinity();
    std::memcpy(mLocation3D, kNullLum3DLocation, sizeof mLocation3D);
    std::memcpy(mCableVector, kNullLumCableVector, sizeof mCableVector);
    std::memcpy(mDownVector, kNullLumDownVector, sizeof mDownVector);
}

void VPatchItemInfo::SetBasicInfo(FileBasicPatchInfo* info) {
    if (!info) return;
    FileBasicPatchInfo r;
    std::memcpy(&r, info, sizeof r);
    mDeviceType = r.deviceType;
    mChannel = r.channel;
    mLegacyA = r.legacyA;
    mLegacyB = r.legacyB;
    mPreheat = r.preheat;
    mLegacyC = r.legacyC;
    std::memcpy(mWheelConfig, r.wheelConfig, 4);
    mConflictBits = r.conflictBits;
    mLocation2D[0] = r.location2D[0];
    mLocation2D[1] = r.location2D[1];
    PatchInfo3D p;
    std::memcpy(&p, reinterpret_cast<uint8_t const*>(&r) + offsetof(FileBasicPatchInfo, info3D), sizeof p);
    std::memcpy(mLocation3D, p.location, sizeof mLocation3D);
    std::memcpy(mCableVector, p.cableVector, sizeof mCableVector);
    std::memcpy(mDownVector, p.downVector, sizeof mDownVector);
    mPlacementValue1 = p.value1;
    mPlacementValue2 = p.value2;
    mIsDMX = r.isDMX;
    mLegacyBytes[0] = r.legacyBytes[0];
    mLegacyBytes[1] = r.legacyBytes[1];
    mIntensityAddress = r.intensityAddress;
    mControlAddress = r.controlAddress;
    mAuxSlot = r.auxSlot;
    mLegacyD = r.legacyD;
    mSwapPanTilt = r.swapPanTilt != 0;
    mPanReversed = r.panReversed != 0;
    mTiltReversed = r.tiltReversed != 0;
    mLegacyE = r.legacyE;
    BitmapToFootprint(r.intensityFootprint, mIntensityFootprint);
    BitmapToFootprint(r.controlFootprint, mControlFootprint);
    for (int i = 0; i < 3; ++i) mLegacyTriple[i] = r.legacyTriple[i];
    mIntensityBus = r.intensityBus;
    mControlBus = r.controlBus;
}

void VPatchItemInfo::GetFileBasicInfo(FileBasicPatchInfo* info) const {
    if (!info) return;
    FileBasicPatchInfo r;
    std::memset(&r, 0, sizeof r);
    r.deviceType = mDeviceType;
    r.channel = mChannel;
    r.legacyA = mLegacyA;
    r.legacyB = mLegacyB;
    r.preheat = mPreheat;
    r.legacyC = mLegacyC;
    std::memcpy(r.wheelConfig, mWheelConfig, 4);
    r.conflictBits = mConflictBits;
    r.location2D[0] = mLocation2D[0];
    r.location2D[1] = mLocation2D[1];
    PatchInfo3D p;
    std::memcpy(p.location, mLocation3D, sizeof p.location);
    std::memcpy(p.cableVector, mCableVector, sizeof p.cableVector);
    std::memcpy(p.downVector, mDownVector, sizeof p.downVector);
    p.value1 = mPlacementValue1;
    p.value2 = mPlacementValue2;
    auto* bytes = reinterpret_cast<uint8_t*>(&r);
    std::memcpy(bytes + offsetof(FileBasicPatchInfo, info3D), &p, sizeof p);
    std::memcpy(bytes + offsetof(FileBasicPatchInfo, info3DCopy), &p, sizeof p);
    r.unused108 = 0;
    r.isDMX = mIsDMX;
    r.legacyBytes[0] = mLegacyBytes[0];
    r.legacyBytes[1] = mLegacyBytes[1];
    r.intensityAddress = mIntensityAddress;
    r.controlAddress = mControlAddress;
    r.auxSlot = mAuxSlot;
    r.legacyD = mLegacyD;
    r.swapPanTilt = mSwapPanTilt;
    r.panReversed = mPanReversed;
    r.tiltReversed = mTiltReversed;
    r.legacyE = mLegacyE;
    FootprintToBitmap(mIntensityFootprint, r.intensityFootprint);
    FootprintToBitmap(mControlFootprint, r.controlFootprint);
    for (int i = 0; i < 3; ++i) r.legacyTriple[i] = mLegacyTriple[i];
    r.intensityBus = mIntensityBus;
    r.controlBus = mControlBus;
    std::memcpy(info, &r, sizeof r);
}

platform::PlString VPatchItemInfo::ControlDMXString(unsigned short keyword) const {
    return platform::PlString(BusText(mControlBus, mControlAddress, keyword));
}

platform::PlString VPatchItemInfo::IntensityDMXString(unsigned short keyword) const {
    return platform::PlString(BusText(mIntensityBus, mIntensityAddress, keyword));
}

platform::PlString VPatchItemInfo::PreheatString() const {
    return platform::PlString(std::to_string(mPreheat));
}

platform::PlString VPatchItemInfo::Location2DString(unsigned short keyword) const {
    float v = keyword == kKeywordX ? mLocation2D[0] : keyword == kKeywordY ? mLocation2D[1] : 0.0f;
    return LengthText(v);
}

platform::PlString VPatchItemInfo::Location3DString(unsigned short keyword) const {
    float v = keyword == kKeywordX   ? mLocation3D[0]
              : keyword == kKeywordY ? mLocation3D[1]
              : keyword == kKeywordZ ? mLocation3D[2]
                                     : 0.0f;
    return LengthText(v);
}

platform::PlString VPatchItemInfo::DimmerCurveString() const {
    platform::PlString s = platform::PlString::stringWithBytes(mDimmerCurve.PStr() + 1, mDimmerCurve.Length(),
                                                               platform::PlStringEncoding::MacRoman);
    return s.isNil() ? platform::PlString::string() : s;
}

platform::PlString VPatchItemInfo::description() const {
    std::string text;
    char buf[64];
    if (mChannel) {
        std::snprintf(buf, sizeof buf, "chan: %d ", mChannel);
        text += buf;
    }
    if (mDeviceType) {
        std::string id;
        if (TRef<VPatchProfileSource*> profiles = PatchHub::GetPatchProfiles();
            profiles && mDeviceType <= 255)
            id = profiles->GetDeviceID(static_cast<unsigned char>(mDeviceType));
        text += "type: " + id + " ";
    }
    auto part = [&](uint16_t bus, VDMXBits const& footprint) {
        if (bus) {
            std::snprintf(buf, sizeof buf, "Bus: %d.", bus - 1);
            text += buf;
        } else {
            text += "Bus: -.";
        }
        text += VNSStringUtilCategory::stringWithDMXBits(footprint).str() + " ";
    };
    part(mControlBus, mControlFootprint);
    part(mIntensityBus, mIntensityFootprint);
    if (mSwapPanTilt) text += "swap pt ";
    if (mPanReversed) text += "rev pan ";
    if (mTiltReversed) text += "rev tilt ";
    std::snprintf(buf, sizeof buf, "conflict bits: %llX ", static_cast<unsigned long long>(mConflictBits));
    text += buf;
    text += "etc.. TBD ";
    return platform::PlString(text);
}

void VPatchItemInfo::Dump(char const* caption) const {
    std::printf("+++++ %s +++++\n", caption ? caption : "");
    std::printf("DimmerCurve: %s\n", mDimmerCurve.cstr());
    std::printf("Type: %d\n", mDeviceType);
    std::printf("Location x: %g y: %g3D x: %g y: %g z: %g\n", mLocation2D[0], mLocation2D[1], mLocation3D[0],
                mLocation3D[1], mLocation3D[2]);
    VCDescStream s(1024);
    StreamInfo(s, 0xFFFFFFFF, 0xFFFFFFFF);
    uint16_t end = 0;
    s.GetStream()->Write(&end, 2);
    VCDesc::SanityCheck(s.GetStream()->GetBuffer(), s.GetStream()->GetPosition(), 0xFFFF, true);
    std::printf("++++++++++++++++++++++++\n");
}

namespace {

template <class T>
void SwapAt(uint8_t* base, size_t offset) {
    T v;
    std::memcpy(&v, base + offset, sizeof v);
    if constexpr (sizeof(T) == 2)
        v = __builtin_bswap16(v);
    else
        v = __builtin_bswap32(v);
    std::memcpy(base + offset, &v, sizeof v);
}

void Swap3DAt(uint8_t* base, size_t offset) {
    for (int i = 0; i < 9; ++i) SwapAt<uint32_t>(base, offset + 4 * i);
    SwapAt<uint16_t>(base, offset + 36);
    SwapAt<uint16_t>(base, offset + 38);
}

} // namespace

void SWAP_PatchInfo3D(PatchInfo3D* info) {
    if (info) Swap3DAt(reinterpret_cast<uint8_t*>(info), 0);
}

void SWAP_FileBasicPatchInfo(FileBasicPatchInfo* info) {
    if (!info) return;
    auto* b = reinterpret_cast<uint8_t*>(info);
    for (size_t off = 0; off < 12; off += 2) SwapAt<uint16_t>(b, off);
    SwapAt<uint32_t>(b, 16);
    SwapAt<uint32_t>(b, 20);
    SwapAt<uint32_t>(b, 24);
    Swap3DAt(b, 28);
    Swap3DAt(b, 68);
    for (size_t off : {112, 114, 116, 118}) SwapAt<uint16_t>(b, off);
    for (size_t off : {252, 254, 256, 258, 260}) SwapAt<uint16_t>(b, off);
}
