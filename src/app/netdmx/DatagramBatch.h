#pragma once

// The datagrams of one output pass, sent together. The kernel's cost is per
// system call and per datagram, so a pass hands every datagram of a socket
// to one sendmmsg (in calls of at most kMessagesPerCall messages), and a run
// of datagrams to one destination with one length travels as one message
// that the kernel cuts into them (UDP segmentation offload; not to 127/8,
// whose captures would show the uncut message). What arrives is
// what single sends would deliver: the same datagrams, in the order they
// were added, for every destination.
//
// When the kernel refuses the offload it is switched off for the rest of the
// run (logged once) and the run goes out datagram by datagram. A datagram
// the kernel will not take (EAGAIN, ENOBUFS, EMSGSIZE, unreachable) is
// reported to the caller and the rest still go; none is tried again and
// again.
//
// Play thread only; the bytes of a datagram must stay as they are until the
// batch is flushed.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>

class DatagramBatch {
public:
    // What sends the messages: sendmmsg's contract (the count sent, or -1
    // with errno when the first message fails).
    using SendMany = int (*)(int socket, mmsghdr* messages, unsigned count, int flags);

    static constexpr std::size_t kMessagesPerCall = 256;
    // The kernel takes at most 64 segments per message on older kernels,
    // and a message must stay within one UDP length.
    static constexpr std::size_t kMaxSegments = 64;
    static constexpr std::size_t kMaxSegmentedBytes = 65000;

    struct Failure {
        std::size_t index; // in the order of add()
        int error;         // errno
    };

    explicit DatagramBatch(SendMany sendMany = nullptr);

    void add(int socket, const sockaddr_in& to, const std::uint8_t* bytes, std::size_t length);
    bool empty() const { return mEntries.empty(); }
    std::size_t size() const { return mEntries.size(); }
    // Sends everything added, in order, and empties the batch; answers the
    // datagrams that were not sent (valid until the next flush).
    const std::vector<Failure>& flush();

    // The segmentation offload for the whole program: on unless the kernel
    // refused it. Tests switch it to compare both ways.
    static bool SegmentOffload();
    static void SetSegmentOffload(bool on);
    // The system calls and messages of the last flush (for tests and the
    // benchmark's account).
    std::size_t lastCalls() const { return mLastCalls; }
    std::size_t lastMessages() const { return mLastMessages; }

private:
    struct Entry {
        int socket;
        sockaddr_in to;
        const std::uint8_t* bytes;
        std::size_t length;
    };
    struct Group {
        std::size_t first;
        std::size_t count;
    };
    bool socketTakesOffload(int socket);
    static bool SameRun(const Entry& a, const Entry& b);

    SendMany mSendMany;
    std::vector<Entry> mEntries;
    std::vector<Failure> mFailures;
    std::vector<iovec> mIov;
    std::vector<mmsghdr> mMessages;
    std::vector<Group> mGroups;
    std::vector<std::uint8_t> mControl;
    int mProbedSocket = -1;
    bool mProbedOffload = false;
    std::size_t mLastCalls = 0;
    std::size_t mLastMessages = 0;
};
