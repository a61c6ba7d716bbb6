#pragma once

// A patched fixture object as the patch operations and the server
// connections see it: the fixture model's FixtureCell behind the two
// interfaces they ask through. The cell stays the fixture model's; the
// adapter only holds a reference, so a cell never goes while an adapter may
// still reach it.

#include "app/patchops/PxPatchOperations.h"
#include "fixtures/FixtureCell.h"

class NetworkControllerInterface;

// Where the adapters find each other (a cell's children and layers are
// cells) and the network DMX controller the locations move on.
class PxPatchCellDirectory {
public:
    virtual ~PxPatchCellDirectory() = default;
    // Null for a cell that has no adapter.
    virtual class PxPatchCell* patchCellFor(const FixtureCell* cell) = 0;
    virtual NetworkControllerInterface* patchNetControl() = 0;
    // The cell was detached: no lookup by name may find it any more, though
    // its parent may list it until the tree is rebuilt.
    virtual void patchCellCleanedUp(class PxPatchCell* adapter) = 0;
};

class PxPatchCell final : public PxPatchFixture {
public:
    PxPatchCell(PxPatchCellDirectory& directory, platform::PlRef<FixtureCell> cell)
        : directory_(directory), cell_(std::move(cell)) {}

    FixtureCell* cell() const { return cell_.get(); }

    // PxConnectedFixture
    std::string fixtureName() const override;
    bool hasFixtureName(const std::string& name) const override;
    std::string parentName() const override;
    std::string primaryServerName() const override;
    int pxFixId() const override;
    int patchedPexaProfileType() const override;
    int fixIndex() const override;
    void setFixIndex(int index) override;
    std::uint32_t ipAddr() const override;
    int universe() const override;
    bool pexaObjectProtocolIsSACN() const override;
    void removeAllChildren() override;
    void addChildFixture(PxConnectedFixture* child) override;
    void introduceChildrenToParent() override;
    int numChildren() const override;
    PxConnectedFixture* child(int index) const override;
    void clearBackupServerNames() override;
    void addBackupServerName(const std::string& name) override;
    std::vector<std::string> backupServerNames() const override;
    std::optional<std::string> allowableDhcpInterface(const std::string& interfaceName) const override;
    void cleanup() override;
    bool hasServerObject() const override;
    std::string serverInterfaceName() const override;
    std::uint32_t serverAddress() const override;
    std::optional<int> serverDmxUniverse() const override;

    // PxPatchFixture
    std::string fixtureNamePrefix() const override;
    int numLayerChildren() const override;
    int numOutputMasterChildren() const override;
    int numChannels() const override;
    bool isDeprecatedPExaV3() const override;
    int pexaVariant() const override;
    PxPatchFixture* layerForNum(int number) override;
    PxPatchFixture* outputMasterForNum(int number) override;
    void changeFixtureLocation(const platform::PlDictionary& location, const std::string& primaryServerName,
                               bool deferReconfig) override;
    void changeFixtureNamePrefix(const std::string& name, const platform::PlDictionary& fixtureList) override;
    void updateCueDataWithNewProfile(const platform::PlDictionary& profile) override;
    void showConfigurationDialog() override;
    int grandMasterControlIdent() override;
    void incrementStatus() override;

private:
    PxPatchCellDirectory& directory_;
    platform::PlRef<FixtureCell> cell_;
};
