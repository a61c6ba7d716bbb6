#pragma once

#include "runtime/SbPQueueHandler.h"

// The reader of the main-thread queue: start-up creates it once and hands it
// with the queue to the main-thread dispatcher's run-loop source, which
// drains the queue through it. Messages, data and notifications go on to the
// main-thread dispatcher with the entry kind stripped from their tags; blobs
// posted to the main thread are dropped.
class VPxHIQueueHandler : public SbPQueueHandler {
public:
    // The single handler, made on first use.
    static VPxHIQueueHandler* Instance();

    void HandleQueueMsg(TRef<VMsg*> msg) override;
    void HandleQueueBlob(TRef<SbQueueBlob*> blob) override;
    void HandleQueueData(uint32_t tagWord, uintptr_t value, TRef<VData*> data) override;
    void HandleQueueNotification(uint32_t tag, uintptr_t value1, uintptr_t value2) override;

    static VPxHIQueueHandler* sInstance;

private:
    VPxHIQueueHandler();
};
