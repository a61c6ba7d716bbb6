#include "platform/probes/StaticProbes.h"

#define _SDT_HAS_SEMAPHORES 1
#include <sys/sdt.h>

// The semaphores live in the ".probes" section, where tracers look for them
// by the names the probe notes carry.
extern "C" {
__extension__ unsigned short SabrelCommon_event_sent_semaphore __attribute__((unused, section(".probes")));
__extension__ unsigned short SabrelCommon_msg_semaphore __attribute__((unused, section(".probes")));
__extension__ unsigned short SabrelCommon_msg_system_rcv_semaphore
    __attribute__((unused, section(".probes")));
__extension__ unsigned short SabrelCommon_show_blob_semaphore __attribute__((unused, section(".probes")));
__extension__ unsigned short SabrelCommon_show_data_notification_semaphore
    __attribute__((unused, section(".probes")));
__extension__ unsigned short SabrelCommon_show_label_change_semaphore
    __attribute__((unused, section(".probes")));
}

namespace platform {

bool ProbeEventSentEnabled() {
    return __builtin_expect(SabrelCommon_event_sent_semaphore != 0, 0);
}
bool ProbeMsgEnabled() {
    return __builtin_expect(SabrelCommon_msg_semaphore != 0, 0);
}
bool ProbeMsgSystemRcvEnabled() {
    return __builtin_expect(SabrelCommon_msg_system_rcv_semaphore != 0, 0);
}
bool ProbeShowBlobEnabled() {
    return __builtin_expect(SabrelCommon_show_blob_semaphore != 0, 0);
}
bool ProbeShowDataNotificationEnabled() {
    return __builtin_expect(SabrelCommon_show_data_notification_semaphore != 0, 0);
}
bool ProbeShowLabelChangeEnabled() {
    return __builtin_expect(SabrelCommon_show_label_change_semaphore != 0, 0);
}

void FireProbeEventSent(const char* eventText) {
    STAP_PROBE1(SabrelCommon, event_sent, eventText);
}
void FireProbeMsg(int msgID, const char* dump) {
    STAP_PROBE2(SabrelCommon, msg, msgID, dump);
}
void FireProbeMsgSystemRcv(int msgID, const char* dump) {
    STAP_PROBE2(SabrelCommon, msg_system_rcv, msgID, dump);
}
void FireProbeShowBlob(int classID, int subClassID, const char* dump) {
    STAP_PROBE3(SabrelCommon, show_blob, classID, subClassID, dump);
}
void FireProbeShowDataNotification(int16_t event, int16_t classID, int16_t start, int16_t end) {
    STAP_PROBE4(SabrelCommon, show_data_notification, event, classID, start, end);
}
void FireProbeShowLabelChange(int16_t classID, int16_t part, int16_t start, int16_t end) {
    STAP_PROBE4(SabrelCommon, show_label_change, classID, part, start, end);
}

} // namespace platform
