// Changing patched fixtures afterwards: moving and reshaping a server,
// pairing dual-independent servers, renaming, deleting with children, and
// rebuilding fixtures from their entries when profiles change.

#include "app/patchops/PxPatchOperations.h"

#include "foundation/OvLog.h"
#include "foundation/SaturatedInt.h"
#include "foundation/VLog.h"

#include <algorithm>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

constexpr int kSlots = 512;
constexpr const char* kDualNote =
    "Helmar treats 'Dual Independent' as 2 'servers',\neach with up to 6 layers per output.\nEven though both are on "
    "the same server,\nthey behave like 2 independent servers from Helmar's point of view.\n";

// The copy is deep, so writing into a nested "Location" leaves the source untouched. Nil gives an
// empty mutable dictionary, so callers can set keys without a check of their own.
PlDictionary DeepMutable(const PlDictionary& d) {
    return d.isNil() ? PlDictionary::mutableDictionary() : d.deepMutableCopy().asDictionary();
}

// Inner spaces stay: " Stage  Left " gives "Stage  Left". A name made up of blanks alone gives "".
std::string Trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Accepts null, which counts as no server. Pairing and renaming in reconfigureFixture hang on this
// test.
bool IsServer(const PxPatchFixture* f) {
    return f && f->pxFixId() == kPexaServerFixId;
}

} // namespace

PxPatchOperations::~PxPatchOperations() {
    releasePending();
}

// The list is swapped out first, so a release that leads back here finds it empty and no fixture
// is released twice.
void PxPatchOperations::releasePending() {
    std::vector<PxPatchFixture*> pending;
    pending.swap(pendingRelease_);
    for (PxPatchFixture* f : pending) host_.releaseFixture(f);
}

void PxPatchOperations::rebuild() {
    connections_.updateFixtureConnections();
    releasePending();
}

// The object leaves the connections at once but stays alive in pendingRelease_ until
// releasePending. Callers may therefore still hold the pointer for a while, as reloadFixture does
// when it tests oldObject after the removal.
void PxPatchOperations::removeFixtureObject(PxPatchFixture* fixture) {
    connections_.removeFixture(fixture);
    if (fixture == showController_) showController_ = nullptr;
    pendingRelease_.push_back(fixture);
}

// The type comes from the server's entry in the fixture list, not from the object, and just the
// low byte counts: a stored 272 reads as 16. A null fixture gives 0, which the callers take as
// "type unknown".
int PxPatchOperations::serverProfileType(PxPatchFixture* fixture) {
    if (!fixture) return 0;
    return host_.fixtureList().dictionaryForKey(fixture->fixtureName()).intForKey("PexaProfileType") & 0xFF;
}

