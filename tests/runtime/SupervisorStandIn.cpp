// The process supervisor's values that the communication layer reads and
// stamps, until the supervisor itself is linked into these tests.

#include "runtime/SbSupervisorGlobals.h"

std::atomic<uint64_t> gUserResetTime{0};
std::atomic<uint64_t> gHeartbeat{0};
std::atomic<int64_t> gLogZUBSbEthernet{0};
