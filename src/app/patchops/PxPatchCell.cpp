#include "app/patchops/PxPatchCell.h"

#include "platform/foundation/PlLog.h"
#include "runtime/PexaEths.h"

#include <algorithm>

using platform::PlDictionary;
using platform::PlString;

namespace {
PlString OrNil(const std::string& text) {
    return text.empty() ? PlString() : PlString(text);
}
} // namespace

std::string PxPatchCell::fixtureName() const {
    return cell_->fixtureName().str();
}

bool PxPatchCell::hasFixtureName(const std::string& name) const {
    return cell_->fixtureName().str() == name;
}

std::string PxPatchCell::parentName() const {
    return cell_->parentName().str();
}

std::string PxPatchCell::primaryServerName() const {
    return cell_->primaryServerName().str();
}

int PxPatchCell::pxFixId() const {
    return cell_->pxFixId();
}

int PxPatchCell::patchedPexaProfileType() const {
    return cell_->patchedPexaProfileType();
}

int PxPatchCell::fixIndex() const {
    return cell_->fixIndex();
}

void PxPatchCell::setFixIndex(int index) {
    cell_->setFixIndex(index);
}

std::uint32_t PxPatchCell::ipAddr() const {
    return cell_->ipAddr();
}

int PxPatchCell::universe() const {
    return cell_->universe();
}

bool PxPatchCell::pexaObjectProtocolIsSACN() const {
    return cell_->pexaObjectProtocol() ==
           FixtureCell::PexaObjectProtocolForHelmarProtocol(kHelmarProtocolSACN);
}

void PxPatchCell::removeAllChildren() {
    cell_->removeAllChildren();
}

void PxPatchCell::addChildFixture(PxConnectedFixture* child) {
    if (auto* c = dynamic_cast<PxPatchCell*>(child)) cell_->addChildFixture(c->cell());
}

void PxPatchCell::introduceChildrenToParent() {
    cell_->introduceChildrenToParent();
}

int PxPatchCell::numChildren() const {
    return cell_->numChildren();
}

PxConnectedFixture* PxPatchCell::child(int index) const {
    FixtureCell* c = cell_->child(index);
    return c ? directory_.patchCellFor(c) : nullptr;
}

void PxPatchCell::clearBackupServerNames() {
    cell_->clearBackupServerNames();
}

void PxPatchCell::addBackupServerName(const std::string& name) {
    cell_->addBackupServerName(PlString(name));
}

std::vector<std::string> PxPatchCell::backupServerNames() const {
    std::vector<std::string> names;
    for (const platform::PlObject& n : cell_->backupServerNames.objects())
        if (n.isString()) names.push_back(platform::PlString::cast(n).str());
    return names;
}

// The interface the operator accepted for this server when it was last
// patched or configured.
std::optional<std::string> PxPatchCell::allowableDhcpInterface(const std::string& interfaceName) const {
    const PexaEthRef eth = PexaEths::findEthWithBsdName(interfaceName.c_str(), 0);
    const platform::PlString address = cell_->allowableDhcpInterface(eth.get());
    if (address.isNil()) return std::nullopt;
    return address.str();
}

void PxPatchCell::cleanup() {
    cell_->cleanup();
    directory_.patchCellCleanedUp(this);
}

// The server model (status, own address and universe) comes with the server
// status subsystem; until then a fixture has none.
bool PxPatchCell::hasServerObject() const {
    return false;
}

std::string PxPatchCell::serverInterfaceName() const {
    return {};
}

std::uint32_t PxPatchCell::serverAddress() const {
    return 0;
}

std::optional<int> PxPatchCell::serverDmxUniverse() const {
    return std::nullopt;
}

std::string PxPatchCell::fixtureNamePrefix() const {
    return cell_->fixtureNamePrefix().str();
}

int PxPatchCell::numLayerChildren() const {
    return cell_->numLayerChildren();
}

int PxPatchCell::numOutputMasterChildren() const {
    return cell_->numOutputMasterChildren();
}

int PxPatchCell::numChannels() const {
    return cell_->numChannels();
}

bool PxPatchCell::isDeprecatedPExaV3() const {
    return cell_->isDeprecatedPExaV3();
}

int PxPatchCell::pexaVariant() const {
    return 0;
}

PxPatchFixture* PxPatchCell::layerForNum(int number) {
    FixtureCell* c = cell_->layerForNum(number);
    return c ? directory_.patchCellFor(c) : nullptr;
}

PxPatchFixture* PxPatchCell::outputMasterForNum(int number) {
    FixtureCell* c = cell_->outputMasterForNum(number);
    return c ? directory_.patchCellFor(c) : nullptr;
}

void PxPatchCell::changeFixtureLocation(const PlDictionary& location, const std::string& primaryServerName,
                                        bool deferReconfig) {
    cell_->changeFixtureLocation(location, directory_.patchNetControl(), OrNil(primaryServerName),
                                 deferReconfig);
}

void PxPatchCell::changeFixtureNamePrefix(const std::string& name, const PlDictionary& fixtureList) {
    cell_->changeFixtureNamePrefix(PlString(name), fixtureList);
}

// The fixture model keeps its cue data in the profile it was built with;
// the rebuild that the changed profile asks for builds it anew.
void PxPatchCell::updateCueDataWithNewProfile(const PlDictionary& profile) {
    cell_->updateCueDataWithNewProfile(profile);
}

// The configuration dialog belongs to the server views.
void PxPatchCell::showConfigurationDialog() { PxOpenConfigurationDialog(*this); }

namespace {
PxConfigurationDialogOpener& Opener() {
    static PxConfigurationDialogOpener opener;
    return opener;
}
} // namespace

void InstallConfigurationDialogOpener(PxConfigurationDialogOpener opener) { Opener() = std::move(opener); }
bool PxConfigurationDialogOpenerInstalled() { return static_cast<bool>(Opener()); }
void PxOpenConfigurationDialog(PxPatchFixture& fixture) {
    if (Opener()) Opener()(fixture);
}

int PxPatchCell::grandMasterControlIdent() {
    return std::max(cell_->midiControlIdent("Grand Master"), 0);
}

void PxPatchCell::incrementStatus() {
    cell_->incrementStatus();
}
