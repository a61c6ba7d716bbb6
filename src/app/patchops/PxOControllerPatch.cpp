// The main controller's patch operations: the controller answers what the
// operations and the server connections ask (show data, profiles, the play
// thread, the document, the shell), and every fixture object the show
// holds joins them through its adapter. After each rebuild of the fixture
// tree the play thread gets the new running order.

#include "app/document/PxDocument.h"
#include "app/playback/PxFixtureRunner.h"
#include "app/PxOController.h"
#include "app/patchops/PxPatchCell.h"
#include "app/patchops/PxPatchOperations.h"
#include "app/patchops/PxServerConnections.h"

#include "app/netdmx/OvNetInterface.h"
#include "fixtures/DChannelBits.h"
#include "fixtures/DStatusArray.h"
#include "fixtures/FixtureServices.h"
#include "platform/appkit/PlAlert.h"
#include "platform/appkit/PlFileChooser.h"
#include "platform/foundation/PlLog.h"
#include "profiles/PXProfiles.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

using platform::PlDictionary;
using platform::PlString;

namespace {

std::function<void()>& FirstSceneStore() {
    static std::function<void()> store;
    return store;
}

} // namespace

void InstallFirstSceneStore(std::function<void()> store) {
    FirstSceneStore() = std::move(store);
}

bool FirstSceneStoreInstalled() {
    return static_cast<bool>(FirstSceneStore());
}

struct PxOController::PatchState final : PxPatchHost, PxPatchCellDirectory {
    explicit PatchState(PxOController& controller)
        : c(controller), links(*this), connections(links), ops(*this, connections) {}

    // ---- Adapters ----------------------------------------------------------

    PxPatchCell* patchCellFor(const FixtureCell* cell) override {
        auto it = cells.find(cell);
        return it == cells.end() ? nullptr : it->second.get();
    }

    NetworkControllerInterface* patchNetControl() override {
        return dynamic_cast<NetworkControllerInterface*>(c.services_.NetControl);
    }

    PxPatchCell* adopt(const platform::PlRef<FixtureCell>& cell) {
        auto& slot = cells[cell.get()];
        if (!slot) slot = std::make_unique<PxPatchCell>(*this, cell);
        return slot.get();
    }

    void patchCellCleanedUp(PxPatchCell* adapter) override {
        cleaned.insert(adapter);
        FixtureCell* cell = adapter->cell();
        std::erase_if(c.fixtureCells_,
                      [&](const platform::PlRef<FixtureCell>& f) { return f.get() == cell; });
        FixtureCell::rootsChanged();
    }

    // The fixture objects that loading built (or let go) since the last
    // call join (or leave) the operations; a change rebuilds the tree with
    // the play thread stopped. An adapter the operations detached waits for
    // their release; one whose cell loading let go is retired, not freed,
    // since the operations may still hold it for release.
    void sync() {
        bool changed = false;
        // The play thread reads the list under its lock (the sACN interfaces).
        std::unique_lock lock(c.playthreadLock);
        std::vector<PxConnectedFixture*>& list = connections.fixtures();
        for (auto it = cells.begin(); it != cells.end();) {
            const bool held =
                std::any_of(c.fixtureCells_.begin(), c.fixtureCells_.end(),
                            [&](const platform::PlRef<FixtureCell>& f) { return f.get() == it->first; });
            if (held || cleaned.count(it->second.get())) {
                ++it;
                continue;
            }
            std::erase(list, static_cast<PxConnectedFixture*>(it->second.get()));
            retired.push_back(std::move(it->second));
            it = cells.erase(it);
            changed = true;
        }
        for (const platform::PlRef<FixtureCell>& f : c.fixtureCells_) {
            if (cells.count(f.get())) continue;
            list.push_back(adopt(f));
            changed = true;
        }
        lock.unlock();
        if (!changed) return;
        const bool was = c.runPlayThread(false);
        connections.updateFixtureConnections();
        c.runPlayThread(was);
    }

    // ---- PxPatchHost -------------------------------------------------------

