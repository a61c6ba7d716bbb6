// The CITP endpoint: what it passes on and what it drops (the relay rule,
// short and self-sent datagrams), how it classifies the interfaces datagrams
// come in on (settling, wireless, router and DHCP interfaces, the patch's
// allowance), which interfaces get listeners and senders, which sender a
// datagram leaves through, and the ageing of the interface traffic. All of
// it in a network namespace the test makes for itself; the interfaces are
// dummy interfaces of that namespace or records the test describes.

#include "CitpTestSupport.h"

#include "app/NetDmxTestSupport.h"
#include "app/PxOController.h"
#include "app/window/PrefController.h"
#include "foundation/CapturedLog.h"
#include "platform/runloop/Clock.h"
#include "runtime/PexaEths.h"
#include "servers/citp/CitpUdpEthernet.h"
#include "servers/citp/MSEX.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace citptest;

namespace {

// Every IPv4 UDP datagram this namespace sends, as it arrives at the far end
// of a wire (the peer end of a veth pair) or goes round the loopback
// interface: its source and destination and its payload.
class OutgoingTap {
public:
    struct Datagram {
        uint32_t source = 0, destination = 0;
        uint16_t destinationPort = 0;
        std::string interface;
        Bytes payload;
    };
    OutgoingTap() { fd_ = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_IP)); }
    ~OutgoingTap() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // What went to the port; waits (up to a second) until `atLeast` did.
    std::vector<Datagram> Sent(uint16_t port, size_t atLeast) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (;;) {
            ReadAll();
            size_t n = 0;
            for (const Datagram& d : seen_) n += d.destinationPort == port;
            if (n >= atLeast || std::chrono::steady_clock::now() > deadline) break;
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 20);
        }
        std::vector<Datagram> out;
        for (const Datagram& d : seen_)
            if (d.destinationPort == port) out.push_back(d);
        return out;
    }

private:
    void ReadAll() {
        uint8_t buffer[70000];
        for (;;) {
            sockaddr_ll from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) return;
            char name[IF_NAMESIZE + 1] = {};
            if (if_indextoname(static_cast<unsigned>(from.sll_ifindex), name) == nullptr) continue;
            const std::string interface = name;
            const bool loopback = interface == "lo";
            const bool farEnd = !loopback && interface.back() == 'p';
            // Loopback shows a multicast datagram once; the tests send it no unicast.
            if (!loopback && (!farEnd || from.sll_pkttype == PACKET_OUTGOING)) continue;
            if (n < 28 || (buffer[0] >> 4) != 4 || buffer[9] != 17) continue;
            const size_t ihl = (buffer[0] & 0x0F) * 4u;
            if (static_cast<size_t>(n) < ihl + 8) continue;
            Datagram d;
            d.source = (uint32_t{buffer[12]} << 24) | (uint32_t{buffer[13]} << 16) | (uint32_t{buffer[14]} << 8) | buffer[15];
            d.destination = (uint32_t{buffer[16]} << 24) | (uint32_t{buffer[17]} << 16) | (uint32_t{buffer[18]} << 8) | buffer[19];
            d.destinationPort = static_cast<uint16_t>((buffer[ihl + 2] << 8) | buffer[ihl + 3]);
            d.interface = interface;
            d.payload.assign(buffer + ihl + 8, buffer + n);
            seen_.push_back(std::move(d));
        }
    }
    int fd_ = -1;
    std::vector<Datagram> seen_;
};

