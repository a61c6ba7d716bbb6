// The keyframe clipboard as another program may leave it on the general
// pasteboard: whatever it holds, the reader answers keyframes of valid
// times whose cue data is whole, of the asked type and within the input.
#include "editors/keyframes/FixtureTimeline.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    const platform::PlData bytes = platform::PlData::dataWithBytes(data, size);
    std::vector<KeyframeClip> clips;
    if (!ReadKeyframeClipboard(bytes, 9187, &clips) && !clips.empty()) __builtin_trap();
    for (const KeyframeClip& c : clips) {
        if (!FixtureTimeline::isValidTime(c.time)) __builtin_trap();
        const std::size_t n = c.cueData.length();
        if (n < 8 || n > size) __builtin_trap();
        const uint8_t* b = c.cueData.bytes();
        if (static_cast<std::size_t>(b[0] | b[1] << 8) != n || (b[2] | b[3] << 8) != 9187) __builtin_trap();
    }
    return 0;
}
