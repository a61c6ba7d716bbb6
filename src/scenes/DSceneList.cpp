#include "scenes/DSceneList.h"

#include "foundation/VLog.h"

#include <algorithm>
#include <set>
#include <string>

using platform::PlDictionary;
using platform::PlObject;
using platform::PlRef;
using platform::PlString;

DScene* DSceneList::objectForKey(const PlString& key) const {
    if (key.isNil()) return nullptr;
    const auto it = dscenesDict_.find(key.str());
    return it == dscenesDict_.end() ? nullptr : it->second.get();
}

void DSceneList::setValue(const PlRef<DScene>& scene, const PlString& key) {
    if (key.isNil()) return;
    if (scene)
        dscenesDict_[key.str()] = scene;
    else
        dscenesDict_.erase(key.str());
    dscenesSorted_ = false;
}

void DSceneList::removeObjectForKey(const PlString& key) {
    if (key.isNil()) return;
    dscenesDict_.erase(key.str());
    dscenesSorted_ = false;
}

void DSceneList::removeAllObjectsFromScenesDict() {
    dscenesDict_.clear();
    dscenesSorted_ = false;
}

void DSceneList::SortIfStale() {
    if (dscenesSorted_) return;
    sortedScenes_.clear();
    sortedScenes_.reserve(dscenesDict_.size());
    for (const auto& [key, scene] : dscenesDict_) sortedScenes_.push_back(scene);
    // Equal sort indexes (a damaged show) keep a fixed order by id.
    std::sort(sortedScenes_.begin(), sortedScenes_.end(), [](const PlRef<DScene>& a, const PlRef<DScene>& b) {
        if (a->sortIndex() != b->sortIndex()) return a->sortIndex() < b->sortIndex();
        return a->uniqueID() < b->uniqueID();
    });
    dscenesSorted_ = true;
}

void DSceneList::reinitScenes() {
    dscenesSorted_ = false;
    SortIfStale();
    sortedKeys_.clear();
    sortedKeys_.reserve(sortedScenes_.size());
    for (const PlRef<DScene>& s : sortedScenes_) sortedKeys_.push_back(s->key());
}

DScene* DSceneList::sceneAtRow(std::int64_t row) {
    SortIfStale();
    if (row < 0 || static_cast<std::size_t>(row) >= count() ||
        static_cast<std::size_t>(row) >= sortedScenes_.size())
        return nullptr;
    return sortedScenes_[static_cast<std::size_t>(row)].get();
}

const std::vector<PlRef<DScene>>& DSceneList::sortedScenes() {
    SortIfStale();
    return sortedScenes_;
}

// ---- Ids of a loaded show ----

namespace {

PlDictionary MutableChild(const PlDictionary& parent, const char* key) {
    const PlObject o = parent.objectForKey(key);
    if (!o.isDictionary()) return PlDictionary();
    if (o.isMutable()) return PlDictionary::cast(o);
    const PlDictionary copy = PlDictionary::cast(o.mutableCopy());
    parent.setObject(copy, key);
    return copy;
}

} // namespace

