#include "runtime/PexaEths.h"

#include "platform/net/NetSystem.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/MainThread.h"
#include "platform/runloop/Thread.h"
#include "runtime/RuntimeLog.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>

namespace {

constexpr uint32_t kLoopbackAddr = 0x7F000001;
constexpr const char* kLoopbackName = "lo";

// ---------------------------------------------------------------------------
// The copy for other threads: what the ThreadSafe answers need of each of the
// first ten records, behind a sequence counter. A writer makes the counter
// odd, writes, and makes it even again; a reader copies the words and starts
// over when the counter was odd or moved meanwhile. Readers never wait for a
// writer to finish a whole scan and never see a record half written; writers
// (the scan, a changed allowed range) take turns through a mutex.

struct SafeRecord {
    uint32_t ip = 0;
    uint32_t mask = 0;
    uint32_t hasGateway = 0;
    uint8_t active = 0;
    uint8_t warned = 0;
    uint8_t ignoreExternal = 0;
    uint8_t pad = 0;
    PexaRange allowed;
};
static_assert(sizeof(SafeRecord) % 8 == 0);
static_assert(std::is_trivially_copyable_v<SafeRecord>);
constexpr int kWordsPerRecord = sizeof(SafeRecord) / 8;

struct SafeTable {
    int count = 0;
    std::array<SafeRecord, PexaEths::kThreadSafeCapacity> records{};
};

class SafeTableStore {
public:
    void Read(SafeTable& out) const {
        for (unsigned tries = 1;; ++tries) {
            // A writer copies the table word by word; one that was preempted midway gets the CPU back.
            if (tries % 64 == 0) std::this_thread::yield();
            uint64_t before = mSeq.load(std::memory_order_acquire);
            if (before & 1) continue;
            uint64_t words[kWords];
            for (int i = 0; i < kWords; ++i) words[i] = mWords[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (mSeq.load(std::memory_order_relaxed) != before) continue;
            out.count = static_cast<int>(words[0]);
            std::memcpy(static_cast<void*>(out.records.data()), &words[1], sizeof(out.records));
            return;
        }
    }

    void Write(const SafeTable& table) {
        std::lock_guard<std::mutex> guard(mWriters);
        WriteLocked(table);
    }

    template <class Change>
    void Update(Change change) {
        std::lock_guard<std::mutex> guard(mWriters);
        SafeTable table;
        Read(table);
        change(table);
        WriteLocked(table);
    }

    int Count() const {
        SafeTable t;
        Read(t);
        return t.count;
    }

    uint64_t Generation() const { return mSeq.load(std::memory_order_acquire); }

private:
    static constexpr int kWords = 1 + PexaEths::kThreadSafeCapacity * kWordsPerRecord;

    void WriteLocked(const SafeTable& table) {
        uint64_t words[kWords];
        words[0] = static_cast<uint64_t>(table.count);
        std::memcpy(&words[1], table.records.data(), sizeof(table.records));
        uint64_t seq = mSeq.load(std::memory_order_relaxed);
        mSeq.store(seq + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (int i = 0; i < kWords; ++i) mWords[i].store(words[i], std::memory_order_relaxed);
        mSeq.store(seq + 2, std::memory_order_release);
    }

    std::mutex mWriters;
    std::atomic<uint64_t> mSeq{0};
    std::atomic<uint64_t> mWords[kWords] = {};
};

SafeTableStore& SafeStore() {
    static SafeTableStore store;
    return store;
}

SafeRecord SafeRecordFrom(const PexaEthInterfaceEntry& e) {
    SafeRecord r;
    r.ip = e.mIPAddr;
    r.mask = e.mSubnetMask;
    r.hasGateway = e.mHasGateway;
    r.active = e.mActive;
    r.warned = e.mWarnedUserGateway;
    r.ignoreExternal = e.mIgnoreExternalTraffic;
    r.allowed = e.mAllowedRange;
    return r;
}

// ---------------------------------------------------------------------------
// The list (main thread).

struct ListState {
    bool made = false;
    PexaEthList eths;
    PexaEthRef loopback;
    PexaEthRef placeholder;
    // Loopback interfaces the last scan saw, beside "lo".
    std::set<std::string> loopbackNames;
    // The records of the scan before, until the new ones took over what
    // the operator decided about them.
    PexaEthList previous;
};

ListState& State() {
    static ListState state;
    return state;
}

std::recursive_mutex& ListLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::atomic<uint64_t> sPexaEthsChangeIncrement{0};
std::atomic<PexaEthsServerStatusLink*> sServerStatusLink{nullptr};

void CopyName(char (&to)[32], const std::string& from) {
    std::memset(to, 0, sizeof to);
    std::strncpy(to, from.c_str(), sizeof to - 1);
}

bool NameEquals(const char* bsdName, const char* name) {
    return std::strncmp(bsdName, name, 31) == 0;
}

bool IsLoopbackName(const char* name) {
    return std::strcmp(name, kLoopbackName) == 0 || State().loopbackNames.count(name) != 0;
}

// Addresses of an interface that is down or has lost its link are not in
// use: the platform the program was written for takes them away, Linux
// leaves them on the interface.
bool InUse(const platform::NetInterfaceAddress& a) {
    return (a.flags & platform::kNetIfUp) && (a.flags & platform::kNetIfRunning);
}

bool SkippedInterface(const platform::NetInterfaceAddress& a) {
    return (a.flags & (platform::kNetIfLoopback | platform::kNetIfPointToPoint)) != 0;
}

PexaEthRef MakeLoopback() {
    PexaEthRef r = PexaEthInterface::eth();
    r->setUiName("Local");
    r->setIpAddressString("127.0.0.1");
    PexaEthInterfaceEntry* e = r->entry();
    CopyName(e->bsdName, kLoopbackName);
    e->mActive = true;
    e->mInetLayer = true;
    e->mIPAddr = kLoopbackAddr;
    e->mSubnetMask = 0xFF000000;
    return r;
}

PexaEthRef MakePlaceholder() {
    PexaEthRef r = PexaEthInterface::eth();
    r->setUiName("Unknown");
    return r;
}

bool InSubnet(uint32_t address, const PexaEthInterfaceEntry& e) {
    return e.mSubnetMask != 0 && (address & e.mSubnetMask) == (e.mIPAddr & e.mSubnetMask);
}

// The active records in list order, for the pings.
std::vector<std::pair<PexaEthRef, std::string>> PingCandidates() {
    std::vector<std::pair<PexaEthRef, std::string>> out;
    for (const auto& r : State().eths)
        if (r->entry()->mActive) out.emplace_back(r, r->entry()->bsdName);
    return out;
}

PexaEthRef PingEach(const std::vector<std::pair<PexaEthRef, std::string>>& candidates, uint32_t address) {
    for (const auto& [record, name] : candidates)
        if (platform::CurrentNetSystem().PingThroughInterface(name, address)) return record;
    return PexaEthRef();
}

} // namespace

// ---------------------------------------------------------------------------

platform::PlRef<PexaEthInterface> PexaEthInterface::eth() {
    return platform::PlMake<PexaEthInterface>();
}

std::string PexaEthInterface::subnetStringForIP(uint32_t a, uint32_t mask) {
    char text[32];
    switch (mask) {
    case 0xFF000000:
        std::snprintf(text, sizeof text, "%u.x.x.x", a >> 24);
        break;
    case 0xFFFF0000:
        std::snprintf(text, sizeof text, "%u.%u.x.x", a >> 24, (a >> 16) & 0xFF);
        break;
    case 0xFFFFFF00:
        std::snprintf(text, sizeof text, "%u.%u.%u.x", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF);
        break;
    default:
        return "?";
    }
    return text;
}

std::string PexaEthInterface::subnetString() const {
    if (mEntry.mSubnetMask == 0xFFFFFFFF) return "255.255.255.255";
    return subnetStringForIP(mEntry.mIPAddr, mEntry.mSubnetMask);
}

std::string PexaEthInterface::description() const {
    char text[256];
    std::snprintf(text, sizeof text, "DeviceName %s, %s, %s", mEntry.bsdName, mUIName.c_str(),
                  mIPAddressString.c_str());
    return text;
}

void PexaEthsServerStatusLink::Install(PexaEthsServerStatusLink* link) {
    sServerStatusLink.store(link, std::memory_order_release);
}

PexaEthsServerStatusLink* PexaEthsServerStatusLink::Installed() {
    return sServerStatusLink.load(std::memory_order_acquire);
}

void PexaEths::instance() {
    ListState& s = State();
    if (s.made) return;
    s.made = true;
    s.loopback = MakeLoopback();
    s.placeholder = MakePlaceholder();
}

const PexaEthList& PexaEths::getEths() {
    instance();
    return State().eths;
}

PexaEthList PexaEths::getEthsWithLoopback() {
    instance();
    PexaEthList out;
    out.push_back(State().loopback);
    out.insert(out.end(), State().eths.begin(), State().eths.end());
    return out;
}

PexaEthRef PexaEths::loopback() {
    instance();
    return State().loopback;
}

PexaEthRef PexaEths::placeholder() {
    instance();
    return State().placeholder;
}

PexaEthList PexaEths::findEthsWithBsdName(const char* name) {
    instance();
    if (name == nullptr || name[0] == 0) return {State().placeholder};
    if (IsLoopbackName(name)) return {State().loopback};
    PexaEthList out;
    for (const auto& r : State().eths)
        if (NameEquals(r->entry()->bsdName, name)) out.push_back(r);
    if (out.empty()) out.push_back(State().placeholder);
    return out;
}

PexaEthRef PexaEths::findEthWithBsdName(const char* name, uint32_t hint) {
    PexaEthList list = findEthsWithBsdName(name);
    if (hint != 0 && list.size() > 1)
        for (const auto& r : list)
            if (InSubnet(hint, *r->entry())) return r;
    return list.front();
}

bool PexaEths::isLocalIP(uint32_t address) {
    if (address == kLoopbackAddr) return true;
    // A record without an address holds 0, which names no computer.
    if (address == 0) return false;
    for (const auto& r : getEths())
        if (r->entry()->mIPAddr == address) return true;
    return false;
}

bool PexaEths::isLocalIPUnplugged(uint32_t address) {
    if (address == kLoopbackAddr || address == 0) return false;
    for (const auto& r : getEths())
        if (r->entry()->mIPAddr == address && !r->entry()->mActive) return true;
    return false;
}

void PexaEths::findEthWithReachableAddr(uint32_t address, std::function<void(PexaEthRef)> done) {
    if (isLocalIP(address)) {
        PexaEthRef local = loopback();
        platform::PerformOnMainThread([done, local] {
            if (done) done(local);
        });
        return;
    }
    auto candidates = PingCandidates();
    bool started = platform::Thread::DetachNew({"ping"}, [candidates, address, done] {
        PexaEthRef found = PingEach(candidates, address);
        platform::PerformOnMainThread([done, found] {
            if (done) done(found);
        });
    });
    if (!started)
        platform::PerformOnMainThread([done] {
            if (done) done(PexaEthRef());
        });
}

PexaEthRef PexaEths::findEthWithReachableAddrBlocking(uint32_t address) {
    if (platform::IsMainThread()) {
        RtAppLog(4, "findEthWithReachableAddr must not wait on the main thread");
        return PexaEthRef();
    }
    std::vector<std::pair<PexaEthRef, std::string>> candidates;
    {
        std::lock_guard<std::recursive_mutex> guard(ListLock());
        if (isLocalIP(address)) return loopback();
        candidates = PingCandidates();
    }
    return PingEach(candidates, address);
}

uint32_t PexaEths::setGatewayForInterface(PexaEthInterfaceEntry* entry) {
    if (entry == nullptr) return 0;
    entry->mHasGateway = 0;
    instance();
    if (entry == State().loopback->entry()) return 0;
    std::vector<platform::NetRoute> routes;
    switch (platform::CurrentNetSystem().ReadGatewayRoutes(routes)) {
    case platform::NetRouteResult::kOK:
        break;
    case platform::NetRouteResult::kCheckFailed:
        RtAppLog(1, "bad sysctl check");
        return 0;
    case platform::NetRouteResult::kAllocFailed:
        RtAppLog(1, "bad sysctl malloc");
        return 0;
    case platform::NetRouteResult::kGetFailed:
        RtAppLog(1, "bad sysctl get");
        return 0;
    }
    uint32_t mask = entry->mSubnetMask != 0 ? entry->mSubnetMask : 0xFFFFFF00;
    uint32_t gateway = 0;
    for (const auto& r : routes)
        if (r.gateway != 0 && (r.gateway & mask) == (entry->mIPAddr & mask)) gateway = r.gateway;
    entry->mHasGateway = gateway;
    return gateway;
}

bool PexaEths::isInCurrentSet(const std::string& serviceID, const std::vector<std::string>& services) {
    return std::find(services.begin(), services.end(), serviceID) != services.end();
}

uint64_t PexaEths::changeIncrement() {
    return sPexaEthsChangeIncrement.load();
}

void PexaEths::lock() {
    ListLock().lock();
}

void PexaEths::unlock() {
    ListLock().unlock();
}

void PexaEths::scanSysPrefs() {
    instance();
    ListState& s = State();
    s.previous = std::move(s.eths);
    s.eths.clear();

    std::vector<platform::NetServiceConfig> services;
    std::vector<std::string> currentSet;
    int error = platform::CurrentNetSystem().ReadServices(services, currentSet);
    if (error != 0) {
        RtAppLog(1, "PexaEths auth err %d", error);
        return;
    }
    for (const auto& svc : services) {
        if (svc.deviceName.empty() || !isInCurrentSet(svc.serviceID, currentSet)) continue;
        if (!svc.hasIPv4 || svc.kind == platform::NetInterfaceKind::kLoopback) continue;
        std::string address = svc.addresses.empty() ? std::string() : svc.addresses.front();
        bool wired = svc.kind == platform::NetInterfaceKind::kEthernet ||
                     svc.kind == platform::NetInterfaceKind::kWiFi;
        if (!wired && (address.empty() || address == "0.0.0.0")) continue;

        PexaEthRef rec = PexaEthInterface::eth();
        PexaEthInterfaceEntry* e = rec->entry();
        CopyName(e->bsdName, svc.deviceName);
        rec->setUiName(!svc.serviceName.empty() ? svc.serviceName : svc.interfaceName);
        rec->setIpAddressString(!address.empty() ? address : "Disabled");
        e->mIsAirport = svc.kind == platform::NetInterfaceKind::kWiFi;
        uint32_t ip = 0;
        if (!address.empty() && platform::IPv4FromText(address, ip)) e->mIPAddr = ip;
        if (!svc.dnsServers.empty()) e->mHasGateway = 1;
        uint32_t mask = 0;
        if (!svc.subnetMasks.empty() && platform::IPv4FromText(svc.subnetMasks.front(), mask))
            e->mSubnetMask = mask;
        if (e->mHasGateway == 0) setGatewayForInterface(e);
        if (svc.configMethod != "Manual") e->mUsesDHCP = true;
        if (svc.configMethod == "DHCP") e->mUsesPureDHCP = true;

        auto at =
            std::upper_bound(s.eths.begin(), s.eths.end(), rec, [](const PexaEthRef& a, const PexaEthRef& b) {
                return std::strcmp(a->entry()->bsdName, b->entry()->bsdName) < 0;
            });
        s.eths.insert(at, rec);
    }
}

namespace {

// A record that is the same as one of the scan before (same name given by
// the operator, same address, same gateway) keeps what was decided about
// it. The records are compared once they hold their live addresses: a DHCP
// interface's configuration has none, and the old record's text is its lease.
void CarryOver(PexaEthRef& record, const PexaEthList& previous, double now) {
    PexaEthInterfaceEntry* e = record->entry();
    for (const auto& o : previous) {
        const PexaEthInterfaceEntry* oe = o->entry();
        if (o->uiName() != record->uiName() || o->ipAddressString() != record->ipAddressString() ||
            oe->mHasGateway != e->mHasGateway)
            continue;
        if (e->mUsesDHCP) {
            e->mWarnedUserGateway = oe->mWarnedUserGateway;
            e->mUserAllowsGateway = oe->mUserAllowsGateway;
            e->mAllowedRange = oe->mAllowedRange;
        }
        if (e->mHasGateway == 0 && oe->mFirstExternalTraffic > now - 1.0)
            e->mFirstExternalTraffic = oe->mFirstExternalTraffic;
    }
}

} // namespace

void PexaEths::scanForInterfaces() {
    instance();
    std::lock_guard<std::recursive_mutex> guard(ListLock());
    sPexaEthsChangeIncrement.fetch_add(1);
    scanSysPrefs();
    ListState& s = State();

    std::vector<platform::NetInterfaceAddress> addresses;
    platform::CurrentNetSystem().ReadInterfaceAddresses(addresses);
    s.loopbackNames.clear();
    for (const auto& a : addresses)
        if (a.flags & platform::kNetIfLoopback) s.loopbackNames.insert(a.name);

    for (const auto& a : addresses) {
        if (a.family != platform::NetInterfaceAddress::kInet || SkippedInterface(a) || !InUse(a)) continue;
        for (const auto& r : findEthsWithBsdName(a.name.c_str())) {
            if (r == s.placeholder) {
                RtAppLog(1, "ignoring eth %s, not found among this computer's network interfaces", a.name.c_str());
                continue;
            }
            PexaEthInterfaceEntry* e = r->entry();
            e->mInetLayer = true;
            if (e->mIPAddr == 0) {
                e->mIPAddr = a.address;
                r->setIpAddressString(platform::IPv4ToText(a.address));
            }
            if (a.address == e->mIPAddr) {
                e->mActive = true;
                e->mSubnetMask = a.netmask;
            }
        }
    }

    for (const auto& a : addresses) {
        if (a.family != platform::NetInterfaceAddress::kLink || SkippedInterface(a)) continue;
        for (const auto& r : findEthsWithBsdName(a.name.c_str())) {
            if (r == s.placeholder) {
                RtAppLog(1, "ignoring eth %s, not found among this computer's network interfaces", a.name.c_str());
                continue;
            }
            PexaEthInterfaceEntry* e = r->entry();
            if (!e->mInetLayer) continue;
            e->mLinkLayer = true;
            e->mLinkLayerFlags = static_cast<uint16_t>(a.flags);
            // The link-level record's data: the name, then the hardware address.
            uint8_t data[12] = {};
            size_t n = std::min<size_t>(a.name.size(), sizeof data);
            std::memcpy(data, a.name.data(), n);
            if (n < sizeof data)
                std::memcpy(data + n, a.hardware, std::min<size_t>(a.hardwareLength, sizeof data - n));
            std::memcpy(e->mMACAddr, data, sizeof data);
            PexaIfData& d = e->m_if_data;
            d.ifi_type = a.stats.type;
            d.ifi_addrlen = a.stats.addressLength;
            d.ifi_hdrlen = a.stats.headerLength;
            d.ifi_mtu = a.stats.mtu;
            d.ifi_metric = a.stats.metric;
            d.ifi_baudrate = a.stats.baudRate;
            d.ifi_ipackets = a.stats.inPackets;
            d.ifi_ierrors = a.stats.inErrors;
            d.ifi_opackets = a.stats.outPackets;
            d.ifi_oerrors = a.stats.outErrors;
            d.ifi_collisions = a.stats.collisions;
            d.ifi_ibytes = a.stats.inBytes;
            d.ifi_obytes = a.stats.outBytes;
            d.ifi_imcasts = a.stats.inMulticasts;
            d.ifi_omcasts = a.stats.outMulticasts;
            d.ifi_iqdrops = a.stats.inDrops;
        }
    }

    const double now = platform::CurrentAbsoluteTime();
    for (auto& r : s.eths) CarryOver(r, s.previous, now);
    s.previous.clear();

    SafeTable table;
    for (const auto& r : s.eths) {
        if (table.count == kThreadSafeCapacity) break;
        table.records[static_cast<size_t>(table.count++)] = SafeRecordFrom(*r->entry());
    }
    SafeStore().Write(table);

    if (PexaEthsServerStatusLink* link = PexaEthsServerStatusLink::Installed()) link->ResetServerAddresses();
}

// ---------------------------------------------------------------------------

uint64_t ThreadSafeTableGeneration() {
    return SafeStore().Generation();
}

bool ThreadSafeIsLocalIP(uint32_t address) {
    if (address == kLoopbackAddr) return true;
    if (address == 0) return false;
    SafeTable t;
    SafeStore().Read(t);
    for (int i = 0; i < t.count; ++i)
        if (t.records[static_cast<size_t>(i)].ip == address) return true;
    return false;
}

ThreadSafeRoutableResult ThreadSafeRoutable(uint32_t address) {
    ThreadSafeRoutableResult out;
    if (address == kLoopbackAddr) {
        out.flags = kRoutableReachable | kRoutableOwnAddress;
        return out;
    }
    if (address == 0xFFFFFFFF) {
        out.flags = kRoutableReachable;
        return out;
    }
    if (address == 0) return out;

    SafeTable t;
    SafeStore().Read(t);
    uint16_t flags = 0;
    bool skipped = false;
    for (int i = 0; i < t.count; ++i) {
        const SafeRecord& r = t.records[static_cast<size_t>(i)];
        if (address == r.ip) {
            flags |= kRoutableOwnAddress;
            flags &= static_cast<uint16_t>(~kRoutableInactiveOwn);
        }
        bool sameSubnet = r.mask != 0 && r.ip != 0 && (address & r.mask) == (r.ip & r.mask);
        bool allowed;
        if (r.hasGateway == 0) {
            allowed = true;
        } else if (r.warned && !r.ignoreExternal) {
            flags |= kRoutableWarnedGateway;
            allowed = true;
        } else if (sameSubnet && r.allowed.Contains(address)) {
            allowed = true;
        } else {
            flags |= sameSubnet ? (kRoutableOutsideAllowed | kRoutableInSubnet) : kRoutableOutsideAllowed;
            allowed = false;
        }
        if (!r.active) {
            if (address == r.ip) flags |= kRoutableInactiveOwn;
            if (sameSubnet) skipped = true;
            continue;
        }
        if (!allowed) {
            if (sameSubnet) skipped = true;
            continue;
        }
        if (!sameSubnet) continue;
        if (r.mask > out.mask) {
            flags &= static_cast<uint16_t>(~(kRoutableAbove16Bits | kRoutableSeveralSubnets));
            if (r.hasGateway == 0)
                flags &= static_cast<uint16_t>(~(kRoutableWarnedGateway | kRoutableOutsideAllowed));
            out.mask = r.mask;
            out.interfaceAddr = r.ip;
        } else if (flags & kRoutableReachable) {
            flags |= kRoutableSeveralSubnets;
        }
        flags |= kRoutableReachable | kRoutableInSubnet;
        if ((address ^ r.ip) & 0xFFFF0000) flags |= kRoutableAbove16Bits;
    }
    if (!(flags & kRoutableReachable) && skipped) flags |= kRoutableOnlyUnusable;
    out.flags = flags;
    return out;
}

void ThreadSafeUpdateAllowedRange(uint32_t address, PexaRange range) {
    SafeStore().Update([&](SafeTable& t) {
        for (int i = 0; i < t.count; ++i) {
            SafeRecord& r = t.records[static_cast<size_t>(i)];
            if (r.ip != address) continue;
            r.allowed = range;
        }
    });
}

std::map<std::string, std::vector<std::string>> ThreadSafeGetInterfaceAddresses(bool includeLoopback) {
    std::map<std::string, std::vector<std::string>> out;
    std::vector<platform::NetInterfaceAddress> addresses;
    if (!platform::CurrentNetSystem().ReadInterfaceAddresses(addresses)) return out;
    for (const auto& a : addresses) {
        if (a.family != platform::NetInterfaceAddress::kInet || !InUse(a)) continue;
        if (a.flags & platform::kNetIfPointToPoint) continue;
        if ((a.flags & platform::kNetIfLoopback) && !includeLoopback) continue;
        out[a.name].push_back(platform::IPv4ToText(a.address));
    }
    return out;
}

int ThreadSafeIPCount() {
    return SafeStore().Count();
}