class CitpUdpEthernetTest : public ::testing::Test {
protected:
    CitpUdpEthernetTest() : scoped_(clock_) {}
    void SetUp() override {
        const std::string why = EnterOwnNetwork();
        if (!why.empty()) GTEST_SKIP() << "needs a network namespace of its own: " << why;
        previousAlerts_ = &platform::PlAlertService::shared();
        platform::PlAlertService::setShared(&alerts_);
    }
    void TearDown() override {
        transport_.reset();
        if (previousAlerts_) platform::PlAlertService::setShared(previousAlerts_);
    }
    void Start() {
        transport_ = std::make_unique<CitpUdpEthernet>(host_);
        transport_->setPresenceReader(&msex_);
    }
    void Receive(const Bytes& bytes, uint32_t from, const char* ifname, uint16_t port = 6437) {
        transport_->HandleDatagram(bytes.data(), bytes.size(), Peer(from, port), ifname);
    }
    PexaEthInterfaceEntry* Entry(const char* name) {
        return PexaEths::findEthWithBsdName(name, 0)->entry();
    }
    MulticastPort* PortFor(uint32_t address) {
        for (const auto& p : transport_->multicastPorts())
            if (p->mInterfaceIPAddr == address) return p.get();
        return nullptr;
    }
    void Advance(double seconds) {
        clock_.Advance(std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9)));
    }

    platform::ManualClock clock_;
    platform::ScopedClock scoped_;
    platform::PlScriptedAlertService alerts_;
    platform::PlAlertService* previousAlerts_ = nullptr;
    FakeCitpHost host_;
    MSEX msex_{true};
    std::unique_ptr<CitpUdpEthernet> transport_;
};

// A status-protocol datagram as a server answers (header only).
Bytes StatusReply() {
    Bytes b = {0, 14, 'P', 'x', 'O', 'S', 't', 'a', 't', 0, 0, 11, 0, 0};
    return b;
}

const uint32_t kLoopback = 0x7F000001;

} // namespace

TEST_F(CitpUdpEthernetTest, TheRelayWrapperIsUnwrappedOnlyForADatagramFromThisComputerNamingThisComputer) {
    Start();
    const Bytes packet = CitpMessage("PINF", {}); // a 20-byte CITP packet
    ASSERT_EQ(packet.size(), 20u);
    const uint32_t outsider = IPv4(10, 9, 9, 9);
    struct Case {
        const char* what;
        uint32_t sender;
        Bytes datagram;
        bool delivered;
    } cases[] = {
        {"from here, naming here", kLoopback, Fwd(kLoopback, packet), true},
        {"from elsewhere, naming here", outsider, Fwd(kLoopback, packet), false},
        {"from here, naming elsewhere", kLoopback, Fwd(outsider, packet), false},
        {"from here, not CITP inside", kLoopback, Fwd(kLoopback, Bytes{'X', 'I', 'T', 'P', 1, 2, 3, 4}), false},
    };
    for (const Case& c : cases) {
        host_.status.messages.clear();
        Receive(c.datagram, c.sender, "lo");
        ASSERT_EQ(host_.status.messages.size(), c.delivered ? 1u : 0u) << c.what;
        if (!c.delivered) continue;
        const auto& m = host_.status.messages[0];
        EXPECT_EQ(m.bytes, packet);
        EXPECT_TRUE(m.local);
        EXPECT_EQ(m.clientAddr, kLoopback);
        EXPECT_EQ(m.ifname, PexaEths::loopback()->entry()->bsdName);
    }
    EXPECT_EQ(transport_->dropCounts().forwardRejected, 3u);
}

TEST_F(CitpUdpEthernetTest, ShortDatagramsAndThoseBeforeStartUpAreDropped) {
    Start();
    const Bytes packet = CitpMessage("PINF", {});
    std::vector<std::string> log =
        CapturedLogLines([&] { Receive(Bytes(packet.begin(), packet.begin() + 19), kLoopback, "lo"); });
    EXPECT_EQ(CountContaining(log, "--- Ethernet comm - Header Length 19 error"), 1);
    Receive(Bytes(9, 'x'), kLoopback, "lo");
    Receive(Bytes{'C', 'I', 'T'}, kLoopback, "lo");
    EXPECT_TRUE(host_.status.messages.empty());
    EXPECT_EQ(transport_->dropCounts().headerLength, 1u);
    EXPECT_EQ(transport_->dropCounts().tooShort, 2u);

    Receive(Bytes(10, 'x'), kLoopback, "lo");
    EXPECT_EQ(host_.status.messages.size(), 1u) << "ten bytes of another kind from this computer pass";

    host_.launch = 0;
    Receive(StatusReply(), kLoopback, "lo");
    EXPECT_EQ(host_.status.messages.size(), 1u);
    EXPECT_EQ(transport_->dropCounts().beforeLaunch, 1u);
}

