#pragma once

// Reader of one task queue: takes an entry and hands it to the operation of
// its kind.

#include "foundation/TRef.h"

#include <array>
#include <cstdint>

class VMsg;
class VData;
class SbQueueBlob;
class SbTaskQueue;

class SbPQueueHandler {
public:
    SbPQueueHandler() = default;
    SbPQueueHandler(const SbPQueueHandler&) = delete;
    SbPQueueHandler& operator=(const SbPQueueHandler&) = delete;
    virtual ~SbPQueueHandler() = default;

    enum { kQueueEmpty = 0, kQueueQuit = 1, kQueueHandled = 2 };
    // Waits at most timeoutMs for one entry: 0 when none came (or the wait
    // failed), 1 for the quit entry, 2 when an entry was handled (also when
    // its handler threw).
    int HandleQueue(SbTaskQueue* queue, int timeoutMs);

    virtual void HandleQueueMsg(TRef<VMsg*> msg) = 0;
    virtual void HandleQueueBlobRequest(short blobClass, short subclass, uint32_t index, uint8_t flags,
                                        uint32_t reply);
    virtual void HandleQueueBlob(TRef<SbQueueBlob*> blob);
    virtual void HandleQueueTimerTick(uint32_t tickCode);
    // The tag word still carries the entry kind in its top byte.
    virtual void HandleQueueData(uint32_t tagWord, uintptr_t value, TRef<VData*> data) = 0;
    virtual void HandleQueueNotification(uint32_t tag, uintptr_t value1, uintptr_t value2) = 0;
    virtual void DisableAnimationSubContext();
    virtual void CheckAnimationTable(uint8_t msgID);

protected:
    bool mCheckAnimation = false;
    bool mDisableAnimation = false;
    std::array<int32_t, 255> mAnimationTable{};
};
