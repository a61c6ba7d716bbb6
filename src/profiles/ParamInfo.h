#pragma once

#include "foundation/VFuncFilter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One parameter of a device profile as the patch, the engine and the stored
// cue data see it. 28 bytes in native byte order; the stored big-endian form
// differs only in the 16-bit fields at offsets 2, 4, 6, 8, 10, 20, 22 and 24.
struct ParamInfo {
    uint8_t mParamID;         // 1 to 59
    int8_t mDmxChannelOffset; // 0-based coarse channel; -1 none
    uint16_t mEncoderMinVal;  // low limit
    uint16_t mEncoderMaxVal;  // high limit; 1024 or more: two bytes in streams
    uint16_t mHomeVal;
    uint16_t mDefaultOne;
    uint16_t mDefaultTwo;
    uint8_t mEncoderSensitivity;
    uint8_t mParamFlags;           // kParamFlag… below
    uint8_t mExtraCode;            // kExtraCode… below
    uint8_t mExtraValue;           // timing channel (0-based) or referenced parameter index
    int8_t mExtraDMXAddressOffset; // 0-based fine channel; -1: the one after the coarse
    uint8_t mReserved;
    uint8_t mMoreDataFlags; // kMoreData… below
    int8_t mDynamicDmxChannelOffset;
    uint16_t mDynamicEncoderMinVal;
    uint16_t mDynamicEncoderMaxVal;
    uint16_t mDynamicHomeVal;
    uint8_t mDynamicEncoderSensitivity;
    uint8_t mDynamicFlags;
};

static_assert(sizeof(ParamInfo) == 28);
static_assert(offsetof(ParamInfo, mEncoderMinVal) == 2);
static_assert(offsetof(ParamInfo, mDefaultTwo) == 10);
static_assert(offsetof(ParamInfo, mEncoderSensitivity) == 12);
static_assert(offsetof(ParamInfo, mExtraDMXAddressOffset) == 16);
static_assert(offsetof(ParamInfo, mMoreDataFlags) == 18);
static_assert(offsetof(ParamInfo, mDynamicEncoderMinVal) == 20);
static_assert(offsetof(ParamInfo, mDynamicHomeVal) == 24);
static_assert(offsetof(ParamInfo, mDynamicFlags) == 27);

// mParamFlags
inline constexpr uint8_t kParamFlagReverse = 0x01;
inline constexpr uint8_t kParamFlagWrap = 0x02;
inline constexpr uint8_t kParamFlagSnap = 0x04;
inline constexpr uint8_t kParamFlagTwoChannels = 0x08;
inline constexpr uint8_t kParamFlagInvertSensitivity = 0x10;
inline constexpr uint8_t kParamFlagInBeamPalette = 0x20;
inline constexpr uint8_t kParamFlagInColorPalette = 0x40;
inline constexpr uint8_t kParamFlagPriority = 0x80;

// mExtraCode
inline constexpr uint8_t kExtraCodeNone = 0;
inline constexpr uint8_t kExtraCodeTimingChannel = 1;
inline constexpr uint8_t kExtraCodeFilterReference = 2;

// mMoreDataFlags
inline constexpr uint8_t kMoreData16BitIntensity = 0x20;
inline constexpr uint8_t kMoreDataDoNotBreak = 0x40;
inline constexpr uint8_t kMoreDataDynamic = 0x80;

// The labels of one parameter: six zero-terminated texts of at most 7
// characters. An unused triple reads "--", "", "".
struct TypeLabelNames {
    static constexpr std::size_t kFieldSize = 8;
    char encoderName[kFieldSize];
    char defaultOne[kFieldSize];
    char defaultTwo[kFieldSize];
    char dynamicName[kFieldSize];
    char dynamicDefaultOne[kFieldSize];
    char dynamicDefaultTwo[kFieldSize];

    // "--", "", "", "--", "", "".
    void SetUnused();
    // Copies at most 7 bytes of text into a field and zero-fills the rest.
    static void SetField(char (&field)[kFieldSize], char const* text);
};

