/*
 * Connects a BrowserController to the rest of the application. The constructor fills a
 * BrowserServices with callbacks, builds the controller from it, and then registers the controller
 * with external control, OSC, fixture editing and MIDI. The destructor withdraws the OSC, fixture
 * editing and MIDI registrations where they still name this controller. The installed checks read
 * those same registrations back, and placeIn puts the controller's view into a pane.
 */
#include "views/browser/BrowserProgram.h"

#include "app/PxOController.h"
#include "app/playback/PxUndoManager.h"
#include "control/hotkeys/PxHotkeyMgr.h"
#include "control/midi/MidiControl.h"
#include "control/osc/OscPlaythreadMgr.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/FixtureEditServices.h"
#include "fixtures/FixtureServices.h"
#include "platform/runloop/MainThread.h"
#include "runtime/PexaEths.h"
#include "servers/status/PxO_Control_Status.h"

#include <QVBoxLayout>

namespace browser {

// The callbacks hold c by reference and the lock by address, so c must outlive the browser. The
// MIDI control may be null.
BrowserProgram::BrowserProgram(PxOController& c, PxOServices& services, MidiControl* midi) : midi_(midi) {
    BrowserServices s;
    s.playthreadLock = &c.playthreadLock;
    s.fixtures = [&c] {
        std::vector<FixtureCell*> out;
        // The pointers handed out hold no reference of their own, so a caller must not keep them
        // beyond the life of the cells.
        for (const platform::PlRef<FixtureCell>& f : c.fixtureCells()) out.push_back(f.get());
        return out;
    };
    s.fixturesGeneration = [] { return FixtureCell::rootsGeneration(); };
    s.liveModelsGeneration = [] {
        const PxO_Control_Status* status = PxO_Control_Status::current();
        // Two counters are added so that the browser can watch one number: a step up in either one
        // changes the sum. Without a status object its part counts as 0.
        return (status ? status->registryGeneration() : 0) + PexaEths::changeIncrement();
    };
    s.allowTriggerOnPlayThread = [](bool* runs) {
        // With no OSC host the trigger is allowed and reported as running; runs may be null in
        // that case.
        if (OscHost* host = OscPlaythreadMgr::instance().services().host) return host->allowTriggerOnPlayThread(runs);
        if (runs) *runs = true;
        return true;
    };
    s.isMainThread = [] { return platform::IsMainThread(); };
    s.midiFeedbackOn = [] {
        // The output is looked up on each call instead of being captured, so one installed or
        // replaced later is picked up. Without an output, feedback counts as off, the increment is
        // 0 and outputCC sends nothing.
        FixtureMidiOutputInterface* out = InstalledFixtureEditServices().midiOutput;
        return out && out->isOutputtingFeedback();
    };
    s.midiOutputIncrement = [] {
        FixtureMidiOutputInterface* out = InstalledFixtureEditServices().midiOutput;
        return out ? out->outputConfigIncrement() : 0;
    };
    s.outputCC = [](int control, int value, int channel) {
        if (FixtureMidiOutputInterface* out = InstalledFixtureEditServices().midiOutput)
            out->outputCC(control, value, channel);
    };
    s.oscFeedbackOn = [] { return OscPlaythreadMgr::isOutputtingFeedback(); };
    s.oscRefresh = [] { return OscPlaythreadMgr::instance().refreshFeedback(); };
    // Sent from the main thread, the packet travels to the play thread's
    // queue, where the OSC device lives.
    s.sendOsc = [](const std::string& path, float value) {
        OscPlaythreadMgr::instance().sendCommand(
            OscPlaythreadMgr::messageForPath(platform::PlString(path), platform::PlNumber::numberWithFloat(value)));
    };
    s.prepareForApplyEdits = [&c] { c.prepareForApplyEdits(); };
    s.applyEdits = [&c] { c.applyEdits(platform::PlObject()); };
    s.undoableEdit = [](const std::string& name, const std::function<void()>& block) {
        PxUndoManager::applyEdits(name.empty() ? platform::PlString() : platform::PlString(name), block);
    };
    s.refreshOscFeedbackCache = [] { OscPlaythreadMgr::instance().periodicFeedbackCache(); };
    s.statusText = [](const QString& text, bool yellow) {
        // Without a controller the text is dropped.
        if (PxOControllerInterface* controller = InstalledFixtureServices().controller)
            controller->showStatusText(platform::PlString(text.toStdString()),
                                       yellow ? kStatusTextYellow : FixtureStatusColor{});
    };
    s.fanHelpStatusText = [&c](const QString& text, bool yellow, const QString& linkWords) {
        c.showLinkedStatusText(platform::PlString(text.toStdString()), yellow,
                               platform::PlString(linkWords.toStdString()), c.fanEditingHelpAddress());
    };
    s.addFixture = [&c] { c.showAddFixtureWindow(); };
    s.editingHold = [] { return PxHotkeyMgr::currentEditingFadeMode().mod; };
    s.userManual = [] {
        if (PxHotkeyMgr* keys = PxHotkeyMgr::instance()) keys->helmarHelp();
    };
    s.tipOfTheDay = [] {
        if (PxHotkeyMgr* keys = PxHotkeyMgr::instance()) keys->tipOfTheDay(true);
    };
    // The controller must exist before the registrations below, since they hand out its plain
    // pointer. The services are moved into it, so s must not be used after this.
    browser_ = std::make_unique<BrowserController>(std::move(s));
    services.externalControl.push_back(browser_.get());

    // The installed set is copied, given the browser and installed again, so the other services in
    // it are kept. The fixture editing services below follow the same pattern.
    OscPlaythreadMgrServices osc = OscPlaythreadMgr::instance().services();
    osc.browser = browser_.get();
    OscPlaythreadMgr::instance().installServices(osc);
    FixtureEditServices edit = InstalledFixtureEditServices();
    edit.browser = browser_.get();
    InstallFixtureEditServices(edit);
    if (midi_)
        midi_->setBrowserTarget(browser_->midiTarget(), [this] { browser_->resetMidiFeedbackTasks(true, false); });
}

// Each registration is cleared only if it still names this browser, so another one installed since
// then stays in place. browser_ is still alive here, because members are destroyed after the
// destructor body.
BrowserProgram::~BrowserProgram() {
    FixtureEditServices edit = InstalledFixtureEditServices();
    if (edit.browser == browser_.get()) {
        edit.browser = nullptr;
        InstallFixtureEditServices(edit);
    }
    OscPlaythreadMgrServices osc = OscPlaythreadMgr::instance().services();
    if (osc.browser == browser_.get()) {
        osc.browser = nullptr;
        OscPlaythreadMgr::instance().installServices(osc);
    }
    if (midi_ && midi_->browserTarget() == browser_->midiTarget()) midi_->setBrowserTarget(nullptr, {});
}

void BrowserProgram::placeIn(QWidget* pane) {
    if (!pane) return;
    // The cast gives null when the pane has no layout, and a column without margins or spacing is
    // then made for it.
    auto* column = qobject_cast<QVBoxLayout*>(pane->layout());
    if (!column) {
        column = new QVBoxLayout(pane);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
    BrowserView& view = browser_->view(pane);
    // Position 0 puts the view above anything the column already holds, and the stretch at the end
    // takes up spare height below.
    column->insertWidget(0, &view);
    column->addStretch(1);
}

// Asks the registry instead of keeping a flag, so the answer turns false once another browser is
// installed.
bool BrowserProgram::oscInstalled() const { return OscPlaythreadMgr::instance().services().browser == browser_.get(); }

bool BrowserProgram::fixturesInstalled() const { return InstalledFixtureEditServices().browser == browser_.get(); }

bool BrowserProgram::midiInstalled() const { return midi_ && midi_->browserTarget() == browser_->midiTarget(); }

}  // namespace browser
