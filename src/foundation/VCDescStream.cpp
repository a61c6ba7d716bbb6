#include "foundation/VCDescStream.h"

#include "foundation/VChannelBits.h"
#include "foundation/VDMXBits.h"
#include "foundation/VFuncFilter.h"
#include "foundation/VOBufferStream.h"

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr uint16_t kBoardCueKey = 149;

void PutLE(uint8_t* at, uint64_t value, unsigned size) {
    for (unsigned i = 0; i < size; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

VCDescStream::VCDescStream(uint32_t initialSize, bool countedListMode)
    : mStream(new VOBufferStream(initialSize)), mCountedListMode(countedListMode), mOwnsStream(true) {}

VCDescStream::VCDescStream(VOBufferStream* stream, bool countedListMode)
    : mStream(stream), mCountedListMode(countedListMode), mOwnsStream(false) {}

VCDescStream::~VCDescStream() {
    if (mOwnsStream) delete mStream;
}

void VCDescStream::DescDone(uint32_t) {}

uint32_t VCDescStream::Position() const {
    return mStream ? mStream->GetPosition() : 0;
}

void VCDescStream::Put(const void* bytes, uint32_t count) {
    if (mStream) mStream->Write(bytes, count);
}

// Positioned values are written as bytes, so the stream's own byte order can
// never turn a length big-endian.
void VCDescStream::PutAt(const void* bytes, uint32_t count, uint32_t at) {
    if (mStream) mStream->WriteAtPosition(bytes, count, at);
}

uint16_t VCDescStream::TypeHeader(uint16_t key, uint16_t type, uint32_t length) {
    bool longKey = key > 15 || (mCountedListMode && key != 0);
    uint8_t flags = longKey ? (kDescFlagLongKey | kDescFlagLittleEndian)
                            : static_cast<uint8_t>(key | kDescFlagLittleEndian);
    uint8_t typeByte = static_cast<uint8_t>(type);
    if (type != kDescNull) {
        if (length > 0xFFFF || (mCountedListMode && key != 0)) {
            flags |= kDescFlagData;
        } else if (length != 0) {
            flags |= kDescFlagData;
            typeByte |= kDescTypeShortLength;
        }
    }
    uint8_t header[8];
    uint32_t n = 0;
    header[n++] = flags;
    header[n++] = typeByte;
    ++mItemCount[mLevel];
    if (flags & kDescFlagLongKey) {
        PutLE(header + n, key, 2);
        n += 2;
    }
    if (VCDesc::IsVariableLength(type) && length != 0) {
        unsigned size = (typeByte & kDescTypeShortLength) ? 2 : 4;
        PutLE(header + n, length, size);
        n += size;
    }
    Put(header, n);
    return static_cast<uint16_t>(flags | (typeByte << 8));
}

void VCDescStream::Fixed(uint16_t key, uint16_t type, const void* value, uint32_t size) {
    TypeHeader(key, type, size);
    Put(value, size);
    DescDone(mLevel);
}

// ---------------------------------------------------------------------------
// Lists

bool VCDescStream::OpenList(uint16_t key) {
    if (mLevel >= kMaxLevels) return false;
    ++mItemCount[mLevel];
    ++mLevel;
    mStart[mLevel] = Position();
    uint16_t type = mCountedListMode ? kDescCountedList : kDescList;
    // A 32-bit length placeholder; a short list is shrunk when it closes.
    mHeader[mLevel] = TypeHeader(key, type, 0xFFFFFFFF);
    mItemCount[mLevel] = 0;
    mLastHeaderEnd = Position();
    if (mCountedListMode) {
        uint8_t zero[4] = {};
        Put(zero, 4);
    }
    return true;
}

void VCDescStream::CloseList(bool removeIfEmpty) {
    if (mLevel == 0) return;
    uint32_t start = mStart[mLevel];
    if (removeIfEmpty && Position() == mLastHeaderEnd) {
        if (mStream) mStream->SetPosition(start);
        --mLevel;
        if (mItemCount[mLevel]) --mItemCount[mLevel];
        return;
    }
    uint8_t terminator[2] = {0, 0};
    Put(terminator, 2);
    uint8_t flags = static_cast<uint8_t>(mHeader[mLevel] & 0xFF);
    uint32_t lengthField = start + 2 + ((flags & kDescFlagLongKey) ? 2 : 0);
    if (mCountedListMode) {
        uint8_t count[4];
        PutLE(count, mItemCount[mLevel], 4);
        PutAt(count, 4, lengthField + 4);
    }
    uint32_t dataLength = Position() - lengthField - 4;
    if (dataLength & 1) {
        uint8_t pad = 0;
        Put(&pad, 1);
        ++dataLength;
    }
    if (dataLength > 0xFFFF || mCountedListMode) {
        uint8_t length[4];
        PutLE(length, dataLength, 4);
        PutAt(length, 4, lengthField);
    } else {
        if (mStream) mStream->DeleteAtPosition(2, lengthField);
        uint8_t length[2];
        PutLE(length, dataLength, 2);
        PutAt(length, 2, lengthField);
        uint8_t header[2] = {static_cast<uint8_t>(flags | kDescFlagLittleEndian),
                             static_cast<uint8_t>((mHeader[mLevel] >> 8) | kDescTypeShortLength)};
        PutAt(header, 2, start);
    }
    --mLevel;
    DescDone(mLevel);
}

bool VCDescStream::OpenRangeList(uint16_t key) {
    if (!OpenList(key)) return false;
    mRangeOpen = false;
    return true;
}

void VCDescStream::WriteRange(bool unsignedWriter) {
    int64_t count = mRangeEnd - mRangeStart + 1;
    if (unsignedWriter) {
        WriteUInt(1, static_cast<uint64_t>(mRangeStart), false);
        if (mRangeEnd != mRangeStart) WriteUInt(2, static_cast<uint64_t>(count), false);
    } else {
        WriteSInt(1, mRangeStart, false);
        if (mRangeEnd != mRangeStart) WriteSInt(2, count, false);
    }
}

void VCDescStream::AddRangeValue(int32_t value) {
    if (!mRangeOpen) {
        mRangeOpen = true;
        mRangeStart = mRangeEnd = value;
        return;
    }
    if ((value == mRangeEnd + 1 && mRangeEnd >= mRangeStart) ||
        (value == mRangeEnd - 1 && mRangeEnd <= mRangeStart)) {
        mRangeEnd = value;
        return;
    }
    WriteRange(false);
    mRangeStart = mRangeEnd = value;
}

void VCDescStream::CloseRangeList(bool removeIfEmpty) {
    if (mRangeOpen) WriteRange(true);
    CloseList(removeIfEmpty);
}

namespace {

template <class Bits>
bool WriteBits(VCDescStream& s, uint16_t key, const Bits& bits, bool removeIfEmpty) {
    if (!s.OpenRangeList(key)) return false;
    for (int i = bits.FirstBit(); i >= 0; i = bits.NextBit(i)) s.AddRangeValue(i + 1);
    s.CloseRangeList(removeIfEmpty);
    return true;
}

} // namespace

bool VCDescStream::WriteChannelBits(uint16_t key, const VChannelBits& bits, bool removeIfEmpty) {
    return WriteBits(*this, key, bits, removeIfEmpty);
}

bool VCDescStream::WriteDMXBits(uint16_t key, const VDMXBits& bits, bool removeIfEmpty) {
    return WriteBits(*this, key, bits, removeIfEmpty);
}

// ---------------------------------------------------------------------------
// Scalars

void VCDescStream::WriteKeyword(uint16_t key) {
    if (key == 0) return;
    TypeHeader(key, kDescNull, 0);
    DescDone(mLevel);
}

void VCDescStream::WriteByte(uint16_t key, uint8_t value) {
    if (mCountedListMode) {
        WriteUInt16(key, value);
        return;
    }
    uint8_t bytes[4];
    uint32_t n = 0;
    bool longKey = key > 15;
    bytes[n++] = longKey ? 0xB0 : static_cast<uint8_t>(0x30 | key);
    bytes[n++] = value;
    ++mItemCount[mLevel];
    if (longKey) {
        PutLE(bytes + n, key, 2);
        n += 2;
    }
    Put(bytes, n);
    DescDone(mLevel);
}

void VCDescStream::WriteBoolean(uint16_t key, bool value, bool skipIfFalse) {
    if (!value && skipIfFalse) return;
    WriteByte(key, value ? 1 : 0);
}

void VCDescStream::WriteUInt16(uint16_t key, uint16_t value) {
    uint8_t b[2];
    PutLE(b, value, 2);
    Fixed(key, kDescUInt16, b, 2);
}

void VCDescStream::WriteUInt32(uint16_t key, uint32_t value) {
    uint8_t b[4];
    PutLE(b, value, 4);
    Fixed(key, kDescUInt32, b, 4);
}

void VCDescStream::WriteUInt64(uint16_t key, uint64_t value) {
    uint8_t b[8];
    PutLE(b, value, 8);
    Fixed(key, kDescUInt64, b, 8);
}

void VCDescStream::WriteSInt16(uint16_t key, int16_t value) {
    uint8_t b[2];
    PutLE(b, static_cast<uint16_t>(value), 2);
    Fixed(key, kDescSInt16, b, 2);
}

void VCDescStream::WriteSInt32(uint16_t key, int32_t value) {
    uint8_t b[4];
    PutLE(b, static_cast<uint32_t>(value), 4);
    Fixed(key, kDescSInt32, b, 4);
}

void VCDescStream::WriteSInt64(uint16_t key, int64_t value) {
    uint8_t b[8];
    PutLE(b, static_cast<uint64_t>(value), 8);
    Fixed(key, kDescSInt64, b, 8);
}

void VCDescStream::WriteUInt(uint16_t key, uint64_t value, bool skipIfZero) {
    if (value == 0 && skipIfZero) return;
    if (value < 0x100) {
        WriteByte(key, static_cast<uint8_t>(value));
    } else if (value < 0x10000) {
        WriteUInt16(key, static_cast<uint16_t>(value));
    } else if (value <= 0xFFFFFFFF) {
        WriteUInt32(key, static_cast<uint32_t>(value));
    } else {
        WriteUInt64(key, value);
    }
}

void VCDescStream::WriteSInt(uint16_t key, int64_t value, bool skipIfZero) {
    if (value == 0 && skipIfZero) return;
    if (value >= 0 && value <= 127) {
        WriteByte(key, static_cast<uint8_t>(value));
    } else if (value >= -32768 && value <= 32767) {
        WriteSInt16(key, static_cast<int16_t>(value));
    } else if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
        WriteSInt32(key, static_cast<int32_t>(value));
    } else {
        WriteSInt64(key, value);
    }
}

void VCDescStream::WriteFloat32(uint16_t key, float value, bool skipIfZero) {
    if (value == 0.0f && skipIfZero) return;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    uint8_t b[4];
    PutLE(b, bits, 4);
    Fixed(key, kDescFloat32, b, 4);
}

void VCDescStream::WriteFloat64(uint16_t key, double value, bool skipIfZero) {
    if (value == 0.0 && skipIfZero) return;
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    uint8_t b[8];
    PutLE(b, bits, 8);
    Fixed(key, kDescFloat64, b, 8);
}

void VCDescStream::WriteFloat(uint16_t key, double value, bool skipIfZero) {
    if (value >= -2147483648.0 && value <= 2147483647.0 && value == std::trunc(value)) {
        WriteSInt(key, static_cast<int32_t>(value), skipIfZero);
    } else if (static_cast<double>(static_cast<float>(value)) == value || std::isinf(value)) {
        WriteFloat32(key, static_cast<float>(value), skipIfZero);
    } else {
        WriteFloat64(key, value, skipIfZero);
    }
}

void VCDescStream::Write2DecFixed(uint16_t key, uint32_t hundredths) {
    uint8_t b[4];
    PutLE(b, hundredths, 4);
    Fixed(key, kDesc2DecimalFixed, b, 4);
}

void VCDescStream::Write3DecFixed(uint16_t key, uint32_t thousandths) {
    uint8_t b[4];
    PutLE(b, thousandths, 4);
    Fixed(key, kDesc3DecimalFixed, b, 4);
}

void VCDescStream::WritePackedTime(uint16_t key, uint16_t packedTime) {
    uint8_t b[2];
    PutLE(b, packedTime, 2);
    Fixed(key, kDescPackedTime, b, 2);
}

void VCDescStream::WriteConstant(uint16_t key, uint16_t keyword) {
    uint8_t b[2];
    PutLE(b, keyword, 2);
    Fixed(key, kDescConstant, b, 2);
}

void VCDescStream::WriteUTCDateTime(uint16_t key, const UTCDateTime& value) {
    uint8_t b[8];
    PutLE(b, value.highSeconds, 2);
    PutLE(b + 2, value.lowSeconds, 4);
    PutLE(b + 6, value.fraction, 2);
    Fixed(key, kDescUTCDateTime, b, 8);
}

void VCDescStream::WriteFuncFilter(uint16_t key, const VFuncFilter& filter) {
    static_assert(sizeof(VFuncFilter) == 16, "a parameter mask is stored as its 16 bytes");
    Fixed(key, kDescFunctionFilter, &filter, 16);
}

void VCDescStream::WriteCueSpec(uint16_t key, uint32_t value) {
    uint8_t b[4];
    PutLE(b, value, 4);
    Fixed(key, key == kBoardCueKey ? kDesc2DecimalFixed : kDescCueSpec, b, 4);
}

namespace {

// The cue as whole hundredths, rounded up by a tenth of a hundredth against
// binary fractions, in single precision like the stored cue numbers.
uint32_t CueHundredths(float cue) {
    float h = cue * 100.0f + 0.1f;
    if (!(h >= 0.0f)) return 0;
    if (h >= 4294967296.0f) return 0xFFFFFFFF;
    return static_cast<uint32_t>(h);
}

} // namespace

void VCDescStream::WriteCueNumber(uint16_t key, uint16_t cueList, float cue) {
    uint32_t value = (static_cast<uint32_t>(cueList) << 20) | CueHundredths(cue);
    uint8_t b[4];
    PutLE(b, value, 4);
    Fixed(key, kDescCueSpec, b, 4);
}

void VCDescStream::WriteCueNumber(uint16_t key, float cue) {
    WriteCueSpec(key, CueHundredths(cue));
}

// ---------------------------------------------------------------------------
// Strings and data

void VCDescStream::WriteDesc(uint16_t key, uint16_t type, const void* data, uint32_t length) {
    TypeHeader(key, type, length);
    if (length && data) Put(data, length);
    if (length & 1) {
        uint8_t pad = 0;
        Put(&pad, 1);
    }
    DescDone(mLevel);
}

void VCDescStream::WriteCString(uint16_t key, const char* text, bool skipIfEmpty) {
    size_t n = text ? std::strlen(text) : 0;
    if (n == 0) {
        if (skipIfEmpty) return;
        if (key != 0) {
            WriteKeyword(key);
        } else {
            WriteDesc(0, kDescString, nullptr, 0);
        }
        return;
    }
    if (n > 0xFFFFFFFFu) return;
    WriteDesc(key, kDescString, text, static_cast<uint32_t>(n));
}

void VCDescStream::WritePString(uint16_t key, const unsigned char* pascal, bool skipIfEmpty) {
    uint8_t n = pascal ? pascal[0] : 0;
    if (n == 0) {
        WriteCString(key, nullptr, skipIfEmpty);
        return;
    }
    WriteDesc(key, kDescString, pascal + 1, n);
}

void VCDescStream::WriteCFString(uint16_t key, const platform::PlString& text, bool skipIfEmpty) {
    if (text.isNil()) {
        WriteCString(key, nullptr, skipIfEmpty);
        return;
    }
    platform::PlData ascii = text.dataUsingEncoding(platform::PlStringEncoding::ASCII);
    if (ascii.isNil()) return;
    std::string bytes(reinterpret_cast<const char*>(ascii.bytes()), ascii.length());
    // A zero inside the text would end it early; such a string is not text.
    if (bytes.find('\0') != std::string::npos) return;
    WriteCString(key, bytes.c_str(), skipIfEmpty);
}

void VCDescStream::WriteDesc(const VCDesc& desc) {
    if (desc.IsTerminator()) return;
    uint32_t length = desc.GetDescLength();
    // The last descriptor of bounded bytes may lack its pad byte.
    uint32_t available = length;
    if (desc.GetEnd() && static_cast<uint64_t>(desc.GetEnd() - desc.GetPtr()) < length)
        available = static_cast<uint32_t>(desc.GetEnd() - desc.GetPtr());
    Put(desc.GetPtr(), available);
    if (available < length) {
        uint8_t pad = 0;
        Put(&pad, 1);
    }
    DescDone(mLevel);
}

void VCDescStream::WriteCompressedData(uint16_t key, const void* data, uint32_t size) {
    if (size == 0 || !data) return;
    uint8_t* buffer = static_cast<uint8_t*>(malloc(static_cast<size_t>(size) + 4));
    if (!buffer) {
        WriteDesc(key, kDescData, data, size);
        return;
    }
    uLongf produced = size;
    if (compress(buffer + 4, &produced, static_cast<const Bytef*>(data), size) != Z_OK || produced > size) {
        free(buffer);
        WriteDesc(key, kDescData, data, size);
        return;
    }
    PutLE(buffer, size, 4);
    WriteDesc(key, kDescCompressedData, buffer, static_cast<uint32_t>(produced) + 4);
    free(buffer);
}

void VCDescStream::WriteCFData(uint16_t key, const platform::PlData& data) {
    WriteCompressedData(key, data.bytes(), static_cast<uint32_t>(data.length()));
}
