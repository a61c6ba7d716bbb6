#pragma once

#include <cstddef>
#include <cstdint>

// The placement block of the legacy item record: 3D location, cable vector,
// down vector (inches) and the two further placement values; 40 bytes.
struct PatchInfo3D {
    float location[3];
    float cableVector[3];
    float downVector[3];
    int16_t value1;
    int16_t value2;
};
static_assert(sizeof(PatchInfo3D) == 40);

// The 262-byte item record of the legacy whole-patch blob, in the byte order
// of the console that wrote it, except the two footprint bitmaps: 16
// big-endian words each, slot n being bit (n - 1) mod 32 of word (n - 1) / 32.
// Packed to 2 bytes because that is the stored size; keep instances on the
// stack or in aligned storage and copy records in and out with memcpy.
#pragma pack(push, 2)
struct FileBasicPatchInfo {
    uint16_t deviceType;
    uint16_t channel;
    int16_t legacyA;
    int16_t legacyB;
    int16_t preheat;
    int16_t legacyC;
    uint8_t wheelConfig[4];
    uint32_t conflictBits;
    float location2D[2];
    PatchInfo3D info3D;
    // Written as a copy of the first block, never read.
    PatchInfo3D info3DCopy;
    uint8_t unused108;
    uint8_t isDMX;
    // In versions up to 4 the intensity and the control bus.
    uint8_t legacyBytes[2];
    uint16_t intensityAddress;
    uint16_t controlAddress;
    uint16_t auxSlot;
    int16_t legacyD;
    uint8_t swapPanTilt;
    uint8_t panReversed;
    uint8_t tiltReversed;
    uint8_t legacyE;
    uint8_t intensityFootprint[64];
    uint8_t controlFootprint[64];
    uint16_t legacyTriple[3];
    uint16_t intensityBus;
    uint16_t controlBus;
};
#pragma pack(pop)
static_assert(sizeof(FileBasicPatchInfo) == 262);
static_assert(offsetof(FileBasicPatchInfo, conflictBits) == 16 &&
              offsetof(FileBasicPatchInfo, info3D) == 28 && offsetof(FileBasicPatchInfo, info3DCopy) == 68 &&
              offsetof(FileBasicPatchInfo, unused108) == 108 &&
              offsetof(FileBasicPatchInfo, intensityAddress) == 112 &&
              offsetof(FileBasicPatchInfo, swapPanTilt) == 120 &&
              offsetof(FileBasicPatchInfo, intensityFootprint) == 124 &&
              offsetof(FileBasicPatchInfo, controlFootprint) == 188 &&
              offsetof(FileBasicPatchInfo, legacyTriple) == 252 &&
              offsetof(FileBasicPatchInfo, intensityBus) == 258);

// Reverse the byte order of every field but the bytes and the bitmaps, in place.
void SWAP_PatchInfo3D(PatchInfo3D* info);
void SWAP_FileBasicPatchInfo(FileBasicPatchInfo* info);
