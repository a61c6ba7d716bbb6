#pragma once

// All scene records of the show, keyed by scene key, with the row order of
// the scene table. The editor keeps the order: the record at row r has sort
// index r, rows run from 0 without gaps, and sortedKeys lists the keys in
// row order. Main thread only.

#include "platform/foundation/Foundation.h"
#include "scenes/DScene.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class DSceneList {
public:
    DSceneList() = default;

    // The record of a key, or nil. Adding, replacing and removing mark the
    // sorted records stale and leave sortedKeys alone.
    DScene* objectForKey(const platform::PlString& key) const;
    void setValue(const platform::PlRef<DScene>& scene, const platform::PlString& key);
    void removeObjectForKey(const platform::PlString& key);
    void removeAllObjectsFromScenesDict();

    // sortedKeys becomes every key ordered by its record's sort index.
    void reinitScenes();
    std::size_t count() const { return sortedKeys_.size(); }
    // The record at a row (re-sorting first when stale), nil past the end.
    DScene* sceneAtRow(std::int64_t row);
    const std::vector<platform::PlRef<DScene>>& sortedScenes();

    const std::vector<platform::PlString>& sortedKeys() const { return sortedKeys_; }
    std::vector<platform::PlString>& mutableSortedKeys() { return sortedKeys_; }
    void setSortedKeys(std::vector<platform::PlString> keys) { sortedKeys_ = std::move(keys); }
    bool dscenesSorted() const { return dscenesSorted_; }
    void setDscenesSorted(bool sorted) { dscenesSorted_ = sorted; }
    std::size_t dictionaryCount() const { return dscenesDict_.size(); }

    // One scene whose id a loaded show could not keep.
    struct Renumbering {
        platform::PlString oldKey; // its key in "ScenesMain"
        std::int64_t oldID = 0;    // the id it carried
        DSceneID newID = kNoSceneID;
        std::string reason;
    };
    // Makes every scene id of the show data usable before the fixtures and
    // the scene list read it: an id that is missing, out of the 32-bit range,
    // above kHighestLoadableSceneID, reserved, or a second scene's id gets a
    // free id above the others; the scene's entry in "ScenesMain", its fixture
    // data in every fixture's "ScenesMain" and the links to it follow. Each
    // renumbering is logged.
    static std::vector<Renumbering> validateSceneIDs(const platform::PlDictionary& showData);

private:
    void SortIfStale();

    std::vector<platform::PlString> sortedKeys_;
    std::vector<platform::PlRef<DScene>> sortedScenes_;
    bool dscenesSorted_ = false;
    std::unordered_map<std::string, platform::PlRef<DScene>> dscenesDict_;
};
