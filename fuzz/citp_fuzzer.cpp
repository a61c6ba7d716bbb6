// Datagrams on the CITP endpoint, whatever they hold or declare: the
// endpoint's own checks (relay wrapper, lengths, the interface they came in
// on), the presence reader's tables and stream frames, and the readers of
// presence, stream frames and server information, each kept within the
// bytes that arrived.
//
// The first byte names the receiving interface, the second the sender, the
// third how far the clock moves first; the rest is the datagram. The fuzzer
// runs in a network namespace of its own when the system allows one, so the
// endpoint's sockets never touch a real network; without one only the
// readers and the presence tables are fuzzed.
#include "platform/appkit/PlAlert.h"
#include "platform/net/NetSystem.h"
#include "platform/runloop/Clock.h"
#include "runtime/PexaEths.h"
#include "servers/citp/CitpUdpEthernet.h"
#include "servers/citp/CitpWire.h"
#include "servers/citp/MSEX.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <arpa/inet.h>
#include <sched.h>

namespace {

// Three interfaces the endpoint may hear traffic on: plain wired, wireless,
// and one behind a router.
class Net final : public platform::NetSystem {
public:
    int ReadServices(std::vector<platform::NetServiceConfig>& services, std::vector<std::string>& set) override {
        services.clear();
        set.clear();
        Add(services, set, "eth0", platform::NetInterfaceKind::kEthernet, "10.1.0.1", {});
        Add(services, set, "wlan0", platform::NetInterfaceKind::kWiFi, "10.2.0.1", {});
        Add(services, set, "eth2", platform::NetInterfaceKind::kEthernet, "10.3.0.1", {"10.3.0.254"});
        return 0;
    }
    bool ReadInterfaceAddresses(std::vector<platform::NetInterfaceAddress>& out) override {
        out.clear();
        for (auto [name, address] : {std::pair{"eth0", 0x0A010001u}, {"wlan0", 0x0A020001u}, {"eth2", 0x0A030001u}}) {
            platform::NetInterfaceAddress a;
            a.name = name;
            a.flags = platform::kNetIfUp | platform::kNetIfRunning | platform::kNetIfMulticast;
            a.address = address;
            a.netmask = 0xFFFFFF00;
            out.push_back(a);
        }
        return true;
    }
    platform::NetRouteResult ReadGatewayRoutes(std::vector<platform::NetRoute>& routes) override {
        routes.clear();
        return platform::NetRouteResult::kOK;
    }
    bool IsLoopbackInterface(const std::string& name) override { return name == "lo"; }
    bool PrimaryHardwareAddress(std::uint8_t mac[6]) override {
        for (int i = 0; i < 6; ++i) mac[i] = 0;
        return false;
    }
    bool PingThroughInterface(const std::string&, std::uint32_t) override { return false; }

private:
    static void Add(std::vector<platform::NetServiceConfig>& services, std::vector<std::string>& set,
                    const char* name, platform::NetInterfaceKind kind, const char* address,
                    std::vector<std::string> dns) {
        platform::NetServiceConfig s;
        s.serviceID = std::string("if-") + name;
        s.deviceName = s.serviceName = s.interfaceName = name;
        s.kind = kind;
        s.addresses = {address};
        s.subnetMasks = {"255.255.255.0"};
        s.configMethod = "Manual";
        s.dnsServers = std::move(dns);
        services.push_back(s);
        set.push_back(s.serviceID);
    }
};

class Status final : public CitpStatusReceiver {
public:
    void handleMessage(const uint8_t* packet, bool, uint32_t, const char*, size_t pktlen) override {
        // Whatever was passed on lies within the datagram.
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < pktlen; ++i) sum = static_cast<uint8_t>(sum + packet[i]);
    }
    void refreshAllPexaStatus() override {}
    bool daemonRunning() override { return daemon; }
    bool daemon = false;
};

class Host final : public CitpHost {
public:
    uint32_t launchState() override { return 0x3F; }
    CitpStatusReceiver* statusController() override { return &status; }
    std::optional<std::string> allowableDhcpInterface(const PexaEthInterface& eth, uint32_t server) override {
        if ((server & 0xFF) == 8) return eth.ipAddressString();
        return std::nullopt;
    }
    bool mainLoopInDefaultMode() override { return true; }
    platform::PlString citpPortChoice() override { return nullptr; }
    void setCitpPortChoice(const platform::PlString&) override {}
    void savePreferencesAndState() override {}
    void rebuildPortMenu() override {}
    void ensureInterfaceList() override {}
    std::string computerName() override { return "fuzz"; }
    std::string commDebugName() override { return "PexaHelmar"; }
    Status status;
};

class QuietAlerts final : public platform::PlAlertService {
public:
    platform::PlAlertAnswer runModal(const platform::PlAlertRequest&) override { return {}; }
};

struct World {
    platform::ManualClock clock;
    Net net;
    Host host;
    QuietAlerts alerts;
    MSEX msex{true};
    std::unique_ptr<CitpUdpEthernet> transport;
};

World* TheWorld() {
    static World* world = [] {
        auto* w = new World;
        platform::InstallClock(&w->clock);
        platform::InstallNetSystem(&w->net);
        platform::PlAlertService::setShared(&w->alerts);
        if (unshare(CLONE_NEWNET) == 0) {
            w->transport = std::make_unique<CitpUdpEthernet>(w->host);
            w->transport->setPresenceReader(&w->msex);
        }
        return w;
    }();
    return world;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    World* w = TheWorld();
    static const char* const kInterfaces[] = {"lo", "eth0", "wlan0", "eth2", "", "nope0"};
    static const uint32_t kSenders[] = {0x7F000001, 0x0A010009, 0x0A020009, 0x0A030009, 0x0A030008, 0xC0A80101};
    const char* ifname = kInterfaces[data[0] % 6];
    const uint32_t sender = kSenders[data[1] % 6];
    w->host.status.daemon = (data[1] & 0x80) != 0;
    w->clock.Advance(std::chrono::milliseconds(100) * data[2]);
    const uint8_t* bytes = data + 3;
    const size_t length = size - 3;

    citp::Presence presence;
    citp::ReadPresence(bytes, length, &presence);
    citp::ReadStreamFrame(bytes, length);
    citp::ReadServerInformation(bytes, length);
    citp::ReadForwarded(bytes, length);

    w->msex.handleCITPMessage(bytes, length, sender == 0x7F000001, sender, ifname, data[0] >> 6);
    if (w->transport) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(sender);
        from.sin_port = htons(static_cast<uint16_t>(4000 + data[2]));
        w->transport->HandleDatagram(bytes, length, from, ifname);
    }
    if (data[2] >= 50) w->msex.checkVisibleAges();
    return 0;
}
