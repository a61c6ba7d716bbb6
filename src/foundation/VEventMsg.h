#pragma once

#include "foundation/VCDescStream.h"
#include "foundation/VMsg.h"
#include "foundation/VOBufferStream.h"

// Event flags carried in the sub-ID.
enum : uint8_t {
    kEventNoRecord = 0x01,
    kEventNoExecute = 0x02,
    kEventNeedsConfirmation = 0x08,
    kEventConfirmed = 0x10,
    kEventPartiallyExecuted = 0x20,
    kEventIntermediate = 0x40,
};

constexpr uint8_t kEventEncodingVersion = 8;
// Data offsets of the event's own header.
constexpr int kEventIDOffset = 0;
constexpr int kEventVersionOffset = 2;
constexpr int kEventCountOffset = 3;
constexpr int kEventDescOffset = 4;
// Room for descriptors behind the event's header.
constexpr int kEventDescCapacity = kMaxMsgDataLength - kEventDescOffset;

// The event's message buffer and the fixed stream over its descriptor area,
// built before the writer that uses the stream.
class VEventMsgStorage {
protected:
    VEventMsgStorage();
    alignas(8) uint8_t mEventBuffer[kMaxMsgSize];
    VOBufferStream mDescArea;
};

// An event: message 250 whose data are an event ID, the encoding version, the
// count of top-level descriptors and the descriptors. The caller adds
// descriptors with the writer's operations.
class VEventMsg : public VMsg, private VEventMsgStorage, public VCDescStream {
public:
    explicit VEventMsg(uint16_t eventID);
    VEventMsg(uint16_t eventID, uint16_t keyword);
    VEventMsg(uint16_t eventID, uint16_t key, uint32_t value);
    VEventMsg(uint16_t eventID, uint16_t key, uint32_t value, uint16_t keyword);
    VEventMsg(uint16_t eventID, uint16_t key1, uint32_t value1, uint16_t key2, uint32_t value2);
    ~VEventMsg() override;

    ZKHeader* GetMsgPtr() override { return reinterpret_cast<ZKHeader*>(mEventBuffer); }
    int GetBufferSize() override { return kMaxMsgSize; }

    // Checks the event and posts it; a bad event is logged and not sent. The
    // caller keeps its own reference.
    virtual void Send();
    void DescDone(uint32_t level) override;

    uint16_t GetEventID();
    uint8_t GetDescCount();

    // "Open" with the window's name, or null for a window not in the table.
    // The caller owns the message.
    static VEventMsg* NewOpenWindowEvent(uint16_t windowID);
    // The name of a window of the console, or null.
    static const char* GetWindowName(uint16_t windowID);
};