TEST_F(CitpUdpEthernetTest, ADatagramFromOneOfItsOwnSendersIsDropped) {
    Start();
    MulticastPort* loopback = PortFor(kLoopback);
    ASSERT_TRUE(loopback && loopback->mPortSender);
    ASSERT_NE(loopback->mSenderBoundPort, 0);
    Receive(StatusReply(), kLoopback, "lo", loopback->mSenderBoundPort);
    EXPECT_TRUE(host_.status.messages.empty());
    EXPECT_EQ(transport_->dropCounts().self, 1u);
}

TEST_F(CitpUdpEthernetTest, APlainWiredInterfaceSettlesForTwoSecondsThenGetsASender) {
    ASSERT_TRUE(AddWiredInterface("pxw0", "10.61.0.1/24"));
    Start();
    const uint32_t own = IPv4(10, 61, 0, 1), server = IPv4(10, 61, 0, 9);
    ASSERT_TRUE(PortFor(own) && PortFor(own)->mMarkedForListening);
    EXPECT_FALSE(PortFor(own)->mPortSender) << "an idle interface only listens";

    Receive(StatusReply(), server, "pxw0");
    Advance(1.9);
    Receive(StatusReply(), server, "pxw0");
    EXPECT_TRUE(host_.status.messages.empty());
    EXPECT_EQ(transport_->dropCounts().notAccepted, 2u);

    Advance(0.2);
    Receive(StatusReply(), server, "pxw0");
    ASSERT_EQ(host_.status.messages.size(), 1u);
    EXPECT_FALSE(host_.status.messages[0].local);
    EXPECT_EQ(host_.status.messages[0].clientAddr, server);
    EXPECT_EQ(host_.status.messages[0].ifname, "pxw0");
    ASSERT_TRUE(PortFor(own)->mPortSender);
    EXPECT_EQ(transport_->nonLoopbackSenders(), 1);

    // Quiet for five seconds: the interface goes back to listening only.
    Advance(5.1);
    transport_->AgeInterfaceTraffic(platform::CurrentAbsoluteTime() - 5.0);
    ASSERT_TRUE(PortFor(own));
    EXPECT_FALSE(PortFor(own)->mPortSender);
    EXPECT_TRUE(PortFor(own)->mMarkedForListening);
    EXPECT_EQ(Entry("pxw0")->mExternalTraffic, 0);
}

TEST_F(CitpUdpEthernetTest, ANamedPortListensAndSendsAtOnceAndNoOtherInterfaceDoes) {
    ASSERT_TRUE(AddWiredInterface("pxa0", "10.62.0.1/24"));
    ASSERT_TRUE(AddWiredInterface("pxb0", "10.63.0.1/24"));
    PexaEths::scanForInterfaces();
    host_.portChoice = PexaEths::findEthWithBsdName("pxa0", 0)->uiName();
    Start();
    const MulticastPort* chosen = PortFor(IPv4(10, 62, 0, 1));
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->mMarkedForListening);
    EXPECT_TRUE(chosen->mPortSender);
    EXPECT_FALSE(PortFor(IPv4(10, 63, 0, 1)));
    ASSERT_TRUE(PortFor(kLoopback) && PortFor(kLoopback)->mPortSender);
    EXPECT_EQ(transport_->multicastPorts().size(), 2u);
    EXPECT_TRUE(transport_->hasListener());
    EXPECT_TRUE(transport_->hasNewGroupListener());
}

