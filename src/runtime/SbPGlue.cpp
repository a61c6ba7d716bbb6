#include "runtime/SbPGlue.h"

#include "foundation/VMsg.h"
#include "foundation/VMsgGlue.h"
#include "foundation/VQueueGlue.h"
#include "runtime/RuntimeLog.h"
#include "runtime/SbCommLink.h"
#include "runtime/SbQueueBlob.h"
#include "runtime/VMsgNSDispatcher.h"
#include "runtime/VZUBState.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

std::atomic<SbPQueueRecord*> gQs{nullptr};
std::atomic<bool> gHIDispatcherReady{false};
std::atomic<bool> gModelDispatcherReady{false};

namespace {

std::atomic<uint32_t> sDiscardedBuffers{0};

// Notifications and data carried to another console: 211 is 12 bytes, 212
// pieces start with their offset and, for the first, the post's values.
struct NotificationPayload {
    uint16_t queueID;
    uint16_t tag;
    uint32_t value1;
    uint32_t value2;
};
static_assert(sizeof(NotificationPayload) == 12);

struct DataPieceHeader {
    uint32_t offset;
    uint16_t queueID;
    uint16_t tag;
    uint32_t value;
    uint32_t totalLength;
};
static_assert(sizeof(DataPieceHeader) == 16);

// Destinations 10000 to 10050 that belong to the console system's services.
constexpr uint64_t kCommServiceMask = 0x400000000A17FULL;

uint16_t SourceFor(uint16_t dest) {
    return (dest >= 10000 && dest <= 10050) ? VCommThreadMyIntraConsoleAddr() : gConsoleID;
}

} // namespace

// ---------------------------------------------------------------------------
// Queue table

SbPQueueRecord* SbPGlue::CreateQueueRecord() {
    SbPQueueRecord* record = gQs.load();
    if (record != nullptr) return record;
    // From now on the message classes post through the runtime.
    SbPGlueInstallMsgGlue();
    auto* fresh = new SbPQueueRecord();
    if (gQs.compare_exchange_strong(record, fresh)) return fresh;
    delete fresh;
    return record;
}

int SbPGlue::IDToSlot(uint8_t queueID) {
    switch (queueID) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 3;
    case 5:
        return 4;
    case 6:
        return 5;
    case 8:
        return 7;
    case 9:
        return 9;
    case 16:
        return 10;
    case 32:
        return 11;
    default:
        return -1;
    }
}

SbTaskQueue* SbPGlue::IDToQ(uint8_t queueID) {
    SbPQueueRecord* record = gQs.load(std::memory_order_acquire);
    int slot = IDToSlot(queueID);
    if (record == nullptr || slot < 0) return nullptr;
    return record->slot[slot].load(std::memory_order_acquire);
}

uint8_t SbPGlue::QToID(SbTaskQueue* queue) {
    // Queue 9 is not looked up: its queue answers 0.
    static constexpr uint8_t kOrder[] = {1, 2, 3, 5, 4, 6, 8, 16, 32};
    if (queue == nullptr) return 0;
    for (uint8_t id : kOrder)
        if (IDToQ(id) == queue) return id;
    return 0;
}

