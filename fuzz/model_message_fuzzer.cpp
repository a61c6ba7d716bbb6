// Messages as a peer console could send them, handed to the model task: the
// misc handler (store notifications, notifications and data blocks from other
// consoles, label events), the console state (registration, thumbwheel) and
// the console-system state read their data from them.
//
// Input: a sequence of messages, each an ID byte, a sub-ID byte, a 16-bit
// source, a 16-bit data length and that many data bytes (cut at the end).

#include "foundation/VMsg.h"
#include "platform/runloop/Clock.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbPModelTask.h"
#include "runtime/SbTaskQueue.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void Drain(uint8_t queueID) {
    SbQueueEntry e;
    while (SbPGlue::IDToQ(queueID)->Wait(e, 0)) SbFreeQueueEntry(e);
}

bool SetUpModel() {
    // Waits on the model queue run through the test clock without blocking.
    static platform::ManualClock clock;
    platform::InstallClock(&clock);
    SbPGlue::CreateQueueRecord();
    for (uint8_t id : {kModelQueueID, kMainThreadQueueID, kCommQueueID})
        SbPGlue::SetQueue(id, SbTaskQueue::Create());
    gHIDispatcherReady = true;
    SbPModelInit();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = SetUpModel();
    (void)ready;
    size_t at = 0;
    while (at + 6 <= size) {
        uint8_t id = data[at];
        uint8_t subID = data[at + 1];
        uint16_t source, length;
        std::memcpy(&source, data + at + 2, 2);
        std::memcpy(&length, data + at + 4, 2);
        at += 6;
        size_t n = std::min<size_t>({length, size - at, static_cast<size_t>(kMaxMsgDataLength)});
        TRef<VMsg*> msg = new VMsgMax(id, subID, 10007);
        msg->SetMsgSource(source);
        msg->Write(data + at, static_cast<short>(n));
        at += n;
        SbPGlue::SendMsg(msg);
    }
    SbPModelTask::sSbPModelTask->DoMainLoop();
    Drain(kModelQueueID);
    Drain(kMainThreadQueueID);
    Drain(kCommQueueID);
    return 0;
}
