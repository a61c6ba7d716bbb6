// Adding fixtures: one fixture, or a server collection laid out from the
// server's blueprints (current profile types) or from its collection
// template (older types); creating a fixture object from its entry.

#include "app/patchops/PxPatchOperations.h"

#include "foundation/OvLog.h"
#include "foundation/SaturatedInt.h"
#include "foundation/VLog.h"

#include <algorithm>
#include <cstdlib>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

constexpr int kSlots = 512;

// Nil becomes a new empty dictionary, so callers can set keys on the result without a test. The
// deep copy keeps a child's "Location" apart from the one passed in, so each child can get its own
// address.
PlDictionary DeepMutable(const PlDictionary& d) {
    return d.isNil() ? PlDictionary::mutableDictionary() : d.deepMutableCopy().asDictionary();
}

bool IsDmxLocation(const PlDictionary& location) {
    const std::string protocol = location.stringForKey("Protocol").str();
    return protocol == "ArtNet" || protocol == "sACN";
}

// Leading digits count: "12 layers" gives 12, and text without a number gives 0. Nil gives 0 too,
// so callers that must tell "not given" from "none" test isNil() themselves.
int LayerCount(const PlString& maxLayersStr) {
    return maxLayersStr.isNil() ? 0 : std::atoi(maxLayersStr.UTF8String());
}

// Older server types name their master and layer profiles after the server.
PlString TemplateProfileName(const PlString& type, int subProfile) {
    // The type's prefix and the sub-profile together pick the name: a "Pexa Layer" type with 12 or
    // 13 becomes "Pexa Layer V38 Halvor". For 6 only a master is renamed, and a type with neither
    // prefix comes back unchanged.
    const bool master = type.hasPrefix("Pexa Master");
    const bool layer = type.hasPrefix("Pexa Layer");
    switch (subProfile) {
    case 6:
        return master ? PlString("Pexa Master Panoramic Dual") : type;
    case 10:
    case 11:
        return master ? PlString("Pexa Master V3 Halvor") : layer ? PlString("Pexa Layer V3 Halvor") : type;
    case 12:
    case 13:
        return master ? PlString("Pexa Master V38 Halvor") : layer ? PlString("Pexa Layer V38 Halvor") : type;
    case 14:
    case 15:
        return master ? PlString("Pexa Master V38 Bexi") : layer ? PlString("Pexa Layer V38 Bexi") : type;
    default:
        return type;
    }
}

PxPatchBlueprintMaker& BlueprintMaker() {
    static PxPatchBlueprintMaker maker;
    return maker;
}

} // namespace

void InstallPatchBlueprintMaker(PxPatchBlueprintMaker maker) {
    BlueprintMaker() = std::move(maker);
}

bool PxPatchBlueprintMakerInstalled() {
    return static_cast<bool>(BlueprintMaker());
}

PlDictionary PxPatchCreateBlueprints(int address, int outputCount, int layerCount, const PlDictionary& profiles,
                                     int type) {
    const PxPatchBlueprintMaker& maker = BlueprintMaker();
    return maker ? maker(address, outputCount, layerCount, profiles, type) : PlDictionary();
}

PxPatchFixture* PxPatchOperations::asPatch(PxConnectedFixture* f) const {
    return dynamic_cast<PxPatchFixture*>(f);
}

// The first match decides: if that fixture is not a PxPatchFixture the result is null and the
// search does not go on.
PxPatchFixture* PxPatchOperations::fixtureWithName(const std::string& name) const {
    for (PxConnectedFixture* f : connections_.fixtures())
        if (f && f->hasFixtureName(name)) return asPatch(f);
    return nullptr;
}

// The universe pointer may be null. For a null server it is not written, so callers that read it
// set a value first.
PxPatchFixture* PxPatchOperations::dualPartner(PxPatchFixture* server, int* universe) {
    if (!server) return nullptr;
    return asPatch(connections_.findDualIndependentFixture(server, universe));
}

