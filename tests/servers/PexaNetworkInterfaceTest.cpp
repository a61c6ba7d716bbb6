// The network-interface facade: subnet texts, the local-address conversion
// and reachability from the interface list, and the one shared object.

#include "app/NetDmxTestSupport.h"
#include "foundation/CapturedLog.h"
#include "runtime/PexaEths.h"
#include "servers/net/PexaNetworkInterface.h"

#include <gtest/gtest.h>

TEST(PexaNetworkInterface, SubnetTextsShowTheFixedPartOfClassMasksOnly) {
    const uint32_t address = 0xC0A80507; // 192.168.5.7
    struct Case {
        uint32_t mask;
        const char* text;
    } cases[] = {
        {0xFF000000, "192.x.x.x"}, {0xFFFF0000, "192.168.x.x"}, {0xFFFFFF00, "192.168.5.x"},
        {0xFFFFFC00, "?"},         {0xFFFFFFFF, "?"},           {0, "?"},
    };
    for (const Case& c : cases) EXPECT_EQ(PexaNetworkInterface::subnetStringForIP(address, c.mask), c.text);

    EXPECT_FALSE(PexaNetworkInterface::subnetStringForPort(nullptr));
    const PexaNetworkInterface::Port host{address, 0xFFFFFFFF}, classC{address, 0xFFFFFF00};
    EXPECT_EQ(PexaNetworkInterface::subnetStringForPort(&host), "255.255.255.255");
    EXPECT_EQ(PexaNetworkInterface::subnetStringForPort(&classC), "192.168.5.x");
}

TEST(PexaNetworkInterface, AnAddressOfThisComputerIsSentToAsLoopback) {
    netdmxtest::FakeNetSystem net;
    net.AddInterface("eth0", "Ethernet", "10.1.0.1", "255.255.255.0", true);
    PexaEths::scanForInterfaces();
    PexaNetworkInterface& facade = PexaNetworkInterface::networkInterface();
    EXPECT_EQ(facade.convertLocalAddress(0x0A010001), 0x7F000001u);
    EXPECT_EQ(facade.convertLocalAddress(0x0A010063), 0x0A010063u);
    EXPECT_TRUE(facade.isLocalAddress(0x0A010001));
    EXPECT_TRUE(facade.isLocalAddress(0x7F000001));
    EXPECT_FALSE(facade.isLocalAddress(0x0A010063));
    EXPECT_TRUE(facade.isReachable(0x0A010063));
    EXPECT_TRUE(facade.isReachable(0x7F000001));
    EXPECT_TRUE(facade.isReachable(0xFFFFFFFF));
    EXPECT_FALSE(facade.isReachable(0x0B000001));
    EXPECT_EQ(facade.portCount(), 0);
    EXPECT_FALSE(facade.getPortName(0));
    EXPECT_FALSE(facade.checkForInterfaceChanges());
    EXPECT_EQ(facade.changeCount(), 1);
}

TEST(PexaNetworkInterface, MakingAnotherFacadeGivesTheSharedOne) {
    PexaNetworkInterface* made = nullptr;
    const std::string out = CapturedStdout([&] { made = &PexaNetworkInterface::init(); });
    EXPECT_EQ(made, &PexaNetworkInterface::networkInterface());
    EXPECT_NE(out.find("### PexaNetworkInterface init - returning singleton instance!"), std::string::npos);
    EXPECT_NE(out.find("###    please use [PexaNetworkInterface networkInterface] instead"), std::string::npos);
}
