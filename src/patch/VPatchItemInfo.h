#pragma once

#include "foundation/TRef.h"
#include "foundation/VCDesc.h"
#include "foundation/VDMXBits.h"
#include "foundation/VStr255.h"
#include "platform/foundation/PlString.h"

#include <cstdint>

class VBlob;
class VCDescStream;
struct FileBasicPatchInfo;

// Field-mask bits of a patch item record. A profile's patch bits use the same
// values: only the fields in them are ever copied into an item.
inline constexpr uint32_t kPatchField2DLocation = 0x2;
inline constexpr uint32_t kPatchField3DPlacement = 0x4;
inline constexpr uint32_t kPatchFieldDeviceType = 0x10;
inline constexpr uint32_t kPatchFieldConflicts = 0x20;
inline constexpr uint32_t kPatchFieldChannel = 0x40;
inline constexpr uint32_t kPatchFieldIntensityBus = 0x80;
inline constexpr uint32_t kPatchFieldControlBus = 0x100;
inline constexpr uint32_t kPatchFieldPreheat = 0x200;
inline constexpr uint32_t kPatchFieldDimmerCurve = 0x400;
inline constexpr uint32_t kPatchFieldWheelConfig = 0x800;
inline constexpr uint32_t kPatchFieldLegacyTriple = 0x1000;
inline constexpr uint32_t kPatchFieldAuxSlot = 0x10000;
inline constexpr uint32_t kPatchFieldSwapPanTilt = 0x20000;
inline constexpr uint32_t kPatchFieldPanReversed = 0x40000;
inline constexpr uint32_t kPatchFieldTiltReversed = 0x80000;
inline constexpr uint32_t kPatchFieldIntensityDMX = 0x100000;
inline constexpr uint32_t kPatchFieldControlDMX = 0x200000;
// Profile patch bits only: intensity or control part of a single slot.
inline constexpr uint32_t kPatchFieldSingleIntensity = 0x400000;
inline constexpr uint32_t kPatchFieldSingleControl = 0x800000;

// The conflict bits the patch table computes, cleared before each pass.
constexpr uint32_t kPatchConflictGroup = 0xF101C0;

// Detail-mask bits: the parts of the placement, and two requests.
inline constexpr uint32_t kPatchDetail3DX = 0x1;
inline constexpr uint32_t kPatchDetail3DY = 0x2;
inline constexpr uint32_t kPatchDetail3DZ = 0x4;
inline constexpr uint32_t kPatchDetailDownX = 0x10;
inline constexpr uint32_t kPatchDetailDownY = 0x20;
inline constexpr uint32_t kPatchDetailDownZ = 0x40;
inline constexpr uint32_t kPatchDetailCableX = 0x100;
inline constexpr uint32_t kPatchDetailCableY = 0x200;
inline constexpr uint32_t kPatchDetailCableZ = 0x400;
inline constexpr uint32_t kPatchDetailValue1 = 0x1000;
inline constexpr uint32_t kPatchDetailValue2 = 0x2000;
inline constexpr uint32_t kPatchDetail2DX = 0x10000;
inline constexpr uint32_t kPatchDetail2DY = 0x20000;
// Requests: add the 2D (3D location) values as offsets.
inline constexpr uint32_t kPatchDetail2DOffset = 0x100000;
inline constexpr uint32_t kPatchDetail3DOffset = 0x200000;
inline constexpr uint32_t kPatchDetailAll = 0xFFFFF;

// Change codes passed with a changed item; the low bits carry field differences.
inline constexpr uint32_t kPatchChangeConflicts = 0x2000000;
inline constexpr uint32_t kPatchChangeChanged = 0x4000000;
inline constexpr uint32_t kPatchChangeDeleted = 0x8000000;
inline constexpr uint32_t kPatchChangeNew = 0x10000000;

// The show-data classes of the patch.
constexpr uint16_t kPatchItemClass = 174;
constexpr uint16_t kPatchMapClass = 127;