TEST_F(CitpUdpEthernetTest, ADatagramLeavesThroughTheSenderOfItsSubnetOrThroughEverySenderWhenSubnetsAreShared) {
    OutgoingTap tap;
    if (!tap.ok()) GTEST_SKIP() << "no packet socket here";
    ASSERT_TRUE(AddWiredInterface("pxa0", "10.64.0.1/24"));
    ASSERT_TRUE(AddWiredInterface("pxb0", "10.65.0.1/24"));
    ASSERT_TRUE(AddWiredInterface("pxc0", "10.65.0.2/24"));
    ASSERT_TRUE(AddNeighbour("pxa0", "10.64.0.50"));
    ASSERT_TRUE(AddNeighbour("pxb0", "10.65.0.50"));
    ASSERT_TRUE(AddNeighbour("pxc0", "10.65.0.50"));
    host_.portChoice = "";
    Start();
    const uint32_t a = IPv4(10, 64, 0, 1), b = IPv4(10, 65, 0, 1), c = IPv4(10, 65, 0, 2);
    for (const char* name : {"pxa0", "pxb0", "pxc0"})
        transport_->ForceAllowInterface(PexaEths::findEthWithBsdName(name, 0).get(), 0);
    ASSERT_EQ(transport_->nonLoopbackSenders(), 3);

    const Bytes request = StatusReply();
    const sockaddr_in inA = Peer(IPv4(10, 64, 0, 50), 4810);
    transport_->SendTo(request.data(), request.size(), &inA, false);
    auto sent = tap.Sent(4810, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].source, a);
    EXPECT_EQ(sent[0].destination, IPv4(10, 64, 0, 50));
    EXPECT_EQ(sent[0].payload, request);

    const sockaddr_in inB = Peer(IPv4(10, 65, 0, 50), 4811);
    transport_->SendTo(request.data(), request.size(), &inB, false);
    // Two interfaces share that subnet: no one of them is chosen, and every
    // wired sender sends.
    sent = tap.Sent(4811, 3);
    ASSERT_EQ(sent.size(), 3u);
    std::vector<uint32_t> sources;
    for (const auto& d : sent) sources.push_back(d.source);
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(sources, (std::vector<uint32_t>{a, b, c}));

    // A server on this computer, addressed on the CITP port: only the
    // loopback sender, and to the group.
    const sockaddr_in here = Peer(kLoopback, 4809);
    transport_->SendTo(request.data(), request.size(), &here, true);
    sent = tap.Sent(4809, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].source, kLoopback);
    EXPECT_EQ(sent[0].destination, 0xE00000B4u);

    // No destination: every sender to its group.
    transport_->SendTo(request.data(), request.size(), nullptr, false);
    EXPECT_EQ(tap.Sent(4809, 5).size(), 5u);
}

