#pragma once

#include "platform/foundation/PlData.h"
#include "platform/foundation/PlString.h"

#include <cstdint>
#include <vector>

class VChannelBits;
class VDMXBits;
class VFuncFilter;
class VStr255;
class VString;
struct ZKHeader;

// Type codes of the descriptor format.
enum VCDescType : uint16_t {
    kDescNull = 0,
    kDescList = 1,
    kDescSInt8 = 2,
    kDescPackedTime = 3,
    kDescString = 4,
    kDescSInt16 = 5,
    kDescSInt32 = 6,
    kDescFloat32 = 7,
    kDescFloat64 = 8,
    kDescCountedList = 9,
    kDesc2DecimalFixed = 10,
    kDescSInt8Vector = 11,
    kDescData = 12,
    kDescSInt16Vector = 13,
    kDescSInt32Vector = 14,
    kDescFloat32Vector = 15,
    kDescFloat64Vector = 16,
    kDescByte = 17,
    kDescUInt16 = 18,
    kDescUInt32 = 19,
    kDescByteVector = 20,
    kDescUInt16Vector = 21,
    kDescUInt32Vector = 22,
    kDescFunctionFilter = 23,
    kDescFourBytes = 24,
    kDescCompressedData = 25,
    kDescUTCDateTime = 26,
    kDescShortQuad = 27,
    kDescCueSpec = 28,
    kDescConstant = 29,
    kDesc3DecimalFixed = 30,
    kDescUInt64 = 31,
    kDescSInt64 = 32,
    kDescTypeCount = 33,
};

// Flags byte of a descriptor.
constexpr uint8_t kDescFlagLongKey = 0x80;
constexpr uint8_t kDescFlagData = 0x40;
constexpr uint8_t kDescFlagTiny = 0x20;
constexpr uint8_t kDescFlagLittleEndian = 0x10;
constexpr uint8_t kDescInlineKeyMask = 0x0F;
// Type byte: bit 7 selects a 16-bit length field.
constexpr uint8_t kDescTypeShortLength = 0x80;

// Descriptors larger than this are refused by the bounded walks.
constexpr uint32_t kMaxDescLength = 0x7FFFFFF;

// The optional magic in front of a descriptor stream.
constexpr uint8_t kDescStreamMagic[4] = {'Z', 'K', 'D', 'S'};

// Error bits of the checks; a result above 0xFFFF is fatal.
enum : uint32_t {
    kDescErrEmptyStream = 0x1,
    kDescErrKeyTooLarge = 0x2,
    kDescErrLeftoverBytes = 0x4,
    kDescErrBadType = 0x10000,
    kDescErrHeaderTooLarge = 0x20000,
    kDescErrBadVectorSize = 0x40000,
    kDescErrEmptyCursor = 0x80000,
    kDescErrDescTooLarge = 0x100000,
    kDescErrBeyondEnd = 0x200000,
    kDescErrException = 0x10000000,
};
constexpr uint32_t kDescFatalErrors = 0xFFFF;

class VCDesc;

struct VCDescInfo {
    uint16_t type = 0;
    uint16_t key = 0;
    uint32_t descLength = 0;
    uint32_t dataLength = 0;
    uint32_t vectorSize = 0;
    const uint8_t* dataPtr = nullptr;
    const uint8_t* next = nullptr;
};

// Read-only cursor over one descriptor of a stream; it never owns or copies
// the bytes. A cursor may carry the end of the bytes it was made over: then
// every cursor derived from it stays inside them, and a walk that would leave
// them, or land on a descriptor that does not fit, gives the null descriptor.
// Without an end the caller vouches for the bytes (after a sanity check).
class VCDesc {
public:
    VCDesc() = default;
    explicit VCDesc(const void* p, const void* end = nullptr)
        : mPtr(static_cast<const uint8_t*>(p)), mEnd(static_cast<const uint8_t*>(end)) {}

    // A cursor at the start of a stream, past a leading magic.
    static VCDesc CreateVCDesc(const void* stream);
    // The same over `length` bounded bytes; the null descriptor when the
    // first descriptor does not fit.
    static VCDesc CreateVCDesc(const void* stream, uint32_t length);

    static const VCDesc sNullDescriptor;

    const uint8_t* GetPtr() const { return mPtr; }
    const uint8_t* GetEnd() const { return mEnd; }
    bool IsNull() const;       // the shared null descriptor
    bool IsTerminator() const; // two zero bytes (the null descriptor too)
    bool operator==(const VCDesc& o) const { return mPtr == o.mPtr; }

    uint16_t GetKey() const;
    uint16_t GetType() const;
    uint32_t GetHeaderSize() const;
    uint32_t GetDataLength() const;
    uint32_t GetDescLength() const;
    const uint8_t* GetDataPtr() const;
    bool IsOtherEndian() const;
    uint16_t Int16ToNative(uint16_t v) const;
    uint32_t GetUncompressedLength() const;
    uint32_t VectorSize() const;
    VCDesc GetInfo(VCDescInfo& info) const;

    VCDesc NextDesc(uint16_t key = 0) const;
    VCDesc SafeNextDesc(uint16_t key, const void* end) const;
    uint32_t NextCount() const;

