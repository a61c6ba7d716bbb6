#include "views/patch/PxPatchProgram.h"

#include "app/PxOController.h"
#include "app/patchops/PxPatchOperations.h"
#include "foundation/VNSStringUtilCategory.h"
#include "platform/foundation/PlLog.h"
#include "profiles/PXProfiles.h"
#include "views/patch/PxPatch.h"

#include <memory>

using platform::PlDictionary;
using platform::PlString;

namespace {

class ControllerPatchDialogHost final : public PxPatchDialogHost {
public:
    explicit ControllerPatchDialogHost(PxOController& c) : c_(c) {}

    bool isFixtureNameUnique(const std::string& name) override {
        return c_.patchOperations().isFixtureNameUnique(name);
    }

    std::vector<PxPatchFixtureRef> rootFixtures() override {
        std::vector<PxPatchFixtureRef> out;
        c_.patchOperations(); // takes loading's fixtures over
        for (PxConnectedFixture* f : c_.serverConnections().rootFixtures()) out.push_back(Ref(f));
        return out;
    }

    std::optional<PxPatchFixtureRef> fixtureWithName(const std::string& name) override {
        PxPatchFixture* f = c_.patchOperations().fixtureWithName(name);
        if (!f) return std::nullopt;
        return Ref(f);
    }

    bool hasBackupServers(const std::string& name) override {
        PxPatchFixture* f = c_.patchOperations().fixtureWithName(name);
        return f && !c_.serverConnections().findBackupServers(f).empty();
    }

    std::optional<PxPatchFixtureRef> findIPAddrInFixtureList(std::uint32_t address,
                                                             const std::optional<std::string>& nameHint) override {
        const PlDictionary entry = c_.serverConnections().findIPAddrInFixtureList(address, nameHint ? &*nameHint : nullptr);
        if (entry.isNil()) return std::nullopt;
        PxPatchFixtureRef r;
        r.name = entry.stringForKey("fixtureName").str();
        r.namePrefix = entry.stringForKey("fixtureNamePrefix").str();
        if (r.namePrefix.empty()) r.namePrefix = r.name;
        r.location = entry.dictionaryForKey("Location");
        return r;
    }

    std::optional<int> dualPartnerUniverse(const std::string& name) override {
        PxPatchFixture* f = c_.patchOperations().fixtureWithName(name);
        if (!f) return std::nullopt;
        int place = 0;
        PxConnectedFixture* partner = c_.serverConnections().findDualIndependentFixture(f, &place);
        if (!partner) return std::nullopt;
        return partner->universe();
    }

    void addFixtureFromDialog(const std::string& name, const PlDictionary& location,
                              const std::optional<std::string>& maxLayersStr, const std::optional<int>& outputCount,
                              int subProfile, const std::string& profileStr,
                              const std::optional<std::string>& primary) override {
        c_.patchOperations().addFixtureFromDialog(
            PlString(name), location, maxLayersStr ? PlString(*maxLayersStr) : PlString(), outputCount.value_or(0),
            PXProfiles::instance().tempUpdatedProfiles(), subProfile, PlString(profileStr),
            primary ? PlString(*primary) : PlString());
    }

    void showManual() override {
        platform::PlLog(platform::PlLogLevel::Info, "the user manual is not part of this build");
    }

private:
    PxPatchFixtureRef Ref(PxConnectedFixture* f) {
        PxPatchFixtureRef r;
        r.name = f->fixtureName();
        r.fixId = f->pxFixId();
        r.ipAddr = f->ipAddr();
        const std::string primary = f->primaryServerName();
        if (!primary.empty()) r.primaryServerName = primary;
        r.patchedProfile = f->patchedPexaProfileType();
        if (auto* p = dynamic_cast<PxPatchFixture*>(f)) {
            r.numLayers = p->numLayerChildren();
            r.numOutputs = p->numOutputMasterChildren();
            r.namePrefix = p->fixtureNamePrefix();
        }
        if (r.namePrefix.empty()) r.namePrefix = r.name;
        const PlDictionary entry = c_.fixtureList.isNil() ? PlDictionary() : c_.fixtureList.dictionaryForKey(r.name);
        r.location = entry.isNil() ? PlDictionary::dictionary() : entry.dictionaryForKey("Location");
        if (r.location.isNil()) r.location = PlDictionary::dictionary();
        return r;
    }

    PxOController& c_;
};

std::unique_ptr<ControllerPatchDialogHost>& Host() {
    static std::unique_ptr<ControllerPatchDialogHost> host;
    return host;
}

// What the main controller calls of the dialog: its add action and the
// changes of the known servers.
class ControllerPatchDialogService final : public PxPatchDialogService {
public:
    void showAddFixtureWindow() override {
        if (PxPatch* dialog = PxPatch::instance()) dialog->showAddFixtureWindow();
    }
    void pexaServersChanged() override {
        // Made on first opening: until then nothing shows the servers.
        if (PxPatch* dialog = PxPatch::existingInstance()) dialog->pexaServersChanged();
    }
};

ControllerPatchDialogService& Service() {
    static ControllerPatchDialogService service;
    return service;
}

PxOController*& ServedController() {
    static PxOController* controller = nullptr;
    return controller;
}

void InstallService(PxOController* controller) {
    if (PxOController* old = ServedController(); old && old != controller) {
        PxOServices services = old->services();
        if (services.patchDialog == &Service()) {
            services.patchDialog = nullptr;
            old->installServices(services);
        }
    }
    ServedController() = controller;
    if (!controller) return;
    PxOServices services = controller->services();
    services.patchDialog = &Service();
    controller->installServices(services);
}

} // namespace

namespace pxpatch {

void InstallPatchDialog(PxOController* controller) {
    InstallService(controller);
    if (!controller) {
        PxPatch::installHost(nullptr);
        InstallConfigurationDialogOpener({});
        Host().reset();
        return;
    }
    Host() = std::make_unique<ControllerPatchDialogHost>(*controller);
    PxPatch::installHost(Host().get());
    InstallConfigurationDialogOpener([](PxPatchFixture& f) { ShowUpdateWindowForFixtureNamed(f.fixtureName()); });
}

void ShowUpdateWindowForFixtureNamed(const std::string& name) {
    PxPatch* dialog = PxPatch::instance();
    if (!dialog || !Host()) return;
    const std::optional<PxPatchFixtureRef> ref = Host()->fixtureWithName(name);
    if (!ref) return;
    dialog->showUpdateWindow(*ref, ref->location, ref->numLayers, ref->numOutputs,
                             static_cast<std::uint8_t>(ref->patchedProfile), ref->primaryServerName);
}

bool PatchDialogInstalled() {
    return PxPatch::installedHost() != nullptr && PxConfigurationDialogOpenerInstalled() && ServedController() &&
           ServedController()->services().patchDialog == &Service();
}

} // namespace pxpatch
