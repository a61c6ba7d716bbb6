#include "platform/net/NetSystem.h"

#include "platform/net/Netlink.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

// net/if.h before the kernel's headers, which then leave its names alone.
#include <net/if.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/if_packet.h>
#include <linux/rtnetlink.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

std::atomic<NetSystem*> sInstalled{nullptr};

std::string ReadSysFile(const std::string& name, const char* leaf) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return {};
    std::ifstream in("/sys/class/net/" + name + "/" + leaf);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    return line;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint32_t MaskFromPrefix(unsigned prefix) {
    return prefix == 0 ? 0 : prefix >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefix)) - 1);
}

std::string DisplayName(NetInterfaceKind kind, const std::string& name) {
    switch (kind) {
    case NetInterfaceKind::kEthernet:
        return "Ethernet (" + name + ")";
    case NetInterfaceKind::kWiFi:
        return "Wi-Fi (" + name + ")";
    default:
        return name;
    }
}

struct LinkInfo {
    std::string name;
    unsigned flags = 0;
};

struct AddressInfo {
    int index = 0;
    uint32_t address = 0;
    unsigned prefix = 0;
    bool permanent = false;
};

bool ReadLinks(std::map<int, LinkInfo>& links) {
    return NetlinkDump(RTM_GETLINK, AF_UNSPEC, [&](const nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWLINK) return;
        const auto* ifi = static_cast<const ifinfomsg*>(NLMSG_DATA(h));
        LinkInfo info;
        info.flags = ifi->ifi_flags;
        int len = static_cast<int>(IFLA_PAYLOAD(h));
        for (const rtattr* a = IFLA_RTA(ifi); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
            if (a->rta_type == IFLA_IFNAME)
                info.name.assign(static_cast<const char*>(RTA_DATA(a)),
                                 strnlen(static_cast<const char*>(RTA_DATA(a)), RTA_PAYLOAD(a)));
        }
        if (!info.name.empty()) links[ifi->ifi_index] = info;
    });
}

bool ReadAddresses(std::vector<AddressInfo>& out) {
    return NetlinkDump(RTM_GETADDR, AF_INET, [&](const nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWADDR) return;
        const auto* ifa = static_cast<const ifaddrmsg*>(NLMSG_DATA(h));
        if (ifa->ifa_family != AF_INET) return;
        AddressInfo info;
        info.index = static_cast<int>(ifa->ifa_index);
        info.prefix = ifa->ifa_prefixlen;
        uint32_t flags = ifa->ifa_flags;
        bool haveLocal = false;
        int len = static_cast<int>(IFA_PAYLOAD(h));
        for (const rtattr* a = IFA_RTA(ifa); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
            if (a->rta_type == IFA_FLAGS && RTA_PAYLOAD(a) >= 4) std::memcpy(&flags, RTA_DATA(a), 4);
            if ((a->rta_type == IFA_LOCAL || (a->rta_type == IFA_ADDRESS && !haveLocal)) &&
                RTA_PAYLOAD(a) >= 4) {
                uint32_t n = 0;
                std::memcpy(&n, RTA_DATA(a), 4);
                info.address = ntohl(n);
                haveLocal = haveLocal || a->rta_type == IFA_LOCAL;
            }
        }
        info.permanent = (flags & IFA_F_PERMANENT) != 0;
        out.push_back(info);
    });
}

} // namespace

NetSystem& CurrentNetSystem() {
    NetSystem* s = sInstalled.load(std::memory_order_acquire);
    return s ? *s : LinuxNetSystem::Instance();
}

NetSystem* InstallNetSystem(NetSystem* system) {
    return sInstalled.exchange(system, std::memory_order_acq_rel);
}

LinuxNetSystem& LinuxNetSystem::Instance() {
    static LinuxNetSystem instance;
    return instance;
}

std::string IPv4ToText(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    return text;
}