// Works in stages: conflict check, questions and move of the fixture itself, then finishReconfig
// for it and its backups, then the same for the dual-independent partner and its backups, and the
// rename last. Null means that the fixture or its "Location" was not found, that there was a
// conflict, or that the operator cancelled; otherwise the fixture is returned. The play thread
// must already be stopped.
PxPatchFixture* PxPatchOperations::reconfigureFixture(const PlDictionary& request) {
    // A private copy, because the counts, the location, the name and the primary server are
    // rewritten in it further down; the caller's request stays as it was.
    const PlDictionary R = DeepMutable(request);
    PxPatchFixture* F = fixtureWithName(R.stringForKey("FixtureName").str());
    if (!F || R.dictionaryForKey("Location").isNil()) return nullptr;

    // Backups, partner and the partner's present primary server are noted before anything moves.
    // dPrimary is compared later with the new primary to see whether the pairing of backups
    // changed.
    const std::vector<PxPatchFixture*> backups = backupsOf(F);
    PxPatchFixture* D = nullptr;
    // Filled in by dualPartner and used further down as the "Universe" of the partner's location.
    int U = 0;
    std::vector<PxPatchFixture*> dBackups;
    std::string dPrimary;
    if (IsServer(F)) {
        D = dualPartner(F, &U);
        if (D) {
            dBackups = backupsOf(D);
            dPrimary = D->primaryServerName();
        }
    }
    const int T = R.intForKey("PexaProfileType") & 0xFF;
    const std::string P = R.stringForKey("primaryServerName").str();

    // "Name" goes into a separate copy so that R does not carry it on. The present name is passed
    // both as the name and as the old name, since a rename is dealt with at the very end.
    PlDictionary check = DeepMutable(R);
    check.setObject(PlString(F->fixtureName()), "Name");
    const PxConflict conflict =
        wouldCauseConflict(check, PlString(F->fixtureName()), PlString(F->fixtureName()), F->numChannels());
    reportConflicts("ERROR adding/editing fixture", conflict.code, conflict.message);
    // The code decides, not the alert's answer: a conflict without a message shows no alert but
    // still stops here.
    if (conflict.code != 0) return nullptr;

    bool profileChanged = false;
    bool askedDual = false;
    bool alone = false;
    bool deleteD = false;
    int O = 0;
    // Moving the fixture can give it a different partner, so after the first pass the partner is
    // looked up again and, if there is one, the checks run a second time. askedDual keeps the
    // pairing question from coming twice, and profileChanged carries over from the first pass.
    for (int pass = 0; pass < 2; ++pass) {
        bool losingLayers = false;
        bool losingShutter = false;
        if (F->numChildren() > 0 && T != 0) {
            O = serverProfileType(F);
            // An entry without a type is treated as type 8 and counts as changed whatever type is
            // requested, even 8.
            if (O == 0) {
                O = 8;
                profileChanged = true;
            }
            if (O != T) profileChanged = true;
            // Seven children are the master and six layers. A server with 12 layers has 13
            // children or more, so it would lose layers 7 to 12 under these two types.
            losingLayers = (T == kPexaProfileDualIndependent || T == kPexaProfileStereoscopic) && F->numChildren() > 7;
        }
        if (T == kPexaProfileDualIndependent && !askedDual) {
            askedDual = true;
            const std::string pair =
                D ? PlString::stringWithFormat("Configure %@ & %@ as pair (RECOMMENDED)", PlString(F->fixtureNamePrefix()),
                                               PlString(D->fixtureNamePrefix()))
                        .str()
                  : std::string("Configure as pair of servers (RECOMMENDED)");
            const int answer = alert("'Dual Independent' mode",
                                     std::string("Note: ") + kDualNote +
                                         "If not already created, the second server will have 'R' (for Right screen) "
                                         "appended to its name.\n",
                                     {pair, "Configure only " + F->fixtureNamePrefix(), "Cancel"}, false);
            // Button 0 configures the pair, button 1 this server alone, and any other answer
            // cancels. "alone" later keeps the partner from being created or reconfigured.
            if (answer == 1)
                alone = true;
            else if (answer != 0)
                return nullptr;
        }
        if (profileChanged && !host_.profileIsCompatible(O, T)) {
            // Types from 16 up cannot go back below 16. The opposite direction is allowed, but
            // with the longer warning below.
            if (O >= kPexaProfileFirstBlueprint && T < kPexaProfileFirstBlueprint) {
                alert("Sorry!", "Cannot revert a version 4 profile to a version 3 profile", {"OK"}, true);
                return nullptr;
            }
            const std::string convert = "Helmar will attempt to convert show data.\nData for unmatched parameters "
                                        "and/or extra layers will be discarded.";
            int answer;
            if (O < kPexaProfileFirstBlueprint && T >= kPexaProfileFirstBlueprint)
                answer = alert("Warning!",
                               "Version 4 parameter values are dramatically different from version 3.\nConverted show "
                               "data will be incorrect for many parameters, including but not limited to:\n  - Layer "
                               "Colors, Effects, & Draw Mode.\n  - COLOR WILL MAKE ALL LAYERS PURE WHITE\n  - Most "
                               "Master show data will be discarded.\n\n" +
                                   convert,
                               {"OK to proceed", "Cancel"}, true);
            else
                answer = alert("Switching to different DMX Profile", convert, {"OK to proceed", "Cancel"}, true);
            if (answer != 0) return nullptr;
            const int limit = host_.profileLayerLimit(T, F->pexaVariant());
            // The requested layers are cut to what the new type can hold, and the child count has
            // to follow. With a limit of 8 and 2 outputs, a type from 16 up gets 8 + 1 + 2 = 11
            // children; a lower type has no output masters to count and gets 9.
            if (F->hasServerObject() && R.intForKey("NewLayerCount") > limit) {
                R.setObject(PlNumber::of(limit), "NewLayerCount");
                const int children = limit + 1 + (T >= kPexaProfileFirstBlueprint ? R.intForKey("NewOutputCount") : 0);
                R.setObject(PlNumber::of(children), "NewChildCount");
            }
        }
        if (profileChanged && O == kPexaProfilePanDual) losingShutter = true;
        // Leaving dual-independent mode makes the partner superfluous. Button 0 deletes it, button
        // 1 leaves it for the operator to deal with, and anything else cancels.
        if (profileChanged && O == kPexaProfileDualIndependent && D && !alone) {
            const int answer = alert("Was 'Dual Independent' mode",
                                     "Warning: Helmar will delete the second server " + D->fixtureName() + ".\n" + kDualNote,
                                     {"Delete other 'server' " + D->fixtureName(), "Configure manually", "Cancel"}, true);
            if (answer == 1) {
                alone = true;
            } else if (answer == 0) {
                // Each backup of the partner has its own confirmation and is deleted with the
                // relaunch offer deferred. The partner itself is just marked here and goes after
                // the loop.
                for (PxPatchFixture* b : dBackups) {
                    const std::string backupName = b->fixtureName();
                    if (alert("Was 'Dual Independent' mode",
                              "Warning: Helmar will also delete the other backup server " + backupName + ".\n" + kDualNote,
                              {"Delete other backup 'server' " + backupName, "Cancel"}, true) != 0)
                        return nullptr;
                    deleteFixture(backupName, true);
                }
                // The pointers refer to fixtures that now await release, so they must not be used
                // again.
                dBackups.clear();
                deleteD = true;
            } else {
                return nullptr;
            }
        }
        if (losingLayers) {
            if (alert("Will lose layers",
                      "This profile has a limit of 6 layers per output.  Any existing cue/scene data for layers 7 "
                      "through 12 will be deleted.",
                      {"OK to proceed", "Cancel"}, true) != 0)
                return nullptr;
            // Six layers plus the master make seven children. This comes after the limit step
            // above and so overrides the counts set there.
            R.setObject(PlNumber::of(6), "NewLayerCount");
            R.setObject(PlNumber::of(7), "NewChildCount");
        }
        if (losingShutter && alert("Will lose 2nd shutter & keystone",
                                   "Any existing cue/scene data for Master's 2nd shutter & keystone will be lost.",
                                   {"OK to proceed", "Cancel"}, true) != 0)
            return nullptr;
        // Going from no primary server to "Main", or from "Main" to another one, needs a rebuild.
        // The flag must be set before the move below, which passes it on as deferReconfig. The
        // deletion of a partner's backup may have set it already.
        if (F->numChildren() > 0 && (!P.empty() || !F->primaryServerName().empty()) && P != F->primaryServerName())
            gRelaunchRequiredForPatchChg = true;
        F->changeFixtureLocation(R.dictionaryForKey("Location"), P, gRelaunchRequiredForPatchChg != 0);

        // A partner marked for deletion is not handled again: its answer stands.
        if (!IsServer(F) || alone || deleteD || pass == 1) break;
        PxPatchFixture* again = dualPartner(F, &U);
        if (!again) break;
        // The backups and the old primary belong to one particular partner, so they are read again
        // whenever the partner changes.
        if (again != D) {
            D = again;
            dBackups = backupsOf(D);
            dPrimary = D->primaryServerName();
        }
    }

    if (D && deleteD) {
        deleteFixture(D->fixtureName(), true);
        // Cleared so that no later step touches the deleted partner.
        D = nullptr;
    }

    finishReconfig(R, F, profileChanged, T);
    // A backup keeps its own name and its own stored location, and takes the counts and the type
    // from the request. Keys absent from the request stay absent, and the server just reconfigured
    // becomes its primary.
    for (PxPatchFixture* b : backups) {
        PlDictionary r = PlDictionary::mutableDictionary();
        r.setObject(PlString(b->fixtureName()), "FixtureName");
        r.setObject(DeepMutable(host_.fixtureList().dictionaryForKey(b->fixtureName()).dictionaryForKey("Location")),
                    "Location");
        for (const char* key : {"NewLayerCount", "NewOutputCount", "NewChildCount", "PexaProfileType"})
            if (R.containsKey(key)) r.setObject(R.objectForKey(key), key);
        r.setObject(PlString(F->fixtureName()), "primaryServerName");
        finishReconfig(r, b, profileChanged, T);
    }

    // From here R is turned into the partner's request: location, name and primary server are
    // replaced while the counts and the type stay. The rename further down therefore relies on F
    // and "NewFixtureName", not on R's "FixtureName".
    if (host_.showProfiles().containsKey(kPexaWithLayersCollection) && T == kPexaProfileDualIndependent && !alone) {
        const PlDictionary location = R.dictionaryForKey("Location");
        // The partner shares the listed settings, DMX address included, and differs in its
        // universe. Other keys of the location are not passed on, and absent ones are skipped.
        PlDictionary partnerLocation = PlDictionary::mutableDictionary();
        for (const char* key : {"Protocol", "DisableArtnet", "DmxAddressOneBased", "IP_addr", "enablePassthroughArtnet",
                                "passthroughArtnetUniv", "enablePassthroughSACN"}) {
            const PlObject value = location.objectForKey(key);
            if (!value.isNil()) partnerLocation.setObject(value, key);
        }
        partnerLocation.setObject(PlNumber::of(U), "Universe");
        R.setObject(partnerLocation, "Location");
        // Without a partner the new server is named after this one: "Stage" gives "StageR".
        R.setObject(D ? PlString(D->fixtureNamePrefix()) : PlString::stringWithFormat("%sR", F->fixtureName().c_str()),
                    "FixtureName");
        std::string partnerPrimary;
        // If this server backs up P, its partner has to back up P's partner. With "Main" paired
        // with "MainR", the partner's primary becomes "MainR"; it stays empty when P is empty or
        // has no partner.
        if (!P.empty())
            if (PxPatchFixture* p = dualPartner(fixtureWithName(P), nullptr)) partnerPrimary = p->fixtureName();
        // Compared before the partner is moved, because the move needs the flag. For a partner
        // still to be created dPrimary is empty, so any primary counts as a change.
        if (partnerPrimary != dPrimary) gRelaunchRequiredForPatchChg = true;
        if (D) D->changeFixtureLocation(partnerLocation, partnerPrimary, gRelaunchRequiredForPatchChg != 0);
        if (partnerPrimary.empty())
            R.removeObjectForKey("primaryServerName");
        else
            R.setObject(PlString(partnerPrimary), "primaryServerName");
        // The name is taken from the request because D may still be null here; finishReconfig then
        // creates the server under this name.
        const std::string partnerName = R.stringForKey("FixtureName").str();
        finishReconfig(R, D, profileChanged, T);
        for (PxPatchFixture* b : dBackups) {
            PlDictionary r = PlDictionary::mutableDictionary();
            r.setObject(PlString(b->fixtureName()), "FixtureName");
            r.setObject(DeepMutable(host_.fixtureList().dictionaryForKey(b->fixtureName()).dictionaryForKey("Location")),
                        "Location");
            for (const char* key : {"NewLayerCount", "NewOutputCount", "NewChildCount", "PexaProfileType"})
                if (R.containsKey(key)) r.setObject(R.objectForKey(key), key);
            r.setObject(PlString(partnerName), "primaryServerName");
            finishReconfig(r, b, profileChanged, T);
        }
    }

    // Renaming comes last, since the steps above find the server and its backups' primary by the
    // old name.
    if (R.containsKey("NewFixtureName")) {
        const std::string newName = R.stringForKey("NewFixtureName").str();
        if (!IsServer(F)) {
            // The words are matched anywhere in the name and by exact case: "Outputs" is refused,
            // "output" is not.
            alert("Server Only", "Can only change name for server, not for individual layers", {"OK"}, false);
        } else if (newName.find("Layer") != std::string::npos || newName.find("Master") != std::string::npos ||
                   newName.find("Output") != std::string::npos) {
            alert("Ignoring Name Change",
                  "Ignoring Name Change.  Please do not use server names with the word 'Layer' 'Master', or 'Output' "
                  "in them!",
                  {"OK"}, false);
        } else {
            bool clash = false;
            // Compared without surrounding blanks, so "Left " clashes with "Left". The loop runs
            // on after a clash, and each clashing root gets its own alert.
            for (PxConnectedFixture* root : connections_.rootFixtures()) {
                PxPatchFixture* other = asPatch(root);
                if (!other || other == F) continue;
                if (Trimmed(other->fixtureNamePrefix()) != Trimmed(newName)) continue;
                alert("Ignoring Name Change", "Cannot change name to " + newName + ".\nIt conflicts with " +
                                                  other->fixtureNamePrefix(),
                      {"OK"}, false);
                clash = true;
            }
            if (!clash) {
                gRelaunchRequiredForPatchChg = true;
                F->changeFixtureNamePrefix(newName, host_.fixtureList());
            }
        }
    }

    // With a rebuild pending, whether from this call or an earlier one, the dialog and the browser
    // selection are left out. The fixture is returned either way.
    if (!gRelaunchRequiredForPatchChg) {
        F->showConfigurationDialog();
        host_.selectInBrowser(F);
    }
    return F;
}

