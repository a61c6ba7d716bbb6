/*
 * Gives the patch operations a whole program to act on that lives in memory, so a test can run
 * them and then read back what they asked for. Host implements the operations' view of the main
 * controller and, through its nested Links, the connection rebuild's view of it. The operations
 * ask Host for fixtures; it wraps the show-data entry and profile in a Fixture, which answers from
 * those dictionaries and keeps its children as plain pointers. Questions to the user go to
 * ScriptedAlerts, which has to exist before the operation that asks. Tests set the public fields
 * beforehand and check the recorded lists, counters and log afterwards.
 */
#pragma once

// Fixtures of the patch-operation tests: a scripted alert service, fixtures
// built from their show-data entries as the fixture model builds them, and
// a main controller that owns them and records what the operations asked.

#include "app/patchops/PxPatchOperations.h"
#include "app/patchops/PxServerConnections.h"
#include "platform/appkit/AlertService.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace patchtest {

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

// Answers alerts from a script: per title, the button to press (by its
// text); an alert without an answer gets none (its cancel).
class ScriptedAlerts : public platform::AlertService {
public:
    // The installed service is one global slot. The destructor clears it and does not bring back
    // an earlier service, so keep only one of these alive at a time.
    ScriptedAlerts() { platform::InstallAlertService(this); }
    ~ScriptedAlerts() override { platform::InstallAlertService(nullptr); }

    platform::AlertAnswer runModal(const platform::AlertRequest& request) override {
        // Recorded before the script is looked up, so alerts that nobody scripted are counted too.
        shown.push_back(request);
        platform::AlertAnswer answer;
        auto it = answers.find(request.message);
        if (it != answers.end()) {
            // The answer is the button's position: with the buttons "Cancel" and "Replace" and
            // "Replace" scripted, button becomes 1. A scripted text that matches none of the
            // buttons leaves the default answer, just as an unscripted title does.
            auto b = std::find(request.buttons.begin(), request.buttons.end(), it->second);
            if (b != request.buttons.end()) answer.button = static_cast<int>(b - request.buttons.begin());
        }
        // One setting for every alert, whether or not its title is scripted.
        answer.suppressionChecked = suppress;
        return answer;
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& r : shown) out.push_back(r.message);
        return out;
    }
    int count(const std::string& title) const {
        return static_cast<int>(std::count_if(shown.begin(), shown.end(),
                                              [&](const auto& r) { return r.message == title; }));
    }
    // Gives the first alert with this title. The pointer leads into shown, so it is good only
    // until the next alert is recorded or shown is changed.
    const platform::AlertRequest* find(const std::string& title) const {
        for (const auto& r : shown)
            if (r.message == title) return &r;
        return nullptr;
    }

    // Keyed by the request's message, the same text that titles, count and find call the title.
    std::map<std::string, std::string> answers;
    bool suppress = false;
    std::vector<platform::AlertRequest> shown;
};

inline std::uint32_t ParseIp(const std::string& text) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return 0;
    return a << 24 | b << 16 | c << 8 | d;
}

// Declared ahead because a Fixture holds a reference to its Host, while Host creates and owns
// Fixtures.
class Host;

// A fixture as the fixture model makes it from its entry (kept, not copied)
// and its profile ("FixID", "Channels").
class Fixture : public PxPatchFixture {
public:
    // The host is held by reference and has to outlive the fixture, which is so for fixtures made
    // by Host::createFixture.
    Fixture(Host& host, PlDictionary entry, PlDictionary profile, std::string primary)
        : host(host), entry(entry), profile(profile), primary(std::move(primary)) {}

