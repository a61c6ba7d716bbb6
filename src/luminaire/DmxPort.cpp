#include "luminaire/DmxPort.h"

#include <cstring>

namespace vlum {

dmxPort::dmxPort(std::uint8_t* frame, std::uint8_t* changeFlag)
    : mChangeFlag(changeFlag), mOutput(frame), mInput(nullptr), mMerged(nullptr), mPassthroughCount(),
      mPassthroughMask(), mDroppedWrites(0) {}

void dmxPort::setPorts(std::uint8_t* output, std::uint8_t* input, std::uint8_t* merged) {
    mOutput = output;
    mInput = input;
    mMerged = merged;
}

void dmxPort::passthroughChannel(std::uint16_t slot, std::uint8_t on) {
    if (slot >= kSlots) return;
    const std::uint32_t bit = 1u << (slot % 32);
    if (on)
        mPassthroughMask[slot / 32] |= bit;
    else
        mPassthroughMask[slot / 32] &= ~bit;
}

std::uint8_t dmxPort::merge() {
    if (mMerged == nullptr || mInput == nullptr) return 0;
    // Without an output frame the computed side reads as dark.
    static const std::uint8_t kDark[kSlots] = {};
    const std::uint8_t* const computed = mOutput ? mOutput : kDark;
    std::uint8_t changed = 0;
    for (unsigned n = 0; n < kSlots; ++n) {
        std::uint8_t byte;
        if (mPassthroughMask[n / 32] >> (n % 32) & 1u) {
            byte = mInput[n];
            ++mPassthroughCount[n];
        } else {
            byte = computed[n];
        }
        if (mMerged[n] != byte) {
            mMerged[n] = byte;
            changed = 1;
        }
    }
    return changed;
}

std::uint8_t dmxPort::ReadSlot(unsigned slot) const {
    if (slot >= kSlots) return 0;
    if (mInput) return mInput[slot];
    return mOutput ? mOutput[slot] : 0;
}

} // namespace vlum
