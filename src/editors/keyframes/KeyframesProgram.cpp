/*
 * Connects the keyframe timeline blocks and the cue inspector to the running program. install()
 * enters one object in the fixture edit services and in the controller's services, then gives the
 * blocks a shared set of callbacks; the destructor takes these entries back. From then on calls
 * arrive through those services, and a selection notification opens the block of the fixture the
 * browser shows. Container and browser are looked up at each call, so either may be absent at that
 * moment.
 */
#include "editors/keyframes/KeyframesProgram.h"

#include "app/PxOController.h"
#include "editors/keyframes/CueInspectorWindow.h"
#include "editors/keyframes/FixtureTimeline.h"
#include "editors/timeline/RulerView.h"
#include "fixtures/FixtureCell.h"
#include "editors/values/ValueEditor.h"
#include "fixtures/DSelection.h"
#include "platform/appkit/PlApplication.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "views/browser/BrowserController.h"
#include "views/fixtures/FixtureView.h"
#include "views/media/MediaPickerProgram.h"

#include <cmath>

namespace {

// The inspector in the program: the store and the fixture library by
// default, the preset data of the browser's shown fixture.
CueInspector::Environment ProgramInspectorEnvironment() {
    CueInspector::Environment env;
    env.shownFixturePreset = [](int presetID, platform::PlString* name) {
        browser::BrowserController* browser = browser::BrowserController::instance();
        return ShownFixturePresetData(browser ? browser->currentShownFixtureCell() : nullptr, presetID, name);
    };
    return env;
}

} // namespace

// A given name is overwritten even with no fixture shown, so the caller gets an empty string and
// empty data rather than a name left from an earlier call.
platform::PlData ShownFixturePresetData(FixtureCell* shown, int presetID, platform::PlString* name) {
    if (name) *name = shown ? platform::PlString(shown->fixtureName().str()) : platform::PlString();
    return shown ? shown->presetDataForPresetID(presetID) : platform::PlData();
}

KeyframesProgram::KeyframesProgram(PxOController& controller)
    : controller_(controller), inspector_(ProgramInspectorEnvironment()) {}

KeyframesProgram::~KeyframesProgram() {
    // The block environment is shared by all blocks, so an object that was never installed must
    // leave it alone.
    if (!installed_) return;
    // The observer's callback captures this object and has to go before the members do.
    platform::PlNotificationCenter::defaultCenter().removeObserver(this);
    // The callbacks hold a reference to the controller. Once they are emptied, a block that lives
    // on falls back where it tests them, as updateVisibleParams does with browserSelection.
    FixtureTimeline::installEnvironment({});
    FixtureEditServices edit = InstalledFixtureEditServices();
    // The table is a copy, and the entry is cleared only while it still points here, so a
    // successor's registration survives.
    if (edit.timelineRows == this) {
        edit.timelineRows = nullptr;
        InstallFixtureEditServices(edit);
    }
    PxOServices services = controller_.services();
    if (services.fixtureTimeline == this || services.cueInspector == this) {
        // The two slots are tested apart: if another object took over fixtureTimeline but
        // cueInspector is still this one, only cueInspector is cleared.
        if (services.fixtureTimeline == this) services.fixtureTimeline = nullptr;
        if (services.cueInspector == this) services.cueInspector = nullptr;
        controller_.installServices(services);
    }
}

void KeyframesProgram::install() {
    installed_ = true;
    // The current table is copied, changed in one entry and put back, which keeps the services
    // others have entered.
    FixtureEditServices edit = InstalledFixtureEditServices();
    edit.timelineRows = this;
    InstallFixtureEditServices(edit);
    PxOServices services = controller_.services();
    services.fixtureTimeline = this;
    services.cueInspector = this;
    controller_.installServices(services);
    InstallFixtureTimelineEnvironment(controller_);
    // Observing starts last, so a selection change that exposes a block finds the services and the
    // environment in place.
    platform::PlNotificationCenter::defaultCenter().addObserver(
        this, "Channel Selection Changed", platform::PlObject(), [this](const platform::PlNotification&) {
            browser::BrowserController* browser = browser::BrowserController::instance();
            selectionChanged(browser ? browser->currentShownFixtureCell() : nullptr);
        });
}

// Only a change to a different block exposes it. A null fixture or one without a block leaves the
// remembered block as it was: the sequence A, none, A exposes A once, while A, B, A exposes three
// times.
void KeyframesProgram::selectionChanged(FixtureCell* shown) {
    FixtureTimeline* block = shown ? FixtureTimeline::of(shown) : nullptr;
    if (!block || block == openedForSelection_) return;
    openedForSelection_ = block;
    block->exposeFixture();
}

// The playhead and goToTime callbacks keep a reference to the controller, which must therefore
// outlive the installed environment.
void InstallFixtureTimelineEnvironment(PxOController& controller) {
    FixtureTimelineEnvironment env;
    env.playhead = [&controller] { return controller.safeReadPlayHeadTime(); };
    env.goToTime = [&controller](TCVal t) { controller.goToTime(t, kPlayThreadGoToTime); };
    env.postConsoleNotification = [](const platform::PlDictionary& info) {
        platform::PlNotificationCenter::defaultCenter().postNotificationName(kConsoleNotification, platform::PlObject(),
                                                                             info);
    };
    env.currentModifierFlags = [] { return editors::CurrentEventModifierFlags(); };
    // The container is the main window's, made after the editors; it is
    // looked up when it is needed.
    env.containerNeedsDisplay = [] {
        if (FixtureView* container = FixtureView::instance()) container->update();
    };
    env.containerSizeChanged = [] {
        if (FixtureView* container = FixtureView::instance()) container->setSizeChanged();
    };
    env.selectFixtureCue = [](FixtureCell* fixture, TCVal t, TimelineParam p) {
        if (FixtureView* container = FixtureView::instance()) container->selectFixture(FixtureTimeline::of(fixture), t, p);
    };
    env.updateSelectedFixture = [](FixtureCell* fixture) {
        if (FixtureViewsInterface* views = InstalledFixtureServices().views) views->updateSelectedFixture(fixture);
    };
    env.browserSelection = [] {
        const browser::BrowserController* browser = browser::BrowserController::instance();
        return browser ? browser->selection() : DSelection();
    };
    env.showMediaLibraryWindow = [](FixtureCell* fixture, const QString& rawTitle,
                                    const std::function<QRect(QWidget*)>& placingFrame) {
        pxmedia::ShowMediaLibraryWindowForRow(fixture, rawTitle.toStdString(), placingFrame);
    };
    FixtureTimeline::installEnvironment(std::move(env));
}

// These three queries compare the registered pointer instead of reading installed_, so they turn
// false as soon as another object takes the slot.
bool KeyframesProgram::inspectorInstalled() const { return controller_.services().cueInspector == this; }

bool KeyframesProgram::rowsInstalled() const { return InstalledFixtureEditServices().timelineRows == this; }

bool KeyframesProgram::controllerInstalled() const { return controller_.services().fixtureTimeline == this; }

void KeyframesProgram::cleanupSelectedCues(FixtureCell* fixture, const platform::PlString& tcKey) {
    FixtureTimeline* block = FixtureTimeline::of(fixture);
    if (!block) return;
    // The block receives a raw pointer; this reference keeps the cue data alive during the call.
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
    // The window is made at the first request that finds a window system, before the inspector
    // handles that request, and is then reused. Without a window system the inspector still gets
    // the request.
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
