#pragma once

// Puts one data block, carried from another console as message-212 pieces,
// back together and delivers it to its queue once complete.

#include "foundation/TRef.h"

#include <cstdint>
#include <vector>

class VMsg;

class VMsgNotificationDataCollector {
public:
    // A block announces its own length; longer ones are refused as if the
    // memory for them could not be had.
    static constexpr uint32_t kMaxBlockLength = 16u * 1024u * 1024u;

    // Starts from a piece (normally the first) and takes it.
    explicit VMsgNotificationDataCollector(TRef<VMsg*> piece);
    VMsgNotificationDataCollector(const VMsgNotificationDataCollector&) = delete;
    VMsgNotificationDataCollector& operator=(const VMsgNotificationDataCollector&) = delete;

    void HandleMsg(TRef<VMsg*> piece);
    // True when the block was delivered or aborted; false while pieces are
    // missing.
    bool IsDone();

    void IncRefCount() { ++mRefCount; }
    void DecRefCount() {
        if (--mRefCount <= 0) delete this;
    }

private:
    ~VMsgNotificationDataCollector() = default;

    int32_t mRefCount = 0;
    bool mAbort = false;
    bool mHaveStream = false;
    uint32_t mNextOffset = 0;
    uint16_t mQueueID = 0;
    uint16_t mTag = 0;
    uint32_t mValue = 0;
    uint32_t mTotalLength = 0;
    std::vector<uint8_t> mStream;
};
