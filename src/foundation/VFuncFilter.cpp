#include "foundation/VFuncFilter.h"

#include <bit>
#include <iostream>

namespace {

// The parameter keywords of the event language, by ID.
constexpr char const* kParamNames[VFuncFilter::kNumParams] = {
    "Intensity",
    "Pan",
    "Tilt",
    "Focus_3D",
    "Color_1",
    "Color_2",
    "Color_3",
    "Color_4",
    "Beam",
    "Edge",
    "Frost",
    "Zoom",
    "Shutter",
    "Gobo_Wheel",
    "Rotating_Gobo",
    "Effects_Wheel",
    "Prism",
    "Gobo_Index",
    "Framing",
    "Effects_Index",
    "Prism_Index",
    "Color_5",
    "Color_6",
    "Color_7",
    "Misc_1",
    "Misc_2",
    "Misc_3",
    "Speed_1",
    "Speed_2",
    "Speed_3",
    "Color_8",
    "Color_9",
    "Beam_2",
    "Edge_2",
    "Fixed_Gobo_2",
    "Roto_Gobo_2",
    "Roto_Gobo_2_Index",
    "Roto_Gobo_3",
    "Roto_Gobo_3_Index",
    "Framing_1",
    "Framing_2",
    "Framing_3",
    "Framing_4",
    "Framing_5",
    "Framing_6",
    "Framing_7",
    "Framing_8",
    "Framing_9",
    "Play_Mode",
    "Play_Speed",
    "In_Frame",
    "Out_Frame",
    "Z_Pos",
    "X_Index",
    "Y_Index",
    "Z_Index",
    "3d_X",
    "3d_Y",
    "3d_Z",
};

constexpr VFuncFilter kParamIDs = VFuncFilter().SetParams(1, VFuncFilter::kNumParams);

// The byte that holds index i (ID i + 1); only for i below 128.
int ByteOf(unsigned int index) {
    return 15 - static_cast<int>(index / 8);
}

} // namespace

unsigned short VFuncFilter::GetLastParamID() const {
    const VFuncFilter params = *this & kParamIDs;
    for (unsigned int id = kNumParams; id >= 1; --id) {
        if (params.HasParam(id)) return static_cast<unsigned short>(id);
    }
    return 0;
}

unsigned short VFuncFilter::FirstParamIndex(unsigned short count) const {
    for (unsigned int base = 0; base < count && base < 128; base += 8) {
        const unsigned char byte = mBytes[ByteOf(base)];
        if (byte)
            return static_cast<unsigned short>(base + static_cast<unsigned int>(std::countr_zero(byte)));
    }
    return kNumParams;
}

unsigned short VFuncFilter::NextParamIndex(unsigned short index, unsigned short count) const {
    const unsigned int next = index + 1u;
    if (next >= count || next >= 128) return kNumParams;
    const unsigned char rest = static_cast<unsigned char>(mBytes[ByteOf(next)] & (0xFFu << (next % 8)));
    if (rest)
        return static_cast<unsigned short>((next & ~7u) + static_cast<unsigned int>(std::countr_zero(rest)));
    for (unsigned int base = (next & ~7u) + 8; base < count && base < 128; base += 8) {
        const unsigned char byte = mBytes[ByteOf(base)];
        if (byte)
            return static_cast<unsigned short>(base + static_cast<unsigned int>(std::countr_zero(byte)));
    }
    return kNumParams;
}

void VFuncFilter::SetFromPresetHeader(unsigned char const* header, unsigned int length) {
    if (!header || length == 0 || length > 16) return;
    mBytes[0] = header[0] & 0xC0;
    if (length == 16)
        mBytes[0] = header[0];
    else
        mBytes[16 - length] = header[0] & 0x3F;
    for (unsigned int i = 1; i < length; ++i) mBytes[16 - length + i] = header[i];
}

unsigned char VFuncFilter::GetPresetHeaderByte(unsigned int position, bool flags) const {
    if (position < 1 || position > 16) return 0;
    unsigned char byte = mBytes[16 - position];
    if (flags) byte = static_cast<unsigned char>((byte & 0x3F) | (mBytes[0] & 0xC0));
    return byte;
}

void VFuncFilter::Dump(char const* title) const {
    std::cout << std::endl;
    if (title) std::cout << title << std::endl;
    for (unsigned int id = 1; id <= kNumParams; ++id) {
        if (HasParam(id)) std::cout << "Param: " << kParamNames[id - 1] << std::endl;
    }
    std::cout << std::endl;
}