// Brings one server to the requested layer and output counts. A null fixture stands for a server
// that does not exist yet and is created from the collection under the request's "FixtureName".
void PxPatchOperations::finishReconfig(const PlDictionary& request, PxPatchFixture* fixture, bool profileChanged,
                                       int newProfile) {
    // Without blueprints, the existing children follow the new location with the offsets and
    // addresses they already have. This has to come before the early return, which is the whole
    // job for a plain move.
    if (fixture) finishUpdateProfileLocation(request, fixture, nullptr);
    const int nl = request.intForKey("NewLayerCount");
    const int no = request.intForKey("NewOutputCount");
    const int nc = request.intForKey("NewChildCount");
    // The output count needs no test of its own, because the child count covers it: 6 layers and 2
    // outputs make 9 children, and a third output makes 10.
    if (fixture && fixture->numLayerChildren() == nl && fixture->numChildren() == nc && !profileChanged) return;

    if (fixture) {
        // Names are collected first and deleted afterwards, so a deletion cannot disturb the
        // lookup by number. Going from 8 layers to 6 collects layer 8, then layer 7.
        std::vector<std::string> doomed;
        for (int n = fixture->numLayerChildren(); n > nl; --n)
            if (PxPatchFixture* layer = fixture->layerForNum(n)) doomed.push_back(layer->fixtureName());
        for (int n = fixture->numOutputMasterChildren(); n > no; --n)
            if (PxPatchFixture* output = fixture->outputMasterForNum(n)) doomed.push_back(output->fixtureName());
        for (const std::string& name : doomed) deleteFixture(name, true);
    }

    const PlDictionary profiles = host_.showProfiles();
    const PlDictionary collection = profiles.dictionaryForKey(kPexaWithLayersCollection);
    // Without the collection nothing can be added, but the deletions above stand.
    if (collection.isNil()) return;
    // A request's type 0 leaves the server's type as it is.
    if (newProfile == 0) newProfile = serverProfileType(fixture ? fixture : fixtureWithName(request.stringForKey("FixtureName").str()));
    PlArray blueprints;
    const PlString name = request.stringForKey("FixtureName");
    // Adds what is missing and fills blueprints with the entries used, which the second location
    // update below needs for the children's places.
    if (addFixtureCollection(name, PlString(kPexaWithLayersCollection), collection,
                             request.dictionaryForKey("Location"), PlString::stringWithFormat("%d", nl), no, profiles,
                             newProfile, request.stringForKey("primaryServerName"), &blueprints))
        gRelaunchRequiredForPatchChg = true;
    if (!fixture) fixture = fixtureWithName(name.str());
    if (fixture) finishUpdateProfileLocation(request, fixture, blueprints);
}

