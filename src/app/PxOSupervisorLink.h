#pragma once

// The process supervisor's values the play thread and the edit lock use.

#include <cstdint>

// Heartbeat slot 3: the millisecond clock at the top of every frame.
void PxStampPlaythreadHeartbeat(std::uint64_t millis);
// A frame whose sleep was out of range: the machine slept or the process was stopped.
void PxMarkMachineSleepOrBreakpoint(std::uint64_t millis);
bool PxWasRecentlyStuckOnBreakpoint();