    VCDesc FirstItem(uint16_t* key = nullptr) const;
    VCDesc NthItem(uint32_t n, uint16_t* key = nullptr) const;
    uint32_t ListItemCount() const;
    uint32_t KeyIndex(uint16_t key) const;
    VCDesc KeyItem(uint16_t key) const;
    bool IsList() const;

    uint32_t GetData(void* dest, uint32_t capacity) const;
    uint32_t GetUncompressedData(void* dest, uint32_t capacity) const;
    // A malloc'd buffer of the uncompressed length that the caller frees;
    // null without data, for length 0, or when the data do not inflate to
    // exactly that length.
    void* GetUncompressedData() const;

    int32_t ToSInt32() const;
    int16_t ToSInt16() const;
    int64_t ToSInt64() const;
    uint32_t ToUInt32() const;
    uint64_t ToUInt64() const;
    uint16_t ToUInt16() const;
    uint8_t ToByte() const;
    float ToFloat() const;
    double ToDouble() const;
    uint32_t ToHundredthsTime(bool* flagged = nullptr) const;
    uint16_t ToPackedTime() const;
    uint16_t ToPackedSpeed() const;
    int32_t To2DecFixed() const;
    uint32_t ToCueSpec() const;
    bool ToBoolean() const;
    uint16_t ToConstant() const;
    uint64_t ToUTCDateTime() const;
    VFuncFilter ToFuncFilter() const;
    char* ToCString(char* buffer, uint16_t size) const;
    unsigned char* ToPString(unsigned char* buffer, uint16_t maximum) const;
    VStr255 ToVString() const;
    void ToVString(VString& out) const;
    // The string's text as a platform string read as ASCII (nil when it is
    // not ASCII); the empty string for other types.
    platform::PlString ToCFString() const;
    // The (inflated) data bytes as a platform data object; empty without data.
    platform::PlData ToData() const;
    // The same bytes as a block of memory of their own.
    std::vector<uint8_t> ToHandle() const;
    void ToByteQuad(uint8_t out[4]) const;
    float ToFloat(uint32_t index) const;
    bool IsNumericVector() const;
    bool IsFloatingPoint() const;
    bool IsIntegral() const;
    VCDesc ToSInt32Range(int32_t& start, int32_t& end) const;
    int ToChannelBits(VChannelBits& bits) const;
    int ToDMXBits(VDMXBits& bits) const;

    uint32_t SanityCheck(uint32_t bytesLeft, uint32_t maxKey, bool dump, uint32_t indent) const;
    static uint32_t SanityCheck(const void* stream, uint32_t length, uint32_t maxKey, bool dump);
    void Dump(uint16_t indent) const;
    static void DumpIndent(uint16_t indent);

    // The read-only layout of older device-model data: 5-bit inline key, no
    // byte-order flag, big-endian throughout.
    uint16_t V6GetKey() const;
    uint32_t V6GetHeaderSize() const;
    uint32_t V6GetDataLength() const;
    uint32_t V6GetDescLength() const;
    uint32_t V6VectorSize() const;
    VCDesc V6SafeNextDesc(const void* end) const;
    // Fills the information and moves to the next descriptor, or to the null
    // descriptor at the terminator.
    void V6GetInfo(VCDescInfo& info);
    uint32_t V6SanityCheck(uint32_t bytesLeft, uint32_t maxKey, bool dump, uint32_t indent) const;
    static uint32_t V6SanityCheck(const void* stream, uint32_t length, uint32_t maxKey, bool dump);

    // Event messages: the upgrade of older encodings and the class that
    // routes an event. Both take the message header.
    static bool ConvertFromVDesc(ZKHeader* eventMsg);
    static uint16_t RoutingKeyword(const ZKHeader* msg, bool plain);

    static uint32_t FixedSize(uint16_t type);   // 0 for variable-length and invalid codes
    static uint32_t ElementSize(uint16_t type); // 0 where a type has no vector size
    static bool IsVariableLength(uint16_t type);

private:
    uint16_t Read16(const uint8_t* p) const;
    uint32_t Read32(const uint8_t* p) const;
    uint64_t Read64(const uint8_t* p) const;
    float ReadFloat() const;
    double ReadDouble() const;
    bool HasFullData() const;
    // The cursor at p with this cursor's (or the given) end; the null
    // descriptor when a bounded descriptor at p does not fit.
    VCDesc At(const uint8_t* p) const;
    VCDesc Bounded(const uint8_t* p, const uint8_t* end) const;
    // The descriptor behind this one, within the end.
    VCDesc Advance() const;
    bool FitsIn(const uint8_t* end) const;
    VCDesc AsV6() const;
    const uint8_t* ItemsStart() const;
    const uint8_t* DataEnd() const;
    uint64_t DescLength64() const;
    uint32_t CheckDesc(uint32_t bytesLeft, uint32_t maxKey, bool dump, uint32_t indent, uint32_t depth) const;
    static uint32_t CheckStream(const void* stream, uint32_t length, uint32_t maxKey, bool dump, bool v6);

    const uint8_t* mPtr = nullptr;
    const uint8_t* mEnd = nullptr;
    // Read in the older layout.
    bool mV6 = false;
};
