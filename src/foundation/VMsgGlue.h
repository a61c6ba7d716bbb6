#pragma once

#include "foundation/TRef.h"

class VMsg;

// What the message classes need of the runtime, which comes later in the
// order of building: the posting of a message to the queue its destination
// names (SbPGlue::SendMsg) and the communication layer's debug name, which
// prefixes message dumps and some log lines. (The clocks and the posting of
// data and notifications are VQueueGlue's.) The runtime installs its
// implementation at start-up; tests install their own. Until one is
// installed, messages handed to SendMsg are dropped, as the runtime itself
// drops them before its dispatchers are ready.
class VMsgGlue {
public:
    virtual ~VMsgGlue() = default;
    virtual void SendMsg(TRef<VMsg*> msg) = 0;
    // Empty (not null) while there is no communication object.
    virtual const char* GetCommDebugName() = 0;
};

// Installs the glue (null removes it) and returns the one it replaced.
VMsgGlue* InstallMsgGlue(VMsgGlue* glue);
VMsgGlue* GetMsgGlue();
