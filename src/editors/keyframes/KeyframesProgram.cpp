#include "editors/keyframes/KeyframesProgram.h"

#include "app/PxOController.h"
#include "editors/keyframes/FixtureTimeline.h"
#include "editors/timeline/RulerView.h"
#include "fixtures/FixtureCell.h"

#include <cmath>

platform::PlRef<FixtureTimelineInterface> KeyframeFixtureViews::makeFixtureTimeline(FixtureCell* fixture,
                                                                                  CueValueGroup* paramInfo) {
    return MakeFixtureTimeline(fixture, paramInfo);
}

KeyframesProgram::~KeyframesProgram() {
    if (!installed_) return;
    if (InstalledFixtureServices().views == &views_) {
        FixtureServices fixtures = InstalledFixtureServices();
        fixtures.views = nullptr;
        InstallFixtureServices(fixtures);
    }
    FixtureEditServices edit = InstalledFixtureEditServices();
    if (edit.timelineRows == this) {
        edit.timelineRows = nullptr;
        InstallFixtureEditServices(edit);
    }
    PxOServices services = controller_.services();
    if (services.fixtureTimeline == this || services.cueInspector == &inspector_) {
        if (services.fixtureTimeline == this) services.fixtureTimeline = nullptr;
        if (services.cueInspector == &inspector_) services.cueInspector = nullptr;
        controller_.installServices(services);
    }
}

void KeyframesProgram::install() {
    installed_ = true;
    if (!InstalledFixtureServices().views) {
        FixtureServices fixtures = InstalledFixtureServices();
        fixtures.views = &views_;
        InstallFixtureServices(fixtures);
    }
    FixtureEditServices edit = InstalledFixtureEditServices();
    edit.timelineRows = this;
    InstallFixtureEditServices(edit);
    PxOServices services = controller_.services();
    services.fixtureTimeline = this;
    services.cueInspector = &inspector_;
    controller_.installServices(services);
}

bool KeyframesProgram::viewsInstalled() const { return InstalledFixtureServices().views == &views_; }

bool KeyframesProgram::inspectorInstalled() const { return controller_.services().cueInspector == &inspector_; }

bool KeyframesProgram::rowsInstalled() const { return InstalledFixtureEditServices().timelineRows == this; }

bool KeyframesProgram::controllerInstalled() const { return controller_.services().fixtureTimeline == this; }

void KeyframesProgram::cleanupSelectedCues(FixtureCell* fixture, const platform::PlString& tcKey) {
    FixtureTimeline* block = FixtureTimeline::of(fixture);
    if (!block) return;
    const platform::PlRef<PxCueData> rest = fixture->cueDataForKey(tcKey);
    block->cleanupSelectedCues(rest.get(), tcKey);
}

void KeyframesProgram::setApplyEditsDataChanged() { FixtureTimeline::setApplyEditsDataChanged(); }

DParamInfo* KeyframesProgram::getFlatParamAtIndex(FixtureCell* fixture, int index) {
    FixtureTimeline* block = FixtureTimeline::of(fixture);
    return block ? block->getFlatParamAtIndex(index) : nullptr;
}

void KeyframesProgram::resetApplyEditsDataChanged() { FixtureTimeline::resetApplyEditsDataChanged(); }

platform::PlRef<FixtureTimelineInterface> MakeFixtureTimeline(FixtureCell* fixture, CueValueGroup* paramInfo) {
    return FixtureTimeline::initWithFixtureCell(fixture, paramInfo);
}

TCVal KeyframeNearestCue(TCVal time) {
    PxOController* controller = PxOController::instance();
    if (!controller) return kTCValInvalid;
    TCVal best = kTCValInvalid;
    for (const platform::PlRef<FixtureCell>& f : controller->fixtureCells()) {
        FixtureTimeline* block = FixtureTimeline::of(f.get());
        if (!block) continue;
        const TCVal t = block->nearestKeyframe(time);
        if (FixtureTimeline::isValidTime(t) &&
            (!FixtureTimeline::isValidTime(best) || std::fabs(t.tcDouble - time.tcDouble) < std::fabs(best.tcDouble - time.tcDouble)))
            best = t;
    }
    return best;
}
