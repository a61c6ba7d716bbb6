#pragma once

// What the task queues need of a show-data blob. The blob class itself
// belongs to the show data model, which derives it from this interface and
// installs the maker that the queue readers use to turn a queued record back
// into a blob.

#include "foundation/TRef.h"

#include <cstdint>

class SbQueueBlob {
public:
    virtual ~SbQueueBlob() = default;

    virtual void IncRefCount() = 0;
    // Frees record and blob when no holder remains.
    virtual void DecRefCount() = 0;

    // The 24-byte header and payload; the header's u32 at bytes 20 to 23
    // holds the record's total length.
    virtual const void* GetRecord() const = 0;
    virtual short GetQueueTag() const = 0;
    virtual bool GetFlag() const = 0;
    virtual uint8_t GetTargetQueueID() const = 0;
    virtual uint64_t GetReply() const = 0;

    static constexpr uint32_t kHeaderSize = 24;
    static uint32_t RecordLength(const void* record);

    // Makes a blob that owns `record` (malloc'd); installed by the show data.
    // A maker that answers null leaves the record to the caller.
    using Maker = SbQueueBlob* (*)(void* record, short queueTag, bool flag);
    static void InstallMaker(Maker maker);
    static bool MakerInstalled();
    // The blob made from a queued record, or none (and the record freed, with
    // a log line) while no maker is installed.
    static TRef<SbQueueBlob*> MakeFromQueue(void* record, short queueTag, bool flag);
};
