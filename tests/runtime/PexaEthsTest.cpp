// The interface list over a network the test describes: the scan, lookups,
// gateways, reachability, and the lock-free copy other threads read.

#include "NetTestSupport.h"

#include "platform/runloop/MainThread.h"
#include "runtime/PexaEths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using platform::NetInterfaceKind;

constexpr uint32_t IP(unsigned a, unsigned b, unsigned c, unsigned d) {
    return a << 24 | b << 16 | c << 8 | d;
}

class StatusLink : public PexaEthsServerStatusLink {
public:
    void ResetServerAddresses() override { ++resets; }
    int resets = 0;
};

class PexaEthsTest : public NetFixture {
protected:
    void TearDown() override {
        // Leave an empty list behind for the next test.
        FakeNetSystem empty;
        platform::ScopedNetSystem scoped(empty);
        PexaEths::scanForInterfaces();
        NetFixture::TearDown();
    }

    // An active Ethernet interface with a manual address.
    void AddUp(const std::string& name, uint32_t ip, uint32_t mask) {
        mNet.AddService(name, platform::IPv4ToText(ip), platform::IPv4ToText(mask));
        mNet.AddAddress(name, ip, mask);
    }

    static PexaEthInterfaceEntry* Entry(const std::string& name) {
        for (const auto& r : PexaEths::getEths())
            if (name == r->entry()->bsdName) return r->entry();
        return nullptr;
    }
};

// ---------------------------------------------------------------------------
// Routability

struct Iface {
    uint32_t ip;
    uint32_t mask;
    bool active = true;
    uint32_t gateway = 0;
    bool warned = false;
    bool ignoreExternal = false;
    PexaRange allowed{};
};

class RoutableTest : public PexaEthsTest {
protected:
    void Use(const std::vector<Iface>& ifaces) {
        mNet.Clear();
        char name[16];
        int i = 0;
        for (const auto& f : ifaces) {
            std::snprintf(name, sizeof name, "eth%d", i++);
            auto& s = mNet.AddService(name, platform::IPv4ToText(f.ip), platform::IPv4ToText(f.mask));
            if (f.gateway != 0) s.dnsServers = {"9.9.9.9"};
            if (f.active) mNet.AddAddress(name, f.ip, f.mask);
        }
        PexaEths::scanForInterfaces();
        i = 0;
        for (const auto& f : ifaces) {
            std::snprintf(name, sizeof name, "eth%d", i++);
            PexaEthInterfaceEntry* e = Entry(name);
            ASSERT_NE(e, nullptr);
            if (f.gateway == 0) continue;
            // Gateway decisions live in the records and reach the copy with
            // the next scan, as the carry-over of a DHCP interface brings them.
            e->mHasGateway = f.gateway;
        }
    }
};

TEST_F(RoutableTest, ClassifiesAddressesAgainstTheInterfaces) {
    struct Case {
        const char* what;
        std::vector<Iface> ifaces;
        uint32_t address;
        uint16_t flags;
        uint32_t mask;
        uint32_t via;
    } cases[] = {
        {"same subnet",
         {{IP(10, 0, 0, 2), IP(255, 0, 0, 0)}},
         IP(10, 0, 5, 7),
         0x021,
         IP(255, 0, 0, 0),
         IP(10, 0, 0, 2)},
        {"above 16 bits",
         {{IP(10, 0, 0, 2), IP(255, 0, 0, 0)}},
         IP(10, 1, 5, 7),
         0x061,
         IP(255, 0, 0, 0),
         IP(10, 0, 0, 2)},
        {"longest mask wins",
         {{IP(192, 168, 1, 2), IP(255, 255, 0, 0)}, {IP(192, 168, 1, 3), IP(255, 255, 255, 0)}},
         IP(192, 168, 1, 50),
         0x021,
         IP(255, 255, 255, 0),
         IP(192, 168, 1, 3)},
        {"shorter mask second",
         {{IP(192, 168, 1, 3), IP(255, 255, 255, 0)}, {IP(192, 168, 1, 2), IP(255, 255, 0, 0)}},
         IP(192, 168, 1, 50),
         0x0A1,
         IP(255, 255, 255, 0),
         IP(192, 168, 1, 3)},
        {"cable out", {{IP(192, 168, 1, 2), IP(255, 255, 255, 0), false}}, IP(192, 168, 1, 50), 0x100, 0, 0},
        {"own address",
         {{IP(192, 168, 1, 2), IP(255, 255, 255, 0)}},
         IP(192, 168, 1, 2),
         0x023,
         IP(255, 255, 255, 0),
         IP(192, 168, 1, 2)},
        {"own address, inactive",
         {{IP(192, 168, 1, 2), IP(255, 255, 255, 0), false}},
         IP(192, 168, 1, 2),
         0x106,
         0,
         0},
        {"elsewhere", {{IP(192, 168, 1, 2), IP(255, 255, 255, 0)}}, IP(172, 16, 0, 1), 0x000, 0, 0},
        {"loopback", {{IP(192, 168, 1, 2), IP(255, 255, 255, 0)}}, IP(127, 0, 0, 1), 0x003, 0, 0},
        {"limited broadcast", {}, IP(255, 255, 255, 255), 0x001, 0, 0},
        {"zero", {{IP(192, 168, 1, 2), IP(255, 255, 255, 0)}}, 0, 0x000, 0, 0},
    };
    for (const auto& c : cases) {
        Use(c.ifaces);
        ThreadSafeRoutableResult r = ThreadSafeRoutable(c.address);
        EXPECT_EQ(r.flags, c.flags) << c.what;
        EXPECT_EQ(r.mask, c.mask) << c.what;
        EXPECT_EQ(r.interfaceAddr, c.via) << c.what;
    }
}

