// Bytes from a MIDI source: the byte parser over any stream, on both parser
// ports and under a channel mask taken from the input, with every complete
// message (show-control exclusives included) decoded. Never a throw, a read
// past a message or a stuck port.

#include "control/midi/MidiPort.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    gMidiChannelMask.store(static_cast<std::uint16_t>(data[0] | (data[1] << 8)));
    volatile std::uint64_t sum = 0;
    zub::MidiPort port([&sum](int status, std::uint64_t d2, std::uint64_t d3) { sum = sum + status + d2 + d3; });
    for (std::size_t i = 2; i < size; ++i) port.BuildMessage(data[i], static_cast<int>(i & 1), i);
    return 0;
}
