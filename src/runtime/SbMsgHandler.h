#pragma once

// Base of the model's message handlers: registered with a model dispatcher
// by message ID (and, through the dispatcher, by event class).

#include "foundation/TRef.h"

#include <cstdint>

class VMsg;
class VModelDispatcher;

class SbMsgHandler {
public:
    // Registers with gModelDispatcher for the ID unless it is 0.
    explicit SbMsgHandler(uint8_t msgID);
    SbMsgHandler(VModelDispatcher* dispatcher, uint8_t msgID);
    SbMsgHandler(const SbMsgHandler&) = delete;
    SbMsgHandler& operator=(const SbMsgHandler&) = delete;
    // Leaves every table of its dispatcher.
    virtual ~SbMsgHandler();

    virtual void HandleMsg(TRef<VMsg*> msg) = 0;
    // Asked before an event that wants a confirmation is confirmed.
    virtual bool EventPreFlight(TRef<VMsg*> msg);
    // Intermediate steps of an event (sub-ID bits 0x02 and 0x40).
    virtual void Intermediate(TRef<VMsg*> msg);

    VModelDispatcher* GetDispatcher() const { return mDispatcher; }

private:
    VModelDispatcher* mDispatcher = nullptr;
};