TEST_F(RoutableTest, GatewayInterfacesAllowOnlyTheirRangeUntilTheOperatorWasWarned) {
    // The scan marks a service with DNS servers as having a gateway.
    Use({{IP(192, 168, 1, 2), IP(255, 255, 255, 0), true, 1}});
    EXPECT_EQ(ThreadSafeRoutable(IP(192, 168, 1, 50)).flags, 0x130);
    EXPECT_EQ(ThreadSafeRoutable(IP(172, 16, 0, 1)).flags, 0x010);
    // The operator allowed part of the subnet.
    ThreadSafeUpdateAllowedRange(IP(192, 168, 1, 2), {IP(192, 168, 1, 40), 20});
    EXPECT_EQ(ThreadSafeRoutable(IP(192, 168, 1, 50)).flags, 0x021);
    EXPECT_EQ(ThreadSafeRoutable(IP(192, 168, 1, 60)).flags, 0x130);
    EXPECT_EQ(ThreadSafeRoutable(IP(192, 168, 1, 39)).flags, 0x130);
}

TEST_F(PexaEthsTest, TheCopyHoldsTheFirstTenOfElevenInterfaces) {
    for (int i = 0; i < 11; ++i)
        AddUp("eth" + std::string(1, static_cast<char>('a' + i)), IP(10, 0, i, 1), IP(255, 255, 255, 0));
    PexaEths::scanForInterfaces();
    EXPECT_EQ(PexaEths::getEths().size(), 11u);
    EXPECT_EQ(ThreadSafeIPCount(), 10);
    EXPECT_TRUE(ThreadSafeIsLocalIP(IP(10, 0, 9, 1)));
    EXPECT_FALSE(ThreadSafeIsLocalIP(IP(10, 0, 10, 1)));
    EXPECT_TRUE(PexaEths::isLocalIP(IP(10, 0, 10, 1)));
    EXPECT_TRUE(ThreadSafeIsLocalIP(IP(127, 0, 0, 1)));
    EXPECT_FALSE(ThreadSafeIsLocalIP(0));
}

// ---------------------------------------------------------------------------
// The scan

