// Loading the show from its mirror: the profile version table (upgrade,
// accept with a warning, refuse newer), the conversion of older fixture
// entries, the fixtures built from the shipped library, and the play thread
// let run at the end.

#include "app/StartupTestSupport.h"

#include "fixtures/FixtureCell.h"

using namespace startuptest;

namespace {

// Each test builds a show dictionary, stores it with Mirror(), lets a controller load it, and then
// compares the controller's showData, its fixture cells and what a save writes back to defaults.
class ShowLoadingTest : public StartupFixture {
protected:
    // Call this before Wake() or Start(): the controller has to find the show under "Data" when it
    // loads. A save writes to the same key, which is where the tests read the result back.
    void Mirror(const PlDictionary& show) {
        defaults->setObject(show, "Data");
        defaults->synchronize();
    }
    // A server with its master and one layer on a universe of its own.
    static void AddServer(const PlDictionary& fixtures, const std::string& name, int universe, int index) {
        // The three entries of a server share its prefix, universe and IP address, and differ in
        // name, profile reference, DMX address and place in the tree.
        auto entry = [&](const std::string& fixture, const char* ref, bool child, int sibling, int address) {
            PlDictionary e = PlDictionary::mutableDictionaryWith(
                {{"Name", PlString(fixture)},
                 {"fixtureNamePrefix", PlString(name)},
                 {"FixtureLibraryWithVProfilesRef", PlString(ref)},
                 {"Location",
                  PlDictionary::mutableDictionaryWith({{"Protocol", PlString("ArtNet")},
                                                       {"IP_addr", PlString("127.0.0.1")},
                                                       {"Universe", PlNumber::numberWithInt(universe)},
                                                       {"DmxAddressOneBased", PlNumber::numberWithInt(address)}})}});
            // A child is tied to its server by name and ordered by Sibling, and only the server
            // itself can carry an Index. AddServer(fixtures, "Alpha", 1, 3) gives "Alpha" Index 3,
            // "Alpha Master" Sibling 0 and "Alpha Layer 1" Sibling 1. An index of 0 leaves the key
            // out.
            if (child) {
                e.setObject(PlString(name), "Parent");
                e.setObject(PlNumber::numberWithInt(sibling), "Sibling");
            } else if (index) {
                e.setObject(PlNumber::numberWithInt(index), "Index");
            }
            // The dictionary acts as a handle, so entries added through the const reference show
            // up in the caller's own dictionary. The key must equal the entry's Name, since Parent
            // refers to it.
            fixtures.setObject(e, PlString(fixture));
        };
        entry(name, ".Pexa with Layers", false, 0, 1);
        entry(name + " Master", "Pexa Global Master V4", true, 0, 1);
        entry(name + " Layer 1", "Pexa Layer V4", true, 1, 144);
    }
    // Zero stands for a key that is absent, not for a stored 0, so Versions(kPxProfilesVersion, 0,
    // 0) is a show that was never marked as reverted.
    static PlDictionary Versions(int v, int r, int m) {
        PlDictionary show = PlDictionary::mutableDictionary();
        if (v) show.setObject(PlNumber::numberWithInt(v), "kPxProfilesVersion");
        if (r) show.setObject(PlNumber::numberWithInt(r), "kPxProfilesVersionReverted");
        if (m) show.setObject(PlNumber::numberWithInt(m), "kPxProfilesVersionRevertedAndModified");
        return show;
    }
};

TEST_F(ShowLoadingTest, TheProfileVersionDecidesBetweenLoadingUpgradingWarningAndRefusing) {
    struct Row {
        const char* name;
        int v, r, m;
        // The button to press, or nullptr where no alert is expected.
        const char* answer;
        std::vector<std::string> alerts;
        bool loads;
        std::vector<int> exits;
        // Compared only when the show loads; the 0 in the refused rows is a filler.
        int versionAfter;
        int relaunches = 0;
    } rows[] = {
        {"current", kPxProfilesVersion, 0, 0, nullptr, {}, true, {}, kPxProfilesVersion},
        {"older: upgraded", 4027, 0, 0, nullptr, {}, true, {}, kPxProfilesVersion},
        {"newer, written back here: continue", 4100, kPxProfilesVersion, 0, "Continue Anyway",
         {"Running Old Software Version"}, true, {}, 4100},
        // A refusal ends the run on an error: its status is not 0.
        {"newer, written back here: quit", 4100, kPxProfilesVersion, 0, "Quit", {"Running Old Software Version"}, false,
         {1}, 0},
        {"newer, never written back", 4100, 0, 0, "Quit Now", {"Running Old Software Version"}, false, {1}, 0},
        // A Save As that is declined ends the run instead of relaunching
        // into the same show and the same question.
        {"newer, never written back: Save As declined", 4100, 0, 0, "Save As...", {"Running Old Software Version"},
         false, {1}, 0, 0},
        {"far newer", 4201, kPxProfilesVersion, kPxProfilesVersion, "New Show", {"Show Data Cannot Be Read"}, false, {},
         0, 1},
        {"far newer: Save As declined", 4201, 0, 0, "Save As...", {"Show Data Cannot Be Read"}, false, {1}, 0, 0},
    };
    for (const Row& row : rows) {
        // The rows share one fixture, so what the previous row recorded is cleared first;
        // otherwise its exits, alerts and relaunches would count towards this one.
        exits.clear();
        alerts.clear();
        relaunches = 0;
        gWantsToQuit = 0;
        // This global outlives the controller. Left set, it would let the check for an older show
        // pass without the load having done anything.
        gForceUpdateProfiles = false;
        Mirror(Versions(row.v, row.r, row.m));
        // The answer has to be queued before the controller wakes, because the question comes up
        // while the calls below run.
        if (row.answer) alerts.answer(row.answer);
        PxOController& c = Wake();
        c.applicationWillUpdate();
        EXPECT_EQ(AlertTitles(), row.alerts) << row.name;
        EXPECT_TRUE(alerts.unexpected().empty()) << row.name;
        EXPECT_EQ(exits, row.exits) << row.name;
        EXPECT_EQ(relaunches, row.relaunches) << row.name;
        // The status is 1 for every show that was not loaded, also for "New Show", where the
        // program relaunches and exits stays empty.
        EXPECT_EQ(c.exitStatus(), row.loads ? 0 : 1) << row.name;
        // A show mode is set only once a show has been taken in, so a nil mode serves as the sign
        // that nothing was loaded.
        const bool loaded = !c.currentShowMode.isNil();
        EXPECT_EQ(loaded, row.loads) << row.name;
        if (row.loads) {
            EXPECT_EQ(c.showData.integerForKey("kPxProfilesVersion"), row.versionAfter) << row.name;
            EXPECT_TRUE(c.playthreadCanRun.load()) << row.name;
        }
        if (row.v < kPxProfilesVersion) {
            EXPECT_TRUE(gForceUpdateProfiles.load()) << row.name;
        }
        // Only the "Continue Anyway" row gets here. The show keeps its newer version, 4100, and
        // this program's own version is noted beside it under a second key.
        if (row.r == kPxProfilesVersion && row.loads && row.v > kPxProfilesVersion) {
            EXPECT_EQ(c.showData.integerForKey("kPxProfilesVersionRevertedAndModified"), kPxProfilesVersion) << row.name;
        }
        // The controller goes first and the class-wide document state after it, so that the next
        // row wakes a new controller on a clean start.
        controller.reset();
        PxDocument::resetClassState();
    }
}

// Versions() stores no kPxShowMode. The default must reach both the running flag and the show's
// own data, or the next save would lack the mode.
TEST_F(ShowLoadingTest, AMirrorWithoutAModeLoadsInSceneModeAndSaysSo) {
    Mirror(Versions(kPxProfilesVersion, 0, 0));
    PxOController& c = Start();
    EXPECT_TRUE(c.isInSceneMode.load());
    EXPECT_EQ(c.showData.stringForKey("kPxShowMode").str(), "kPxShowSceneMode");
}

TEST_F(ShowLoadingTest, OlderFixtureEntriesAreConverted) {
    // Only the keys matter here, so the profiles are empty. "Pexa Master V3" is not among them,
    // and the conversion below still succeeds with that reference.
    const PlDictionary known = PlDictionary::dictionaryWith(
        {{".Pexa with Layers", PlDictionary::dictionary()}, {"Pexa Layer V4", PlDictionary::dictionary()}});
    // Three old shapes: a master that doubles as the server, a layer whose parent is that master,
    // and a server under the old ".Collection" reference.
    PlDictionary fixtures = PlDictionary::mutableDictionaryWith({
        {"Old Master",
         PlDictionary::mutableDictionaryWith({{"Name", PlString("Old Master")},
                                              {"Type", PlString("Pexa Tolvane Master V3")},
                                              {"fixtureNamePrefix", PlString("Bexi")},
                                              {"Children", PlNumber::numberWithInt(2)},
                                              {"Index", PlNumber::numberWithInt(4)},
                                              {"Location", PlDictionary::dictionaryWith({{"IP_addr", PlString("127.0.0.1")}})}})},
        {"Old Layer", PlDictionary::mutableDictionaryWith({{"Name", PlString("Old Layer")},
                                                           {"Parent", PlString("Old Master")},
                                                           {"FixtureLibraryWithVProfilesRef", PlString("Pexa Layer V4")}})},
        {"Collection", PlDictionary::mutableDictionaryWith({{"FixtureLibraryWithVProfilesRef", PlString(".Collection")}})},
    });
    // The entries are converted in place, and false means that the show cannot be converted. The
    // conversion is called directly, without a controller.
    ASSERT_TRUE(PxOController::upgradeFixtureEntries(fixtures, known));
    const PlDictionary server = fixtures.dictionaryForKey("Bexi");
    ASSERT_FALSE(server.isNil()) << "the server entry is made under the prefix";
    EXPECT_EQ(server.stringForKey("FixtureLibraryWithVProfilesRef").str(), ".Pexa with Layers");
    EXPECT_EQ(server.integerForKey("FixID"), 9185);
    // Index and Location come from the old master, whose role as the server passes to the new
    // entry.
    EXPECT_EQ(server.integerForKey("Index"), 4);
    EXPECT_EQ(server.dictionaryForKey("Location").stringForKey("IP_addr").str(), "127.0.0.1");
    const PlDictionary master = fixtures.dictionaryForKey("Old Master");
    // The master is now a child of the server made from its prefix. Its child count goes, and its
    // Type moves into the profile reference.
    EXPECT_EQ(master.stringForKey("Parent").str(), "Bexi");
    EXPECT_FALSE(master.containsKey("Children"));
    EXPECT_FALSE(master.containsKey("Type"));
    EXPECT_EQ(master.stringForKey("FixtureLibraryWithVProfilesRef").str(), "Pexa Master V3")
        << "the reference loses its 'Tolvane'";
    // The layer moves up one level: its parent was "Old Master" and is now the server, which makes
    // the two siblings.
    EXPECT_EQ(fixtures.dictionaryForKey("Old Layer").stringForKey("Parent").str(), "Bexi");
    const PlDictionary collection = fixtures.dictionaryForKey("Collection");
    EXPECT_EQ(collection.stringForKey("FixtureLibraryWithVProfilesRef").str(), ".Pexa with Layers");
    EXPECT_EQ(collection.integerForKey("FixID"), 9185);

    PlDictionary early = PlDictionary::mutableDictionaryWith(
        {{"V3", PlDictionary::mutableDictionaryWith({{"FixtureLibraryWithVProfilesRef", PlString("Halvor v3_6 Layer")}})}});
    EXPECT_FALSE(PxOController::upgradeFixtureEntries(early, known)) << "early-edition profiles cannot be converted";
}

TEST_F(ShowLoadingTest, AServerPatchedInTheShowIsBuiltFromTheShippedLibrary) {
    // A null parent marks the server, which gets neither Parent nor Sibling. Unlike AddServer(),
    // this stores no Index, so the show also has to load without one.
    auto entry = [](const char* name, const char* ref, const char* parent, int sibling, int address) {
        PlDictionary e = PlDictionary::mutableDictionaryWith(
            {{"Name", PlString(name)},
             {"fixtureNamePrefix", PlString("Demo")},
             {"FixtureLibraryWithVProfilesRef", PlString(ref)},
             {"Location", PlDictionary::mutableDictionaryWith({{"Protocol", PlString("ArtNet")},
                                                               {"IP_addr", PlString("127.0.0.1")},
                                                               {"Universe", PlNumber::numberWithInt(1)},
                                                               {"DmxAddressOneBased", PlNumber::numberWithInt(address)}})}});
        if (parent) {
            e.setObject(PlString(parent), "Parent");
            e.setObject(PlNumber::numberWithInt(sibling), "Sibling");
        }
        return e;
    };
    PlDictionary show = Versions(kPxProfilesVersion, 0, 0);
    show.setObject(PlDictionary::mutableDictionaryWith(
                       {{"Demo", entry("Demo", ".Pexa with Layers", nullptr, 0, 1)},
                        {"Demo Master", entry("Demo Master", "Pexa Global Master V4", "Demo", 0, 1)},
                        {"Demo Layer 1", entry("Demo Layer 1", "Pexa Layer V4", "Demo", 1, 144)}}),
                   "DataByFixtureName");
    Mirror(show);
    PxOController& c = Start();
    ASSERT_EQ(c.fixtureCells().size(), 3u) << (AlertTitles().empty() ? "" : AlertTitles().front());
    EXPECT_TRUE(c.playthreadCanRun.load());
    // The server is looked up by name, so the test does not depend on the order of the cells.
    const FixtureCell* server = nullptr;
    for (const auto& f : c.fixtureCells())
        if (f->fixtureName().str() == "Demo") server = f.get();
    ASSERT_NE(server, nullptr);
    // The master counts as a child too: "Demo Master" and "Demo Layer 1" make 2.
    EXPECT_EQ(server->numChildren(), 2);
}

TEST_F(ShowLoadingTest, TheShowsFrameRateIsTakenAtLoadAndWrittenBackWhenSaved) {
    struct Row {
        const char* type; // nullptr: not stored
        double setting;   // 0: not stored
        double frameCount;
        const char* typeName;
    } rows[] = {
        {"25 fps", 25, 25, "25 fps"},
        {"29.97 drop frame", 29.97, 30, "29.97 drop frame"},
        // A type this program does not know keeps the stored whole rate.
        {"48 fps film", 47.6, 48, "48 fps"},
        {nullptr, 24, 24, "24 fps"},
    };
    for (const Row& row : rows) {
        // Each row gets a fresh fixture. The first TearDown() closes the SetUp() the framework
        // ran, and the last SetUp() is closed by the framework's own TearDown(), so the calls stay
        // paired.
        TearDown();
        SetUp();
        // The rate is a global that survives the fixture; without this, a row could pass on the
        // rate of the row before.
        gFPS = gFPS_Types[0];
        PlDictionary show = Versions(kPxProfilesVersion, 0, 0);
        if (row.type) show.setObject(PlString(row.type), "FPS_Type");
        if (row.setting) show.setObject(PlNumber::numberWithDouble(row.setting), "FPS_Setting");
        Mirror(show);
        PxOController& c = Start();
        EXPECT_EQ(gFPS.frameCount, row.frameCount) << (row.type ? row.type : "no type");
        EXPECT_STREQ(gFPS.typeName, row.typeName);
        // Saving writes the rate in two places, the show's data and keys of its own in defaults,
        // so both are read.
        c.savePreferencesAndState();
        EXPECT_EQ(c.showData.stringForKey("FPS_Type").str(), row.typeName);
        EXPECT_EQ(defaults->stringForKey("FPS_Type").str(), row.typeName);
        EXPECT_NEAR(defaults->objectForKey("FPS_Setting").doubleValue(), gFPS.frameRate, 1e-4);
    }
    // Later tests in the same process expect the default rate.
    gFPS = gFPS_Types[0];
}

TEST_F(ShowLoadingTest, TheServersKeepTheirStoredOrderThroughLoadAndSave) {
    PlDictionary fixtures = PlDictionary::mutableDictionary();
    // Stored order against the order of the names.
    AddServer(fixtures, "Alpha", 1, 3);
    // By Index the order is Bravo, Charlie, Alpha, so sorting by name anywhere on the way would
    // show.
    AddServer(fixtures, "Bravo", 2, 1);
    AddServer(fixtures, "Charlie", 3, 2);
    PlDictionary show = Versions(kPxProfilesVersion, 0, 0);
    show.setObject(fixtures, "DataByFixtureName");
    Mirror(show);
    PxOController& c = Start();
    // Three servers of three fixtures each: the server, its master and one layer.
    ASSERT_EQ(c.fixtureCells().size(), 9u) << (AlertTitles().empty() ? "" : AlertTitles().front());
    c.savePreferencesAndState();
    const PlDictionary saved = defaults->dictionaryForKey("Data").dictionaryForKey("DataByFixtureName");
    for (const auto& [name, index] : {std::pair<const char*, int>{"Alpha", 3}, {"Bravo", 1}, {"Charlie", 2}}) {
        EXPECT_EQ(saved.dictionaryForKey(name).intForKey("Index"), index) << name;
        // The running cell must agree with the saved entry, so an index renumbered at load is
        // caught as well.
        for (const auto& f : c.fixtureCells())
            if (f->fixtureName().str() == name) {
                EXPECT_EQ(f->fixIndex(), index) << name;
            }
    }
}

TEST_F(ShowLoadingTest, AFixtureWhoseProfileIsMissingStaysInTheShowWithItsChildren) {
    PlDictionary fixtures = PlDictionary::mutableDictionary();
    AddServer(fixtures, "Known", 1, 1);
    AddServer(fixtures, "Future", 2, 2);
    // The nested dictionary is shared with the show, so this changes the stored entry. Only the
    // server's reference becomes unknown; its master and layer keep known ones and still do not
    // run, which leaves 3 cells instead of 6.
    fixtures.dictionaryForKey("Future").setObject(PlString(".Pexa of a later release"),
                                                  "FixtureLibraryWithVProfilesRef");
    PlDictionary show = Versions(kPxProfilesVersion, 0, 0);
    show.setObject(fixtures, "DataByFixtureName");
    Mirror(show);
    PxOController& c = Start();
    EXPECT_EQ(c.fixtureCells().size(), 3u) << "only the known server runs";
    EXPECT_TRUE(c.playthreadCanRun.load());
    c.savePreferencesAndState();
    const PlDictionary saved = defaults->dictionaryForKey("Data").dictionaryForKey("DataByFixtureName");
    // Entries without a running cell have to survive the save too, children included; writing only
    // the cells would drop the three "Future" ones.
    for (const char* name : {"Future", "Future Master", "Future Layer 1", "Known Layer 1"})
        EXPECT_TRUE(saved.containsKey(name)) << name << " was lost";
    EXPECT_EQ(saved.dictionaryForKey("Future").stringForKey("FixtureLibraryWithVProfilesRef").str(),
              ".Pexa of a later release");
    EXPECT_TRUE(c.setupRecentItemsMenu({}, false).count() == 0) << "no autosave of a 'corrupt' show";
}

TEST_F(ShowLoadingTest, AnUpgradedShowsFixturesAreRebuiltFromTheirEntries) {
    PlDictionary fixtures = PlDictionary::mutableDictionary();
    AddServer(fixtures, "Demo", 1, 1);
    // What an older release kept in a layer's entry: an address under its old
    // key and a key this release no longer knows.
    PlDictionary layer = fixtures.dictionaryForKey("Demo Layer 1");
    layer.dictionaryForKey("Location").removeObjectForKey("DmxAddressOneBased");
    layer.dictionaryForKey("Location").setObject(PlNumber::numberWithInt(144), "Address");
    layer.setObject(PlString("old"), "ObsoleteSetting");
    // One version back is enough to send the load through the upgrade.
    PlDictionary show = Versions(kPxProfilesVersion - 1, 0, 0);
    show.setObject(fixtures, "DataByFixtureName");
    Mirror(show);
    PxOController& c = Start();
    ASSERT_EQ(c.fixtureCells().size(), 3u) << (AlertTitles().empty() ? "" : AlertTitles().front());
    // Read from the running fixture list without a save, so the clean-up must have happened at
    // load.
    const PlDictionary rebuilt = c.fixtureList.dictionaryForKey("Demo Layer 1");
    // The older layout packs the children after the server's address.
    EXPECT_GT(rebuilt.dictionaryForKey("Location").intForKey("DmxAddressOneBased"), 1);
    EXPECT_FALSE(rebuilt.dictionaryForKey("Location").containsKey("Address"));
    EXPECT_FALSE(rebuilt.containsKey("ObsoleteSetting"));
    EXPECT_EQ(c.showData.intForKey("kPxProfilesVersion"), kPxProfilesVersion);
}

} // namespace
