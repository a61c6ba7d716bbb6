// Loading the show: the mirror becomes the running show, its profile version
// is checked, older fixture entries are converted, and the fixtures are built
// before the play thread may run.

#include "app/document/PxDocument.h"
#include "app/playback/PxFixtureRunner.h"
#include "app/PxOController.h"
#include "app/netdmx/ArtNetTrigger.h"
#include "app/patchops/PxPatchOperations.h"

#include "fixtures/CueValueSetupCache.h"
#include "fixtures/DChannelBits.h"
#include "fixtures/DStatusArray.h"
#include "fixtures/FixtureCell.h"
#include "foundation/VTaskManager.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlFileIO.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/text/MacRoman.h"
#include "profiles/PXProfiles.h"
#include "profiles/VConsoleProfiles.h"
#include "runtime/SlabPool.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace {

void Log(platform::PlLogLevel level, const platform::PlString& text) {
    platform::PlLog(level, text.str());
}

// "'path' " for a show with a file, nothing for an untitled one.
std::string ShownShowName(const platform::PlString& path) {
    return path.length() ? "'" + platform::DisplayText(path.str()) + "' " : std::string();
}

std::vector<platform::PlString> SortedKeys(const platform::PlDictionary& dict) {
    std::vector<platform::PlString> keys;
    for (const std::string& k : dict.keys()) keys.emplace_back(k);
    std::sort(keys.begin(), keys.end(), [](const platform::PlString& a, const platform::PlString& b) { return a.str() < b.str(); });
    return keys;
}

platform::PlDictionary MutableEntry(const platform::PlDictionary& fixtures, const platform::PlString& name) {
    platform::PlObject value = fixtures.objectForKey(name);
    if (!value.isDictionary()) return {};
    platform::PlDictionary entry = platform::PlDictionary::cast(value);
    if (!entry.isMutable()) {
        entry = platform::PlDictionary::cast(entry.deepMutableCopy());
        fixtures.setObject(entry, name);
    }
    return entry;
}

} // namespace

bool PxOController::upgradeFixtureEntries(const platform::PlDictionary& fixtures,
                                          const platform::PlDictionary& knownProfiles) {
    // Pass 1: a server entry that was also its own master is split in two.
    for (const platform::PlString& name : SortedKeys(fixtures)) {
        platform::PlDictionary entry = MutableEntry(fixtures, name);
        if (entry.isNil() || !entry.containsKey("Children")) continue;
        const platform::PlString type = entry.stringForKey("Type");
        if (type.isNil()) {
            entry.setObject(platform::PlString("Pexa Tolvane"), "Type");
            continue;
        }
        if (!type.hasPrefix("Pexa Tolvane Master")) continue;
        const platform::PlString prefix = entry.stringForKey("fixtureNamePrefix");
        if (prefix.isNil() || prefix.length() == 0) continue;
        platform::PlDictionary server = platform::PlDictionary::mutableDictionary();
        server.setObject(prefix, "fixtureNamePrefix");
        server.setObject(prefix, "Name");
        server.setObject(platform::PlString("Pexa Tolvane"), "Type");
        if (!entry.objectForKey("Location").isNil()) server.setObject(entry.objectForKey("Location").deepMutableCopy(), "Location");
        if (!entry.objectForKey("Index").isNil()) server.setObject(entry.objectForKey("Index"), "Index");
        if (!entry.objectForKey("LastKnownServerName").isNil())
            server.setObject(entry.objectForKey("LastKnownServerName"), "LastKnownServerName");
        entry.removeObjectForKey("Children");
        entry.removeObjectForKey("SupportFile");
        entry.removeObjectForKey("Index");
        entry.removeObjectForKey("LastKnownServerName");
        entry.setObject(prefix, "Parent");
        const platform::PlString oldName = entry.stringForKey("Name");
        for (const platform::PlString& other : SortedKeys(fixtures)) {
            platform::PlDictionary child = MutableEntry(fixtures, other);
            if (!child.isNil() && child.objectForKey("Parent").isString() && !oldName.isNil() &&
                child.stringForKey("Parent").isEqualToString(oldName) && !other.isEqualToString(name))
                child.setObject(prefix, "Parent");
        }
        fixtures.setObject(server, prefix);
    }
    // Pass 2: the profile is named by reference; the copied profile goes.
    for (const platform::PlString& name : SortedKeys(fixtures)) {
        platform::PlDictionary entry = MutableEntry(fixtures, name);
        if (entry.isNil()) continue;
        if (entry.containsKey("Type")) {
            entry.setObject(entry.objectForKey("Type"), "FixtureLibraryWithVProfilesRef");
            for (const char* key : {"Type", "Channels", "DefaultQuickPatchName", "FixID", "Parameters",
                                    "VProfileMatchInfo", "Children", "SupportFile"})
                entry.removeObjectForKey(key);
        }
        platform::PlString ref = entry.stringForKey("FixtureLibraryWithVProfilesRef");
        if (ref.isNil() || ref.str() == "Pexa Tolvane" || ref.str() == ".Collection") {
            ref = ".Pexa Tolvane with Layers";
            entry.setObject(ref, "FixtureLibraryWithVProfilesRef");
        } else if ((knownProfiles.isNil() || !knownProfiles.containsKey(ref)) &&
                   (ref.containsString("Halvor v3_6") || ref.containsString("HalvorV3"))) {
            return false;
        }
        if (ref.str() == ".Pexa Tolvane with Layers" && !entry.containsKey("FixID"))
            entry.setObject(platform::PlNumber::numberWithInt(PXProfiles::kServerFixId), "FixID");
    }
    // Pass 3: the profiles lost the "Tolvane" in their names.
    for (const platform::PlString& name : SortedKeys(fixtures)) {
        platform::PlDictionary entry = MutableEntry(fixtures, name);
        if (entry.isNil()) continue;
        platform::PlString ref = entry.stringForKey("FixtureLibraryWithVProfilesRef");
        if (ref.isNil()) continue;
        ref = ref.stringByReplacingOccurrencesOfString("Pexa Tolvane", "Pexa");
        entry.setObject(ref, "FixtureLibraryWithVProfilesRef");
        if (knownProfiles.isNil() || !knownProfiles.containsKey(ref))
            Log(platform::PlLogLevel::Error,
                platform::PlString::stringWithFormat("fixture profile %@ for %@ not found!", ref, name));
    }
    return true;
}

