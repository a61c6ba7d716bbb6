// Timecode text as it arrives from show files (cue keys) and from the
// operator (typed timecode), at every frame rate.
#include "fixtures/TCVal.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    if (size == 0) return 0; // an empty text is only logged
    const std::string text(reinterpret_cast<const char*>(data), size - 1);
    gFPS = gFPS_Types[data[size - 1] % kFPS_TypeCount];

    const TCVal key = keyToTCval(text);
    if (TCValIsValid(key)) {
        // A key read is a key made again the same.
        if (keyToTCval(TCvalToKey(key)) != key) __builtin_trap();
        if (!(key.tcDouble >= 0 && key.tcDouble < 86400)) __builtin_trap();
    }
    const TCVal typed = TCValFromUserString(text);
    if (TCValIsValid(typed)) {
        if (!(typed.tcDouble >= 0 && typed.tcDouble < 86400)) __builtin_trap();
        TCValToUserString(typed);
        TCValToUserStringWithFPS(typed);
        TCVal moved = typed;
        moved.SafeAddWithWrap(static_cast<double>(data[0]) * 400);
        if (!(moved == typed || (moved.tcDouble >= 0 && moved.tcDouble <= 86399))) __builtin_trap();
    }
    return 0;
}
