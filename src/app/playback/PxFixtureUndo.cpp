#include "app/playback/PxFixtureUndo.h"

#include "app/PxOController.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/PxCueType.h"

#include <memory>
#include <string>

bool PxFixtureUndo::isUndoing() {
    PxUndoManager* um = manager();
    return um && um->isUndoing();
}

bool PxFixtureUndo::isRedoing() {
    PxUndoManager* um = manager();
    return um && um->isRedoing();
}

// The fixtures ask for and set the name of the operation in progress. Our
// manager opens the operation's group only with its first registration, and
// until then answers (and would rename) the previous operation's group; so
// the name asked for is the open group's own, and with no group open a name
// waits here for the registration.
platform::PlString PxFixtureUndo::undoActionName() {
    PxUndoManager* um = manager();
    if (!um) return platform::PlString("");
    if (um->groupingLevel() == 0) return platform::PlString(pendingName_);
    return platform::PlString(um->openGroupActionName());
}

void PxFixtureUndo::setActionName(const platform::PlString& name) {
    PxUndoManager* um = manager();
    if (!um) return;
    const std::string text = name.isNil() ? std::string() : name.str();
    if (um->groupingLevel() == 0)
        pendingName_ = text;
    else
        um->setActionName(text);
}

platform::PlString PxFixtureUndo::customUndoActionName() {
    return PxUndoManager::customUndoActionName();
}

void PxFixtureUndo::registerUndo(FixtureCell* target, bool presetStep, const platform::PlDictionary& record) {
    PxUndoManager* um = manager();
    if (!um || !target || record.isNil()) return;
    // The step holds the fixture: a fixture removed from the show while its
    // steps are still on the stacks is replayed harmlessly instead of through
    // a freed object.
    platform::PlRef<FixtureCell> fixture(target);
    const platform::PlDictionary kept = record;
    // Coalescing drops a later step of the same target and selector in one
    // group, trusting the first to restore the state before the group. That
    // holds for one cue, scene or preset, not for two: the place's key is part
    // of the selector so that edits of different places in one group are all
    // undone.
    std::string selector = presetStep ? "undoFixtureCellPreset:" : "undoFixtureCell:";
    const platform::PlObject typeObject = record.objectForKey("cueType");
    if (const platform::PlRef<PxCueType> type = typeObject.as<PxCueType>()) {
        const platform::PlString key = type->key();
        if (key.length() > 0) selector += key.str();
    }
    um->registerUndo(target, selector, [fixture, kept, presetStep] {
        if (presetStep)
            fixture->undoFixtureCellPreset(kept);
        else
            fixture->undoFixtureCell(kept);
    });
    if (!pendingName_.empty() && um->groupingLevel() > 0) {
        um->setActionName(pendingName_);
        pendingName_.clear();
    }
}

void PxFixtureUndo::beginUndoGrouping() {
    PxUndoManager* um = manager();
    if (!um) return;
    const bool outermost = um->groupingLevel() == 0;
    um->beginUndoGrouping();
    if (outermost && !pendingName_.empty()) um->setActionName(pendingName_);
    pendingName_.clear();
}

void PxFixtureUndo::endUndoGrouping() {
    if (PxUndoManager* um = manager()) um->endUndoGrouping();
}

namespace {
std::unique_ptr<PxFixtureUndo>& InstalledAdapter() {
    static std::unique_ptr<PxFixtureUndo> adapter;
    return adapter;
}
PxOController* sAdapterOwner = nullptr;
} // namespace

void InstallDocumentFixtureUndo(PxOController* controller) {
    UninstallDocumentFixtureUndo(sAdapterOwner);
    if (!controller) return;
    sAdapterOwner = controller;
    InstalledAdapter() = std::make_unique<PxFixtureUndo>([controller] { return controller->undoManager(); });
    FixtureEditServices services = InstalledFixtureEditServices();
    services.undo = InstalledAdapter().get();
    InstallFixtureEditServices(services);
}

void UninstallDocumentFixtureUndo(PxOController* controller) {
    std::unique_ptr<PxFixtureUndo>& adapter = InstalledAdapter();
    if (!adapter || controller != sAdapterOwner) return;
    if (InstalledFixtureEditServices().undo == adapter.get()) {
        FixtureEditServices services = InstalledFixtureEditServices();
        services.undo = nullptr;
        InstallFixtureEditServices(services);
    }
    adapter.reset();
    sAdapterOwner = nullptr;
}
