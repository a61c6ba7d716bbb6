#pragma once

// Static probes of the console code (provider "SabrelCommon"), visible to
// systemtap, bpftrace and `readelf -n` as stapsdt notes. Each probe has a
// semaphore that a tracer raises while it is attached, so callers can skip
// building the probe's text when nobody listens.

namespace platform {

bool ProbeEventSentEnabled();
bool ProbeMsgEnabled();
bool ProbeMsgSystemRcvEnabled();

// The event's command text.
void FireProbeEventSent(const char* eventText);
// The message ID and a short text dump of the message.
void FireProbeMsg(int msgID, const char* dump);
void FireProbeMsgSystemRcv(int msgID, const char* dump);

} // namespace platform