TEST_F(PexaEthsTest, ScanBuildsSortedRecordsFromTheServicesAndTheLiveAddresses) {
    StatusLink status;
    PexaEthsServerStatusLink::Install(&status);
    const uint8_t mac[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    // Manual and up; DHCP and leased; manual but unplugged; Wi-Fi; listed twice.
    AddUp("enp3s0", IP(10, 0, 0, 5), IP(255, 0, 0, 0));
    mNet.AddLink("enp3s0", mac);
    mNet.AddService("eno1", "", "");
    mNet.AddAddress("eno1", IP(192, 168, 7, 20), IP(255, 255, 255, 0));
    mNet.AddService("eth9", "2.0.0.1", "255.255.255.0");
    mNet.AddService("wlp2s0", "", "", NetInterfaceKind::kWiFi);
    mNet.AddService("enp3s0", "10.1.0.5", "255.255.0.0");
    const uint64_t before = PexaEths::changeIncrement();
    PexaEths::scanForInterfaces();
    PexaEthsServerStatusLink::Install(nullptr);
    EXPECT_EQ(PexaEths::changeIncrement(), before + 1);
    EXPECT_EQ(status.resets, 1);

    std::vector<std::string> names;
    for (const auto& r : PexaEths::getEths()) names.push_back(r->entry()->bsdName);
    EXPECT_EQ(names, (std::vector<std::string>{"eno1", "enp3s0", "enp3s0", "eth9", "wlp2s0"}));

    const auto& list = PexaEths::getEths();
    const PexaEthInterfaceEntry* manual = list[1]->entry();
    EXPECT_TRUE(manual->mActive && manual->mInetLayer);
    EXPECT_EQ(manual->mSubnetMask, IP(255, 0, 0, 0));
    EXPECT_FALSE(manual->mUsesDHCP);
    EXPECT_EQ(list[1]->uiName(), "Service enp3s0");
    EXPECT_TRUE(manual->mLinkLayer);
    // The link-level record's data: the name, then the hardware address.
    const uint8_t link[12] = {'e', 'n', 'p', '3', 's', '0', 0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    EXPECT_EQ(std::memcmp(manual->mMACAddr, link, 12), 0);
    EXPECT_EQ(manual->m_if_data.ifi_mtu, 1500u);
    EXPECT_EQ(manual->m_if_data.ifi_obytes, 2222u);
    // The second address of the interface makes the other record of the name
    // in use as well, but not active: its own address is not there.
    EXPECT_TRUE(list[2]->entry()->mInetLayer);
    EXPECT_FALSE(list[2]->entry()->mActive);

    const PexaEthInterfaceEntry* leased = list[0]->entry();
    EXPECT_TRUE(leased->mActive);
    EXPECT_EQ(leased->mIPAddr, IP(192, 168, 7, 20));
    EXPECT_EQ(list[0]->ipAddressString(), "192.168.7.20");
    EXPECT_TRUE(leased->mUsesDHCP && leased->mUsesPureDHCP);
    EXPECT_FALSE(leased->mLinkLayer); // no link-level record given

    const PexaEthInterfaceEntry* unplugged = list[3]->entry();
    EXPECT_FALSE(unplugged->mActive);
    EXPECT_TRUE(PexaEths::isLocalIP(IP(2, 0, 0, 1)));
    EXPECT_TRUE(PexaEths::isLocalIPUnplugged(IP(2, 0, 0, 1)));
    EXPECT_FALSE(PexaEths::isLocalIPUnplugged(IP(10, 0, 0, 5)));
    EXPECT_FALSE(PexaEths::isLocalIPUnplugged(IP(127, 0, 0, 1)));

    EXPECT_TRUE(list[4]->entry()->mIsAirport);
    EXPECT_EQ(list[4]->ipAddressString(), "Disabled");
    EXPECT_FALSE(PexaEths::isLocalIP(0));
}

TEST_F(PexaEthsTest, WhatTheScanLeavesOut) {
    LogCapture log;
    // Not in the current set; a loopback service; a tunnel without an
    // address; addresses of a link that is down, of a point-to-point link
    // and of an interface no service names.
    mNet.AddService("eth0", "10.0.0.1", "255.0.0.0").serviceID = "elsewhere";
    mNet.AddService("eth1", "10.0.1.1", "255.255.255.0");
    mNet.AddService("lo", "127.0.0.1", "255.0.0.0", NetInterfaceKind::kLoopback);
    mNet.AddService("tun0", "", "", NetInterfaceKind::kOther);
    mNet.AddService("tun1", "0.0.0.0", "", NetInterfaceKind::kOther);
    mNet.currentSet = {mNet.services[1].serviceID, mNet.services[2].serviceID, mNet.services[3].serviceID,
                       mNet.services[4].serviceID};
    mNet.AddAddress("eth1", IP(10, 0, 1, 1), IP(255, 255, 255, 0), platform::kNetIfUp); // no carrier
    mNet.AddAddress("ppp0", IP(100, 64, 0, 1), IP(255, 255, 255, 255),
                    platform::kNetIfUp | platform::kNetIfRunning | platform::kNetIfPointToPoint);
    mNet.AddAddress("docker0", IP(172, 17, 0, 1), IP(255, 255, 0, 0));
    mNet.AddAddress("lo", IP(127, 0, 0, 1), IP(255, 0, 0, 0),
                    platform::kNetIfUp | platform::kNetIfRunning | platform::kNetIfLoopback);
    PexaEths::scanForInterfaces();
    ASSERT_EQ(PexaEths::getEths().size(), 1u);
    EXPECT_STREQ(PexaEths::getEths()[0]->entry()->bsdName, "eth1");
    EXPECT_FALSE(PexaEths::getEths()[0]->entry()->mActive);
    EXPECT_EQ(log.Count("ignoring eth docker0, not found among this computer's network interfaces"), 1);
    EXPECT_EQ(log.Count("ppp0"), 0);

    auto all = ThreadSafeGetInterfaceAddresses(true);
    EXPECT_EQ(all.count("ppp0"), 0u);
    EXPECT_EQ(all.count("eth1"), 0u); // not in use without a carrier
    EXPECT_EQ(all["docker0"], (std::vector<std::string>{"172.17.0.1"}));
    EXPECT_EQ(all["lo"], (std::vector<std::string>{"127.0.0.1"}));
    EXPECT_EQ(ThreadSafeGetInterfaceAddresses(false).count("lo"), 0u);
}

TEST_F(PexaEthsTest, ConfigurationThatCannotBeReadLeavesTheListEmpty) {
    AddUp("eth0", IP(10, 0, 0, 1), IP(255, 0, 0, 0));
    PexaEths::scanForInterfaces();
    ASSERT_EQ(PexaEths::getEths().size(), 1u);
    LogCapture log;
    mNet.servicesError = 13;
    PexaEths::scanForInterfaces();
    EXPECT_TRUE(PexaEths::getEths().empty());
    EXPECT_EQ(ThreadSafeIPCount(), 0);
    EXPECT_EQ(log.Count("PexaEths auth err 13"), 1);
    EXPECT_EQ(ThreadSafeRoutable(IP(10, 0, 0, 9)).flags, 0);
}

TEST_F(PexaEthsTest, DnsServersOrAGatewayInTheSubnetGiveTheInterfaceAGateway) {
    mNet.AddService("eth0", "10.0.0.1", "255.255.255.0").dnsServers = {"10.0.0.53"};
    mNet.AddService("eth1", "192.168.1.2", "255.255.255.0");
    mNet.AddService("eth2", "172.16.0.2", "255.255.255.0");
    mNet.routes = {{0, 0, IP(192, 168, 1, 1), "eth1", 0},
                   {IP(10, 8, 0, 0), IP(255, 255, 0, 0), IP(192, 168, 1, 254), "eth1", 0},
                   {0, 0, IP(10, 0, 0, 1), "eth0", 0}};
    PexaEths::scanForInterfaces();
    EXPECT_EQ(Entry("eth0")->mHasGateway, 1u);
    // The last gateway route within the subnet counts.
    EXPECT_EQ(Entry("eth1")->mHasGateway, IP(192, 168, 1, 254));
    EXPECT_EQ(Entry("eth2")->mHasGateway, 0u);
    EXPECT_EQ(PexaEths::setGatewayForInterface(PexaEths::loopback()->entry()), 0u);

    LogCapture log;
    struct Case {
        platform::NetRouteResult result;
        const char* text;
    } cases[] = {{platform::NetRouteResult::kCheckFailed, "bad sysctl check"},
                 {platform::NetRouteResult::kAllocFailed, "bad sysctl malloc"},
                 {platform::NetRouteResult::kGetFailed, "bad sysctl get"}};
    for (const auto& c : cases) {
        mNet.routesResult = c.result;
        EXPECT_EQ(PexaEths::setGatewayForInterface(Entry("eth1")), 0u);
        EXPECT_EQ(Entry("eth1")->mHasGateway, 0u);
        EXPECT_EQ(log.Count(c.text), 1) << c.text;
    }
}

TEST_F(PexaEthsTest, RescanKeepsTheOperatorsGatewayDecisionsForTheSameDhcpInterface) {
    mNet.AddService("eth0", "", "").dnsServers = {"1.1.1.1"};
    mNet.AddAddress("eth0", IP(192, 168, 1, 20), IP(255, 255, 255, 0));
    AddUp("eth1", IP(10, 0, 0, 2), IP(255, 0, 0, 0));
    mNet.services.back().configMethod = "DHCP"; // leased, but its lease shows in the configuration
    PexaEths::scanForInterfaces();
    // A DHCP service has no address in the configuration: nothing to match
    // until the interface's own record is the same again.
    PexaEthInterfaceEntry* gw = Entry("eth0");
    gw->mWarnedUserGateway = true;
    gw->mUserAllowsGateway = true;
    gw->mAllowedRange = {IP(192, 168, 1, 30), 5};
    PexaEthInterfaceEntry* plain = Entry("eth1");
    plain->mFirstExternalTraffic = platform::CurrentAbsoluteTime() - 0.5;
    plain->mAllowedRange = {IP(10, 0, 0, 100), 10};

    PexaEths::scanForInterfaces();
    gw = Entry("eth0");
    EXPECT_TRUE(gw->mWarnedUserGateway && gw->mUserAllowsGateway);
    EXPECT_EQ(gw->mAllowedRange.location, IP(192, 168, 1, 30));
    plain = Entry("eth1");
    EXPECT_EQ(plain->mAllowedRange.location, IP(10, 0, 0, 100));
    EXPECT_NE(plain->mFirstExternalTraffic, 0.0);

    // Traffic seen longer than a second ago is not carried over.
    plain->mFirstExternalTraffic = platform::CurrentAbsoluteTime() - 2.0;
    PexaEths::scanForInterfaces();
    EXPECT_EQ(Entry("eth1")->mFirstExternalTraffic, 0.0);
}

TEST_F(PexaEthsTest, LookupsByNameGiveTheLoopbackThePlaceholderOrTheRecords) {
    AddUp("eth0", IP(10, 0, 0, 2), IP(255, 255, 255, 0));
    AddUp("eth0", IP(192, 168, 5, 2), IP(255, 255, 255, 0));
    PexaEths::scanForInterfaces();
    EXPECT_EQ(PexaEths::findEthsWithBsdName("lo").front(), PexaEths::loopback());
    EXPECT_EQ(PexaEths::findEthsWithBsdName(nullptr).front(), PexaEths::placeholder());
    EXPECT_EQ(PexaEths::findEthsWithBsdName("").front(), PexaEths::placeholder());
    EXPECT_EQ(PexaEths::findEthsWithBsdName("wlan7").front(), PexaEths::placeholder());
    // A name that merely starts like the loopback's is an interface like any other.
    EXPECT_EQ(PexaEths::findEthsWithBsdName("lxcbr0").front(), PexaEths::placeholder());
    EXPECT_EQ(PexaEths::findEthsWithBsdName("eth0").size(), 2u);
    EXPECT_EQ(PexaEths::findEthWithBsdName("eth0", IP(192, 168, 5, 77))->entry()->mIPAddr,
              IP(192, 168, 5, 2));
    EXPECT_EQ(PexaEths::findEthWithBsdName("eth0", 0)->entry()->mIPAddr, IP(10, 0, 0, 2));
    EXPECT_EQ(PexaEths::placeholder()->uiName(), "Unknown");
    auto withLoopback = PexaEths::getEthsWithLoopback();
    ASSERT_EQ(withLoopback.size(), 3u);
    EXPECT_EQ(withLoopback.front()->uiName(), "Local");
    EXPECT_EQ(withLoopback.front()->entry()->mSubnetMask, IP(255, 0, 0, 0));
}

TEST(PexaEthInterface, SubnetTextForTheClassMasks) {
    struct Case {
        uint32_t ip;
        uint32_t mask;
        const char* text;
    } cases[] = {
        {IP(192, 168, 1, 20), IP(255, 255, 255, 0), "192.168.1.x"},
        {IP(192, 168, 1, 20), IP(255, 255, 255, 128), "?"},
        {IP(172, 16, 4, 9), IP(255, 255, 0, 0), "172.16.x.x"},
        {IP(10, 1, 2, 3), IP(255, 0, 0, 0), "10.x.x.x"},
        {IP(10, 1, 2, 3), IP(255, 255, 255, 255), "255.255.255.255"},
        {IP(10, 1, 2, 3), 0, "?"},
    };
    for (const auto& c : cases) {
        auto r = PexaEthInterface::eth();
        r->entry()->mIPAddr = c.ip;
        r->entry()->mSubnetMask = c.mask;
        EXPECT_EQ(r->subnetString(), c.text);
        if (c.mask != 0xFFFFFFFF) {
            EXPECT_EQ(PexaEthInterface::subnetStringForIP(c.ip, c.mask), c.text);
        }
    }
    EXPECT_EQ(PexaEthInterface::subnetStringForIP(IP(10, 1, 2, 3), 0xFFFFFFFF), "?");
    auto r = PexaEthInterface::eth();
    std::strcpy(r->entry()->bsdName, "eth0");
    r->setUiName("Ethernet");
    r->setIpAddressString("10.0.0.1");
    EXPECT_EQ(r->description(), "DeviceName eth0, Ethernet, 10.0.0.1");
}

// ---------------------------------------------------------------------------
// Reachability

TEST_F(PexaEthsTest, ReachabilityPingsActiveInterfacesInTurnOffTheMainThread) {
    AddUp("eth0", IP(10, 0, 0, 2), IP(255, 255, 255, 0));
    AddUp("eth1", IP(10, 0, 1, 2), IP(255, 255, 255, 0));
    mNet.AddService("eth2", "10.0.2.2", "255.255.255.0"); // not active: never pinged
    mNet.pingable[IP(172, 16, 0, 9)] = {"eth1", "eth2"};
    PexaEths::scanForInterfaces();

    struct Case {
        uint32_t address;
        const char* found; // null: none
        int pings;
    } cases[] = {
        {IP(172, 16, 0, 9), "eth1", 2}, {IP(172, 16, 0, 10), nullptr, 2}, {IP(10, 0, 0, 2), "lo", 0}};
    for (const auto& c : cases) {
        mNet.pings = 0;
        bool done = false;
        PexaEthRef found;
        bool onMain = false;
        PexaEths::findEthWithReachableAddr(c.address, [&](PexaEthRef r) {
            found = r;
            onMain = platform::IsMainThread();
            done = true;
        });
        ASSERT_TRUE(RunMainLoopUntil([&] { return done; }));
        EXPECT_TRUE(onMain);
        EXPECT_EQ(mNet.pings, c.pings);
        if (c.found == nullptr) {
            EXPECT_FALSE(found);
        } else {
            ASSERT_TRUE(found);
            EXPECT_STREQ(found->entry()->bsdName, c.found);
        }
    }

    LogCapture log;
    EXPECT_FALSE(PexaEths::findEthWithReachableAddrBlocking(IP(172, 16, 0, 9)));
    EXPECT_EQ(log.Count("must not wait on the main thread"), 1);
    PexaEthRef fromWorker;
    std::thread([&] { fromWorker = PexaEths::findEthWithReachableAddrBlocking(IP(172, 16, 0, 9)); }).join();
    ASSERT_TRUE(fromWorker);
    EXPECT_STREQ(fromWorker->entry()->bsdName, "eth1");
}

// ---------------------------------------------------------------------------
// The copy under concurrent rescans

TEST_F(PexaEthsTest, ReadersNeverSeeAHalfWrittenCopyWhileTheListIsRescanned) {
    // Two configurations that classify 10.0.0.77 differently, and a third
    // interface whose allowed range another thread keeps changing.
    FakeNetSystem a, b;
    auto build = [](FakeNetSystem& n, uint32_t mask, uint32_t ip) {
        for (int i = 0; i < 9; ++i) {
            std::string name = "eth" + std::to_string(i);
            uint32_t addr = ip + static_cast<uint32_t>(i) * 0x10000;
            n.AddService(name, platform::IPv4ToText(addr), platform::IPv4ToText(mask));
            n.AddAddress(name, addr, mask);
        }
    };
    build(a, IP(255, 255, 255, 0), IP(10, 0, 0, 2));
    build(b, IP(255, 0, 0, 0), IP(10, 0, 0, 3));
    {
        platform::ScopedNetSystem s(a);
        PexaEths::scanForInterfaces();
    }
    const ThreadSafeRoutableResult ra = ThreadSafeRoutable(IP(10, 0, 0, 77));
    {
        platform::ScopedNetSystem s(b);
        PexaEths::scanForInterfaces();
    }
    const ThreadSafeRoutableResult rb = ThreadSafeRoutable(IP(10, 0, 0, 77));
    ASSERT_NE(ra.interfaceAddr, rb.interfaceAddr);

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                ThreadSafeRoutableResult r = ThreadSafeRoutable(IP(10, 0, 0, 77));
                bool isA = r.flags == ra.flags && r.mask == ra.mask && r.interfaceAddr == ra.interfaceAddr;
                bool isB = r.flags == rb.flags && r.mask == rb.mask && r.interfaceAddr == rb.interfaceAddr;
                if (!isA && !isB) ++torn;
                int count = ThreadSafeIPCount();
                if (count != 9) ++torn;
                ++reads;
            }
        });
    std::thread ranges([&] {
        uint64_t n = 0;
        while (!stop.load()) ThreadSafeUpdateAllowedRange(IP(10, 8, 0, 2), {n++, 1});
    });
    for (int i = 0; i < 300; ++i) {
        platform::ScopedNetSystem s(i % 2 ? a : b);
        PexaEths::scanForInterfaces();
    }
    stop = true;
    for (auto& r : readers) r.join();
    ranges.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
