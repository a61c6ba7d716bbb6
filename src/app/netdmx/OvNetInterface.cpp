#include "app/netdmx/OvNetInterface.h"

#include "app/netdmx/NetMembership.h"
#include "foundation/OvLog.h"
#include "platform/net/NetAddressWatcher.h"
#include "platform/net/NetSystem.h"
#include "platform/runloop/RunLoop.h"
#include "runtime/PexaEths.h"
#include "runtime/SbNetUtil.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <sys/socket.h>

// gSabrelEthernetConfigChanged lives with the communication layer (runtime).

namespace {

constexpr const char* kLoopbackName = "Local Loopback";

void PrintJoinLimit(int error) {
    if (error == ENOBUFS) OvPrintf("        %s\n", netdmx::JoinErrorText(error));
}

} // namespace

OvNetInterface& OvNetInterface::Instance() {
    static OvNetInterface* instance = new OvNetInterface();
    return *instance;
}

OvNetInterface::OvNetInterface() {
    mWatcher = platform::NetAddressWatcher::Start(
        platform::RunLoop::Current(), &OvNetInterface::IPChangedCallBack, platform::kRunLoopCommonModes);
}

OvNetInterface::~OvNetInterface() = default;

void OvNetInterface::IPChangedCallBack() {
    OvLogNoFlood(kOvLogVerbose, "--- IP Config Changed");
    gSabrelEthernetConfigChanged = true;
}

std::vector<OvNetInterface::Entry> OvNetInterface::ReadEntries(bool skipLoopback) {
    platform::NetSystem& system = platform::CurrentNetSystem();
    std::vector<platform::NetInterfaceAddress> addresses;
    system.ReadInterfaceAddresses(addresses);
    std::vector<Entry> entries;
    for (const platform::NetInterfaceAddress& a : addresses) {
        if (a.family != platform::NetInterfaceAddress::kInet) continue;
        if (skipLoopback && a.name.rfind("lo", 0) == 0) continue;
        entries.push_back(Entry{a.name, kLoopbackName, a.address, a.netmask});
    }
    // Interfaces the system's configuration knows carry its display name;
    // the others (the loopback) stay "Local Loopback".
    std::vector<platform::NetServiceConfig> services;
    std::vector<std::string> currentSet;
    system.ReadServices(services, currentSet);
    for (const platform::NetServiceConfig& service : services) {
        const std::string& shown =
            !service.interfaceName.empty() ? service.interfaceName : service.serviceName;
        if (shown.empty()) continue;
        for (Entry& entry : entries)
            if (entry.bsdName == service.deviceName) entry.userVisibleName = shown;
    }
    return entries;
}

std::vector<std::uint32_t> OvNetInterface::addressesWithVisibleName(const std::string& visibleName) {
    std::vector<std::uint32_t> found;
    for (const Entry& entry : ReadEntries(false))
        if (entry.userVisibleName == visibleName &&
            std::find(found.begin(), found.end(), entry.address) == found.end())
            found.push_back(entry.address);
    return found;
}

void OvNetInterface::scanForInterfaces(bool skipLoopback) {
    PexaEths::scanForInterfaces();
    std::vector<platform::PlDictionary> entries;
    for (const Entry& e : ReadEntries(skipLoopback)) {
        platform::PlDictionary entry = platform::PlDictionary::mutableDictionaryWith({
            {"BSD_name", platform::PlString(e.bsdName)},
            {"userVisibleName", platform::PlString(e.userVisibleName)},
            {"ip_addr", platform::PlNumber::numberWithUnsignedInteger(e.address)},
        });
        if (e.mask != 0) entry.setObject(platform::PlNumber::numberWithUnsignedInteger(e.mask), "ip_mask");
        entries.push_back(entry);
    }

    platform::PlArray list = platform::PlArray::mutableArray();
    platform::PlDictionary names = platform::PlDictionary::mutableDictionary();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        list.addObject(entries[i]);
        names.setObject(platform::PlNumber::numberWithInteger(static_cast<std::int64_t>(i)),
                        entries[i].stringForKey("userVisibleName").str());
    }
    interfaces = list;
    nameToIndex = names;
    count = static_cast<int>(entries.size());

    if (verbose) {
        OvPrintf("    Network Interfaces:\n");
        for (int i = 0; i < count; ++i) {
            std::uint32_t address = 0, mask = 0;
            const platform::PlString name = getPortName(i);
            if (getInterfaceAddress(name.str().c_str(), &address, &mask) == 0)
                OvPrintf("     Addr:%08x Mask:%08x Name:'%s'\n", address, mask, name.str().c_str());
        }
    }
}

