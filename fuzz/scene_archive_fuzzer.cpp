// A scene record as the scene clipboard and the editor's undo archives carry
// it: an archive that is not a scene record is refused whole; one that is
// writes back and reads again to the same id, row, link and loop, and gives a
// dictionary, a timecode and a scene number without reading outside itself.
#include "scenes/DScene.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    const platform::PlRef<DScene> scene = DScene::unarchive(platform::PlData::dataWithBytes(data, size));
    if (!scene) return 0;
    const platform::PlRef<DScene> again = DScene::unarchive(scene->archivedData());
    if (!again || again->uniqueID() != scene->uniqueID() || again->sortIndex() != scene->sortIndex() ||
        again->linkUniqueID() != scene->linkUniqueID() || again->loopCount() != scene->loopCount())
        __builtin_trap();
    const platform::PlDictionary dict = again->becomeShowData();
    if (dict.isNil() || !dict.containsKey("uniqueID")) __builtin_trap();
    (void)again->description();
    (void)again->tcVal();
    (void)again->cueNumFromSceneName();
    return 0;
}