// Gives the children the server's location, each with its own universe offset and address. These
// come from the blueprints when given, otherwise from the child's stored location. Blueprint i
// belongs to child i, so both must be in the same order.
void PxPatchOperations::finishUpdateProfileLocation(const PlDictionary& entry, PxPatchFixture* parent,
                                                    const PlArray& blueprints) {
    if (!parent || parent->numChildren() == 0) return;
    // A request's type 0 leaves the server's type as it is.
    int type = entry.intForKey("PexaProfileType") & 0xFF;
    if (type == 0) type = serverProfileType(parent);
    // Types below 16 and deprecated servers have no per-child offsets to go by; their children are
    // laid out one after another instead.
    if (type < kPexaProfileFirstBlueprint || parent->isDeprecatedPExaV3()) {
        oldPExaV3_finishUpdateProfileLocation(entry, parent);
        return;
    }
    const PlDictionary location = entry.dictionaryForKey("Location");
    const std::string primary = entry.stringForKey("primaryServerName").str();
    const PlDictionary list = host_.fixtureList();
    const int base = location.intForKey("Universe");
    for (int i = 0; i < parent->numChildren(); ++i) {
        PxPatchFixture* child = asPatch(parent->child(i));
        if (!child) continue;
        PlDictionary source;
        if (!blueprints.isNil())
            source = blueprints.objectAtIndex(static_cast<size_t>(i)).asDictionary();
        else
            source = list.dictionaryForKey(child->fixtureName()).dictionaryForKey("Location");
        // A stored location may lack "UniverseOffsetV4", but a blueprint must have it. The address
        // is required from both.
        const bool missing = source.isNil() || !source.containsKey("DmxAddressOneBased") ||
                             (!blueprints.isNil() && !source.containsKey("UniverseOffsetV4"));
        if (missing) {
            const std::string text =
                PlString::stringWithFormat("An unrecoverable error occurred while patching Pexa '%@', child %d '%@'.  "
                                           "Child Location '%@' or '%@' missing.",
                                           PlString(parent->fixtureName()), i, PlString(child->fixtureName()),
                                           PlString("UniverseOffsetV4"), PlString("DmxAddressOneBased"))
                    .str();
            VLog::LogFmt(2, "%s", text.c_str());
            // The show is autosaved before the alert, which offers no way to continue. Should it
            // return all the same, the remaining children are left alone.
            host_.autosave("corrupt", false);
            host_.runCriticalShowAlert(text, "ERROR", false, 3);
            return;
        }
        const int offset = source.intForKey("UniverseOffsetV4");
        const int address = source.intForKey("DmxAddressOneBased");
        // "Universe" stays the server's base and the offset is stored beside it. With base 3 and
        // offset 1 the child keeps Universe 3, and the sum 4 appears just in the log.
        PlDictionary childLocation = DeepMutable(location);
        childLocation.setObject(PlNumber::of(offset), "UniverseOffsetV4");
        childLocation.setObject(PlNumber::of(address), "DmxAddressOneBased");
        child->changeFixtureLocation(childLocation, primary, gRelaunchRequiredForPatchChg != 0);
        VLog::LogFmt(4, "[Patch] child '%s'\tuniv base+offset %d+%d = %d, addr %d",
                     child->fixtureName().c_str(), base, offset, SumClamped(base, offset), address);
    }
}

