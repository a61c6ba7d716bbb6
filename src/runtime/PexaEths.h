#pragma once

// The program's list of the computer's network interfaces: the interfaces
// the network configuration names, their addresses and masks, whether each is
// up, whether it has a gateway, which address ranges the operator allowed on
// it, and its link-level counters. The list and its records belong to the
// main thread; other threads ask a copy of the first ten records through the
// ThreadSafe functions, which never block and never see a record half
// written.

#include "platform/foundation/PlBase.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct PexaRange {
    uint64_t location = 0;
    uint64_t length = 0;
    // Single addresses allowed one by one: allowing an address never lets in
    // the addresses between it and the ones allowed before.
    static constexpr size_t kMaxMembers = 32;
    std::array<uint32_t, kMaxMembers> members{};
    uint32_t memberCount = 0;
    // The address lies in the range (address - location below length) or is
    // one of the members.
    bool Contains(uint64_t address) const {
        if (address >= location && address - location < length) return true;
        for (uint32_t i = 0; i < memberCount && i < kMaxMembers; ++i)
            if (members[i] == address) return true;
        return false;
    }
    // Allows one more address; false when the set is full (the address is
    // then not allowed).
    bool Add(uint32_t address) {
        if (Contains(address)) return true;
        if (length == 0) {
            location = address;
            length = 1;
            return true;
        }
        if (memberCount >= kMaxMembers) return false;
        members[memberCount++] = address;
        return true;
    }
};

// The system's per-interface data of the last scan.
struct PexaIfData {
    uint8_t ifi_type = 0;
    uint8_t ifi_addrlen = 0;
    uint8_t ifi_hdrlen = 0;
    uint32_t ifi_mtu = 0;
    uint32_t ifi_metric = 0;
    uint64_t ifi_baudrate = 0;
    uint64_t ifi_ipackets = 0, ifi_ierrors = 0, ifi_opackets = 0, ifi_oerrors = 0, ifi_collisions = 0;
    uint64_t ifi_ibytes = 0, ifi_obytes = 0, ifi_imcasts = 0, ifi_omcasts = 0, ifi_iqdrops = 0;
    double ifi_lastchange = 0;
};

struct PexaEthInterfaceEntry {
    char bsdName[32] = {};
    bool mLinkLayer = false;
    uint16_t mLinkLayerFlags = 0;
    // The link-level record's first 12 data bytes: the interface name
    // followed by its hardware address.
    uint8_t mMACAddr[12] = {};
    PexaIfData m_if_data;
    bool mActive = false;
    bool mInetLayer = false;
    uint32_t mIPAddr = 0;     // host order
    uint32_t mSubnetMask = 0; // host order
    PexaRange mAllowedRange;
    PexaRange mUnroutableRange;
    bool mUsesDHCP = false;
    bool mUsesPureDHCP = false;
    bool mWarnedUserGateway = false;
    bool mUserAllowsGateway = false;
    bool mIsAirport = false; // a wireless interface
    // 0 none; 1 when the service configures DNS servers; else the default
    // gateway (host order).
    uint32_t mHasGateway = 0;
    double mLocalTraffic = 0;
    bool mIgnoreExternalTraffic = false;
    // Seconds since 1 January 2001.
    double mExternalTraffic = 0;
    double mExternalTraffic_UIonly = 0;
    double mAllowedTraffic = 0;
    double mFirstExternalTraffic = 0;
};

class PexaEthInterface : public platform::PlBase {
public:
    static platform::PlRef<PexaEthInterface> eth();

    // The record itself, for changes in place.
    PexaEthInterfaceEntry* entry() { return &mEntry; }
    const PexaEthInterfaceEntry* entry() const { return &mEntry; }
    const std::string& uiName() const { return mUIName; }
    void setUiName(std::string name) { mUIName = std::move(name); }
    const std::string& ipAddressString() const { return mIPAddressString; }
    void setIpAddressString(std::string text) { mIPAddressString = std::move(text); }

    // "192.168.1.x" for a class mask, "255.255.255.255" for a host mask, "?"
    // for any other.
    std::string subnetString() const;
    static std::string subnetStringForIP(uint32_t address, uint32_t mask);
    std::string description() const override;

private:
    PexaEthInterfaceEntry mEntry;
    std::string mUIName;
    std::string mIPAddressString;
};

