#pragma once

// The main controller's lists of patched fixtures and their links: the
// fixture array (every fixture in display order, each root followed by its
// children) and the root-fixture array; the rebuild after every patch change
// that links children to parents, numbers and orders the roots (the show
// controller last, dual-independent pairs side by side) and links backup
// servers to their primaries; and the lookups the rest of the program asks,
// among them the interfaces on which sACN for a universe is sent.
//
// The main controller owns one and forwards its calls of these names to it.
// Everything runs on the main thread except sACNinterfaceListForUniverse,
// which the play thread calls while sending.

#include "platform/foundation/Foundation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One patched fixture as the connections see it; the fixture model provides
// it for each of its fixtures.
class PxConnectedFixture {
public:
    virtual ~PxConnectedFixture() = default;

    virtual std::string fixtureName() const = 0;
    // Whether the fixture has this name, without a copy of its own: a show's
    // opening asks every fixture this for every fixture it links.
    virtual bool hasFixtureName(const std::string& name) const { return fixtureName() == name; }
    // Empty for a root fixture.
    virtual std::string parentName() const = 0;
    // Empty unless the fixture is a backup server.
    virtual std::string primaryServerName() const = 0;
    virtual int pxFixId() const = 0;
    virtual int patchedPexaProfileType() const = 0;
    virtual int fixIndex() const = 0;
    virtual void setFixIndex(int index) = 0;
    virtual std::uint32_t ipAddr() const = 0;
    virtual int universe() const = 0;
    // Its output is sACN (servers, their masters and layers, the program's
    // own fixture).
    virtual bool pexaObjectProtocolIsSACN() const = 0;

    virtual void removeAllChildren() = 0;
    virtual void addChildFixture(PxConnectedFixture* child) = 0;
    // Sorts the children by sibling number and counts layers and masters.
    virtual void introduceChildrenToParent() = 0;
    virtual int numChildren() const = 0;
    // In sibling order; null for an entry that is not a fixture.
    virtual PxConnectedFixture* child(int index) const = 0;

    virtual void clearBackupServerNames() = 0;
    virtual void addBackupServerName(const std::string& name) = 0;
    virtual std::vector<std::string> backupServerNames() const = 0;
    // The address text allowed for DHCP traffic on the interface, or none.
    virtual std::optional<std::string> allowableDhcpInterface(const std::string& interfaceName) const = 0;
    virtual void cleanup() = 0;

    // The live server model behind the fixture, when there is one.
    virtual bool hasServerObject() const = 0;
    // The interface the server was seen on (empty when unknown).
    virtual std::string serverInterfaceName() const = 0;
    // The server's own reported address (0 when unknown).
    virtual std::uint32_t serverAddress() const = 0;
    // The DMX universe the server reports as its own, when it reports one.
    virtual std::optional<int> serverDmxUniverse() const = 0;
};

// What the rebuild and the lookups ask of the main controller.
class PxServerConnectionsHost {
public:
    virtual ~PxServerConnectionsHost() = default;

    // The play-thread lock (recursive) and whether the thread may run.
    virtual void lockPlaythread() = 0;
    virtual void unlockPlaythread() = 0;
    virtual bool playthreadCanRun() = 0;

    // The show data's fixture list ("DataByFixtureName": name to entry).
    virtual platform::PlDictionary fixtureList() = 0;
    // Autosave under a reason (true when a copy was written); the show data
    // saved to the last save location.
    virtual bool autosave(const std::string& reason, bool forced) = 0;
    virtual void saveShowDataToLastSaveLocation() = 0;
    // "ERROR Loading show file" for a child that is not a fixture: true when
    // the operator chose to restore an autosaved show file (the host then
    // sets up the relaunch), false for "Continue anyway".
    virtual bool restoreAfterBadChild(const std::string& parentName, int childNumberOneBased) = 0;
    // "Patch Conflict": another fixture already patched on this address
    // with a different universe.
    virtual void patchConflictAlert(int otherUniverse, const std::string& otherName) = 0;
    // The server browser gets the root fixtures (empty while rebuilding).
    virtual void updateBrowserFixtures(const std::vector<PxConnectedFixture*>& roots) = 0;
    // After a rebuild: the status arrays and the channel map from the roots,
    // the timeline from the fixtures, the ruler for the scene editor, and
    // the server browser shown.
    virtual void connectionsRebuilt(const std::vector<PxConnectedFixture*>& fixtures,
                                    const std::vector<PxConnectedFixture*>& roots) = 0;
};

class PxServerConnections {
public:
    static constexpr int kShowControllerFixId = 42;
    static constexpr int kProgramFixId = 36;
    static constexpr int kDualIndependentProfile = 7;

    explicit PxServerConnections(PxServerConnectionsHost& host);

    // The fixtures as they were created (not owned); rebuild orders them.
    std::vector<PxConnectedFixture*>& fixtures() { return mFixtures; }
    void setFixtures(std::vector<PxConnectedFixture*> fixtures) { mFixtures = std::move(fixtures); }

    void updateFixtureConnections();
    void updateBackupConnections();

    std::vector<PxConnectedFixture*> findBackupServers(const PxConnectedFixture* fixture) const;
    // The dual-independent partner of a server, or null; with `place`, the
    // universe the partner has or should have.
    PxConnectedFixture* findDualIndependentFixture(const PxConnectedFixture* server, int* place) const;

    PxConnectedFixture* fixtureWithName(const std::string& name) const;
    PxConnectedFixture* fixtureWithIpAddress(std::uint32_t address) const;
    PxConnectedFixture* fixtureWithPxFixId(int fixId) const;
    PxConnectedFixture* fixtureWithIndexOneBased(int index) const;
    std::vector<PxConnectedFixture*> rootFixtures() const { return mRootFixtures; }
    // The show-data entry of the fixture that owns the address (the hinted
    // entry first), nil when none.
    platform::PlDictionary findIPAddrInFixtureList(std::uint32_t address, const std::string* nameHint) const;
    std::optional<std::string> allowableDhcpInterface(const std::string& interfaceName,
                                                      std::uint32_t pexaIpAddr) const;
    // The interface addresses (host order) for sACN of the universe; empty
    // for none. Takes the play-thread lock, then the interface list's lock.
    std::vector<std::uint32_t> sACNinterfaceListForUniverse(int universe);

    // A deleted fixture leaves both arrays at once (the rebuild that follows
    // may come much later).
    void removeFixture(const PxConnectedFixture* fixture);

    // true when a goes before b.
    static bool sortByFixtureIndex(const PxConnectedFixture* a, const PxConnectedFixture* b);

private:
    std::vector<std::uint32_t> computeSACNInterfaces(int universe) const;

    PxServerConnectionsHost& mHost;
    std::vector<PxConnectedFixture*> mFixtures;
    std::vector<PxConnectedFixture*> mRootFixtures;
};
