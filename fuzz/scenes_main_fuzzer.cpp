// A show file's "ScenesMain" as loading meets it: whatever the property list
// holds, the ids are made usable (every scene under its own 32-bit id, none
// reserved, none twice), the editor loads the records and the engine builds
// its map and plays frames over it without reading outside what it built.
#include "platform/foundation/PlPropertyList.h"
#include "platform/foundation/PlUserDefaults.h"
#include "scenes/DSceneList.h"
#include "scenes/DScenesPlaythread.h"
#include "scenes/DScenesViewController.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    std::string error;
    const platform::PlObject plist = platform::PlPropertyList::propertyListWithBytes(
        data, size, platform::PlMutability::MutableContainersAndLeaves, nullptr, &error);
    if (!plist.isDictionary()) return 0;
    const platform::PlDictionary show =
        platform::PlDictionary::mutableDictionaryWith({{"ScenesMain", plist}});
    DSceneList::validateSceneIDs(show);
    const platform::PlDictionary scenes = show.dictionaryForKey("ScenesMain");
    std::set<std::int64_t> ids;
    for (const auto& [key, value] : scenes.entries()) {
        if (!value.isDictionary()) continue;
        const std::int64_t id = DScene::integerValueOf(value.asDictionary().objectForKey("uniqueID"));
        if (id <= 0 || id > kHighestLoadableSceneID || DSceneIDIsReserved(static_cast<std::uint64_t>(id)))
            __builtin_trap();
        if (!ids.insert(id).second || key.str() != std::to_string(id)) __builtin_trap();
    }

    static DScenesPlaythread engine;
    // Settings go to a folder of the fuzzer's own, never the user's.
    static platform::PlRef<platform::PlUserDefaults> defaults = platform::PlUserDefaults::defaultsWithFolder(
        "fuzz.scenes", (std::filesystem::temp_directory_path() / "scenes-fuzz-defaults").string());
    static DScenesViewController editor(engine, defaults.get());
    static platform::RecursiveLock lock;
    editor.setScenes(scenes, &lock);
    if (static_cast<std::size_t>(engine.sceneCount()) != editor.scenes().count()) __builtin_trap();
    for (std::int64_t row = 0; row < static_cast<std::int64_t>(editor.scenes().count()); ++row)
        if (!editor.sceneAtRow(row) || editor.sceneAtRow(row)->sortIndex() != row) __builtin_trap();
    std::lock_guard guard(lock);
    for (int frame = 0; frame < 8; ++frame) engine.executeCueForTime(TCValWithDouble(3600 + frame * 7.5), 1);
    engine.executeCueForTime(TCValWithDouble(3600), 0x81);
    engine.executeAutoFollow(TCValWithDouble(3700), 0x10, false);
    engine.recallSceneByNumber("1.5", 2);
    engine.recallSceneByNumber("1.005", 3);
    return 0;
}
