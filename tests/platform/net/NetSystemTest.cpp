// What the Linux stand-in reads of the system, on this machine's loopback
// interface only (the namespace tests of the runtime cover real links).

#include "PxToolCheck.h"
#include "platform/net/NetSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <unistd.h>

namespace platform {
namespace {

TEST(IPv4Text, RoundTripsAndRefusesAnythingButFourNumbers) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t address;
    } cases[] = {
        {"127.0.0.1", true, 0x7F000001},
        {"10.0.5.7", true, 0x0A000507},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"0.0.0.0", true, 0},
        {"256.1.1.1", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"", false, 0},
        {"a.b.c.d", false, 0},
        {"192.168.001.010.", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t a = 12345;
        EXPECT_EQ(IPv4FromText(c.text, a), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(a, c.address) << c.text;
        EXPECT_EQ(IPv4ToText(c.address), c.text);
    }
}

TEST(LinuxNetSystem, LoopbackIsKnownByItsFlagAndType) {
    auto& sys = LinuxNetSystem::Instance();
    std::vector<NetInterfaceAddress> addresses;
    ASSERT_TRUE(sys.ReadInterfaceAddresses(addresses));
    auto lo = std::find_if(addresses.begin(), addresses.end(), [](const NetInterfaceAddress& a) {
        return a.family == NetInterfaceAddress::kInet && a.address == 0x7F000001;
    });
    ASSERT_NE(lo, addresses.end());
    EXPECT_TRUE(lo->flags & kNetIfLoopback);
    EXPECT_EQ(lo->netmask, 0xFF000000u);
    EXPECT_TRUE(sys.IsLoopbackInterface(lo->name));
    EXPECT_EQ(ClassifyInterface(lo->name, lo->flags), NetInterfaceKind::kLoopback);
    // The kind comes from the link type, not from the name.
    EXPECT_EQ(ClassifyInterface(lo->name, 0), NetInterfaceKind::kLoopback);
    EXPECT_FALSE(sys.IsLoopbackInterface("no-such-if0"));
}

TEST(LinuxNetSystem, ServicesNeverIncludeTheLoopbackInterface) {
    std::vector<NetServiceConfig> services;
    std::vector<std::string> currentSet;
    ASSERT_EQ(LinuxNetSystem::Instance().ReadServices(services, currentSet), 0);
    EXPECT_EQ(services.size(), currentSet.size());
    for (const auto& s : services) {
        EXPECT_NE(s.kind, NetInterfaceKind::kLoopback) << s.deviceName;
        EXPECT_TRUE(s.configMethod == "Manual" || s.configMethod == "DHCP") << s.configMethod;
        EXPECT_EQ(s.addresses.size(), s.subnetMasks.size());
    }
}

TEST(LinuxNetSystem, RoutingTableReadsAndEveryRouteHasAGateway) {
    std::vector<NetRoute> routes;
    ASSERT_EQ(LinuxNetSystem::Instance().ReadGatewayRoutes(routes), NetRouteResult::kOK);
    for (const auto& r : routes) EXPECT_NE(r.gateway, 0u);
}

TEST(SysClassNet, NamesThatLeaveTheFolderAreNotRead) {
    uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    for (const char* name : {"..", "../lo", ".", "", "lo/../lo"})
        EXPECT_FALSE(ReadHardwareAddress(name, mac)) << name;
    EXPECT_EQ(ClassifyInterface("../lo", 0), NetInterfaceKind::kOther);
    ASSERT_TRUE(ReadHardwareAddress("lo", mac));
    const uint8_t zero[6] = {};
    EXPECT_EQ(std::memcmp(mac, zero, 6), 0);
}

TEST(LinuxNetSystem, PingGoesThroughTheNamedInterfaceAndTakesNamesAsArguments) {
    if (access("/usr/bin/ping", X_OK) != 0 && access("/bin/ping", X_OK) != 0)
        PX_MISSING_INSTALL("ping is not installed");
    auto& sys = LinuxNetSystem::Instance();
    if (!sys.PingThroughInterface("lo", 0x7F000001))
        GTEST_SKIP() << "ping may not send here (no raw or ping socket)";
    // An interface name that looks like a command or an option is only ever
    // the argument of -I: the ping fails, nothing else happens.
    EXPECT_FALSE(sys.PingThroughInterface("-c", 0x7F000001));
    EXPECT_FALSE(sys.PingThroughInterface("lo;true", 0x7F000001));
    EXPECT_FALSE(sys.PingThroughInterface("", 0x7F000001));
}

} // namespace
} // namespace platform
