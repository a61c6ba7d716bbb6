// Listening and sending UDP endpoints on loopback: names, memberships and
// bound addresses, datagrams with their receiving interface, the multicast
// options of a sender, and the front-panel pairing rule.

#include "NetTestSupport.h"

#include "runtime/VPortListener.h"
#include "runtime/VPortSenderUDP.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

class VPortTest : public NetFixture {};

TEST(VPortListenerNames, DefaultNamesByPortAndNamesCutToFortyNine) {
    struct Case {
        uint16_t port;
        const char* name;
    } cases[] = {{1600, "Nif Send Port"},
                 {1700, "Nif Listen Port"},
                 {1750, "Node Listen Port"},
                 {1751, "Front Panel Send Port"},
                 {1752, "Front Panel Listen Port"},
                 {1800, "Console Listen Port"},
                 {1950, "Nif Test Listen Port"},
                 {4809, "Unknown Port"},
                 {0, "Unknown Port"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(VPortListener::TextForPort(c.port), c.name);
        EXPECT_STREQ(VPortListener(c.port).GetName(), c.name);
    }
    std::string longName(80, 'n');
    VPortListener named(6454, longName.c_str());
    EXPECT_EQ(std::string(named.GetName()), longName.substr(0, 49));
    EXPECT_EQ(named.GetBoundPort(), 6454);
}

TEST_F(VPortTest, MembershipPortsBindToTheirGroupOthersToLoopbackOrAnyAddress) {
    struct Case {
        uint16_t port;
        bool newGroup;
        bool loopbackOnly;
        uint32_t bound;
    } cases[] = {
        {4810, false, false, VPortListener::kCITPGroup},
        {4810, true, false, VPortListener::kNewCITPGroup},
        {6437, false, true, VPortListener::kCITPGroup},
        {0, false, true, kLoopback},
    };
    for (const auto& c : cases) {
        VPortListener l(c.port);
        if (c.newGroup) l.SetListenToCITP_MC_NewAddr();
        // The membership is made on the loopback interface only.
        ASSERT_EQ(l.ConfigureListenSocket(nullptr, IPPROTO_UDP, kLoopback, c.loopbackOnly), 0) << c.port;
        EXPECT_EQ(l.GetBoundAddress(), c.bound) << c.port;
        if (c.port != 0) {
            EXPECT_EQ(l.GetLocalPort(), c.port);
        }
        EXPECT_GE(platform::GetSocketBufferSize(l.GetSocket()->Native(), SO_RCVBUF),
                  geteuid() == 0 ? 1000000 : 1);
    }
}

TEST_F(VPortTest, OnlyUdpAndTcpListen) {
    LogCapture log;
    VPortListener l(0);
    EXPECT_LT(l.ConfigureListenSocket(nullptr, IPPROTO_SCTP, 0, true), 0);
    EXPECT_EQ(
        log.Count("ERROR invalid protocol in VPortListener::ConfigureListenSocket. must be IPPROTO_UDP or "
                  "IPPROTO_TCP"),
        1);
    EXPECT_FALSE(l.IsValid());
}

TEST_F(VPortTest, DatagramsArriveWithTheSenderAndTheLoopbackInterfaceNamed) {
    std::string got, ifName;
    sockaddr_in from{};
    VPortListener l(0);
    ASSERT_EQ(l.ConfigureListenSocket(
                  [&](platform::RunLoopSocket& s, platform::SocketCallBackType, const sockaddr_in*,
                      const void*, size_t) {
                      static uint8_t buffer[VPortListener::kReceiveBufferSize];
                      char name[VPortListener::kInterfaceNameSize];
                      ssize_t n = VPortListener::RcvAndDiscover(s, buffer, &from, name);
                      if (n > 0) got.assign(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
                      ifName = name;
                  },
                  IPPROTO_UDP, 0, true),
              0);
    int tx = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in src = LoopbackAddress(0);
    bind(tx, reinterpret_cast<sockaddr*>(&src), sizeof src);
    socklen_t len = sizeof src;
    getsockname(tx, reinterpret_cast<sockaddr*>(&src), &len);
    sockaddr_in to = LoopbackAddress(l.GetLocalPort());
    ASSERT_EQ(sendto(tx, "dmx", 3, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 3);
    ASSERT_TRUE(RunMainLoopUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, "dmx");
    EXPECT_EQ(ifName, "lo");
    EXPECT_EQ(from.sin_port, src.sin_port);
    EXPECT_EQ(ntohl(from.sin_addr.s_addr), kLoopback);
    close(tx);
}

TEST_F(VPortTest, SenderBroadcastsUntilMadeAMulticastSenderAndKeepsLoopbackOnlyForItself) {
    VPortSenderUDP s(4809);
    EXPECT_FALSE(s.IsValid());
    EXPECT_EQ(s.SetMulticastInterface(kLoopback, VPortListener::kCITPGroup),
              0); // no socket yet: nothing to do
    EXPECT_EQ(s.GetMulticastInterface(), 0u);
    ASSERT_EQ(s.ConfigureSocket(), 0);
    EXPECT_TRUE(s.IsValid());
    EXPECT_EQ(ntohl(s.GetDest().sin_addr.s_addr), 0xFFFFFFFFu);
    EXPECT_EQ(ntohs(s.GetDest().sin_port), 4809);
    int on = 0;
    socklen_t len = sizeof on;
    getsockopt(s.GetSocket(), SOL_SOCKET, SO_BROADCAST, &on, &len);
    EXPECT_EQ(on, 1);
    // Nothing is sent here: only the socket's options are looked at.
    ASSERT_EQ(s.SetMulticastInterface(kLoopback, VPortListener::kCITPGroup), 0);
    EXPECT_EQ(s.GetMulticastInterface(), kLoopback);
    EXPECT_EQ(ntohl(s.GetDest().sin_addr.s_addr), VPortListener::kCITPGroup);
    unsigned char loop = 0;
    len = sizeof loop;
    getsockopt(s.GetSocket(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, &len);
    EXPECT_EQ(loop, 1);
    sockaddr_in local{};
    len = sizeof local;
    getsockname(s.GetSocket(), reinterpret_cast<sockaddr*>(&local), &len);
    EXPECT_EQ(ntohl(local.sin_addr.s_addr), kLoopback);
    EXPECT_NE(local.sin_port, 0);
    EXPECT_EQ(s.SetSndBuf(), 0);
    s.Close();
    EXPECT_FALSE(s.IsValid());
    EXPECT_EQ(s.GetMulticastInterface(), 0u);
}

TEST_F(VPortTest, WrappedSenderReceivesWhatComesBackToItsPort) {
    VPortSenderUDP s(4809);
    ASSERT_EQ(s.ConfigureSocket(), 0);
    ASSERT_EQ(s.SetMulticastInterface(kLoopback, VPortListener::kCITPGroup), 0);
    std::string got;
    auto receive = [&](platform::RunLoopSocket& sock, platform::SocketCallBackType, const sockaddr_in*,
                       const void*, size_t) {
        static uint8_t buffer[VPortListener::kReceiveBufferSize];
        sockaddr_in from{};
        char name[VPortListener::kInterfaceNameSize];
        ssize_t n = VPortListener::RcvAndDiscover(sock, buffer, &from, name);
        if (n > 0) got = std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n)) + "@" + name;
    };
    ASSERT_EQ(s.ConfigureCallbackHack(receive), 0);
    ASSERT_TRUE(s.GetCFSocket());
    auto wrapped = s.GetCFSocket();
    EXPECT_EQ(s.ConfigureCallbackHack(receive), 0);
    EXPECT_EQ(s.GetCFSocket(), wrapped); // once per socket

    sockaddr_in local{};
    socklen_t len = sizeof local;
    getsockname(s.GetSocket(), reinterpret_cast<sockaddr*>(&local), &len);
    int tx = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(sendto(tx, "reply", 5, 0, reinterpret_cast<sockaddr*>(&local), sizeof local), 5);
    ASSERT_TRUE(RunMainLoopUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, "reply@lo");
    close(tx);
}

TEST(VPortSenderPairing, FrontPanelPairingRule) {
    struct Case {
        bool present;
        bool readable;
        int64_t value;
        uint16_t result;
        bool logged;
    } cases[] = {
        {false, false, 0, 0, false},        {true, true, 0, 0, false},
        {true, true, 0x3000, 16382, false}, {true, true, 0x3001, 16382, false},
        {true, true, 0x3002, 16382, false}, {true, true, 0x3003, 0x3003, false},
        {true, true, 16383, 16383, false},  {true, true, 12288, 16382, false},
        {true, true, 100, 16382, true},     {true, true, 16384 + 3, 16382, true},
        {true, false, 0, 0, false},         {true, false, 70000, 16382, false},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(VPortSenderUDP::PreferredConsoleFromValue(c.present, c.readable, c.value), c.result)
            << c.value;
        EXPECT_EQ(log.Count("FPPRNOTE: invalid front panel pairing detected."), c.logged ? 1 : 0) << c.value;
    }
}

} // namespace
