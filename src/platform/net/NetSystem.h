#pragma once

// What the program asks the system about its network: the configured network
// services (one per interface here), the interfaces' current addresses with
// their link-level records and counters, the routing table's gateway routes,
// the hardware address of the primary interface, and whether an address
// answers a ping through a given interface.
//
// On Linux there is no store of network services: every interface that is not
// a loopback interface counts as one configured service, its permanent
// (statically assigned) IPv4 addresses as a manual configuration and anything
// else as DHCP, whose addresses are only known once the interface has them.
// Interfaces are told apart by what they are (the loopback flag, the link type
// in /sys/class/net/<if>/type, a wireless/ folder there), not by their names.
//
// Tests install their own NetSystem; the Linux one is the default. The
// functions may be called from any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class NetInterfaceKind { kOther, kLoopback, kEthernet, kWiFi, kPointToPoint };

// Interface flags, the Linux IFF_ values (the same bits the console code
// tests for up, broadcast, loopback, point-to-point, running and multicast).
enum : unsigned {
    kNetIfUp = 0x1,
    kNetIfBroadcast = 0x2,
    kNetIfLoopback = 0x8,
    kNetIfPointToPoint = 0x10,
    kNetIfRunning = 0x40,
    kNetIfMulticast = 0x1000,
};

// The per-interface data of a link-level record.
struct NetLinkStats {
    std::uint8_t type = 0; // the link type (1 Ethernet, 772 loopback folded to its low byte)
    std::uint8_t addressLength = 0;
    std::uint8_t headerLength = 0;
    std::uint32_t mtu = 0;
    std::uint32_t metric = 0;
    std::uint64_t baudRate = 0; // bits per second, 0 when unknown
    std::uint64_t inPackets = 0, inErrors = 0, outPackets = 0, outErrors = 0, collisions = 0;
    std::uint64_t inBytes = 0, outBytes = 0, inMulticasts = 0, outMulticasts = 0, inDrops = 0;
};

struct NetInterfaceAddress {
    enum Family { kInet, kLink };
    std::string name;
    unsigned flags = 0;
    Family family = kInet;
    // IPv4 (kInet), host order.
    std::uint32_t address = 0;
    std::uint32_t netmask = 0;
    // Link level (kLink).
    std::uint8_t hardware[6] = {};
    std::uint8_t hardwareLength = 0;
    NetLinkStats stats;
};

// One configured network service.
struct NetServiceConfig {
    std::string serviceID;
    std::string deviceName;
    NetInterfaceKind kind = NetInterfaceKind::kOther;
    std::string serviceName;   // the name the operator gave the service (may be empty)
    std::string interfaceName; // the name of its interface
    bool hasIPv4 = true;
    std::vector<std::string> addresses;   // dotted text
    std::vector<std::string> subnetMasks; // dotted text
    std::string configMethod;             // "Manual" or "DHCP"
    std::vector<std::string> dnsServers;
};

struct NetRoute {
    std::uint32_t destination = 0; // host order
    std::uint32_t mask = 0;        // host order
    std::uint32_t gateway = 0;     // host order, non-zero for gateway routes
    std::string interface;
    std::uint32_t metric = 0;
};

enum class NetRouteResult { kOK, kCheckFailed, kAllocFailed, kGetFailed };

class NetSystem {
public:
    virtual ~NetSystem() = default;
    // The configured services and the IDs of those in the current set; 0 or
    // an error number.
    virtual int ReadServices(std::vector<NetServiceConfig>& services,
                             std::vector<std::string>& currentSet) = 0;
    // Every address of every interface (IPv4 and link level); false when the
    // system would not say.
    virtual bool ReadInterfaceAddresses(std::vector<NetInterfaceAddress>& addresses) = 0;
    // The IPv4 routes that go through a gateway.
    virtual NetRouteResult ReadGatewayRoutes(std::vector<NetRoute>& routes) = 0;
    // Whether the named interface is a loopback interface.
    virtual bool IsLoopbackInterface(const std::string& name) = 0;
    // The hardware address of the interface of the default route; false
    // (and six zero bytes) when there is none.
    virtual bool PrimaryHardwareAddress(std::uint8_t mac[6]) = 0;
    // One ping of the address (host order) sent through the interface, one
    // second of waiting. Blocks the caller for up to that second: never call
    // it on the main thread.
    virtual bool PingThroughInterface(const std::string& interface, std::uint32_t address) = 0;
};

// The installed system; the Linux one unless a test installed another.
NetSystem& CurrentNetSystem();
// Returns the previous one; null restores the Linux one. The caller keeps
// the object alive while it is installed.
NetSystem* InstallNetSystem(NetSystem* system);

class ScopedNetSystem {
public:
    explicit ScopedNetSystem(NetSystem& system) : previous_(InstallNetSystem(&system)) {}
    ~ScopedNetSystem() { InstallNetSystem(previous_); }
    ScopedNetSystem(const ScopedNetSystem&) = delete;
    ScopedNetSystem& operator=(const ScopedNetSystem&) = delete;

private:
    NetSystem* previous_;
};

// The Linux answers, for callers that want them whatever is installed.
class LinuxNetSystem final : public NetSystem {
public:
    static LinuxNetSystem& Instance();
    int ReadServices(std::vector<NetServiceConfig>& services, std::vector<std::string>& currentSet) override;
    bool ReadInterfaceAddresses(std::vector<NetInterfaceAddress>& addresses) override;
    NetRouteResult ReadGatewayRoutes(std::vector<NetRoute>& routes) override;
    bool IsLoopbackInterface(const std::string& name) override;
    bool PrimaryHardwareAddress(std::uint8_t mac[6]) override;
    bool PingThroughInterface(const std::string& interface, std::uint32_t address) override;
};

// What an interface is, from /sys/class/net/<name> (type and wireless/) and
// its flags.
NetInterfaceKind ClassifyInterface(const std::string& name, unsigned flags);
// "aa:bb:cc:dd:ee:ff" of /sys/class/net/<name>/address; false when unreadable.
bool ReadHardwareAddress(const std::string& name, std::uint8_t mac[6]);
// Dotted text of a host-order address, and back (false for anything else
// than four decimal numbers of 0 to 255).
std::string IPv4ToText(std::uint32_t address);
bool IPv4FromText(const std::string& text, std::uint32_t& address);

} // namespace platform