    PlDictionary fixtureList() override {
        if (c.fixtureList.isNil()) c.fixtureList = PlDictionary::mutableDictionary();
        return c.fixtureList;
    }
    PlDictionary editedProfiles() override { return PXProfiles::instance().tempUpdatedProfiles(); }
    PlDictionary showProfiles() override { return PXProfiles::instance().showVProfiles(); }
    void updateConsoleProfiles() override { PXProfiles::instance().updateConsoleProfiles(true); }
    void resetDefaultProfiles() override { c.resetDefaultProfiles(); }
    void commitProfilesIfNeeded() override { c.commitProfilesIfNeeded(); }

    PxPatchFixture* createFixture(const PlDictionary& entry, const PlDictionary& profile,
                                  const std::string& primaryServerName) override {
        platform::PlRef<FixtureCell> cell = FixtureCell::initUsingDictionary(
            entry, profile, patchNetControl(), &c.playthreadLock,
            primaryServerName.empty() ? PlString() : PlString(primaryServerName));
        if (!cell) return nullptr;
        c.fixtureCells_.push_back(cell);
        FixtureCell::rootsChanged();
        return adopt(cell);
    }

    // Found by address only: the fixture may be one that was retired.
    void releaseFixture(PxPatchFixture* fixture) override {
        std::erase(connections.fixtures(), static_cast<PxConnectedFixture*>(fixture));
        std::erase_if(retired, [&](const std::unique_ptr<PxPatchCell>& a) { return a.get() == fixture; });
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            if (it->second.get() != fixture) continue;
            const FixtureCell* cell = it->first;
            std::erase_if(c.fixtureCells_,
                          [&](const platform::PlRef<FixtureCell>& f) { return f.get() == cell; });
            FixtureCell::rootsChanged();
            cleaned.erase(it->second.get());
            cells.erase(it);
            return;
        }
    }

    // The grand master follows the show controller's control from now on.
    void showControllerCreated(PxPatchFixture* showController, int grandMasterIdent) override {
        if (auto* cell = dynamic_cast<PxPatchCell*>(showController))
            c.setGrandMasterControl(cell->cell(), grandMasterIdent);
        platform::PlLog(platform::PlLogLevel::Info, "show controller '" + showController->fixtureName() +
                                                        "' grand master control " +
                                                        std::to_string(grandMasterIdent));
    }

    bool runPlayThread(bool run) override { return c.runPlayThread(run); }
    std::string autosave(const std::string& reason, bool forced) override {
        return c.autosaveShow(PlString(reason), forced).str();
    }
    void markDocumentChanged() override {
        c.defaults().setBool(true, "isDocumentEdited");
        if (c.toDocument) c.toDocument->updateChangeCount(NSChangeDone);
    }
    void savePreferencesAndState() override { c.savePreferencesAndState(); }
    void saveShowData() override { c.saveShowData(PlString()); }
    void offerRelaunch(const std::string& text, const std::string& buttonText) override {
        c.relaunch(PlString(text), PlString(buttonText));
    }
    void recordChangeDoneAndDiscardUndoBuffer() override { c.recordNSChangeDoneAndDiscardUndoBuffer(); }
    void setCurrentSequenceAndScenes() override { c.setCurrentSequenceAndScenes(c.currentShowSeqName()); }
    void selectInBrowser(PxPatchFixture* fixture) override {
        auto* patched = dynamic_cast<PxPatchCell*>(fixture);
        FixtureViewsInterface* views = InstalledFixtureServices().views;
        if (patched && patched->cell() && views) views->updateSelectedFixture(patched->cell());
    }
    void showFirstLayerPanel(PxPatchFixture* server) override {
        auto* patched = dynamic_cast<PxPatchCell*>(server);
        FixtureCell* cell = patched ? patched->cell() : nullptr;
        for (int i = 0; cell && i < cell->numChildren(); ++i)
            if (FixtureCell* child = cell->child(i); child && child->isLayer()) {
                child->showFixtureController(false);
                return;
            }
    }
    void resetForcedOutputCounter() override { c.forceDmxOutputIncrement = 0; }
    bool isInSceneMode() override { return c.isInSceneMode.load(); }
    // The first scene is the scene list's to store.
    void addFirstScene() override {
        platform::PlLog(platform::PlLogLevel::Info, "first fixture of the show: a first scene is due");
        if (const std::function<void()>& store = FirstSceneStore()) store();
    }
    void restoreAutosavedShow() override {
        gWantsToQuit.fetch_or(kQuitRelaunchWanted);
        platform::PlFileChooserRequest request;
        request.title = "Open Show";
        request.extension = kShowFileExtension;
        request.save = false;
        if (std::optional<std::string> chosen = platform::PlFileChooser::shared().choose(request))
            c.openShowFile(PlString(*chosen));
        c.env_.relaunch();
    }
    void runCriticalShowAlert(const std::string& text, const std::string& title, bool canContinue,
                              int options) override {
        c.runCriticalShowAlert(PlString(text), PlString(title),
                               canContinue ? PlString("Continue") : PlString(), options);
    }
    void showStatusTextYellow(const std::string& text) override {
        platform::PlLog(platform::PlLogLevel::Warning, "status: " + text);
    }
    bool isSafeToDraw() override { return PxOController::isSafeToDraw(); }
    // The server browser and the patch dialog come with the server views.
    void serverViewsChanged() override {}
    bool isLocalIP(std::uint32_t address) override { return isLocalIPAddr(address); }
    // Until the server model answers, a type is compatible only with itself
    // and keeps the layer limit of its outputs.
    bool profileIsCompatible(int type1, int type2) override { return type1 == type2; }
    int profileLayerLimit(int type, int) override {
        return type == kPexaProfileDualIndependent || type == kPexaProfileStereoscopic
                   ? 6
                   : kPxOSupportLayerLimit;
    }
    PlDictionary createBlueprints(int address, int outputCount, int layerCount, const PlDictionary& profiles,
                                  int type) override {
        return PxPatchCreateBlueprints(address, outputCount, layerCount, profiles, type);
    }

    // What the server connections ask of the controller.
    struct Links final : PxServerConnectionsHost {
        explicit Links(PatchState& state) : s(state), c(state.c) {}
        PlDictionary fixtureList() override { return s.fixtureList(); }

        void lockPlaythread() override { c.playthreadLock.lock(); }
        void unlockPlaythread() override { c.playthreadLock.unlock(); }
        bool playthreadCanRun() override { return c.playthreadCanRun.load(); }
        bool autosave(const std::string& reason, bool forced) override {
            // The path of the copy written; none when nothing was saved.
            const PlString saved = c.autosaveShow(PlString(reason), forced);
            return !saved.isNil() && !saved.str().empty();
        }
        void saveShowDataToLastSaveLocation() override { c.saveShowData(c.lastSaveURL()); }
        bool restoreAfterBadChild(const std::string& parentName, int childNumberOneBased) override {
            platform::PlAlertRequest alert;
            alert.title = "ERROR Loading show file";
            alert.text = PlString::stringWithFormat(
                             "ERROR loading Fixture %@ layer # %d.\nWas there an error deleting a "
                             "layer?\n",
                             PlString(parentName), childNumberOneBased)
                             .str();
            alert.buttons = {"Restore an autosaved showfile", "Continue anyway"};
            alert.style = platform::PlAlertStyle::Critical;
            alert.escapeButton = 1;
            if (platform::PlAlertService::shared().runModal(alert).button != 0) return false;
            s.restoreAutosavedShow();
            return true;
        }
        void patchConflictAlert(int otherUniverse, const std::string& otherName) override {
            platform::PlAlertRequest alert;
            alert.title = "Patch Conflict";
            alert.text = PlString::stringWithFormat(
                             "Warning: another fixture with a different universe %d was already "
                             "patched as this server:\n%@\nIn order to fix this conflict, you need "
                             "to either reconfigure or delete the other fixture.",
                             otherUniverse, PlString(otherName))
                             .str();
            alert.buttons = {"OK"};
            alert.style = platform::PlAlertStyle::Critical;
            platform::PlAlertService::shared().runModal(alert);
        }
        // The server browser comes with the server views.
        void updateBrowserFixtures(const std::vector<PxConnectedFixture*>&) override {}

        // The play thread runs the fixtures in the tree's order from now on; the
        // status arrays and the channel map follow the roots.
        void connectionsRebuilt(const std::vector<PxConnectedFixture*>& fixtures,
                                const std::vector<PxConnectedFixture*>& roots) override {
            std::vector<FixtureCell*> rootCells;
            for (PxConnectedFixture* r : roots)
                if (auto* a = dynamic_cast<PxPatchCell*>(r)) rootCells.push_back(a->cell());
            DStatusArray::initWithRootFixtures(rootCells);
            DChannelMap::InitWithRootFixtures(rootCells);
            std::vector<std::unique_ptr<PxFixtureRunner>> runners;
            std::vector<FixtureCellService*> running, rootRunning;
            for (PxConnectedFixture* f : fixtures) {
                auto* a = dynamic_cast<PxPatchCell*>(f);
                if (!a) continue;
                // The backups are found among the controller's runners, which
                // these become below.
                runners.push_back(std::make_unique<PxFixtureRunner>(a->cell(), &c.fixtureRunners_, &c.services_));
                runners.back()->reserveBackups();
                running.push_back(runners.back().get());
                if (std::find(rootCells.begin(), rootCells.end(), a->cell()) != rootCells.end())
                    rootRunning.push_back(running.back());
            }
            // The play thread lets go of the old runners under its lock before
            // they go, and never sees the new ones before they are the
            // controller's.
            std::lock_guard lock(c.playthreadLock);
            c.fixtureRunners_.swap(runners);
            c.setFixtures(std::move(running), std::move(rootRunning));
            followTreeOrder(fixtures);
        }

        // The controller's fixtures take the tree's order (the roots by their
        // index, each followed by its children), so that whatever lists them
        // (the browser's server tiles) keeps the show's order, not the order
        // loading or patching made them in.
        void followTreeOrder(const std::vector<PxConnectedFixture*>& fixtures) {
            std::vector<platform::PlRef<FixtureCell>> ordered;
            std::vector<platform::PlRef<FixtureCell>> rest = c.fixtureCells_;
            ordered.reserve(rest.size());
            for (PxConnectedFixture* f : fixtures) {
                auto* a = dynamic_cast<PxPatchCell*>(f);
                if (!a) continue;
                const auto it = std::find_if(rest.begin(), rest.end(),
                                             [&](const platform::PlRef<FixtureCell>& cell) { return cell.get() == a->cell(); });
                if (it == rest.end()) continue;
                ordered.push_back(*it);
                rest.erase(it);
            }
            ordered.insert(ordered.end(), rest.begin(), rest.end());
            bool same = true;
            for (std::size_t i = 0; i < ordered.size() && same; ++i) same = ordered[i].get() == c.fixtureCells_[i].get();
            if (same) return;
            c.fixtureCells_ = std::move(ordered);
            FixtureCell::rootsChanged();
        }

        PatchState& s;
        PxOController& c;
    };

    static constexpr int kPxOSupportLayerLimit = 16;

    PxOController& c;
    std::map<const FixtureCell*, std::unique_ptr<PxPatchCell>> cells;
    std::set<const PxPatchCell*> cleaned;
    std::vector<std::unique_ptr<PxPatchCell>> retired;
    Links links;
    PxServerConnections connections;
    // Last: it releases what it deleted while the rest is still here.
    PxPatchOperations ops;
};

