// The palette store's host over the main controller.

#include "editors/palettes/PxPaletteProgramHost.h"

#include "app/PxOController.h"
#include "app/document/PxDocument.h"
#include "app/playback/PxUndoManager.h"
#include "control/osc/OscPlaythreadMgr.h"
#include "editors/palettes/PxPaletteShowData.h"
#include "fixtures/DUtilizationMap.h"
#include "fixtures/FixtureCell.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/runloop/MainThread.h"
#include "scenes/DScenesViewController.h"

using platform::PlDictionary;
using platform::PlRef;
using platform::PlString;

namespace {

// One adapter object per call around a FixtureCell, serving both the palette store's interface and
// the preset utilisation's. Every fixture this host hands out is built by Wrap as this class, and
// the host relies on that: it casts either interface down to CellFixture without a runtime check,
// to reach the cell or to cross to the other interface. A second implementation handed out by this
// host would break those casts.
class CellFixture final : public PxPaletteFixture, public PxPresetUtilFixture {
public:
    explicit CellFixture(FixtureCell* cell) : cell_(cell) {}
    FixtureCell* cell() const { return cell_.get(); }
    // Wrappers are made anew on each call, so their own addresses differ for the same fixture. The
    // cell's address stays the same, which makes two wrappers of one cell compare equal.
    const void* identity() const override { return cell_.get(); }
    DChannelSpec channelSpec() override { return cell_->channelSpec(); }
    bool updatePresetUtilization(DUtilizationMap* map, DPresetUtilSpecific* specific) override {
        return cell_->updatePresetUtilization(map, specific);
    }
    DFuncFilter filterForPreset(uint16_t preset) override { return cell_->filterForPreset(preset); }
    PlString nameForControl(int ident) override { return cell_->nameForControl(ident); }
    void autoUnlinkFromPreset(int preset, const platform::PlArray& sceneKeys) override {
        cell_->autoUnlinkFromPreset(preset, sceneKeys);
    }
    // Unlinks with the cell's own default filter; the filter is not the caller's choice here.
    void unlinkLiveFromPreset(int preset) override { cell_->unlinkFromPreset(preset, cell_->defaultFF(), nullptr); }
    bool canUpdateWithPresets(const DFuncFilter& filter) override { return cell_->canUpdateWithPresets(filter); }
    PlString fixtureName() override { return cell_->fixtureName(); }
    uint16_t pxFixId() override { return cell_->pxFixId(); }
    bool isParent() override { return cell_->isParent(); }
    bool hasPreset(uint16_t preset) override { return cell_->hasPreset(preset); }
    void recallPreset(int preset, int pbmode, const DFuncFilter* filter) override {
        cell_->recallPreset(preset, pbmode, filter);
    }
    void recallPaletteItem(const PlDictionary& item, const PlString& cueValName, int pbmode) override {
        cell_->recallPaletteItem(item, cueValName, pbmode);
    }
    void deletePreset(const PlString& presetKey) override { cell_->deletePreset(presetKey); }
    void copyPreset(int from, int to, bool merge) override { cell_->copyPreset(from, to, merge); }

private:
    PlRef<FixtureCell> cell_;
};

// A null cell gives a null pointer, not a wrapper around nothing, so the methods of a wrapper can
// use the cell unchecked. Code that fills lists tests the cell before it calls this.
std::shared_ptr<CellFixture> Wrap(FixtureCell* cell) {
    return cell ? std::make_shared<CellFixture>(cell) : nullptr;
}

// Turns fixtures into the keys the preset utilisation compares. Null entries are left out, so the
// result can be shorter than the input and positions need not match.
std::vector<const void*> Identities(const std::vector<PxPaletteFixtureRef>& fixtures) {
    std::vector<const void*> ids;
    for (const PxPaletteFixtureRef& f : fixtures)
        if (f) ids.push_back(f->identity());
    return ids;
}

} // namespace

