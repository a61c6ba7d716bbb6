#include "runtime/VPortListener.h"

#include "runtime/RuntimeLog.h"
#include "runtime/SbNetUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

constexpr uint32_t kLoopbackAddr = 0x7F000001;

uint32_t GroupForPort(uint16_t port, bool newCITPGroup) {
    switch (port) {
    case 4809:
    case 4810:
    case 6437:
        return newCITPGroup ? VPortListener::kNewCITPGroup : VPortListener::kCITPGroup;
    case 1800:
        return VPortListener::kConsoleGroup;
    default:
        return 0;
    }
}

int SetInt(int fd, int level, int option, int value) {
    return setsockopt(fd, level, option, &value, sizeof value);
}

} // namespace

VPortListener::VPortListener(uint16_t port, const char* name) : mPort(port), mBoundPort(port) {
    std::snprintf(mName, sizeof mName, "%s", name != nullptr ? name : TextForPort(port));
}

VPortListener::~VPortListener() {
    if (mSocket && !mSocket->IsValid()) RtLog(0, "warning: error closing invalid ethernet socket ");
    DropSocket();
}

const char* VPortListener::TextForPort(uint16_t port) {
    switch (port) {
    case 1600:
        return "Nif Send Port";
    case 1700:
        return "Nif Listen Port";
    case 1750:
        return "Node Listen Port";
    case 1751:
        return "Front Panel Send Port";
    case 1752:
        return "Front Panel Listen Port";
    case 1800:
        return "Console Listen Port";
    case 1950:
        return "Nif Test Listen Port";
    default:
        return "Unknown Port";
    }
}

void VPortListener::DropSocket() {
    if (mSocket) mSocket->Invalidate();
    mSocket.reset();
}