PxOController::PatchState& PxOController::Patch() {
    if (!patch_) {
        auto made = std::make_shared<PatchState>(*this);
        // The play thread reads the connections under its lock.
        std::lock_guard lock(playthreadLock);
        patch_ = std::move(made);
    }
    return *patch_;
}

PxPatchOperations& PxOController::patchOperations() {
    PatchState& p = Patch();
    p.sync();
    return p.ops;
}

PxServerConnections& PxOController::serverConnections() {
    PatchState& p = Patch();
    p.sync();
    return p.connections;
}

std::vector<std::uint32_t> PxOController::sACNinterfaceListForUniverse(int universe) {
    std::lock_guard lock(playthreadLock);
    if (!patch_) return {};
    return patch_->connections.sACNinterfaceListForUniverse(universe);
}

void PxOController::ConnectLoadedFixtures() {
    PatchState& patch = Patch();
    patch.connections.updateFixtureConnections();
    if (!gForceUpdateProfiles.load()) return;
    for (PxConnectedFixture* root : patch.connections.rootFixtures()) {
        if (root->pxFixId() != kPexaServerFixId) continue;
        if (auto* server = dynamic_cast<PxPatchFixture*>(root))
            patch.ops.finishUpdateProfileLocation(fixtureList.dictionaryForKey(PlString(root->fixtureName())),
                                                  server, platform::PlArray());
    }
}