using PexaEthRef = platform::PlRef<PexaEthInterface>;
using PexaEthList = std::vector<PexaEthRef>;

// Told after every scan so that each known server is matched again with the
// interface that now reaches it; the server-status controller installs it.
class PexaEthsServerStatusLink {
public:
    virtual ~PexaEthsServerStatusLink() = default;
    virtual void ResetServerAddresses() = 0;
    static void Install(PexaEthsServerStatusLink* link);
    static PexaEthsServerStatusLink* Installed();
};

class PexaEths {
public:
    PexaEths() = delete;

    static constexpr int kThreadSafeCapacity = 10;

    // Creates the list (empty) and the loopback and placeholder records on
    // the first call.
    static void instance();
    static const PexaEthList& getEths();
    static PexaEthList getEthsWithLoopback();
    // The loopback record ("Local", 127.0.0.1/255.0.0.0, name "lo") and the
    // placeholder ("Unknown"); neither is part of the list.
    static PexaEthRef loopback();
    static PexaEthRef placeholder();

    // No name: [placeholder]; a loopback interface's name: [loopback]; else
    // every record of that name (first 31 characters), or [placeholder].
    static PexaEthList findEthsWithBsdName(const char* name);
    // Of those, the first whose subnet holds the hint when there are several
    // and the hint is not 0; else the first.
    static PexaEthRef findEthWithBsdName(const char* name, uint32_t ipAddrHint);
    static bool isLocalIP(uint32_t address);
    static bool isLocalIPUnplugged(uint32_t address);

    // The record through which the address answers a ping: the loopback
    // record for an own address, else the first active record whose ping
    // succeeds, else none. The pings run on a worker thread; `done` runs on
    // the main thread. Main thread.
    static void findEthWithReachableAddr(uint32_t address, std::function<void(PexaEthRef)> done);
    // The same, waiting for the answer (up to a second per interface); for
    // worker threads only: on the main thread it logs and answers none.
    static PexaEthRef findEthWithReachableAddrBlocking(uint32_t address);

    // Finds the default gateway of the interface's subnet in the routing
    // table and stores it in mHasGateway; returns it (host order) or 0.
    static uint32_t setGatewayForInterface(PexaEthInterfaceEntry* entry);
    static bool isInCurrentSet(const std::string& serviceID, const std::vector<std::string>& services);
    static uint64_t changeIncrement();

    // Rebuilds the list and the copy for other threads.
    static void scanForInterfaces();
    static void scanSysPrefs();

    static void lock();
    static void unlock();
};

// Lock-free answers from the copy of the first ten records (any thread).
struct ThreadSafeRoutableResult {
    uint16_t flags = 0;
    uint32_t mask = 0;          // best-matching subnet mask
    uint32_t interfaceAddr = 0; // that interface's address, host order
};

// Flags of ThreadSafeRoutable.
enum : uint16_t {
    kRoutableReachable = 0x001,      // through an active, allowed interface of its subnet
    kRoutableOwnAddress = 0x002,     // one of this computer's addresses
    kRoutableInactiveOwn = 0x004,    // the own address of an inactive interface
    kRoutableWarnedGateway = 0x008,  // through a gateway interface the operator was warned about
    kRoutableOutsideAllowed = 0x010, // outside the allowed range of a gateway interface
    kRoutableInSubnet = 0x020,       // in the subnet of an interface
    kRoutableAbove16Bits = 0x040,    // in that subnet but differing above the low 16 bits
    kRoutableSeveralSubnets = 0x080, // in the subnet of more than one interface
    kRoutableOnlyUnusable = 0x100, // not reachable, but an inactive or disallowed interface shares the subnet
};

bool ThreadSafeIsLocalIP(uint32_t address);
// Moves with every change of the table the ThreadSafe answers read (and
// while one is being made): an answer kept since it last moved still holds.
uint64_t ThreadSafeTableGeneration();
ThreadSafeRoutableResult ThreadSafeRoutable(uint32_t address);
void ThreadSafeUpdateAllowedRange(uint32_t address, PexaRange range);
// Asks the system (not the list): interface name to its IPv4 address texts,
// without point-to-point interfaces and, unless asked, loopback interfaces.
std::map<std::string, std::vector<std::string>> ThreadSafeGetInterfaceAddresses(bool includeLoopback);
// How many records the copy holds.
int ThreadSafeIPCount();
