#pragma once

// The scene engine's triggers as tasks of the running MIDI input: each task
// gets a target that hands a fired trigger back to the engine, and all of
// the engine's tasks go together when the scene list is rebuilt. Without a
// MIDI input the triggers register nothing and answer no complaint.

#include "fixtures/MidiProtocol.h"
#include "scenes/DScenesServices.h"

class DScenesMidiInput final : public DScenesMidiTasks {
public:
    explicit DScenesMidiInput(DScenesPlaythread& engine);
    ~DScenesMidiInput() override;

    void removeAllMidiTasksWithTarget(DScenesPlaythread* target) override;
    platform::PlString addMidiTask(const platform::PlDictionary& task, DScenesPlaythread* target) override;

private:
    class Target;
    platform::PlRef<Target> target_;
};
