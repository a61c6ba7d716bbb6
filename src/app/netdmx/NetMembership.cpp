#include "app/netdmx/NetMembership.h"

#include "runtime/SbNetUtil.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace netdmx {

int JoinGroup(int socket, std::uint32_t group, std::uint32_t interfaceAddr) {
    ip_mreq request{};
    request.imr_multiaddr.s_addr = htonl(group);
    request.imr_interface.s_addr = htonl(interfaceAddr);
    if (setsockopt(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0) return 0;
    return errno == EADDRINUSE ? 0 : -1;
}

const char* JoinErrorText(int error) {
    // Linux answers ENOBUFS once a socket holds as many memberships as
    // net.ipv4.igmp_max_memberships allows (20 by default).
    if (error == ENOBUFS)
        return "the system's limit of multicast group memberships per socket is reached "
               "(raise the kernel setting net.ipv4.igmp_max_memberships)";
    return SbErrnoText(error);
}

} // namespace netdmx
