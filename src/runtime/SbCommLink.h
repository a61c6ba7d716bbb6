#pragma once

// What the posting glue needs of the communication object: waking its queue
// reader, its log prefix and the intra-console address of its own service.
// The communication object installs itself here when it is built; until then
// a wake-up does nothing (the entries stay queued), the prefix is empty and
// the address is the application service's.

#include <cstdint>

class SbCommLink {
public:
    virtual ~SbCommLink() = default;
    virtual void Signal() = 0;
    virtual const char* DebugName() const = 0;
    virtual uint16_t MyIntraConsoleAddr() const = 0;

    static void Install(SbCommLink* link);
    static SbCommLink* Installed();
};

void SignalVCommThread();
const char* VCommThreadDebugName();
uint16_t VCommThreadMyIntraConsoleAddr();
