// Preset utilisation: the per-fixture maps, the per-preset fixture sets, the
// filter cache of the selection, and the deletion guard.

#include "editors/palettes/DPresetUtilization.h"

#include "editors/palettes/PxPaletteShowData.h"
#include "editors/values/ValueEditor.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlNotificationCenter.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <exception>

using platform::PlArray;
using platform::PlString;

namespace {

// Answers which parameters each preset holds, merged over the selected fixtures of one type. The
// entries are valid for one combination of selection, pxFixId and stamp, where stamp is the
// globalIncrement they were built at.
struct FuncFilterCache {
    int stamp = 0;
    std::array<DFuncFilter, kPresetNumberMax + 1> entries{};
    std::set<int> selection;
    bool hasSelection = false;
    uint16_t pxFixId = 0;

    // Leaves stamp and pxFixId as they are. Clearing hasSelection is enough to make EnsureBuiltFor
    // rebuild, even for an empty selection that would compare equal to the cleared one.
    void cleanup() {
        for (DFuncFilter& f : entries) f = DFuncFilter();
        selection.clear();
        hasSelection = false;
    }
};

// The state behind all the static methods. A position in maps is the fixture's position in the
// host's list, and the sets in presets hold those same positions, so a change in the list's length
// invalidates both. presets is indexed by the preset number itself, hence the extra slot.
struct State {
    DPresetUtilizationHost* host = nullptr;
    std::vector<std::unique_ptr<DUtilizationMap>> maps;
    std::array<std::set<int>, kPresetNumberMax + 1> presets;
    int globalIncrement = 0;
    // The globalIncrement that presets was last derived from; update() rebuilds the sets when the
    // two differ.
    int presetsBuiltFor = 0;
    bool isDirty = false;
    FuncFilterCache cache;
    QImage greyBullet;
    QRectF greyRect;
};

// Allocated on first use and not deleted, so no destructor of this state, its images included,
// runs during static teardown at exit.
State& S() {
    static State* state = new State();
    return *state;
}

// The decimal text of the id, so 12 becomes "12". The host's scene calls, the keys handed to
// autoUnlinkFromPreset and the lookups in sceneRows all use this form, so it must stay the same
// for all of them.
PlString SceneKey(uint32_t id) {
    return PlString::stringWithFormat("%lu", static_cast<unsigned long>(id));
}

// Empties the collected data but keeps channelSpec and owner, which update() sets itself right
// afterwards.
void FreeMemory(DUtilizationMap& map) {
    map.increment = -1;
    for (DUtilizationEntry& e : map.entries) e.scenes.clear();
    map.definedPresets.reset();
    map.sceneFilters.clear();
    map.sceneRows.clear();
    map.rowCount = 0;
}

// Turns fixture identities into positions in the list; null ids selects every fixture that is
// present. Empty slots are skipped but still counted, so with a list of A, null, B the fixture B
// stays at position 2 and matches its map.
std::vector<int> PositionsOf(const std::vector<PxPresetUtilFixtureRef>& list, const std::vector<const void*>* ids) {
    std::vector<int> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i]) continue;
        if (!ids || std::find(ids->begin(), ids->end(), list[i]->identity()) != ids->end())
            out.push_back(static_cast<int>(i));
    }
    return out;
}

// The binary search needs definedPresets in ascending order. A map without that list holds no
// preset.
bool HoldsPreset(const DUtilizationMap& map, uint16_t preset) {
    return map.definedPresets &&
           std::binary_search(map.definedPresets->begin(), map.definedPresets->end(), preset);
}

// Must run before cache.entries is read. It also catches refilled maps: entries stamped 4 are
// rebuilt once globalIncrement is 5, even for the same selection. The cleanup comes first because
// the rebuild merges into whatever the entries already contain.
void EnsureBuiltFor(const std::set<int>& selection, uint16_t pxFixId) {
    FuncFilterCache& c = S().cache;
    if (!c.hasSelection || c.selection != selection || c.pxFixId != pxFixId || c.stamp != S().globalIncrement) {
        c.cleanup();
        DPresetUtilization::updatePresetFuncFilterCache(selection, pxFixId);
    }
}

