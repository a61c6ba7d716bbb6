#pragma once

// Notices changes of the computer's network configuration (an IPv4 address
// added or removed, a link going up or down, a route changed) on a run loop,
// in place of the system-configuration store's change call-back.

#include "platform/runloop/RunLoop.h"

#include <functional>
#include <memory>

namespace platform {

class RunLoopSocket;

class NetAddressWatcher {
public:
    // Starts watching on `loop`; `changed` runs on the loop's thread once for
    // every batch of changes the kernel reports. Null (errno set) when the
    // routing socket cannot be had.
    static std::unique_ptr<NetAddressWatcher> Start(RunLoop loop, std::function<void()> changed,
                                                    unsigned modes = kRunLoopCommonModes);
    ~NetAddressWatcher();
    NetAddressWatcher(const NetAddressWatcher&) = delete;
    NetAddressWatcher& operator=(const NetAddressWatcher&) = delete;

private:
    NetAddressWatcher() = default;
    std::shared_ptr<RunLoopSocket> mSocket;
    std::function<void()> mChanged;
};

} // namespace platform
