#include "runtime/VDataHandler.h"

#include "runtime/VDataDispatcher.h"

VDataHandler::VDataHandler(VDataDispatcher* dispatcher, uint32_t tag) : mDispatcher(dispatcher) {
    if (tag != 0 && mDispatcher != nullptr) mDispatcher->RegisterDataHandler(this, tag);
}

VDataHandler::~VDataHandler() {
    if (VDataDispatcher::IsLive(mDispatcher)) mDispatcher->RemoveDataHandler(this, 0xFFFFFFFF);
}

void VDataHandler::HandleData(uint32_t, uint32_t, TRef<VData*>) {}
