// The output pass's batch of datagrams: what reaches real receivers on
// loopback is what single sends delivered (the same bytes, in the order
// added, per destination) with the segmentation offload on and off, batches
// longer than one call and destinations interleaved; a datagram the kernel
// refuses is reported and the rest still go; a refused offload falls back
// to one datagram per message. The controller counts and logs an Art-Net
// datagram that cannot go and still sends the others of the pass.

#include "app/NetDmxTestSupport.h"

#include "app/netdmx/DatagramBatch.h"
#include "app/netdmx/DmxLocation.h"
#include "app/netdmx/NetworkController.h"

#include "foundation/CapturedLog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef UDP_SEGMENT
#define UDP_SEGMENT 103
#endif

using namespace netdmxtest;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Restores the program's offload setting whatever a test did to it.
class OffloadSetting {
public:
    explicit OffloadSetting(bool on) : mWas(DatagramBatch::SegmentOffload()) { DatagramBatch::SetSegmentOffload(on); }
    ~OffloadSetting() { DatagramBatch::SetSegmentOffload(mWas); }

private:
    bool mWas;
};

// A datagram whose bytes tell which it is; First is its first byte.
constexpr std::uint8_t First(std::size_t index) {
    return static_cast<std::uint8_t>(index * 31 + (index >> 8));
}
Bytes Datagram(std::size_t index, std::size_t length) {
    Bytes d(length);
    for (std::size_t i = 0; i < length; ++i) d[i] = static_cast<std::uint8_t>(First(index) + i * 7);
    return d;
}

class UdpSocket {
public:
    UdpSocket() : fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~UdpSocket() { close(fd); }
    int fd;
};

TEST(DatagramBatch, ReceiversGetTheDatagramsTheyWereSentInOrder) {
    PX_NEED_PRIVATE_NETWORK();
    // An address of this computer other than 127.0.0.1: its datagrams take
    // the offload, those to 127.0.0.1 never do.
    ASSERT_TRUE(AddLocalInterface("pxb0", "10.56.0.1/24"));
    struct Case {
        const char* name;
        const char* address;
        bool offload;
        int datagrams;
        int destinations;                 // datagram i goes to receiver i % destinations...
        int runLength;                    // ...in runs of this many
        std::vector<std::size_t> lengths; // lengths used in turn
        std::size_t calls;                // system calls the flush may make at most
        std::size_t messages;             // messages they carry (a segmented run is one)
    };
    const std::vector<Case> cases = {
        {"one destination, offload", "10.56.0.1", true, 200, 1, 1, {530}, 1, 4},
        {"one destination, one datagram per message", "10.56.0.1", false, 200, 1, 1, {530}, 1, 200},
        {"to 127.0.0.1 each datagram is a message", "127.0.0.1", true, 200, 1, 1, {530}, 1, 200},
        {"more messages than one call takes", "127.0.0.1", true, 280, 2, 1, {530}, 2, 280},
        {"two destinations interleaved, offload", "10.56.0.1", true, 280, 2, 1, {530}, 2, 280},
        {"two destinations in runs, offload", "10.56.0.1", true, 280, 2, 70, {530}, 1, 8},
        {"lengths change within a run, offload", "10.56.0.1", true, 120, 1, 1, {530, 530, 638, 530, 12}, 1, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OffloadSetting offload(c.offload);
        std::vector<std::unique_ptr<UdpReceiver>> receivers;
        for (int r = 0; r < c.destinations; ++r) {
            receivers.push_back(std::make_unique<UdpReceiver>(IPv4(c.address)));
            ASSERT_TRUE(receivers.back()->ok());
            const int buffer = 1 << 20;
            setsockopt(receivers.back()->fd(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        }
        UdpSocket tx;
        ASSERT_GE(tx.fd, 0);
        std::vector<Bytes> sent;
        std::vector<std::vector<Bytes>> expected(c.destinations);
        DatagramBatch batch;
        for (int i = 0; i < c.datagrams; ++i) {
            const int r = (i / c.runLength) % c.destinations;
            sent.push_back(Datagram(i, c.lengths[i % c.lengths.size()]));
            expected[r].push_back(sent.back());
            batch.add(tx.fd, Address(IPv4(c.address), receivers[r]->port()), sent.back().data(), sent.back().size());
        }
        EXPECT_TRUE(batch.flush().empty());
        EXPECT_TRUE(batch.empty());
        EXPECT_TRUE(DatagramBatch::SegmentOffload() == c.offload) << "the kernel takes the offload";
        EXPECT_LE(batch.lastCalls(), c.calls);
        EXPECT_EQ(batch.lastMessages(), c.messages);
        for (int r = 0; r < c.destinations; ++r) EXPECT_EQ(receivers[r]->Drain(), expected[r]) << "receiver " << r;
    }
}

// A stand-in for sendmmsg: takes the messages as the kernel would, cutting
// a segmented one into its datagrams, and refuses the messages the test
// names (by the first byte of their first datagram).
struct FakeKernel {
    struct Refusal {
        std::uint8_t firstByte;
        bool segmentedOnly;
        int error;
        int times; // how often it refuses (-1: always)
    };
    std::vector<Refusal> refusals;
    std::vector<Bytes> delivered;
    int calls = 0;
    int segmentedMessages = 0;

    static FakeKernel* sCurrent;
    static int Send(int, mmsghdr* messages, unsigned count, int) {
        FakeKernel& k = *sCurrent;
        ++k.calls;
        for (unsigned m = 0; m < count; ++m) {
            const msghdr& h = messages[m].msg_hdr;
            std::uint16_t segment = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&h), c))
                if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_SEGMENT) std::memcpy(&segment, CMSG_DATA(c), 2);
            Bytes all;
            for (std::size_t v = 0; v < h.msg_iovlen; ++v) {
                const auto* p = static_cast<const std::uint8_t*>(h.msg_iov[v].iov_base);
                all.insert(all.end(), p, p + h.msg_iov[v].iov_len);
            }
            for (Refusal& r : k.refusals) {
                if (r.times == 0 || all.empty() || all[0] != r.firstByte || (r.segmentedOnly && segment == 0))
                    continue;
                if (r.times > 0) --r.times;
                if (m > 0) return static_cast<int>(m);
                errno = r.error;
                return -1;
            }
            if (segment == 0) {
                k.delivered.push_back(all);
                continue;
            }
            ++k.segmentedMessages;
            for (std::size_t at = 0; at < all.size(); at += segment)
                k.delivered.emplace_back(all.begin() + at, all.begin() + std::min(all.size(), at + segment));
        }
        return static_cast<int>(count);
    }
};
FakeKernel* FakeKernel::sCurrent = nullptr;