std::vector<DSceneList::Renumbering> DSceneList::validateSceneIDs(const PlDictionary& showData) {
    std::vector<Renumbering> out;
    if (showData.isNil() || !showData.isMutable()) return out;
    const PlDictionary scenes = MutableChild(showData, "ScenesMain");
    if (scenes.isNil()) return out;

    struct Entry {
        PlString key;
        PlDictionary dict;
        std::int64_t id = 0;
    };
    std::vector<Entry> entries;
    for (const auto& [key, value] : scenes.entries()) {
        if (!value.isDictionary()) {
            VLog::LogFmt(2, "Scene entry %s is not a scene record; ignored", key.UTF8String());
            continue;
        }
        PlDictionary dict = PlDictionary::cast(value);
        if (!dict.isMutable()) {
            dict = PlDictionary::cast(dict.mutableCopy());
            scenes.setObject(dict, key);
        }
        std::int64_t id = DScene::integerValueOf(dict.objectForKey("uniqueID"));
        if (!dict.containsKey("uniqueID")) {
            // A record without its id is known by its key.
            id = DScene::integerValueOf(key);
            dict.setObject(PlString(std::to_string(id)), "uniqueID");
        }
        entries.push_back({key, dict, id});
    }
    // The scene stored under its own id's key keeps that id when two claim
    // it; after that the order of keys decides, so a reload decides alike.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.id != b.id) return a.id < b.id;
        const bool aOwn = a.key.str() == std::to_string(a.id), bOwn = b.key.str() == std::to_string(b.id);
        if (aOwn != bOwn) return aOwn;
        return a.key.str() < b.key.str();
    });

    std::set<DSceneID> kept;
    std::vector<std::pair<Entry*, std::string>> renumber;
    for (Entry& e : entries) {
        std::string reason;
        if (e.id <= 0)
            reason = "no id";
        else if (e.id > static_cast<std::int64_t>(kHighestLoadableSceneID))
            reason = "id too large";
        else if (DSceneIDIsReserved(static_cast<std::uint64_t>(e.id)))
            reason = "reserved id";
        else if (kept.count(static_cast<DSceneID>(e.id)))
            reason = "duplicate id";
        if (reason.empty())
            kept.insert(static_cast<DSceneID>(e.id));
        else
            renumber.emplace_back(&e, reason);
    }
    // A kept record under another key than its id moves to its own key.
    for (Entry& e : entries) {
        if (e.id <= 0 || !kept.count(static_cast<DSceneID>(e.id))) continue;
        if (std::any_of(renumber.begin(), renumber.end(), [&](const auto& r) { return r.first == &e; }))
            continue;
        const std::string own = std::to_string(e.id);
        if (e.key.str() == own) continue;
        if (scenes.objectForKey(e.key).isIdenticalTo(e.dict)) scenes.removeObjectForKey(e.key);
        scenes.setObject(e.dict, own);
        e.dict.setObject(PlString(own), "uniqueID");
    }
    if (renumber.empty()) return out;

    const PlDictionary fixtures = showData.dictionaryForKey("DataByFixtureName");
    DSceneID next = kept.empty() ? 0 : *kept.rbegin();
    // Once the ids above the others run past what a load keeps, the rest take
    // the lowest free ids instead: an id above it would be renumbered again on
    // every load. Both searches only move upward, so all of them together
    // pass each kept id once.
    DSceneID low = 0;
    bool above = true;
    for (auto& [e, reason] : renumber) {
        if (above && next < kHighestLoadableSceneID) {
            do {
                ++next;
                if (DSceneIDIsReserved(next)) next = kFirstUnreservedSceneID;
            } while (kept.count(next) && next < kHighestLoadableSceneID);
            if (kept.count(next)) above = false;
        } else {
            above = false;
        }
        if (!above) {
            do {
                ++low;
                if (DSceneIDIsReserved(low)) low = kFirstUnreservedSceneID;
            } while (kept.count(low));
            next = low;
        }
        kept.insert(next);
        const PlString newKey = DScene::keyFromUniqueID(next);
        // The fixture data the scene recalled so far is under its old id's
        // key; a scene that kept that id goes on using it, so a duplicate
        // gets a copy.
        const bool idFits = e->id > 0 && e->id <= static_cast<std::int64_t>(UINT32_MAX);
        const PlString source = idFits ? PlString(std::to_string(e->id)) : e->key;
        const bool shared = idFits && kept.count(static_cast<DSceneID>(e->id)) &&
                            static_cast<DSceneID>(e->id) != next && reason == "duplicate id";
        if (!fixtures.isNil()) {
            for (const auto& [name, entry] : fixtures.entries()) {
                if (!entry.isDictionary() || !entry.isMutable()) continue;
                const PlDictionary fixScenes = MutableChild(PlDictionary::cast(entry), "ScenesMain");
                if (fixScenes.isNil()) continue;
                const PlObject data = fixScenes.objectForKey(source);
                if (data.isNil()) continue;
                fixScenes.setObject(shared ? data.mutableCopy() : data, newKey);
                if (!shared) fixScenes.removeObjectForKey(source);
            }
        }
        if (!shared) {
            // Links to a scene that was renumbered for its own id follow it.
            for (const Entry& other : entries)
                if (idFits && DScene::integerValueOf(other.dict.objectForKey("linkUniqueID")) == e->id)
                    other.dict.setObject(newKey, "linkUniqueID");
        }
        e->dict.setObject(newKey, "uniqueID");
        if (scenes.objectForKey(e->key).isIdenticalTo(e->dict)) scenes.removeObjectForKey(e->key);
        scenes.setObject(e->dict, newKey);
        VLog::LogFmt(2, "Scene '%s' (key %s, id %lld) renumbered to %u: %s",
                     e->dict.stringForKey("name").UTF8String(), e->key.UTF8String(),
                     static_cast<long long>(e->id), next, reason.c_str());
        out.push_back({e->key, e->id, next, reason});
    }
    return out;
}
