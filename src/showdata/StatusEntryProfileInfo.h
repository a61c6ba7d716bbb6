#pragma once

#include "foundation/VFuncFilter.h"

#include <cstddef>
#include <cstdint>

// The layout of one device's status entry as its profile gives it: which
// parameters the device has, how many bytes the flag headers of its status,
// cue and preset streams take, which values and palette references take two
// bytes, and per parameter the parameters it depends on. 1038 bytes, packed
// to 2-byte alignment as the status entry holds it.
#pragma pack(push, 2)
struct StatusEntryProfileInfo {
    static constexpr int kNumParams = 59;

    uint8_t deviceType;
    uint8_t slotCount; // highest used parameter index + 1
    VFuncFilter usedParams;
    uint32_t bitmapBytes;
    uint32_t cueHeaderLength;
    uint32_t presetHeaderLength;
    VFuncFilter twoChannelParams;
    VFuncFilter twoByteValues;
    VFuncFilter twoByteValuesPreset;
    VFuncFilter twoBytePalettes;
    VFuncFilter paramRecords[kNumParams]; // per parameter index: its dependencies
};
#pragma pack(pop)

static_assert(sizeof(StatusEntryProfileInfo) == 1038);
static_assert(offsetof(StatusEntryProfileInfo, bitmapBytes) == 18);
static_assert(offsetof(StatusEntryProfileInfo, paramRecords) == 94);