    std::string fixtureName() const override { return entry.stringForKey("Name").str(); }
    std::string parentName() const override { return entry.stringForKey("Parent").str(); }
    std::string primaryServerName() const override { return primary; }
    int pxFixId() const override { return profile.intForKey("FixID"); }
    int patchedPexaProfileType() const override {
        // An entry whose type is 0 is reported as type 8; other values pass unchanged.
        const int t = entry.intForKey("PexaProfileType");
        return t == 0 ? 8 : t;
    }
    int fixIndex() const override { return index; }
    void setFixIndex(int i) override { index = i; }
    std::uint32_t ipAddr() const override {
        return ParseIp(entry.dictionaryForKey("Location").stringForKey("IP_addr").str());
    }
    int universe() const override {
        const PlDictionary l = entry.dictionaryForKey("Location");
        // The two numbers add up: Universe 3 with UniverseOffsetV4 2 is reported as 5.
        return l.intForKey("Universe") + l.intForKey("UniverseOffsetV4");
    }
    bool pexaObjectProtocolIsSACN() const override {
        // An exact match, so any other spelling counts as not sACN.
        return entry.dictionaryForKey("Location").stringForKey("Protocol").str() == "sACN";
    }
    void removeAllChildren() override { children.clear(); }
    // The cast relies on every child being a Fixture, so do not mix in another kind of
    // PxConnectedFixture.
    void addChildFixture(PxConnectedFixture* child) override { children.push_back(static_cast<Fixture*>(child)); }
    void introduceChildrenToParent() override {
        // Stable, so children with equal Sibling values stay in the order they were added: A, B
        // and C with siblings 2, 1 and 1 end as B, C, A. The numbers used by layerForNum and
        // outputMasterForNum follow this order.
        std::stable_sort(children.begin(), children.end(),
                         [](Fixture* a, Fixture* b) { return a->sibling() < b->sibling(); });
    }
    int numChildren() const override { return static_cast<int>(children.size()); }
    PxConnectedFixture* child(int i) const override {
        return i >= 0 && i < numChildren() ? children[static_cast<size_t>(i)] : nullptr;
    }
    void clearBackupServerNames() override { backups.clear(); }
    void addBackupServerName(const std::string& n) override { backups.push_back(n); }
    std::vector<std::string> backupServerNames() const override { return backups; }
    std::optional<std::string> allowableDhcpInterface(const std::string&) const override { return std::nullopt; }
    void cleanup() override { cleanedUp = true; }
    bool hasServerObject() const override { return serverObject; }
    std::string serverInterfaceName() const override { return ""; }
    std::uint32_t serverAddress() const override { return 0; }
    std::optional<int> serverDmxUniverse() const override { return serverUniverse; }

    std::string fixtureNamePrefix() const override { return entry.stringForKey("fixtureNamePrefix").str(); }
    // Children are told apart by their profile's FixID: 9187 for layers and 9186 for output
    // masters. The lookups by number below use the same two values.
    int numLayerChildren() const override { return countOf(9187); }
    int numOutputMasterChildren() const override { return countOf(9186); }
    int numChannels() const override { return profile.intForKey("Channels"); }
    bool isDeprecatedPExaV3() const override { return false; }
    int pexaVariant() const override { return 0; }
    PxPatchFixture* layerForNum(int n) override { return nth(9187, n); }
    // Output master 0 is taken as the first one. layerForNum has no such rule, so layer 0 gives
    // null.
    PxPatchFixture* outputMasterForNum(int n) override { return nth(9186, n == 0 ? 1 : n); }
    void changeFixtureLocation(const PlDictionary& location, const std::string& primaryName, bool) override {
        // The entry gets a copy of its own, so later changes to the caller's dictionary do not
        // reach it. The copy pushed to moves is a separate one, which keeps each move as it was
        // asked even after the entry changes again.
        entry.setObject(location.deepMutableCopy(), "Location");
        primary = primaryName;
        moves.push_back(location.deepMutableCopy().asDictionary());
    }
    inline void changeFixtureNamePrefix(const std::string& name, const PlDictionary& list) override;
    // Only notes the request. The fixture's profile stays as it was, so pxFixId and numChannels go
    // on answering from the old one.
    void updateCueDataWithNewProfile(const PlDictionary& p) override { convertedTo.push_back(p); }
    void showConfigurationDialog() override { ++dialogs; }
    int grandMasterControlIdent() override { return profile.intForKey("GrandMasterIdent"); }
    void incrementStatus() override { ++statusChanges; }

    int sibling() const { return entry.intForKey("Sibling"); }
    int countOf(int id) const {
        return static_cast<int>(std::count_if(children.begin(), children.end(),
                                              [&](Fixture* c) { return c->pxFixId() == id; }));
    }
    // Counts from 1 among the children with this FixID, skipping the others without counting them.
    // A number of 0 or beyond the last match gives null.
    Fixture* nth(int id, int n) {
        int seen = 0;
        for (Fixture* c : children)
            if (c->pxFixId() == id && ++seen == n) return c;
        return nullptr;
    }

    Host& host;
    PlDictionary entry;
    PlDictionary profile;
    std::string primary;
    int index = 0;
    // Not owned: the fixtures belong to Host::owned. Releasing a child there does not take it out
    // of this list, so call removeAllChildren before the list is read again.
    std::vector<Fixture*> children;
    std::vector<std::string> backups;
    bool cleanedUp = false;
    // Nothing here changes this or serverUniverse; a test sets them to make the fixture look
    // connected.
    bool serverObject = false;
    std::optional<int> serverUniverse;
    std::vector<PlDictionary> moves;
    std::vector<PlDictionary> convertedTo;
    int dialogs = 0;
    int statusChanges = 0;
};

// The main controller: it owns the fixtures and records every request.
class Host : public PxPatchHost {
public:
    // The relaunch flag is a global that outlives a Host, so it is cleared here to keep one test's
    // patch change from showing up in the next.
    Host() : links(*this), connections(links), ops(*this, connections) { gRelaunchRequiredForPatchChg = false; }
    ~Host() override = default;

