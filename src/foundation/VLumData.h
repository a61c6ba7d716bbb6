#pragma once

#include <cstdint>

// Codec of the 16-bit packed time of the show data. The two top bits give the
// class: 0x4000 hundredths of a second, 0x8000 whole seconds, 0xA000 a flagged
// time, 0xC000 and above a rate; below 0x4000 there is no time.
class VLumData {
public:
    static bool IsSpeed(uint16_t packed);
    static bool IsTime(uint16_t packed);
    static uint16_t PackTime(uint32_t hundredths, bool flag);
    static uint32_t UnpackTime(uint16_t packed, bool* flag = nullptr);
    static uint16_t NormalizeTime(uint16_t packed);
};
