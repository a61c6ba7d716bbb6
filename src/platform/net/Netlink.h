#pragma once

// Routing-socket (rtnetlink) requests of the network stand-ins: one dump of
// links, addresses or routes, message by message.

#include <functional>

struct nlmsghdr;

namespace platform {

// Sends a dump request of `type` (RTM_GETLINK, RTM_GETADDR, RTM_GETROUTE) for
// `family` and hands every answer message to `each`; false (errno set) when
// the socket, the request or a read failed or the kernel answered an error.
bool NetlinkDump(int type, int family, const std::function<void(const nlmsghdr*)>& each);

} // namespace platform
