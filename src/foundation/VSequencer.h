#pragma once

#include <atomic>

// A sequence number drawn from one process-wide counter; the first is 1.
class VSequencer {
public:
    VSequencer();

    // Takes the next number and returns it.
    unsigned int SequenceUpdate();
    unsigned int GetSequence() const { return mSequence; }

private:
    static std::atomic<unsigned int> sSequenceID;

    unsigned int mSequence;
};