// Undoes install() registration by registration. Each place is cleared only if it still points at
// this host or at the store, so a host or service that was installed later stays in place.
PxPaletteProgramHost::~PxPaletteProgramHost() {
    // A host that was never installed has registered nothing in the shared services and must leave
    // them alone.
    if (!installed_) return;
    if (DPresetUtilization::host() == this) DPresetUtilization::installHost(nullptr);
    if (scenes_) scenes_->setCanUpdateWithPresetsCheck(nullptr);
    PxPaletteShowData& store = PxPaletteShowData::instance();
    if (store.host() == this) store.installHost(nullptr);
    // The services are one struct with other users' entries in it. It is read, only the palettes
    // entry is changed, and the whole is installed again; installing a fresh struct would drop the
    // other entries.
    OscPlaythreadMgrServices osc = OscPlaythreadMgr::instance().services();
    if (osc.palettes == &store) {
        osc.palettes = nullptr;
        OscPlaythreadMgr::instance().installServices(osc);
    }
    FixtureEditServices edit = InstalledFixtureEditServices();
    if (edit.palette == this) {
        edit.palette = nullptr;
        InstallFixtureEditServices(edit);
    }
    PxOServices services = controller_.services();
    if (services.palettes == &store) {
        services.palettes = nullptr;
        controller_.installServices(services);
    }
}

// Registers the host with the store before the store is handed to the OSC manager and the
// controller, so neither can reach a store that has no host yet. Three of the registries hold raw
// pointers to this object, which therefore has to stay at its address until the destructor takes
// them back.
void PxPaletteProgramHost::install() {
    installed_ = true;
    PxPaletteShowData& store = PxPaletteShowData::instance();
    store.installHost(this);
    OscPlaythreadMgrServices osc = OscPlaythreadMgr::instance().services();
    osc.palettes = &store;
    OscPlaythreadMgr::instance().installServices(osc);
    FixtureEditServices edit = InstalledFixtureEditServices();
    edit.palette = this;
    InstallFixtureEditServices(edit);
    PxOServices services = controller_.services();
    services.palettes = &store;
    controller_.installServices(services);
    DPresetUtilization::installHost(this);
}

// Null detaches the current editor. The editor is held as a raw pointer that the destructor also
// uses, so it must outlive this host or be replaced here before it goes away.
void PxPaletteProgramHost::installSceneEditor(DScenesViewController* editor) {
    // The old editor loses its check before the pointer is overwritten; afterwards there would be
    // no way to reach it. The new check captures nothing, so it does not depend on this object.
    if (scenes_) scenes_->setCanUpdateWithPresetsCheck(nullptr);
    scenes_ = editor;
    if (scenes_)
        scenes_->setCanUpdateWithPresetsCheck(
            [](const std::set<DSceneID>& ids) { return DPresetUtilization::canUpdateWithPresets(ids); });
}

// These queries read the live registries instead of installed_, so they turn false once something
// else has taken the place.
bool PxPaletteProgramHost::utilizationInstalled() const {
    return DPresetUtilization::host() == this;
}

bool PxPaletteProgramHost::sceneEditorInstalled() const {
    return scenes_ != nullptr;
}

bool PxPaletteProgramHost::storeInstalled() const {
    return PxPaletteShowData::instance().host() == this;
}
bool PxPaletteProgramHost::oscInstalled() const {
    return OscPlaythreadMgr::instance().services().palettes == &PxPaletteShowData::instance();
}
bool PxPaletteProgramHost::fixturesInstalled() const {
    return InstalledFixtureEditServices().palette == this;
}
bool PxPaletteProgramHost::controllerInstalled() const {
    return controller_.services().palettes == &PxPaletteShowData::instance();
}

// ---- Fixtures ------------------------------------------------------------------

std::vector<FixtureCell*> PxPaletteProgramHost::selectedFixtureCells() {
    std::vector<FixtureCell*> cells;
    // An installed selection function wins even when it returns an empty list; the fixture
    // services' browser is asked only when no function is set. With neither, the selection is
    // empty.
    if (browser_.selected) {
        cells = browser_.selected();
    } else if (FixtureBrowserInterface* browser = InstalledFixtureEditServices().browser) {
        cells = browser->selectedFixtureCells(false);
    }
    std::vector<FixtureCell*> out;
    for (FixtureCell* cell : cells) {
        if (!cell) continue;
        // A backup stands for its primary server.
        if (cell->isBackup()) cell = cell->primaryServerCell();
        // The cell may have become null just above, when a backup has no primary server; it is
        // then dropped. Order is kept and repeats are not merged: a primary selected together with
        // its backup comes out twice.
        if (cell) out.push_back(cell);
    }
    return out;
}

std::vector<PxPaletteFixtureRef> PxPaletteProgramHost::selectedFixtures() {
    std::vector<PxPaletteFixtureRef> out;
    for (FixtureCell* cell : selectedFixtureCells()) out.push_back(Wrap(cell));
    return out;
}