// Lays the children out in order with a running address a, universe u and passthrough universe p,
// starting at the server's own location.
void PxPatchOperations::oldPExaV3_finishUpdateProfileLocation(const PlDictionary& entry, PxPatchFixture* parent) {
    const PlDictionary location = entry.dictionaryForKey("Location");
    const std::string primary = entry.stringForKey("primaryServerName").str();
    int a = location.intForKey("DmxAddressOneBased");
    int u = location.intForKey("Universe");
    int p = location.intForKey("passthroughArtnetUniv");
    const bool passthrough = location.boolForKey("enablePassthroughArtnet") || location.boolForKey("enablePassthroughSACN");
    for (int i = 0; i < parent->numChildren(); ++i) {
        PxPatchFixture* child = asPatch(parent->child(i));
        if (!child) continue;
        // Each child is placed by its own size, as adding places it, so that
        // none runs past the universe.
        const int c = child->numChannels();
        // A child of 20 channels fits at address 493 (493 + 20 - 1 = 512). At 500 it would end at
        // 519, so it moves to address 1 of the next universe and the following child starts at 21.
        // The passthrough universe moves along when passthrough is on.
        if (a + c - 1 > kSlots) {
            ++u;
            a = 1;
            if (passthrough) ++p;
        }
        PlDictionary childLocation = DeepMutable(location);
        childLocation.setObject(PlNumber::of(a), "DmxAddressOneBased");
        childLocation.setObject(PlNumber::of(u), "Universe");
        childLocation.setObject(PlNumber::of(p), "passthroughArtnetUniv");
        child->changeFixtureLocation(childLocation, primary, gRelaunchRequiredForPatchChg != 0);
        a += c;
    }
}

