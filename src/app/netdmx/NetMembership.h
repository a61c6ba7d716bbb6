#pragma once

// Joining an IPv4 multicast group on one interface, as every multicast user
// of the network DMX code does it, and the text that explains a failed join.

#include <cstdint>

namespace netdmx {

// Joins `group` on the interface with address `interfaceAddr` (both host
// order). 0 on success, also when the socket is already a member; else -1
// with errno set.
int JoinGroup(int socket, std::uint32_t group, std::uint32_t interfaceAddr);

// The text for a failed join's error: the system's own text, except when the
// system's per-socket limit of group memberships is reached, which names the
// kernel setting that raises it.
const char* JoinErrorText(int error);

} // namespace netdmx
