#pragma once

#include "foundation/TRef.h"
#include "foundation/VMsgIDs.h"

#include <atomic>
#include <cstdint>
#include <cstring>

// The 8-byte header in front of every message; native byte order in memory,
// big-endian on the wire.
struct ZKHeader {
    uint8_t msgID;
    uint8_t msgSubID;
    uint16_t msgSource;
    uint16_t msgDest;
    uint16_t msgDataLength;
};
static_assert(sizeof(ZKHeader) == 8, "the message header is exchanged byte for byte");

// Set in the length word on the wire when the data were left in the sender's
// native (little-endian) order.
constexpr uint16_t kMsgNativeOrderBit = 0x8000;
constexpr uint16_t kMsgLengthMask = 0x7FFF;
constexpr int kMsgHeaderSize = 8;
constexpr int kMaxMsgDataLength = 1016;
constexpr int kMaxMsgSize = 1024;
// Destination of a message whose first two data words are a channel and a
// device address.
constexpr uint16_t kSplitAddress = 0xFFFB;
constexpr uint16_t kSplitChannelFirst = 1, kSplitChannelLast = 2000;
constexpr uint16_t kSplitDeviceFirst = 7001, kSplitDeviceLast = 7999;

// This console's address: the source of every message it builds. The console
// state of the runtime keeps it up to date.
extern uint16_t gConsoleID;

// A payload converter reverses the bytes of the 16- and 32-bit fields of one
// message ID in place. It gets the header (fields in native order) and the
// end of the data appended in native order (0 for received data).
using MsgSwapRoutine = void (*)(ZKHeader* header, uint16_t nativeWordEnd);

// Counted message of the console runtime: a header and up to 1016 data bytes
// in a fixed buffer of the concrete class.
class VMsg {
public:
    VMsg();
    VMsg(const VMsg&) = delete;
    VMsg& operator=(const VMsg&) = delete;
    virtual ~VMsg();

    virtual void ToNativeEndian();
    virtual void ToNetworkEndian();
    virtual ZKHeader* GetMsgPtr() = 0;
    virtual uint8_t* GetDataPtr();
    virtual int GetMsgSize();
    virtual void* DetachMsgBuffer();
    virtual uint8_t GetMsgID();
    virtual void SetMsgID(uint8_t id);
    virtual uint8_t GetMsgSubID();
    virtual void SetMsgSubID(uint8_t subID);
    virtual uint16_t GetMsgSource();
    virtual void SetMsgSource(uint16_t source);
    virtual uint16_t GetMsgDest();
    virtual void SetMsgDest(uint16_t dest);
    virtual uint16_t GetMsgSplitAddressChannel();
    virtual uint16_t GetMsgSplitAddressDevice();
    virtual uint16_t GetMsgDataLength();
    virtual void SetMsgDataLength(uint16_t lengthWord);
    virtual int GetBufferSize() = 0;
    virtual int GetMaxDataLength();
    virtual int GetDataSpaceLeft();
    virtual char* Dump(char* buffer, unsigned size);
    virtual uint32_t GetSequenceNumber();
    virtual void SetSequenceNumber(uint32_t n);
    virtual int GetPosition();
    virtual bool WillFit(int n);
    virtual int GetSpaceLeft();
    virtual VMsg* Write(const void* src, short n);
    virtual VMsg* Clone(uint16_t newDest = 0);

    void IncRefCount();
    void DecRefCount();
    int GetRefCount() const { return mRefCount; }

    // Typed appends. 16- and 32-bit values go big-endian when the message was
    // told its data are written in network order; otherwise a 16-bit append
    // records how far native-order words reach, so that the payload converter
    // can warn about words it would leave unconverted.
    VMsg* AppendByte(uint8_t v) { return Write(&v, 1); }
    VMsg* AppendWord(uint16_t v);
    VMsg* AppendLong(uint32_t v);
    VMsg* AppendSWord(int16_t v) { return AppendWord(static_cast<uint16_t>(v)); }
    VMsg* AppendSLong(int32_t v) { return AppendLong(static_cast<uint32_t>(v)); }

    bool GetBigEndianData() const { return mBigEndianData; }
    void SetBigEndianData(bool bigEndian) { mBigEndianData = bigEndian; }
    // The two words that travel with a message through the task queues.
    uint16_t GetReserved() const { return mReserved; }
    void SetReserved(uint16_t v) { mReserved = v; }
    uint16_t GetNativeWordEnd() const { return mNativeWordEnd; }
    void SetNativeWordEnd(uint16_t v) { mNativeWordEnd = v; }

    // Stores the data checksum in the source field (patch addresses want it).
    void SetSourceAsChecksum();

