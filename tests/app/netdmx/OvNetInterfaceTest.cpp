// The interface list for multicast sockets: names and addresses, sockets on
// a chosen interface with their memberships, and the address-change flag.

#include "app/NetDmxTestSupport.h"

#include "app/netdmx/OvNetInterface.h"
#include "platform/net/NetSystem.h"
#include "platform/runloop/RunLoop.h"
#include "runtime/PexaEths.h"

#include "foundation/CapturedLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace netdmxtest;

namespace {

// The interface list, made on a thread of its own whose run loop serves the
// address-change call-back while the test runs.
class InterfaceThread {
public:
    InterfaceThread() {
        mThread = std::thread([this] {
            mList = std::make_unique<OvNetInterface>();
            mReady = true;
            platform::RunLoop loop = platform::RunLoop::Current();
            while (!mStop) loop.RunFor(std::chrono::milliseconds(5), true);
            mList.reset();
        });
        while (!mReady) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~InterfaceThread() {
        mStop = true;
        mThread.join();
    }
    OvNetInterface& list() { return *mList; }

private:
    std::unique_ptr<OvNetInterface> mList;
    std::atomic<bool> mReady{false}, mStop{false};
    std::thread mThread;
};

// The multicast groups joined per device, from the kernel's table (its
// groups are printed as the bytes in network order read as one number).
std::map<std::string, std::set<std::string>> Memberships() {
    std::map<std::string, std::set<std::string>> joined;
    std::ifstream table("/proc/net/igmp");
    std::string line, device;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream in(line);
        if (line.empty()) continue;
        if (line[0] != '\t') {
            int index = 0;
            in >> index >> device;
            continue;
        }
        std::string group;
        in >> group;
        joined[device].insert(group);
    }
    return joined;
}

std::string KernelGroup(const char* dotted) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", htonl(IPv4(dotted)));
    return text;
}

std::uint32_t MulticastInterface(int fd) {
    in_addr address{};
    socklen_t size = sizeof address;
    getsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &address, &size);
    return ntohl(address.s_addr);
}

// The visible name of the entry with that BSD name.
std::string ShownName(OvNetInterface& list, const char* bsdName) {
    for (int i = 0; i < list.count; ++i) {
        const auto entry =
            platform::PlDictionary::cast(list.interfaces.objectAtIndex(static_cast<size_t>(i)));
        if (entry.stringForKey("BSD_name").str() == bsdName)
            return entry.stringForKey("userVisibleName").str();
    }
    return {};
}

} // namespace

TEST(OvNetInterfaceTest, ListsEveryAddressUnderItsShownName) {
    FakeNetSystem net;
    net.AddInterface("pxe0", "Ethernet (pxe0)", "10.0.0.5", "255.255.255.0", true);
    net.AddLiveAddress("pxe0", "10.0.1.5", "255.255.0.0", platform::kNetIfUp | platform::kNetIfRunning);
    net.AddLiveAddress("pxt0", "10.9.0.1", "0.0.0.0", platform::kNetIfUp | platform::kNetIfRunning);
    InterfaceThread thread;
    OvNetInterface& list = thread.list();

    list.verbose = true;
    const std::string printed = CapturedStdout([&] { list.scanForInterfaces(false); });
    ASSERT_EQ(list.count, 4);
    EXPECT_EQ(list.getPortName(0).str(), "Local Loopback");
    EXPECT_EQ(list.getPortName(1).str(), "Ethernet (pxe0)");
    EXPECT_EQ(list.getPortName(2).str(), "Ethernet (pxe0)");
    EXPECT_EQ(list.getPortName(3).str(), "Local Loopback") << "an interface the configuration does not know";
    EXPECT_TRUE(list.getPortName(4).isNil());
    EXPECT_TRUE(list.getPortName(-1).isNil());
    EXPECT_NE(printed.find("    Network Interfaces:"), std::string::npos);
    EXPECT_NE(printed.find("Addr:0a000105 Mask:ffff0000 Name:'Ethernet (pxe0)'"), std::string::npos);

    std::uint32_t address = 1, mask = 1;
    EXPECT_EQ(list.getInterfaceAddress("Ethernet (pxe0)", &address, &mask), 0);
    EXPECT_EQ(address, IPv4("10.0.1.5")) << "a name of several addresses gives the last";
    EXPECT_EQ(mask, IPv4("255.255.0.0"));
    address = mask = 1;
    EXPECT_EQ(list.getInterfaceAddress("Wi-Fi", &address, &mask), -1);
    EXPECT_EQ(address, 0u);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(list.getInterfaceAddress(nullptr, &address, &mask), -1);
    const auto pxt = platform::PlDictionary::cast(list.interfaces.objectAtIndex(3));
    EXPECT_FALSE(pxt.containsKey("ip_mask")) << "no mask given, none listed";

    list.scanForInterfaces(true);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.getPortName(0).str(), "Ethernet (pxe0)");

    EXPECT_EQ(OvNetInterface::addressesWithVisibleName("Ethernet (pxe0)"),
              (std::vector<std::uint32_t>{IPv4("10.0.0.5"), IPv4("10.0.1.5")}));
    EXPECT_TRUE(OvNetInterface::addressesWithVisibleName("Wi-Fi").empty());
}

TEST(OvNetInterfaceTest, AddressesOfThisComputer) {
    FakeNetSystem net;
    net.AddInterface("pxe0", "Ethernet (pxe0)", "10.0.0.5", "255.255.255.0", true);
    PexaEths::scanForInterfaces();
    EXPECT_TRUE(isLocalIPAddr(0x7F000001));
    EXPECT_TRUE(isLocalIPAddr(IPv4("10.0.0.5")));
    EXPECT_TRUE(isLocalIPAddr(Address(IPv4("10.0.0.5"), 4809)));
    EXPECT_FALSE(isLocalIPAddr(IPv4("10.0.0.6")));
}

