#include "control/midi/MidiControl.h"

#include "app/PxOController.h"
#include "app/document/PxDocument.h"
#include "control/hotkeys/PxHotkeyMgr.h"
#include "control/midi/MIDI_Input.h"
#include "control/midi/MidiPrefs.h"
#include "control/midi/MidiStartup.h"
#include "control/timecode/PexaTimeCodeInput.h"
#include "control/timecode/PexaTimeCodeMidiTasks.h"
#include "fixtures/FixtureCell.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlUserDefaults.h"

#include <atomic>
#include <mutex>

using platform::PlObject;
using platform::PlString;

namespace {
std::atomic<MidiControl*> sInstance{nullptr};
}

// ---- The fixtures' neighbour --------------------------------------------------

int MidiFixtureNeighbour::outputConfigIncrement() {
    MIDI_Input* input = MIDI_Input::instance();
    return input ? input->outputConfigIncrement() : 0;
}

bool MidiFixtureNeighbour::isOutputtingFeedback() {
    MIDI_Input* input = MIDI_Input::instance();
    return input && input->isOutputtingFeedback();
}

int MidiFixtureNeighbour::outputCC(int control, int value, int channel) {
    MIDI_Input* input = MIDI_Input::instance();
    return input ? input->outputCC(control, value, channel) : -1;
}

int MidiFixtureNeighbour::outputProgramChange(int program, int channel) {
    MIDI_Input* input = MIDI_Input::instance();
    return input ? input->outputProgramChange(program, channel) : -1;
}

void MidiFixtureNeighbour::removeAllMidiTasksWithTarget(FixtureCell* fixture) {
    if (MIDI_Input* input = MIDI_Input::instance()) input->removeAllMidiTasksWithTarget(fixture);
}

// ---- The controller's side ---------------------------------------------------------

MidiControl::MidiControl(PxOController& controller, PxOServices& services) : controller_(controller) {
    FixtureEditServices edit = InstalledFixtureEditServices();
    edit.midiOutput = &neighbour_;
    InstallFixtureEditServices(edit);
    FixtureServices fixtures = InstalledFixtureServices();
    fixtures.midi = &neighbour_;
    InstallFixtureServices(fixtures);
    services.externalControl.push_back(this);
    sInstance.store(this);
    MidiPrefs::installPatchLoader([this](const PlString& name, const PlString& option) { loadMidiPatch(name, option); });
}

MidiControl::~MidiControl() {
    MidiPrefs::installPatchLoader({});
    MidiControl* self = this;
    sInstance.compare_exchange_strong(self, nullptr);
    if (InstalledFixtureEditServices().midiOutput == &neighbour_) {
        FixtureEditServices edit = InstalledFixtureEditServices();
        edit.midiOutput = nullptr;
        InstallFixtureEditServices(edit);
    }
    if (InstalledFixtureServices().midi == &neighbour_) {
        FixtureServices fixtures = InstalledFixtureServices();
        fixtures.midi = nullptr;
        InstallFixtureServices(fixtures);
    }
}

MidiControl* MidiControl::instance() {
    return sInstance.load();
}

bool MidiControl::fixturesInstalled() const {
    return InstalledFixtureEditServices().midiOutput == &neighbour_ && InstalledFixtureServices().midi == &neighbour_;
}