std::vector<PxPatchFixture*> PxPatchOperations::backupsOf(PxPatchFixture* fixture) {
    std::vector<PxPatchFixture*> out;
    for (PxConnectedFixture* b : connections_.findBackupServers(fixture))
        if (PxPatchFixture* p = asPatch(b)) out.push_back(p);
    return out;
}

// Turns an entry that already stands in the host's fixture list into a live fixture, so callers
// store the entry first. Returns null and adds nothing to the connections when the entry or its
// profile is missing, when a show controller exists already and another is asked for, or when the
// host makes no fixture.
PxPatchFixture* PxPatchOperations::addFixtureWithName(const PlString& name, const PlDictionary& profiles) {
    const PlDictionary list = host_.fixtureList();
    const PlDictionary entry = list.dictionaryForKey(name);
    const PlDictionary profile = profiles.dictionaryForKey(entry.stringForKey("FixtureLibraryWithVProfilesRef"));
    if (entry.isNil() || profile.isNil()) {
        host_.runCriticalShowAlert("Could not load show due to invalid profile reference.", "", false, 0);
        return nullptr;
    }
    const bool isShowController = profile.stringForKey("Type").str() == "Show Controller";
    if (isShowController && showController_) return nullptr;
    // A child's primary server is read from its parent's entry, because the entries built below
    // carry primaryServerName on the server alone. The parent must therefore be in the list before
    // its children are created.
    const PlString parent = entry.stringForKey("Parent");
    const PlString primary = parent.isNil() ? entry.stringForKey("primaryServerName")
                                            : list.dictionaryForKey(parent).stringForKey("primaryServerName");
    PxPatchFixture* fixture = host_.createFixture(entry, profile, primary.str());
    if (!fixture) return nullptr;
    connections_.fixtures().push_back(fixture);
    if (isShowController) {
        showController_ = fixture;
        host_.showControllerCreated(fixture, fixture->grandMasterControlIdent());
    }
    return fixture;
}

// Does the whole job with the play thread stopped and puts it back to its earlier state near the
// end, so a return added in between would leave it stopped. The autosave is taken before the patch
// changes.
void PxPatchOperations::addFixtureFromDialog(const PlString& name, const PlDictionary& location,
                                             const PlString& maxLayersStr, int outputCount,
                                             const PlDictionary& /*profiles*/, int subProfile, const PlString& profileStr,
                                             const PlString& primaryServerName) {
    const size_t before = connections_.fixtures().size();
    const bool wasRunning = host_.runPlayThread(false);
    host_.autosave("", false);
    host_.updateConsoleProfiles();
    host_.resetDefaultProfiles();

    if (profileStr.hasPrefix(".")) {
        const PlDictionary edited = host_.editedProfiles();
        const PlDictionary collection = edited.dictionaryForKey(profileStr);
        addFixtureCollection(name, profileStr, collection, location, maxLayersStr, outputCount, edited, subProfile,
                             primaryServerName, nullptr);
        PxPatchFixture* server = fixtureWithName(name.str());
        int partnerUniverse = 0;
        // A dual independent server comes as a pair. The dualPartner call does two jobs here: it
        // tells whether the partner exists already, and it supplies the universe for the one about
        // to be added.
        if (subProfile == kPexaProfileDualIndependent && server && server->parentName().empty() &&
            !dualPartner(server, &partnerUniverse)) {
            PlDictionary partnerLocation = PlDictionary::mutableDictionary();
            // Copied key by key so that an absent value stays absent. Universe and
            // passthroughArtnetUniv are not in the list because the partner gets its own below.
            for (const char* key : {"Protocol", "DisableArtnet", "DmxAddressOneBased", "IP_addr",
                                    "enablePassthroughArtnet", "enablePassthroughSACN"}) {
                const PlObject value = location.objectForKey(key);
                if (!value.isNil()) partnerLocation.setObject(value, key);
            }
            partnerLocation.setObject(PlNumber::of(partnerUniverse), "Universe");
            // The pass-through universe moves by as much as the DMX universe: from 3 to 7 with
            // pass-through 10 gives 7 - 3 + 10 = 14. The subtraction runs in 64 bits so that it
            // cannot overflow.
            partnerLocation.setObject(
                PlNumber::of(SumClamped(std::int64_t{partnerUniverse} - location.intForKey("Universe"),
                                        location.intForKey("passthroughArtnetUniv"))),
                "passthroughArtnetUniv");
            // When a primary server is named, the new partner takes that server's own partner as
            // its primary, which keeps the two pairs side by side. It stays nil if none is found.
            PlString partnerPrimary;
            if (!primaryServerName.isNil() && primaryServerName.length() > 0)
                if (PxPatchFixture* p = dualPartner(fixtureWithName(primaryServerName.str()), nullptr))
                    partnerPrimary = PlString(p->fixtureName());
            addFixtureCollection(PlString::stringWithFormat("%@R", name), profileStr, collection, partnerLocation,
                                 maxLayersStr, outputCount, edited, kPexaProfileDualIndependent, partnerPrimary,
                                 nullptr);
        }
    } else {
        addFixture(name, profileStr, location);
    }

    host_.commitProfilesIfNeeded();
    host_.markDocumentChanged();
    if (PxPatchFixture* added = fixtureWithName(name.str())) {
        host_.selectInBrowser(added);
        host_.showFirstLayerPanel(added);
    }
    host_.resetForcedOutputCounter();
    host_.runPlayThread(wasRunning);
    // The size taken at the start shows whether the patch was empty before this call; only then is
    // a first scene added, and only in scene mode.
    if (before == 0 && !connections_.fixtures().empty() && host_.isInSceneMode()) host_.addFirstScene();
}