bool PxOController::cleanupFixtures() {
    const bool any = !fixtureCells_.empty();
    setFixtures({}, {});
    setGrandMasterControl(nullptr, 0);
    for (const platform::PlRef<FixtureCell>& f : fixtureCells_) {
        f->removeAllChildren();
        f->cleanup();
    }
    fixtureCells_.clear();
    FixtureCell::rootsChanged();
    fixtureRunners_.clear();
    return any;
}

platform::PlDictionary PxOController::resetDefaultProfiles() {
    const platform::PlString path = platform::PlBundle::mainBundle().pathForResource("FixtureLibrary", "plist");
    platform::PlDictionary library =
        path.isNil() ? platform::PlDictionary() : platform::PlDictionary::mutableDictionaryWithContentsOfFile(path);
    if (library.isNil()) library = platform::PlDictionary::mutableDictionary();
    if (!showData.isNil()) showData.setObject(library, "FixtureLibrary");
    PXProfiles& profiles = PXProfiles::instance();
    if (!profiles.consoleProfiles()) profiles.setConsoleProfiles(TRef<VConsoleProfiles*>(new VConsoleProfiles(nullptr)));
    try {
        profiles.setupTempProfiles(library);
    } catch (const std::exception& e) {
        Log(platform::PlLogLevel::Error, platform::PlString(std::string("the fixture library cannot be matched: ") + e.what()));
    }
    return library;
}

void PxOController::commitProfilesIfNeeded() {
    PXProfiles& profiles = PXProfiles::instance();
    if (profiles.tempUpdatedProfiles().isNil()) return;
    profiles.setShowVProfiles(profiles.tempUpdatedProfiles());
    if (!showData.isNil()) showData.setObject(profiles.showVProfiles(), "FixtureLibraryWithVProfiles");
    profiles.setTempUpdatedProfiles(platform::PlDictionary());
}

void PxOController::readFPS_Setting() {
    if (showData.isNil()) return;
    // A show that never stored a rate keeps the program's.
    if (showData.objectForKey("FPS_Setting").isNil() && showData.objectForKey("FPS_Type").isNil()) return;
    ApplyFPS_Setting(showData.objectForKey("FPS_Setting"), showData.stringForKey("FPS_Type"));
}

