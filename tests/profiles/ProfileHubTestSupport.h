#pragma once

// Fixtures of the profile library's tests: the fixture folders, the lines
// the library writes to the platform log, and a running show data hub of the
// application (its profile set and installed library are the real ones; the
// patch, which comes later, is a stand-in that says which device types it
// uses).

#include "profiles/PXShowData.h"
#include "profiles/VConsoleProfiles.h"
#include "profiles/VPatchProfiles.h"
#include "profiles/VProfile.h"

#include "foundation/TRef.h"
#include "platform/runloop/Clock.h"
#include "showdata/VBlob.h"
#include "showdata/VShowDataHooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace librarytest {

// tests/data/profile-library, which holds "Console Profiles" and the XML
// sources of its records.
std::string LibraryData();
std::string InstalledFolder();
std::string XMLSource(const std::string& name);
// A folder of the running test's own inside the test home, made when missing.
std::string TestFolder(const std::string& name);
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Collects what the platform log receives while it lives.
class SystemLogLines {
public:
    SystemLogLines();
    ~SystemLogLines();
    std::vector<std::string> lines;
};

// A record of the installed form made from one of the XML sources.
TRef<VBlob*> RecordFromXML(const std::string& xmlName);

// A patch that uses the device types it is told.
class TestPatch : public VHubPatch {
public:
    bool LoadBlob(TRef<VBlob*>) override { return true; }
    bool IsLoaded() override { return true; }
    TRef<VHubPatch*> Clone() override { return new TestPatch(); }
    void EditingPrep() override {}
    void SaveEditPatch(TRef<VHubPatch*>) override {}
    uint32_t Compare(TRef<VHubPatch*>) override { return 0; }
    void StorePatch() override {}
    std::map<uint16_t, uint8_t> GetChannelTypes() override { return {}; }
    std::set<uint8_t> GetUsedDeviceTypes() override { return used; }

    std::set<uint8_t> used;
};

// The application's show data over the queues of a fresh queue record, its
// library reading the folder ResourceFolder() gives ("Console Profiles"
// inside it).
class ProfileHubFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual std::string ResourceFolder() { return LibraryData(); }

    PXShowData* Hub() const { return hub; }
    VPatchProfiles* Set() const { return hub->GetShowProfiles(); }
    VConsoleProfiles* Library() const { return hub->GetInstalledProfiles(); }
    TestPatch* Patch() const { return dynamic_cast<TestPatch*>(hub->GetPatch(0).Get()); }
    // The records handed over to be stored since the last call.
    std::vector<TRef<VBlob*>> Saved();
    // Reports every required part of the show loaded.
    void LoadEverything();

    platform::ManualClock clock;
    std::vector<std::string> libraryLog;
    PXShowData* hub = nullptr;

private:
    std::unique_ptr<platform::ScopedClock> scopedClock;
    uint16_t savedConsole = 0;
};

} // namespace librarytest
