// The fixture lists and their links: the rebuild after a patch change,
// backups, dual-independent pairs, the lookups, and the interfaces on which
// sACN for a universe is sent.

#include "app/NetDmxTestSupport.h"

#include "app/patchops/PxServerConnections.h"
#include "runtime/PexaEths.h"

#include "foundation/CapturedLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace netdmxtest;
using platform::PlDictionary;

namespace {

class FakeFixture : public PxConnectedFixture {
public:
    FakeFixture(std::string n, int id = 9185) : name(std::move(n)), fixId(id) {}

    std::string fixtureName() const override { return name; }
    std::string parentName() const override { return parent; }
    std::string primaryServerName() const override { return primary; }
    int pxFixId() const override { return fixId; }
    int patchedPexaProfileType() const override { return profileType; }
    int fixIndex() const override { return index; }
    void setFixIndex(int i) override { index = i; }
    std::uint32_t ipAddr() const override { return ip; }
    int universe() const override { return univ; }
    bool pexaObjectProtocolIsSACN() const override { return sacn; }
    void removeAllChildren() override { children.clear(); }
    void addChildFixture(PxConnectedFixture* child) override { children.push_back(child); }
    void introduceChildrenToParent() override {
        std::stable_sort(children.begin(), children.end(), [](PxConnectedFixture* a, PxConnectedFixture* b) {
            return static_cast<FakeFixture*>(a)->sibling < static_cast<FakeFixture*>(b)->sibling;
        });
        if (badChildAt >= 0) children.insert(children.begin() + badChildAt, nullptr);
    }
    int numChildren() const override { return static_cast<int>(children.size()); }
    PxConnectedFixture* child(int i) const override { return children[static_cast<size_t>(i)]; }
    void clearBackupServerNames() override { backups.clear(); }
    void addBackupServerName(const std::string& n) override { backups.push_back(n); }
    std::vector<std::string> backupServerNames() const override { return backups; }
    std::optional<std::string> allowableDhcpInterface(const std::string& interfaceName) const override {
        if (interfaceName == dhcpInterface) return dhcpAddress;
        return std::nullopt;
    }
    void cleanup() override { cleanedUp = true; }
    bool hasServerObject() const override { return hasServer; }
    std::string serverInterfaceName() const override { return serverInterface; }
    std::uint32_t serverAddress() const override { return serverAddr; }
    std::optional<int> serverDmxUniverse() const override { return serverUniverse; }

    std::string name, parent, primary;
    int fixId;
    int profileType = 16;
    int index = 0;
    int sibling = 0;
    std::uint32_t ip = 0;
    int univ = 0;
    bool sacn = false;
    std::vector<PxConnectedFixture*> children;
    int badChildAt = -1;
    std::vector<std::string> backups;
    std::string dhcpInterface, dhcpAddress;
    bool cleanedUp = false;
    bool hasServer = false;
    std::string serverInterface;
    std::uint32_t serverAddr = 0;
    std::optional<int> serverUniverse;
};

class FakeConnectionsHost : public PxServerConnectionsHost {
public:
    void lockPlaythread() override { ++locks; }
    void unlockPlaythread() override { --locks; }
    bool playthreadCanRun() override {
        EXPECT_GT(locks, 0) << "asked under the play-thread lock";
        return canRun;
    }
    PlDictionary fixtureList() override { return list; }
    bool autosave(const std::string& reason, bool forced) override {
        autosaves.push_back(reason);
        EXPECT_TRUE(forced) << "the copy the clean-up depends on is always taken";
        return autosaveWorks;
    }
    void saveShowDataToLastSaveLocation() override { ++saves; }
    bool autosaveWorks = true;
    bool restoreAfterBadChild(const std::string& parentName, int number) override {
        badChildren.push_back(parentName + " " + std::to_string(number));
        return false;
    }
    void patchConflictAlert(int universe, const std::string& name) override {
        conflicts.push_back(name + " " + std::to_string(universe));
    }
    void updateBrowserFixtures(const std::vector<PxConnectedFixture*>& roots) override {
        browserSizes.push_back(roots.size());
    }
    void connectionsRebuilt(const std::vector<PxConnectedFixture*>& fixtures,
                            const std::vector<PxConnectedFixture*>& roots) override {
        rebuiltFixtures = fixtures.size();
        rebuiltRoots = roots.size();
    }

