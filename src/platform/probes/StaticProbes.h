#pragma once

// Static probes of the console code (provider "SabrelCommon"), visible to
// systemtap, bpftrace and `readelf -n` as stapsdt notes. Each probe has a
// semaphore that a tracer raises while it is attached, so callers can skip
// building the probe's text when nobody listens.

#include <cstdint>

namespace platform {

bool ProbeEventSentEnabled();
bool ProbeMsgEnabled();
bool ProbeMsgSystemRcvEnabled();
bool ProbeShowBlobEnabled();
bool ProbeShowDataNotificationEnabled();
bool ProbeShowLabelChangeEnabled();

// The event's command text.
void FireProbeEventSent(const char* eventText);
// The message ID and a short text dump of the message.
void FireProbeMsg(int msgID, const char* dump);
void FireProbeMsgSystemRcv(int msgID, const char* dump);
// A show blob reaching the show data: class, subclass and a compact dump.
void FireProbeShowBlob(int classID, int subClassID, const char* dump);
// A show-data change reaching the interface: its event, class and range.
void FireProbeShowDataNotification(int16_t event, int16_t classID, int16_t start, int16_t end);
// A label change reaching the interface: its class, part and range.
void FireProbeShowLabelChange(int16_t classID, int16_t part, int16_t start, int16_t end);

} // namespace platform
