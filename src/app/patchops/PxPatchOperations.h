#pragma once

// The main controller's patch operations: adding one fixture or a whole
// server (its global master, output masters and layers, each an entry of the
// fixture list "DataByFixtureName"), the conflict checks of a new or moved
// output location, reconfiguring a server (location, profile type, layer and
// output counts, dual-independent pairing, name), deleting fixtures with
// their children and rebuilding fixtures from their entries after a profile
// change.
//
// Everything runs on the main thread. The operations that change the fixture
// objects run with the play thread stopped: adding from the dialog, deleting
// and reloading stop it themselves, a reconfiguration relies on its caller.
//
// A server is laid out on consecutive slots: a fixture of n channels at DMX
// address a takes slots a to a + n - 1, so it fits when a + n - 1 is at most
// 512; slot 512 is a slot like any other.

#include "app/patchops/PxServerConnections.h"
#include "foundation/VTaskManager.h"
#include "platform/foundation/Foundation.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Server profile types that the operations tell apart.
inline constexpr int kPexaProfilePanDual = 6;
inline constexpr int kPexaProfileDualIndependent = 7;
inline constexpr int kPexaProfileStereoscopic = 9;
inline constexpr int kPexaProfileFirstBlueprint = 16;
inline constexpr int kPexaServerFixId = 9185;

// The collection of a server with its layers in the show's profile set.
inline constexpr const char* kPexaWithLayersCollection = ".Pexa with Layers";

// gRelaunchRequiredForPatchChg (process-wide, set here when a patch change
// needs the fixtures rebuilt) is the supervisor's.

// One fixture as the patch operations see it; the fixture model provides it.
class PxPatchFixture : public PxConnectedFixture {
public:
    virtual std::string fixtureNamePrefix() const = 0;
    virtual int numLayerChildren() const = 0;
    virtual int numOutputMasterChildren() const = 0;
    virtual int numChannels() const = 0;
    virtual bool isDeprecatedPExaV3() const = 0;
    // The server's variant as its model reports it (0 when unknown).
    virtual int pexaVariant() const = 0;
    // 1-based; null when out of range.
    virtual PxPatchFixture* layerForNum(int number) = 0;
    virtual PxPatchFixture* outputMasterForNum(int number) = 0;
    virtual void changeFixtureLocation(const platform::PlDictionary& location, const std::string& primaryServerName,
                                       bool deferReconfig) = 0;
    // Renames the server and its children in the fixture list and in the objects.
    virtual void changeFixtureNamePrefix(const std::string& name, const platform::PlDictionary& fixtureList) = 0;
    virtual void updateCueDataWithNewProfile(const platform::PlDictionary& profile) = 0;
    virtual void showConfigurationDialog() = 0;
    // A show controller: the control identifier of its "Grand Master"
    // MIDI task ("Param"), 0 for none.
    virtual int grandMasterControlIdent() = 0;
    // Counts one status change (the views redraw it).
    virtual void incrementStatus() = 0;
};

// What the operations ask of the main controller and its neighbours.
class PxPatchHost {
public:
    virtual ~PxPatchHost() = default;

    // ---- Show data and profiles ----
    virtual platform::PlDictionary fixtureList() = 0;
    // The profile set being edited (the library's temporary updated set);
    // nil when there is none.
    virtual platform::PlDictionary editedProfiles() = 0;
    // The show's profiles.
    virtual platform::PlDictionary showProfiles() = 0;
    virtual void updateConsoleProfiles() = 0;
    virtual void resetDefaultProfiles() = 0;
    virtual void commitProfilesIfNeeded() = 0;

    // ---- Fixture objects ----
    // A fixture built from its entry and profile, owned by the host until
    // released; null when it cannot be built.
    virtual PxPatchFixture* createFixture(const platform::PlDictionary& entry, const platform::PlDictionary& profile,
                                          const std::string& primaryServerName) = 0;
    virtual void releaseFixture(PxPatchFixture* fixture) = 0;
    // The show controller was created: its grand-master control (0: none);
    // the MIDI preferences follow.
    virtual void showControllerCreated(PxPatchFixture* showController, int grandMasterIdent) = 0;

