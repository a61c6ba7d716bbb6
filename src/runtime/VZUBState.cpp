#include "runtime/VZUBState.h"

#include "foundation/VMsg.h"
#include "runtime/SbPGlue.h"

#include <algorithm>
#include <cstring>

VZUBState* VZUBState::sZUBState = nullptr;
uint8_t VZUBState::sConsoleStateInfo[VZUBState::kConsoleStateSize] = {};
std::atomic<bool> gIsRecording{false};

VZUBState::VZUBState() : SbMsgHandler(kCmdConsoleState) {
    sZUBState = this;
}

VZUBState::~VZUBState() {
    if (sZUBState == this) sZUBState = nullptr;
}

void VZUBState::HandleMsg(TRef<VMsg*> msg) {
    if (!msg || msg->GetMsgDataLength() == 0) return;
    UpdateConsoleState(msg->GetDataPtr(), msg->GetMsgDataLength());
    SbPGlue::MsgToQueue(msg, SbPGlue::IDToQ(kMainThreadQueueID));
}

void VZUBState::UpdateConsoleState(const void* record, unsigned length) {
    std::memset(sConsoleStateInfo, 0, sizeof(sConsoleStateInfo));
    if (record != nullptr) std::memcpy(sConsoleStateInfo, record, std::min(length, kConsoleStateSize));
    mNotifier.Notify(196, 8);
    uint16_t recording;
    std::memcpy(&recording, sConsoleStateInfo + 18, sizeof(recording));
    gIsRecording = (recording & 0x70) != 0;
    SbPGlue::SendData(kMainThreadQueueID, 196, 18, sConsoleStateInfo, kConsoleStateSize, false);
}