TEST(DatagramBatch, ARefusedDatagramIsReportedAndTheRestStillGo) {
    struct Case {
        const char* name;
        bool offload;
        std::vector<FakeKernel::Refusal> refusals;
        std::vector<DatagramBatch::Failure> failures;
        bool offloadAfter;
        int refusalLines;
    };
    // Ten datagrams of 530 bytes to one destination.
    const std::vector<Case> cases = {
        {"one too long in the middle", false, {{First(5), false, EMSGSIZE, -1}}, {{5, EMSGSIZE}}, false, 0},
        {"the first full buffers", false, {{First(0), false, ENOBUFS, -1}}, {{0, ENOBUFS}}, false, 0},
        {"the last would block", false, {{First(9), false, EAGAIN, -1}}, {{9, EAGAIN}}, false, 0},
        {"a segmented message that cannot go fails each of its datagrams",
         true,
         {{0, true, ENETUNREACH, -1}},
         {{0, ENETUNREACH}, {1, ENETUNREACH}, {2, ENETUNREACH}, {3, ENETUNREACH}, {4, ENETUNREACH},
          {5, ENETUNREACH}, {6, ENETUNREACH}, {7, ENETUNREACH}, {8, ENETUNREACH}, {9, ENETUNREACH}},
         true,
         0},
        {"a refused offload goes one by one", true, {{0, true, EIO, -1}}, {}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OffloadSetting offload(c.offload);
        FakeKernel kernel;
        kernel.refusals = c.refusals;
        FakeKernel::sCurrent = &kernel;
        DatagramBatch batch(&FakeKernel::Send);
        std::vector<Bytes> sent;
        for (int i = 0; i < 10; ++i) sent.push_back(Datagram(i, 530));
        // Not 127/8, whose datagrams are never segmented.
        const sockaddr_in to = Address(IPv4("10.9.9.9"), 6454);
        int socketFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        for (const Bytes& d : sent) batch.add(socketFd, to, d.data(), d.size());
        std::vector<DatagramBatch::Failure> failures;
        const std::vector<std::string> lines = CapturedLogLines([&] { failures = batch.flush(); });
        close(socketFd);
        ASSERT_EQ(failures.size(), c.failures.size());
        std::vector<Bytes> expected;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            bool failed = false;
            for (std::size_t f = 0; f < failures.size(); ++f) {
                EXPECT_EQ(failures[f].index, c.failures[f].index);
                EXPECT_EQ(failures[f].error, c.failures[f].error);
                failed |= failures[f].index == i;
            }
            if (!failed) expected.push_back(sent[i]);
        }
        EXPECT_EQ(kernel.delivered, expected) << "every other datagram, in order";
        EXPECT_EQ(DatagramBatch::SegmentOffload(), c.offloadAfter);
        EXPECT_LE(CountContaining(lines, "refused UDP segmentation offload"), c.refusalLines);
        EXPECT_LE(kernel.calls, 3) << "no datagram is tried again and again";
    }
}

