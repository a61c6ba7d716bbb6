// Audio from an input device: the LTC decoder over any samples, in blocks of
// any size, on any channel, with host times that may stand still or run
// back; and the record completed after every block. Never a crash, an
// overflow or a read past a block.

#include "control/ltc/PexaTimecodeReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static PexaTimecodeReader reader;
    // A fresh decoder each time, so that runs do not depend on each other.
    PexaTimecodeState state;
    state.channel.store(data[0] & 3);
    const int channels = 1 + (data[1] & 3);
    const std::uint32_t block = 1 + (static_cast<std::uint32_t>(data[2]) * 8);
    const std::uint8_t timeStyle = data[3];
    data += 4;
    size -= 4;

    // Samples are 16-bit, full scale at 32767; a run of 0x7FC0 patterns gives NaN.
    std::vector<float> samples(size / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::int16_t v;
        std::memcpy(&v, data + 2 * i, 2);
        samples[i] = (timeStyle & 0x80) && v == 0x7FC0 ? __builtin_nanf("") : static_cast<float>(v) / 32767.0f;
    }
    std::vector<std::vector<float>> buffers(static_cast<std::size_t>(channels), std::vector<float>(block));
    std::vector<platform::AudioBuffer> list(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c)
        list[static_cast<std::size_t>(c)] = {1, static_cast<std::uint32_t>(block * sizeof(float)), buffers[static_cast<std::size_t>(c)].data()};
    platform::AudioBufferList bufferList{static_cast<std::uint32_t>(channels), list.data()};

    std::uint64_t host = 1'000'000'000ULL;
    for (std::size_t at = 0; at < samples.size(); at += block) {
        const std::size_t n = std::min<std::size_t>(block, samples.size() - at);
        for (int c = 0; c < channels; ++c)
            std::copy(samples.begin() + static_cast<std::ptrdiff_t>(at), samples.begin() + static_cast<std::ptrdiff_t>(at + n),
                      buffers[static_cast<std::size_t>(c)].begin());
        smpteRead(static_cast<std::uint32_t>(n), &bufferList, &state, host);
        switch (timeStyle & 3) {
        case 0: host += n * 20'833; break; // 48 kHz
        case 1: break;                     // the clock stands still
        case 2: host -= std::min<std::uint64_t>(host, 1000); break;
        default: host += 3'000'000'000ULL; break;
        }
    }
    // The reader's completion of a record like the one the decoder filled.
    PexaTimecodeState* s = reader.state();
    {
        std::lock_guard lock(state.lock);
        std::lock_guard readerLock(s->lock);
        s->record = state.record;
    }
    s->locked.store(state.locked.load());
    TCRecord r;
    reader.getCurrentTC(&r);
    return 0;
}
