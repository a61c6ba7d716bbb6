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

#include <utility>

class CueValueGroup;
class PxOController;
class RulerView;

// Until the fixture views are in place, the fixtures get their keyframe
// blocks from here; the parameter windows, the browser's tile update and
// the image resources are not there yet and answer nothing.
class KeyframeFixtureViews final : public FixtureViewsInterface {
public:
    platform::PlRef<FixtureTimelineInterface> makeFixtureTimeline(FixtureCell* fixture, CueValueGroup* paramInfo) override;
    platform::PlRef<FixtureControllerInterface> makeFixtureController() override { return nullptr; }
    void updateSelectedFixture(FixtureCell*) override {}
    platform::PlObject imageWithResourceNamed(const platform::PlString&) override { return nullptr; }
};

class KeyframesProgram final : public FixtureTimelineRowsInterface, public FixtureTimelineService {
public:
    explicit KeyframesProgram(PxOController& controller) : controller_(controller) {}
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

    CueInspector& inspector() { return inspector_; }
    bool inspectorInstalled() const;
    // Whether the fixtures make their blocks through this program's views.
    bool viewsInstalled() const;

private:
    PxOController& controller_;
    CueInspector inspector_;
    KeyframeFixtureViews views_;
    bool installed_ = false;
};

// A fixture's keyframe block, as the views make it for the fixture.
platform::PlRef<FixtureTimelineInterface> MakeFixtureTimeline(FixtureCell* fixture, CueValueGroup* paramInfo);

// The keyframe nearest a time on any fixture's rows (invalid: none).
TCVal KeyframeNearestCue(TCVal time);