// Deletes the children first, then the fixture and its entry. With deferReboot the call ends
// there: the play thread stays stopped, the objects await release, and the caller sees to the
// rebuild.
void PxPatchOperations::deleteFixture(const std::string& nameIn, bool deferReboot) {
    gRelaunchRequiredForPatchChg = true;
    // Copied because the name is still needed as the list key after the objects have been taken
    // apart, when the caller's string may no longer be good.
    const std::string name = nameIn;
    PxPatchFixture* F = fixtureWithName(name);
    if (!F) return;
    // Counts nested calls, so that saving and the relaunch offer happen once, in the outermost
    // call.
    ++sRecurseLevel;
    // Nested calls find the thread already stopped. Just the outermost call knows whether it ran
    // before, and it restores that at the end.
    const bool wasRunning = host_.runPlayThread(false);
    std::vector<std::string> children;
    for (int i = 0; i < F->numChildren(); ++i)
        if (PxConnectedFixture* child = F->child(i)) children.push_back(child->fixtureName());
    for (const std::string& child : children) deleteFixture(child, true);
    F->cleanup();
    removeFixtureObject(F);
    host_.fixtureList().removeObjectForKey(name);
    --sRecurseLevel;
    if (sRecurseLevel > 0 || deferReboot) return;

    // The show is saved and autosaved before the relaunch is offered, so a relaunch finds the
    // deletion done. If the program goes on instead, the rebuild must come before the play thread
    // restarts, since parents may list deleted fixtures until then.
    host_.markDocumentChanged();
    host_.savePreferencesAndState();
    host_.saveShowData();
    const std::string path = host_.autosave("", false);
    const std::string done = "Fixture(s) were deleted successfully.";
    host_.offerRelaunch(path.empty() ? done : done + "\nA copy of the show file was auto-saved:\n" + path,
                        "Finish deleting fixture(s) (Relaunch)");
    host_.recordChangeDoneAndDiscardUndoBuffer();
    rebuild();
    host_.runPlayThread(wasRunning);
}

