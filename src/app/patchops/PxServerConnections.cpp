#include "app/patchops/PxServerConnections.h"

#include "app/netdmx/OvNetInterface.h"
#include "foundation/VLog.h"
#include "foundation/VNSStringUtilCategory.h"
#include "runtime/PexaEths.h"

#include <algorithm>
#include <unordered_map>

#include <arpa/inet.h>

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

void AddOnce(std::vector<std::uint32_t>& list, std::uint32_t address) {
    if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(address);
}

// The address an entry's Location sends to, when it sends Art-Net or sACN.
std::optional<std::uint32_t> DmxAddressOfEntry(const platform::PlDictionary& entry) {
    const platform::PlDictionary location = entry.dictionaryForKey("Location");
    const std::string protocol = location.stringForKey("Protocol").str();
    if (protocol != "ArtNet" && protocol != "sACN") return std::nullopt;
    std::uint32_t address = VNSStringUtilCategory::ipAddress(location.stringForKey("IP_addr"));
    if (address == 0) address = kLoopback;
    return address;
}

} // namespace

PxServerConnections::PxServerConnections(PxServerConnectionsHost& host) : mHost(host) {}

bool PxServerConnections::sortByFixtureIndex(const PxConnectedFixture* a, const PxConnectedFixture* b) {
    // The show controller last, fixtures without an index before it, the
    // others by ascending index.
    auto rank = [](const PxConnectedFixture* f) {
        if (f->pxFixId() == kShowControllerFixId) return 2;
        return f->fixIndex() <= 0 ? 1 : 0;
    };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    return ra == 0 && a->fixIndex() < b->fixIndex();
}

PxConnectedFixture* PxServerConnections::fixtureWithName(const std::string& name) const {
    for (PxConnectedFixture* f : mFixtures)
        if (f && f->hasFixtureName(name)) return f;
    return nullptr;
}

PxConnectedFixture* PxServerConnections::fixtureWithIpAddress(std::uint32_t address) const {
    if (address == 0) return nullptr;
    for (PxConnectedFixture* f : mRootFixtures)
        if (f->ipAddr() == address) return f;
    return nullptr;
}

PxConnectedFixture* PxServerConnections::fixtureWithPxFixId(int fixId) const {
    for (PxConnectedFixture* f : mFixtures)
        if (f && f->pxFixId() == fixId) return f;
    return nullptr;
}

PxConnectedFixture* PxServerConnections::fixtureWithIndexOneBased(int index) const {
    for (PxConnectedFixture* f : mFixtures)
        if (f && f->fixIndex() == index) return f;
    return nullptr;
}

