#pragma once

// Keeps the latest console-state record that a console system's central unit
// broadcasts (message 200), derives the recording flag from it and hands it
// on to the main thread. No central unit sends it in this application.

#include "foundation/TRef.h"
#include "runtime/SbMsgHandler.h"
#include "runtime/VNotifier.h"

#include <atomic>
#include <cstdint>

class VZUBState : public SbMsgHandler {
public:
    static constexpr unsigned kConsoleStateSize = 136;

    VZUBState();
    ~VZUBState() override;

    void HandleMsg(TRef<VMsg*> msg) override;
    void UpdateConsoleState(const void* record, unsigned length);

    static VZUBState* sZUBState;
    static uint8_t sConsoleStateInfo[kConsoleStateSize];

private:
    VNotifier<int, int, 8> mNotifier;
};

// Any of the recording bits 0x70 in the record's word at offset 18; SendMsg
// then copies model events to the console system.
extern std::atomic<bool> gIsRecording;
