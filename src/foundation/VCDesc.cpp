#include "foundation/VCDesc.h"

#include "foundation/VChannelBits.h"
#include "foundation/VDMXBits.h"
#include "foundation/VFuncFilter.h"
#include "foundation/VLog.h"
#include "foundation/VLumData.h"
#include "foundation/VMsg.h"
#include "foundation/VStr255.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Two zero bytes (and some more, so that any header read stays inside).
alignas(8) const uint8_t kNullBytes[8] = {};

// The deepest nesting of lists the checks follow; the writer opens at most 32.
constexpr uint32_t kMaxCheckDepth = 64;

// zlib's deflate never shrinks data by more than this factor; a declared
// uncompressed length beyond it cannot be what the stream holds.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Sizes of the fixed-size types, 0 for the variable-length ones.
constexpr uint8_t kFixedSize[kDescTypeCount] = {
    0, 0, 2, 2, 0, 2, 4, 4, 8, 0, 4, 0, 0, 0, 0, 0, 0, 2, 2, 4, 0, 0, 0, 16, 4, 0, 8, 8, 4, 2, 4, 8, 8,
};
// Element sizes that give a descriptor its vector size.
constexpr uint8_t kElementSize[kDescTypeCount] = {
    0, 0, 1, 2, 0, 2, 4, 4, 8, 0, 4, 1, 0, 2, 4, 4, 8, 1, 2, 4, 1, 2, 4, 16, 4, 0, 8, 8, 4, 2, 4, 8, 8,
};

const char* const kDumpLabels[kDescTypeCount] = {
    "Null",
    "",
    "SInt8: ",
    "PackedTime: ",
    "String: ",
    "SInt16: ",
    "SInt32: ",
    "Float32: ",
    "Float64: ",
    "",
    "2DecimalFixed: ",
    "SInt8Vector",
    "Data.  Length: ",
    "SInt16 Vector",
    "SInt32 Vector",
    "Float32 Vector",
    "Float64 Vector",
    "Byte: ",
    "UInt16: ",
    "UInt32: ",
    "Byte Vector",
    "UInt16 Vector",
    "UInt32 Vector",
    "FunctionFilter",
    "FunctionFilter",
    "Data.  Length: ",
    "UTCDateTime",
    "ShortQuad",
    "CueSpec: ",
    "Constant: ",
    "3DecimalFixed: ",
    "UInt64: ",
    "SInt64: ",
};

// Float to integer conversions that toward zero, with out-of-range values and
// NaN pinned instead of undefined.
int32_t TruncToS32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int64_t TruncToS64(double v) {
    if (!(v == v)) return 0;
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// Whole seconds, then hundredths.
int64_t TruncHundredths(double v) {
    return TruncToS64(std::trunc(v) * 100.0);
}

// Byte by byte, so that an unbounded look at a short stream stops at the
// first byte that differs.
bool HasMagic(const uint8_t* p, const uint8_t* end) {
    if (end && (end - p) < 4) return false;
    for (int i = 0; i < 4; ++i)
        if (p[i] != kDescStreamMagic[i]) return false;
    return true;
}

void LogBadStream() {
    VLog::Log(134, "Ignoring data with invalid descriptor stream length.");
}

void PrintIndent(uint32_t indent) {
    for (uint32_t i = 0; i < indent; ++i) fputs("   ", stdout);
}

} // namespace

const VCDesc VCDesc::sNullDescriptor{kNullBytes};

// ---------------------------------------------------------------------------
// Layout

uint32_t VCDesc::FixedSize(uint16_t type) {
    return type < kDescTypeCount ? kFixedSize[type] : 0;
}

uint32_t VCDesc::ElementSize(uint16_t type) {
    return type < kDescTypeCount ? kElementSize[type] : 0;
}

bool VCDesc::IsVariableLength(uint16_t type) {
    return type != kDescNull && FixedSize(type) == 0;
}

bool VCDesc::IsNull() const {
    return mPtr == kNullBytes || mPtr == nullptr;
}

bool VCDesc::IsTerminator() const {
    const uint8_t* p = mPtr ? mPtr : kNullBytes;
    return p[0] == 0 && p[1] == 0;
}

uint16_t VCDesc::Read16(const uint8_t* p) const {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return IsOtherEndian() ? __builtin_bswap16(v) : v;
}

uint32_t VCDesc::Read32(const uint8_t* p) const {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return IsOtherEndian() ? __builtin_bswap32(v) : v;
}

uint64_t VCDesc::Read64(const uint8_t* p) const {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return IsOtherEndian() ? __builtin_bswap64(v) : v;
}

bool VCDesc::IsOtherEndian() const {
    const uint8_t* p = mPtr ? mPtr : kNullBytes;
    return mV6 || !(p[0] & kDescFlagLittleEndian);
}

uint16_t VCDesc::Int16ToNative(uint16_t v) const {
    return IsOtherEndian() ? __builtin_bswap16(v) : v;
}

uint16_t VCDesc::GetKey() const {
    const uint8_t* p = mPtr ? mPtr : kNullBytes;
    if (p[0] & kDescFlagLongKey) return Read16(p + 2);
    return p[0] & (mV6 ? 0x1F : kDescInlineKeyMask);
}

uint16_t VCDesc::GetType() const {
    const uint8_t* p = mPtr ? mPtr : kNullBytes;
    if (p[0] & kDescFlagTiny) return kDescByte;
    return p[1] & 0x7F;
}

uint32_t VCDesc::GetHeaderSize() const {
    const uint8_t* p = mPtr ? mPtr : kNullBytes;
    uint32_t size = (p[0] & kDescFlagLongKey) ? 4 : 2;
    if (p[0] & kDescFlagTiny) return size;
    // A variable-length value written without its data flag (an empty
    // keyless string) carries no length field either.
    if (!IsVariableLength(GetType()) || !(p[0] & kDescFlagData)) return size;
    return size + ((p[1] & kDescTypeShortLength) ? 2 : 4);
}