// A kernel that never takes a datagram: every one is reported once, and the
// flush ends.
TEST(DatagramBatch, AKernelThatTakesNothingEndsTheFlush) {
    OffloadSetting offload(true);
    struct Never {
        static int Send(int, mmsghdr*, unsigned, int) {
            errno = EAGAIN;
            return -1;
        }
    };
    DatagramBatch batch(&Never::Send);
    UdpSocket tx;
    std::vector<Bytes> sent;
    for (int i = 0; i < 300; ++i) sent.push_back(Datagram(i, i % 3 ? 530 : 638));
    for (std::size_t i = 0; i < sent.size(); ++i)
        batch.add(tx.fd, Address(IPv4("10.9.9.9"), static_cast<std::uint16_t>(6454 + i / 100)), sent[i].data(),
                  sent[i].size());
    const auto& failures = batch.flush();
    ASSERT_EQ(failures.size(), sent.size());
    for (std::size_t i = 0; i < failures.size(); ++i) EXPECT_EQ(failures[i].index, i);
    EXPECT_TRUE(batch.empty());
}

// Three Art-Net universes, the middle one to an address no route leads to:
// its datagram is counted and logged, the two others arrive.
TEST(DatagramBatch, TheControllerCountsADatagramThatCannotGoAndSendsTheRest) {
    PX_NEED_PRIVATE_NETWORK();
    UdpSocket tx;
    ASSERT_GE(tx.fd, 0);
    NetworkController controller(nullptr);
    controller.txSocket = tx.fd;
    UdpReceiver first, last;
    ASSERT_TRUE(first.ok() && last.ok());
    auto artNet = [&](const char* address, int universe, UdpReceiver* receiver) {
        auto* location = static_cast<DmxLocation*>(controller.getOrCreateNetLocation(Location(
            {{"Protocol", Text("ArtNet")}, {"IP_addr", Text(address)}, {"Universe", Int(universe)}})));
        if (receiver) location->info.port = receiver->port();
        location->buffer()[0] = static_cast<std::uint8_t>(universe);
        return location;
    };
    artNet("127.0.0.1", 1, &first);
    artNet("10.123.0.7", 2, nullptr);
    artNet("127.0.0.1", 3, &last);
    const std::vector<std::string> lines = CapturedLogLines([&] { controller.sendData(tx.fd, 10.0); });
    EXPECT_EQ(controller.unsentDatagrams.load(), 1u);
    EXPECT_EQ(CountContaining(lines, "Art-Net universe 2 to 10.123.0.7 not sent: Network is unreachable"), 1);
    for (UdpReceiver* r : {&first, &last}) {
        const auto got = r->Receive();
        ASSERT_TRUE(got);
        ASSERT_EQ(got->size(), 530u);
        EXPECT_EQ((*got)[18], r == &first ? 1 : 3);
    }
    // The repeats fail as well, each counted.
    for (int i = 1; i <= 3; ++i) controller.sendData(tx.fd, 10.0 + 0.02 * i);
    EXPECT_EQ(controller.unsentDatagrams.load(), 4u);
    EXPECT_EQ(first.Drain().size(), 3u);
    EXPECT_EQ(last.Drain().size(), 3u);
}

} // namespace