std::vector<PxPaletteFixtureRef> PxPaletteProgramHost::presetFixtures() {
    std::vector<PxPaletteFixtureRef> out;
    // The cast goes down to the concrete class and then up to the store's interface. It holds
    // because utilizationFixtures() fills its list through Wrap only.
    for (const PxPresetUtilFixtureRef& f : utilizationFixtures())
        out.push_back(std::static_pointer_cast<CellFixture>(f));
    return out;
}

// Lists the fixtures presets apply to. A server with three children gives three entries and none
// for itself; a server without children gives one.
std::vector<PxPresetUtilFixtureRef> PxPaletteProgramHost::utilizationFixtures() {
    std::vector<PxPresetUtilFixtureRef> out;
    for (const PlRef<FixtureCell>& cell : controller_.fixtureCells()) {
        // Children are skipped at this level because they are added through their parent below;
        // without the test a child in the controller's list could appear twice.
        if (!cell || cell->isChild() || cell->isBackup()) continue;
        if (cell->isParent() && cell->numChildren() > 0) {
            for (int i = 0; i < cell->numChildren(); ++i)
                if (FixtureCell* c = cell->child(i)) out.push_back(Wrap(c));
        } else {
            out.push_back(Wrap(cell.get()));
        }
    }
    return out;
}

// Built on selectedFixtures(), so the utilisation sees the same selection as the store, with
// backups already replaced.
std::vector<PxPresetUtilFixtureRef> PxPaletteProgramHost::utilizationSelection() {
    std::vector<PxPresetUtilFixtureRef> out;
    for (const PxPaletteFixtureRef& f : selectedFixtures()) out.push_back(std::static_pointer_cast<CellFixture>(f));
    return out;
}

uint16_t PxPaletteProgramHost::shownTilePxFixId() {
    // The server browser's layer strip is not part of this program yet: no
    // tile is shown.
    return 0;
}

// The first match in the controller's order wins, a server being tested before its own children.
// Unlike presetFixtures(), this also finds backups and servers that have children. Null when no
// name matches.
PxPaletteFixtureRef PxPaletteProgramHost::fixtureWithName(const PlString& name) {
    for (const PlRef<FixtureCell>& cell : controller_.fixtureCells()) {
        if (!cell) continue;
        if (cell->fixtureName().isEqualToString(name)) return Wrap(cell.get());
        for (int i = 0; i < cell->numChildren(); ++i) {
            FixtureCell* c = cell->child(i);
            if (c && c->fixtureName().isEqualToString(name)) return Wrap(c);
        }
    }
    return nullptr;
}

void PxPaletteProgramHost::selectGroup(const std::vector<PxPaletteFixtureRef>& fixtures, int paletteID, bool) {
    // Without an installed function the call ends here and no other browser is asked.
    if (!browser_.selectGroup) return;
    std::vector<FixtureCell*> cells;
    // Null entries are skipped. The others must be wrappers from this host, since the cast to
    // CellFixture is unchecked.
    for (const PxPaletteFixtureRef& f : fixtures)
        if (f) cells.push_back(static_cast<CellFixture&>(*f).cell());
    browser_.selectGroup(cells, paletteID);
}

// ---- Undo, edits and show data -------------------------------------------------------

platform::UndoManager* PxPaletteProgramHost::undoManager() {
    return controller_.undoManager();
}

void PxPaletteProgramHost::applyEdits(const PlString& undoName, const std::function<void()>& block) {
    PxUndoManager::applyEdits(undoName, block);
    // The store's own undo steps belong to the event's group, which is still
    // open: it takes the edit's name.
    platform::UndoManager* undo = controller_.undoManager();
    // The name is set after the block has run, when its steps are registered. At grouping level 0
    // no group is open, so there is nothing to name.
    if (undo && undo->groupingLevel() > 0) undo->setActionName(undoName.str());
}

void PxPaletteProgramHost::markDocumentEdited() {
    if (controller_.toDocument) controller_.toDocument->updateChangeCount(NSChangeDone);
}

void PxPaletteProgramHost::setPalettesShowData(const PlDictionary& store) {
    controller_.setShowDataDict(store, "Palettes", false);
}

PlDictionary PxPaletteProgramHost::defaultLibrary() {
    const PlString path = platform::PlBundle::mainBundle().pathForResource("PaletteLibrary", "plist");
    // Only a missing resource is caught here; reading the file is left to the dictionary's loader.
    return path.isNil() ? PlDictionary() : PlDictionary::mutableDictionaryWithContentsOfFile(path);
}

