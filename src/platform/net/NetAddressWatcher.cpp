#include "platform/net/NetAddressWatcher.h"

#include "platform/net/RunLoopSocket.h"

#include <cerrno>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

std::unique_ptr<NetAddressWatcher> NetAddressWatcher::Start(RunLoop loop, std::function<void()> changed,
                                                            unsigned modes) {
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return nullptr;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        return nullptr;
    }
    std::unique_ptr<NetAddressWatcher> watcher(new NetAddressWatcher);
    watcher->mChanged = std::move(changed);
    NetAddressWatcher* self = watcher.get();
    watcher->mSocket = RunLoopSocket::CreateWithNative(
        fd, kSocketReadCallBack,
        [self](RunLoopSocket& s, SocketCallBackType, const sockaddr_in*, const void*, std::size_t) {
            char buffer[16 * 1024];
            bool any = false;
            for (;;) {
                ssize_t n = recv(s.Native(), buffer, sizeof buffer, 0);
                if (n > 0) {
                    any = true;
                    continue;
                }
                // ENOBUFS: the kernel dropped notices; something changed all the same.
                if (n < 0 && errno == ENOBUFS) {
                    any = true;
                    continue;
                }
                break;
            }
            if (any && self->mChanged) self->mChanged();
        },
        0, true);
    if (!watcher->mSocket) {
        int e = errno;
        close(fd);
        errno = e;
        return nullptr;
    }
    if (!watcher->mSocket->AddToRunLoop(loop, modes)) {
        errno = EBUSY;
        return nullptr;
    }
    return watcher;
}

NetAddressWatcher::~NetAddressWatcher() {
    if (mSocket) mSocket->Invalidate();
}

} // namespace platform
