#include "foundation/VSequencer.h"

std::atomic<unsigned int> VSequencer::sSequenceID{0};

VSequencer::VSequencer() : mSequence(++sSequenceID) {}

unsigned int VSequencer::SequenceUpdate() {
    mSequence = ++sSequenceID;
    return mSequence;
}