// Edit origin of an item made in memory from a record and not prepared for
// editing since.
constexpr uint16_t kPatchNewItemOrigin = 12345;

// The record of one patched device. Buses are 1 to 702, slots 1 to 512; a
// footprint holds slot n as bit n - 1. Locations are in inches.
class VPatchItemInfo {
public:
    VPatchItemInfo();
    // A zero record, filled from a class-174 blob whose payload is "ZKDS"
    // and a sound descriptor stream.
    explicit VPatchItemInfo(TRef<VBlob*> blob);
    VPatchItemInfo(VPatchItemInfo const&) = default;
    VPatchItemInfo& operator=(VPatchItemInfo const&) = default;

    // Whether a class-174 payload can be read: "ZKDS" and a stream that passes
    // the descriptor check. An empty payload (a deletion) is not one.
    static bool IsReadablePayload(void const* payload, uint32_t length);

    // Reads the fields of a stream; answers what was read (field bits low,
    // detail bits high).
    uint64_t GetInfoFromDesc(VCDesc desc);
    // Writes the fields the field mask selects and, in the placement lists,
    // the parts the detail mask selects; no end marker.
    void StreamInfo(VCDescStream& stream, unsigned int fieldMask, unsigned int detailMask) const;
    // The class-174 blob of every field, stamped.
    TRef<VBlob*> GetBlob(unsigned short subclass, unsigned int index) const;

    // The fields and parts that differ (field bits low, detail bits high).
    uint64_t GetInfoDifferences(VPatchItemInfo const& other) const;
    // Takes the other record's fields that the masks select and that differ;
    // answers them. Conflict bits and edit origin are never copied.
    uint64_t SetInfo(VPatchItemInfo& other, unsigned int fieldMask, unsigned int detailMask);

    static bool IsTypeDMX(unsigned char deviceType);

    void SetBasicInfo(FileBasicPatchInfo* info);
    void GetFileBasicInfo(FileBasicPatchInfo* info) const;

    // Display texts.
    platform::PlString ControlDMXString(unsigned short keyword) const;
    platform::PlString IntensityDMXString(unsigned short keyword) const;
    platform::PlString PreheatString() const;
    platform::PlString Location2DString(unsigned short keyword) const;
    platform::PlString Location3DString(unsigned short keyword) const;
    platform::PlString DimmerCurveString() const;
    platform::PlString description() const;
    void Dump(char const* caption) const;

    // The null placement that records are reset to.
    void ResetPlacement();

    uint16_t mDeviceType = 0;
    uint16_t mChannel = 0;
    int16_t mLegacyA = 0;
    int16_t mLegacyB = 0;
    int16_t mPreheat = 0;
    int16_t mLegacyC = 0;
    uint8_t mWheelConfig[4] = {};
    uint32_t mConflictBits = 0;
    float mLocation2D[2] = {};
    float mLocation3D[3] = {};
    float mCableVector[3] = {};
    float mDownVector[3] = {};
    int16_t mPlacementValue1 = 0;
    int16_t mPlacementValue2 = 0;
    uint8_t mIsDMX = 0;
    uint8_t mLegacyBytes[2] = {};
    uint16_t mIntensityAddress = 0;
    uint16_t mControlAddress = 0;
    uint16_t mAuxSlot = 0;
    int16_t mLegacyD = 0;
    bool mSwapPanTilt = false;
    bool mPanReversed = false;
    bool mTiltReversed = false;
    uint8_t mLegacyE = 0;
    uint16_t mLegacyTriple[3] = {};
    uint16_t mIntensityBus = 0;
    uint16_t mControlBus = 0;
    VStr255 mDimmerCurve;
    uint16_t mEditOrigin = 0;
    VDMXBits mIntensityFootprint;
    VDMXBits mControlFootprint;
};

// The null placement.
inline constexpr float kNullLum3DLocation[3] = {0, 0, 240};
inline constexpr float kNullLumCableVector[3] = {1, 0, 0};
inline constexpr float kNullLumDownVector[3] = {0, 0, -1};