    int locks = 0;
    bool canRun = true;
    PlDictionary list = PlDictionary::mutableDictionary();
    std::vector<std::string> autosaves, badChildren, conflicts;
    int saves = 0;
    std::vector<size_t> browserSizes;
    size_t rebuiltFixtures = 0, rebuiltRoots = 0;
};

class ConnectionsFixture : public ::testing::Test {
protected:
    FakeFixture& Add(const std::string& name, int fixId = 9185) {
        owned.push_back(std::make_unique<FakeFixture>(name, fixId));
        connections.fixtures().push_back(owned.back().get());
        return *owned.back();
    }
    FakeFixture& Child(const std::string& name, FakeFixture& parent, int sibling) {
        FakeFixture& c = Add(name, 9187);
        c.parent = parent.name;
        c.sibling = sibling;
        return c;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (PxConnectedFixture* f : const_cast<PxServerConnections&>(connections).fixtures())
            names.push_back(f->fixtureName());
        return names;
    }

    FakeConnectionsHost host;
    PxServerConnections connections{host};
    std::vector<std::unique_ptr<FakeFixture>> owned;
};

} // namespace

TEST_F(ConnectionsFixture, TheRebuildOrdersRootsAndPlacesChildrenAfterTheirParent) {
    FakeFixture& showController = Add("Show", PxServerConnections::kShowControllerFixId);
    showController.index = 1;
    FakeFixture& unindexed = Add("Serial", 43);
    FakeFixture& b = Add("B");
    b.index = 5;
    FakeFixture& a = Add("A");
    a.index = 2;
    Child("A layer 2", a, 2);
    Child("A master", a, 0);
    Child("A layer 1", a, 1);
    Child("B layer 1", b, 1);

    connections.updateFixtureConnections();
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "A layer 2", "A layer 1", "A master", "B", "B layer 1",
                                                 "Serial", "Show"}));
    EXPECT_EQ(a.index, 1);
    EXPECT_EQ(b.index, 2);
    EXPECT_EQ(unindexed.index, 3);
    EXPECT_EQ(showController.index, 4);
    ASSERT_EQ(connections.rootFixtures().size(), 4u);
    EXPECT_EQ(connections.rootFixtures().back(), &showController);
    EXPECT_EQ(host.browserSizes, (std::vector<size_t>{0, 4}));
    EXPECT_EQ(host.rebuiltFixtures, 8u);
    EXPECT_EQ(host.rebuiltRoots, 4u);
    EXPECT_EQ(connections.fixtureWithIndexOneBased(2), &b);
    EXPECT_EQ(connections.fixtureWithIndexOneBased(9), nullptr);
    EXPECT_EQ(connections.fixtureWithPxFixId(43), &unindexed);
    EXPECT_EQ(connections.fixtureWithName("B layer 1")->fixtureName(), "B layer 1");
    EXPECT_EQ(connections.fixtureWithName("C"), nullptr);
    EXPECT_TRUE(host.autosaves.empty());

    // Again: the order is stable.
    connections.updateFixtureConnections();
    EXPECT_EQ(Names().front(), "A");
    EXPECT_EQ(a.children.size(), 3u);
}

