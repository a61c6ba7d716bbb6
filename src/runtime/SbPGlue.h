#pragma once

// The posting glue of the console code: the table of task queues, the
// runtime's millisecond clock and every way of posting to a queue (messages,
// notifications, data blocks, blobs and blob requests). Posting is safe from
// any thread and never blocks; the reader owns and frees what it takes.

#include "foundation/TRef.h"
#include "runtime/SbTaskQueue.h"

#include <atomic>
#include <cstdint>

class VMsg;
class SbQueueBlob;
struct PatchItemAddrs;
struct ZKHeader;

// Queue IDs of the table. Only the model, main-thread and comm queues exist
// in this application; posts to the others take the missing-queue paths.
enum : uint8_t {
    kModelQueueID = 1,
    kOfflineConsoleQueueID = 2,
    kMainThreadQueueID = 3,
    kCommQueueID = 6,
    kPanelQueueID = 9,
    kConsoleSystemQueueID = 16,
};

// Entry kinds, in the top byte of the low 32 bits of word 1.
enum : uint8_t {
    kQEntryMsgRaw = 0x00,
    kQEntryMsg = 0x01,
    kQEntryBlob = 0x02,
    kQEntryBlobRequest = 0x08,
    kQEntryNotification = 0x10,
    kQEntryData = 0x20,
    kQEntryTimerTick = 0x80,
};

// Message IDs of notifications and data blocks carried to another console.
enum : uint8_t {
    kMsgMultiConsoleNotificationID = 211,
    kMsgMultiConsoleNotificationDataID = 212,
};

// Addresses of the intra-console services and the special addresses.
enum : uint16_t {
    kAddrConsoleSystem = 10001, // the console system's central unit
    kAddrApplication = 10007,   // where the model listens
    kAddrPanelServer = 10015,
    kAddrLuminaire = 8000,
};

inline uint8_t SbQueueEntryKind(uintptr_t word1) {
    return static_cast<uint8_t>(word1 >> 24);
}
inline bool SbQueueEntryIsQuit(const SbQueueEntry& e) {
    return static_cast<uint32_t>(e.w1) == 0xFFFFFFFFu && static_cast<uint32_t>(e.w2) == 0xFFFFFFFFu &&
           static_cast<uint32_t>(e.w3) == 0xFFFFFFFFu;
}
inline SbQueueEntry SbQuitEntry() {
    return {~uintptr_t{0}, ~uintptr_t{0}, ~uintptr_t{0}};
}

// The queue record: 13 slots, zero until start-up stores the queues.
struct SbPQueueRecord {
    static constexpr int kSlots = 13;
    std::atomic<SbTaskQueue*> slot[kSlots] = {};
};
// Allocated by start-up before anything posts (SbPGlue::CreateQueueRecord).
extern std::atomic<SbPQueueRecord*> gQs;

// Set once the main-thread dispatcher's source is installed, and once the
// model's set-up has finished; until both are set SendMsg drops everything.
extern std::atomic<bool> gHIDispatcherReady;
extern std::atomic<bool> gModelDispatcherReady;

class SbPGlue {
public:
    SbPGlue() = delete;

    // Clock. Absolute time is counted in nanoseconds of up-time; a positive
    // duration counts milliseconds, a negative one microseconds.
    static void InitGlue();
    static uint64_t UpTime();
    static uint64_t DurationToAbsolute(int duration);
    static int AbsoluteToDuration(uint64_t absolute);
    static uint64_t GetMilliS();
    static uint32_t GetMicroS();
    static uint64_t AbsoluteToMilliS(uint64_t absolute);
    static uint32_t NextAbsoluteDelta();

    // Queue table. Start-up makes the record once, before anything posts;
    // from then on the message classes post through the runtime.
    static SbPQueueRecord* CreateQueueRecord();
    // -1 for an ID without a slot.
    static int IDToSlot(uint8_t queueID);
    static SbTaskQueue* IDToQ(uint8_t queueID);
    static uint8_t QToID(SbTaskQueue* queue);
    // Stores (or, with null, clears) the queue of an ID; the caller keeps it.
    static void SetQueue(uint8_t queueID, SbTaskQueue* queue);

    // Messages.
    static void SendMsg(TRef<VMsg*> msg);
    static void MsgToQueue(TRef<VMsg*> msg, SbTaskQueue* queue);
    // A malloc'd copy of header and data, or null with a log line.
    static void* MakeCopy(TRef<VMsg*> msg, const char* caller);
    static void MsgBufferToQueue(const void* buffer, SbTaskQueue* queue, uintptr_t thirdWord);

    // Notifications and data blocks by queue ID.
    static void SendNotification(uint8_t queueID, uint16_t tag, uintptr_t value1, uintptr_t value2,
                                 bool forward);
    static void SendData(uint8_t queueID, uint16_t tag, uint32_t value, const void* bytes, uint32_t length,
                         bool forward);
    // Takes a length-prefixed malloc'd block; freed when there is no queue.
    static void SendDataBuffer(uint8_t queueID, uint16_t tag, uint32_t value, uint32_t* block);
    static void SendNotificationMsg(uint16_t dest, uint8_t queueID, uint16_t tag, uint32_t value1,
                                    uint32_t value2);
    static void SendDataMsg(uint16_t dest, uint8_t queueID, uint16_t tag, uint32_t value, const void* bytes,
                            uint32_t length);

    // Blobs. RequestShowBlob throws the integer 9999 for an index of 65536
    // or more.
    static void RequestShowBlob(uint16_t blobClass, uint16_t subclass, uint32_t index, uint8_t flags,
                                uint32_t reply);
    static void BlobToQ(TRef<SbQueueBlob*> blob, uint8_t queueID);
    static void BlobToQ(TRef<SbQueueBlob*> blob);

    // The paced system queue's push on an offline console: only split-address
    // messages are sent, straight away.
    static void SendMsgToSystem(TRef<VMsg*> msg, const PatchItemAddrs& addrs, bool checksum);

    // Posts the quit entry (all words set) to a queue.
    static void PostQuit(SbTaskQueue* queue);

    // Raw buffers without an ID that MsgBufferToQueue discarded, and copies
    // it could not allocate.
    static uint32_t GetDiscardedBufferCount();

private:
    static void Wake(SbTaskQueue* queue);
};

void SbPGlueBadMsg(const ZKHeader* header);
bool SbPGlueSanityCheckSendMsg(const ZKHeader* header);

// Installs the runtime as the foundation's way of posting (messages, data,
// notifications) and of reading the clock.
void SbPGlueInstallMsgGlue();
