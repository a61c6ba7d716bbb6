#include "app/PxOSupervisorLink.h"

#if __has_include("foundation/VTaskManager.h")
#include "foundation/VTaskManager.h"

void PxStampPlaythreadHeartbeat(std::uint64_t millis) {
    gThreadHeartbeat3.store(millis, std::memory_order_relaxed);
}
void PxMarkMachineSleepOrBreakpoint(std::uint64_t millis) {
    gLastMachineSleepOrBreakpoint.store(millis);
}
bool PxWasRecentlyStuckOnBreakpoint() {
    return VTaskManager::instance()->wasRecentlyStuckOnBreakpoint();
}
#else
// TEMPORARY until the supervisor lands on main.
#include <atomic>
std::atomic<std::uint64_t> gTmpHeartbeat3{0};
std::atomic<std::uint64_t> gTmpLastSleep{0};
void PxStampPlaythreadHeartbeat(std::uint64_t millis) {
    gTmpHeartbeat3.store(millis, std::memory_order_relaxed);
}
void PxMarkMachineSleepOrBreakpoint(std::uint64_t millis) {
    gTmpLastSleep.store(millis);
}
bool PxWasRecentlyStuckOnBreakpoint() {
    return false;
}
#endif
