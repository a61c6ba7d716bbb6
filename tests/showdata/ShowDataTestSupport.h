#pragma once

// Fixtures of the show-data tests: queues for what the show data posts, a
// clock the test drives, and stand-ins with the least behaviour the load
// order needs for what later subsystems install (the show-file manager, the
// patch, the profile set).

#include "foundation/TRef.h"
#include "foundation/VMsg.h"
#include "platform/runloop/Clock.h"
#include "showdata/SbShowData.h"
#include "showdata/VBlob.h"
#include "showdata/VShowDataHooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A blob with the given payload; an empty payload gives a header-only blob.
TRef<VBlob*> MakeBlob(uint16_t classID, uint16_t subClassID, uint32_t index,
                      const std::vector<uint8_t>& payload = {}, int16_t tag = 0, bool flag = false);
// The end blob of a listing: header only, index 0, the flag set.
TRef<VBlob*> EndBlob(uint16_t classID, uint16_t subClassID = 0, int16_t tag = 1);

// What the show data asks of the show-file manager.
struct FakeFileMgr : SbShowFileMgrHooks {
    struct Request {
        uint16_t classID;
        uint16_t subClassID;
        uint32_t index;
        bool operator==(const Request&) const = default;
    };
    void RequestFileBlob(uint16_t classID, uint16_t subClassID, uint32_t index, SbBlobQueue*) override {
        requests.push_back({classID, subClassID, index});
    }
    bool SaveFileBlob(TRef<VBlob*> blob, bool undoable) override {
        saved.push_back(blob);
        undoables.push_back(undoable);
        return true;
    }
    bool UndoInProgress() override { return undo; }

    std::vector<Request> requests;
    std::vector<TRef<VBlob*>> saved;
    std::vector<bool> undoables;
    bool undo = false;
};
std::ostream& operator<<(std::ostream& os, const FakeFileMgr::Request& r);

// A patch that counts its universe map and items loaded at the end of each
// batch and reports the class loaded, as the patch does.
class FakePatch : public VHubPatch {
public:
    bool LoadBlob(TRef<VBlob*> blob) override;
    bool IsLoaded() override { return mapLoaded && itemsLoaded; }
    TRef<VHubPatch*> Clone() override;
    void EditingPrep() override { editingPrepared = true; }
    void SaveEditPatch(TRef<VHubPatch*> edit) override { savedEdits.push_back(edit); }
    uint32_t Compare(TRef<VHubPatch*> other) override;
    void StorePatch() override { ++stored; }
    std::map<uint16_t, uint8_t> GetChannelTypes() override { return channelTypes; }
    std::set<uint8_t> GetUsedDeviceTypes() override;
    uint64_t GetItemAddresses(uint16_t channel, bool) override {
        auto it = addresses.find(channel);
        return it == addresses.end() ? 0 : it->second;
    }
    void ChangeFixtureType(uint8_t from, uint8_t to) override { typeChanges.emplace_back(from, to); }
    void RestartDMXDevices(uint8_t) override { ++restarts; }

    std::vector<TRef<VBlob*>> loaded;
    std::map<uint16_t, uint64_t> addresses;
    std::vector<std::pair<uint8_t, uint8_t>> typeChanges;
    int restarts = 0;
    std::map<uint16_t, uint8_t> channelTypes;
    std::vector<TRef<VHubPatch*>> savedEdits;
    bool mapLoaded = false;
    bool itemsLoaded = false;
    bool editingPrepared = false;
    int stored = 0;
    uint32_t difference = 0;
};

// The profiles it holds are the test's; it answers what it was given and
// records what the hub asks it to change.
class FakeProfileSet : public VHubProfileSet {
public:
    void Load(TRef<VBlob*> blob) override { loaded.push_back(blob); }
    VProfile* GetPatchProfile(uint8_t deviceType) override {
        auto it = profiles.find(deviceType);
        return it == profiles.end() ? nullptr : it->second;
    }
    VProfile* GetPatchProfile(const VStr255& name) override;
    uint8_t Add(const VStr255& fixtureID, bool force) override;
    void DeleteDeviceProfile(uint8_t deviceType) override {
        deleted.push_back(deviceType);
        profiles.erase(deviceType);
    }
    void MarkProfileAsDeprecated(const VStr255& fixtureID) override;