// Builds a fixture anew from its entry and the edited profiles, keeping its place in the fixture
// order. The play thread must be stopped, and a rebuild has to follow to renew the connections and
// release the old object; reloadFixtureProfile does both.
void PxPatchOperations::reloadFixture(const std::string& name) {
    OvPrintf("reloadFixture %s\n", name.c_str());
    const PlDictionary list = host_.fixtureList();
    const PlDictionary old = list.dictionaryForKey(name);
    const PlString ref = old.stringForKey("FixtureLibraryWithVProfilesRef");
    if (ref.str() == kPexaWithLayersCollection) {
        // A server that uses the collection is not rebuilt: an existing object stays, and a
        // missing one is created.
        if (!fixtureWithName(name)) addFixtureWithName(PlString(name), host_.editedProfiles());
        return;
    }
    // The set is fetched again afterwards, because the reset is what provides it.
    if (host_.editedProfiles().isNil()) host_.resetDefaultProfiles();
    const PlDictionary edited = host_.editedProfiles();
    // Checked before anything is removed, so with an invalid reference the old object and its
    // entry stay in place.
    if (ref.isNil() || !edited.containsKey(ref)) {
        host_.runCriticalShowAlert("Could not load/update show due to invalid profile reference.", "", false, 0);
        return;
    }
    PlDictionary fresh = PlDictionary::mutableDictionary();
    fresh.setObject(ref, "FixtureLibraryWithVProfilesRef");
    if (old.containsKey("Location")) {
        PlDictionary location = DeepMutable(old.dictionaryForKey("Location"));
        // The value under "Address" moves to "DmxAddressOneBased" and replaces one already there.
        if (location.containsKey("Address")) {
            location.setObject(location.objectForKey("Address"), "DmxAddressOneBased");
            location.removeObjectForKey("Address");
        }
        fresh.setObject(location, "Location");
    }
    // Just these keys, the profile reference, the location and the name survive; other keys of the
    // old entry are dropped.
    for (const char* key : {"CueLists", "Index", "Parent", "Sibling", "fixtureNamePrefix", "ScenesMain", "Presets",
                            "passthroughArtnet", "LastKnownServerName", "primaryServerName"}) {
        const PlObject value = old.objectForKey(key);
        if (!value.isNil()) fresh.setObject(value, key);
    }
    fresh.setObject(PlString(name), "Name");

    // A reference to the live list, so the removal and the addition below show up in it.
    std::vector<PxConnectedFixture*>& fixtures = connections_.fixtures();
    PxPatchFixture* oldObject = fixtureWithName(name);
    size_t index = fixtures.size();
    if (oldObject) {
        // The position must be taken before the removal. Without an old object the index stays at
        // the list's size and the new fixture remains where it was added.
        index = static_cast<size_t>(std::find(fixtures.begin(), fixtures.end(), oldObject) - fixtures.begin());
        oldObject->cleanup();
        removeFixtureObject(oldObject);
    }
    // Stored before the fixture is created, because addFixtureWithName is handed just the name and
    // the profiles.
    list.setObject(fresh.mutableCopy(), name);
    PxPatchFixture* created = addFixtureWithName(PlString(name), edited);
    // The new fixture sits at the end and moves back to the old place: reloading B in A, B, C
    // leaves A, C, B, and this restores A, B, C.
    if (oldObject && created && index < fixtures.size()) {
        fixtures.pop_back();
        fixtures.insert(fixtures.begin() + static_cast<std::ptrdiff_t>(index), created);
    }
}

// Reloads the children, then the fixture, with the play thread stopped throughout. A single
// rebuild follows and must come before the sequence and scenes are set and the thread restarts.
void PxPatchOperations::reloadFixtureProfile(const PlDictionary& request) {
    const bool wasRunning = host_.runPlayThread(false);
    const std::string name = request.stringForKey("FixtureName").str();
    if (PxPatchFixture* F = fixtureWithName(name)) {
        // Names rather than pointers, because each reload may replace the object behind them.
        std::vector<std::string> children;
        for (int i = 0; i < F->numChildren(); ++i)
            if (PxConnectedFixture* child = F->child(i)) children.push_back(child->fixtureName());
        for (const std::string& child : children) reloadFixture(child);
    }
    reloadFixture(name);
    rebuild();
    host_.setCurrentSequenceAndScenes();
    host_.runPlayThread(wasRunning);
    host_.commitProfilesIfNeeded();
}
