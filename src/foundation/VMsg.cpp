#include "foundation/VMsg.h"

#include "foundation/VEventUtil.h"
#include "foundation/VLog.h"
#include "foundation/VMsgGlue.h"
#include "foundation/VUtilities.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

uint16_t gConsoleID = 10007;

std::atomic<int> VMsgTotalCount{0};
std::atomic<int> VMsg::sTotalRefs{0};

namespace {

uint16_t Swap16(uint16_t v) {
    return __builtin_bswap16(v);
}

uint16_t PeekWord(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint32_t PeekLong(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void SwapWordAt(uint8_t* p) {
    uint16_t v = PeekWord(p);
    v = Swap16(v);
    std::memcpy(p, &v, 2);
}

uint8_t* DataOf(ZKHeader* h) {
    return reinterpret_cast<uint8_t*>(h) + kMsgHeaderSize;
}
const uint8_t* DataOf(const ZKHeader* h) {
    return reinterpret_cast<const uint8_t*>(h) + kMsgHeaderSize;
}

void LogInvalidLength(int length, int id) {
    VLog::Log(6, "Invalid message data length ", length, ", message ID ", id);
}

// The split address's two words travel with the header; they lie inside the
// data, so a message with fewer data bytes has fewer of them (a lone byte is
// data, not half a word), and no byte past the data or the buffer moves.
void SwapSplitWords(ZKHeader* h, int dataLength, int dataCapacity) {
    const int present = std::min(dataLength, dataCapacity);
    if (present >= 2) SwapWordAt(DataOf(h));
    if (present >= 4) SwapWordAt(DataOf(h) + 2);
}

MsgSwapRoutine sMsgPayloadSwapArray[256];
thread_local bool tConvertingFromNetwork = false;
std::atomic<bool> sMsgPayloadInitDone{false};

void MsgPayloadInit() {
    for (MsgSwapRoutine& r : sMsgPayloadSwapArray) r = nullptr;
}

const char* const kStateStrings[25] = {
    "invalid",           "net listen",        "mac listen",      "wait primary",
    "primary prep",      "PRIMARY",           "secondary prep",  "SECONDARY",
    "primary t/o",       "primary takeover",  "release primary", "primary no mac",
    "secondary no mac",  "invalid",           "primary loading", "secondary loading",
    "pri show file sel", "sec show file sel", "invalid",         "invalid",
    "primary conflict",  "PRIMARY DISABLED",  "wait secondary",  "SECONDARY DISABLED",
    "OFFLINE",
};

const char* const* MsgIDStrings() {
    // Built once, on first use; a function-local static is thread-safe.
    static const char* const* table = [] {
        static const char* names[256];
        for (const char*& n : names) n = "";
#define V_MSG_ID_NAME(n, name) names[n] = #name;
        V_MSG_ID_LIST(V_MSG_ID_NAME)
#undef V_MSG_ID_NAME
        return names;
    }();
    return table;
}

const char* CommDebugName() {
    VMsgGlue* glue = GetMsgGlue();
    const char* name = glue ? glue->GetCommDebugName() : nullptr;
    return name ? name : "";
}

} // namespace

// ---------------------------------------------------------------------------

VMsg::VMsg() {
    VMsgTotalCount.fetch_add(1, std::memory_order_relaxed);
}

VMsg::~VMsg() {
    VMsgTotalCount.fetch_sub(1, std::memory_order_relaxed);
}

void VMsg::IncRefCount() {
    ++mRefCount;
    sTotalRefs.fetch_add(1, std::memory_order_relaxed);
}

void VMsg::DecRefCount() {
    sTotalRefs.fetch_sub(1, std::memory_order_relaxed);
    if (--mRefCount <= 0) delete this;
}

void VMsg::ToNativeEndian() {
    ToNativeEndianFromNetwork(GetMsgPtr(), 0, GetMaxDataLength());
}

void VMsg::ToNetworkEndian() {
    ToNetworkEndianFromNative(GetMsgPtr(), GetMaxDataLength());
}

uint8_t* VMsg::GetDataPtr() {
    return RawData();
}

int VMsg::GetMsgSize() {
    return GetMsgDataLength() + kMsgHeaderSize;
}

void* VMsg::DetachMsgBuffer() {
    return nullptr;
}

uint8_t VMsg::GetMsgID() {
    return GetMsgPtr()->msgID;
}
void VMsg::SetMsgID(uint8_t id) {
    GetMsgPtr()->msgID = id;
}
uint8_t VMsg::GetMsgSubID() {
    return GetMsgPtr()->msgSubID;
}
void VMsg::SetMsgSubID(uint8_t subID) {
    GetMsgPtr()->msgSubID = subID;
}
uint16_t VMsg::GetMsgSource() {
    return GetMsgPtr()->msgSource;
}
void VMsg::SetMsgSource(uint16_t source) {
    GetMsgPtr()->msgSource = source;
}
uint16_t VMsg::GetMsgDest() {
    return GetMsgPtr()->msgDest;
}
void VMsg::SetMsgDest(uint16_t dest) {
    GetMsgPtr()->msgDest = dest;
}

uint16_t VMsg::GetMsgSplitAddressChannel() {
    if (GetMsgDest() != kSplitAddress || GetMaxDataLength() < 4) return 0;
    uint16_t w0 = PeekWord(RawData()), w1 = PeekWord(RawData() + 2);
    if (w0 >= kSplitChannelFirst && w0 <= kSplitChannelLast) return w0;
    if (w1 >= kSplitChannelFirst && w1 <= kSplitChannelLast) return w1;
    return 0;
}

uint16_t VMsg::GetMsgSplitAddressDevice() {
    if (GetMsgDest() != kSplitAddress || GetMaxDataLength() < 4) return 0;
    uint16_t w0 = PeekWord(RawData()), w1 = PeekWord(RawData() + 2);
    if (w1 >= kSplitDeviceFirst && w1 <= kSplitDeviceLast) return w1;
    if (w0 >= kSplitDeviceFirst && w0 <= kSplitDeviceLast) return w0;
    return 0;
}

uint16_t VMsg::GetMsgDataLength() {
    ZKHeader* h = GetMsgPtr();
    uint16_t n = h->msgDataLength & kMsgLengthMask;
    if (n > kMaxMsgDataLength) {
        LogInvalidLength(n, h->msgID);
        return 0;
    }
    return n;
}

void VMsg::SetMsgDataLength(uint16_t lengthWord) {
    GetMsgPtr()->msgDataLength = lengthWord;
}

int VMsg::GetMaxDataLength() {
    return GetBufferSize() - kMsgHeaderSize;
}

int VMsg::GetDataSpaceLeft() {
    return GetMaxDataLength() - GetMsgDataLength();
}

char* VMsg::Dump(char* buffer, unsigned size) {
    return Dump(GetMsgPtr(), buffer, size, nullptr, GetMaxDataLength());
}

uint32_t VMsg::GetSequenceNumber() {
    return mSequenceNumber;
}
void VMsg::SetSequenceNumber(uint32_t n) {
    mSequenceNumber = n;
}

int VMsg::GetPosition() {
    return GetMsgDataLength();
}

// Judged against this message's own buffer: a small message must not promise
// room that Write would then refuse.
bool VMsg::WillFit(int n) {
    return n >= 0 && GetMsgDataLength() + n <= GetMaxDataLength();
}

int VMsg::GetSpaceLeft() {
    return GetDataSpaceLeft();
}

VMsg* VMsg::Write(const void* src, short n) {
    int length = GetMsgDataLength();
    if (n <= 0 || length + n > GetMaxDataLength()) return this;
    std::memcpy(RawData() + length, src, static_cast<size_t>(n));
    SetMsgDataLength(static_cast<uint16_t>(length + n));
    return this;
}

VMsg* VMsg::AppendWord(uint16_t v) {
    if (mBigEndianData) {
        v = Swap16(v);
    } else {
        mNativeWordEnd = static_cast<uint16_t>(GetMsgDataLength() + 2);
    }
    return Write(&v, 2);
}

VMsg* VMsg::AppendLong(uint32_t v) {
    if (mBigEndianData) v = __builtin_bswap32(v);
    return Write(&v, 4);
}

VMsg* VMsg::Clone(uint16_t newDest) {
    ZKHeader* h = GetMsgPtr();
    if (h->msgDataLength & kMsgNativeOrderBit)
        VLog::Log(6, "cloning a message with little endian tag in length!");
    VMsgMax* clone = new VMsgMax(h->msgID, h->msgSubID, newDest ? newDest : h->msgDest);
    int n = h->msgDataLength & kMsgLengthMask;
    if (n > GetMaxDataLength()) n = GetMaxDataLength();
    std::memcpy(clone->RawData(), RawData(), static_cast<size_t>(n));
    clone->SetMsgDataLength(static_cast<uint16_t>(n));
    clone->mReserved = mReserved;
    clone->mNativeWordEnd = mNativeWordEnd;
    return clone;
}

void VMsg::SetSourceAsChecksum() {
    GetMsgPtr()->msgSource = ComputeDataChecksum(GetMsgPtr(), GetMaxDataLength());
}

uint16_t VMsg::ComputeDataChecksum(const ZKHeader* header, int dataCapacity) {
    uint16_t length = header->msgDataLength;
    // The checksum reads only what the data buffer holds: a length beyond it
    // is refused like the lengths the sum has never accepted.
    if (length >= 2034 || length > kMaxMsgDataLength || length > dataCapacity) {
        LogInvalidLength(length, header->msgID);
        return 0xDEAD;
    }
    const uint8_t* data = DataOf(header);
    uint16_t sum = 0;
    for (int i = 0; i + 1 < length; i += 2) sum = static_cast<uint16_t>(sum + ((data[i] << 8) | data[i + 1]));
    return sum;
}

void VMsg::ToNativeEndianFromNetwork(ZKHeader* h, uint16_t nativeWordEnd, int dataCapacity) {
    h->msgSource = Swap16(h->msgSource);
    h->msgDest = Swap16(h->msgDest);
    h->msgDataLength = Swap16(h->msgDataLength);
    int length = h->msgDataLength & kMsgLengthMask;
    if (h->msgDest == kSplitAddress) SwapSplitWords(h, length, dataCapacity);
    if (length > kMaxMsgDataLength || length > dataCapacity) {
        h->msgDataLength = static_cast<uint16_t>(length);
        VLog::LogFmt(6, "%s%s Invalid message data length %d, message ID %d", TripleBullet(), TripleBullet(),
                     length, h->msgID);
        h->msgID = kMsgInvalid;
        return;
    }
    if (!(h->msgDataLength & kMsgNativeOrderBit)) {
        MsgSwapRoutine routine = GetMsgSwapper(h->msgID);
        if (routine) {
            tConvertingFromNetwork = true;
            routine(h, nativeWordEnd);
            tConvertingFromNetwork = false;
        } else {
            VLog::LogFmt(130, "%s%s Missing Msg Swap Routine %d", TripleBullet(), TripleBullet(), h->msgID);
            h->msgID = kMsgInvalid;
        }
    }
    h->msgDataLength &= kMsgLengthMask;
}

void VMsg::ToNetworkEndianFromNative(ZKHeader* h, int dataCapacity) {
    h->msgSource = Swap16(h->msgSource);
    if (h->msgDest == kSplitAddress) SwapSplitWords(h, h->msgDataLength & kMsgLengthMask, dataCapacity);
    h->msgDest = Swap16(h->msgDest);
    h->msgDataLength = Swap16(static_cast<uint16_t>(h->msgDataLength | kMsgNativeOrderBit));
}

void VMsg::ToSystemEndianFromNative(ZKHeader* h, uint16_t nativeWordEnd, int dataCapacity) {
    MsgSwapRoutine routine = GetMsgSwapper(h->msgID);
    if (!routine) {
        if (h->msgDest == 8000) {
            ToNetworkEndianFromNative(h, dataCapacity);
        } else {
            VLog::LogFmt(130, "%s%s Missing System Msg Swap Routine %d", TripleBullet(), TripleBullet(),
                         h->msgID);
        }
        return;
    }
    int length = h->msgDataLength & kMsgLengthMask;
    if (length > kMaxMsgDataLength || length > dataCapacity) {
        // The converters walk the data by the length; one the buffer cannot
        // hold goes out unconverted and marked bad.
        LogInvalidLength(length, h->msgID);
        h->msgID = kMsgInvalid;
        h->msgDataLength = 0;
    } else {
        routine(h, nativeWordEnd);
    }
    if (h->msgDest == kSplitAddress) SwapSplitWords(h, h->msgDataLength & kMsgLengthMask, dataCapacity);
    h->msgDest = Swap16(h->msgDest);
    switch (h->msgID) {
    case kMsgDownloadPresets:
    case kCmdPaletteData:
    case kMsgDownloadParameterDefaults:
    case kMsgDownloadCueData:
        h->msgSource = ComputeDataChecksum(h, dataCapacity);
        break;
    default:
        break;
    }
    h->msgSource = Swap16(h->msgSource);
    h->msgDataLength = Swap16(static_cast<uint16_t>(h->msgDataLength & kMsgLengthMask));
}

bool VMsg::IsConvertingFromNetwork() {
    return tConvertingFromNetwork;
}

void VMsg::InstallMsgSwapper(uint8_t id, MsgSwapRoutine routine) {
    if (!sMsgPayloadInitDone.exchange(true)) MsgPayloadInit();
    sMsgPayloadSwapArray[id] = routine;
}

MsgSwapRoutine VMsg::GetMsgSwapper(uint8_t id) {
    return sMsgPayloadInitDone.load() ? sMsgPayloadSwapArray[id] : nullptr;
}

const char* VMsg::GetMsgIDStr(uint8_t id) {
    return MsgIDStrings()[id];
}

const char* VMsg::GetStateString(uint8_t state) {
    if (state < 25) return kStateStrings[state];
    if (state == 254) return "Mac lost ZUB";
    if (state == 255) return "Closing Show File";
    return "invalid";
}

char* VMsg::GetShowFileDataDetail(const ZKHeader* h, char* buffer) {
    return ShowFileDataDetail(h, buffer, kMaxMsgDataLength);
}

char* VMsg::ShowFileDataDetail(const ZKHeader* h, char* buffer, int dataCapacity) {
    // The buffer holds 255 bytes; texts are cut to 252 characters.
    constexpr size_t kMax = 253;
    int length = h->msgDataLength & kMsgLengthMask;
    if (length > dataCapacity) length = dataCapacity;
    if (length < 6) {
        snprintf(buffer, kMax, "!!!ERROR invalid kCmdShowFileData message!!!");
        return buffer;
    }
    const uint8_t* d = DataOf(h);
    uint16_t queue = PeekWord(d);
    uint32_t offset = PeekLong(d + 2);
    if (offset != 0 || length < 30) {
        snprintf(buffer, kMax, "offset 0x%x Q0x%x", offset, queue);
        return buffer;
    }
    uint16_t cls = PeekWord(d + 8), subclass = PeekWord(d + 10), version = PeekWord(d + 18);
    uint32_t index = PeekLong(d + 22), blobLength = PeekLong(d + 26);
    const char* className = VEventUtil::Instance()->ClassToString(cls);
    if (subclass == 220) {
        snprintf(buffer, kMax, "%s !LABEL! ID%u V%u L%u", className, index, version, blobLength);
    } else {
        snprintf(buffer, kMax, "%s SUB%u ID%u V%u L%u", className, subclass, index, version, blobLength);
    }
    return buffer;
}

char* VMsg::Dump(const ZKHeader* h, char* buffer, unsigned size, const char* prefix, int dataCapacity) {
    if (!buffer || size == 0) return buffer;
    buffer[0] = 0;
    unsigned needed = 55;
    if (prefix) {
        needed += static_cast<unsigned>(strlen(prefix));
    } else {
        prefix = CommDebugName();
    }
    if (size < needed) return buffer;
    if (!h) {
        snprintf(buffer, size, "NULL msg ptr!");
        return buffer;
    }
    int pos;
    if (size >= 100 && h->msgID == kMsgConsoleRegistration) {
        pos = snprintf(buffer, size, "%s %s/%s", prefix, GetMsgIDStr(h->msgID), GetStateString(h->msgSubID));
    } else if (size >= 100 && h->msgID == kCmdShowFileData) {
        char detail[255];
        pos = snprintf(buffer, size, "%s %s/%s", prefix, GetMsgIDStr(h->msgID),
                       ShowFileDataDetail(h, detail, dataCapacity));
    } else {
        pos = snprintf(buffer, size, "%s %s", prefix, GetMsgIDStr(h->msgID));
    }
    if (pos < 0) return buffer;
    if (static_cast<unsigned>(pos) >= size) return buffer;
    static const char kHex[] = "0123456789ABCDEF";
    auto hex = [&](unsigned v, int digits) {
        buffer[pos++] = ' ';
        for (int i = digits - 1; i >= 0; --i) buffer[pos++] = kHex[(v >> (4 * i)) & 0xF];
    };
    if (static_cast<unsigned>(pos) + 24 <= size) {
        hex(h->msgID, 2);
        hex(h->msgSubID, 2);
        hex(h->msgSource, 4);
        hex(h->msgDest, 4);
        hex(h->msgDataLength, 4);
        buffer[pos] = 0;
    }
    int n = h->msgDataLength & kMsgLengthMask;
    if (n > kMaxMsgDataLength) {
        LogInvalidLength(n, h->msgID);
        n = kMaxMsgDataLength;
    }
    if (n > dataCapacity) n = dataCapacity;
    const uint8_t* d = DataOf(h);
    for (int i = 0; i < n && size - static_cast<unsigned>(pos) > 4; ++i) {
        if (i % 4 == 0) buffer[pos++] = ' ';
        buffer[pos++] = kHex[d[i] >> 4];
        buffer[pos++] = kHex[d[i] & 0xF];
    }
    buffer[pos] = 0;
    return buffer;
}

bool VMsg::InvalidateBadMsg(ZKHeader* h) {
    if (h && h->msgDataLength <= kMaxMsgDataLength) return true;
    char dump[50];
    Dump(h, dump, sizeof(dump));
    unsigned length = h ? h->msgDataLength : 0;
    printf("\nBad msg length: %x (%s)\n", length, dump);
    VLog::LogFmt(130, "Bad msg length: %x (%s)", length, dump);
    // One tick, so that the line reaches the log before the caller goes on.
    std::this_thread::sleep_for(std::chrono::microseconds(16667));
    if (h) {
        h->msgID = kMsgInvalid;
        h->msgDataLength = 0;
    }
    return false;
}

// ---------------------------------------------------------------------------

VMsgSimple::VMsgSimple(uint8_t id, uint8_t subID, uint16_t dest) : mHeader{id, subID, gConsoleID, dest, 0} {}
VMsgSimple::~VMsgSimple() = default;

VMsgSmall::VMsgSmall(uint8_t id, uint8_t subID, uint16_t dest) {
    std::memset(mBuffer, 0, sizeof(mBuffer));
    *GetMsgPtr() = ZKHeader{id, subID, gConsoleID, dest, 0};
}
VMsgSmall::~VMsgSmall() = default;

VMsgMax::VMsgMax(uint8_t id, uint8_t subID, uint16_t dest) {
    std::memset(mBuffer, 0, sizeof(mBuffer));
    *GetMsgPtr() = ZKHeader{id, subID, gConsoleID, dest, 0};
}

VMsgMax::VMsgMax(const void* bytes, unsigned size) {
    std::memset(mBuffer, 0, sizeof(mBuffer));
    if (bytes) std::memcpy(mBuffer, bytes, size < sizeof(mBuffer) ? size : sizeof(mBuffer));
}

VMsgMax::~VMsgMax() = default;