// Every collected scene selected, the first one recalled when the current
// one is not among them, and the editors switched to preset editing.
void SelectScenes(DPresetUtilizationHost& host, const std::vector<uint32_t>& ids, const std::set<int64_t>& rows) {
    if (ids.empty()) return;
    const std::set<uint32_t> selected = host.selectedSceneIDs();
    // If one of the collected scenes is already selected, nothing is recalled. With collected
    // scenes 3 and 7 and scene 7 selected, only the rows change; with scene 9 selected, scene 3 is
    // recalled first.
    bool current = false;
    for (uint32_t id : ids) current = current || selected.count(id) != 0;
    if (!current) host.selectSceneWithKey(SceneKey(ids.front()), true);
    host.setSceneSelectedRows(rows, true);
    if (!host.isInPresetEditingMode()) host.enterPresetEditingMode();
}

} // namespace

// The old host's maps are dropped before the new one is stored, since their positions refer to the
// old fixture list. The host is kept as a plain pointer and not deleted here, so it must outlive
// its use.
void DPresetUtilization::installHost(DPresetUtilizationHost* host) {
    reset();
    S().host = host;
}

DPresetUtilizationHost* DPresetUtilization::host() {
    return S().host;
}

// Keeps the host and the grey bullet, which do not depend on fixture data. With globalIncrement
// back at 0, the next state or completion query calls update().
void DPresetUtilization::reset() {
    State& s = S();
    s.maps.clear();
    for (std::set<int>& p : s.presets) p.clear();
    s.globalIncrement = 0;
    s.presetsBuiltFor = 0;
    s.isDirty = false;
    s.cache.cleanup();
    s.cache.stamp = 0;
}

std::vector<PxPresetUtilFixtureRef> DPresetUtilization::fixtures() {
    return S().host ? S().host->utilizationFixtures() : std::vector<PxPresetUtilFixtureRef>();
}

// Brings maps and per-preset sets up to date and returns the fixture list they were built from, so
// callers can index both with the same position. Without a host the list is empty and the maps are
// dropped.
std::vector<PxPresetUtilFixtureRef> DPresetUtilization::update() {
    State& s = S();
    std::vector<PxPresetUtilFixtureRef> list = fixtures();
    // Compares the length only. A fixture replaced by another at the same position is noticed
    // below through its channel spec.
    if (list.size() != s.maps.size()) {
        s.maps.clear();
        for (std::size_t i = 0; i < list.size(); ++i) s.maps.push_back(std::make_unique<DUtilizationMap>());
        for (std::set<int>& p : s.presets) p.clear();
        // The per-preset sets were forgotten: they are built again below.
        s.presetsBuiltFor = -1;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i]) continue;
        DUtilizationMap& map = *s.maps[i];
        const DChannelSpec spec = list[i]->channelSpec();
        // Data gathered under another channel spec or for another position no longer describes
        // this fixture, so it is emptied before the fixture is asked to refill the map.
        if (!(map.channelSpec == spec) || map.owner != static_cast<int32_t>(i)) {
            FreeMemory(map);
            map.channelSpec = spec;
            map.owner = static_cast<int32_t>(i);
        }
        // Each refilled map raises the counter by one, which makes both the per-preset sets and
        // the filter cache stale.
        if (list[i]->updatePresetUtilization(&map, nullptr)) ++s.globalIncrement;
    }
    if (s.globalIncrement != s.presetsBuiltFor) {
        // Inverts the maps: if the maps at positions 0 and 2 define preset 5, then presets[5]
        // becomes {0, 2}.
        for (int p = kPresetNumberMin; p <= kPresetNumberMax; ++p) {
            std::set<int>& held = s.presets[static_cast<std::size_t>(p)];
            held.clear();
            for (std::size_t i = 0; i < s.maps.size(); ++i)
                if (HoldsPreset(*s.maps[i], static_cast<uint16_t>(p))) held.insert(static_cast<int>(i));
        }
        s.presetsBuiltFor = s.globalIncrement;
    }
    s.isDirty = false;
    return list;
}

// Posts the palette notification on the change from clean to dirty only. Further calls stay silent
// until update() or reset() clears the flag, so a burst of edits gives one notification.
void DPresetUtilization::setDirty() {
    State& s = S();
    if (s.isDirty) return;
    s.isDirty = true;
    platform::PlNotificationCenter::defaultCenter().postNotificationName(kPxPaletteChangedNotification);
}

bool DPresetUtilization::isDirty() {
    return S().isDirty;
}

int DPresetUtilization::globalIncrement() {
    return S().globalIncrement;
}

