#include "app/netdmx/DatagramBatch.h"

#include "foundation/OvLog.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <netinet/udp.h>

#ifndef UDP_SEGMENT
#define UDP_SEGMENT 103
#endif

namespace {

std::atomic<bool> gSegmentOffload{true};
std::atomic<bool> gRefusalLogged{false};

int SystemSendMany(int socket, mmsghdr* messages, unsigned count, int flags) {
    return ::sendmmsg(socket, messages, count, flags);
}

// What the kernel answers when it cannot cut a message into segments (too
// old, a path that cannot take it, a segment above the route's size) rather
// than when a datagram cannot go.
bool RefusesOffload(int error) {
    return error == EINVAL || error == EIO || error == EOPNOTSUPP || error == ENOPROTOOPT;
}

constexpr std::size_t kControlSpace = CMSG_SPACE(sizeof(std::uint16_t));

} // namespace

bool DatagramBatch::SegmentOffload() {
    return gSegmentOffload.load(std::memory_order_relaxed);
}

void DatagramBatch::SetSegmentOffload(bool on) {
    gSegmentOffload.store(on, std::memory_order_relaxed);
}

DatagramBatch::DatagramBatch(SendMany sendMany) : mSendMany(sendMany ? sendMany : SystemSendMany) {}

void DatagramBatch::add(int socket, const sockaddr_in& to, const std::uint8_t* bytes, std::size_t length) {
    mEntries.push_back(Entry{socket, to, bytes, length});
}

// A capture on the loopback interface takes a segmented message before it
// is cut, so the tools that watch this computer's own traffic there would
// show one long datagram: to 127/8 each datagram is a message of its own.
bool DatagramBatch::SameRun(const Entry& a, const Entry& b) {
    return (ntohl(a.to.sin_addr.s_addr) >> 24) != 127 && a.socket == b.socket && a.length == b.length && a.to.sin_addr.s_addr == b.to.sin_addr.s_addr &&
           a.to.sin_port == b.to.sin_port;
}

// A kernel without the option would ignore the control message and send the
// run as one long datagram; the socket option exists exactly where the
// control message is understood.
bool DatagramBatch::socketTakesOffload(int socket) {
    if (socket != mProbedSocket) {
        int size = 0;
        socklen_t length = sizeof size;
        mProbedOffload = getsockopt(socket, SOL_UDP, UDP_SEGMENT, &size, &length) == 0;
        mProbedSocket = socket;
    }
    return mProbedOffload;
}

const std::vector<DatagramBatch::Failure>& DatagramBatch::flush() {
    mFailures.clear();
    mLastCalls = 0;
    mLastMessages = 0;
    const std::size_t n = mEntries.size();
    mIov.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        mIov[i] = iovec{const_cast<std::uint8_t*>(mEntries[i].bytes), mEntries[i].length};

    std::size_t i = 0;
    while (i < n) {
        const int socket = mEntries[i].socket;
        const bool offload = SegmentOffload() && socketTakesOffload(socket);
        // One call's messages: runs of this socket's datagrams from i on.
        mGroups.clear();
        std::size_t j = i;
        while (j < n && mEntries[j].socket == socket && mGroups.size() < kMessagesPerCall) {
            std::size_t run = 1;
            if (offload)
                while (j + run < n && run < kMaxSegments && SameRun(mEntries[j], mEntries[j + run]) &&
                       (run + 1) * mEntries[j].length <= kMaxSegmentedBytes)
                    ++run;
            mGroups.push_back(Group{j, run});
            j += run;
        }
        const std::size_t count = mGroups.size();
        mMessages.assign(count, mmsghdr{});
        mControl.assign(count * kControlSpace, 0);
        for (std::size_t m = 0; m < count; ++m) {
            const Group& group = mGroups[m];
            msghdr& header = mMessages[m].msg_hdr;
            header.msg_name = &mEntries[group.first].to;
            header.msg_namelen = sizeof(sockaddr_in);
            header.msg_iov = &mIov[group.first];
            header.msg_iovlen = group.count;
            if (group.count > 1) {
                header.msg_control = &mControl[m * kControlSpace];
                header.msg_controllen = kControlSpace;
                cmsghdr* control = CMSG_FIRSTHDR(&header);
                control->cmsg_level = SOL_UDP;
                control->cmsg_type = UDP_SEGMENT;
                control->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
                const std::uint16_t segment = static_cast<std::uint16_t>(mEntries[group.first].length);
                std::memcpy(CMSG_DATA(control), &segment, sizeof segment);
            }
        }

        std::size_t next = j;
        std::size_t k = 0;
        while (k < count) {
            ++mLastCalls;
            const int sent = mSendMany(socket, &mMessages[k], static_cast<unsigned>(count - k), MSG_DONTWAIT);
            if (sent > 0) {
                const std::size_t taken = std::min<std::size_t>(static_cast<std::size_t>(sent), count - k);
                mLastMessages += taken;
                k += taken;
                continue;
            }
            const int error = sent < 0 ? errno : EAGAIN;
            const Group& group = mGroups[k];
            if (group.count > 1 && RefusesOffload(error)) {
                SetSegmentOffload(false);
                if (!gRefusalLogged.exchange(true))
                    OvLog::log(kOvLogWarning,
                               "the kernel refused UDP segmentation offload (%s): datagrams go one by one",
                               std::strerror(error));
                // Again from this run on, now one datagram per message.
                next = group.first;
                break;
            }
            for (std::size_t d = 0; d < group.count; ++d) mFailures.push_back(Failure{group.first + d, error});
            ++k;
        }
        i = next;
    }
    mEntries.clear();
    return mFailures;
}