// The tests come before any change: an unknown profile, a name in use or a DMX conflict returns
// without adding an entry. Locations other than ArtNet and sACN skip the conflict test.
void PxPatchOperations::addFixture(const PlString& name, const PlString& profileStr, const PlDictionary& location) {
    const PlDictionary profiles = host_.editedProfiles();
    const PlDictionary profile = profiles.dictionaryForKey(profileStr);
    if (profile.isNil()) {
        VLog::LogFmt(2, "Error - fixture '%s' not found\n", profileStr.UTF8String());
        return;
    }
    const PlDictionary list = host_.fixtureList();
    if (list.containsKey(name)) {
        const std::string text = PlString::stringWithFormat("Error - Fixture '%@' already exists!\n", name).str();
        VLog::LogFmt(2, "%s", text.c_str());
        if (alert("ERROR adding existing Fixture", text,
                  {"Restore an autosaved showfile", "Cancel (Don't add fixture)"}, true) == 0)
            host_.restoreAutosavedShow();
        return;
    }
    PlDictionary entry = PlDictionary::mutableDictionary();
    entry.setObject(profileStr, "FixtureLibraryWithVProfilesRef");
    entry.setObject(DeepMutable(location), "Location");
    entry.setObject(name, "Name");
    entry.setObject(name, "fixtureNamePrefix");
    logPatch(entry, name);
    if (IsDmxLocation(location)) {
        const PxConflict conflict = wouldCauseConflict(entry, name, nullptr, profile.intForKey("Channels"));
        reportConflicts("ERROR adding fixture", conflict.code, conflict.message);
        if (conflict.code != 0) return;
    }
    // The entry must be stored before the next call, which looks it up by name through the host.
    // This works only while list refers to the host's own dictionary and not to a copy.
    list.setObject(DeepMutable(entry), name);
    addFixtureWithName(name, profiles);
    rebuild();
    host_.setCurrentSequenceAndScenes();
}

// Builds the entry without storing it. An empty primary name leaves the key out altogether, and
// only the low byte of subProfile is kept: 0x10E is stored as 14.
PlDictionary PxPatchOperations::serverEntry(const PlString& name, const PlString& profileStr,
                                            const PlDictionary& location, const PlString& primaryServerName,
                                            int subProfile) {
    PlDictionary entry = PlDictionary::mutableDictionary();
    entry.setObject(profileStr, "FixtureLibraryWithVProfilesRef");
    entry.setObject(name, "fixtureNamePrefix");
    entry.setObject(name, "Name");
    entry.setObject(DeepMutable(location), "Location");
    if (!primaryServerName.isNil() && primaryServerName.length() > 0)
        entry.setObject(primaryServerName, "primaryServerName");
    entry.setObject(PlNumber::of(subProfile & 0xFF), "PexaProfileType");
    return entry;
}

