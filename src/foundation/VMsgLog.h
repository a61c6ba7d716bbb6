#pragma once

#include "foundation/VMsg.h"

// Carries one log text to the model task, whose log handler keeps it in the
// ring-buffer log file. The level byte travels as the sub-ID.
class VMsgLog : public VMsg {
public:
    VMsgLog(uint8_t level, const char* text);
    ~VMsgLog() override;
    ZKHeader* GetMsgPtr() override { return reinterpret_cast<ZKHeader*>(mBuffer); }
    int GetBufferSize() override { return sizeof(mBuffer); }

    // At most this many bytes of the text are carried; no terminator.
    static constexpr int kMaxLogText = 256;

private:
    alignas(8) uint8_t mBuffer[kMaxMsgSize];
};