static_assert(sizeof(TypeLabelNames) == 48);

inline constexpr int kNumProfileParams = 59;

// One parameter value of a palette entry, with the value of the parameter's
// shifted (second) function when the flag says it is present.
struct SPaletteParamValue {
    uint8_t mParamID;
    uint16_t mValue;
    uint8_t mHasShiftValue;
    uint16_t mShiftValue;
};

static_assert(sizeof(SPaletteParamValue) == 8);

struct CPaletteItem {
    CPaletteItem() = default;
    // The other item's values under a new number.
    CPaletteItem(uint32_t number, const CPaletteItem& other) : mNumber(number), mValues(other.mValues) {}

    uint32_t mNumber = 0;
    std::vector<SPaletteParamValue> mValues;
};

struct SParamValuePair {
    uint8_t mParamID;
    uint16_t mValue;
};

// One colour of a legacy profile's colour-system table.
struct CZKCSDeviceColorItem {
    uint8_t mFlag = 0;
    std::vector<SParamValuePair> mValues;
};

// The 3D part of a profile.
struct Lu3DProfileHeader {
    uint16_t version = 0;
    uint32_t flags = 0; // 0x01 pan and 0x02 tilt belong to the beam palette
    struct {
        float x = 0, y = 0, z = 0;
    } beamOffset;
    float minBeamAngle = 0;
    float maxBeamAngle = 0;
    float maxBeamLength = 0;
    float maxZoomRatio = 0;
};

struct Lu3DInfo {
    Lu3DProfileHeader mProfileHeader;
};

// Positioning kinds (mFocusType).
enum : int32_t {
    kFocusTypeNone = 0,
    kFocusTypeMovingMirror = 1,
    kFocusTypeMovingHead = 2,
    kFocusTypeScroller = 3,
    kFocusTypeConventional = 4,
};

// Configuration flags (mConfigFlags).
inline constexpr uint32_t kConfigFlagsDefault = 0x200556;
inline constexpr uint32_t kConfigSeparateIntensity = 0x100080;
inline constexpr uint32_t kConfigPreheat = 0x200;
inline constexpr uint32_t kConfigSwapFocus = 0x20000;
inline constexpr uint32_t kConfigReversePan = 0x40000;
inline constexpr uint32_t kConfigReverseTilt = 0x80000;
inline constexpr uint32_t kConfigMovingHead = 0xE0000;
inline constexpr uint32_t kConfigConventional = 0x800000;
inline constexpr uint32_t kConfigSingleChannelScroller = 0xD00080;

// The luminaire information of a profile.
struct LumPInfo {
    uint8_t mDeviceType = 0;
    int32_t mFocusType = kFocusTypeNone;
    uint32_t mConfigFlags = 0;
    uint16_t mPanOrthoValue = 0;
    uint16_t mTiltOrthoValue = 0;
    uint16_t mPanTravel = 0;
    uint16_t mTiltTravel = 0;
    uint8_t mOpenShutterValue = 255;
    uint8_t mClosedShutterValue = 0;
    uint16_t mNumDMXAddresses = 0;
    int32_t mParamCount = 0;
    VFuncFilter mParamBits;
    VFuncFilter mTwoByteValueBits;
    int32_t mStatusParamFlagSize = 0;
    int32_t mPresetParamFlagSize = 0;
    int32_t mCueParamFlagSize = 0;
};

// The parameter record of version-3 luminaire sections: a ParamInfo without
// its two defaults. Bytes 8 to 23 are ParamInfo bytes 12 to 27.
struct ParamInfo_Vers3 {
    uint8_t mParamID;
    int8_t mDmxChannelOffset;
    uint16_t mEncoderMinVal;
    uint16_t mEncoderMaxVal;
    uint16_t mHomeVal;
    uint8_t mTail[16];
};

static_assert(sizeof(ParamInfo_Vers3) == 24);