// With fixture identities or a filter, each fixture is asked a specific question; with neither,
// the collected maps answer. isConsistent is meaningful for the first case only: it stays false
// for the second and for a number that is no preset.
std::set<uint32_t> DPresetUtilization::usedScenes(uint16_t preset, const std::vector<const void*>* fixtureIDs,
                                                  const DFuncFilter* filter, bool* isConsistent) {
    if (isConsistent) *isConsistent = false;
    // Runs before the number check, so even a rejected preset number leaves the maps refreshed.
    const std::vector<PxPresetUtilFixtureRef> list = update();
    std::set<uint32_t> result;
    if (!IsPresetNumber(preset)) return result;
    if (fixtureIDs || filter) {
        if (isConsistent) *isConsistent = true;
        bool first = true;
        std::set<int> reference;
        for (int i : PositionsOf(list, fixtureIDs)) {
            DPresetUtilSpecific question;
            question.preset = preset;
            if (filter) question.filter = *filter;
            list[static_cast<std::size_t>(i)]->updatePresetUtilization(nullptr, &question);
            const std::set<int> answer = question.scenes ? *question.scenes : std::set<int>();
            for (int id : answer) result.insert(static_cast<uint32_t>(id));
            // The first fixture's answer is the reference for the others. Answers {3, 5}, {3, 5}
            // and {3} give the result {3, 5} and an inconsistent verdict; an empty answer next to
            // a filled one counts as a difference too.
            if (first) {
                reference = answer;
                first = false;
            } else if (answer != reference && (!answer.empty() || !reference.empty()) && isConsistent) {
                *isConsistent = false;
            }
        }
    } else {
        for (const std::unique_ptr<DUtilizationMap>& map : S().maps)
            for (int id : map->entries[preset].scenes) result.insert(static_cast<uint32_t>(id));
    }
    return result;
}