void PxOController::ApplyFPS_Setting(const platform::PlObject& setting, const platform::PlString& type) {
    // The whole rate first: a type this program does not know falls back to
    // a rate of that many frames.
    const double rate = setting.isNumber() || setting.isString() ? setting.doubleValue() : 0.0;
    gFPS.frameCount = std::isfinite(rate) && rate > 0 && rate < 1000 ? std::trunc(rate + 0.5) : 0.0;
    TCValSetFpsTypeForString(type.isNil() ? platform::PlString("") : type);
}

bool PxOController::LoadVersions() {
    const std::int64_t v = showData.integerForKey("kPxProfilesVersion");
    const std::int64_t r = showData.integerForKey("kPxProfilesVersionReverted");
    std::int64_t m = showData.integerForKey("kPxProfilesVersionRevertedAndModified");
    const std::int64_t u = showData.integerForKey("kPxProfilesVersionUn_Reverted");
    if (r || u)
        Log(platform::PlLogLevel::Info,
            platform::PlString::stringWithFormat("Profile Version: v%d, revert %d, revert_mod %d, un_revert %d",
                                                 static_cast<int>(v), static_cast<int>(r), static_cast<int>(m),
                                                 static_cast<int>(u)));
    // A refusal is the run's end (unless a newer copy of the program takes
    // the show over): recorded before the alert, whose choices end the
    // process.
    const std::string newer = "the show " + ShownShowName(lastSaveURL()) + "was made by a newer version of the program (" +
                              std::to_string(v) + ")";
    if (v > kPxProfilesVersionNewestReadable) {
        suggestLastLaunchPath(lastSaveURL());
        endsOnError(newer + " and cannot be read");
        runCriticalShowAlert("The show data being loaded was created with a newer version of software.  Cannot read "
                             "the newer show data.",
                             "Show Data Cannot Be Read", {}, 0);
        terminate();
        return false;
    }
    if (v > kPxProfilesVersion) {
        Log(platform::PlLogLevel::Warning,
            "Warning: The show data being loaded was created with a newer version of software.");
        if (r != kPxProfilesVersion) {
            suggestLastLaunchPath(lastSaveURL());
            endsOnError(newer + " and was refused");
            runCriticalShowAlert("Warning: The show data being loaded was created with a newer version of software.\n"
                                 "At the risk of corrupting show data, you can attempt to 'Save As...' & Relaunch.",
                                 "Running Old Software Version", {}, 3);
            terminate();
            return false;
        }
        if (m != kPxProfilesVersion) {
            platform::PlAlertRequest alert;
            alert.title = "Running Old Software Version";
            alert.text = "Warning: The show data being loaded was created with a newer version of software.  You risk "
                         "corrupting the show file if you continue anyway!";
            alert.buttons = {"Quit", "Continue Anyway"};
            alert.style = platform::PlAlertStyle::Critical;
            if (platform::PlAlertService::shared().runModal(alert).button == 0) {
                endsOnError(newer + ": not opened (\"Quit\" was chosen)");
                env_.exitProcess(exitStatus());
                return false;
            }
            if (m <= kPxProfilesVersion - 1) {
                m = kPxProfilesVersion;
                showData.setObject(platform::PlNumber::numberWithInt(kPxProfilesVersion),
                                   "kPxProfilesVersionRevertedAndModified");
            }
        }
    }
    PXProfiles& profiles = PXProfiles::instance();
    // Each load decides for its own show: a show opened in this process
    // after another (the untitled one of a first start, which always needs
    // the upgrade) is not upgraded, and so marked edited, for the other's
    // sake.
    gForceUpdateProfiles.store(false);
    bool upgrade = v < kPxProfilesVersion || (r != 0 && r < kPxProfilesVersion);
    if (!upgrade) {
        resetDefaultProfiles();
        const platform::PlDictionary shows = showData.dictionaryForKey("FixtureLibraryWithVProfiles");
        if (!shows.isNil() && !profiles.tempUpdatedProfiles().isNil() && !shows.isEqual(profiles.tempUpdatedProfiles()))
            upgrade = true;
    }
    if (upgrade) {
        gForceUpdateProfiles.store(true);
        if (showData.containsKey("FixtureLibrary")) autosaveShow(platform::PlString(""), true);
        resetDefaultProfiles();
    }
    if (v <= kPxProfilesVersion) defaults().setObject(platform::PlString(env_.bundlePath), "lastLaunchPath");
    const platform::PlDictionary library = showData.dictionaryForKey("FixtureLibrary");
    profiles.setFixtureLibrary(library.isNil() ? resetDefaultProfiles() : library);
    if (profiles.tempUpdatedProfiles().isNil()) {
        const platform::PlDictionary shows = showData.dictionaryForKey("FixtureLibraryWithVProfiles");
        if (!shows.isNil())
            profiles.setShowVProfiles(shows);
        else
            profiles.setShowVProfiles(resetDefaultProfiles());
    }
    return true;
}