uint16_t VPortListener::GetLocalPort() const {
    if (!IsValid()) return 0;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (getsockname(mSocket->Native(), reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
    return ntohs(local.sin_port);
}

int VPortListener::ConfigureListenSocket(Callback callback, int protocol, uint32_t interfaceAddr,
                                         bool loopbackOnly) {
    if (protocol != IPPROTO_UDP && protocol != IPPROTO_TCP) {
        RtLog(128, "ERROR invalid protocol in VPortListener::ConfigureListenSocket. must be IPPROTO_UDP or "
                   "IPPROTO_TCP");
        return -1;
    }
    int result = -1;
    for (int attempt = 0; attempt < kNetSetupAttempts; ++attempt) {
        if (attempt > 0) SbNetWaitTicks(kNetSetupRetryTicks);
        DropSocket();
        result = ConfigureOnce(callback, protocol, interfaceAddr, loopbackOnly);
        if (result >= 0) return result;
        // A group without an interface to join it on has none a moment later
        // either; the caller hears why from errno.
        if (errno == ENODEV) break;
    }
    const int error = errno;
    DropSocket();
    errno = error;
    return result;
}

int VPortListener::ConfigureOnce(const Callback& callback, int protocol, uint32_t interfaceAddr,
                                 bool loopbackOnly) {
    const bool udp = protocol == IPPROTO_UDP;
    mSocket = platform::RunLoopSocket::Create(
        udp ? SOCK_DGRAM : SOCK_STREAM, protocol,
        udp ? platform::kSocketReadCallBack : platform::kSocketAcceptCallBack, callback, 0);
    if (!mSocket) {
        RtLog(128, " Retrying failed ethernet CFSocketCreate for %s. %s", mName, SbErrnoText());
        return -1;
    }
    if (!mSocket->AddToRunLoop(platform::RunLoop::Current(), platform::kRunLoopCommonModes)) {
        RtLog(128, " Retrying failed ethernet CFSocketCreateRunLoop for %s. %s", mName, SbErrnoText());
        return -1;
    }
    const int fd = mSocket->Native();
    if (fd < 0) {
        RtLog(128, " Retrying failed ethernet native socket for %s. %s", mName, SbErrnoText());
        return -1;
    }

    int size = platform::GetSocketBufferSize(fd, SO_RCVBUF);
    if (size < 0) {
        RtLog(128, " Could not get buffer size for %s. %s", mName, SbErrnoText());
        size = kNetMinSocketBuffer;
    }
    size = std::max(size, kNetMinSocketBuffer);
    if (platform::SetSocketBufferSize(fd, SO_RCVBUF, size) != 0 ||
        SetInt(fd, SOL_SOCKET, SO_REUSEADDR, 1) != 0 ||
        (udp && SetInt(fd, SOL_SOCKET, SO_REUSEPORT, 1) != 0)) {
        RtLog(128, " Retrying failed ethernet setsockopt for %s. %s", mName, SbErrnoText());
        return -1;
    }
    // The receiving interface comes with each datagram.
    if (SetInt(fd, IPPROTO_IP, IP_PKTINFO, 1) != 0) {
        RtLog(128, " Retrying failed ethernet setsockopt IP_RECVIF %s. %s", mName, SbErrnoText());
        return -1;
    }

    uint32_t group = GroupForPort(mPort, mUseNewCITPGroup);
    uint32_t bindAddr = group != 0 ? group : loopbackOnly ? kLoopbackAddr : INADDR_ANY;
    if (group != 0) {
        ip_mreq membership{};
        membership.imr_multiaddr.s_addr = htonl(group);
        membership.imr_interface.s_addr = htonl(interfaceAddr);
        if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
            // A group joined already on that interface is what was asked for.
            bool joined = errno == EADDRINUSE && mPort != 1800;
            if (!joined) {
                const int error = errno;
                if (error == ENODEV)
                    RtLog(128, "%s: no network route for multicast to join its group on", mName);
                else
                    RtLog(128, "setsockopt(fd,IPPROTO_IP,IP_ADD_MEMBERSHIP error. %s", SbErrnoText());
                errno = error;
                return -1;
            }
        }
    }
    if (mBindAddress != 0) bindAddr = mBindAddress;

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(mPort);
    local.sin_addr.s_addr = htonl(bindAddr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        RtLog(128, "Retrying failed ethernet bind for %s. %s", mName, SbErrnoText());
        return -1;
    }
    mBoundAddress = bindAddr;
    // A stream listener listens whatever its port: one bound but not
    // listening would refuse every connection.
    if (!udp && listen(fd, 10) != 0) {
        RtLog(128, "Retrying failed ethernet listen for %s. %s", mName, SbErrnoText());
        return -1;
    }
    return 0;
}

ssize_t VPortListener::RcvAndDiscover(platform::RunLoopSocket& socket, uint8_t* buffer, sockaddr_in* sender,
                                      char* ifName, size_t ifNameCapacity) {
    return RcvAndDiscover(socket.Native(), buffer, sender, ifName, ifNameCapacity);
}

ssize_t VPortListener::RcvAndDiscover(int socket, uint8_t* buffer, sockaddr_in* sender, char* ifName,
                                      size_t ifNameCapacity) {
    if (sender != nullptr) std::memset(sender, 0, sizeof *sender);
    if (ifName != nullptr && ifNameCapacity > 0) ifName[0] = 0;
    alignas(cmsghdr) char control[1024];
    sockaddr_in from{};
    iovec io{buffer, kReceiveBufferSize};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(socket, &msg, MSG_DONTWAIT);
    if (n >= 0 && sender != nullptr) *sender = from;
    if (n < 0 || msg.msg_controllen < sizeof(cmsghdr) || (msg.msg_flags & MSG_CTRUNC)) return n;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
        in_pktinfo info{};
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        char name[IF_NAMESIZE + 1] = {};
        if (if_indextoname(static_cast<unsigned>(info.ipi_ifindex), name) == nullptr) continue;
        size_t length = std::strlen(name);
        if (ifName != nullptr && length <= 126 && length < ifNameCapacity) {
            std::memcpy(ifName, name, length);
            ifName[length] = 0;
        }
    }
    return n;
}