TEST(OvNetInterfaceTest, SelfAssignedMeansLinkLocalOnly) {
    struct Case {
        const char* address;
        bool selfAssigned;
    };
    for (const Case& c : {Case{"169.254.1.2", true}, Case{"169.254.0.0", true}, Case{"169.254.255.255", true},
                          Case{"169.1.2.3", false}, Case{"169.253.9.9", false}, Case{"169.255.0.1", false},
                          Case{"10.169.254.1", false}, Case{"169.254.1", false}, Case{"169.254.1.2.3", false},
                          Case{"169.254.1.300", false}}) {
        EXPECT_EQ(isSelfAssignedIPAddr(std::string(c.address)), c.selfAssigned) << c.address;
        std::uint32_t numeric = 0;
        if (platform::IPv4FromText(c.address, numeric)) {
            EXPECT_EQ(isSelfAssignedIPAddr(numeric), c.selfAssigned) << c.address;
        }
    }
}

TEST(OvNetInterfaceTest, MulticastSocketsOpenOnTheChosenInterfaceAndJoinTheOthers) {
    PX_NEED_PRIVATE_NETWORK();
    ASSERT_TRUE(AddLocalInterface("pxm0", "10.60.0.1/24"));
    ASSERT_TRUE(AddLocalInterface("pxm1", "10.61.0.1/24"));
    InterfaceThread thread;
    OvNetInterface& list = thread.list();
    list.scanForInterfaces(false);
    const std::string first = ShownName(list, "pxm0");
    ASSERT_FALSE(first.empty());
    ASSERT_NE(first.rfind("Local", 0), 0u);
    const std::string group = KernelGroup("239.77.0.1");

    struct Case {
        const char* name; // null: none
        bool joinAll;
        const char* interface; // where the socket is opened, null: no socket
        std::set<std::string> joinedOn;
    };
    const std::vector<Case> cases = {
        {first.c_str(), false, "10.60.0.1", {"pxm0"}},
        {first.c_str(), true, "10.60.0.1", {"pxm0", "pxm1"}},
        {"Local Loopback", false, "127.0.0.1", {"lo"}},
        {"Local Loopback", true, "127.0.0.1", {"lo", "pxm0", "pxm1"}},
        {nullptr, true, "10.60.0.1", {"pxm0", "pxm1"}},
        {nullptr, false, nullptr, {}},
        {"Token Ring", true, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "no name") + (c.joinAll ? ", join all" : ""));
        std::uint32_t opened = 0;
        const int fd = list.multicastSocketForInterface(4809, IPv4("239.77.0.1"), &opened, c.name, c.joinAll);
        if (!c.interface) {
            EXPECT_EQ(fd, 0);
            continue;
        }
        ASSERT_GT(fd, 0);
        EXPECT_EQ(opened, IPv4(c.interface));
        std::set<std::string> joined;
        for (const auto& [device, groups] : Memberships())
            if (groups.count(group)) joined.insert(device);
        EXPECT_EQ(joined, c.joinedOn);
        if (c.name) {
            EXPECT_EQ(MulticastInterface(fd), IPv4(c.interface));
        }
        sockaddr_in bound{};
        socklen_t size = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
        EXPECT_EQ(ntohs(bound.sin_port), 4809);
        close(fd);
    }
}

TEST(OvNetInterfaceTest, WithOnlyTheLoopbackAndNoNameThereIsNoSocket) {
    PX_NEED_PRIVATE_NETWORK();
    InterfaceThread thread;
    std::uint32_t opened = 1;
    EXPECT_EQ(thread.list().multicastSocketForInterface(4809, IPv4("239.77.0.2"), &opened, nullptr, true), 0);
    EXPECT_EQ(thread.list().count, 1);
}

TEST(OvNetInterfaceTest, AJoinRefusedForTheMembershipLimitNamesTheKernelSetting) {
    PX_NEED_PRIVATE_NETWORK();
    {
        std::ofstream limit("/proc/sys/net/ipv4/igmp_max_memberships");
        limit << 0;
    }
    int fd = -1;
    const std::string printed =
        CapturedStdout([&] { fd = createMulticastSocket(4809, IPv4("239.77.0.3"), 0x7F000001, true, true); });
    ASSERT_GT(fd, 0) << "a failed option does not cost the socket";
    close(fd);
    EXPECT_NE(printed.find("createMulticastSocket for ef4d0003, on port:7f000001"), std::string::npos);
    EXPECT_NE(printed.find("      setsockopt(IP_ADD_MEMBERSHIP) returned -1"), std::string::npos);
    EXPECT_NE(printed.find("net.ipv4.igmp_max_memberships"), std::string::npos);
}

TEST(OvNetInterfaceTest, AnAddressChangeRaisesTheFlag) {
    PX_NEED_PRIVATE_NETWORK();
    ASSERT_TRUE(AddLocalInterface("pxw0", "10.63.0.1/24"));
    InterfaceThread thread;
    gSabrelEthernetConfigChanged = false;
    ASSERT_EQ(RunCommand({"ip", "addr", "add", "10.63.1.1/24", "dev", "pxw0"}), 0);
    for (int i = 0; i < 1000 && !gSabrelEthernetConfigChanged; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(gSabrelEthernetConfigChanged);
}
