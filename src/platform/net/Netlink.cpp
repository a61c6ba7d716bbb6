#include "platform/net/Netlink.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

bool NetlinkDump(int type, int family, const std::function<void(const nlmsghdr*)>& each) {
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return false;
    struct Request {
        nlmsghdr header;
        rtgenmsg body;
    } request{};
    static unsigned sSequence = 0;
    const unsigned seq = ++sSequence;
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
    request.header.nlmsg_type = static_cast<unsigned short>(type);
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = seq;
    request.body.rtgen_family = static_cast<unsigned char>(family);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0) {
        int e = errno;
        close(fd);
        errno = e;
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    bool done = false;
    bool ok = true;
    while (!done) {
        // The kernel answers at once; a dump that stops answering is not waited for.
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, 2000);
        if (ready <= 0) {
            if (ready < 0 && errno == EINTR) continue;
            errno = ready == 0 ? ETIMEDOUT : errno;
            ok = false;
            break;
        }
        ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        int left = static_cast<int>(n);
        // The kernel's walking macros compare the header's unsigned length
        // with the signed count they are meant to be used with.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, left);
             h = NLMSG_NEXT(h, left)) {
#pragma GCC diagnostic pop
            if (h->nlmsg_seq != seq) continue;
            if (h->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (h->nlmsg_type == NLMSG_ERROR) {
                const auto* err = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                errno = err->error < 0 ? -err->error : EIO;
                ok = false;
                done = true;
                break;
            }
            each(h);
        }
        if (n == 0) break;
    }
    int e = errno;
    close(fd);
    errno = e;
    return ok && done;
}

} // namespace platform
