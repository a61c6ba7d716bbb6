#pragma once

// The sequence list as the running program holds it: the list itself, the
// main controller as its target and the controller's fixtures as the cue
// lists it renames and deletes. Start-up makes one and hands the list to the
// controller as its sequence controller.

#include "editors/timeline/SequenceListController.h"

#include <memory>

class PxOController;

class SequenceListProgram {
public:
    explicit SequenceListProgram(PxOController& controller);
    ~SequenceListProgram();
    SequenceListProgram(const SequenceListProgram&) = delete;
    SequenceListProgram& operator=(const SequenceListProgram&) = delete;

    SequenceListController& list() { return list_; }

private:
    class Target;
    class Fixtures;
    std::unique_ptr<Target> target_;
    std::unique_ptr<Fixtures> fixtures_;
    SequenceListController list_;
};
