#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/TRef.h"
#include "runtime/SbQueueBlob.h"

class VData;

// The 24-byte head of every show-data record, in the machine's own byte order.
// Records on disk and on the task queues are exactly this layout followed by
// the payload, so the fields must stay back to back.
struct BlobHeader {
    uint16_t checkSum;
    uint16_t classID;
    uint16_t subClassID;
    uint16_t stampSequence;
    uint32_t stampSeconds;
    uint16_t version;
    uint16_t consoleID;
    uint32_t index;
    uint32_t length;
};
static_assert(sizeof(BlobHeader) == 24);
static_assert(offsetof(BlobHeader, stampSeconds) == 8 && offsetof(BlobHeader, version) == 12 &&
              offsetof(BlobHeader, index) == 16 && offsetof(BlobHeader, length) == 20);

constexpr uint32_t kBlobHeaderSize = sizeof(BlobHeader);

struct BlobTimeStamp {
    uint16_t checkSum = 0;
    uint16_t sequence = 0;
    uint32_t seconds = 0;
    uint16_t consoleID = 0;
};

// The counted holder of one record; the task queues carry it through the
// queue-blob interface of the runtime.
class VBlob : public SbQueueBlob {
public:
    // Fault bits of Sanity.
    static constexpr uint32_t kFatalHeader = 0x80000000;
    static constexpr uint32_t kBadCheckSum = 0x800000;
    static constexpr uint32_t kTooLong = 0x400000;
    static constexpr uint32_t kWrongClass = 0x8000;
    static constexpr uint32_t kWrongSubClass = 0x4000;
    static constexpr uint32_t kWrongIndex = 0x2000;

    // Wraps a record allocated with malloc; the blob owns it from now on.
    VBlob(BlobHeader* record, int16_t tag, bool flag);
    VBlob(uint16_t classID, uint16_t subClassID, uint32_t index, uint16_t version, uint32_t payloadLength,
          int16_t tag = 0, bool flag = false);
    VBlob(const void* payload, uint32_t payloadLength, uint16_t classID, uint16_t subClassID, uint32_t index,
          uint16_t version, int16_t tag = 0, bool flag = false);
    // The buffer holds a byte count and a complete record of that many bytes.
    explicit VBlob(const TRef<VData*>& data);
    VBlob(const VBlob&) = delete;
    VBlob& operator=(const VBlob&) = delete;
    ~VBlob() override;

    void IncRefCount() override { ++refCount; }
    void DecRefCount() override;
    int32_t GetRefCount() const { return refCount; }

    BlobHeader* GetHeader() const { return header; }
    void* GetDataPtr() const;
    uint32_t GetDataLength() const;
    bool IsEmtpy() const;

    uint16_t GetClassID() const { return header ? header->classID : 0; }
    uint16_t GetSubClassID() const { return header ? header->subClassID : 0; }
    uint16_t GetVersion() const { return header ? header->version : 0; }
    uint32_t GetIndex() const { return header ? header->index : 0; }
    uint32_t GetLength() const { return header ? header->length : 0; }
    void SetClassID(uint16_t v);
    void SetSubClassID(uint16_t v);
    void SetVersion(uint16_t v);
    void SetIndex(uint32_t v);

    BlobTimeStamp GetTimeStamp() const;
    void GetTimeStamp(BlobTimeStamp& stamp) const;

    static uint16_t ComputeCheckSum(const BlobHeader* h);
    uint16_t ComputeCheckSum() const { return header ? ComputeCheckSum(header) : 0; }
    static void SetTimeStamp(BlobHeader* h);
    void SetTimeStamp() {
        if (header) SetTimeStamp(header);
    }
    static void CreateNowStamp(BlobTimeStamp& stamp);
    static bool AreStampsEqual(const BlobHeader* a, const BlobHeader* b);

    // Asked of the stored blob: whether the incoming copy is older and must be ignored.
    bool IsBlobStale(const TRef<VBlob*>& incoming) const;
    bool ComparePayload(const BlobHeader* other) const;

    static uint32_t Sanity(const BlobHeader* h, uint16_t classID, uint16_t subClassID, uint32_t index,
                           uint32_t maxLength);
    static uint32_t Sanity(const TRef<VBlob*>& blob, uint16_t classID, uint16_t subClassID, uint32_t index,
                           uint32_t maxLength);

    TRef<VBlob*> Clone(uint32_t index = 0) const;

    std::string Dump(uint16_t lineLimit) const;
    static std::string Dump(const BlobHeader* h, uint16_t lineLimit);
    virtual void Dump(char* buffer, unsigned int size, bool full);
    static void Dump(const BlobHeader* h, char* buffer, unsigned int size, bool full);

    // What the task queues read of a blob.
    const void* GetRecord() const override { return header; }
    short GetQueueTag() const override { return tag; }
    bool GetFlag() const override { return flag; }
    uint8_t GetTargetQueueID() const override { return queueID; }
    uint64_t GetReply() const override { return reply; }

    // Hands the lower layers what they need of blobs: the maker that turns a
    // queued record back into a blob, and the text dump for the shared
    // logger's blob lines. Start-up calls it once, before the queues run.
    static void InstallHooks();

    // The clock behind every stamp: seconds since 1 January 2001 GMT. Tests
    // install their own; nullptr restores the system clock.
    using AbsoluteTimeFn = double (*)();
    static void SetAbsoluteTimeSource(AbsoluteTimeFn fn);
    static double CurrentAbsoluteTime();

    int16_t tag = 0;
    bool flag = false;
    uint8_t queueID = 0;
    uint64_t reply = 0;

private:
    static BlobHeader* NewRecord(const void* payload, uint32_t payloadLength, uint16_t classID,
                                 uint16_t subClassID, uint32_t index, uint16_t version);

    BlobHeader* header = nullptr;
    int32_t refCount = 0;
};

// Two references to blobs are equal when both are null or the nine header
// fields of their records agree; payloads are not compared. (A const reference
// compares as a plain pointer through TRef's own operator.)
bool operator==(TRef<VBlob*>& a, TRef<VBlob*>& b);
bool operator!=(TRef<VBlob*>& a, TRef<VBlob*>& b);