    // ---- Play thread, document and shell ----
    // Lets the play thread run or stops it; answers whether it could run before.
    virtual bool runPlayThread(bool run) = 0;
    // The autosave's path, empty when none was written.
    virtual std::string autosave(const std::string& reason, bool forced) = 0;
    virtual void markDocumentChanged() = 0;
    virtual void savePreferencesAndState() = 0;
    virtual void saveShowData() = 0;
    virtual void offerRelaunch(const std::string& text, const std::string& buttonText) = 0;
    virtual void recordChangeDoneAndDiscardUndoBuffer() = 0;
    virtual void setCurrentSequenceAndScenes() = 0;
    virtual void selectInBrowser(PxPatchFixture* fixture) = 0;
    // The parameter panel of the server's first layer opens (a server
    // just added: the operator goes on with it).
    virtual void showFirstLayerPanel(PxPatchFixture* server) = 0;
    virtual void resetForcedOutputCounter() = 0;
    virtual bool isInSceneMode() = 0;
    virtual void addFirstScene() = 0;
    // "Restore an autosaved showfile": quit-word bit 0, the open-show
    // command and a relaunch.
    virtual void restoreAutosavedShow() = 0;
    // The last-resort show alert; every choice but continuing ends in a
    // relaunch or an exit, so it seldom returns.
    virtual void runCriticalShowAlert(const std::string& text, const std::string& title, bool canContinue,
                                      int options) = 0;
    virtual void showStatusTextYellow(const std::string& text) = 0;
    // False while a quit, a relaunch or a pending rebuild forbids drawing.
    virtual bool isSafeToDraw() = 0;
    // The server browser is marked for refresh and the patch dialog told.
    virtual void serverViewsChanged() = 0;

    // ---- Neighbours that come later ----
    virtual bool isLocalIP(std::uint32_t address) = 0;
    // The server model's answers.
    virtual bool profileIsCompatible(int type1, int type2) = 0;
    virtual int profileLayerLimit(int type, int variant) = 0;
    // The patch blueprints of a server type (nil when it has none).
    virtual platform::PlDictionary createBlueprints(int address, int outputCount, int layerCount,
                                                    const platform::PlDictionary& profiles, int type) = 0;
};

// The server conventions (a later subsystem) install the blueprint maker at
// start-up; a controller's host answers createBlueprints through it.
using PxPatchBlueprintMaker = std::function<platform::PlDictionary(
    int address, int outputCount, int layerCount, const platform::PlDictionary& profiles, int type)>;
void InstallPatchBlueprintMaker(PxPatchBlueprintMaker maker);
bool PxPatchBlueprintMakerInstalled();
// Nil while no maker is installed.
platform::PlDictionary PxPatchCreateBlueprints(int address, int outputCount, int layerCount,
                                               const platform::PlDictionary& profiles, int type);

// The server views install the configuration dialog at start-up; a
// fixture's request for its dialog goes to it (nothing happens while none is
// installed).
using PxConfigurationDialogOpener = std::function<void(PxPatchFixture& fixture)>;
void InstallConfigurationDialogOpener(PxConfigurationDialogOpener opener);
bool PxConfigurationDialogOpenerInstalled();
void PxOpenConfigurationDialog(PxPatchFixture& fixture);

// The scene list (a later subsystem, with the main window) installs its
// store of a first scene at start-up: the first server that joins an empty
// show in scene mode gives the list its first scene with the values the
// server starts with. Without it nothing is stored.
void InstallFirstSceneStore(std::function<void()> store);
bool FirstSceneStoreInstalled();

struct PxConflict {
    int code = 0;
    platform::PlString message; // nil for none
};

class PxPatchOperations {
public:
    PxPatchOperations(PxPatchHost& host, PxServerConnections& connections);
    // Releases the fixtures deleted since the last rebuild.
    ~PxPatchOperations();
    PxPatchOperations(const PxPatchOperations&) = delete;
    PxPatchOperations& operator=(const PxPatchOperations&) = delete;

    // ---- Conflict checks ----
    PxConflict wouldCauseConflict(const platform::PlDictionary& entry, const platform::PlString& fname,
                                  const platform::PlString& oldName, int dmxChannelCount);
    // With a message: a critical alert with one "Cancel" button; answers
    // the alert's answer, 1 without a message.
    int reportConflicts(const std::string& title, int code, const platform::PlString& message);
    bool isFixtureNameUnique(const std::string& candidate);
    void logPatch(const platform::PlDictionary& entry, const platform::PlString& name);

