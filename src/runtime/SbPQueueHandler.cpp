#include "runtime/SbPQueueHandler.h"

#include "foundation/VData.h"
#include "foundation/VMsg.h"
#include "runtime/RuntimeLog.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbQueueBlob.h"

#include <cstdlib>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

} // namespace

void SbPQueueHandler::HandleQueueBlobRequest(short, short, uint32_t, uint8_t, uint32_t) {}
void SbPQueueHandler::HandleQueueBlob(TRef<SbQueueBlob*>) {}
void SbPQueueHandler::HandleQueueTimerTick(uint32_t) {}
void SbPQueueHandler::DisableAnimationSubContext() {}
void SbPQueueHandler::CheckAnimationTable(uint8_t) {}

int SbPQueueHandler::HandleQueue(SbTaskQueue* queue, int timeoutMs) {
    SbQueueEntry e;
    if (queue == nullptr || !queue->Wait(e, timeoutMs)) return kQueueEmpty;
    if (SbQueueEntryIsQuit(e)) return kQueueQuit;

    uint8_t kind = SbQueueEntryKind(e.w1);
    try {
        switch (kind) {
        case kQEntryMsgRaw:
        case kQEntryMsg: {
            auto* bytes = reinterpret_cast<uint8_t*>(e.w2);
            std::unique_ptr<uint8_t, FreeDeleter> owned(kind == kQEntryMsg ? bytes : nullptr);
            if (bytes == nullptr) break;
            const auto* header = reinterpret_cast<const ZKHeader*>(bytes);
            unsigned size = (header->msgDataLength & kMsgLengthMask) + kMsgHeaderSize;
            if (size > kMaxMsgSize) {
                RtLog(2, "Invalid message length 0x%x msg id 0x%x msg ptr 0x%p", header->msgDataLength,
                      header->msgID, static_cast<void*>(bytes));
                break;
            }
            if (header->msgID == kMsgLog && header->msgSubID == 255) break;
            TRef<VMsg*> msg = new VMsgMax(bytes, size);
            msg->SetReserved(static_cast<uint16_t>(e.w3 >> 16));
            msg->SetNativeWordEnd(static_cast<uint16_t>(e.w3 & 0xFFFF));
            if (mCheckAnimation) CheckAnimationTable(header->msgID);
            HandleQueueMsg(msg);
            break;
        }
        case kQEntryBlob: {
            TRef<SbQueueBlob*> blob = SbQueueBlob::MakeFromQueue(
                reinterpret_cast<void*>(e.w2), static_cast<short>(e.w1 & 0xFFFF), ((e.w1 >> 16) & 0xFF) != 0);
            if (blob) HandleQueueBlob(blob);
            break;
        }
        case kQEntryBlobRequest:
            HandleQueueBlobRequest(static_cast<short>(e.w2 >> 16), static_cast<short>(e.w2 & 0xFFFF),
                                   static_cast<uint32_t>(e.w1 & 0xFFFF),
                                   static_cast<uint8_t>((e.w1 >> 16) & 0xFF), static_cast<uint32_t>(e.w3));
            break;
        case kQEntryNotification:
            if (mDisableAnimation) DisableAnimationSubContext();
            HandleQueueNotification(static_cast<uint32_t>(e.w1 & 0xFFFFFF), e.w2, e.w3);
            break;
        case kQEntryData: {
            if (e.w3 == 0) break;
            TRef<VData*> data = new VData(reinterpret_cast<unsigned int*>(e.w3));
            if (mDisableAnimation) DisableAnimationSubContext();
            HandleQueueData(static_cast<uint32_t>(e.w1), e.w2, data);
            break;
        }
        case kQEntryTimerTick:
            HandleQueueTimerTick(static_cast<uint32_t>(e.w1 & 0xFFFFFF));
            break;
        default:
            break;
        }
    } catch (...) {
    }
    return kQueueHandled;
}