void SbPGlue::SetQueue(uint8_t queueID, SbTaskQueue* queue) {
    int slot = IDToSlot(queueID);
    if (slot < 0) return;
    CreateQueueRecord()->slot[slot].store(queue, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Messages

void SbPGlue::Wake(SbTaskQueue* queue) {
    // The model queue's reader is pumped by the application and its blocking
    // read returns by itself; the comm wake-up does not reach it.
    if (queue == IDToQ(kMainThreadQueueID))
        SignalMainThread();
    else
        SignalVCommThread();
}

void SbPGlue::SendMsg(TRef<VMsg*> msg) {
    if (!msg) return;
    SbTaskQueue* comm = IDToQ(kCommQueueID);
    SbTaskQueue* model = IDToQ(kModelQueueID);
    if (model == nullptr) {
        MsgToQueue(msg, comm);
        return;
    }
    if (!gHIDispatcherReady.load() || !gModelDispatcherReady.load()) return;

    uint16_t dest = msg->GetMsgDest();
    switch (dest) {
    case 65530:
    case 65531:
    case 65532:
    case 65534:
    case 65535:
        MsgToQueue(msg, comm);
        return;
    case kAddrApplication:
        MsgToQueue(msg, model);
        if (msg->GetMsgID() == kConsoleHIEvent && gIsRecording.load() && (msg->GetMsgSubID() & 0x01) == 0) {
            TRef<VMsg*> clone = msg->Clone(kAddrConsoleSystem);
            clone->SetMsgSubID(clone->GetMsgSubID() | 0x02);
            MsgToQueue(clone, comm);
        }
        return;
    case kAddrLuminaire:
        MsgToQueue(msg, comm);
        return;
    default:
        break;
    }
    if (dest >= 10000 && dest <= 10050 && ((kCommServiceMask >> (dest - 10000)) & 1) != 0) {
        MsgToQueue(msg, comm);
        return;
    }
    if (dest == gConsoleID && gConsoleID != 0)
        MsgToQueue(msg, model);
    else
        MsgToQueue(msg, comm);
}

void* SbPGlue::MakeCopy(TRef<VMsg*> msg, const char* caller) {
    if (!msg) {
        RtLog(2, "FATAL: null message pointer in SbPGlue::%s", caller);
        return nullptr;
    }
    int size = msg->GetMsgSize();
    if (size <= 0) {
        RtLog(2, "WARNING: zero message length in SbPGlue::%s", caller);
        return nullptr;
    }
    // Never read past the message's own buffer, and make the copy's length
    // word agree with what was copied: the readers size their copy from it.
    size = std::min(size, msg->GetBufferSize());
    auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (copy == nullptr) {
        RtLog(2, "FATAL: malloc returned 0 in SbPGlue::%s", caller);
        return nullptr;
    }
    std::memcpy(copy, msg->GetMsgPtr(), static_cast<size_t>(size));
    auto* header = reinterpret_cast<ZKHeader*>(copy);
    header->msgDataLength = static_cast<uint16_t>((header->msgDataLength & kMsgNativeOrderBit) |
                                                  static_cast<uint16_t>(size - kMsgHeaderSize));
    return copy;
}

void SbPGlue::MsgToQueue(TRef<VMsg*> msg, SbTaskQueue* queue) {
    if (queue == nullptr) return;
    void* copy = MakeCopy(msg, "MsgToQueue");
    if (copy == nullptr) return;
    uintptr_t carried = (uintptr_t{msg->GetReserved()} << 16) | msg->GetNativeWordEnd();
    if (!queue->Notify({uintptr_t{kQEntryMsg} << 24, reinterpret_cast<uintptr_t>(copy), carried})) {
        std::free(copy);
        return;
    }
    Wake(queue);
}

void SbPGlue::MsgBufferToQueue(const void* buffer, SbTaskQueue* queue, uintptr_t thirdWord) {
    const auto* header = static_cast<const ZKHeader*>(buffer);
    if (queue == nullptr) {
        if (header != nullptr)
            std::printf("%s: dropping msg id %d, dest %d, MsgBufferToQueue queue 0\n", VCommThreadDebugName(),
                        header->msgID, header->msgDest);
        return;
    }
    if (header == nullptr) return;
    // A raw buffer says its own size; cap it at the largest message.
    size_t size = std::min<size_t>((header->msgDataLength & kMsgLengthMask) + kMsgHeaderSize, kMaxMsgSize);
    auto* copy = static_cast<uint8_t*>(std::malloc(size));
    if (copy == nullptr) {
        std::printf("null pointer in MsgBufferToQueue\n");
        ++sDiscardedBuffers;
        return;
    }
    std::memcpy(copy, buffer, size);
    auto* h = reinterpret_cast<ZKHeader*>(copy);
    h->msgDataLength =
        static_cast<uint16_t>((h->msgDataLength & kMsgNativeOrderBit) | (size - kMsgHeaderSize));
    if (h->msgID == 0) {
        std::free(copy);
        ++sDiscardedBuffers;
        return;
    }
    if (!queue->Notify({uintptr_t{kQEntryMsg} << 24, reinterpret_cast<uintptr_t>(copy), thirdWord})) {
        std::free(copy);
        return;
    }
    Wake(queue);
}

uint32_t SbPGlue::GetDiscardedBufferCount() {
    return sDiscardedBuffers.load();
}

void SbPGlue::PostQuit(SbTaskQueue* queue) {
    if (queue != nullptr) queue->Notify(SbQuitEntry());
}

// ---------------------------------------------------------------------------
// Notifications and data

void SbPGlue::SendNotification(uint8_t queueID, uint16_t tag, uintptr_t value1, uintptr_t value2,
                               bool forward) {
    if (SbTaskQueue* queue = IDToQ(queueID)) {
        if (queue->Notify({(uintptr_t{kQEntryNotification} << 24) | tag, value1, value2})) Wake(queue);
        return;
    }
    if (!forward) return;
    switch (queueID) {
    case kModelQueueID:
    case kMainThreadQueueID:
        SendNotificationMsg(kAddrApplication, queueID, tag, static_cast<uint32_t>(value1),
                            static_cast<uint32_t>(value2));
        break;
    case kPanelQueueID:
    case kConsoleSystemQueueID:
        SendNotificationMsg(kAddrPanelServer, queueID, tag, static_cast<uint32_t>(value1),
                            static_cast<uint32_t>(value2));
        break;
    default:
        std::printf("%s: Notification Dumped.  Queue: %d  Tag: %d\n", VCommThreadDebugName(), queueID, tag);
        break;
    }
}

void SbPGlue::SendData(uint8_t queueID, uint16_t tag, uint32_t value, const void* bytes, uint32_t length,
                       bool forward) {
    if (length == 0) return;
    if (SbTaskQueue* queue = IDToQ(queueID)) {
        auto* block = static_cast<uint32_t*>(std::malloc(size_t{length} + 4));
        if (block == nullptr) return;
        block[0] = length;
        if (bytes != nullptr)
            std::memcpy(block + 1, bytes, length);
        else
            std::memset(block + 1, 0, length);
        if (queue->Notify({(uintptr_t{kQEntryData} << 24) | tag, value, reinterpret_cast<uintptr_t>(block)}))
            Wake(queue);
        else
            std::free(block);
        return;
    }
    if (!forward) return;
    switch (queueID) {
    case kModelQueueID:
    case kMainThreadQueueID:
        SendDataMsg(kAddrApplication, queueID, tag, value, bytes, length);
        break;
    case kPanelQueueID:
    case kConsoleSystemQueueID:
        SendDataMsg(kAddrPanelServer, queueID, tag, value, bytes, length);
        break;
    default:
        std::printf("%s: Data Msg Dumped.  Queue: %d  Tag: %d\n", VCommThreadDebugName(), queueID, tag);
        break;
    }
}

void SbPGlue::SendDataBuffer(uint8_t queueID, uint16_t tag, uint32_t value, uint32_t* block) {
    if (block == nullptr) return;
    SbTaskQueue* queue = IDToQ(queueID);
    if (queue == nullptr ||
        !queue->Notify({(uintptr_t{kQEntryData} << 24) | tag, value, reinterpret_cast<uintptr_t>(block)})) {
        std::free(block);
        return;
    }
    Wake(queue);
}

void SbPGlue::SendNotificationMsg(uint16_t dest, uint8_t queueID, uint16_t tag, uint32_t value1,
                                  uint32_t value2) {
    TRef<VMsg*> msg = new VMsgMax(kMsgMultiConsoleNotificationID, 0, dest);
    msg->SetMsgSource(SourceFor(dest));
    NotificationPayload payload{queueID, tag, value1, value2};
    msg->Write(&payload, sizeof(payload));
    SendMsg(msg);
}

void SbPGlue::SendDataMsg(uint16_t dest, uint8_t queueID, uint16_t tag, uint32_t value, const void* bytes,
                          uint32_t length) {
    // Senders of 212 all run on the main thread; the counter is not locked.
    static uint8_t sTransaction = 0;
    uint8_t transaction = ++sTransaction;
    if (length == 0) return;
    const auto* src = static_cast<const uint8_t*>(bytes);
    uint32_t offset = 0;
    while (offset < length) {
        TRef<VMsg*> piece = new VMsgMax(kMsgMultiConsoleNotificationDataID, transaction, dest);
        piece->SetMsgSource(SourceFor(dest));
        if (offset == 0) {
            DataPieceHeader head{0, queueID, tag, value, length};
            piece->Write(&head, sizeof(head));
        } else {
            piece->Write(&offset, sizeof(offset));
        }
        uint32_t n = std::min<uint32_t>(length - offset, static_cast<uint32_t>(piece->GetDataSpaceLeft()));
        piece->Write(src + offset, static_cast<short>(n));
        offset += n;
        SendMsg(piece);
    }
}

// ---------------------------------------------------------------------------
// Blobs

void SbPGlue::RequestShowBlob(uint16_t blobClass, uint16_t subclass, uint32_t index, uint8_t flags,
                              uint32_t reply) {
    if (index >= 65536) throw 9999;
    SbTaskQueue* model = IDToQ(kModelQueueID);
    if (model == nullptr) return;
    model->Notify({(uintptr_t{kQEntryBlobRequest} << 24) | (uintptr_t{flags} << 16) | index,
                   (uintptr_t{blobClass} << 16) | subclass, reply});
}

void SbPGlue::BlobToQ(TRef<SbQueueBlob*> blob, uint8_t queueID) {
    if (!blob) return;
    SbTaskQueue* queue = IDToQ(queueID);
    if (queue == nullptr) return;
    const void* record = blob->GetRecord();
    if (record == nullptr) return;
    uint32_t length = SbQueueBlob::RecordLength(record);
    if (length < SbQueueBlob::kHeaderSize) {
        RtLog(2, "SbPGlue::BlobToQ dropping a blob record of %u bytes", length);
        return;
    }
    void* copy = std::malloc(length);
    if (copy == nullptr) return;
    std::memcpy(copy, record, length);
    uintptr_t word1 = (uintptr_t{kQEntryBlob} << 24) | (uintptr_t{blob->GetFlag() ? 1u : 0u} << 16) |
                      static_cast<uint16_t>(blob->GetQueueTag());
    if (!queue->Notify(
            {word1, reinterpret_cast<uintptr_t>(copy), static_cast<uintptr_t>(blob->GetReply())})) {
        std::free(copy);
        return;
    }
    Wake(queue);
}

void SbPGlue::BlobToQ(TRef<SbQueueBlob*> blob) {
    if (!blob) return;
    BlobToQ(blob, blob->GetTargetQueueID());
}

// ---------------------------------------------------------------------------

void SbPGlueBadMsg(const ZKHeader* header) {
    char dump[101] = {};
    if (header != nullptr) VMsg::Dump(header, dump, sizeof(dump));
    RtLog(0, "%s BAD Msg: %s", VCommThreadDebugName(), dump);
}

bool SbPGlueSanityCheckSendMsg(const ZKHeader*) {
    return true;
}

namespace {

class RuntimeMsgGlue final : public VMsgGlue {
public:
    void SendMsg(TRef<VMsg*> msg) override { SbPGlue::SendMsg(msg); }
    const char* GetCommDebugName() override { return VCommThreadDebugName(); }
};

class RuntimeQueueGlue final : public VQueueGlue {
public:
    bool HasQueueRecord() override { return gQs.load() != nullptr; }
    bool QueueExists(uint8_t queueID) override { return SbPGlue::IDToQ(queueID) != nullptr; }
    void SendData(uint8_t queueID, uint16_t tag, uint32_t value, const void* bytes, uint32_t length,
                  bool forward) override {
        SbPGlue::SendData(queueID, tag, value, bytes, length, forward);
    }
    void MsgToQueue(TRef<VMsg*> msg, uint8_t queueID) override {
        SbPGlue::MsgToQueue(msg, SbPGlue::IDToQ(queueID));
    }
    void SendNotification(uint8_t queueID, uint16_t tag, uintptr_t value1, uintptr_t value2,
                          bool forward) override {
        SbPGlue::SendNotification(queueID, tag, value1, value2, forward);
    }
    uint64_t GetMilliS() override { return SbPGlue::GetMilliS(); }
    uint32_t GetMicroS() override { return SbPGlue::GetMicroS(); }
};

} // namespace

void SbPGlueInstallMsgGlue() {
    static RuntimeMsgGlue sGlue;
    static RuntimeQueueGlue sQueueGlue;
    InstallMsgGlue(&sGlue);
    InstallQueueGlue(&sQueueGlue);
}
