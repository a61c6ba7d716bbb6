#include "foundation/VLumData.h"

namespace {
constexpr uint32_t kMaxPackedHundredths = 819100; // 8191 whole seconds
}

bool VLumData::IsSpeed(uint16_t packed) {
    return packed >= 0xC000;
}

bool VLumData::IsTime(uint16_t packed) {
    uint16_t cls = packed & 0xC000;
    return cls == 0x4000 || cls == 0x8000;
}

uint16_t VLumData::PackTime(uint32_t hundredths, bool flag) {
    if (hundredths > kMaxPackedHundredths) return 0x9FFF;
    if (flag && hundredths <= 0x1FFF) return static_cast<uint16_t>(0xA000 | hundredths);
    if (hundredths <= 0x3FFF && hundredths % 100 != 0) return static_cast<uint16_t>(0x4000 | hundredths);
    return static_cast<uint16_t>(0x8000 | (hundredths / 100));
}

uint32_t VLumData::UnpackTime(uint16_t packed, bool* flag) {
    if (flag) *flag = false;
    if ((packed & 0xC000) == 0x4000) return packed & 0x3FFF;
    // Bits 15 and 13 together also catch the rates 0xE000 and up; the show
    // data has always read those as flagged.
    if ((packed & 0xA000) == 0xA000) {
        if (flag) *flag = true;
        return 0;
    }
    if ((packed & 0xC000) == 0x8000) return static_cast<uint32_t>(packed & 0x3FFF) * 100;
    return 0;
}

uint16_t VLumData::NormalizeTime(uint16_t packed) {
    if (packed < 0x4000) return 0;
    if (packed < 0x8000) {
        uint16_t v = packed & 0x3FFF;
        return v % 100 != 0 ? packed : static_cast<uint16_t>(0x8000 | (v / 100));
    }
    if (packed < 0xA000) return packed;
    if (packed < 0xC000) return 0xA000;
    return packed;
}