uint32_t VCDesc::GetDataLength() const {
    const uint8_t* p = mPtr ? mPtr : kNullBytes;
    if (p[0] & kDescFlagTiny) return 1;
    if (!(p[0] & kDescFlagData)) return 0;
    uint16_t type = GetType();
    if (type == kDescNull) return 0;
    if (!IsVariableLength(type)) return FixedSize(type);
    const uint8_t* field = p + ((p[0] & kDescFlagLongKey) ? 4 : 2);
    return (p[1] & kDescTypeShortLength) ? Read16(field) : Read32(field);
}

uint64_t VCDesc::DescLength64() const {
    const uint8_t* p = mPtr ? mPtr : kNullBytes;
    if (p[0] & kDescFlagTiny) return GetHeaderSize();
    uint64_t n = static_cast<uint64_t>(GetHeaderSize()) + GetDataLength();
    return (n + 1) & ~uint64_t{1};
}

uint32_t VCDesc::GetDescLength() const {
    uint64_t n = DescLength64();
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

const uint8_t* VCDesc::GetDataPtr() const {
    const uint8_t* p = mPtr ? mPtr : kNullBytes;
    if (p[0] & kDescFlagTiny) return p + 1;
    if (GetDataLength() == 0) return nullptr;
    return p + GetHeaderSize();
}

const uint8_t* VCDesc::DataEnd() const {
    const uint8_t* d = GetDataPtr();
    return d ? d + GetDataLength() : nullptr;
}

uint32_t VCDesc::GetUncompressedLength() const {
    if (GetType() == kDescCompressedData && GetDataLength() >= 4) return Read32(GetDataPtr());
    return GetDataLength();
}

uint32_t VCDesc::VectorSize() const {
    uint32_t element = ElementSize(GetType());
    return element ? GetDataLength() / element : 0;
}

VCDesc VCDesc::GetInfo(VCDescInfo& info) const {
    info.type = GetType();
    info.key = GetKey();
    info.descLength = GetDescLength();
    info.dataLength = GetDataLength();
    info.vectorSize = VectorSize();
    info.dataPtr = GetDataPtr();
    VCDesc next = IsTerminator() ? sNullDescriptor : Advance();
    info.next = next.mPtr;
    return next;
}

// ---------------------------------------------------------------------------
// Bounded cursors

bool VCDesc::FitsIn(const uint8_t* end) const {
    if (!end) return true;
    if (!mPtr || mPtr > end || end - mPtr < 2) return false;
    uint64_t left = static_cast<uint64_t>(end - mPtr);
    if (IsTerminator()) return true;
    if (GetHeaderSize() > left) return false;
    const uint8_t* p = mPtr;
    uint64_t used =
        (p[0] & kDescFlagTiny) ? GetHeaderSize() : static_cast<uint64_t>(GetHeaderSize()) + GetDataLength();
    return used <= left;
}

VCDesc VCDesc::Bounded(const uint8_t* p, const uint8_t* end) const {
    VCDesc d;
    d.mPtr = p;
    d.mEnd = end;
    d.mV6 = mV6;
    if (end && !d.FitsIn(end)) return sNullDescriptor;
    return d;
}

VCDesc VCDesc::At(const uint8_t* p) const {
    return Bounded(p, mEnd);
}

VCDesc VCDesc::Advance() const {
    if (IsNull()) return sNullDescriptor;
    uint64_t length = DescLength64();
    if (mEnd && length > static_cast<uint64_t>(mEnd - mPtr)) return sNullDescriptor;
    return At(mPtr + length);
}

VCDesc VCDesc::CreateVCDesc(const void* stream) {
    const uint8_t* p = static_cast<const uint8_t*>(stream);
    if (!p) return sNullDescriptor;
    return VCDesc(HasMagic(p, nullptr) ? p + 4 : p);
}

VCDesc VCDesc::CreateVCDesc(const void* stream, uint32_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(stream);
    if (!p) return sNullDescriptor;
    const uint8_t* end = p + length;
    if (HasMagic(p, end)) p += 4;
    return VCDesc().Bounded(p, end);
}

// ---------------------------------------------------------------------------
// Walking

VCDesc VCDesc::NextDesc(uint16_t key) const {
    if (IsTerminator()) return sNullDescriptor;
    if (key == 0) return Advance();
    VCDesc d = *this;
    while (!d.IsTerminator()) {
        if (d.GetKey() == key) return d;
        d = d.Advance();
    }
    return d;
}

VCDesc VCDesc::SafeNextDesc(uint16_t key, const void* endPtr) const {
    if (IsNull()) return sNullDescriptor;
    const uint8_t* end = static_cast<const uint8_t*>(endPtr);
    if (mEnd && (!end || mEnd < end)) end = mEnd;
    if (!end || mPtr > end) {
        LogBadStream();
        return sNullDescriptor;
    }
    VCDesc d = Bounded(mPtr, end);
    if (d.IsNull()) {
        LogBadStream();
        return sNullDescriptor;
    }
    if (d.IsTerminator()) return sNullDescriptor;
    if (key != 0 && d.GetKey() == key) return d;
    for (;;) {
        uint64_t length = d.DescLength64();
        if (length > kMaxDescLength || length > static_cast<uint64_t>(end - d.mPtr)) {
            LogBadStream();
            return sNullDescriptor;
        }
        d = Bounded(d.mPtr + length, end);
        if (d.IsNull()) {
            LogBadStream();
            return sNullDescriptor;
        }
        if (key == 0 || d.IsTerminator() || d.GetKey() == key) return d;
    }
}

uint32_t VCDesc::NextCount() const {
    uint32_t n = 0;
    for (VCDesc d = *this; !d.IsTerminator(); d = d.Advance()) ++n;
    return n;
}

bool VCDesc::IsList() const {
    if (IsNull()) return false;
    uint16_t type = GetType();
    return !(mPtr[0] & kDescFlagTiny) && (type == kDescList || type == kDescCountedList);
}

const uint8_t* VCDesc::ItemsStart() const {
    const uint8_t* p = GetDataPtr();
    if (!p) return nullptr;
    const uint8_t* end = DataEnd();
    if (GetType() == kDescCountedList) {
        if (GetDataLength() < 4) return nullptr;
        p += 4;
    }
    if (HasMagic(p, end)) p += 4;
    return p;
}

VCDesc VCDesc::FirstItem(uint16_t* key) const {
    VCDesc item = *this;
    if (IsList()) {
        const uint8_t* start = ItemsStart();
        if (!start) {
            item = sNullDescriptor;
        } else {
            // Items stay within the list when the cursor knows its bounds.
            item = Bounded(start, mEnd ? DataEnd() : nullptr);
        }
    }
    if (key) *key = item.GetKey();
    return item;
}

VCDesc VCDesc::NthItem(uint32_t n, uint16_t* key) const {
    VCDesc item = *this;
    if (IsList()) {
        if (n == 0) {
            item = sNullDescriptor;
        } else {
            item = FirstItem();
            for (uint32_t i = 1; i < n && !item.IsTerminator(); ++i) item = item.Advance();
            if (item.IsTerminator()) item = sNullDescriptor;
        }
    }
    if (key) *key = item.GetKey();
    return item;
}

uint32_t VCDesc::ListItemCount() const {
    if (!IsList()) return 1;
    if (GetType() == kDescCountedList) return GetDataLength() >= 4 ? Read32(GetDataPtr()) : 0;
    return FirstItem().NextCount();
}

uint32_t VCDesc::KeyIndex(uint16_t key) const {
    if (!IsList()) return 0;
    uint32_t index = 1;
    for (VCDesc d = FirstItem(); !d.IsTerminator(); d = d.Advance(), ++index)
        if (d.GetKey() == key) return index;
    return 0;
}

VCDesc VCDesc::KeyItem(uint16_t key) const {
    if (!IsList()) return sNullDescriptor;
    for (VCDesc d = FirstItem(); !d.IsTerminator(); d = d.Advance())
        if (d.GetKey() == key) return d;
    return sNullDescriptor;
}

// ---------------------------------------------------------------------------
// Data

uint32_t VCDesc::GetData(void* dest, uint32_t capacity) const {
    const uint8_t* data = GetDataPtr();
    if (!data || !dest) return 0;
    uint32_t n = GetDataLength();
    if (n > capacity) n = capacity;
    std::memcpy(dest, data, n);
    return n;
}

namespace {

// Refuses a declared length that the compressed bytes cannot produce, before
// anything is allocated for it.
bool PlausibleUncompressedLength(uint32_t declared, uint32_t compressedBytes) {
    if (static_cast<uint64_t>(declared) <= static_cast<uint64_t>(compressedBytes) * kMaxDeflateRatio + 64)
        return true;
    VLog::LogFmt(2, "Ignoring compressed data whose uncompressed length %u exceeds what %u bytes can hold.",
                 declared, compressedBytes);
    return false;
}

} // namespace

uint32_t VCDesc::GetUncompressedData(void* dest, uint32_t capacity) const {
    if (GetType() != kDescCompressedData) return GetData(dest, capacity);
    if (!dest || GetDataLength() < 4) return 0;
    uLongf produced = std::min(capacity, GetUncompressedLength());
    if (produced == 0) return 0;
    int rc = uncompress(static_cast<Bytef*>(dest), &produced, GetDataPtr() + 4, GetDataLength() - 4);
    // A full output buffer with more to come still counts as produced.
    if (rc == Z_OK || rc == Z_BUF_ERROR) return static_cast<uint32_t>(produced);
    return 0;
}

void* VCDesc::GetUncompressedData() const {
    const uint8_t* data = GetDataPtr();
    if (!data) return nullptr;
    if (GetType() != kDescCompressedData) {
        uint32_t n = GetDataLength();
        if (n == 0) return nullptr;
        void* copy = malloc(n);
        if (copy) std::memcpy(copy, data, n);
        return copy;
    }
    if (GetDataLength() < 4) return nullptr;
    uint32_t length = GetUncompressedLength();
    uint32_t compressed = GetDataLength() - 4;
    if (length == 0 || !PlausibleUncompressedLength(length, compressed)) return nullptr;
    void* out = malloc(length);
    if (!out) return nullptr;
    uLongf produced = length;
    if (uncompress(static_cast<Bytef*>(out), &produced, data + 4, compressed) != Z_OK || produced != length) {
        free(out);
        return nullptr;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Conversions

namespace {
bool IsFloatType(uint16_t t) {
    return t == kDescFloat32 || t == kDescFloat64;
}
} // namespace

// The number stored in a floating descriptor.
#define V_FLOAT_VALUE() (GetType() == kDescFloat32 ? static_cast<double>(ReadFloat()) : ReadDouble())

float VCDesc::ReadFloat() const {
    uint32_t bits = Read32(GetDataPtr());
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double VCDesc::ReadDouble() const {
    uint64_t bits = Read64(GetDataPtr());
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

bool VCDesc::HasFullData() const {
    uint16_t type = GetType();
    const uint8_t* p = mPtr ? mPtr : kNullBytes;
    if (p[0] & kDescFlagTiny) return true;
    uint32_t size = FixedSize(type);
    return size == 0 || GetDataLength() >= size;
}

int32_t VCDesc::ToSInt32() const {
    if (!HasFullData() || !GetDataPtr()) return 0;
    const uint8_t* d = GetDataPtr();
    switch (GetType()) {
    case kDescByte:
        return d[0];
    case kDescSInt8:
        return static_cast<int8_t>(d[0]);
    case kDescSInt16:
        return static_cast<int16_t>(Read16(d));
    case kDescUInt16:
        return Read16(d);
    case kDescSInt32:
    case kDescUInt32:
    case kDesc2DecimalFixed:
    case kDescCueSpec:
    case kDesc3DecimalFixed:
        return static_cast<int32_t>(Read32(d));
    case kDescFloat32:
    case kDescFloat64:
        return TruncToS32(V_FLOAT_VALUE());
    case kDescUInt64:
    case kDescSInt64:
        return static_cast<int32_t>(Read64(d));
    default:
        return 0;
    }
}

int16_t VCDesc::ToSInt16() const {
    if (!HasFullData() || !GetDataPtr()) return 0;
    switch (GetType()) {
    case kDesc2DecimalFixed:
    case kDescCueSpec:
    case kDesc3DecimalFixed:
    case kDescUTCDateTime:
        return 0;
    default:
        return static_cast<int16_t>(ToSInt32());
    }
}

int64_t VCDesc::ToSInt64() const {
    if (!HasFullData() || !GetDataPtr()) return 0;
    const uint8_t* d = GetDataPtr();
    switch (GetType()) {
    case kDescUInt32:
        return Read32(d);
    case kDescUInt64:
    case kDescSInt64:
        return static_cast<int64_t>(Read64(d));
    default:
        return ToSInt32();
    }
}

uint32_t VCDesc::ToUInt32() const {
    if (!HasFullData() || !GetDataPtr()) return 0;
    const uint8_t* d = GetDataPtr();
    switch (GetType()) {
    case kDescSInt8:
        return d[0];
    case kDescSInt16:
        return Read16(d);
    case kDescFloat32:
    case kDescFloat64:
        return static_cast<uint32_t>(static_cast<uint64_t>(TruncToS64(V_FLOAT_VALUE())));
    case kDescUTCDateTime:
        return Read32(d + 2);
    default:
        return static_cast<uint32_t>(ToSInt32());
    }
}

uint64_t VCDesc::ToUInt64() const {
    if (!HasFullData() || !GetDataPtr()) return 0;
    const uint8_t* d = GetDataPtr();
    switch (GetType()) {
    case kDescFloat32:
    case kDescFloat64:
        return static_cast<uint64_t>(TruncToS64(V_FLOAT_VALUE()));
    case kDescUInt64:
    case kDescSInt64:
        return Read64(d);
    default:
        return ToUInt32();
    }
}

uint16_t VCDesc::ToUInt16() const {
    switch (GetType()) {
    case kDescSInt8:
    case kDesc2DecimalFixed:
    case kDescCueSpec:
    case kDesc3DecimalFixed:
    case kDescUTCDateTime:
        return 0;
    default:
        return static_cast<uint16_t>(ToSInt32());
    }
}

uint8_t VCDesc::ToByte() const {
    switch (GetType()) {
    case kDescSInt8:
    case kDesc2DecimalFixed:
    case kDescCueSpec:
    case kDesc3DecimalFixed:
    case kDescUTCDateTime:
        return 0;
    default:
        return static_cast<uint8_t>(ToSInt32());
    }
}

double VCDesc::ToDouble() const {
    if (!HasFullData() || !GetDataPtr()) return 0;
    const uint8_t* d = GetDataPtr();
    switch (GetType()) {
    case kDescByte:
        return d[0];
    case kDescSInt8:
        return static_cast<int8_t>(d[0]);
    case kDescSInt16:
        return static_cast<int16_t>(Read16(d));
    case kDescUInt16:
        return Read16(d);
    case kDescSInt32:
        return static_cast<int32_t>(Read32(d));
    case kDescUInt32:
        return Read32(d);
    case kDescFloat32:
    case kDescFloat64:
        return V_FLOAT_VALUE();
    case kDesc2DecimalFixed:
        return Read32(d) / 100.0;
    case kDesc3DecimalFixed:
        return Read32(d) / 1000.0;
    case kDescUTCDateTime:
        return static_cast<double>(ToUTCDateTime());
    case kDescUInt64:
        return static_cast<double>(Read64(d));
    case kDescSInt64:
        return static_cast<double>(static_cast<int64_t>(Read64(d)));
    default:
        return 0;
    }
}

float VCDesc::ToFloat() const {
    return static_cast<float>(ToDouble());
}

uint32_t VCDesc::ToHundredthsTime(bool* flagged) const {
    if (flagged) *flagged = false;
    if (!HasFullData() || !GetDataPtr()) return 0;
    switch (GetType()) {
    case kDescPackedTime:
        return VLumData::UnpackTime(Read16(GetDataPtr()), flagged);
    case kDescByte:
    case kDescSInt16:
    case kDescUInt16:
    case kDescSInt32:
    case kDescUInt32:
    case kDesc3DecimalFixed:
    case kDescUInt64:
    case kDescSInt64:
        return static_cast<uint32_t>(ToSInt32());
    case kDescFloat32:
    case kDescFloat64:
        return static_cast<uint32_t>(TruncHundredths(V_FLOAT_VALUE()));
    default:
        return 0;
    }
}

uint16_t VCDesc::ToPackedTime() const {
    if (!HasFullData() || !GetDataPtr()) return 0;
    switch (GetType()) {
    case kDescPackedTime:
        return Read16(GetDataPtr());
    case kDescSInt8:
    case kDesc2DecimalFixed:
    case kDescCueSpec:
    case kDescUTCDateTime:
        return 0;
    case kDescByte:
    case kDescSInt16:
    case kDescUInt16:
    case kDescSInt32:
    case kDescUInt32:
    case kDescFloat32:
    case kDescFloat64:
    case kDesc3DecimalFixed:
    case kDescUInt64:
    case kDescSInt64:
        return VLumData::PackTime(ToHundredthsTime(), false);
    default:
        return 0;
    }
}

uint16_t VCDesc::ToPackedSpeed() const {
    if (!HasFullData() || !GetDataPtr()) return 0;
    switch (GetType()) {
    case kDescByte:
        return GetDataPtr()[0];
    case kDescPackedTime:
        return Read16(GetDataPtr()) | 0xC000;
    case kDescSInt16:
    case kDescUInt16:
    case kDescSInt32:
    case kDescUInt32:
    case kDescFloat32:
    case kDescFloat64:
    case kDesc3DecimalFixed:
    case kDescUInt64:
    case kDescSInt64:
        return static_cast<uint16_t>(ToSInt32()) | 0xC000;
    default:
        return 0;
    }
}

int32_t VCDesc::To2DecFixed() const {
    if (!HasFullData() || !GetDataPtr()) return 0;
    switch (GetType()) {
    case kDescByte:
    case kDescSInt8:
    case kDescSInt16:
    case kDescUInt16:
    case kDescSInt32:
    case kDescUInt32:
    case kDesc2DecimalFixed:
    case kDescUInt64:
    case kDescSInt64:
        return ToSInt32();
    case kDescFloat32:
    case kDescFloat64:
        return static_cast<int32_t>(TruncHundredths(V_FLOAT_VALUE()));
    default:
        return 0;
    }
}

uint32_t VCDesc::ToCueSpec() const {
    if (!HasFullData() || !GetDataPtr()) return 0;
    switch (GetType()) {
    case kDescByte:
    case kDescSInt16:
    case kDescUInt16:
    case kDescSInt32:
    case kDescUInt32:
    case kDesc2DecimalFixed:
    case kDescCueSpec:
    case kDescUInt64:
    case kDescSInt64:
        return static_cast<uint32_t>(ToSInt32());
    case kDescFloat32:
    case kDescFloat64:
        return static_cast<uint32_t>(TruncHundredths(V_FLOAT_VALUE()));
    default:
        return 0;
    }
}

bool VCDesc::ToBoolean() const {
    if (!HasFullData() || !GetDataPtr()) return false;
    switch (GetType()) {
    case kDescByte:
    case kDescSInt8:
        return GetDataPtr()[0] != 0;
    case kDescSInt16:
    case kDescUInt16:
    case kDescSInt32:
    case kDescUInt32:
    case kDescUInt64:
    case kDescSInt64:
        return ToSInt64() != 0;
    case kDescFloat32:
    case kDescFloat64:
        return V_FLOAT_VALUE() != 0.0;
    default:
        return false;
    }
}

uint16_t VCDesc::ToConstant() const {
    if (GetType() != kDescConstant || GetDataLength() < 2) return 0;
    uint16_t v;
    std::memcpy(&v, GetDataPtr(), 2);
    // Older consoles marked the constants they wrote big-endian with a
    // 16-bit length; only those are reversed.
    if (IsOtherEndian() && (mPtr[1] & kDescTypeShortLength)) v = __builtin_bswap16(v);
    return v;
}

uint64_t VCDesc::ToUTCDateTime() const {
    if (GetType() != kDescUTCDateTime || GetDataLength() < 8) return 0;
    return Read64(GetDataPtr());
}

VFuncFilter VCDesc::ToFuncFilter() const {
    VFuncFilter filter;
    if (GetType() == kDescFunctionFilter && GetDataLength() >= 16) std::memcpy(&filter, GetDataPtr(), 16);
    return filter;
}

char* VCDesc::ToCString(char* buffer, uint16_t size) const {
    if (!buffer || size == 0) return buffer;
    uint32_t n = 0;
    if (GetType() == kDescString && GetDataPtr()) {
        n = GetDataLength();
        if (n > static_cast<uint32_t>(size - 1)) n = size - 1;
        std::memcpy(buffer, GetDataPtr(), n);
    }
    buffer[n] = 0;
    return buffer;
}

unsigned char* VCDesc::ToPString(unsigned char* buffer, uint16_t maximum) const {
    if (!buffer) return buffer;
    if (maximum > 255) maximum = 255;
    uint32_t n = 0;
    if (GetType() == kDescString && GetDataPtr()) {
        n = GetDataLength();
        if (n > maximum) n = maximum;
        std::memcpy(buffer + 1, GetDataPtr(), n);
    }
    buffer[0] = static_cast<unsigned char>(n);
    return buffer;
}

VStr255 VCDesc::ToVString() const {
    unsigned char pascal[256];
    ToPString(pascal, 255);
    return VStr255(static_cast<const unsigned char*>(pascal));
}

void VCDesc::ToVString(VString& out) const {
    out = ToVString();
}

platform::PlString VCDesc::ToCFString() const {
    if (GetType() != kDescString || !GetDataPtr()) return platform::PlString::string();
    return platform::PlString::stringWithBytes(GetDataPtr(), std::min<uint32_t>(GetDataLength(), 255),
                                               platform::PlStringEncoding::ASCII);
}

std::vector<uint8_t> VCDesc::ToHandle() const {
    std::vector<uint8_t> out;
    const uint8_t* data = GetDataPtr();
    if (!data) return out;
    if (GetType() == kDescCompressedData) {
        void* inflated = GetUncompressedData();
        if (inflated) {
            const uint8_t* b = static_cast<const uint8_t*>(inflated);
            out.assign(b, b + GetUncompressedLength());
            free(inflated);
        }
        return out;
    }
    out.assign(data, data + GetDataLength());
    return out;
}

platform::PlData VCDesc::ToData() const {
    std::vector<uint8_t> bytes = ToHandle();
    return platform::PlData::dataWithBytes(bytes.data(), bytes.size());
}

void VCDesc::ToByteQuad(uint8_t out[4]) const {
    std::memset(out, 0, 4);
    const uint8_t* data = GetDataPtr();
    if (data) std::memcpy(out, data, std::min<uint32_t>(4, GetDataLength()));
}

bool VCDesc::IsNumericVector() const {
    if (IsNull() || (mPtr[0] & kDescFlagTiny)) return false;
    switch (GetType()) {
    case kDescSInt16Vector:
    case kDescSInt32Vector:
    case kDescFloat32Vector:
    case kDescFloat64Vector:
    case kDescByteVector:
    case kDescUInt16Vector:
    case kDescUInt32Vector:
        return true;
    default:
        return false;
    }
}

bool VCDesc::IsFloatingPoint() const {
    if (IsNull() || (mPtr[0] & kDescFlagTiny)) return false;
    uint16_t t = GetType();
    return IsFloatType(t) || t == kDescFloat32Vector || t == kDescFloat64Vector;
}

bool VCDesc::IsIntegral() const {
    if (IsNull()) return false;
    if (mPtr[0] & kDescFlagTiny) return true;
    switch (GetType()) {
    case kDescSInt8:
    case kDescSInt16:
    case kDescSInt32:
    case kDescSInt16Vector:
    case kDescSInt32Vector:
    case kDescByte:
    case kDescUInt16:
    case kDescUInt32:
    case kDescUInt64:
    case kDescSInt64:
        return true;
    default:
        return false;
    }
}

float VCDesc::ToFloat(uint32_t index) const {
    if (!IsNumericVector()) return index == 0 ? ToFloat() : 0.0f;
    if (index >= VectorSize()) return 0.0f;
    const uint8_t* e = GetDataPtr() + index * ElementSize(GetType());
    switch (GetType()) {
    case kDescSInt16Vector:
        return static_cast<int16_t>(Read16(e));
    case kDescSInt32Vector:
        return static_cast<float>(static_cast<int32_t>(Read32(e)));
    case kDescFloat32Vector: {
        uint32_t bits = Read32(e);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    case kDescFloat64Vector: {
        uint64_t bits = Read64(e);
        double d;
        std::memcpy(&d, &bits, 8);
        return static_cast<float>(d);
    }
    case kDescByteVector:
        return e[0];
    case kDescUInt16Vector:
        return Read16(e);
    case kDescUInt32Vector:
        return static_cast<float>(Read32(e));
    default:
        return 0.0f;
    }
}

VCDesc VCDesc::ToSInt32Range(int32_t& start, int32_t& end) const {
    if (IsTerminator()) return sNullDescriptor;
    if (GetKey() != 1) return NextDesc();
    start = end = ToSInt32();
    VCDesc next = NextDesc();
    if (!next.IsTerminator() && next.GetKey() == 2) {
        end = static_cast<int32_t>(static_cast<int64_t>(start) + next.ToSInt32() - 1);
        return next.NextDesc();
    }
    return next;
}

namespace {

// Sets the 1-based numbers start..end of a range in a set of `size` members;
// numbers outside the set are left out.
template <class Bits>
int SetRange(Bits& bits, int32_t start, int32_t end, int size) {
    if (end < start) return 0;
    int64_t count = static_cast<int64_t>(end) - start + 1;
    int64_t first = std::max<int64_t>(start, 1), last = std::min<int64_t>(end, size);
    if (first <= last) bits.Set(static_cast<int>(first - 1), static_cast<int>(last - 1), true);
    return count > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                   : static_cast<int>(count);
}

template <class Bits>
int ReadRanges(const VCDesc& list, Bits& bits, int size) {
    bits.ClearAll();
    if (!list.IsList()) return 0;
    int64_t total = 0;
    for (VCDesc d = list.FirstItem(); !d.IsTerminator();) {
        int32_t start = 0, end = -1;
        bool isRange = d.GetKey() == 1;
        d = d.ToSInt32Range(start, end);
        if (isRange) total += SetRange(bits, start, end, size);
    }
    return total > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                   : static_cast<int>(total);
}

} // namespace

int VCDesc::ToChannelBits(VChannelBits& bits) const {
    return ReadRanges(*this, bits, 2000);
}

int VCDesc::ToDMXBits(VDMXBits& bits) const {
    return ReadRanges(*this, bits, 512);
}

// ---------------------------------------------------------------------------
// Checking and dumping

VCDesc VCDesc::AsV6() const {
    VCDesc d = *this;
    d.mV6 = true;
    return d;
}

uint32_t VCDesc::SanityCheck(uint32_t bytesLeft, uint32_t maxKey, bool dump, uint32_t indent) const {
    return CheckDesc(bytesLeft, maxKey, dump, indent, 0);
}

uint32_t VCDesc::CheckDesc(uint32_t bytesLeft, uint32_t maxKey, bool dump, uint32_t indent,
                           uint32_t depth) const {
    try {
        if (!mPtr) {
            puts(mV6 ? "++++ Fatal Error - Empty VCDesc " : "+++++ Fatal Error. Empty VCDesc");
            return kDescErrEmptyCursor;
        }
        // Even a terminator needs its two bytes.
        if (bytesLeft < 2) {
            printf("+++++ Fatal Error. Desc Header Size to big for the Data. Header Size: %u  Data Size "
                   "Left: %u\n",
                   2u, bytesLeft);
            return kDescErrHeaderTooLarge;
        }
        if (IsTerminator()) return 0;
        if (GetHeaderSize() > bytesLeft) {
            printf("+++++ Fatal Error. Desc Header Size to big for the Data. Header Size: %u  Data Size "
                   "Left: %u\n",
                   GetHeaderSize(), bytesLeft);
            return kDescErrHeaderTooLarge;
        }
        uint16_t type = GetType();
        uint16_t key = GetKey();
        uint64_t descLength = DescLength64();
        uint32_t dataLength = GetDataLength();
        uint32_t vectorSize = type < kDescTypeCount ? VectorSize() : 0;
        uint32_t result = 0;
        if (type >= kDescTypeCount) {
            PrintIndent(indent);
            printf("++++ Fatal Error - Bad VCDesc Type Type: %u\n", type);
            result = kDescErrBadType;
        }
        if (key > maxKey) {
            result += kDescErrKeyTooLarge;
            PrintIndent(indent);
            if (mV6) {
                printf("++++ Fatal Error - VCDesc Keyword %u larger than the specified Max  keyword %u\n",
                       key, maxKey);
            } else {
                printf("++++ Fatal Error - VCDesc Keyword larger than the specified Max  keyword: %u  Max "
                       "Keyword: %u\n",
                       key, maxKey);
            }
        }
        if (descLength > bytesLeft) {
            result += kDescErrDescTooLarge;
            PrintIndent(indent);
            printf("++++ Fatal Error - Desc Size to large for the Data.  Size: %llu\n",
                   static_cast<unsigned long long>(descLength));
        }
        if (vectorSize != 0 && (vectorSize > dataLength || dataLength % vectorSize != 0)) {
            result += kDescErrBadVectorSize;
            PrintIndent(indent);
            printf("++++ Fatal Error - Bad VCDesc Vector Size: %u\n", vectorSize);
        }
        if (type == kDescSInt8) {
            result += kDescErrBadType;
            PrintIndent(indent);
            printf("++++ Fatal Error - Bad VCDesc Vector Size: %u\n", vectorSize);
        }
        if (result > kDescFatalErrors) return result;
        if (dump) Dump(static_cast<uint16_t>(indent));
        if (!IsList()) return result;
        if (depth >= kMaxCheckDepth) throw depth;
        if (dump) {
            PrintIndent(indent);
            if (key) {
                printf("List Key Value: %u\n", key);
            } else {
                puts("List");
            }
        }
        // The items, walked by offset within the list's own data, so that no
        // read leaves it and every byte is checked at one level only.
        uint64_t listEnd = std::min<uint64_t>(bytesLeft, static_cast<uint64_t>(GetHeaderSize()) + dataLength);
        uint64_t offset = GetHeaderSize();
        if (type == kDescCountedList) offset += 4;
        if (offset + 4 <= listEnd && std::memcmp(mPtr + offset, kDescStreamMagic, 4) == 0) offset += 4;
        for (;;) {
            if (offset + 2 > listEnd) {
                PrintIndent(indent);
                puts("+++++ Fatal Error. VCDesc Beyond End");
                return result + kDescErrBeyondEnd;
            }
            VCDesc item = *this;
            item.mPtr = mPtr + offset;
            item.mEnd = nullptr;
            if (item.IsTerminator()) break;
            result +=
                item.CheckDesc(static_cast<uint32_t>(listEnd - offset), maxKey, dump, indent + 1, depth + 1);
            if (result > kDescFatalErrors) return result;
            offset += item.DescLength64();
        }
        if (dump) {
            PrintIndent(indent);
            puts("End List");
        }
        return result;
    } catch (...) {
        PrintIndent(indent);
        puts("++++ Fatal Error - VCDesc exception caught");
        return kDescErrException;
    }
}

uint32_t VCDesc::CheckStream(const void* stream, uint32_t length, uint32_t maxKey, bool dump, bool v6) {
    if (!stream) return kDescErrException;
    const uint8_t* p = static_cast<const uint8_t*>(stream);
    if (length >= 4 && std::memcmp(p, kDescStreamMagic, 4) == 0) {
        p += 4;
        length -= 4;
    }
    if (dump) {
        puts("-----------------------------------");
        puts(v6 ? "       V6  VCDesc Dump Start         " : "         VCDesc Dump Start         ");
        printf("Total Desc Length: %u  Max Key Size: %u\n", length, maxKey);
    }
    uint32_t result = 0;
    uint64_t offset = 0;
    bool empty = true;
    for (;;) {
        if (offset + 2 > length) {
            // No room left for the terminator.
            return result + kDescErrHeaderTooLarge;
        }
        VCDesc d(p + offset);
        d.mV6 = v6;
        if (d.IsTerminator()) break;
        empty = false;
        result += d.CheckDesc(static_cast<uint32_t>(length - offset - 2), maxKey, dump, 0, 0);
        if (result > kDescFatalErrors) return result;
        offset += d.DescLength64();
    }
    uint64_t leftover = length - offset - 2;
    if (dump) {
        if (leftover) printf("Total Leftover Bytes: %llu\n", static_cast<unsigned long long>(leftover));
        puts(v6 ? "       V6  VCDesc Dump End         " : "         VCDesc Dump End         ");
        puts("-----------------------------------");
    }
    if (empty) result += kDescErrEmptyStream;
    if (leftover > 4) result += kDescErrLeftoverBytes;
    return result;
}

uint32_t VCDesc::SanityCheck(const void* stream, uint32_t length, uint32_t maxKey, bool dump) {
    return CheckStream(stream, length, maxKey, dump, false);
}

void VCDesc::DumpIndent(uint16_t indent) {
    PrintIndent(indent);
}

void VCDesc::Dump(uint16_t indent) const {
    if (IsNull() || IsList()) return;
    uint16_t type = GetType();
    PrintIndent(indent);
    const char* label = type < kDescTypeCount ? kDumpLabels[type] : "";
    int width = (type == kDescUInt64 || type == kDescSInt64) ? 30 : 15;
    printf("%-*s", width, label);
    switch (type) {
    case kDescByte:
    case kDescUInt32:
        printf("%u", ToUInt32());
        break;
    case kDescSInt8:
    case kDescSInt32:
        printf("%d", ToSInt32());
        break;
    case kDescSInt16:
        printf("%d", ToSInt16());
        break;
    case kDescUInt16:
        printf("%u", ToUInt16());
        break;
    case kDescFloat32:
        printf("%g", ToFloat());
        break;
    case kDescFloat64:
    case kDesc2DecimalFixed:
    case kDesc3DecimalFixed:
        printf("%g", ToDouble());
        break;
    case kDescPackedTime: {
        bool flagged = false;
        uint32_t t = ToHundredthsTime(&flagged);
        printf("%s%g", flagged ? "E" : "", t / 100.0);
        break;
    }
    case kDescString: {
        char text[256];
        printf("%s", ToCString(text, sizeof(text)));
        break;
    }
    case kDescData:
        printf("%u", GetDataLength());
        break;
    case kDescCompressedData:
        printf("%u  Uncompressed Length: %u", GetDataLength(), GetUncompressedLength());
        break;
    case kDescConstant:
        printf("%u", ToConstant());
        break;
    case kDescUInt64:
        printf("%llu", static_cast<unsigned long long>(ToUInt64()));
        break;
    case kDescSInt64:
        printf("%lld", static_cast<long long>(ToSInt64()));
        break;
    default:
        break;
    }
    if (GetKey()) printf("  Key: %u", GetKey());
    putchar('\n');
}

// ---------------------------------------------------------------------------
// The older layout

uint16_t VCDesc::V6GetKey() const {
    return AsV6().GetKey();
}
uint32_t VCDesc::V6GetHeaderSize() const {
    return AsV6().GetHeaderSize();
}
uint32_t VCDesc::V6GetDataLength() const {
    return AsV6().GetDataLength();
}
uint32_t VCDesc::V6GetDescLength() const {
    return AsV6().GetDescLength();
}
uint32_t VCDesc::V6VectorSize() const {
    return AsV6().VectorSize();
}

VCDesc VCDesc::V6SafeNextDesc(const void* end) const {
    return AsV6().SafeNextDesc(0, end);
}

void VCDesc::V6GetInfo(VCDescInfo& info) {
    VCDesc d = AsV6();
    VCDesc next = d.GetInfo(info);
    if (next.IsTerminator()) next = sNullDescriptor;
    *this = next;
}

uint32_t VCDesc::V6SanityCheck(uint32_t bytesLeft, uint32_t maxKey, bool dump, uint32_t indent) const {
    return AsV6().CheckDesc(bytesLeft, maxKey, dump, indent, 0);
}

uint32_t VCDesc::V6SanityCheck(const void* stream, uint32_t length, uint32_t maxKey, bool dump) {
    return CheckStream(stream, length, maxKey, dump, true);
}

// ---------------------------------------------------------------------------
// Events

namespace {

// Type codes of the older event encodings; 0xFF marks a code they never had.
uint8_t NewTypeForOld(uint8_t old) {
    switch (old) {
    case 0:
        return kDescNull;
    case 2:
    case 3:
        return kDescByte;
    case 4:
        return kDescString;
    case 5:
        return kDescSInt16;
    case 6:
        return kDescSInt32;
    case 10:
        return kDesc2DecimalFixed;
    case 14:
        return kDesc3DecimalFixed;
    case 15:
        return kDescPackedTime;
    case 16:
        return kDescConstant;
    case 17:
        return kDescFunctionFilter;
    case 18:
        return kDescCueSpec;
    default:
        return 0xFF;
    }
}

} // namespace

bool VCDesc::ConvertFromVDesc(ZKHeader* msg) {
    if (!msg) return false;
    uint8_t* data = reinterpret_cast<uint8_t*>(msg) + kMsgHeaderSize;
    uint32_t length = msg->msgDataLength & kMsgLengthMask;
    if (length > kMaxMsgDataLength) length = kMaxMsgDataLength;
    if (length < 4) return false;
    uint8_t count = data[3];
    uint32_t pos = 4;
    bool ok = true;
    for (uint8_t i = 0; i < count && ok && pos + 2 <= length; ++i) {
        uint8_t* p = data + pos;
        bool tiny = p[0] & kDescFlagTiny;
        uint8_t old = tiny ? 17 : (p[1] & 0x7F);
        uint8_t now = NewTypeForOld(old);
        if (now == 0xFF) {
            ok = false;
            break;
        }
        if (!tiny) {
            p[1] = static_cast<uint8_t>((p[1] & kDescTypeShortLength) | now);
            if (old == 4 || old == 14 || old == 15 || old == 16) p[1] |= kDescTypeShortLength;
        }
        VCDesc d(p);
        uint32_t check = d.SanityCheck(length - pos, 0xFFFF, false, 0);
        if (check != 0 && check != kDescErrLeftoverBytes) {
            ok = false;
            break;
        }
        pos += static_cast<uint32_t>(d.DescLength64());
    }
    if (!ok) {
        data[3] = 0;
        if (length >= 6) data[4] = data[5] = 0;
    }
    return ok;
}

uint16_t VCDesc::RoutingKeyword(const ZKHeader* msg, bool plain) {
    if (!msg || msg->msgID != kConsoleHIEvent) return 0;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(msg) + kMsgHeaderSize;
    uint32_t length = msg->msgDataLength & kMsgLengthMask;
    if (length > kMaxMsgDataLength) length = kMaxMsgDataLength;
    if (length < 4) return 0;
    uint8_t count = data[3];
    VCDesc first = CreateVCDesc(data + 4, length - 4);
    if (plain || count < 2) return first.GetKey();
    VCDesc second = first.NextDesc();
    VCDesc third = count == 2 ? sNullDescriptor : second.NextDesc();
    uint16_t k2 = second.GetKey(), k3 = third.GetKey();
    if (k2 == 220 && third.IsTerminator()) return 220;
    if (k3 == 220 && (k2 == 227 || k2 == 228)) return 220;
    return first.GetKey();
}