    std::vector<TRef<VBlob*>> loaded;
    std::map<uint8_t, VProfile*> profiles;
    std::map<std::string, VProfile*> byName;
    // What Add answers per fixture identifier (0 when not listed).
    std::map<std::string, uint8_t> addAnswers;
    std::vector<std::string> added;
    std::vector<uint8_t> deleted;
    std::vector<std::string> markedDeprecated;
};

// The library answers the profiles the test gives it, by name and by
// legacy name.
class FakeProfileLibrary : public VHubProfileLibrary {
public:
    VProfile* GetConsoleProfile(const VStr255& name, int option) override;
    void UpdateConsoleProfiles(bool) override { ++updates; }
    VProfile* GetConsoleProfileForLegacyName(const std::string& legacyName) override {
        auto it = byLegacyName.find(legacyName);
        return it == byLegacyName.end() ? nullptr : it->second;
    }

    std::map<std::string, VProfile*> byName;
    std::map<std::string, VProfile*> byLegacyName;
    std::vector<int> options;
    int updates = 0;
};

// The model show data with the reports it hands the interface recorded.
class RecordingShowData : public SbShowData {
public:
    struct Change {
        uint16_t reason;
        uint16_t classID;
        uint16_t first;
        uint16_t last;
        uint64_t detail;
        bool operator==(const Change&) const = default;
    };
    struct CueNote {
        uint32_t number;
        int16_t code;
        bool operator==(const CueNote&) const = default;
    };
    void NotifyDataChange(uint16_t reason, uint16_t classID, uint16_t first, uint16_t last,
                          uint64_t detail) override {
        changes.push_back({reason, classID, first, last, detail});
    }
    void NotifyLabelChanged(uint16_t classID, uint16_t kind, uint16_t first, uint16_t last) override {
        labelChanges.push_back({kind, classID, first, last, 0});
    }
    void NotifyCue(TRef<VCue*> cue, int16_t code) override;
    // As if the patch had come in, so that patch edits can start.
    void MarkPatchLoaded() { patchLoaded = true; }

    std::vector<Change> changes;
    std::vector<Change> labelChanges;
    std::vector<CueNote> cueNotes;
};
std::ostream& operator<<(std::ostream& os, const RecordingShowData::Change& c);
std::ostream& operator<<(std::ostream& os, const RecordingShowData::CueNote& c);

// What one drain of the model queue found.
struct ModelPosts {
    // Notifications as tag, value 1, value 2.
    struct Note {
        uint32_t tag;
        uintptr_t value1;
        uintptr_t value2;
    };
    std::vector<Note> notes;
    std::vector<TRef<VBlob*>> blobs;
    std::vector<TRef<VMsg*>> msgs;

    // The loaded bits that notifications 196/12 reported, without the module.
    std::vector<uint32_t> LoadedBits() const;
};

class ShowDataFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Everything posted to the model queue since the last call (the
    // loggers' own messages left out).
    ModelPosts Drain();
    // The same for any task queue.
    ModelPosts DrainQueue(uint8_t queueID);
    void AdvanceMs(int ms) { clock.Advance(std::chrono::milliseconds(ms)); }
    // The patch the hub made last, or null.
    FakePatch* LoadedPatch() const;
    // The console-state report that starts a load, and a whole load with the
    // given blobs per class answered as the manager answers listings.
    void StartLoad();
    void AnswerAll(const std::map<uint16_t, std::vector<TRef<VBlob*>>>& stored = {});

    platform::ManualClock clock;
    FakeFileMgr files;
    RecordingShowData* hub = nullptr;
    std::vector<FakePatch*> patchesMade;
    std::vector<FakeProfileSet*> profileSetsMade;
    FakeProfileLibrary* library = nullptr;

private:
    std::unique_ptr<platform::ScopedClock> scopedClock;
    uint16_t savedConsole = 0, savedPrimary = 0;
};
