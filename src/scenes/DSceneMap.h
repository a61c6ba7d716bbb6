#pragma once

// The scene engine's compact copy of the scene list: one fixed-size entry
// per scene, sorted by timecode, so that the play thread never reads scene
// records or their dictionaries. A map is built whole on the main thread and
// never changed after it is handed to the engine: the play thread reads a
// finished map or the one before it, never one being rebuilt.

#include "fixtures/TCVal.h"
#include "platform/foundation/Foundation.h"
#include "scenes/DSceneTypes.h"

#include <cstdint>
#include <vector>

class DScene;
class DSceneList;

struct DSceneMapEntry {
    DSceneID uniqueID = kNoSceneID;
    // The effective timecode, or the invalid marker.
    TCVal tcVal = kTCValInvalid;
    // The row: the key's place in the list's sortedKeys when the map was built.
    std::int64_t sortIndex = 0;
    std::int64_t mapIndex = 0;
    // The cue number of the name in hundredths (12.5 gives 1250); 0 for none.
    std::uint32_t cueNum = 0;
    // The number at the front of the name as the engine reads it: the whole
    // part, and the fraction digits as characters (zero bytes where none).
    std::uint16_t cueHigh = 0;
    char lowChars[5] = {0, 0, 0, 0, 0};
    // In a run of entries with one packed timecode: 1, 2, ...; else 0.
    std::int32_t duplicateOrdinal = 0;
    bool outOfOrder : 1 = false;
    bool hasAutoFollow : 1 = false;
    bool hasName : 1 = false;
    bool hasImage : 1 = false;
    bool hasTrigger : 1 = false;
    bool translucent : 1 = false;
    double autoFollowSeconds = 5000000000.0;
    double maxTime = 0;
    // maxTime, cut short where the next timecoded scene starts inside it.
    double duration = 0;
    DSceneID linkUniqueID = kNoSceneID;
    std::uint32_t loopCount = 0;
    // The scene key, made with the map so that a recall on the play thread
    // makes no text.
    platform::PlString key;
};

// A valid time here: packed at most 23:59:59 and 255/256, seconds in the day.
inline bool DSceneTimeIsValid(TCVal t) {
    return t.tcInt >= 0 && t.tcInt <= 0x175959FF && t.tcDouble >= 0 && t.tcDouble < 86400;
}

class DSceneMap {
public:
    std::vector<DSceneMapEntry> entries;
    // Row to map index.
    std::vector<std::int32_t> sceneSortIndices;
    std::int32_t lastSceneIdxWithTimecode = -1;
    TCVal minTCVal = TCValWithInt(0x01000000);
    TCVal maxTCVal = TCValWithInt(0x01010000);

    std::int32_t count() const { return static_cast<std::int32_t>(entries.size()); }
    const DSceneMapEntry* at(std::int64_t mapIndex) const {
        return mapIndex >= 0 && mapIndex < count() ? &entries[static_cast<std::size_t>(mapIndex)] : nullptr;
    }
    const DSceneMapEntry* atRow(std::int64_t row) const {
        if (row < 0 || row >= static_cast<std::int64_t>(sceneSortIndices.size())) return nullptr;
        return at(sceneSortIndices[static_cast<std::size_t>(row)]);
    }

    // Fills one entry from its record (all but the trigger, which the engine
    // turns into a MIDI task).
    static void updateEntry(DSceneMapEntry& entry, const DScene& scene);
    // The engine's own reading of the number at the front of a name.
    static void cueNumFromSceneName(const platform::PlString& name, std::uint16_t* cueHigh, char lowChars[5]);
    // Sorts by packed timecode, then row, and works out the derived fields and
    // the timeline range.
    void sceneMapSort();
};