    // Sum of the data as big-endian 16-bit words; a trailing odd byte is not
    // counted. 0xDEAD for a length the data buffer cannot hold.
    static uint16_t ComputeDataChecksum(const ZKHeader* header, int dataCapacity = kMaxMsgDataLength);

    // Conversions between native order and the wire. dataCapacity is the
    // number of data bytes the buffer behind the header holds; nothing
    // outside it is read or written.
    static void ToNativeEndianFromNetwork(ZKHeader* header, uint16_t nativeWordEnd,
                                          int dataCapacity = kMaxMsgDataLength);
    static void ToNetworkEndianFromNative(ZKHeader* header, int dataCapacity = kMaxMsgDataLength);
    static void ToSystemEndianFromNative(ZKHeader* header, uint16_t nativeWordEnd,
                                         int dataCapacity = kMaxMsgDataLength);

    // True while a payload converter runs on received (network-order) data,
    // for the converters that read a value to choose their layout.
    static bool IsConvertingFromNetwork();

    static void InstallMsgSwapper(uint8_t id, MsgSwapRoutine routine);
    static MsgSwapRoutine GetMsgSwapper(uint8_t id);

    static char* Dump(const ZKHeader* header, char* buffer, unsigned size, const char* prefix = nullptr,
                      int dataCapacity = kMaxMsgDataLength);
    static const char* GetMsgIDStr(uint8_t id);
    static const char* GetStateString(uint8_t state);
    static char* GetShowFileDataDetail(const ZKHeader* header, char* buffer);
    static bool InvalidateBadMsg(ZKHeader* header);

    // Outstanding references over all messages.
    static std::atomic<int> sTotalRefs;

protected:
    // The bytes behind the header, where the data length counts from (some
    // forms keep a header of their own there and point GetDataPtr past it).
    uint8_t* RawData() { return reinterpret_cast<uint8_t*>(GetMsgPtr()) + kMsgHeaderSize; }

private:
    static char* ShowFileDataDetail(const ZKHeader* header, char* buffer, int dataCapacity);

    uint16_t mReserved = 0;
    uint16_t mNativeWordEnd = 0;
    int32_t mRefCount = 0;
    uint32_t mSequenceNumber = 0;
    bool mBigEndianData = false;
};

// Live message objects.
extern std::atomic<int> VMsgTotalCount;

// Header-only command and request messages.
class VMsgSimple : public VMsg {
public:
    VMsgSimple(uint8_t id, uint8_t subID, uint16_t dest);
    ~VMsgSimple() override;
    ZKHeader* GetMsgPtr() override { return &mHeader; }
    int GetBufferSize() override { return kMsgHeaderSize; }

private:
    ZKHeader mHeader;
};

// Small messages (the connection messages of the TCP connections).
class VMsgSmall : public VMsg {
public:
    VMsgSmall(uint8_t id, uint8_t subID, uint16_t dest);
    ~VMsgSmall() override;
    ZKHeader* GetMsgPtr() override { return reinterpret_cast<ZKHeader*>(mBuffer); }
    int GetBufferSize() override { return sizeof(mBuffer); }

private:
    alignas(8) uint8_t mBuffer[kMsgHeaderSize + 64];
};

// The full-size message.
class VMsgMax : public VMsg {
public:
    VMsgMax(uint8_t id, uint8_t subID, uint16_t dest);
    // A message built from received or queued bytes: the header and data are
    // copied, as far as the buffer holds them; the data length is kept as
    // given so that the conversions can judge it.
    VMsgMax(const void* bytes, unsigned size);
    ~VMsgMax() override;
    ZKHeader* GetMsgPtr() override { return reinterpret_cast<ZKHeader*>(mBuffer); }
    int GetBufferSize() override { return sizeof(mBuffer); }

private:
    alignas(8) uint8_t mBuffer[kMaxMsgSize];
};

// A message whose data is one T.
template <class T>
class TMsg : public VMsg {
public:
    TMsg(uint8_t id, uint8_t subID, uint16_t dest, const T& value) {
        std::memset(mBuffer, 0, sizeof(mBuffer));
        ZKHeader* h = GetMsgPtr();
        h->msgID = id;
        h->msgSubID = subID;
        h->msgSource = gConsoleID;
        h->msgDest = dest;
        h->msgDataLength = 0;
        Write(&value, sizeof(T));
    }
    ZKHeader* GetMsgPtr() override { return reinterpret_cast<ZKHeader*>(mBuffer); }
    int GetBufferSize() override { return sizeof(mBuffer); }

private:
    static_assert(sizeof(T) <= kMaxMsgDataLength, "a message holds at most 1016 data bytes");
    alignas(8) uint8_t mBuffer[kMsgHeaderSize + sizeof(T)];
};