TEST_F(CitpUdpEthernetTest, InterfacesThatAreNotPlainWiredAreQuarantinedUnlessAllowed) {
    netdmxtest::FakeNetSystem net;
    net.AddInterface("eth0", "Ethernet", "10.1.0.1", "255.255.255.0", true);
    net.AddInterface("wlan0", "Wi-Fi (wlan0)", "10.2.0.1", "255.255.255.0", true);
    net.services.back().kind = platform::NetInterfaceKind::kWiFi;
    net.AddInterface("eth2", "Office", "10.3.0.1", "255.255.255.0", true);
    net.services.back().dnsServers = {"10.3.0.254"}; // a network with a router
    net.AddInterface("eth3", "Lease", "10.4.0.1", "255.255.255.0", true);
    net.services.back().configMethod = "DHCP";
    Start();

    const uint32_t wifiServer = IPv4(10, 2, 0, 7), officeServer = IPv4(10, 3, 0, 7), patched = IPv4(10, 3, 0, 8);
    alerts_.answer("OK");
    std::vector<std::string> log =
        CapturedLogLines([&] { Receive(PLoc(6000, "MediaServer", "PexaAir", "Idle"), wifiServer, "wlan0"); });
    EXPECT_EQ(CountContaining(log, "!WARNING: AIRPORT Traffic detected!  Pexa Traffic from IP 10.2.0.7 detected "
                                   "over wireless interface 'Wi-Fi (wlan0)'.  Not supported."),
              1);
    ASSERT_EQ(alerts_.shown().size(), 1u);
    EXPECT_EQ(alerts_.shown()[0].title, "Airport Traffic");
    EXPECT_TRUE(Entry("wlan0")->mIgnoreExternalTraffic);
    EXPECT_TRUE(msex_.quarantineItems().containsKey("PexaAir"));
    Receive(StatusReply(), wifiServer, "wlan0");
    EXPECT_EQ(alerts_.shown().size(), 1u) << "the operator is asked once";

    // The router's network: the status protocol is not let through, nor the
    // presence of a server the patch does not place there.
    EXPECT_EQ(transport_->SetDiscoveredCITPTraffic("eth2", officeServer, false, StatusReply().data(), 14),
              kCitpTrafficNotAllowed);
    Receive(PLoc(6000, "MediaServer", "PexaOffice", "Idle"), officeServer, "eth2");
    EXPECT_TRUE(msex_.quarantineItems().containsKey("PexaOffice"));
    EXPECT_FALSE(Entry("eth2")->mIgnoreExternalTraffic) << "not asked, so not quarantined";

    // The patched server on it: its presence widens the allowed range, and
    // then its other traffic passes too; others' still does not.
    host_.allowedServer = patched;
    Receive(PLoc(6000, "MediaServer", "PexaPatched", "Idle"), patched, "eth2");
    EXPECT_TRUE(msex_.visibleItems().containsKey("PexaPatched"));
    EXPECT_TRUE(Entry("eth2")->mAllowedRange.Contains(patched));
    EXPECT_NE(Entry("eth2")->mAllowedTraffic, 0);
    host_.status.messages.clear();
    Receive(StatusReply(), patched, "eth2");
    EXPECT_EQ(host_.status.messages.size(), 1u);
    Receive(StatusReply(), officeServer, "eth2");
    EXPECT_EQ(host_.status.messages.size(), 1u);

    // A DHCP-only interface the operator was asked about and did not allow.
    Entry("eth3")->mWarnedUserGateway = true;
    EXPECT_EQ(transport_->SetDiscoveredCITPTraffic("eth3", IPv4(10, 4, 0, 9), false, StatusReply().data(), 14),
              kCitpTrafficQuarantined);
    EXPECT_TRUE(Entry("eth3")->mIgnoreExternalTraffic);

    // Unknown interfaces give nothing.
    EXPECT_EQ(transport_->SetDiscoveredCITPTraffic("nope0", IPv4(10, 9, 0, 1), false, StatusReply().data(), 14),
              kCitpTrafficDropped);
    EXPECT_EQ(transport_->SetDiscoveredCITPTraffic(nullptr, IPv4(10, 9, 0, 1), false, StatusReply().data(), 14),
              kCitpTrafficDropped);
}

TEST_F(CitpUdpEthernetTest, TheOperatorAllowsAWirelessPortByChoosingItOrARouterInterfaceWhenAsked) {
    netdmxtest::FakeNetSystem net;
    net.AddInterface("wlan0", "Wi-Fi (wlan0)", "10.2.0.1", "255.255.255.0", true);
    net.services.back().kind = platform::NetInterfaceKind::kWiFi;
    net.AddInterface("eth3", "Lease", "10.4.0.1", "255.255.255.0", true);
    net.services.back().configMethod = "DHCP";
    host_.portChoice = "Wi-Fi (wlan0)";
    Start();
    EXPECT_EQ(transport_->SetDiscoveredCITPTraffic("wlan0", IPv4(10, 2, 0, 7), false, StatusReply().data(), 14),
              kCitpTrafficAccepted);
    EXPECT_TRUE(alerts_.shown().empty());

    // Asked before and refused; the fixture's context menu sends anyway.
    PexaEthInterfaceEntry* lease = Entry("eth3");
    lease->mWarnedUserGateway = true;
    lease->mIgnoreExternalTraffic = true;
    alerts_.answer("Cancel");
    transport_->ForceAllowInterface(PexaEths::findEthWithBsdName("eth3", 0).get(), IPv4(10, 4, 0, 9));
    EXPECT_TRUE(lease->mIgnoreExternalTraffic);
    alerts_.answer("Allow Anyway");
    transport_->ForceAllowInterface(PexaEths::findEthWithBsdName("eth3", 0).get(), IPv4(10, 4, 0, 9));
    ASSERT_EQ(alerts_.shown().size(), 2u);
    EXPECT_EQ(alerts_.shown()[1].title, "Allow Interface?");
    EXPECT_FALSE(lease->mIgnoreExternalTraffic);
    EXPECT_TRUE(lease->mUserAllowsGateway);
    EXPECT_TRUE(lease->mAllowedRange.Contains(IPv4(10, 4, 0, 9)));
    EXPECT_EQ(transport_->SetDiscoveredCITPTraffic("eth3", IPv4(10, 4, 0, 9), false, StatusReply().data(), 14),
              kCitpTrafficAccepted);
}

