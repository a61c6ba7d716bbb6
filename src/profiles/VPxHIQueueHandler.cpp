#include "profiles/VPxHIQueueHandler.h"

#include "foundation/VData.h"
#include "foundation/VMsg.h"
#include "runtime/SbQueueBlob.h"
#include "runtime/VMsgNSDispatcher.h"

namespace {

// The top byte of a queue tag word names the entry kind.
constexpr uint32_t kTagMask = 0x00FFFFFF;

} // namespace

VPxHIQueueHandler* VPxHIQueueHandler::sInstance = nullptr;

VPxHIQueueHandler::VPxHIQueueHandler() {
    mCheckAnimation = false;
    mDisableAnimation = false;
    mAnimationTable.fill(0);
    sInstance = this;
}

VPxHIQueueHandler* VPxHIQueueHandler::Instance() {
    // Lives for the run, like the queue it reads.
    if (sInstance == nullptr) new VPxHIQueueHandler();
    return sInstance;
}

void VPxHIQueueHandler::HandleQueueMsg(TRef<VMsg*> msg) {
    if (gHIDispatcher) gHIDispatcher->dispatchMsg(msg);
}

void VPxHIQueueHandler::HandleQueueBlob(TRef<SbQueueBlob*>) {}

void VPxHIQueueHandler::HandleQueueData(uint32_t tagWord, uintptr_t value, TRef<VData*> data) {
    if (gHIDispatcher) gHIDispatcher->dispatchData(tagWord & kTagMask, value, data);
}

void VPxHIQueueHandler::HandleQueueNotification(uint32_t tag, uintptr_t value1, uintptr_t value2) {
    if (gHIDispatcher) gHIDispatcher->dispatchNotification(tag & kTagMask, value1, value2);
}
