#pragma once

// The palette store's host in the running program: the main controller's
// fixtures, undo manager, edit lock and show data, the alert service and the
// OSC manager's main-thread hand-over. install() puts the store into the
// controller (show loading), the OSC manager (/wy/palette, /wy/preset,
// /wy/group) and the fixtures (presets stored by edits).

#include "editors/palettes/DPresetUtilization.h"
#include "editors/palettes/PxPaletteHost.h"
#include "fixtures/FixtureEditServices.h"

#include <functional>
#include <vector>

class DScenesViewController;
class PxOController;

class PxPaletteProgramHost final : public PxPaletteHost,
                                   public FixturePaletteInterface,
                                   public DPresetUtilizationHost {
public:
    explicit PxPaletteProgramHost(PxOController& controller) : controller_(controller) {}
    ~PxPaletteProgramHost() override;
    PxPaletteProgramHost(const PxPaletteProgramHost&) = delete;
    PxPaletteProgramHost& operator=(const PxPaletteProgramHost&) = delete;

    // Main thread, at start-up; the destructor takes everything back.
    void install();
    // The server browser's selection and its selection of a group's
    // fixtures; without them the fixture services' browser is asked.
    struct Browser {
        std::function<std::vector<FixtureCell*>()> selected;
        std::function<void(const std::vector<FixtureCell*>& fixtures, int paletteID)> selectGroup;
    };
    void installBrowser(Browser browser) { browser_ = std::move(browser); }
    // The selection, backups replaced by their primary server.
    std::vector<FixtureCell*> selectedFixtureCells();
    // The scene editor the deletion guard selects scenes in, and whose
    // preset-keeping apply asks the utilisation; start-up, after install().
    void installSceneEditor(DScenesViewController* editor);
    bool utilizationInstalled() const;
    bool sceneEditorInstalled() const;
    bool storeInstalled() const;
    bool oscInstalled() const;
    bool fixturesInstalled() const;
    bool controllerInstalled() const;

    // PxPaletteHost
    std::vector<PxPaletteFixtureRef> selectedFixtures() override;
    std::vector<PxPaletteFixtureRef> presetFixtures() override;
    PxPaletteFixtureRef fixtureWithName(const platform::PlString& name) override;
    void selectGroup(const std::vector<PxPaletteFixtureRef>& fixtures, int paletteID, bool pileOn) override;
    platform::UndoManager* undoManager() override;
    void applyEdits(const platform::PlString& undoName, const std::function<void()>& block) override;
    void markDocumentEdited() override;
    void setPalettesShowData(const platform::PlDictionary& store) override;
    platform::PlDictionary defaultLibrary() override;
    std::set<int> scenesUsingPreset(uint16_t preset) override;
    bool warnIfPresetUsed(uint16_t preset, const std::vector<PxPaletteFixtureRef>* fixtures) override;
    int runAlert(const platform::PlString& title, const platform::PlString& text,
                 const std::vector<platform::PlString>& buttons) override;
    void performOnMainThread(std::function<void()> work) override;
    void oscWaitIncrement() override;
    void oscWaitDecrement() override;

    // DPresetUtilizationHost
    std::vector<PxPresetUtilFixtureRef> utilizationFixtures() override;
    std::vector<PxPresetUtilFixtureRef> utilizationSelection() override;
    uint16_t shownTilePxFixId() override;
    platform::PlString nameOfScene(const platform::PlString& key) override;
    int64_t rowOfScene(const platform::PlString& key) override;
    std::set<uint32_t> selectedSceneIDs() override;
    void selectSceneWithKey(const platform::PlString& key, bool recall) override;
    void setSceneSelectedRows(const std::set<int64_t>& rows, bool warn) override;
    bool isInPresetEditingMode() override;
    void enterPresetEditingMode() override;
    void unlockPlaythreadApplyEdits() override;
    int runUtilizationAlert(const platform::PlString& title, const platform::PlString& text,
                            const std::vector<platform::PlString>& buttons) override;

    // FixturePaletteInterface
    void storePaletteItem(int itemID, int paletteClass) override;
    void presetUtilizationSetDirty() override;

private:
    PxOController& controller_;
    DScenesViewController* scenes_ = nullptr;
    bool installed_ = false;
    Browser browser_;
};
