#include "runtime/VMsgNotificationDataCollector.h"

#include "foundation/VMsg.h"
#include "runtime/RuntimeLog.h"
#include "runtime/SbPGlue.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kFirstPieceHeader = 16;
constexpr uint32_t kPieceHeader = 4;

template <class T>
T ReadNative(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

} // namespace

VMsgNotificationDataCollector::VMsgNotificationDataCollector(TRef<VMsg*> piece) {
    HandleMsg(piece);
}

void VMsgNotificationDataCollector::HandleMsg(TRef<VMsg*> piece) {
    if (!piece) return;
    const uint8_t* data = piece->GetDataPtr();
    uint32_t length = piece->GetMsgDataLength();
    if (length < kPieceHeader) {
        mAbort = true;
        RtLog(2, "Internal Error - Notification Data piece too short: %u", length);
        return;
    }
    uint32_t offset = ReadNative<uint32_t>(data);
    if (offset != mNextOffset) {
        if (offset != 0) {
            mAbort = true;
            RtLog(2, "Internal Error - Notification Data Offset Mismatch expect %d, got %d",
                  static_cast<int>(mNextOffset), static_cast<int>(offset));
            return;
        }
        RtLog(2, "Internal Error - Discarding stale Notification Data, Handler Offset: %d",
              static_cast<int>(mNextOffset));
        mAbort = false;
    }
    mNextOffset = offset;
    uint32_t skip = kPieceHeader;
    if (offset == 0) {
        if (length < kFirstPieceHeader) {
            mAbort = true;
            RtLog(2, "Internal Error - Notification Data piece too short: %u", length);
            return;
        }
        mQueueID = ReadNative<uint16_t>(data + 4);
        mTag = ReadNative<uint16_t>(data + 6);
        mValue = ReadNative<uint32_t>(data + 8);
        mTotalLength = ReadNative<uint32_t>(data + 12);
        mStream.clear();
        mStream.shrink_to_fit();
        mHaveStream = false;
        if (mTotalLength <= kMaxBlockLength) {
            try {
                mStream.reserve(mTotalLength);
                mHaveStream = true;
            } catch (const std::bad_alloc&) {
            }
        }
        skip = kFirstPieceHeader;
    }
    if (!mHaveStream) {
        mAbort = true;
        RtLog(2, "Internal Error - Out of memory in data collector %d", static_cast<int>(offset));
        return;
    }
    mStream.insert(mStream.end(), data + skip, data + length);
    mNextOffset += length - skip;
}

bool VMsgNotificationDataCollector::IsDone() {
    if (mAbort) {
        std::printf("    Aborting bad notification block\n");
        return true;
    }
    if (!mHaveStream) return false;
    uint32_t received = static_cast<uint32_t>(mStream.size());
    if (received > mTotalLength) {
        mAbort = true;
        RtLog(2, "Internal Error - Notification Data Offset Mismatch. Data Offset: %d  Message Offset: %d",
              static_cast<int>(mTotalLength), static_cast<int>(received));
        return true;
    }
    if (received == mTotalLength) {
        SbPGlue::SendData(static_cast<uint8_t>(mQueueID & 0xFF), mTag, mValue, mStream.data(), mTotalLength,
                          false);
        return true;
    }
    return false;
}
