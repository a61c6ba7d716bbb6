#pragma once

// What the palette store asks of the rest of the program: the fixtures (the
// selection of the server browser, the fixtures presets apply to, a fixture
// by name), the document's undo manager and edit lock, the show data, the
// operator's alerts and the hand-over to the main thread. The program's
// start-up installs the real host (PxPaletteProgramHost); tests install
// fakes.

#include "fixtures/DFuncFilter.h"
#include "platform/foundation/Foundation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform {
class UndoManager;
}

// One fixture as the store recalls, deletes and copies its presets and
// palette items (FixtureCell).
class PxPaletteFixture {
public:
    virtual ~PxPaletteFixture() = default;
    // The same for every wrapper of one fixture (the preset utilisation
    // tells fixtures apart by it).
    virtual const void* identity() const { return this; }
    virtual platform::PlString fixtureName() = 0;
    virtual uint16_t pxFixId() = 0;
    // A server with masters and layers.
    virtual bool isParent() = 0;
    virtual bool hasPreset(uint16_t preset) = 0;
    virtual void recallPreset(int preset, int pbmode, const DFuncFilter* filter) = 0;
    virtual void recallPaletteItem(const platform::PlDictionary& item, const platform::PlString& cueValName,
                                   int pbmode) = 0;
    virtual void deletePreset(const platform::PlString& presetKey) = 0;
    virtual void copyPreset(int from, int to, bool merge) = 0;
};
using PxPaletteFixtureRef = std::shared_ptr<PxPaletteFixture>;

class PxPaletteHost {
public:
    virtual ~PxPaletteHost() = default;

    // The server browser's selected fixtures, backups replaced by their
    // primary server; empty when nothing is selected.
    virtual std::vector<PxPaletteFixtureRef> selectedFixtures() = 0;
    // The fixtures presets apply to, in the browser's order: each child of a
    // server that has children, else the server itself; no backups.
    virtual std::vector<PxPaletteFixtureRef> presetFixtures() = 0;
    virtual PxPaletteFixtureRef fixtureWithName(const platform::PlString& name) = 0;
    // Hands a group's fixtures to the server browser as its selection.
    virtual void selectGroup(const std::vector<PxPaletteFixtureRef>& fixtures, int paletteID, bool pileOn) = 0;

    // The undo manager of the key window's document; null when there is none.
    virtual platform::UndoManager* undoManager() = 0;
    // Runs the block inside the edit lock as one undo step with that name.
    virtual void applyEdits(const platform::PlString& undoName, const std::function<void()>& block) = 0;
    virtual void markDocumentEdited() = 0;
    // Puts the store into the show data under "Palettes" (not into the user
    // defaults).
    virtual void setPalettesShowData(const platform::PlDictionary& store) = 0;
    // The default library resource "PaletteLibrary", mutable; nil when the
    // resource cannot be read.
    virtual platform::PlDictionary defaultLibrary() = 0;

    // The unique ids of the scenes that refer to the preset (the preset
    // utilisation), and its deletion warning: true when a deletion must not
    // go on. Fixtures: nil means all of them.
    virtual std::set<int> scenesUsingPreset(uint16_t preset) = 0;
    virtual bool warnIfPresetUsed(uint16_t preset, const std::vector<PxPaletteFixtureRef>* fixtures) = 0;

    // A modal alert; answers the index of the button chosen.
    virtual int runAlert(const platform::PlString& title, const platform::PlString& text,
                         const std::vector<platform::PlString>& buttons) = 0;

    // From the play thread: work for the main thread, without waiting; the
    // OSC manager's count of pending main-thread work is raised before and
    // lowered after.
    virtual void performOnMainThread(std::function<void()> work) = 0;
    virtual void oscWaitIncrement() = 0;
    virtual void oscWaitDecrement() = 0;
};