void PxServerConnections::updateFixtureConnections() {
    mRootFixtures.clear();
    mHost.updateBrowserFixtures(mRootFixtures);
    mFixtures.erase(std::remove(mFixtures.begin(), mFixtures.end(), nullptr), mFixtures.end());
    for (PxConnectedFixture* f : mFixtures) f->removeAllChildren();

    // Children to their parents; the rest are roots. A show has thousands
    // of children: each finds its parent by name in one lookup, not a walk
    // of every fixture (the first of a name, as fixtureWithName answers).
    std::unordered_map<std::string, PxConnectedFixture*> byName;
    byName.reserve(mFixtures.size());
    for (PxConnectedFixture* f : mFixtures) byName.emplace(f->fixtureName(), f);
    std::vector<PxConnectedFixture*> orphans;
    for (PxConnectedFixture* f : mFixtures) {
        const std::string parentName = f->parentName();
        if (parentName.empty()) {
            mRootFixtures.push_back(f);
            continue;
        }
        const auto named = byName.find(parentName);
        PxConnectedFixture* parent = named == byName.end() ? nullptr : named->second;
        if (parent && parent != f) {
            parent->addChildFixture(f);
        } else {
            VLog::LogFmt(6, "Parent %s not found\n", parentName.c_str());
            orphans.push_back(f);
        }
    }

    if (!orphans.empty()) {
        platform::PlDictionary list = mHost.fixtureList();
        // A child whose parent has an entry that could not be built (its
        // profile is missing here) is no orphan of the show: it only stays
        // out of the running fixtures, and the show keeps both entries.
        std::vector<PxConnectedFixture*> lost;
        for (PxConnectedFixture* orphan : orphans)
            if (!list.containsKey(orphan->parentName())) lost.push_back(orphan);
        // The clean-up rewrites the show file without the orphans: only after
        // a copy of the show as it was exists (forced, so that a missing
        // autosave folder cannot skip it). Without the copy the file stays
        // and only the running show loses the orphans.
        const bool copied = !lost.empty() && mHost.autosave("corrupt", true);
        for (PxConnectedFixture* orphan : lost) {
            const std::string name = orphan->fixtureName();
            if (list.containsKey(name)) {
                list.removeObjectForKey(name);
                orphan->cleanup();
            }
        }
        auto isOrphan = [&](PxConnectedFixture* f) {
            return std::find(orphans.begin(), orphans.end(), f) != orphans.end();
        };
        mFixtures.erase(std::remove_if(mFixtures.begin(), mFixtures.end(), isOrphan), mFixtures.end());
        mRootFixtures.erase(std::remove_if(mRootFixtures.begin(), mRootFixtures.end(), isOrphan),
                            mRootFixtures.end());
        if (copied) mHost.saveShowDataToLastSaveLocation();
    }

    for (PxConnectedFixture* root : mRootFixtures) root->introduceChildrenToParent();
    std::stable_sort(mRootFixtures.begin(), mRootFixtures.end(), sortByFixtureIndex);

    // A dual-independent pair (two type-7 servers on one address) sits side
    // by side, the lower universe first.
    const std::vector<PxConnectedFixture*> sorted = mRootFixtures;
    for (PxConnectedFixture* r : sorted) {
        if (r->patchedPexaProfileType() != kDualIndependentProfile) continue;
        for (PxConnectedFixture* s : sorted) {
            if (s == r || s->patchedPexaProfileType() != kDualIndependentProfile ||
                s->ipAddr() != r->ipAddr() || s->universe() <= r->universe())
                continue;
            mRootFixtures.erase(std::find(mRootFixtures.begin(), mRootFixtures.end(), s));
            mRootFixtures.insert(std::find(mRootFixtures.begin(), mRootFixtures.end(), r) + 1, s);
        }
    }

    int index = 1;
    for (PxConnectedFixture* root : mRootFixtures) root->setFixIndex(index++);
    std::stable_sort(mRootFixtures.begin(), mRootFixtures.end(), sortByFixtureIndex);

    std::vector<PxConnectedFixture*> ordered;
    for (PxConnectedFixture* root : mRootFixtures) {
        ordered.push_back(root);
        for (int n = root->numChildren() - 1; n >= 0; --n) {
            PxConnectedFixture* child = root->child(n);
            if (!child) {
                mHost.restoreAfterBadChild(root->fixtureName(), n + 1);
                continue;
            }
            ordered.push_back(child);
        }
    }
    mFixtures = std::move(ordered);

    updateBackupConnections();
    mHost.connectionsRebuilt(mFixtures, mRootFixtures);
    mHost.updateBrowserFixtures(mRootFixtures);
}

void PxServerConnections::updateBackupConnections() {
    for (PxConnectedFixture* root : mRootFixtures) root->clearBackupServerNames();
    for (PxConnectedFixture* root : mRootFixtures) {
        const std::string primary = root->primaryServerName();
        if (primary.empty()) continue;
        if (PxConnectedFixture* p = fixtureWithName(primary))
            p->addBackupServerName(root->fixtureName());
        else
            VLog::LogFmt(2, "Primary server %s of backup %s not found", primary.c_str(),
                         root->fixtureName().c_str());
    }
}

std::vector<PxConnectedFixture*>
PxServerConnections::findBackupServers(const PxConnectedFixture* fixture) const {
    std::vector<PxConnectedFixture*> found;
    if (!fixture) return found;
    const std::vector<std::string> names = fixture->backupServerNames();
    for (PxConnectedFixture* root : mRootFixtures)
        if (root != fixture && std::find(names.begin(), names.end(), root->fixtureName()) != names.end())
            found.push_back(root);
    return found;
}