    // PxPatchHost
    PlDictionary fixtureList() override { return list; }
    PlDictionary editedProfiles() override { return edited; }
    PlDictionary showProfiles() override { return profiles; }
    void updateConsoleProfiles() override { log.push_back("updateConsoleProfiles"); }
    void resetDefaultProfiles() override {
        log.push_back("resetDefaultProfiles");
        // Has an effect only once a test has set edited to nil, since it starts out equal to
        // profiles.
        if (edited.isNil()) edited = profiles;
    }
    void commitProfilesIfNeeded() override { log.push_back("commitProfiles"); }
    PxPatchFixture* createFixture(const PlDictionary& entry, const PlDictionary& profile,
                                  const std::string& primary) override {
        created.push_back(entry.stringForKey("Name").str());
        owned.push_back(std::make_unique<Fixture>(*this, entry, profile, primary));
        // Runs when the fixture is already in owned but before the operation receives it, so a
        // test can prepare it or look it up by name. The callback must not create or release
        // fixtures, because the return below takes whatever is last in owned.
        if (onCreate) onCreate(*owned.back());
        return owned.back().get();
    }
    void releaseFixture(PxPatchFixture* f) override {
        // The name has to be read first: erasing the owner destroys the fixture that f points to.
        released.push_back(f->fixtureName());
        std::erase_if(owned, [&](const auto& p) { return p.get() == f; });
    }
    void showControllerCreated(PxPatchFixture*, int ident) override { grandMaster = ident; }
    bool runPlayThread(bool run) override {
        // The earlier state is returned so that a caller can put it back when it is done.
        const bool was = playing;
        playing = run;
        log.push_back(run ? "play" : "stop");
        return was;
    }
    std::string autosave(const std::string& reason, bool) override {
        autosaves.push_back(reason);
        // Empty unless a test sets a path, and Links::autosave reports an empty path as a failed
        // autosave.
        return autosavePath;
    }
    void markDocumentChanged() override { log.push_back("changed"); }
    void savePreferencesAndState() override { log.push_back("savePreferences"); }
    void saveShowData() override { log.push_back("saveShowData"); }
    void offerRelaunch(const std::string& text, const std::string& button) override {
        // Text and button are joined by a bar, so a test compares one string such as
        // "text|button".
        relaunchOffers.push_back(text + "|" + button);
    }
    void recordChangeDoneAndDiscardUndoBuffer() override { log.push_back("discardUndo"); }
    void setCurrentSequenceAndScenes() override { log.push_back("sequence"); }
    void selectInBrowser(PxPatchFixture* f) override { selected = f ? f->fixtureName() : ""; }
    void showFirstLayerPanel(PxPatchFixture* f) override { panelShown = f ? f->fixtureName() : ""; }
    void resetForcedOutputCounter() override {}
    bool isInSceneMode() override { return sceneMode; }
    void addFirstScene() override { ++firstScenes; }
    void restoreAutosavedShow() override { ++restores; }
    void runCriticalShowAlert(const std::string& text, const std::string& title, bool, int options) override {
        showAlerts.push_back(title + "|" + text + "|" + std::to_string(options));
    }
    void showStatusTextYellow(const std::string& text) override { statusTexts.push_back(text); }
    bool isSafeToDraw() override { return safeToDraw; }
    void serverViewsChanged() override { ++viewRefreshes; }
    bool isLocalIP(std::uint32_t a) override {
        return a == 0x7F000001 || std::find(localAddresses.begin(), localAddresses.end(), a) != localAddresses.end();
    }
    // Without a callback, a profile is compatible only with its own number.
    bool profileIsCompatible(int a, int b) override { return compatible ? compatible(a, b) : a == b; }
    int profileLayerLimit(int, int) override { return layerLimit; }
    PlDictionary createBlueprints(int address, int outputs, int layers, const PlDictionary& p, int type) override {
        // Goes to the program's own blueprint code unless a test supplies a replacement.
        return blueprints ? blueprints(address, outputs, layers, p, type)
                          : PxPatchCreateBlueprints(address, outputs, layers, p, type);
    }

    // Compares with the name now in each entry, so after a rename the old name finds nothing. If
    // two fixtures share a name, the one created first is returned.
    Fixture* fixture(const std::string& name) const {
        for (const auto& f : owned)
            if (f->fixtureName() == name) return f.get();
        return nullptr;
    }
    // Names in the controller's fixture array.
    std::vector<std::string> order() {
        std::vector<std::string> out;
        for (PxConnectedFixture* f : connections.fixtures()) out.push_back(f->fixtureName());
        return out;
    }
    // Read from the show list and not from a Fixture, so it also works for entries no fixture was
    // created for.
    PlDictionary location(const std::string& name) const { return list.dictionaryForKey(name).dictionaryForKey("Location"); }

