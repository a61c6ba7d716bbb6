#pragma once

// What the foundation's loggers, alerts and the ring-buffer log need of the
// runtime's task queues, which come later in the order of building: whether
// the queue record and a queue exist, posting data blocks and notifications
// by queue ID, and the runtime's clocks. The runtime installs its
// implementation at start-up; tests install their own. While none is
// installed there is no queue record: nothing is posted (the loggers still
// write their other places), and the clocks run from the process's start.

#include "foundation/TRef.h"

#include <cstdint>

class VMsg;

class VQueueGlue {
public:
    virtual ~VQueueGlue() = default;
    // The queue record gQs exists.
    virtual bool HasQueueRecord() = 0;
    // A queue of this ID exists in this process (posts to others are
    // forwarded to the communication layer, which nobody answers here).
    virtual bool QueueExists(uint8_t queueID) = 0;
    // SbPGlue::SendData: the bytes are copied.
    virtual void SendData(uint8_t queueID, uint16_t tag, uint32_t value, const void* bytes, uint32_t length,
                          bool forward) = 0;
    // SbPGlue::MsgToQueue: the message to the queue of this ID, whatever its
    // destination says.
    virtual void MsgToQueue(TRef<VMsg*> msg, uint8_t queueID) = 0;
    // SbPGlue::SendNotification.
    virtual void SendNotification(uint8_t queueID, uint16_t tag, uintptr_t value1, uintptr_t value2,
                                  bool forward) = 0;
    // SbPGlue::GetMilliS and GetMicroS: the runtime's clocks since start-up.
    virtual uint64_t GetMilliS() = 0;
    virtual uint32_t GetMicroS() = 0;
};

// Installs the glue (null removes it) and returns the one it replaced.
VQueueGlue* InstallQueueGlue(VQueueGlue* glue);
VQueueGlue* GetQueueGlue();

// The runtime's clocks through the glue, or a monotonic clock from the
// process's start while none is installed.
uint64_t VGlueMilliS();
uint32_t VGlueMicroS();

// Queue IDs the foundation posts to.
enum : uint8_t {
    kGlueModelQueue = 1,
    kGlueMainThreadQueue = 3,
    kGlueCommQueue = 6,
    kGlueConsoleSystemQueue = 16,
};