PxConnectedFixture* PxServerConnections::findDualIndependentFixture(const PxConnectedFixture* server,
                                                                    int* place) const {
    if (!server) return nullptr;
    const int universe = server->universe();
    bool settled = false;
    if (place) {
        *place = universe + 1;
        if (const std::optional<int> own = server->serverDmxUniverse()) {
            if (universe == *own) {
                *place = *own + 1;
                settled = true;
            } else if (universe == *own + 1) {
                *place = *own;
                settled = true;
            }
        }
    }
    for (PxConnectedFixture* other : mRootFixtures) {
        if (other == server || other->ipAddr() != server->ipAddr() || other->universe() == universe) continue;
        if (other->patchedPexaProfileType() == kDualIndependentProfile) {
            if (place && !settled && (other->universe() == universe + 1 || other->universe() == universe - 1))
                *place = other->universe();
            return other;
        }
        mHost.patchConflictAlert(other->universe(), other->fixtureName());
    }
    return nullptr;
}

platform::PlDictionary PxServerConnections::findIPAddrInFixtureList(std::uint32_t address,
                                                                    const std::string* nameHint) const {
    const platform::PlDictionary list = mHost.fixtureList();
    auto matches = [&](const platform::PlDictionary& entry) {
        const std::optional<std::uint32_t> own = DmxAddressOfEntry(entry);
        if (!own) return false;
        return *own == address || (PexaEths::isLocalIP(*own) && PexaEths::isLocalIP(address));
    };
    if (nameHint) {
        const platform::PlDictionary hinted = list.dictionaryForKey(*nameHint);
        if (!hinted.isNil() && matches(hinted)) return hinted;
    }
    for (const auto& [name, value] : list.entries()) {
        const platform::PlDictionary entry = platform::PlDictionary::cast(value);
        if (!entry.isNil() && matches(entry)) return entry;
    }
    return platform::PlDictionary();
}

std::optional<std::string> PxServerConnections::allowableDhcpInterface(const std::string& interfaceName,
                                                                       std::uint32_t pexaIpAddr) const {
    for (PxConnectedFixture* root : mRootFixtures)
        if (root->ipAddr() == pexaIpAddr) return root->allowableDhcpInterface(interfaceName);
    return std::nullopt;
}

std::vector<std::uint32_t> PxServerConnections::sACNinterfaceListForUniverse(int universe) {
    mHost.lockPlaythread();
    PexaEths::lock();
    std::vector<std::uint32_t> list = computeSACNInterfaces(universe);
    PexaEths::unlock();
    mHost.unlockPlaythread();
    return list;
}

std::vector<std::uint32_t> PxServerConnections::computeSACNInterfaces(int universe) const {
    std::vector<std::uint32_t> answer;
    if (!mHost.playthreadCanRun()) return answer;

    const platform::PlString port =
        platform::PlUserDefaults::standardUserDefaults()->stringForKey("CITP_Port");
    if (!port.isNil() && !port.str().empty() && port.str() != "Automatically Detect")
        return OvNetInterface::addressesWithVisibleName(port.str());

    const auto interfaces = ThreadSafeGetInterfaceAddresses(true);
    for (const PxConnectedFixture* f : mFixtures) {
        if (!f || (f->universe() & 0xFFFF) != (universe & 0xFFFF) || !f->pexaObjectProtocolIsSACN()) continue;
        const std::uint32_t a = f->ipAddr();
        if (a == kLoopback) {
            AddOnce(answer, kLoopback);
            continue;
        }
        const std::uint32_t reported = f->serverAddress();
        if (reported != 0 && reported != a) continue;
        const ThreadSafeRoutableResult route = ThreadSafeRoutable(a);
        const bool own = (route.flags & kRoutableOwnAddress) != 0;
        const bool knownInterface = f->hasServerObject() && !f->serverInterfaceName().empty();
        for (const auto& [name, texts] : interfaces) {
            for (const std::string& text : texts) {
                in_addr parsed{};
                if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) continue;
                const std::uint32_t x = ntohl(parsed.s_addr);
                const bool qualifies = knownInterface
                                           ? name == f->serverInterfaceName() && x == route.interfaceAddr
                                           : (x & route.mask) == (a & route.mask);
                if (!qualifies) continue;
                AddOnce(answer, x);
                if (own) AddOnce(answer, kLoopback);
            }
        }
    }
    return answer;
}

void PxServerConnections::removeFixture(const PxConnectedFixture* fixture) {
    std::erase(mFixtures, fixture);
    std::erase(mRootFixtures, fixture);
}
