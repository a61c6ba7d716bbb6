#pragma once

// Fixture edits recorded on the document's undo manager. A fixture's step is
// replayed by calling the fixture back with the record it registered; the
// manager is looked up on every call, since the document (and with it the
// manager) changes when a show is opened or closed.

#include "app/playback/PxUndoManager.h"
#include "fixtures/FixtureEditServices.h"

#include <functional>
#include <string>

class PxOController;

class PxFixtureUndo : public FixtureUndoInterface {
public:
    using ManagerLookup = std::function<PxUndoManager*()>;
    explicit PxFixtureUndo(ManagerLookup manager) : manager_(std::move(manager)) {}

    bool isUndoing() override;
    bool isRedoing() override;
    platform::PlString undoActionName() override;
    void setActionName(const platform::PlString& name) override;
    platform::PlString customUndoActionName() override;
    void registerUndo(FixtureCell* target, bool presetStep, const platform::PlDictionary& record) override;
    void beginUndoGrouping() override;
    void endUndoGrouping() override;

private:
    PxUndoManager* manager() const { return manager_ ? manager_() : nullptr; }
    ManagerLookup manager_;
    // A name set while no group was open, for the group the next
    // registration opens.
    std::string pendingName_;
};

// Main thread. Makes fixture edits record on the controller's document (the
// other edit services are left as they are). The uninstall does nothing
// unless that controller's install is the one in place.
void InstallDocumentFixtureUndo(PxOController* controller);
void UninstallDocumentFixtureUndo(PxOController* controller);
