#pragma once

// Paced queue of messages for the console system: sent one per model-loop
// turn, at most one every 2 ms, and only while the console system's own queue
// is short. Only the patch manager pushes to it, and it is never built in this
// application, so the queue stays empty.

#include "foundation/TRef.h"
#include "foundation/VMsg.h"
#include "runtime/VMsgQueue.h"

#include <cstdint>

class VMsg;

// The addresses of one patch item: the channel and up to two output devices
// (0 = none).
struct PatchItemAddrs {
    uint16_t first = 0;
    uint16_t second = 0;
    uint16_t third = 0;
};

class SbSystemMsgQueue {
public:
    static SbSystemMsgQueue* Instance();

    void push(TRef<VMsg*> msg, const PatchItemAddrs& addrs, bool checksum);
    void Idle();
    size_t Size() const { return mQueue.Size(); }

    static uint64_t sLastSendTime;

private:
    SbSystemMsgQueue() = default;
    VMsgQueue mQueue;
};