TEST_F(ConnectionsFixture, AnOrphanIsRemovedWithItsEntryAfterAnAutosave) {
    FakeFixture& server = Add("Server");
    FakeFixture& orphan = Add("Gone layer 1", 9187);
    orphan.parent = "Gone";
    host.list.setObject(PlDictionary::dictionary(), "Server");
    host.list.setObject(PlDictionary::dictionary(), "Gone layer 1");
    const auto lines = CapturedLogLines([&] { connections.updateFixtureConnections(); });
    EXPECT_EQ(CountContaining(lines, "Parent Gone not found"), 1);
    EXPECT_EQ(host.autosaves, (std::vector<std::string>{"corrupt"}));
    EXPECT_EQ(host.saves, 1);
    EXPECT_TRUE(orphan.cleanedUp);
    EXPECT_FALSE(host.list.containsKey("Gone layer 1"));
    EXPECT_TRUE(host.list.containsKey("Server"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Server"}));
    EXPECT_EQ(server.index, 1);
}

TEST_F(ConnectionsFixture, AChildWhoseServerHasAnEntryButNoObjectKeepsItsEntry) {
    Add("Server");
    FakeFixture& child = Add("Unbuilt layer 1", 9187);
    child.parent = "Unbuilt";
    // The server's entry is there; its object could not be made.
    host.list.setObject(PlDictionary::dictionary(), "Unbuilt");
    host.list.setObject(PlDictionary::dictionary(), "Unbuilt layer 1");
    CapturedLogLines([&] { connections.updateFixtureConnections(); });
    EXPECT_TRUE(host.autosaves.empty());
    EXPECT_EQ(host.saves, 0);
    EXPECT_FALSE(child.cleanedUp);
    EXPECT_TRUE(host.list.containsKey("Unbuilt layer 1"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Server"})) << "it stays out of the running fixtures";
}

TEST_F(ConnectionsFixture, WithoutTheAutosaveTheOrphanCleanUpLeavesTheShowFileAlone) {
    Add("Server");
    FakeFixture& orphan = Add("Gone layer 1", 9187);
    orphan.parent = "Gone";
    host.list.setObject(PlDictionary::dictionary(), "Gone layer 1");
    host.autosaveWorks = false;
    CapturedLogLines([&] { connections.updateFixtureConnections(); });
    EXPECT_EQ(host.autosaves, (std::vector<std::string>{"corrupt"}));
    EXPECT_EQ(host.saves, 0) << "no copy, so the file on disk is not rewritten";
    EXPECT_EQ(Names(), (std::vector<std::string>{"Server"}));
}

TEST_F(ConnectionsFixture, AChildThatIsNotAFixtureIsReportedAndLeftOut) {
    FakeFixture& server = Add("Server");
    Child("Server layer 1", server, 1);
    Child("Server layer 2", server, 2);
    server.badChildAt = 1;
    connections.updateFixtureConnections();
    EXPECT_EQ(host.badChildren, (std::vector<std::string>{"Server 2"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Server", "Server layer 2", "Server layer 1"}));
}

TEST_F(ConnectionsFixture, DualIndependentServersEndUpSideBySideLowerUniverseFirst) {
    struct Case {
        const char* name;
        int index3, index4, indexOther;
    };
    for (const Case& c : {Case{"in order", 1, 2, 3}, Case{"reversed", 2, 1, 3}, Case{"apart", 3, 1, 2},
                          Case{"apart, reversed", 1, 3, 2}}) {
        SCOPED_TRACE(c.name);
        owned.clear();
        connections.fixtures().clear();
        FakeFixture& u3 = Add("U3");
        FakeFixture& u4 = Add("U4");
        FakeFixture& other = Add("Other");
        for (FakeFixture* f : {&u3, &u4}) {
            f->profileType = PxServerConnections::kDualIndependentProfile;
            f->ip = IPv4("10.0.0.9");
        }
        u3.univ = 3;
        u4.univ = 4;
        other.ip = IPv4("10.0.0.10");
        u3.index = c.index3;
        u4.index = c.index4;
        other.index = c.indexOther;
        connections.updateFixtureConnections();
        EXPECT_EQ(u4.index, u3.index + 1);
    }
}

TEST_F(ConnectionsFixture, TheDualIndependentPartnerAndItsUniverse) {
    FakeFixture& f = Add("F");
    f.profileType = 7;
    f.ip = IPv4("10.0.0.9");
    f.univ = 4;
    FakeFixture& plain = Add("Plain");
    plain.ip = f.ip;
    plain.univ = 9;
    FakeFixture& partner = Add("Partner");
    partner.profileType = 7;
    partner.ip = f.ip;
    partner.univ = 3;
    FakeFixture& lone = Add("Lone");
    lone.profileType = 7;
    lone.ip = IPv4("10.0.0.20");
    lone.univ = 1;
    plain.index = 1;
    f.index = 2;
    partner.index = 3;
    lone.index = 4;
    connections.updateFixtureConnections();

    int place = 0;
    EXPECT_EQ(connections.findDualIndependentFixture(&f, &place), &partner);
    EXPECT_EQ(place, 3);
    EXPECT_EQ(host.conflicts, (std::vector<std::string>{"Plain 9"})) << "another fixture on the address";
    host.conflicts.clear();

    // The server's own report settles the universe.
    f.serverUniverse = 4;
    EXPECT_EQ(connections.findDualIndependentFixture(&f, &place), &partner);
    EXPECT_EQ(place, 5);
    f.serverUniverse = 3;
    connections.findDualIndependentFixture(&f, &place);
    EXPECT_EQ(place, 3);
    f.serverUniverse.reset();
    partner.univ = 7;
    connections.findDualIndependentFixture(&f, &place);
    EXPECT_EQ(place, 5) << "a partner not next to it leaves the universe after it";

    EXPECT_EQ(connections.findDualIndependentFixture(&lone, &place), nullptr);
    EXPECT_EQ(place, 2);
    EXPECT_EQ(connections.findDualIndependentFixture(&lone, nullptr), nullptr);
    EXPECT_EQ(connections.findDualIndependentFixture(nullptr, &place), nullptr);
}

TEST_F(ConnectionsFixture, BackupsAreLinkedToTheirPrimaryAfterEveryRebuild) {
    FakeFixture& primary = Add("Main");
    FakeFixture& backup = Add("Spare");
    backup.primary = "Main";
    FakeFixture& other = Add("Other");
    primary.backups = {"stale"};
    connections.updateFixtureConnections();
    EXPECT_EQ(primary.backups, (std::vector<std::string>{"Spare"}));
    EXPECT_TRUE(other.backups.empty());
    EXPECT_EQ(connections.findBackupServers(&primary), (std::vector<PxConnectedFixture*>{&backup}));
    EXPECT_TRUE(connections.findBackupServers(&other).empty());
    EXPECT_TRUE(connections.findBackupServers(nullptr).empty());
    connections.updateFixtureConnections();
    EXPECT_EQ(primary.backups.size(), 1u);
}

TEST_F(ConnectionsFixture, AddressLookups) {
    FakeNetSystem net;
    net.AddInterface("pxe0", "Ethernet (pxe0)", "10.0.0.5", "255.255.255.0", true);
    PexaEths::scanForInterfaces();

    FakeFixture& a = Add("A");
    a.ip = IPv4("10.0.0.50");
    a.dhcpInterface = "pxe0";
    a.dhcpAddress = "10.0.0.5";
    FakeFixture& unaddressed = Add("Show", 42);
    connections.updateFixtureConnections();
    EXPECT_EQ(connections.fixtureWithIpAddress(IPv4("10.0.0.50")), &a);
    EXPECT_EQ(connections.fixtureWithIpAddress(0), nullptr) << "even with a fixture without address";
    EXPECT_EQ(unaddressed.ip, 0u);
    EXPECT_EQ(connections.allowableDhcpInterface("pxe0", IPv4("10.0.0.50")),
              std::optional<std::string>("10.0.0.5"));
    EXPECT_EQ(connections.allowableDhcpInterface("pxe1", IPv4("10.0.0.50")), std::nullopt);
    EXPECT_EQ(connections.allowableDhcpInterface("pxe0", IPv4("10.0.0.51")), std::nullopt);

    auto entry = [](const char* protocol, const char* ip, const char* tag) {
        return PlDictionary::dictionaryWith(
            {{"Location", Location({{"Protocol", Text(protocol)}, {"IP_addr", Text(ip)}})},
             {"Tag", Text(tag)}});
    };
    host.list.setObject(entry("ArtNet", "10.0.0.50", "artnet"), "A");
    host.list.setObject(entry("sACN", "10.0.0.50", "sacn"), "B");
    host.list.setObject(entry("SerialOverEthernet UDP", "10.0.0.60", "serial"), "C");
    host.list.setObject(entry("sACN", "127.0.0.1", "local"), "D");
    auto found = [&](const char* ip, const std::string* hint) {
        return connections.findIPAddrInFixtureList(IPv4(ip), hint).stringForKey("Tag").str();
    };
    EXPECT_EQ(found("10.0.0.50", nullptr), "artnet");
    const std::string hint = "B";
    EXPECT_EQ(found("10.0.0.50", &hint), "sacn");
    EXPECT_EQ(found("10.0.0.60", nullptr), "") << "serial devices own no DMX address";
    EXPECT_EQ(found("10.0.0.5", nullptr), "local") << "two addresses of this computer match";
    EXPECT_EQ(found("10.0.0.99", nullptr), "");
}

TEST_F(ConnectionsFixture, SACNInterfacesFollowTheServersOfTheUniverse) {
    FakeNetSystem net;
    net.AddInterface("pxe0", "Ethernet (pxe0)", "10.0.0.5", "255.255.255.0", true);
    net.AddInterface("pxe1", "Ethernet (pxe1)", "192.168.1.5", "255.255.255.0", true);
    PexaEths::scanForInterfaces();
    const std::uint32_t lo = 0x7F000001, e0 = IPv4("10.0.0.5"), e1 = IPv4("192.168.1.5");

    struct Server {
        const char* ip;
        int universe;
        bool sacn;
        const char* seenOn;  // the server object's interface, null without a server object
        const char* reports; // the server's own address, null for none
    };
    struct Case {
        const char* name;
        std::vector<Server> servers;
        std::vector<std::uint32_t> expected;
    };
    const std::vector<Case> cases = {
        {"a server on a subnet", {{"10.0.0.77", 1, true, nullptr, nullptr}}, {e0}},
        {"a server on this computer's loopback", {{"127.0.0.1", 1, true, nullptr, nullptr}}, {lo}},
        {"a server at an address of this computer", {{"192.168.1.5", 1, true, nullptr, nullptr}}, {e1, lo}},
        {"a server seen on its interface", {{"192.168.1.77", 1, true, "pxe1", "192.168.1.77"}}, {e1}},
        {"a server that reports another address", {{"10.0.0.77", 1, true, "pxe0", "10.0.0.78"}}, {}},
        {"Art-Net servers and other universes do not count",
         {{"10.0.0.77", 1, false, nullptr, nullptr}, {"192.168.1.77", 2, true, nullptr, nullptr}},
         {}},
        {"universes compare on 16 bits", {{"10.0.0.77", 65536 + 1, true, nullptr, nullptr}}, {e0}},
        {"each address once",
         {{"10.0.0.77", 1, true, nullptr, nullptr},
          {"10.0.0.78", 1, true, nullptr, nullptr},
          {"127.0.0.1", 1, true, nullptr, nullptr}},
         {e0, lo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owned.clear();
        connections.fixtures().clear();
        for (const Server& s : c.servers) {
            FakeFixture& f = Add(std::string("S") + std::to_string(owned.size()));
            f.ip = IPv4(s.ip);
            f.univ = s.universe;
            f.sacn = s.sacn;
            f.hasServer = s.seenOn != nullptr;
            if (s.seenOn) f.serverInterface = s.seenOn;
            if (s.reports) f.serverAddr = IPv4(s.reports);
        }
        connections.updateFixtureConnections();
        EXPECT_EQ(connections.sACNinterfaceListForUniverse(1), c.expected);
        EXPECT_EQ(host.locks, 0);
    }

    host.canRun = false;
    EXPECT_TRUE(connections.sACNinterfaceListForUniverse(1).empty())
        << "not while the play thread may not run";
    host.canRun = true;

    // An interface named in "CITP_Port" decides, whatever the fixtures.
    auto defaults = platform::PlUserDefaults::standardUserDefaults();
    defaults->setObject(platform::PlString("Ethernet (pxe1)"), "CITP_Port");
    EXPECT_EQ(connections.sACNinterfaceListForUniverse(1), (std::vector<std::uint32_t>{e1}));
    EXPECT_EQ(connections.sACNinterfaceListForUniverse(99), (std::vector<std::uint32_t>{e1}));
    defaults->setObject(platform::PlString("Wi-Fi"), "CITP_Port");
    EXPECT_TRUE(connections.sACNinterfaceListForUniverse(1).empty());
    defaults->setObject(platform::PlString("Automatically Detect"), "CITP_Port");
    EXPECT_EQ(connections.sACNinterfaceListForUniverse(1), (std::vector<std::uint32_t>{e0, lo}));
    defaults->removeObjectForKey("CITP_Port");
}
