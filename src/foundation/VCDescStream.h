#pragma once

#include "foundation/VCDesc.h"
#include "platform/foundation/PlData.h"
#include "platform/foundation/PlString.h"

#include <cstdint>
#include <string>
#include <vector>

class VOBufferStream;
class VChannelBits;
class VDMXBits;
class VFuncFilter;

// The platform's UTC date-time: 48-bit seconds since 1904 and a 16-bit fraction.
struct UTCDateTime {
    uint16_t highSeconds = 0;
    uint32_t lowSeconds = 0;
    uint16_t fraction = 0;
};

// Writes descriptor streams, always little-endian. The top level gets no
// terminator from the writer; lists get theirs when they are closed.
class VCDescStream {
public:
    static constexpr uint32_t kMaxLevels = 32;

    // Writes into a growable stream of its own.
    explicit VCDescStream(uint32_t initialSize, bool countedListMode = false);
    // Writes into the caller's stream.
    explicit VCDescStream(VOBufferStream* stream, bool countedListMode = false);
    VCDescStream(const VCDescStream&) = delete;
    VCDescStream& operator=(const VCDescStream&) = delete;
    virtual ~VCDescStream();

    // Called after each completed descriptor with the level it belongs to.
    virtual void DescDone(uint32_t level);

    VOBufferStream* GetStream() const { return mStream; }
    uint32_t GetLevel() const { return mLevel; }
    uint32_t GetItemCount(uint32_t level) const { return level <= kMaxLevels ? mItemCount[level] : 0; }
    bool IsCountedListMode() const { return mCountedListMode; }

    bool OpenList(uint16_t key);
    void CloseList(bool removeIfEmpty = false);
    bool OpenRangeList(uint16_t key);
    void AddRangeValue(int32_t value);
    void CloseRangeList(bool removeIfEmpty = false);
    bool WriteChannelBits(uint16_t key, const VChannelBits& bits, bool removeIfEmpty = false);
    bool WriteDMXBits(uint16_t key, const VDMXBits& bits, bool removeIfEmpty = false);

    void WriteKeyword(uint16_t key);
    void WriteByte(uint16_t key, uint8_t value);
    void WriteBoolean(uint16_t key, bool value, bool skipIfFalse = false);
    void WriteUInt16(uint16_t key, uint16_t value);
    void WriteUInt32(uint16_t key, uint32_t value);
    void WriteUInt64(uint16_t key, uint64_t value);
    void WriteSInt16(uint16_t key, int16_t value);
    void WriteSInt32(uint16_t key, int32_t value);
    void WriteSInt64(uint16_t key, int64_t value);
    void WriteUInt(uint16_t key, uint64_t value, bool skipIfZero = false);
    void WriteSInt(uint16_t key, int64_t value, bool skipIfZero = false);
    void WriteFloat32(uint16_t key, float value, bool skipIfZero = false);
    void WriteFloat64(uint16_t key, double value, bool skipIfZero = false);
    void WriteFloat(uint16_t key, double value, bool skipIfZero = false);
    void Write2DecFixed(uint16_t key, uint32_t hundredths);
    void Write3DecFixed(uint16_t key, uint32_t thousandths);
    void WritePackedTime(uint16_t key, uint16_t packedTime);
    void WriteConstant(uint16_t key, uint16_t keyword);
    void WriteUTCDateTime(uint16_t key, const UTCDateTime& value);
    void WriteFuncFilter(uint16_t key, const VFuncFilter& filter);
    void WriteCueSpec(uint16_t key, uint32_t value);
    void WriteCueNumber(uint16_t key, uint16_t cueList, float cue);
    void WriteCueNumber(uint16_t key, float cue);

    void WriteCString(uint16_t key, const char* text, bool skipIfEmpty = false);
    void WritePString(uint16_t key, const unsigned char* pascal, bool skipIfEmpty = false);
    // A platform string (nil when absent); text that is not ASCII is not written.
    void WriteCFString(uint16_t key, const platform::PlString& text, bool skipIfEmpty = false);
    void WriteDesc(uint16_t key, uint16_t type, const void* data, uint32_t length);
    void WriteDesc(const VCDesc& desc);
    void WriteCompressedData(uint16_t key, const void* data, uint32_t size);
    void WriteCFData(uint16_t key, const platform::PlData& data);

private:
    // Returns the flags byte and, in the high half, the type byte.
    uint16_t TypeHeader(uint16_t key, uint16_t type, uint32_t length);
    void Fixed(uint16_t key, uint16_t type, const void* value, uint32_t size);
    void Put(const void* bytes, uint32_t count);
    void PutAt(const void* bytes, uint32_t count, uint32_t at);
    void WriteRange(bool unsignedWriter);
    uint32_t Position() const;

    VOBufferStream* mStream;
    bool mCountedListMode;
    uint32_t mLevel = 0;
    uint16_t mHeader[kMaxLevels + 1] = {};
    uint32_t mStart[kMaxLevels + 1] = {};
    uint32_t mItemCount[kMaxLevels + 1] = {};
    uint32_t mLastHeaderEnd = 0;
    bool mRangeOpen = false;
    bool mOwnsStream;
    int64_t mRangeStart = 0;
    int64_t mRangeEnd = 0;
};