void PxOController::BuildFixtures() {
    PXProfiles& profiles = PXProfiles::instance();
    const platform::PlDictionary known =
        profiles.tempUpdatedProfiles().isNil() ? profiles.showVProfiles() : profiles.tempUpdatedProfiles();
    // Taking the operations forgets the objects cleanupFixtures let go.
    PxPatchOperations& ops = patchOperations();
    const bool upgrade = gForceUpdateProfiles.load();
    // Building the show's fixtures leaves the profiles as they are, so each
    // profile parameter is read once for all the fixtures built from it; an
    // upgrade rewrites profiles on the way and reads them afresh.
    std::optional<CueValueSetupCache> setupCache;
    if (!upgrade) setupCache.emplace();
    auto profileKnown = [&](const platform::PlDictionary& entry) {
        return !known.isNil() && known.containsKey(entry.stringForKey("FixtureLibraryWithVProfilesRef"));
    };
    for (const platform::PlString& name : SortedKeys(fixtureList)) {
        const platform::PlDictionary entry = MutableEntry(fixtureList, name);
        if (entry.isNil()) continue;
        if (entry.stringForKey("Name").isNil()) entry.setObject(name, "Name");
        const platform::PlString ref = entry.stringForKey("FixtureLibraryWithVProfilesRef");
        // A fixture this program has no profile for, and the masters and
        // layers of such a server, stay out of the running show; their
        // entries stay in it, so that a save keeps them for a program that
        // knows the profile.
        if (!profileKnown(entry)) {
            Log(platform::PlLogLevel::Error,
                platform::PlString::stringWithFormat("fixture profile %@ for %@ not found!", ref, name));
            continue;
        }
        const platform::PlString parent = entry.stringForKey("Parent");
        const platform::PlDictionary parentEntry =
            parent.length() ? fixtureList.dictionaryForKey(parent) : platform::PlDictionary();
        if (!parentEntry.isNil() && !profileKnown(parentEntry)) {
            Log(platform::PlLogLevel::Error,
                platform::PlString::stringWithFormat("fixture %@ left out: its server %@ has no profile here", name,
                                                     parent));
            continue;
        }
        if (upgrade)
            ops.reloadFixture(name.str());
        else
            ops.addFixtureWithName(name, known);
    }
}

void PxOController::UpdateLoadedCueData() {
    if (!gForceUpdateProfiles.load()) return;
    const platform::PlDictionary temp = PXProfiles::instance().tempUpdatedProfiles();
    if (temp.isNil()) return;
    for (const platform::PlRef<FixtureCell>& f : fixtureCells_) {
        const platform::PlDictionary entry = fixtureList.dictionaryForKey(f->fixtureName());
        const platform::PlDictionary profile =
            entry.isNil() ? platform::PlDictionary() : temp.dictionaryForKey(entry.stringForKey("FixtureLibraryWithVProfilesRef"));
        if (!profile.isNil()) f->updateCueDataWithNewProfile(profile);
    }
}

void PxOController::loadPalettes() {
    if (!services_.palettes) return;
    // The store keeps the show's own dictionary, so that saving the show
    // saves the palettes.
    const platform::PlObject palettes = showData.objectForKey("Palettes");
    if (palettes.isDictionary()) {
        platform::PlDictionary store = platform::PlDictionary::cast(palettes);
        if (!store.isMutable()) {
            store = platform::PlDictionary::cast(palettes.deepMutableCopy());
            showData.setObject(store, "Palettes");
        }
        services_.palettes->loadPxPaletteShowData(store);
    } else {
        services_.palettes->resetToDefaultShowData();
        showData.removeObjectForKey("PresetsAndMacros");
    }
}