bool IPv4FromText(const std::string& text, uint32_t& address) {
    in_addr a{};
    if (text.size() > 15 || inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    address = ntohl(a.s_addr);
    return true;
}

NetInterfaceKind ClassifyInterface(const std::string& name, unsigned flags) {
    if (flags & kNetIfLoopback) return NetInterfaceKind::kLoopback;
    if (flags & kNetIfPointToPoint) return NetInterfaceKind::kPointToPoint;
    std::string type = ReadSysFile(name, "type");
    int linkType = type.empty() ? -1 : std::atoi(type.c_str());
    if (linkType == ARPHRD_LOOPBACK) return NetInterfaceKind::kLoopback;
    if (linkType == ARPHRD_PPP) return NetInterfaceKind::kPointToPoint;
    if (linkType == ARPHRD_ETHER) {
        bool wireless = IsDirectory("/sys/class/net/" + name + "/wireless") ||
                        IsDirectory("/sys/class/net/" + name + "/phy80211");
        return wireless ? NetInterfaceKind::kWiFi : NetInterfaceKind::kEthernet;
    }
    return NetInterfaceKind::kOther;
}

bool ReadHardwareAddress(const std::string& name, uint8_t mac[6]) {
    std::string text = ReadSysFile(name, "address");
    unsigned b[6];
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6)
        return false;
    for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(b[i]);
    return true;
}

int LinuxNetSystem::ReadServices(std::vector<NetServiceConfig>& services,
                                 std::vector<std::string>& currentSet) {
    services.clear();
    currentSet.clear();
    std::map<int, LinkInfo> links;
    std::vector<AddressInfo> addresses;
    if (!ReadLinks(links) || !ReadAddresses(addresses)) return errno != 0 ? errno : EIO;
    for (const auto& [index, link] : links) {
        NetInterfaceKind kind = ClassifyInterface(link.name, link.flags);
        if (kind == NetInterfaceKind::kLoopback) continue;
        NetServiceConfig s;
        s.serviceID = "if-" + link.name;
        s.deviceName = link.name;
        s.kind = kind;
        s.serviceName = DisplayName(kind, link.name);
        s.interfaceName = s.serviceName;
        s.hasIPv4 = true;
        for (const auto& a : addresses) {
            if (a.index != index || !a.permanent) continue;
            s.addresses.push_back(IPv4ToText(a.address));
            s.subnetMasks.push_back(IPv4ToText(MaskFromPrefix(a.prefix)));
        }
        // Addresses the system hands out for a while (a DHCP lease) are not
        // part of the configuration; they show on the interface once leased.
        s.configMethod = s.addresses.empty() ? "DHCP" : "Manual";
        currentSet.push_back(s.serviceID);
        services.push_back(std::move(s));
    }
    return 0;
}

bool LinuxNetSystem::ReadInterfaceAddresses(std::vector<NetInterfaceAddress>& out) {
    out.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_name == nullptr) continue;
        NetInterfaceAddress a;
        a.name = i->ifa_name;
        a.flags = i->ifa_flags;
        if (i->ifa_addr->sa_family == AF_INET) {
            a.family = NetInterfaceAddress::kInet;
            a.address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
            if (i->ifa_netmask != nullptr)
                a.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        } else if (i->ifa_addr->sa_family == AF_PACKET) {
            a.family = NetInterfaceAddress::kLink;
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
            a.hardwareLength = static_cast<uint8_t>(std::min<unsigned>(ll->sll_halen, 6));
            std::memcpy(a.hardware, ll->sll_addr, a.hardwareLength);
            a.stats.type = static_cast<uint8_t>(ll->sll_hatype);
            a.stats.addressLength = a.hardwareLength;
            a.stats.headerLength = ll->sll_hatype == ARPHRD_ETHER ? 14 : 0;
            if (i->ifa_data != nullptr) {
                const auto* st = static_cast<const rtnl_link_stats*>(i->ifa_data);
                a.stats.inPackets = st->rx_packets;
                a.stats.inErrors = st->rx_errors;
                a.stats.outPackets = st->tx_packets;
                a.stats.outErrors = st->tx_errors;
                a.stats.collisions = st->collisions;
                a.stats.inBytes = st->rx_bytes;
                a.stats.outBytes = st->tx_bytes;
                a.stats.inMulticasts = st->multicast;
                a.stats.inDrops = st->rx_dropped;
            }
            std::string mtu = ReadSysFile(a.name, "mtu");
            a.stats.mtu = static_cast<uint32_t>(std::strtoul(mtu.c_str(), nullptr, 10));
            std::string speed = ReadSysFile(a.name, "speed");
            long mbits = speed.empty() ? 0 : std::strtol(speed.c_str(), nullptr, 10);
            a.stats.baudRate = mbits > 0 ? static_cast<uint64_t>(mbits) * 1000000u : 0;
        } else {
            continue;
        }
        out.push_back(std::move(a));
    }
    freeifaddrs(list);
    return true;
}

