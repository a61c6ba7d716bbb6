#pragma once

// The process supervisor's values the communication layer reads and writes:
// the supervisor's creation time, the comm heartbeat its watchdog reads and
// the debugging switch of console-connection traces. They belong to the
// supervisor, which defines them.

#include <atomic>
#include <cstdint>

extern std::atomic<uint64_t> gUserResetTime;
extern std::atomic<uint64_t> gHeartbeat;
extern std::atomic<int64_t> gLogZUBSbEthernet;
