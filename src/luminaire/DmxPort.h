#pragma once

#include <cstdint>

namespace vlum {

// The engine's view of one DMX universe: the 512-slot frame the output
// managers write, the flag that tells the network output the frame changed,
// and the pass-through mask that lets chosen slots follow a received
// universe instead. One port per output location; it owns none of the
// frames, which belong to the location.
//
// Every engine write and read-back of a slot goes through WriteSlot and
// ReadSlot, which are the only place a slot number is checked against the
// frame: a slot outside it is not written (and counted), so nothing a
// profile or script names can reach memory beyond the universe.
class dmxPort {
public:
    static constexpr unsigned kSlots = 512;
    static constexpr unsigned kMaskWords = kSlots / 32;

    // frame: the location's 512-byte output frame; changeFlag: its
    // change-flag byte, set to 1 by every write.
    dmxPort(std::uint8_t* frame, std::uint8_t* changeFlag);
    dmxPort(const dmxPort&) = delete;
    dmxPort& operator=(const dmxPort&) = delete;

    // Replaces all three frames; input and merged are null for a location
    // without pass-through input.
    void setPorts(std::uint8_t* output, std::uint8_t* input, std::uint8_t* merged);
    // Puts a slot (0-based) into pass-through or takes it out; a slot beyond
    // the frame is ignored.
    void passthroughChannel(std::uint16_t slot, std::uint8_t on);
    // Builds the merged frame from the output frame and, for masked slots,
    // the input frame; 1 when any merged byte changed. Nothing happens
    // without an input or a merged frame.
    std::uint8_t merge();

    // Writes one byte of the output frame and raises the change flag; false
    // (and nothing written) for a slot outside the frame or without a frame.
    bool WriteSlot(unsigned slot, std::uint8_t value) {
        if (slot >= kSlots || mOutput == nullptr) {
            ++mDroppedWrites;
            return false;
        }
        mOutput[slot] = value;
        if (mChangeFlag) *mChangeFlag = 1;
        return true;
    }
    // Many writes in a row, as a fixture's tick makes them: the frame is
    // read once and the change flag raised once, when the batch ends having
    // written something. Each slot is checked as WriteSlot checks it. Nothing
    // may replace the port's frames while a batch lives.
    class Batch {
    public:
        explicit Batch(dmxPort& port) : mPort(port), mOutput(port.mOutput) {}
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        ~Batch() {
            if (mWrote && mPort.mChangeFlag) *mPort.mChangeFlag = 1;
        }
        void WriteSlot(unsigned slot, std::uint8_t value) {
            if (slot >= kSlots || mOutput == nullptr) {
                ++mPort.mDroppedWrites;
                return;
            }
            mOutput[slot] = value;
            mWrote = true;
        }

        // The frame itself, for a caller that checked its slots against
        // kSlots beforehand and writes them directly; null when the port
        // has none, when every write has to go through WriteSlot. Wrote
        // says whether such writes changed anything.
        std::uint8_t* Frame() const { return mOutput; }
        void Wrote(bool wrote) { mWrote = mWrote || wrote; }

    private:
        dmxPort& mPort;
        std::uint8_t* const mOutput;
        bool mWrote = false;
    };

    // The byte a raw read-back sees: the input frame's when there is one,
    // else the output frame's; 0 outside the frame.
    std::uint8_t ReadSlot(unsigned slot) const;

    bool IsPassthrough(unsigned slot) const {
        return slot < kSlots && (mPassthroughMask[slot / 32] >> (slot % 32) & 1u) != 0;
    }
    std::uint8_t PassthroughCount(unsigned slot) const { return slot < kSlots ? mPassthroughCount[slot] : 0; }
    // Writes refused because their slot lay outside the frame.
    std::uint32_t DroppedWrites() const { return mDroppedWrites; }

    std::uint8_t* OutputFrame() const { return mOutput; }
    std::uint8_t* InputFrame() const { return mInput; }
    std::uint8_t* MergedFrame() const { return mMerged; }

private:
    std::uint8_t* mChangeFlag;
    std::uint8_t* mOutput;
    std::uint8_t* mInput;
    std::uint8_t* mMerged;
    std::uint8_t mPassthroughCount[kSlots];
    std::uint32_t mPassthroughMask[kMaskWords];
    std::uint32_t mDroppedWrites;
};

} // namespace vlum