bool PxOController::writeMirrorCopy(const platform::PlDictionary& mirror, const std::string& path) {
    // The copy holds what the settings hold: it is no more readable than they are.
    struct stat st;
    const std::string settings = defaults().filePath();
    const unsigned mode = !settings.empty() && ::stat(settings.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0600;
    std::string error;
    const bool written = platform::PlWriteFileAtomicallyFrom(
        path,
        [&](const platform::PlFileWrite& write, std::string& why) {
            return platform::PlPropertyList::writePropertyList(mirror, platform::PlPropertyListFormat::Binary, write,
                                                               &why);
        },
        &error, nullptr, mode, true);
    if (!written) {
        Log(platform::PlLogLevel::Warning, platform::PlString("The copy of the settings' show was not written: " + error));
        return false;
    }
    return true;
}

void PxOController::loadShowData() {
    if (!showData.isNil()) return;
    Log(platform::PlLogLevel::Info, "Begin Loading Show.");
    runPlayThread(false);
    platform::PlDictionary mirror = defaults().dictionaryForKey("Data");
    if (!mirror.isNil()) mirror = platform::PlDictionary::cast(mirror.deepMutableCopy());
    if (!toDocument) {
        const platform::PlString last = lastSaveURL();
        // A show named on the command line after "-noprompt" replaces the
        // last one without asking.
        for (std::size_t i = 0; firstLoadSwitch_ && i + 1 < env_.arguments.size(); ++i) {
            if (env_.arguments[i] != "-noprompt") continue;
            const std::string candidate = operatorCopyOfShow(platform::PlString(env_.arguments[i + 1])).str();
            std::error_code ec;
            if (candidate.size() > 9 && candidate.ends_with(".pexashow") &&
                std::filesystem::is_regular_file(candidate, ec) && candidate != last.str()) {
                firstLoadSwitch_ = false;
                Log(platform::PlLogLevel::Info, platform::PlString("loadShowData switching " + candidate));
                PxDocument::setPxDocState(kPxDocSwitching);
                const bool switched = openShowFile(platform::PlString(candidate), true);
                PxDocument::setPxDocState(kPxDocIdle);
                // Refused: the last show loads as it would have.
                if (!switched) break;
                gWantsToQuit.fetch_or(kQuitRelaunchWanted | kQuitRelaunchAtOnce);
                Log(platform::PlLogLevel::Info,
                    platform::PlString::stringWithFormat("gWantsToQuit %d", static_cast<int>(gWantsToQuit.load())));
                env_.relaunch();
                return;
            }
        }
        firstLoadSwitch_ = false;
        if (!mirror.isNil() && last.length()) {
            if (!env_.applicationSupportPath.empty()) {
                writeMirrorCopy(mirror, env_.applicationSupportPath + "/UserPrefs.pexashow");
            }
            Log(platform::PlLogLevel::Info, platform::PlString::stringWithFormat("Open Show File: %@", last));
            PxDocument::setPxDocState(kPxDocReopening);
            makeDocument(last);
            PxDocument::setPxDocState(kPxDocIdle);
        }
        if (!toDocument) {
            Log(platform::PlLogLevel::Info, "Open Show File: Untitled");
            makeDocument({});
        }
    }
    if (!mirror.isNil()) {
        showData = mirror;
        toDocument->updateChangeCount(defaults().boolForKey("isDocumentEdited") ? NSChangeDone : NSChangeCleared);
    } else {
        showData = platform::PlDictionary::mutableDictionary();
        defaults().setObject(showData, "Data");
        defaults().setBool(false, "isDocumentEdited");
        defaults().synchronize();
        toDocument->updateChangeCount(NSChangeCleared);
    }
    // Whether the show is behind its file is settled here; what the loading
    // itself writes into the show data below (the defaults of settings the
    // file leaves out) is no edit of the operator's.
    const bool editedBeforeLoading = toDocument->isDocumentEdited();
    const std::int64_t r = showData.integerForKey("kPxProfilesVersionReverted");
    if (!LoadVersions()) return;

    platform::PlObject byName = showData.objectForKey("DataByFixtureName");
    if (!byName.isDictionary()) {
        byName = platform::PlDictionary::mutableDictionary();
        showData.setObject(byName, "DataByFixtureName");
    }
    fixtureList = platform::PlDictionary::cast(byName);
    cleanupFixtures();

    currentShowMode = showData.stringForKey("kPxShowMode");
    if (currentShowMode.isNil()) {
        currentShowMode = "kPxShowSceneMode";
        showData.setObject(currentShowMode, "kPxShowMode");
    }
    isInSceneMode.store(currentShowMode.str() == "kPxShowSceneMode");

    PXProfiles& profiles = PXProfiles::instance();
    const platform::PlDictionary known =
        profiles.tempUpdatedProfiles().isNil() ? profiles.showVProfiles() : profiles.tempUpdatedProfiles();
    if (!upgradeFixtureEntries(fixtureList, known)) {
        // Early-edition profiles cannot be converted: a new show instead.
        gWantsToQuit.fetch_or(kQuitRelaunchWanted | kQuitShowDataHandled);
        defaults().removeObjectForKey("Data");
        defaults().synchronize();
        env_.relaunch();
        return;
    }
    // Scene ids the scene list could not keep are renumbered before the
    // fixtures read their scene data under them.
    if (services_.sceneEditor) services_.sceneEditor->validateSceneIDs(showData);
    // The fixtures' pooled parts fill areas of fresh pages one after another.
    const SlabPoolWarmup warmup;
    BuildFixtures();
    readFPS_Setting();
    ConnectLoadedFixtures();
    if (!showData.objectForKey("ScenesMain").isDictionary() || !showData.objectForKey("ScenesMain").isMutable()) {
        const platform::PlObject scenes = showData.objectForKey("ScenesMain");
        showData.setObject(scenes.isDictionary() ? scenes.mutableCopy()
                                                 : platform::PlObject(platform::PlDictionary::mutableDictionary()),
                           "ScenesMain");
    }
    if (services_.sceneEditor)
        services_.sceneEditor->setScenes(showData.dictionaryForKey("ScenesMain"), &playthreadLock);
    if (isInSceneMode.load()) {
        setCurrentSequenceAndScenes({});
    } else {
        const platform::PlDictionary times = showData.dictionaryForKey("ShowTimes");
        platform::PlString start = showData.stringForKey("StartupShow");
        if (start.isNil() || times.isNil() || !times.containsKey(start)) start = showData.stringForKey("CurrentShow");
        if (start.isNil()) {
            platform::PlArray sorted = sortedListOfSequences();
            start = sorted.count() ? platform::PlString::cast(sorted.objectAtIndex(0)) : platform::PlString("Main");
        }
        setCurrentSequenceAndScenes(start);
    }
    loadPalettes();
    UpdateLoadedCueData();
    runPlayThread(true);
    for (ExternalControlService* control : services_.externalControl) control->showDataLoaded();
    cueTime = kTCValInvalid;
    // The neighbours that keep settings in the show take theirs.
    ArtNetTrigger::readShowData();
    commitProfilesIfNeeded();
    if (!editedBeforeLoading && toDocument->isDocumentEdited()) {
        toDocument->updateChangeCount(NSChangeCleared);
        defaults().setBool(false, "isDocumentEdited");
    }
    if (gForceUpdateProfiles.load()) {
        if (toDocument->hasFile() || !fixtureCells_.empty()) {
            defaults().setBool(true, "isDocumentEdited");
            toDocument->updateChangeCount(NSChangeDone);
        }
        if (toDocument->hasFile() && !fixtureCells_.empty())
            Log(platform::PlLogLevel::Info,
                "Helmar automatically updated the current show to the latest software version.\nUse File menu 'Save "
                "Show' to commit,\nor use 'Save Show As...' if you want to preserve the ability to use the previous "
                "software version.");
        showData.setObject(platform::PlNumber::numberWithInt(kPxProfilesVersion), "kPxProfilesVersion");
        defaults().setObject(showData, "Data");
        defaults().synchronize();
    }
    if (r != 0 && r < kPxProfilesVersion) {
        showData.setObject(platform::PlNumber::numberWithInteger(r), "kPxProfilesVersionUn_Reverted");
        showData.removeObjectForKey("kPxProfilesVersionRevertedAndModified");
        showData.removeObjectForKey("kPxProfilesVersionReverted");
    }
}