TEST_F(CitpUdpEthernetTest, PresenceOnEitherGroupArrivesThroughTheSockets) {
    Start();
    LoopbackSender peer;
    ASSERT_NE(peer.port(), 0);
    ASSERT_TRUE(peer.Send(PLoc(6000, "MediaServer", "PexaOld", "Idle"), 0xE00000B4, 4809));
    ASSERT_TRUE(peer.Send(PLoc(6001, "MediaServer", "PexaNew", "Running"), 0xEFE000B4, 4809));
    ASSERT_TRUE(RunMainLoopUntil([&] { return msex_.visibleItems().count() == 2; }));
    const platform::PlDictionary e = msex_.visibleItems().dictionaryForKey("PexaNew");
    EXPECT_TRUE(e.boolForKey("isLocal"));
    EXPECT_EQ(static_cast<uint32_t>(e.intForKey("ipAddr")), kLoopback);
    EXPECT_EQ(e.stringForKey("bsdName").str(), "lo");
    EXPECT_EQ(host_.status.messages.size(), 2u);

    // Once a second the tables age; five and a half seconds on they are empty.
    Advance(5.5);
    msex_.checkVisibleAges();
    EXPECT_EQ(msex_.visibleItems().count(), 0u);
}

// An open preferences window follows the traffic: the program's own host
// rebuilds its port menu each time the endpoint's interface state changes.
TEST_F(CitpUdpEthernetTest, AnOpenPreferencesWindowShowsTheTrafficAsItComesAndGoes) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(testing::TempDir()) / ("citp-prefs-" + std::to_string(getpid()));
    fs::remove_all(dir);
    PxOController controller;
    PxAppEnvironment env;
    env.defaults = platform::PlUserDefaults::defaultsWithFolder("test.helmar", (dir / "prefs").string());
    env.applicationSupportPath = (dir / "support").string();
    env.showFileRootPath = (dir / "Show Files").string();
    env.fillDefaults();
    env.relaunch = [] {};
    env.exitProcess = [](int) {};
    controller.setEnvironment(std::move(env));
    {
        PrefController prefs(controller);
        prefs.updatePrefs();
        host_.portMenu = [] { CitpHost::Program().rebuildPortMenu(); };
        host_.status.daemon = true;
        Start();
        auto localTitle = [&] {
            const int at = prefs.portMenu()->findData(QStringLiteral("Local"));
            return at < 0 ? std::string("(none)") : prefs.portMenu()->itemText(at).toStdString();
        };
        EXPECT_EQ(localTitle(), "Local");

        Receive(StatusReply(), kLoopback, "lo");
        EXPECT_EQ(localTitle(), "Local : CITP Detected");

        // Aged out: the menu says so without the window being reopened.
        Advance(10);
        transport_->AgeInterfaceTraffic(platform::CurrentAbsoluteTime() - 1.0);
        EXPECT_EQ(localTitle(), "Local");
        host_.portMenu = {};
    }
    transport_.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
}