NetRouteResult LinuxNetSystem::ReadGatewayRoutes(std::vector<NetRoute>& routes) {
    routes.clear();
    std::map<int, LinkInfo> links;
    if (!ReadLinks(links)) return NetRouteResult::kCheckFailed;
    bool ok = NetlinkDump(RTM_GETROUTE, AF_INET, [&](const nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWROUTE) return;
        const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(h));
        if (rt->rtm_family != AF_INET || rt->rtm_type != RTN_UNICAST) return;
        uint32_t table = rt->rtm_table;
        NetRoute r;
        r.mask = MaskFromPrefix(rt->rtm_dst_len);
        int oif = 0;
        std::vector<std::pair<uint32_t, int>> hops;
        int len = static_cast<int>(RTM_PAYLOAD(h));
        for (const rtattr* a = RTM_RTA(rt); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
            uint32_t v = 0;
            if (RTA_PAYLOAD(a) >= 4) std::memcpy(&v, RTA_DATA(a), 4);
            switch (a->rta_type) {
            case RTA_TABLE:
                table = v;
                break;
            case RTA_DST:
                r.destination = ntohl(v);
                break;
            case RTA_GATEWAY:
                r.gateway = ntohl(v);
                break;
            case RTA_OIF:
                oif = static_cast<int>(v);
                break;
            case RTA_PRIORITY:
                r.metric = v;
                break;
            case RTA_MULTIPATH: {
                const auto* nh = static_cast<const rtnexthop*>(RTA_DATA(a));
                int left = static_cast<int>(RTA_PAYLOAD(a));
                while (RTNH_OK(nh, left)) {
                    int alen = nh->rtnh_len - static_cast<int>(sizeof(rtnexthop));
                    for (const rtattr* na = RTNH_DATA(nh); RTA_OK(na, alen); na = RTA_NEXT(na, alen)) {
                        if (na->rta_type == RTA_GATEWAY && RTA_PAYLOAD(na) >= 4) {
                            uint32_t g = 0;
                            std::memcpy(&g, RTA_DATA(na), 4);
                            hops.emplace_back(ntohl(g), nh->rtnh_ifindex);
                        }
                    }
                    left -= NLMSG_ALIGN(nh->rtnh_len);
                    nh = RTNH_NEXT(nh);
                }
                break;
            }
            default:
                break;
            }
        }
        if (table != RT_TABLE_MAIN) return;
        auto name = [&](int index) {
            auto it = links.find(index);
            return it == links.end() ? std::string() : it->second.name;
        };
        if (r.gateway != 0) {
            r.interface = name(oif);
            routes.push_back(r);
        }
        for (const auto& [gateway, index] : hops) {
            NetRoute hop = r;
            hop.gateway = gateway;
            hop.interface = name(index);
            routes.push_back(hop);
        }
    });
    return ok ? NetRouteResult::kOK : NetRouteResult::kGetFailed;
}

bool LinuxNetSystem::IsLoopbackInterface(const std::string& name) {
    unsigned index = if_nametoindex(name.c_str());
    if (index == 0) return false;
    std::string type = ReadSysFile(name, "type");
    if (!type.empty()) return std::atoi(type.c_str()) == ARPHRD_LOOPBACK;
    std::map<int, LinkInfo> links;
    if (!ReadLinks(links)) return false;
    auto it = links.find(static_cast<int>(index));
    return it != links.end() && (it->second.flags & kNetIfLoopback) != 0;
}

bool LinuxNetSystem::PrimaryHardwareAddress(uint8_t mac[6]) {
    std::memset(mac, 0, 6);
    std::vector<NetRoute> routes;
    if (ReadGatewayRoutes(routes) != NetRouteResult::kOK) return false;
    const NetRoute* best = nullptr;
    for (const auto& r : routes)
        if (r.mask == 0 && r.destination == 0 && !r.interface.empty() && (!best || r.metric < best->metric))
            best = &r;
    if (best == nullptr) return false;
    if (!ReadHardwareAddress(best->interface, mac)) {
        std::memset(mac, 0, 6);
        return false;
    }
    return true;
}

bool LinuxNetSystem::PingThroughInterface(const std::string& interface, uint32_t address) {
    if (interface.empty()) return false;
    std::string target = IPv4ToText(address);
    // Arguments go to the tool as they are; no shell sees them.
    std::vector<std::string> args = {"ping", "-n", "-q", "-c", "1", "-w", "1", "-I", interface, target};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "ping", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;

    // The tool ends itself after a second; a tool that hangs is ended after five.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace platform
