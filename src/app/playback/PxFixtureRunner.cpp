#include "app/playback/PxFixtureRunner.h"

#include "app/PxOController.h"
#include "app/playback/PxUndoManager.h"
#include "fixtures/CueValueController.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlLog.h"

#include <algorithm>

void PxFixtureRunner::executeCueAtPlayhead(TCVal time, int pbmode) {
    cell_->executeCueAtPlayhead(time, pbmode);
}

void PxFixtureRunner::prepareForApplyEdits(bool flag, DScene* scene, bool sceneMode) {
    std::optional<std::uint64_t> sceneUID;
    if (scene) {
        DScenesViewControllerService* scenes = services_ ? services_->sceneEditor : nullptr;
        sceneUID = scenes ? static_cast<std::uint64_t>(scenes->sceneUniqueID(scene)) : 0;
    }
    cell_->prepareForApplyEdits(flag, sceneUID, sceneMode);
}

void PxFixtureRunner::reserveBackups() {
    const std::size_t names = cell_->backupServerNames.isNil() ? 0 : cell_->backupServerNames.count();
    backups_.reserve(names);
    namesBackups_ = names > 0;
}

std::span<FixtureCellService* const> PxFixtureRunner::backupServerCells() {
    // The caller holds the play-thread lock (the fixture's own list is
    // refilled under it too), so the main thread cannot change the fixtures
    // or their backups while the list is made and used.
    backups_.clear();
    if (!runners_ || cell_->backupServerNames.isNil()) return backups_;
    for (FixtureCell* backup : cell_->backupServerCells()) {
        for (const std::unique_ptr<PxFixtureRunner>& r : *runners_) {
            if (r->cell() != backup) continue;
            // Room was made for every name; a backup found beyond it waits
            // for the next rebuild rather than allocating here.
            if (backups_.size() < backups_.capacity()) backups_.push_back(r.get());
            break;
        }
    }
    return backups_;
}

void PxFixtureRunner::copyArtnetFromPrimary(FixtureCellService& primary) {
    cell_->copyArtnetFromPrimary(static_cast<PxFixtureRunner&>(primary).cell());
}

FixtureFrameLinks PxFixtureRunner::frameLinks() {
    FixtureCell* root = cell_;
    // A backup's cue values answer from its primary, and its frame is the
    // primary's copy: it belongs with the primary's tree.
    if (root->isBackup())
        if (FixtureCell* primary = root->primaryServerCell()) root = primary;
    for (FixtureCell* up = root->parentCell(); up && up != cell_; up = up->parentCell()) root = up;
    // The grand master every server's global master reads is a show
    // controller's parameter.
    // A backup copies its primary's frame and steps no engine of its own.
    const std::size_t controllers = cell_->isBackup() ? 0 : cell_->controlList().size();
    return {root, cell_->netLocation(), cell_->pxFixId() == kPxFixIdShowController,
            cell_->pxFixId() == kPxFixIdSerialDevice,
            static_cast<std::uint32_t>(std::min<std::size_t>(controllers, 1u << 20) + 1)};
}

void PxFixtureRunner::forceDmxOutput() {
    cell_->forceDmxOutput();
}

FixtureCell* PxFixtureHost::fixtureWithName(const platform::PlString& name) {
    const auto& cells = controller_.fixtureCells();
    const std::size_t hint = lastFound_.load(std::memory_order_relaxed);
    if (hint < cells.size() && cells[hint]->fixtureName().isEqualToString(name)) return cells[hint].get();
    // From the newest: a fixture being built asks for its server, added
    // just before its children.
    for (std::size_t i = cells.size(); i-- > 0;) {
        if (!cells[i]->fixtureName().isEqualToString(name)) continue;
        lastFound_.store(i, std::memory_order_relaxed);
        return cells[i].get();
    }
    return nullptr;
}

bool PxFixtureHost::isInSceneMode() {
    return controller_.isInSceneMode.load();
}

TCVal PxFixtureHost::editAtPlaythreadTime() {
    return controller_.editAtPlaythreadTime();
}

platform::PlObject PxFixtureHost::pexaObjectForAddress(uint32_t address, bool local) {
    PxServerStatusService* status = controller_.services().serverStatus;
    return status ? status->pexaObjectForAddress(address, local) : platform::PlObject();
}

void PxFixtureHost::removeAllUndoActionsWithTarget(FixtureCell* fixture) {
    if (PxUndoManager* um = controller_.undoManager()) um->removeAllActions(fixture);
}

void PxFixtureHost::showStatusText(const platform::PlString& text, FixtureStatusColor color) {
    // The fixtures' and the browser's notes reach the status line.
    const FixtureStatusColor plain{};
    if (color.red == plain.red && color.green == plain.green && color.blue == plain.blue)
        controller_.showStatusText(text);
    else
        controller_.showColouredStatusText(text, color.red, color.green, color.blue);
}

void PxFixtureHost::showAlert(const platform::PlString& title, const platform::PlString& text,
                              const platform::PlString& button) {
    platform::PlAlertRequest alert;
    alert.title = title.str();
    alert.text = text.str();
    alert.buttons = {button.str()};
    platform::PlAlertService::shared().runModal(alert);
}

bool PxFixtureHost::confirmAlert(const platform::PlString& title, const platform::PlString& text,
                                 const platform::PlString& confirm, const platform::PlString& cancel) {
    platform::PlAlertRequest alert;
    alert.title = title.str();
    alert.text = text.str();
    alert.buttons = {confirm.str(), cancel.str()};
    alert.escapeButton = 1;
    return platform::PlAlertService::shared().runModal(alert).button == 0;
}

float PxFixtureHost::grandMasterLevel() {
    return controller_.grandMasterLevel();
}

void PxFixtureHost::recordNSChangeDoneAndDiscardUndoBuffer() {
    controller_.recordNSChangeDoneAndDiscardUndoBuffer();
}

void PxFixtureHost::prepareForApplyEdits() {
    controller_.prepareForApplyEdits();
}

void PxFixtureHost::applyEdits(FixtureCell*) {
    controller_.applyEdits(platform::PlObject());
}

void PxFixtureHost::updateGroupsWithOldNames(const platform::PlArray& oldNames, const platform::PlArray& newNames) {
    if (PxPaletteShowDataService* palettes = controller_.services().palettes)
        palettes->updateGroupsWithOldNames(oldNames, newNames);
}