void PxOController::installPatchConsoleHandlers() {
    setConsoleEventHandler(1, [this](const PlDictionary& request) {
        autosaveShow(PlString("preDeleteFixture"), true);
        const std::string name = request.stringForKey("FixtureName").str();
        patchOperations().deleteFixture(name, false);
    });
    setConsoleEventHandler(2, [this](const PlDictionary& request) {
        const bool was = runPlayThread(false);
        PxPatchOperations& ops = patchOperations();
        PxPatchFixture* fixture = ops.reconfigureFixture(request);
        defaults().setBool(true, "isDocumentEdited");
        if (toDocument) toDocument->updateChangeCount(NSChangeDone);
        savePreferencesAndState();
        saveShowData(PlString());
        if (gRelaunchRequiredForPatchChg.load()) {
            const std::string name = fixture ? fixture->fixtureName() : std::string();
            RebuildAfterReconfiguration(name);
        }
        runPlayThread(was);
    });
    setConsoleEventHandler(3, [this](const PlDictionary& request) {
        autosaveShow(PlString("preReloadProfile"), true);
        PXProfiles::instance().updateConsoleProfiles(true);
        resetDefaultProfiles();
        patchOperations().reloadFixtureProfile(request);
    });
}

// A reconfiguration that changed profiles or types: the relaunch finishes
// it; should the operator stay, the server and its backups are rebuilt here
// from their entries.
void PxOController::RebuildAfterReconfiguration(const std::string& name) {
    const PlString saved = autosaveShow(PlString(""), false);
    const PlString text("Helmar's configuration of Server was changed.");
    relaunch(saved.length()
                 ? PlString::stringWithFormat("%@\nA copy of the show file was auto-saved:\n%@", text, saved)
                 : text,
             PlString("Finish reconfiguring Helmar (Relaunch)"));
    PxPatchOperations& ops = patchOperations();
    PxServerConnections& links = patch_->connections;
    PxPatchFixture* fixture = name.empty() ? nullptr : ops.fixtureWithName(name);
    if (fixture && fixture->numChildren() > 0 && fixtureList.containsKey(PlString(name))) {
        std::map<std::string, PlDictionary> entries;
        std::vector<std::string> roots = {name};
        for (const std::string& b : fixture->backupServerNames()) roots.push_back(b);
        for (const std::string& root : roots) {
            PxPatchFixture* f = ops.fixtureWithName(root);
            const PlDictionary entry = fixtureList.dictionaryForKey(PlString(root));
            if (!entry.isNil()) entries[root] = entry;
            if (f)
                for (int i = 0; i < f->numChildren(); ++i)
                    if (PxConnectedFixture* child = f->child(i)) {
                        const PlDictionary e = fixtureList.dictionaryForKey(PlString(child->fixtureName()));
                        if (!e.isNil()) entries[child->fixtureName()] = e;
                    }
            ops.deleteFixture(root, true);
        }
        links.updateFixtureConnections();
        const PlDictionary profiles = PXProfiles::instance().showVProfiles();
        for (const auto& [entryName, entry] : entries) {
            fixtureList.setObject(entry, PlString(entryName));
            ops.addFixtureWithName(PlString(entryName), profiles);
        }
        fixture = ops.fixtureWithName(name);
    }
    recordNSChangeDoneAndDiscardUndoBuffer();
    links.updateFixtureConnections();
    setCurrentSequenceAndScenes(currentShowSeqName());
    gRelaunchRequiredForPatchChg.store(false);
    if (fixture) fixture->showConfigurationDialog();
}