int OvNetInterface::getInterfaceAddress(const char* visibleName, std::uint32_t* address,
                                        std::uint32_t* mask) const {
    if (address) *address = 0;
    if (mask) *mask = 0;
    if (!visibleName || count == 0) return -1;
    const platform::PlNumber index = nameToIndex.numberForKey(visibleName);
    if (index.isNil()) return -1;
    const platform::PlDictionary entry =
        platform::PlDictionary::cast(interfaces.objectAtIndex(index.integerValue()));
    if (entry.isNil()) return -1;
    if (address) *address = static_cast<std::uint32_t>(entry.integerForKey("ip_addr"));
    if (mask) *mask = static_cast<std::uint32_t>(entry.integerForKey("ip_mask"));
    return 0;
}

platform::PlString OvNetInterface::getPortName(int index) const {
    if (index < 0 || index >= count) return platform::PlString();
    return platform::PlDictionary::cast(interfaces.objectAtIndex(static_cast<std::size_t>(index)))
        .stringForKey("userVisibleName");
}

int OvNetInterface::multicastSocketForInterface(int port, std::uint32_t group,
                                                std::uint32_t* interfaceAddress, const char* visibleName,
                                                bool joinAll) {
    verbose = false;
    scanForInterfaces(false);
    int socket = 0;
    if (visibleName) {
        std::uint32_t address = 0, mask = 0;
        if (getInterfaceAddress(visibleName, &address, &mask) != 0) return 0;
        socket = createMulticastSocket(port, group, address, true, false);
        if (interfaceAddress) *interfaceAddress = address;
        if (socket < 0) return 0;
        if (!joinAll) return socket;
    } else if (!joinAll) {
        return 0;
    }

    for (int i = 0; i < count; ++i) {
        const platform::PlString name = getPortName(i);
        if (name.str().rfind("Local", 0) == 0) continue;
        if (visibleName && name.str() == visibleName) continue;
        const platform::PlDictionary entry =
            platform::PlDictionary::cast(interfaces.objectAtIndex(static_cast<std::size_t>(i)));
        const std::uint32_t address = static_cast<std::uint32_t>(entry.integerForKey("ip_addr"));
        if (socket > 0) {
            if (netdmx::JoinGroup(socket, group, address) != 0) {
                const int error = errno;
                OvPrintf("      setsockopt(IP_ADD_MEMBERSHIP) for %08x returned %d\n", address, -1);
                OvPrintf("        errno = %d\n", error);
                PrintJoinLimit(error);
            }
        } else {
            const int opened = createMulticastSocket(port, group, address, false, false);
            if (opened > 0) {
                socket = opened;
                if (interfaceAddress) *interfaceAddress = address;
            }
        }
    }
    return socket > 0 ? socket : 0;
}

int createMulticastSocket(int port, std::uint32_t group, std::uint32_t address, bool setMulticastInterface,
                          bool verbose) {
    if (verbose) OvPrintf("createMulticastSocket for %08x, on port:%08x\n", group, address);
    const int fd = SbSafeSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0) {
        OvPrintf("    Error opening UDP socket! (%d)\n", errno);
        return -1;
    }
    const int on = 1;
    int result = setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    if (result != 0) {
        OvPrintf("      setsockopt(SO_REUSEPORT) returned %d\n", result);
        OvPrintf("        errno = %d\n", errno);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    result = bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    if (result != 0) OvPrintf("      bind returned %d\n", result);
    result = setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (result != 0) {
        OvPrintf("      setsockopt(SO_BROADCAST) returned %d\n", result);
        OvPrintf("        errno = %d\n", errno);
    }
    if (netdmx::JoinGroup(fd, group, address) != 0) {
        const int error = errno;
        OvPrintf("      setsockopt(IP_ADD_MEMBERSHIP) returned %d\n", -1);
        OvPrintf("        errno = %d\n", error);
        PrintJoinLimit(error);
    }
    if (setMulticastInterface) {
        in_addr interface {};
        interface.s_addr = htonl(address);
        result = setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface);
        if (result != 0) {
            OvPrintf("      setsockopt(IP_MULTICAST_IF) returned %d\n", result);
            OvPrintf("        errno = %d\n", errno);
        }
    }
    return fd;
}

bool isLocalIPAddr(std::uint32_t address) {
    return address == 0x7F000001 || ThreadSafeIsLocalIP(address);
}

bool isLocalIPAddr(const sockaddr_in& address) {
    return isLocalIPAddr(ntohl(address.sin_addr.s_addr));
}

bool isSelfAssignedIPAddr(std::uint32_t address) {
    return (address & 0xFFFF0000u) == 0xA9FE0000u;
}

bool isSelfAssignedIPAddr(const std::string& dotted) {
    std::uint32_t address = 0;
    return platform::IPv4FromText(dotted, address) && isSelfAssignedIPAddr(address);
}