// Changes an entry in place; the caller has checked that it is in the list. Without a layer count
// the name clash is only logged. With the same profile just the location and sibling change. With
// another profile the whole entry is merged, the live fixture's cue data is updated and a relaunch
// is asked for.
void PxPatchOperations::updateExistingEntry(const PlDictionary& entry, const PlString& name, bool layerCountGiven,
                                            const PlDictionary& profiles) {
    const PlDictionary existing = host_.fixtureList().dictionaryForKey(name);
    if (!layerCountGiven) {
        VLog::LogFmt(6, "Error - Fixture '%s' already exists!\n", name.UTF8String());
        return;
    }
    const PlString ref = entry.stringForKey("FixtureLibraryWithVProfilesRef");
    if (existing.stringForKey("FixtureLibraryWithVProfilesRef").isEqual(ref)) {
        existing.setObject(entry.objectForKey("Location"), "Location");
        // An old sibling number has to go when the new entry has none, or it would outlive the
        // update.
        if (entry.containsKey("Sibling"))
            existing.setObject(entry.objectForKey("Sibling"), "Sibling");
        else
            existing.removeObjectForKey("Sibling");
        VLog::LogFmt(4, "Updating layer count... updating only location for existing Fixture '%s'", name.UTF8String());
        return;
    }
    existing.addEntriesFromDictionary(entry);
    if (PxPatchFixture* fixture = fixtureWithName(name.str()))
        fixture->updateCueDataWithNewProfile(profiles.dictionaryForKey(ref));
    gRelaunchRequiredForPatchChg = true;
    VLog::LogFmt(4, "Updating profile for Fixture '%s'.  Relaunch required", name.UTF8String());
}

