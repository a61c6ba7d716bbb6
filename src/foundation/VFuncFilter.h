#pragma once

#include "foundation/VStr255.h"

// A 128-bit mask of parameter IDs, read as one big-endian number (byte 0 most
// significant): ID n is bit (n − 1) mod 8 of byte 15 − (n − 1) / 8. IDs 1 to 59
// are parameters; bits 127 and 128 are the flags a preset header carries, and
// 125 and 126 are kept apart from the default filter. Passed by value.
class VFuncFilter {
public:
    static constexpr int kNumBytes = 16;
    // The highest parameter ID; also the index the iteration returns for "none".
    static constexpr unsigned short kNumParams = 59;

    // IDs 1 to 59, the flag bits 125 to 128 and every bit of kFFAllParms.
    static const VFuncFilter kSaneBits;

    constexpr VFuncFilter() : mBytes{} {}

    // IDs outside 1 to 128 are ignored (and test as clear).
    constexpr VFuncFilter& SetParam(unsigned int id) {
        if (id >= 1 && id <= 128)
            mBytes[15 - (id - 1) / 8] |= static_cast<unsigned char>(1u << ((id - 1) % 8));
        return *this;
    }
    constexpr VFuncFilter& SetParams(unsigned int first, unsigned int last) {
        for (unsigned int id = first; id <= last && id <= 128; ++id) SetParam(id);
        return *this;
    }
    constexpr VFuncFilter& ClearParam(unsigned int id) {
        if (id >= 1 && id <= 128)
            mBytes[15 - (id - 1) / 8] &= static_cast<unsigned char>(~(1u << ((id - 1) % 8)));
        return *this;
    }
    constexpr bool HasParam(unsigned int id) const {
        return id >= 1 && id <= 128 && (mBytes[15 - (id - 1) / 8] & (1u << ((id - 1) % 8))) != 0;
    }
    constexpr void Clear() {
        for (auto& b : mBytes) b = 0;
    }
    constexpr bool IsEmpty() const {
        for (auto b : mBytes)
            if (b) return false;
        return true;
    }

    constexpr VFuncFilter& operator|=(VFuncFilter const& other) {
        for (int i = 0; i < kNumBytes; ++i) mBytes[i] |= other.mBytes[i];
        return *this;
    }
    constexpr VFuncFilter& operator&=(VFuncFilter const& other) {
        for (int i = 0; i < kNumBytes; ++i) mBytes[i] &= other.mBytes[i];
        return *this;
    }
    constexpr VFuncFilter operator|(VFuncFilter const& other) const { return VFuncFilter(*this) |= other; }
    constexpr VFuncFilter operator&(VFuncFilter const& other) const { return VFuncFilter(*this) &= other; }
    constexpr VFuncFilter operator~() const {
        VFuncFilter result;
        for (int i = 0; i < kNumBytes; ++i) result.mBytes[i] = static_cast<unsigned char>(~mBytes[i]);
        return result;
    }
    constexpr bool operator==(VFuncFilter const& other) const {
        for (int i = 0; i < kNumBytes; ++i)
            if (mBytes[i] != other.mBytes[i]) return false;
        return true;
    }
    constexpr bool operator!=(VFuncFilter const& other) const { return !(*this == other); }

    // The highest parameter ID (1 to 59) present; 0 when none is.
    unsigned short GetLastParamID() const;
    // The lowest set index (ID − 1) among the whole bytes that start below
    // count; kNumParams when none is found.
    unsigned short FirstParamIndex(unsigned short count) const;
    // The next set index above index, while below count; kNumParams when none.
    unsigned short NextParamIndex(unsigned short index, unsigned short count) const;

    // Preset-header form: a header of length 1 to 16 holds the lowest bytes of
    // the filter, most significant first, with the two flag bits in the top of
    // its first byte. GetPresetHeaderByte gives filter byte 16 − position (0
    // outside 1 to 16); with flags, its top two bits are those of byte 0.
    void SetFromPresetHeader(unsigned char const* header, unsigned int length);
    unsigned char GetPresetHeaderByte(unsigned int position, bool flags) const;

    // To standard output: the title and one "Param: <name>" line per set ID 1 to 59.
    void Dump(char const* title) const;

    unsigned char const* GetBytes() const { return mBytes; }
    unsigned char* GetBytes() { return mBytes; }

private:
    unsigned char mBytes[kNumBytes];
};

static_assert(sizeof(VFuncFilter) == 16);

// The parameter groups of the console and the filters made from them.
inline constexpr VFuncFilter kParamIntensityGroup = VFuncFilter().SetParam(1);
inline constexpr VFuncFilter kParamFocusGroup = VFuncFilter().SetParams(2, 3).SetParams(53, 56);
inline constexpr VFuncFilter kParamColorGroup = VFuncFilter().SetParams(5, 8).SetParams(22, 24).SetParam(31);
inline constexpr VFuncFilter kParamBeam1Group =
    VFuncFilter().SetParam(9).SetParams(12, 13).SetParam(19).SetParam(33).SetParams(40, 48);
inline constexpr VFuncFilter kParamBeam2Group =
    VFuncFilter().SetParams(10, 11).SetParam(17).SetParam(21).SetParam(34).SetParams(49, 52);
inline constexpr VFuncFilter kParamGoboGroup =
    VFuncFilter().SetParams(14, 16).SetParam(18).SetParam(20).SetParams(35, 39);
inline constexpr VFuncFilter kParamBeamPaletteGroup = kParamBeam1Group | kParamBeam2Group | kParamGoboGroup;
inline constexpr VFuncFilter kParamFramingGroup = VFuncFilter().SetParam(19).SetParams(40, 48);
inline constexpr VFuncFilter kParam3dGroup = VFuncFilter().SetParams(57, 59);
inline constexpr VFuncFilter kParamAllUsed = kParamIntensityGroup | kParamFocusGroup | kParamColorGroup |
                                             kParamBeam1Group | kParamBeam2Group | kParamGoboGroup;
inline constexpr VFuncFilter kDefaultFilter = VFuncFilter(~kParam3dGroup).ClearParam(126);
inline constexpr VFuncFilter kFullFilter = ~VFuncFilter();
inline constexpr VFuncFilter kFFSpecialParamMask = VFuncFilter().SetParams(25, 30);
inline constexpr VFuncFilter kFFMspeedMask = VFuncFilter().SetParams(28, 30);
inline constexpr VFuncFilter kFFMiscMask = VFuncFilter().SetParams(25, 27);
inline constexpr VFuncFilter kFFAllParms =
    VFuncFilter(kParamAllUsed).SetParam(4).SetParam(127).SetParam(128) | kFFSpecialParamMask;

inline constexpr VFuncFilter VFuncFilter::kSaneBits =
    (VFuncFilter().SetParams(1, 59) | kFFAllParms).SetParam(125).SetParam(126);

// The name of the media-profile folder, made by each unit that includes this header.
static const VStr255 MeAP_MediaProfileFileName("Media Profiles");