std::set<int> PxPaletteProgramHost::scenesUsingPreset(uint16_t preset) {
    std::set<int> scenes;
    // The utilisation's ids are unsigned and the store's are int; the cast keeps different ids
    // different.
    for (uint32_t id : DPresetUtilization::usedScenes(preset, nullptr, nullptr, nullptr))
        scenes.insert(static_cast<int>(id));
    return scenes;
}

bool PxPaletteProgramHost::warnIfPresetUsed(uint16_t preset, const std::vector<PxPaletteFixtureRef>* fixtures) {
    // Null is passed on as null and means all fixtures. An empty list is a different request: it
    // arrives as a pointer to an empty id list.
    if (!fixtures) return DPresetUtilization::warnIfUsed(preset, nullptr, nullptr);
    // The ids live in this frame, so the pointer passed below is good only for the length of the
    // call.
    const std::vector<const void*> ids = Identities(*fixtures);
    return DPresetUtilization::warnIfUsed(preset, &ids, nullptr);
}

// ---- The scene editor and the edit lock for the preset utilisation ----------------

PlString PxPaletteProgramHost::nameOfScene(const PlString& key) {
    return scenes_ ? scenes_->nameOfScene(key) : PlString("");
}

int64_t PxPaletteProgramHost::rowOfScene(const PlString& key) {
    // Without an editor the answer is -1, which cannot be mistaken for the first row, 0.
    return scenes_ ? scenes_->rowOfScene(key) : -1;
}

std::set<uint32_t> PxPaletteProgramHost::selectedSceneIDs() {
    if (!scenes_) return {};
    const std::set<DSceneID>& ids = scenes_->sceneSelectedUniqueIDs();
    // Copies the ids into a set of plain integers, so the caller's result does not change when the
    // selection does.
    return {ids.begin(), ids.end()};
}

void PxPaletteProgramHost::selectSceneWithKey(const PlString& key, bool recall) {
    if (scenes_) scenes_->selectSceneWithKey(key, recall);
}

void PxPaletteProgramHost::setSceneSelectedRows(const std::set<int64_t>& rows, bool warn) {
    if (scenes_) scenes_->setSceneSelectedRows(rows, warn);
}

bool PxPaletteProgramHost::isInPresetEditingMode() {
    // The editing fade mode belongs to the hot-key manager, which this
    // program does not have yet: the rows never edit presets from it.
    return false;
}

void PxPaletteProgramHost::enterPresetEditingMode() {
    // See isInPresetEditingMode: there is no mode to switch yet.
}

void PxPaletteProgramHost::unlockPlaythreadApplyEdits() {
    controller_.unlockPlaythreadApplyEdits();
}

int PxPaletteProgramHost::runUtilizationAlert(const PlString& title, const PlString& text,
                                              const std::vector<PlString>& buttons) {
    return runAlert(title, text, buttons);
}

int PxPaletteProgramHost::runAlert(const PlString& title, const PlString& text, const std::vector<PlString>& buttons) {
    platform::PlAlertRequest alert;
    alert.title = title.str();
    // The text is optional: nil becomes an empty string.
    alert.text = text.isNil() ? std::string() : text.str();
    // The labels keep the caller's order, because the answer is an index into it.
    for (const PlString& b : buttons) alert.buttons.push_back(b.str());
    return platform::PlAlertService::shared().runModal(alert).button;
}

// The work may run after this call has returned, so whatever it captures must still be alive then.
void PxPaletteProgramHost::performOnMainThread(std::function<void()> work) {
    platform::PerformOnMainThread(std::move(work));
}

// The count belongs to the OSC manager, not to this host. Each raise needs its own lowering, also
// when the work ends early, or the count stays up.
void PxPaletteProgramHost::oscWaitIncrement() {
    OscPlaythreadMgr::waitOnMainThreadIncrement();
}

void PxPaletteProgramHost::oscWaitDecrement() {
    OscPlaythreadMgr::waitOnMainThreadDecrement();
}

// ---- The fixtures' palette services -----------------------------------------------------

void PxPaletteProgramHost::storePaletteItem(int itemID, int paletteClass) {
    // Passes a default-constructed dictionary: the fixtures supply only the id and the class, no
    // item content.
    PxPaletteShowData::instance().storePaletteItem(PlDictionary(), itemID, paletteClass);
}

void PxPaletteProgramHost::presetUtilizationSetDirty() {
    DPresetUtilization::setDirty();
}
