// The scene clipboard as the general pasteboard hands it over (any program
// may have written it): the reader answers scenes whose fields are of the
// expected kinds and whose cue data walks cleanly, or refuses, and what it
// accepted writes back and reads again to the same scenes.
#include "scenes/window/DScenesClipboardPayload.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    const platform::PlData payload = platform::PlData::dataWithBytes(data, size);
    DScenesClipboardContents contents;
    std::string why;
    if (!DScenesClipboardPayload::decode(payload, contents, &why)) return 0;
    if (contents.scenes.size() > contents.entryCount) __builtin_trap();
    for (const DScenesClipboardScene& s : contents.scenes) {
        if (!s.scene.isDictionary()) __builtin_trap();
        if (s.cueDataByFixName.isNil()) continue;
        for (const auto& [name, cue] : s.cueDataByFixName.entries())
            if (!cue.isData() || cue.asData().length() > size ||
                !DScenesClipboardPayload::cueDataIsSound(cue.asData()))
                __builtin_trap();
    }
    const platform::PlData again = DScenesClipboardPayload::encode(contents);
    if (again.isNil()) __builtin_trap();
    DScenesClipboardContents twice;
    if (!DScenesClipboardPayload::decode(again, twice, &why) || twice.scenes.size() != contents.scenes.size())
        __builtin_trap();
    return 0;
}