// The result tells whether a relaunch is needed, not whether anything was added. New entries
// gather in toAdd and are created at the end, while entries already in the list are updated on the
// way. The older layout leaves blueprintsOut untouched.
bool PxPatchOperations::addFixtureCollection(const PlString& name, const PlString& profileStr,
                                             const PlDictionary& collection, const PlDictionary& location,
                                             const PlString& maxLayersStr, int outputCount,
                                             const PlDictionary& profiles, int subProfile,
                                             const PlString& primaryServerName, PlArray* blueprintsOut) {
    if ((subProfile & 0xFF) < kPexaProfileFirstBlueprint)
        return oldPExaV3_addFixtureCollection(name, profileStr, collection, location, maxLayersStr, profiles,
                                              subProfile, primaryServerName);
    const int layers = LayerCount(maxLayersStr);
    const PlDictionary blueprint = host_.createBlueprints(location.intForKey("DmxAddressOneBased"), outputCount,
                                                         layers, profiles, subProfile & 0xFF);
    if (blueprint.isNil()) {
        alert("Bad Profile Type", "Bad Profile Type", {"OK"}, true);
        return gRelaunchRequiredForPatchChg != 0;
    }
    const PlArray entries = blueprint.arrayForKey("kPxPatchKeyBlueprints");
    const PlDictionary list = host_.fixtureList();
    const bool layerCountGiven = !maxLayersStr.isNil();

    // A new server goes in first, so that the last loop stores it before its children look up
    // their parent.
    std::vector<std::pair<PlString, PlDictionary>> toAdd;
    const PlDictionary server = serverEntry(name, profileStr, location, primaryServerName, subProfile);
    if (list.containsKey(name)) {
        const PlDictionary existing = list.dictionaryForKey(name);
        // Compared before the merge below overwrites the old type. An equal type does not lower
        // the flag, so an earlier reason to relaunch stands.
        if (existing.intForKey("PexaProfileType") != server.intForKey("PexaProfileType"))
            gRelaunchRequiredForPatchChg = true;
        existing.addEntriesFromDictionary(server);
    } else {
        toAdd.emplace_back(name, server);
    }

    const int universe = location.intForKey("Universe");
    for (size_t i = 0; i < entries.count(); ++i) {
        const PlDictionary bp = entries.objectAtIndex(i).asDictionary();
        const PlString childName = PlString::stringWithFormat("%@ %@", name, bp.stringForKey("suffix"));
        const PlString type = bp.stringForKey("Type");
        const PlDictionary profile = profiles.dictionaryForKey(type);
        if (profile.isNil()) {
            VLog::LogFmt(2, "Error - fixture '%s' or profile '%s' not found\n", childName.UTF8String(),
                         type.UTF8String());
            continue;
        }
        const int address = bp.intForKey("DmxAddressOneBased");
        const int channels = profile.intForKey("Channels");
        const int offset = bp.intForKey("UniverseOffsetV4");
        // The last slot used is address + channels - 1: 20 channels at 493 end at 512 and fit, at
        // 494 they end at 513 and do not. This ends the layout before toAdd is stored, while a
        // missing profile skips just one child.
        if (address + channels - 1 > kSlots) {
            const std::string text =
                PlString::stringWithFormat(
                    "ERROR patching Pexa.  DMX address %d+%d=%d is greater than 512, beyond end of Universe %d", address,
                    channels, address + channels, offset + universe)
                    .str();
            VLog::LogFmt(2, "%s", text.c_str());
            alert("Conflict", text, {"OK"}, true);
            return gRelaunchRequiredForPatchChg != 0;
        }
        PlDictionary childLocation = DeepMutable(location);
        childLocation.setObject(PlNumber::of(address), "DmxAddressOneBased");
        // A child keeps the server's universe and carries its distance in UniverseOffsetV4. The
        // older layout writes the moved universe itself.
        childLocation.setObject(PlNumber::of(universe), "Universe");
        childLocation.setObject(PlNumber::of(offset), "UniverseOffsetV4");
        PlDictionary child = PlDictionary::mutableDictionary();
        child.setObject(type, "FixtureLibraryWithVProfilesRef");
        child.setObject(childLocation, "Location");
        child.setObject(childName, "Name");
        child.setObject(name, "fixtureNamePrefix");
        child.setObject(name, "Parent");
        if (bp.containsKey("Sibling")) child.setObject(bp.objectForKey("Sibling"), "Sibling");
        if (list.containsKey(childName))
            updateExistingEntry(child, childName, layerCountGiven, profiles);
        else
            toAdd.emplace_back(childName, child);
    }

    // The new entries are all tested before the first is stored, so a conflict on the last one
    // leaves none of them in the list.
    for (const auto& [entryName, entry] : toAdd) {
        const int channels = profiles.dictionaryForKey(entry.stringForKey("FixtureLibraryWithVProfilesRef"))
                                 .intForKey("Channels");
        const PxConflict conflict = wouldCauseConflict(entry, entryName, nullptr, channels);
        reportConflicts("ERROR adding fixture", conflict.code, conflict.message);
        if (conflict.code != 0) {
            alert("Conflict Resolution Help",
                  "If you are wanting to reconfigure an existing Pexa fixture, right click on the Server in the "
                  "browser, choose 'Change Configuration'.  There, you can change the number of 'Active Layers', IP "
                  "address, and Artnet/sACN location.",
                  {"OK"}, true);
            return gRelaunchRequiredForPatchChg != 0;
        }
    }
    for (const auto& [entryName, entry] : toAdd) {
        logPatch(entry, entryName);
        list.setObject(entry, entryName);
        addFixtureWithName(entryName, profiles);
    }
    rebuild();
    host_.setCurrentSequenceAndScenes();
    if (blueprintsOut) *blueprintsOut = entries;
    return gRelaunchRequiredForPatchChg != 0;
}