    // ---- Adding ----
    void addFixtureFromDialog(const platform::PlString& name, const platform::PlDictionary& location,
                              const platform::PlString& maxLayersStr, int outputCount,
                              const platform::PlDictionary& profiles, int subProfile,
                              const platform::PlString& profileStr, const platform::PlString& primaryServerName);
    void addFixture(const platform::PlString& name, const platform::PlString& profileStr,
                    const platform::PlDictionary& location);
    // Answers gRelaunchRequiredForPatchChg; `blueprints`, when given,
    // receives the blueprint entries used.
    bool addFixtureCollection(const platform::PlString& name, const platform::PlString& profileStr,
                              const platform::PlDictionary& collection, const platform::PlDictionary& location,
                              const platform::PlString& maxLayersStr, int outputCount,
                              const platform::PlDictionary& profiles, int subProfile,
                              const platform::PlString& primaryServerName, platform::PlArray* blueprints);
    bool oldPExaV3_addFixtureCollection(const platform::PlString& name, const platform::PlString& profileStr,
                                        const platform::PlDictionary& collection,
                                        const platform::PlDictionary& location,
                                        const platform::PlString& maxLayersStr, const platform::PlDictionary& profiles,
                                        int subProfile, const platform::PlString& primaryServerName);
    // The template layout's key order: keys whose value is not a dictionary
    // first, then by ascending "Sibling".
    static std::vector<std::string> collectionSortBySibling(const platform::PlDictionary& collection);
    PxPatchFixture* addFixtureWithName(const platform::PlString& name, const platform::PlDictionary& profiles);
    PxPatchFixture* fixtureWithName(const std::string& name) const;
    // The title is shown again after "do not show again" only on the status line.
    void alertWithSuppression(const std::string& title, const std::string& text);
    // The remote-command controller's server list changed.
    void pexaServersChanged(int changeBits);

    // ---- Reconfiguring, deleting, reloading ----
    PxPatchFixture* reconfigureFixture(const platform::PlDictionary& request);
    void finishReconfig(const platform::PlDictionary& request, PxPatchFixture* fixture, bool profileChanged,
                        int newProfile);
    void finishUpdateProfileLocation(const platform::PlDictionary& entry, PxPatchFixture* parent,
                                     const platform::PlArray& blueprints);
    void oldPExaV3_finishUpdateProfileLocation(const platform::PlDictionary& entry, PxPatchFixture* parent);
    void deleteFixture(const std::string& name, bool deferReboot);
    void reloadFixture(const std::string& name);
    void reloadFixtureProfile(const platform::PlDictionary& request);

    PxPatchFixture* showController() const { return showController_; }

private:
    PxPatchFixture* asPatch(PxConnectedFixture* f) const;
    platform::PlDictionary channelProfiles();
    int profileChannels(const platform::PlString& profileRef);
    // A server entry built or merged into the fixture list's.
    platform::PlDictionary serverEntry(const platform::PlString& name, const platform::PlString& profileStr,
                                       const platform::PlDictionary& location,
                                       const platform::PlString& primaryServerName, int subProfile);
    // An entry of that name exists: updated as the layer-count rules say.
    void updateExistingEntry(const platform::PlDictionary& entry, const platform::PlString& childName,
                             bool layerCountGiven, const platform::PlDictionary& profiles);
    int alert(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
              bool critical);
    std::vector<PxPatchFixture*> backupsOf(PxPatchFixture* fixture);
    PxPatchFixture* dualPartner(PxPatchFixture* server, int* universe);
    // updateFixtureConnections, then the deleted fixtures are released: until
    // the rebuild their parents may still list them.
    void rebuild();
    void releasePending();
    void removeFixtureObject(PxPatchFixture* fixture);
    int serverProfileType(PxPatchFixture* fixture);

    PxPatchHost& host_;
    PxServerConnections& connections_;
    PxPatchFixture* showController_ = nullptr;
    int sRecurseLevel = 0;
    std::vector<PxPatchFixture*> pendingRelease_;
};
