#pragma once

#include "foundation/VCDesc.h"

#include <cstdint>

struct ZKHeader;

// Read-only view of a received event message; the caller keeps the message
// (a full-size buffer) alive. An older encoding is upgraded in place when the
// view is made. Every reader is bounded by the message's data length.
class VDescMsg {
public:
    explicit VDescMsg(ZKHeader* eventMsg);

    ZKHeader* GetMsgPtr() const { return mMsg; }
    uint16_t GetEventID() const;
    uint8_t GetCount() const;
    // The result of the event check made with the view.
    uint32_t GetCheckResult() const { return mCheck; }

    // The n-th top-level descriptor (1-based; 0 also gives the first).
    VCDesc NthItem(int16_t n, int16_t* key = nullptr) const;
    uint32_t KeyIndex(uint16_t key) const;
    VCDesc KeyItem(uint16_t key) const;

private:
    const uint8_t* Data() const;
    const uint8_t* DataEnd() const;
    VCDesc First() const;

    ZKHeader* mMsg;
    uint32_t mCheck = 0;
};