// False lets the caller delete: no host, no scene uses the preset, or Auto Delete has removed the
// links. Selecting the scenes, cancelling or a failed unlink gives true. Giving fixtures or a
// filter means deleting parameters, and then Auto Delete is not offered.
bool DPresetUtilization::warnIfUsed(uint16_t preset, const std::vector<const void*>* fixtureIDs,
                                    const DFuncFilter* filter) {
    DPresetUtilizationHost* host = S().host;
    if (!host) return false;
    bool consistent = false;
    const std::set<uint32_t> scenes = usedScenes(preset, fixtureIDs, filter, &consistent);
    if (scenes.empty()) return false;

    std::vector<uint32_t> ids(scenes.begin(), scenes.end());
    PlArray sceneKeys = PlArray::mutableArray();
    std::set<int64_t> rows;
    std::string list;
    // Caps the text, not the work: with 12 scenes the alert shows nine names and one line of dots,
    // while sceneKeys and rows still take in all 12.
    int listed = 0;
    for (uint32_t id : ids) {
        const PlString key = SceneKey(id);
        sceneKeys.addObject(key);
        rows.insert(host->rowOfScene(key));
        ++listed;
        if (listed <= 9) {
            const PlString name = host->nameOfScene(key);
            list += "\u2022 " + (name.isNil() ? std::string() : name.str()) + "\n";
        } else if (listed == 10) {
            list += "...\n";
        }
    }
    // Scenes missing from the list report row -1, which must not reach the row selection.
    rows.erase(-1);

    // No modal alert may hold the play thread.
    host->unlockPlaythreadApplyEdits();

    const int sceneCount = static_cast<int>(ids.size());
    const std::size_t fixtureCount = fixtureIDs ? fixtureIDs->size() : 0;
    // Takes several fixtures and several scenes that the fixtures do not share. Deleting a whole
    // preset passes no fixtures, so fixtureCount is 0 and the plain instructions are used,
    // although consistent is false there.
    const bool blunt = fixtureCount >= 2 && sceneCount >= 2 && !consistent;
    const PlString instructions =
        blunt ? PlString::stringWithFormat(
                    "preset %d, you must unlink this preset parameter from scenes.\n\nBLUNT FORCE manual method:\n  1) "
                    "choose 'Select Scenes' below\n  2) unlink the parameter: <Alt+click parameter>\n  3) update "
                    "the scene(s)\n  4) retry delete\n\nNote: This BLUNT FORCE update will have no side effects as "
                    "long as all selected layers in all selected scenes share the same preset reference.\nIf unsure, "
                    "it is safest to repeat this process one scene at a time, or one layer at a time.\n",
                    static_cast<int>(preset))
              : PlString::stringWithFormat(
                    "preset %d, you must unlink this preset parameter from scenes.\n\nManual method:\n  1) choose "
                    "'Select Scenes' below\n  2) unlink the parameter: <Alt+click parameter>\n  3) update the "
                    "scene(s)\n  4) retry delete\n",
                    static_cast<int>(preset));
    const PlString sceneList(list);

    if (fixtureIDs || filter) {
        // Stays 0 without a filter, which leads to the general wording below. A count of 1
        // therefore also proves that filter is not null.
        int paramCount = 0;
        if (filter)
            for (int i = 0; i < 256; ++i) paramCount += filter->HasParam(i) ? 1 : 0;
        PlString title, text;
        std::vector<PlString> buttons;
        // The fixture count is checked because the name is looked up on the first given fixture,
        // through fixtureIDs->front().
        if (paramCount == 1 && fixtureCount > 0) {
            int ident = 128;
            for (int i = 0; i < 128; ++i)
                if (filter->HasParam(i)) {
                    ident = i;
                    break;
                }
            PlString name("");
            const std::vector<PxPresetUtilFixtureRef> list = fixtures();
            for (const PxPresetUtilFixtureRef& f : list)
                if (f && f->identity() == fixtureIDs->front()) {
                    name = f->nameForControl(ident);
                    break;
                }
            if (name.isNil()) name = PlString("");
            title = "Cannot Delete Parameter from Preset";
            text = PlString::stringWithFormat(
                "Before deleting the '%@' parameter in %d fixture(s) from %@\n'%@' in preset %d is referenced by %d "
                "scene(s):\n%@",
                name, static_cast<int>(fixtureCount), instructions, name, static_cast<int>(preset), sceneCount,
                sceneList);
            buttons = {consistent ? PlString("Select Scenes") : PlString("(BLUNT FORCE) Select Scenes"),
                       PlString("Cancel")};
        } else {
            title = "Cannot Delete Parameter(s) from Preset";
            text = PlString::stringWithFormat("Before deleting parameters from %@\nPreset is referenced by %d "
                                              "scene(s):\n%@",
                                              instructions, sceneCount, sceneList);
            buttons = {PlString("Select Scenes"), PlString("Cancel")};
        }
        // The answer is the button's index, so Select Scenes must stay first in both button lists.
        // The deletion is stopped whatever is chosen.
        if (host->runUtilizationAlert(title, text, buttons) == 0) SelectScenes(*host, ids, rows);
        return true;
    }

    const PlString autoText = PlString::stringWithFormat(
        "\nChoosing 'Auto Delete' will:\n  1) unlink preset %d from all scenes\n  2) update the scenes\n  3) delete "
        "preset %d\n",
        static_cast<int>(preset), static_cast<int>(preset));
    // The order of the buttons fixes the meaning of the answer: 0 selects the scenes, 1 unlinks
    // automatically, and anything else counts as cancelling.
    const int answer = host->runUtilizationAlert(
        "Cannot Delete Preset",
        PlString::stringWithFormat("Before deleting %@%@\nPreset is referenced by %d scene(s):\n%@", instructions,
                                   autoText, sceneCount, sceneList),
        {PlString("Select Scenes"), PlString("Auto Delete"), PlString("Cancel")});
    if (answer == 0) {
        SelectScenes(*host, ids, rows);
        return true;
    }
    if (answer != 1) return true;

    // Auto Delete: the links become the preset's values in every scene.
    for (const PxPresetUtilFixtureRef& f : fixtures())
        if (f) f->autoUnlinkFromPreset(preset, sceneKeys);
    // Checks the outcome by collecting the uses again over all fixtures. usedScenes() calls
    // update() first, so maps that the fixtures refill after the unlinking are taken into account.
    if (!usedScenes(preset, nullptr, nullptr, nullptr).empty()) {
        host->runUtilizationAlert("Error", "Failed to automatically unlink scene(s).  Please retry.",
                                  {PlString("OK")});
        return true;
    }
    const std::set<uint32_t> selected = host->selectedSceneIDs();
    if (selected.size() == 1) {
        // The live values follow the unlinked scene.
        host->selectSceneWithKey(SceneKey(*selected.begin()), true);
    } else {
        // With no scene or several scenes selected there is no single one to recall, so each
        // fixture's live state is unlinked directly.
        for (const PxPresetUtilFixtureRef& f : fixtures())
            if (f) f->unlinkLiveFromPreset(preset);
    }
    return false;
}