// Puts values that are not dictionaries first, then the templates by sibling number: a "Type"
// string, "Master" with 1 and "Layer 1" with 2 come out in that order. The older layout relies on
// this, since the server under "Type" must be stored before its children.
std::vector<std::string> PxPatchOperations::collectionSortBySibling(const PlDictionary& collection) {
    std::vector<std::string> keys = collection.keys();
    // The plain sort settles ties, because the stable sort keeps the order of equal elements.
    // Without it, templates sharing a sibling number would stand in whatever order keys() gave.
    std::sort(keys.begin(), keys.end());
    std::stable_sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
        const PlObject va = collection.objectForKey(a);
        const PlObject vb = collection.objectForKey(b);
        if (!va.isDictionary() || !vb.isDictionary()) return !va.isDictionary() && vb.isDictionary();
        const int sa = va.asDictionary().intForKey("Sibling");
        const int sb = vb.asDictionary().intForKey("Sibling");
        if (sa == sb) {
            VLog::LogFmt(2, "ERROR: dupicate sibling #'s %d vs. %d!", sa, sb);
            return false;
        }
        return sa < sb;
    });
    return keys;
}

// Walks the sorted template once, then repeats its last layer until n layers are numbered. The
// address a, universe u and pass-through universe p move along from child to child. Unlike the
// blueprint layout, each new entry is checked and created before the next one is worked out.
bool PxPatchOperations::oldPExaV3_addFixtureCollection(const PlString& name, const PlString& profileStr,
                                                       const PlDictionary& collection, const PlDictionary& location,
                                                       const PlString& maxLayersStr, const PlDictionary& profiles,
                                                       int subProfile, const PlString& primaryServerName) {
    const std::vector<std::string> keys = collectionSortBySibling(collection);
    int a = location.intForKey("DmxAddressOneBased");
    int u = location.intForKey("Universe");
    int p = location.intForKey("passthroughArtnetUniv");
    const bool layerCountGiven = !maxLayersStr.isNil();
    const int n = LayerCount(maxLayersStr);
    std::string joined = "(";
    for (size_t i = 0; i < keys.size(); ++i) joined += (i ? ", " : "") + keys[i];
    joined += ")";
    OvPrintf("coll layers %d, %s\n", n, joined.c_str());
    // A nil layer string counts as 0, so it ends here just as "0" does.
    if (n <= 0) return gRelaunchRequiredForPatchChg != 0;

    const bool passthrough = location.boolForKey("enablePassthroughArtnet") || location.boolForKey("enablePassthroughSACN");
    const PlDictionary list = host_.fixtureList();
    auto isLayerTemplate = [&](const std::string& key) {
        return key.rfind("Layer", 0) == 0 && collection.objectForKey(key).isDictionary();
    };
    // L is the latest layer number and lastL its value before the latest turn. For "Type",
    // "Master", "Layer 1" with sibling 1, "Layer 2" and n = 4, L goes 0, 0, 1, 2; the "Layer 2"
    // template is then taken twice more for 3 and 4.
    int L = 0;
    int lastL = 0;
    for (size_t k = 0;; ++k) {
        if (keys.empty()) break;
        if (k >= keys.size()) {
            if (!isLayerTemplate(keys.back())) break;
            // Taking the last template again only helps while it numbers a
            // further layer.
            if (k > keys.size() && L <= lastL) break;
        }
        lastL = L;
        std::string key = keys[std::min(k, keys.size() - 1)];
        const PlObject value = collection.objectForKey(key);

        PlString entryName;
        PlDictionary entry;
        int channels = 0;
        // The "Type" key stands for the server itself. It does not move a, so the first child
        // starts at the address given for the collection.
        if (key == "Type") {
            entryName = name;
            entry = serverEntry(name, profileStr, location, primaryServerName, subProfile);
            channels = collection.intForKey("Channels");
            if (list.containsKey(name)) {
                const PlDictionary existing = list.dictionaryForKey(name);
                if (existing.intForKey("PexaProfileType") != entry.intForKey("PexaProfileType"))
                    gRelaunchRequiredForPatchChg = true;
                existing.addEntriesFromDictionary(entry);
                entry = nullptr;
            }
        } else if (value.isDictionary()) {
            // Works on a copy because the name and sibling are rewritten below, and the same
            // template may be taken again for the next layer.
            PlDictionary t = value.asDictionary().deepMutableCopy().asDictionary();
            if (layerCountGiven && key.rfind("Layer", 0) == 0) {
                // The first layer keeps its template's sibling number; later ones count on from
                // it, whatever their own template says.
                L = L == 0 ? t.intForKey("Sibling") : L + 1;
                key = PlString::stringWithFormat("Layer %d", L).str();
                t.setObject(PlString(key), "Name");
                t.setObject(PlNumber::of(L), "Sibling");
            }
            entryName = PlString::stringWithFormat("%@ %@", name, PlString(key));
            const PlString type = TemplateProfileName(t.stringForKey("Type"), subProfile & 0xFF);
            const PlDictionary profile = profiles.dictionaryForKey(type);
            if (profile.isNil()) {
                VLog::LogFmt(2, "Error - fixture '%s' or profile '%s' not found\n", entryName.UTF8String(),
                             type.UTF8String());
                // The continue jumps past the test at the end of the loop, so it is made here as
                // well. Otherwise a missing profile on layer n would let a further layer be
                // numbered.
                if (L >= n) break;
                continue;
            }
            channels = profile.intForKey("Channels");
            // A child is not split over two universes: 40 channels at 480 would end at 519, so it
            // moves to address 1 of the next universe. The pass-through universe follows only if a
            // pass-through is enabled.
            if (a + channels - 1 > kSlots) {
                ++u;
                a = 1;
                if (passthrough) ++p;
            }
            PlDictionary childLocation = DeepMutable(location);
            childLocation.setObject(PlNumber::of(a), "DmxAddressOneBased");
            childLocation.setObject(PlNumber::of(u), "Universe");
            childLocation.setObject(PlNumber::of(p), "passthroughArtnetUniv");
            entry = PlDictionary::mutableDictionary();
            entry.setObject(type, "FixtureLibraryWithVProfilesRef");
            entry.setObject(childLocation, "Location");
            entry.setObject(entryName, "Name");
            entry.setObject(name, "fixtureNamePrefix");
            entry.setObject(name, "Parent");
            if (t.containsKey("Sibling")) entry.setObject(t.objectForKey("Sibling"), "Sibling");
            // Moved on before the list is consulted, so a child that exists already still takes up
            // its channels and later ones keep their places.
            a += channels;
            if (list.containsKey(entryName)) {
                updateExistingEntry(entry, entryName, layerCountGiven, profiles);
                entry = nullptr;
            }
        }

        if (!entry.isNil()) {
            const PxConflict conflict = wouldCauseConflict(entry, entryName, nullptr, channels);
            reportConflicts("ERROR adding fixture", conflict.code, conflict.message);
            // A conflict code with bit 0x200 passes over this entry and the walk goes on. Any
            // other conflict ends it, and entries stored on earlier turns stay in the list.
            if (conflict.code == 0) {
                VLog::LogFmt(4, "[Patch] Adding PExaV3 fixture '%s'", entryName.UTF8String());
                list.setObject(DeepMutable(entry), entryName);
                addFixtureWithName(entryName, profiles);
            } else if (!(conflict.code & 0x200)) {
                alert("Conflict Resolution Help",
                      "If you are wanting to reconfigure an existing Pexa fixture, right click on the Server in the "
                      "browser, choose 'Change Configuration'.  There, you can change the number of 'Active Layers', "
                      "IP address, and Artnet location.",
                      {"OK"}, true);
                return gRelaunchRequiredForPatchChg != 0;
            }
        }
        // Reached once layer n is done, so template entries sorted behind it are not laid out.
        if (L >= n) break;
    }
    rebuild();
    host_.setCurrentSequenceAndScenes();
    return gRelaunchRequiredForPatchChg != 0;
}
