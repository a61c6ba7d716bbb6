#include "scenes/DScenesMidiInput.h"

#include "control/midi/MIDI_Input.h"
#include "scenes/DScenesPlaythread.h"

using platform::PlDictionary;
using platform::PlObject;
using platform::PlString;

class DScenesMidiInput::Target final : public platform::PlBase, public MidiProtocol {
public:
    explicit Target(DScenesPlaythread& engine) : engine(engine) {}
    std::string className() const override { return "DScenesMidiTarget"; }
    void midiControlParam(const PlObject& value, const PlDictionary& task) override {
        engine.midiControlParam(value.isNil() ? 0 : value.intValue(), task);
    }
    PlDictionary midiTaskForControlName(const PlString& name, const PlDictionary& item) override {
        return engine.midiTaskForControlName(name, item);
    }
    const void* midiTaskOwner() const override { return &engine; }
    DScenesPlaythread& engine;
};

DScenesMidiInput::DScenesMidiInput(DScenesPlaythread& engine) : target_(platform::PlMake<Target>(engine)) {}

DScenesMidiInput::~DScenesMidiInput() = default;

void DScenesMidiInput::removeAllMidiTasksWithTarget(DScenesPlaythread* target) {
    if (MIDI_Input* input = MIDI_Input::instance()) input->removeAllMidiTasksWithTarget(static_cast<const void*>(target));
}

PlString DScenesMidiInput::addMidiTask(const PlDictionary& task, DScenesPlaythread* target) {
    MIDI_Input* input = MIDI_Input::instance();
    if (!input || task.isNil() || target != &target_->engine) return PlString();
    PlDictionary t = PlDictionary::mutableDictionaryWithDictionary(task);
    t.setObject(PlObject(target_), "Target");
    return input->addMidiTask(t);
}