    PlDictionary list = PlDictionary::mutableDictionary();
    PlDictionary profiles = PlDictionary::mutableDictionary();
    // Takes its start value from profiles, which therefore has to be declared first. A test that
    // assigns a new dictionary to profiles later must set this one as well.
    PlDictionary edited = profiles;
    // Declared before links, connections and ops, so on destruction those go first and the
    // fixtures they may point to go last.
    std::vector<std::unique_ptr<Fixture>> owned;
    std::vector<std::string> created, released, log, autosaves, relaunchOffers, showAlerts, statusTexts;
    std::vector<std::uint32_t> localAddresses;
    std::string autosavePath;
    std::string selected;
    std::string panelShown;
    bool playing = true;
    bool sceneMode = false;
    bool safeToDraw = true;
    int viewRefreshes = 0;
    int firstScenes = 0, restores = 0, rebuilds = 0, grandMaster = -1;
    int layerLimit = 6;
    std::function<bool(int, int)> compatible;
    std::function<void(Fixture&)> onCreate;
    std::function<PlDictionary(int, int, int, const PlDictionary&, int)> blueprints;
    // The rebuild's view of the controller.
    struct Links : PxServerConnectionsHost {
        // Runs while Host is still being constructed, so it may only store the reference.
        explicit Links(Host& host) : host(host) {}
        void lockPlaythread() override {}
        void unlockPlaythread() override {}
        // Follows runPlayThread: after a stop the rebuild sees a play thread that cannot run.
        bool playthreadCanRun() override { return host.playing; }
        PlDictionary fixtureList() override { return host.list; }
        // The reason lands in the same autosaves list as those of the operations.
        bool autosave(const std::string& reason, bool forced) override { return !host.autosave(reason, forced).empty(); }
        void saveShowDataToLastSaveLocation() override {}
        bool restoreAfterBadChild(const std::string&, int) override { return false; }
        void patchConflictAlert(int universe, const std::string& name) override {
            host.log.push_back("patchConflict " + name + " " + std::to_string(universe));
        }
        void updateBrowserFixtures(const std::vector<PxConnectedFixture*>&) override {}
        void connectionsRebuilt(const std::vector<PxConnectedFixture*>&,
                                const std::vector<PxConnectedFixture*>&) override {
            ++host.rebuilds;
        }
        Host& host;
    };
    // The order of these three matters: connections is built on links, and ops on connections.
    Links links;
    PxServerConnections connections;
    PxPatchOperations ops;
};

inline void Fixture::changeFixtureNamePrefix(const std::string& name, const PlDictionary& list) {
    // Kept in a variable because the loop overwrites the prefix in this fixture's entry, and the
    // old length is needed for every name.
    const std::string old = fixtureNamePrefix();
    std::vector<Fixture*> all = children;
    all.push_back(this);
    for (Fixture* f : all) {
        const std::string oldName = f->fixtureName();
        // Swaps the old prefix for the new one by length alone: with "Srv" changed to "Main",
        // "Srv-L1" becomes "Main-L1". The minimum keeps substr from throwing when a name is
        // shorter than the old prefix; such a name becomes just the new prefix.
        std::string newName = name + oldName.substr(std::min(old.size(), oldName.size()));
        // Removed before the entry is stored again, because with an unchanged name the opposite
        // order would delete what was just stored.
        list.removeObjectForKey(oldName);
        f->entry.setObject(PlString(newName), "Name");
        f->entry.setObject(PlString(name), "fixtureNamePrefix");
        // Children point to their parent by the new prefix, so this matches the parent's name when
        // that name is the prefix with nothing after it. The parent's own Parent is left alone.
        if (f != this) f->entry.setObject(PlString(name), "Parent");
        list.setObject(f->entry, newName);
    }
}

// A profile dictionary.
inline PlDictionary Profile(int fixId, int channels, const char* type = "") {
    return PlDictionary::mutableDictionaryWith(
        {{"FixID", PlNumber::of(fixId)}, {"Channels", PlNumber::of(channels)}, {"Type", PlString(type)}});
}

// The address counts from 1. There is no UniverseOffsetV4 here, so a test that needs an offset
// adds it to the result.
inline PlDictionary Location(const char* ip, int universe, int address, const char* protocol = "ArtNet") {
    return PlDictionary::mutableDictionaryWith({{"Protocol", PlString(protocol)},
                                                {"IP_addr", PlString(ip)},
                                                {"Universe", PlNumber::of(universe)},
                                                {"DmxAddressOneBased", PlNumber::of(address)}});
}

} // namespace patchtest
