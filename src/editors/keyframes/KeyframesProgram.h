#pragma once
// The keyframe rows in the running program: what the fixtures and the main
// controller reach of them (the rows' callbacks after a store or delete,
// the flat row lookup, the applied-edits flag), the factory of a fixture's
// block, and the keyframe lookups of the ruler's cursor.

#include "app/PxOServices.h"
#include "editors/keyframes/CueInspector.h"
#include "fixtures/FixtureEditServices.h"
#include "fixtures/FixtureServices.h"

#include <QPointF>

#include <memory>

#include <utility>

class CueValueGroup;
class PxOController;
class RulerView;

class CueInspectorWindow;

class KeyframesProgram final : public FixtureTimelineRowsInterface,
                               public FixtureTimelineService,
                               public CueInspectorService {
public:
    explicit KeyframesProgram(PxOController& controller);
    ~KeyframesProgram() override;
    void install();
    bool rowsInstalled() const;
    bool controllerInstalled() const;

    // FixtureTimelineRowsInterface
    void cleanupSelectedCues(FixtureCell* fixture, const platform::PlString& tcKey) override;
    void setApplyEditsDataChanged() override;
    DParamInfo* getFlatParamAtIndex(FixtureCell* fixture, int index) override;
    // FixtureTimelineService
    void resetApplyEditsDataChanged() override;
    // CueInspectorService: the inspector, with its window on a window system.
    void handleNotification(const platform::PlDictionary& request) override;
    CueInspectorWindow* inspectorWindow() const { return window_.get(); }

    CueInspector& inspector() { return inspector_; }
    // The browser's selection changed: the fixture it now shows has its
    // keyframe rows opened on the timeline, once each time it becomes the
    // shown one.
    void selectionChanged(FixtureCell* shown);
    bool inspectorInstalled() const;

private:
    PxOController& controller_;
    CueInspector inspector_;
    std::unique_ptr<CueInspectorWindow> window_;
    bool installed_ = false;
    // The block last opened for its fixture being the one the browser
    // shows; only compared, never reached through.
    const void* openedForSelection_ = nullptr;
};

// What the blocks reach of the running program: the controller's playhead,
// go-to and console notifications, the main window's timeline container and
// the server browser's selection (install() does it).
void InstallFixtureTimelineEnvironment(PxOController& controller);

// What a preset's inspector shows: the preset data the fixture shown in the
// server browser holds, and that fixture's name (nil data and name: no
// fixture or no such preset).
platform::PlData ShownFixturePresetData(FixtureCell* shown, int presetID, platform::PlString* name);

// A fixture's keyframe block, as the views make it for the fixture.
platform::PlRef<FixtureTimelineInterface> MakeFixtureTimeline(FixtureCell* fixture, CueValueGroup* paramInfo);

// The keyframe nearest a time on any fixture's rows (invalid: none).
TCVal KeyframeNearestCue(TCVal time);
