#pragma once

// Reading and building the data of the show-file messages. Data travel in
// the message's own byte order: native, or big-endian when the message says
// so. A reader never goes past the data length the message declares, nor
// past the message's buffer.

#include "foundation/TRef.h"
#include "foundation/VMsg.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

class ShowFileMsgReader {
public:
    explicit ShowFileMsgReader(VMsg& msg)
        : mData(msg.GetDataPtr()), mLength(static_cast<size_t>(std::min<int>(
                                       msg.GetMsgDataLength(), std::max(msg.GetMaxDataLength(), 0)))),
          mSwap(msg.GetBigEndianData()) {}

    bool U8(uint8_t& v) { return Bytes(&v, 1); }
    bool U16(uint16_t& v) {
        if (!Bytes(&v, 2)) return false;
        if (mSwap) v = __builtin_bswap16(v);
        return true;
    }
    bool S16(int16_t& v) {
        uint16_t u;
        if (!U16(u)) return false;
        v = static_cast<int16_t>(u);
        return true;
    }
    bool U32(uint32_t& v) {
        if (!Bytes(&v, 4)) return false;
        if (mSwap) v = __builtin_bswap32(v);
        return true;
    }
    bool Bytes(void* out, size_t n) {
        if (n > Remaining()) return false;
        if (n) std::memcpy(out, mData + mPos, n);
        mPos += n;
        return true;
    }
    bool Skip(size_t n) {
        if (n > Remaining()) return false;
        mPos += n;
        return true;
    }
    const uint8_t* Here() const { return mData + mPos; }
    size_t Remaining() const { return mLength - mPos; }
    size_t Position() const { return mPos; }
    size_t Length() const { return mLength; }

private:
    const uint8_t* mData;
    size_t mLength;
    size_t mPos = 0;
    bool mSwap;
};

// A full-size message from this console with the given header.
TRef<VMsg*> ShowFileMsg(uint8_t id, uint8_t subID, uint16_t source, uint16_t dest);
