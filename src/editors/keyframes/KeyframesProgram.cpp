#include "editors/keyframes/KeyframesProgram.h"

#include "app/PxOController.h"
#include "editors/keyframes/CueInspectorWindow.h"
#include "editors/keyframes/FixtureTimeline.h"
#include "editors/timeline/RulerView.h"
#include "fixtures/FixtureCell.h"
#include "platform/appkit/PlApplication.h"

#include <cmath>

KeyframesProgram::KeyframesProgram(PxOController& controller) : controller_(controller) {}

KeyframesProgram::~KeyframesProgram() {
    if (!installed_) return;
    FixtureEditServices edit = InstalledFixtureEditServices();
    if (edit.timelineRows == this) {
        edit.timelineRows = nullptr;
        InstallFixtureEditServices(edit);
    }
    PxOServices services = controller_.services();
    if (services.fixtureTimeline == this || services.cueInspector == this) {
        if (services.fixtureTimeline == this) services.fixtureTimeline = nullptr;
        if (services.cueInspector == this) services.cueInspector = nullptr;
        controller_.installServices(services);
    }
}

void KeyframesProgram::install() {
    installed_ = true;
    FixtureEditServices edit = InstalledFixtureEditServices();
    edit.timelineRows = this;
    InstallFixtureEditServices(edit);
    PxOServices services = controller_.services();
    services.fixtureTimeline = this;
    services.cueInspector = this;
    controller_.installServices(services);
}

bool KeyframesProgram::inspectorInstalled() const { return controller_.services().cueInspector == this; }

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

void KeyframesProgram::handleNotification(const platform::PlDictionary& request) {
    if (!window_ && platform::PlApplication::hasWindowSystem()) window_ = std::make_unique<CueInspectorWindow>(inspector_);
    inspector_.handleNotification(request);
}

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
