#pragma once

#include "foundation/VMsg.h"

// Payload converters of the core message IDs. Each reverses the bytes of the
// 16- and 32-bit fields of its ID in place; reversing is its own inverse, so
// one routine serves both directions. No converter reads or writes a byte
// outside the message's data length.

// Enters every core converter in the message record's table.
void SWAP_AddCoreSwappers();

void SWAP_No_Swap(ZKHeader* header, uint16_t nativeWordEnd);
void SWAP_Payload_1_Word(ZKHeader* header, uint16_t nativeWordEnd);
void SWAP_Payload_1_Long(ZKHeader* header, uint16_t nativeWordEnd);
void SWAP_Payload_2_Words(ZKHeader* header, uint16_t nativeWordEnd);
void SWAP_Payload_2_Longs(ZKHeader* header, uint16_t nativeWordEnd);

// The parameter-info records of device profiles (28 bytes; the older
// version-3 record is shorter), converted from the big-endian form of older
// profile data. The records are the device profiles' own types.
struct ParamInfo;
struct ParamInfo_Vers3;
void SWAP_ParamInfo(ParamInfo& info);
void SWAP_ParamInfo_FROM_BIG_ENDIAN_TO_NATIVE(ParamInfo& info);
void SWAP_ParamInfo_Vers3_FROM_BIG_ENDIAN_TO_NATIVE(ParamInfo_Vers3& info);
