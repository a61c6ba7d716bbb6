#include "runtime/SbProgress.h"

#include "foundation/VMsg.h"
#include "runtime/SbPGlue.h"

SbProgress* SbProgress::Instance() {
    static SbProgress* sInstance = new SbProgress();
    return sInstance;
}

uint32_t SbProgress::GetID() {
    if (gConsoleID >= 9001 && gConsoleID <= 9032) return (uint32_t{gConsoleID - 9000u} << 24) | 0x10000;
    return 0x21010000;
}

void SbProgress::SendNewTask(ProgressNotifyID id, const VPrograssNewInfo& info) {
    SbPGlue::SendData(kMainThreadQueueID, kProgressTag, WithSubCode(id, kNewTask), &info, sizeof(info), true);
}

void SbProgress::SendUpdate(ProgressNotifyID id, uint32_t value) {
    SbPGlue::SendNotification(kMainThreadQueueID, kProgressTag, WithSubCode(id, kUpdate), value, true);
}

void SbProgress::SendNewTotal(ProgressNotifyID id, uint32_t total) {
    SbPGlue::SendNotification(kMainThreadQueueID, kProgressTag, WithSubCode(id, kNewTotal), total, true);
}

void SbProgress::SendEnd(ProgressNotifyID id) {
    SbPGlue::SendNotification(kMainThreadQueueID, kProgressTag, WithSubCode(id, kEnd), 0, true);
}