void MidiControl::loadMidiPatch(const PlString& name, const PlString& option) {
    platform::PlUserDefaults& defaults = controller_.defaults();
    const bool hasName = !name.isNil() && name.length() > 0;
    if (!hasName && (controller_.showData.isNil() || !controller_.showData.containsKey("CurrentMidiPatch"))) return;
    if (!MIDI_Input::instance()) MidiStartup::instance().setUpMIDIInput();
    MIDI_Input* input = MIDI_Input::instance();
    {
        std::lock_guard guard(controller_.playthreadLock);
        if (input) input->resetMidiTaskLists();
        MidiPrefs::patchTable().resetPatchArray();
        for (const platform::PlRef<FixtureCell>& f : controller_.fixtureCells())
            if (f) f->resetMidiFeedbackTasks(true, false);
        if (PexaTimeCodeMidiTasks* tc = PexaTimeCodeMidiTasks::instance()) tc->resetMidiFeedbackTasks(true);
        if (browserPatchWillLoad_) browserPatchWillLoad_();
    }
    if (controller_.showData.isNil()) controller_.showData = platform::PlDictionary::mutableDictionary();
    if (hasName) {
        MidiPatchTable::Registrar registrar;
        if (input) registrar = [input](const platform::PlDictionary& task) { return input->addMidiTask(task); };
        MidiPrefs::patchTable().loadMidiPatch(name.str(), option.isNil() ? std::string() : option.str(), *this,
                                              registrar, &controller_.playthreadLock);
        int changes = 0;
        if (!name.isEqualToString(defaults.stringForKey("CurrentMidiPatch"))) ++changes;
        const PlString oldOption = defaults.stringForKey("CurrentMidiPatchOption");
        if (option.isNil() != oldOption.isNil() || (!option.isNil() && !option.isEqualToString(oldOption))) ++changes;
        if (controller_.toDocument)
            for (int i = 0; i < changes; ++i) controller_.toDocument->updateChangeCount(NSChangeDone);
        controller_.showData.setObject(name, "CurrentMidiPatch");
        defaults.setObject(name, "CurrentMidiPatch");
        if (!option.isNil()) {
            controller_.showData.setObject(option, "CurrentMidiPatchOption");
            defaults.setObject(option, "CurrentMidiPatchOption");
        } else {
            // No option is the selected-fixture set: a stale one must not
            // bring the fixture-specific set back on the next load.
            controller_.showData.removeObjectForKey("CurrentMidiPatchOption");
            defaults.removeObjectForKey("CurrentMidiPatchOption");
        }
    } else {
        for (const char* key : {"CurrentMidiPatch", "CurrentMidiPatchOption"}) {
            controller_.showData.removeObjectForKey(key);
            defaults.removeObjectForKey(key);
        }
    }
    defaults.synchronize();
    // The scrub digits start from where the playhead is.
    if (PexaTimeCodeMidiTasks* tc = PexaTimeCodeMidiTasks::instance()) tc->setMidiFeedbackTime(controller_.currTCEntry);
    MidiPrefs::updateIfNeeded();
}

void MidiControl::reloadMidiPatch() {
    const platform::PlDictionary& show = controller_.showData;
    PlString name, option;
    if (!show.isNil() && show.objectForKey("CurrentMidiPatch").isString()) {
        name = show.stringForKey("CurrentMidiPatch");
        option = show.stringForKey("CurrentMidiPatchOption");
    } else {
        name = controller_.defaults().stringForKey("CurrentMidiPatch");
        option = controller_.defaults().stringForKey("CurrentMidiPatchOption");
    }
    if (name.isNil() || name.length() == 0) return;
    loadMidiPatch(name, option);
}

void MidiControl::showDataLoaded() {
    reloadMidiPatch();
}

void MidiControl::updateTick() {
    MIDI_Input::markFeedbackCycle();
    MIDI_Input::beginFeedbackCycle();
    const bool feedback = neighbour_.isOutputtingFeedback();
    if (feedback)
        for (const platform::PlRef<FixtureCell>& f : controller_.fixtureCells())
            if (f) f->updateMidiFeedbackTasks(true, false);
    if (PexaTimeCodeMidiTasks* tc = PexaTimeCodeMidiTasks::instance()) tc->updateMidiFeedbackTasks();
    if (++ticks_ % 8 == 0) MidiPrefs::periodicUpdate();
}

MidiProtocol* MidiControl::midiTargetForObject(const std::string& object) {
    // The main controller takes the grand master, the timecode input its
    // transport and scrub digits, the browser its selection buttons and the
    // selected fixtures' triggers, the hot-key manager the menu commands.
    if (object == "PxOController") return controller_.midiTarget();
    if (object == "PexaTimeCodeInput") return PexaTimeCodeMidiTasks::instance();
    if (object == "BrowserController" || object == "SelectedFixtures") return browserTarget_;
    // Menu commands by title, while there are menus.
    if (object == "PxHotkeyMgr") return PxHotkeyMgr::instance() ? PxHotkeyMgr::instance()->midiTarget() : nullptr;
    return nullptr;
}

void MidiControl::setBrowserTarget(MidiProtocol* target, std::function<void()> patchWillLoad) {
    browserTarget_ = target;
    browserPatchWillLoad_ = std::move(patchWillLoad);
}

FixtureCell* MidiControl::fixtureWithIndexOneBased(int index) {
    for (const platform::PlRef<FixtureCell>& f : controller_.fixtureCells())
        if (f && !f->isChild() && f->fixIndex() == index) return f.get();
    return nullptr;
}

FixtureCell* MidiControl::fixtureWithName(const PlString& name) {
    for (const platform::PlRef<FixtureCell>& f : controller_.fixtureCells())
        if (f && f->fixtureName().isEqualToString(name)) return f.get();
    return nullptr;
}

void MidiControl::showStatusText(const PlString& text, FixtureStatusColor color) {
    if (PxOControllerInterface* c = InstalledFixtureServices().controller)
        c->showStatusText(text, color);
    else
        platform::PlLog(platform::PlLogLevel::Info, "status: " + text.str());
}
