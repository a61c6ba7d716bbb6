#include "control/PrivateNetwork.h"
#include "TimecodeTestSupport.h"

#include "foundation/CapturedLog.h"
#include "platform/net/NetSystem.h"
#include "runtime/PexaEths.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tctest;
using platform::PlString;

namespace {

// One configured wired interface, "Show LAN" at 10.9.8.7 (not an address of
// this computer).
class OnePortNet final : public platform::NetSystem {
public:
    int ReadServices(std::vector<platform::NetServiceConfig>& services,
                     std::vector<std::string>& set) override {
        services.clear();
        set.clear();
        if (!withPort) return 0;
        platform::NetServiceConfig s;
        s.serviceID = "S1";
        s.deviceName = "eth7";
        s.kind = platform::NetInterfaceKind::kEthernet;
        s.serviceName = "Show LAN";
        s.interfaceName = "eth7";
        s.addresses = {"10.9.8.7"};
        s.subnetMasks = {"255.255.255.0"};
        s.configMethod = "Manual";
        services.push_back(s);
        set.push_back("S1");
        return 0;
    }
    bool ReadInterfaceAddresses(std::vector<platform::NetInterfaceAddress>& a) override {
        a.clear();
        return true;
    }
    platform::NetRouteResult ReadGatewayRoutes(std::vector<platform::NetRoute>& r) override {
        r.clear();
        return platform::NetRouteResult::kOK;
    }
    bool IsLoopbackInterface(const std::string& name) override { return name == "lo"; }
    bool PrimaryHardwareAddress(std::uint8_t mac[6]) override {
        std::memset(mac, 0, 6);
        return false;
    }
    bool PingThroughInterface(const std::string&, std::uint32_t) override { return false; }
    bool withPort = true;
};

class TimecodeSyncOutputTest : public TimecodeFixture {
protected:
    // The generator playing at 01:00:00.5, the clock standing: every pass
    // sends the same datagram.
    void PlayGenerator() {
        input->setTimeCodeSource(kTimeCodeSourceGenerator, true);
        input->start();
        input->goToTime(At(1, 0, 0, 0.5), false, kPlayThreadGoToTime);
        input->play(true);
    }
    void DestinationCases();
};

// A UDP socket bound to the address and port 6438 of this namespace; -1 when
// it cannot be bound.
int BoundReceiver(std::uint32_t address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kTimecodeSyncPort);
    a.sin_addr.s_addr = htonl(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Received {
    std::vector<std::uint8_t> bytes;
    std::uint32_t destination = 0; // host order
};

// The next datagram, waiting at most 5 s; empty bytes when none came.
Received Receive(int fd) {
    Received r;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return r;
    std::uint8_t buffer[256];
    char control[256];
    iovec iov{buffer, sizeof buffer};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &msg, 0);
    if (n <= 0) return r;
    r.bytes.assign(buffer, buffer + n);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            r.destination = ntohl(info.ipi_addr.s_addr);
        }
    return r;
}

std::vector<std::uint8_t> Vec(const TimecodeSyncPacket::Bytes& b) {
    return {b.begin(), b.end()};
}

} // namespace

TEST_F(TimecodeSyncOutputTest, TheDestinationFollowsTheChoiceAndTheStoredName) {
    // In a namespace of its own: the port's datagrams, refused by the
    // interface, would take the default multicast route.
    const std::string why = RunInPrivateNetwork([&] { DestinationCases(); });
    if (!why.empty()) GTEST_SKIP() << why;
}