// Asks the fixtures themselves instead of the maps, so the answer does not depend on an earlier
// update().
bool DPresetUtilization::anyDataLeft(uint16_t preset) {
    for (const PxPresetUtilFixtureRef& f : fixtures())
        if (f && f->hasPreset(preset)) return true;
    return false;
}

// Gives the selection as positions in the host's fixture list, the form the maps and per-preset
// sets use. shownPxFixId is written even when there is no host, with 0.
std::set<int> DPresetUtilization::selectedFixtureBits(uint16_t* shownPxFixId) {
    std::set<int> bits;
    DPresetUtilizationHost* host = S().host;
    if (shownPxFixId) *shownPxFixId = host ? host->shownTilePxFixId() : 0;
    if (!host) return bits;
    const std::vector<PxPresetUtilFixtureRef> list = host->utilizationFixtures();
    for (const PxPresetUtilFixtureRef& sel : host->utilizationSelection()) {
        if (!sel) continue;
        // Compared by identity because two wrappers of one fixture may be different objects. A
        // selected fixture that is not in the list adds no position.
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] && list[i]->identity() == sel->identity()) {
                bits.insert(static_cast<int>(i));
                break;
            }
    }
    return bits;
}

// Merges into the existing entries without clearing them; EnsureBuiltFor does that beforehand. It
// reads the maps as they are and does not call update().
void DPresetUtilization::updatePresetFuncFilterCache(const std::set<int>& selection, uint16_t pxFixId) {
    State& s = S();
    FuncFilterCache& c = s.cache;
    // The key is stored before the work starts, so after an exception the entries gathered so far
    // stay in use until the selection, type or increment changes.
    c.stamp = s.globalIncrement;
    c.selection = selection;
    c.hasSelection = true;
    c.pxFixId = pxFixId;
    try {
        const std::vector<PxPresetUtilFixtureRef> list = fixtures();
        for (int b : selection) {
            if (b < 0 || static_cast<std::size_t>(b) >= s.maps.size() || static_cast<std::size_t>(b) >= list.size())
                continue;
            const DUtilizationMap& map = *s.maps[static_cast<std::size_t>(b)];
            const PxPresetUtilFixtureRef& f = list[static_cast<std::size_t>(b)];
            // Fixtures of another type are left out, so the entries describe parameters of the
            // asked pxFixId alone.
            if (!map.definedPresets || !f || f->pxFixId() != pxFixId) continue;
            for (uint16_t p : *map.definedPresets)
                if (IsPresetNumber(p)) c.entries[p] = c.entries[p] | f->filterForPreset(p);
        }
    } catch (const std::exception&) {
        platform::PlLog(platform::PlLogLevel::Error, "ERROR: preset utilization failed to identify parameter & selection");
    }
}

// The answer is for the selection as a whole: one selected fixture of the type holding the
// parameter in this preset is enough.
bool DPresetUtilization::preset(uint16_t preset, const std::set<int>& selection, uint16_t pxFixId,
                                int controlIdent) {
    EnsureBuiltFor(selection, pxFixId);
    if (controlIdent < 0 || controlIdent > 255 || !IsPresetNumber(preset)) return false;
    return S().cache.entries[preset].HasParam(controlIdent);
}

int DPresetUtilization::stateForPresetID(uint16_t presetID, const std::set<int>& selection, uint16_t pxFixId,
                                         int controlIdent) {
    State& s = S();
    // An increment of 0 means no map has reported data yet. Otherwise the maps are reused until
    // setDirty() is called, which keeps repeated cell queries cheap.
    if (s.globalIncrement == 0 || s.isDirty) update();
    if (!IsPresetNumber(presetID)) return 0;
    int state = 0;
    const std::set<int>& holders = s.presets[presetID];
    for (int b : selection) {
        // With selection {0, 2} and holders {2, 5}, position 0 is skipped and position 2 decides:
        // 1 if the parameter is held or controlIdent is 0, which asks for no parameter, and 2
        // otherwise.
        if (!holders.count(b)) continue;
        if (controlIdent == 0) return 1;
        if (preset(presetID, selection, pxFixId, controlIdent)) return 1;
        state = 2;
    }
    return state;
}

