#include "runtime/SbCommLink.h"

#include <atomic>

namespace {
// Posters on any thread read it; the communication object installs it once
// at start-up on the main thread.
std::atomic<SbCommLink*> sLink{nullptr};
} // namespace

void SbCommLink::Install(SbCommLink* link) {
    sLink.store(link, std::memory_order_release);
}

SbCommLink* SbCommLink::Installed() {
    return sLink.load(std::memory_order_acquire);
}

void SignalVCommThread() {
    if (SbCommLink* link = SbCommLink::Installed()) link->Signal();
}

const char* VCommThreadDebugName() {
    SbCommLink* link = SbCommLink::Installed();
    return link ? link->DebugName() : "";
}

uint16_t VCommThreadMyIntraConsoleAddr() {
    SbCommLink* link = SbCommLink::Installed();
    return link ? link->MyIntraConsoleAddr() : 10007;
}