void TimecodeSyncOutputTest::DestinationCases() {
    OnePortNet net;
    platform::ScopedNetSystem netScope(net);
    PexaEths::scanSysPrefs();
    input->setTimeCodeSource(kTimeCodeSourceGenerator, true);
    struct Case {
        const char* name;
        const char* stored; // nullptr: no "tc_interface"
        const char* chosen; // nullptr: the stored choice is reloaded
        bool transmits;
        const char* interface; // nullptr: none
        bool citpTold;
        bool warns; // the port's address is not this computer's
    } cases[] = {
        {"nothing stored", nullptr, nullptr, false, nullptr, false, false},
        {"Local stored", "Local", nullptr, true, "Local", false, false},
        {"port stored", "Show LAN", nullptr, true, "Show LAN", false, true},
        {"stored port gone", "Gone LAN", nullptr, true, "Local", false, false},
        {"do not send chosen", "Local", "Do not send", false, nullptr, true, false},
        {"Local chosen", nullptr, "Local", true, "Local", true, false},
        {"port chosen", nullptr, "Show LAN", true, "Show LAN", true, true},
        {"unknown port chosen", "Local", "Gone LAN", false, nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.values.erase("tc_interface");
        if (c.stored) delegate.values["tc_interface"] = platform::PlObject(c.stored);
        citp.changes = 0;
        const std::vector<std::string> log = CapturedLogLines(
            [&] { input->updateTimeCodeOutputInterface(c.chosen ? PlString(c.chosen) : PlString()); });
        EXPECT_EQ(input->transmit(), c.transmits);
        EXPECT_EQ(input->timeCodeOutputInterface().isNil(), c.interface == nullptr);
        if (c.interface) {
            EXPECT_EQ(input->timeCodeOutputInterface().str(), c.interface);
        }
        EXPECT_EQ(delegate.Text("tc_interface"), c.interface ? c.interface : "<absent>");
        EXPECT_EQ(citp.changes, c.citpTold ? 1 : 0);
        EXPECT_EQ(CountContaining(log, "Failed to configure network interface for 'Send Timecode Sync'.  "
                                       "setsockopt(IP_MULTICAST_IF)"),
                  c.warns ? 1 : 0);

        // The datagrams go out exactly when there is a destination (through
        // the system's default route when the interface was refused).
        PlayGenerator();
        TakeSent();
        input->generatorPass();
        EXPECT_EQ(TakeSent().size(), c.transmits ? 1u : 0u);
        input->play(false);
    }
    net.withPort = false;
    PexaEths::scanSysPrefs();
}

TEST_F(TimecodeSyncOutputTest, LocalDatagramsReachThisComputerAndDoNotSendStopsThem) {
    const std::string why = RunInPrivateNetwork([&] {
        const int receiver = BoundReceiver(kTimecodeSyncLocal);
        ASSERT_GE(receiver, 0) << std::strerror(errno);
        input->updateTimeCodeOutputInterface(PlString("Local"));
        PlayGenerator();
        TakeSent();
        input->generatorPass();
        const auto sent = TakeSent();
        ASSERT_EQ(sent.size(), 1u);
        const Received first = Receive(receiver);
        EXPECT_EQ(first.bytes, Vec(sent[0]));
        EXPECT_EQ(first.destination, kTimecodeSyncLocal);

        input->updateTimeCodeOutputInterface(PlString("Do not send"));
        input->generatorPass();
        EXPECT_TRUE(TakeSent().empty());

        // The next datagram to arrive is the one sent after choosing "Local"
        // again, a second later: none came in between.
        input->updateTimeCodeOutputInterface(PlString("Local"));
        Advance(std::chrono::seconds(1));
        input->generatorPass();
        const auto again = TakeSent();
        ASSERT_EQ(again.size(), 1u);
        const Received next = Receive(receiver);
        EXPECT_EQ(next.bytes, Vec(again[0]));
        EXPECT_EQ(next.bytes[8], 1);
        ::close(receiver);
    });
    if (!why.empty()) GTEST_SKIP() << why;
}

TEST_F(TimecodeSyncOutputTest, AnInterfaceChoiceSendsToTheGroupThroughThatInterface) {
    const std::string why = RunInPrivateNetwork([&] {
        // A veth pair inside the namespace; one end carries the address the
        // datagrams leave from.
        const std::vector<std::vector<std::string>> setUp = {
            {"/usr/sbin/ip", "link", "add", "pxtc0", "type", "veth", "peer", "name", "pxtc1"},
            {"/usr/sbin/ip", "addr", "add", "10.78.0.1/24", "dev", "pxtc0"},
            {"/usr/sbin/ip", "link", "set", "pxtc0", "up"},
            {"/usr/sbin/ip", "link", "set", "pxtc1", "up"},
        };
        for (const auto& step : setUp)
            if (RunTool(step) != 0) {
                GTEST_SKIP() << "cannot make a veth pair here (" << step[2] << " " << step[3] << ")";
            }
        const std::uint32_t address = 0x0A4E0001; // 10.78.0.1
        const int receiver = BoundReceiver(0);
        ASSERT_GE(receiver, 0);
        ip_mreqn join{};
        join.imr_multiaddr.s_addr = htonl(kTimecodeSyncGroup);
        join.imr_address.s_addr = htonl(address);
        ASSERT_EQ(::setsockopt(receiver, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join), 0)
            << std::strerror(errno);

        PlayGenerator();
        const std::vector<std::string> log = CapturedLogLines([&] { input->sendOnInterface(address); });
        EXPECT_EQ(CountContaining(log, "setsockopt(IP_MULTICAST_IF)"), 0);
        input->setTransmit(true);
        TakeSent();
        input->generatorPass();
        const auto sent = TakeSent();
        ASSERT_EQ(sent.size(), 1u);
        const Received got = Receive(receiver);
        EXPECT_EQ(got.bytes, Vec(sent[0]));
        EXPECT_EQ(got.destination, kTimecodeSyncGroup);
        ::close(receiver);
    });
    if (!why.empty()) GTEST_SKIP() << why;
}