// State 1 draws the preset's own bullet on each call, state 2 shares one grey bullet, and other
// states give a null image and leave rect untouched.
QImage DPresetUtilization::bulletImageForPresetID(uint16_t preset, int state, QRectF* rect) {
    State& s = S();
    if (state == 1) {
        DValueStatus status;
        status.nonHomeVal = 1;
        status.presetPaletteNumber = preset;
        QRectF r;
        QImage image = editors::ValueEditor::bulletImageForPresetGrid(status, &r);
        if (rect) *rect = r;
        return image;
    }
    if (state == 2) {
        // Built once and kept together with its rectangle. If the plain bullet comes back null
        // nothing is stored, so the next call tries again.
        if (s.greyBullet.isNull()) {
            DValueStatus status;
            status.nonHomeVal = 1;
            const QImage plain = editors::ValueEditor::bulletImageForPresetGrid(status, &s.greyRect);
            if (!plain.isNull()) {
                QImage tinted = plain.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                QPainter p(&tinted);
                // SourceAtop keeps the bullet's alpha, so the grey fill colours its shape and
                // leaves the transparent surroundings clear.
                p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
                p.fillRect(tinted.rect(), QColor::fromRgbF(1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0));
                // Painting must be finished before the image is stored and handed out.
                p.end();
                s.greyBullet = tinted;
            }
        }
        if (rect && !s.greyBullet.isNull()) *rect = s.greyRect;
        return s.greyBullet;
    }
    return QImage();
}

// Offers the preset numbers that a selected fixture of the type defines and whose merged filter
// has the parameter. The list is empty unless pxFixId is the type of the shown tile.
std::vector<std::string> DPresetUtilization::completionsForControlIdent(int controlIdent, uint16_t pxFixId) {
    State& s = S();
    if (s.globalIncrement == 0 || s.isDirty) update();
    uint16_t shown = 0;
    const std::set<int> selection = selectedFixtureBits(&shown);
    EnsureBuiltFor(selection, pxFixId);
    // An integer set removes duplicates between fixtures and sorts by value, so 2 comes before 10,
    // which sorting the strings would reverse.
    std::set<int> numbers;
    if (pxFixId == shown && controlIdent >= 0 && controlIdent <= 255) {
        const std::vector<PxPresetUtilFixtureRef> list = fixtures();
        for (int b : selection) {
            if (static_cast<std::size_t>(b) >= s.maps.size() || static_cast<std::size_t>(b) >= list.size()) continue;
            const DUtilizationMap& map = *s.maps[static_cast<std::size_t>(b)];
            if (!map.definedPresets || !list[static_cast<std::size_t>(b)] ||
                list[static_cast<std::size_t>(b)]->pxFixId() != pxFixId)
                continue;
            for (uint16_t p : *map.definedPresets)
                if (IsPresetNumber(p) && s.cache.entries[p].HasParam(controlIdent)) numbers.insert(p);
        }
    }
    std::vector<std::string> out;
    for (int n : numbers) out.push_back(std::to_string(n));
    return out;
}

// True as soon as one fixture accepts the filters of the given scenes, combined per fixture. An
// empty scene set gives false.
bool DPresetUtilization::canUpdateWithPresets(const std::set<uint32_t>& sceneIDs) {
    State& s = S();
    const std::vector<PxPresetUtilFixtureRef> list = update();
    for (std::size_t i = 0; i < list.size() && i < s.maps.size(); ++i) {
        if (!list[i]) continue;
        const DUtilizationMap& map = *s.maps[i];
        DFuncFilter combined;
        bool any = false;
        for (uint32_t id : sceneIDs) {
            // sceneRows leads from the scene key to an index into sceneFilters; a scene this
            // fixture has no row for adds nothing.
            const auto row = map.sceneRows.find(SceneKey(id).str());
            if (row == map.sceneRows.end() || row->second >= map.sceneFilters.size()) continue;
            combined = combined | map.sceneFilters[row->second];
            any = true;
        }
        // A fixture without a row for any of the scenes is not asked, so an empty filter cannot
        // decide the answer.
        if (any && list[i]->canUpdateWithPresets(combined)) return true;
    }
    return false;
}
