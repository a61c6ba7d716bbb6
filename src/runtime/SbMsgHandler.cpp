#include "runtime/SbMsgHandler.h"

#include "runtime/VModelDispatcher.h"

SbMsgHandler::SbMsgHandler(uint8_t msgID) : mDispatcher(gModelDispatcher) {
    if (msgID != 0 && mDispatcher != nullptr) mDispatcher->RegisterHandler(this, msgID);
}

SbMsgHandler::SbMsgHandler(VModelDispatcher* dispatcher, uint8_t msgID) : mDispatcher(dispatcher) {
    if (msgID != 0 && mDispatcher != nullptr) mDispatcher->RegisterHandler(this, msgID);
}

SbMsgHandler::~SbMsgHandler() {
    if (gModelDispatcher != nullptr && VModelDispatcher::IsLive(mDispatcher))
        mDispatcher->RemoveHandler(this, 255);
}

bool SbMsgHandler::EventPreFlight(TRef<VMsg*>) {
    return false;
}

void SbMsgHandler::Intermediate(TRef<VMsg*>) {}
