#pragma once

// MIDI in the running program beside the main controller: the fixtures'
// MIDI neighbour (feedback output and task removal, answered by the running
// MIDI input and quiet before there is one), the main controller's patch
// loading (with the show, from the preferences, on a feedback resend), and,
// each update tick, the feedback-cycle marks, the feedback senders and the
// preferences page's learning display.

#include "app/PxOServices.h"
#include "control/midi/MidiPatch.h"
#include "fixtures/FixtureEditServices.h"
#include "fixtures/FixtureServices.h"

#include <functional>

class PxOController;

// The running MIDI input as the fixtures reach it.
class MidiFixtureNeighbour final : public FixtureMidiOutputInterface, public MIDI_InputInterface {
public:
    int outputConfigIncrement() override;
    bool isOutputtingFeedback() override;
    int outputCC(int control, int value, int channel) override;
    int outputProgramChange(int program, int channel) override;
    void removeAllMidiTasksWithTarget(FixtureCell* fixture) override;
};

class MidiControl final : public ExternalControlService, public MidiPatchHost {
public:
    // Installs the fixtures' neighbour and adds itself to `services` (before
    // the controller takes them).
    MidiControl(PxOController& controller, PxOServices& services);
    ~MidiControl() override;
    MidiControl(const MidiControl&) = delete;
    MidiControl& operator=(const MidiControl&) = delete;
    static MidiControl* instance();

    // Loads a patch (nil name: unloads) with its option, storing both in the
    // show data and the user defaults; nothing without a name when the show
    // names none.
    void loadMidiPatch(const platform::PlString& name, const platform::PlString& option);
    // The show's patch, else the user default's.
    void reloadMidiPatch();

    void showDataLoaded() override;
    void updateTick() override;

    MidiProtocol* midiTargetForObject(const std::string& object) override;
    FixtureCell* fixtureWithIndexOneBased(int index) override;
    FixtureCell* fixtureWithName(const platform::PlString& name) override;
    void showStatusText(const platform::PlString& text, FixtureStatusColor color) override;

    bool fixturesInstalled() const;
    // The running MIDI input's output, as the fixtures reach it.
    FixtureMidiOutputInterface* midiOutput() { return &neighbour_; }

    // The server browser takes the patch entries of its selection buttons
    // and of the selected fixtures ("BrowserController", "SelectedFixtures");
    // its trigger list is dropped before each load. Null takes it away.
    void setBrowserTarget(MidiProtocol* target, std::function<void()> patchWillLoad);
    MidiProtocol* browserTarget() const { return browserTarget_; }

private:
    PxOController& controller_;
    MidiFixtureNeighbour neighbour_;
    unsigned ticks_ = 0;
    MidiProtocol* browserTarget_ = nullptr;
    std::function<void()> browserPatchWillLoad_;
};
