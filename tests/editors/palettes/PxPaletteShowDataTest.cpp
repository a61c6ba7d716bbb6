#include "editors/palettes/PxPaletteShowData.h"
#include "editors/palettes/PaletteTestSupport.h"

#include "platform/foundation/PlNotificationCenter.h"
#include "platform/foundation/PlPropertyList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;
using palettetest::FakeHost;

namespace {

PlData Cue(std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> v(bytes);
    return PlData::mutableDataWithBytes(v.data(), v.size());
}

// A terminated cue of a layer (9187) with no records.
PlData LayerCue() {
    return Cue({0x08, 0x00, 0xE3, 0x23, 0, 0, 0, 0});
}

PlDictionary ItemWithTitle(const char* title) {
    PlDictionary item = PlDictionary::mutableDictionary();
    item.setObject(PlString(title), "Title");
    return item;
}

// A store holding one palette item per position given, bank 0.
PlDictionary StoreWithPalettes(int version, const std::vector<PlDictionary>& items, bool withPresetsAndGroups = true,
                               const char* banksKey = "Banks") {
    PlDictionary store = PlDictionary::mutableDictionary();
    if (version >= 0) store.setObject(PlNumber::numberWithInt(version), "kPxPaletteShowDataVersion");
    PlArray contents = PlArray::mutableArray();
    for (const PlDictionary& i : items) contents.addObject(i);
    PlDictionary bank = PlDictionary::mutableDictionary();
    bank.setObject(contents, "Contents");
    PlDictionary palettes = PlDictionary::mutableDictionary();
    palettes.setObject(PlArray::mutableArrayWithObjects({bank}), banksKey);
    store.setObject(palettes, "Palettes");
    if (withPresetsAndGroups) {
        for (const char* k : {"Presets", "Groups"}) {
            PlDictionary c = PlDictionary::mutableDictionary();
            c.setObject(PlArray::mutableArray(), "Banks");
            store.setObject(c, k);
        }
    }
    return store;
}

class PaletteStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.installHost(&host);
        store.loadPxPaletteShowData(StoreWithPalettes(2, {}));
        host.edited = 0;
    }
    void TearDown() override { store.installHost(nullptr); }

    PxPaletteShowData& store = PxPaletteShowData::instance();
    FakeHost host;
};

TEST_F(PaletteStoreTest, ItemNumbersMapToBankAndPosition) {
    struct Case {
        int item;
        bool stored;
        std::size_t bank, position;
    };
    for (const Case& c : {Case{100, true, 0, 99}, Case{101, true, 1, 0}, Case{4094, true, 40, 93},
                          Case{0, false, 0, 0}, Case{4095, false, 0, 0}, Case{-1, false, 0, 0}}) {
        SCOPED_TRACE(c.item);
        store.loadPxPaletteShowData(StoreWithPalettes(2, {}));
        EXPECT_EQ(store.storePaletteItem(ItemWithTitle("x"), c.item, kPaletteClassPalette), c.stored);
        if (!c.stored) continue;
        const PlArray banks = store.pxPaletteShowData().arrayForKey("Banks");
        ASSERT_GT(banks.count(), c.bank);
        const PlArray contents = banks.objectAtIndex(c.bank).asDictionary().arrayForKey("Contents");
        ASSERT_EQ(contents.count(), c.position + 1);
        EXPECT_EQ(contents.objectAtIndex(c.position).asDictionary().stringForKey("Title").str(), "x");
        EXPECT_EQ(store.titleForItemID(c.item, kPaletteClassPalette).str(), "x");
    }
    // Classes without storage keep nothing.
    EXPECT_FALSE(store.storePaletteItem(ItemWithTitle("x"), 5, 126));
    EXPECT_TRUE(store.__showDataForItemID(5, 126).isNil());
    EXPECT_EQ(store.nameForClass(126).str(), "");
}

TEST_F(PaletteStoreTest, Item250CreatesBanksUpToTheThird) {
    ASSERT_TRUE(store.storePaletteItem(PlDictionary(), 250, kPaletteClassPreset));
    const PlArray banks = store.showDataDict().dictionaryForKey("Presets").arrayForKey("Banks");
    ASSERT_EQ(banks.count(), 3u);
    EXPECT_EQ(banks.objectAtIndex(0).asDictionary().count(), 0u);
    EXPECT_EQ(banks.objectAtIndex(1).asDictionary().count(), 0u);
    const PlDictionary bank = banks.objectAtIndex(2).asDictionary();
    EXPECT_EQ(bank.stringForKey("Title").str(), "3");
    EXPECT_EQ(bank.stringForKey("CellSize").str(), "{60, 50}");
    const PlArray contents = bank.arrayForKey("Contents");
    ASSERT_EQ(contents.count(), 50u);
    for (std::size_t i = 0; i < 49; ++i) EXPECT_EQ(contents.objectAtIndex(i).asDictionary().count(), 0u);
    // A preset stored without an item gets its default title.
    EXPECT_EQ(contents.objectAtIndex(49).asDictionary().stringForKey("Title").str(), "250\r\r\r");
    // A titled item keeps its title.
    store.storePaletteItem(ItemWithTitle("Warm"), 7, kPaletteClassPreset);
    EXPECT_EQ(store.titleForItemID(7, kPaletteClassPreset).str(), "Warm");
}

TEST_F(PaletteStoreTest, StoringUndoesAndRedoesWithTheItemsName) {
    int notified = 0;
    platform::PlNotificationCenter::defaultCenter().addObserver(
        &notified, kPxPaletteChangedNotification, PlObject(), [&](const platform::PlNotification&) { ++notified; });
    struct Remove {
        int* key;
        ~Remove() { platform::PlNotificationCenter::defaultCenter().removeObserver(key); }
    } remove{&notified};
    const int before = PxPaletteShowData::statusIncrement();
    store.storePaletteItem(ItemWithTitle("one"), 12, kPaletteClassPalette);
    host.endEvent();
    EXPECT_EQ(host.undo->undoActionName(), "Palette 12");
    store.storePaletteItem(ItemWithTitle("two"), 12, kPaletteClassPalette);
    host.endEvent();
    EXPECT_GT(PxPaletteShowData::statusIncrement(), before);
    EXPECT_GE(notified, 2);

    ASSERT_TRUE(host.undo->undo());
    EXPECT_EQ(store.titleForItemID(12, kPaletteClassPalette).str(), "one");
    ASSERT_TRUE(host.undo->undo());
    EXPECT_TRUE(store.titleForItemID(12, kPaletteClassPalette).isNil());
    ASSERT_TRUE(host.undo->redo());
    EXPECT_EQ(store.titleForItemID(12, kPaletteClassPalette).str(), "one");
    ASSERT_TRUE(host.undo->redo());
    EXPECT_EQ(store.titleForItemID(12, kPaletteClassPalette).str(), "two");
}

TEST_F(PaletteStoreTest, LoadingKeepsAndUpgradesEveryVersion) {
    // A version-1 item whose cue data was never terminated by length.
    auto oldItem = [] {
        PlDictionary item = ItemWithTitle("old");
        item.setObject(Cue({0x00, 0x00, 0xE3, 0x23, 0, 0, 0, 0, 0xAA, 0xBB}), "SingleCueData");
        return item;
    };
    struct Case {
        const char* name;
        PlDictionary show;
        bool edited;
        bool repaired;
    };
    const Case cases[] = {
        {"current", StoreWithPalettes(2, {ItemWithTitle("old")}), false, false},
        {"pages only", StoreWithPalettes(2, {ItemWithTitle("old")}, true, "Pages"), true, false},
        {"missing classes", StoreWithPalettes(2, {ItemWithTitle("old")}, false), true, false},
        {"version 1", StoreWithPalettes(1, {oldItem()}), true, true},
        {"no version", StoreWithPalettes(-1, {oldItem()}), true, true},
    };
    host.library = StoreWithPalettes(2, {ItemWithTitle("library")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.edited = 0;
        store.loadPxPaletteShowData(c.show);
        EXPECT_EQ(host.edited > 0, c.edited);
        // The show's own palettes stay: never the default library.
        EXPECT_EQ(store.titleForItemID(1, kPaletteClassPalette).str(), "old");
        EXPECT_TRUE(store.showDataDict().isIdenticalTo(c.show));
        EXPECT_EQ(c.show.intForKey("kPxPaletteShowDataVersion"), 2);
        EXPECT_EQ(c.show.dictionaryForKey("Palettes").intForKey("kPxPaletteShowDataVersion"), 2);
        EXPECT_TRUE(c.show.dictionaryForKey("Presets").objectForKey("Banks").isArray());
        EXPECT_TRUE(c.show.dictionaryForKey("Groups").objectForKey("Banks").isArray());
        const PlData data = store.__showDataForItemID(1, kPaletteClassPalette).dataForKey("SingleCueData");
        if (c.repaired) {
            ASSERT_EQ(data.length(), 8u);
            EXPECT_EQ(data.bytes()[0], 8);
        }
    }
}

TEST_F(PaletteStoreTest, LoadingImmutableOrBrokenDataNeverCrashes) {
    // What a show file may hold instead of a store: wrong types everywhere.
    PlDictionary show = PlDictionary::mutableDictionary();
    show.setObject(PlString("junk"), "Palettes");
    show.setObject(PlArray::mutableArrayWithObjects({PlString("x")}), "Presets");
    store.loadPxPaletteShowData(show);
    EXPECT_TRUE(store.storePaletteItem(PlDictionary(), 3, kPaletteClassPalette));
    EXPECT_TRUE(store.storePaletteItem(PlDictionary(), 3, kPaletteClassPreset));

    PlDictionary frozen = PlDictionary::cast(StoreWithPalettes(2, {ItemWithTitle("a")}).deepCopy());
    PlDictionary mutableTop = PlDictionary::mutableDictionaryWithDictionary(frozen);
    store.loadPxPaletteShowData(mutableTop);
    EXPECT_TRUE(store.storePaletteItem(ItemWithTitle("b"), 2, kPaletteClassPalette));
    EXPECT_EQ(store.titleForItemID(1, kPaletteClassPalette).str(), "a");
    EXPECT_EQ(store.titleForItemID(2, kPaletteClassPalette).str(), "b");
}

TEST_F(PaletteStoreTest, DefaultLibraryWhenTheShowHasNone) {
    host.library = StoreWithPalettes(-1, {ItemWithTitle("library")}, false);
    store.resetToDefaultShowData();
    EXPECT_TRUE(host.showDataPalettes.isIdenticalTo(store.showDataDict()));
    EXPECT_EQ(store.showDataDict().intForKey("kPxPaletteShowDataVersion"), 2);
    EXPECT_EQ(store.titleForItemID(1, kPaletteClassPalette).str(), "library");
    EXPECT_TRUE(store.showDataDict().dictionaryForKey("Groups").objectForKey("Banks").isArray());
}

std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

class PaletteFileTest : public PaletteStoreTest {
protected:
    void SetUp() override {
        PaletteStoreTest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("palettes-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        PaletteStoreTest::TearDown();
    }
    PlString path(const char* name) const { return (dir / name).string(); }
    void write(const char* name, const PlObject& plist) const {
        ASSERT_TRUE(platform::PlPropertyList::writeToFile(plist, path(name), platform::PlPropertyListFormat::XML));
    }
    std::filesystem::path dir;
};

TEST_F(PaletteFileTest, ExportIsReadByPlistutilAndImportsAgain) {
    PlDictionary item = ItemWithTitle("Blue");
    item.setObject(LayerCue(), "SingleCueData");
    store.storePaletteItem(item, 5, kPaletteClassPalette);
    store.storePaletteItem(ItemWithTitle("Look"), 3, kPaletteClassPreset);
    ASSERT_TRUE(store.exportToFile(path("export.plist")));

    if (std::system("command -v plistutil >/dev/null 2>&1") != 0) {
        if (std::getenv("CI")) FAIL() << "plistutil is missing (scripts/setup.sh installs it)";
        GTEST_SKIP() << "plistutil is not installed";
    }
    // The independent reader converts it to binary and back without complaint
    // and finds the store's keys and the item's title.
    const std::string xml = RunCommand("plistutil -i '" + path("export.plist").str() + "' -o '" +
                                       path("export.bin").str() + "' -f bin && plistutil -i '" +
                                       path("export.bin").str() + "' -f xml");
    EXPECT_NE(xml.find("<key>kPxPaletteShowDataVersion</key>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<string>Blue</string>"), std::string::npos);
    EXPECT_NE(xml.find("<key>SingleCueData</key>"), std::string::npos);

    // Change the palette, then import the binary copy back: the palettes
    // return, the presets stay as they are now, and one undo restores.
    store.storePaletteItem(ItemWithTitle("Red"), 5, kPaletteClassPalette);
    store.storePaletteItem(ItemWithTitle("Later"), 4, kPaletteClassPreset);
    host.endEvent();
    ASSERT_TRUE(store.importFromFile(path("export.bin")));
    host.endEvent();
    EXPECT_EQ(host.log.back(), "alert Imported file: ");
    EXPECT_EQ(store.titleForItemID(5, kPaletteClassPalette).str(), "Blue");
    EXPECT_TRUE(store.__showDataForItemID(5, kPaletteClassPalette).dataForKey("SingleCueData").isEqual(LayerCue()));
    EXPECT_EQ(store.titleForItemID(4, kPaletteClassPreset).str(), "Later");
    EXPECT_EQ(host.undo->undoActionName(), "Import Palettes from file");
    ASSERT_TRUE(host.undo->undo());
    EXPECT_EQ(store.titleForItemID(5, kPaletteClassPalette).str(), "Red");
    ASSERT_TRUE(host.undo->redo());
    EXPECT_EQ(store.titleForItemID(5, kPaletteClassPalette).str(), "Blue");
}

TEST_F(PaletteFileTest, ImportRefusesWhatIsNotPaletteData) {
    PlDictionary v3 = StoreWithPalettes(2, {ItemWithTitle("x")});
    v3.dictionaryForKey("Palettes").setObject(PlNumber::numberWithInt(3), "kPxPaletteShowDataVersion");
    PlDictionary badItem = StoreWithPalettes(2, {ItemWithTitle("x")});
    badItem.dictionaryForKey("Palettes").arrayForKey("Banks").objectAtIndex(0).asDictionary().arrayForKey("Contents").addObject(
        PlString("not an item"));
    PlDictionary showFile = PlDictionary::mutableDictionary();
    PlDictionary data = PlDictionary::mutableDictionary();
    data.setObject(StoreWithPalettes(1, {ItemWithTitle("from show")}), "Palettes");
    showFile.setObject(data, "Data");

    struct Case {
        const char* file;
        PlObject plist;
        const char* alert;
    };
    const Case cases[] = {
        {"v3.plist", v3, "alert Cannot import file: Incompatible show data version in file"},
        {"empty.plist", StoreWithPalettes(2, {}), "alert Cannot import file: Valid palette data not found in file"},
        {"bad.plist", badItem, "alert Cannot import file: Valid palette data not found in file"},
        {"array.plist", PlArray::mutableArrayWithObjects({PlString("x")}),
         "alert Cannot import file: Valid palette data not found in file"},
        {"show.pexashow", showFile, "alert Imported file: "},
    };
    store.storePaletteItem(ItemWithTitle("mine"), 1, kPaletteClassPalette);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write(c.file, c.plist);
        const bool imported = store.importFromFile(path(c.file));
        EXPECT_EQ(host.log.back(), c.alert);
        EXPECT_EQ(store.titleForItemID(1, kPaletteClassPalette).str(), imported ? "from show" : "mine");
    }
    // Not a property list at all.
    std::ofstream(path("garbage.plist").str()) << "\x01\x02 not a plist";
    EXPECT_FALSE(store.importFromFile(path("garbage.plist")));
    EXPECT_FALSE(store.importFromFile(path("missing.plist")));
}

class PaletteRecallTest : public PaletteStoreTest {
protected:
    void SetUp() override {
        PaletteStoreTest::SetUp();
        layer = host.add("L1", 9187);
        layer2 = host.add("L2", 9187);
        master = host.add("M1", 9188);
        host.selection = {layer, master};
    }
    std::shared_ptr<palettetest::FakeFixture> layer, layer2, master;
};

TEST_F(PaletteRecallTest, OscTriggersRecallOnTheMainThread) {
    struct Case {
        const char* path;
        const char* control; // nullptr: none
        std::vector<int> values;
        const char* answer;
        const char* layerCall; // nullptr: nothing recalled
    };
    const Case cases[] = {
        {"/wy/preset/12", "12", {}, "trigger palette 12", "recallPreset 12 mode 6"},
        {"/wy/preset/timingonly/12", "12", {}, "trigger palette 12", "recallPreset 12 mode 78"},
        {"/wy/preset/timing/12", "12", {}, "trigger palette 12", "recallPreset 12 mode 14"},
        {"/wy/PRESET", nullptr, {9}, "trigger palette 9", "recallPreset 9 mode 6"},
        {"/wy/palette", nullptr, {}, "no palette number in OSC message", nullptr},
        {"/wy/preset/0", "0", {}, "invalid palette number '0'", nullptr},
        {"/wy/preset/-3", "-3", {}, "invalid palette number '-3'", nullptr},
        {"/wy/preset/5000", "5000", {}, "invalid palette number '5000'", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        layer->calls.clear();
        master->calls.clear();
        PlDictionary message = PlDictionary::mutableDictionary();
        message.setObject(PlString(c.path), "path");
        PlArray values = PlArray::mutableArray();
        for (int v : c.values) values.addObject(PlNumber::numberWithInt(v));
        message.setObject(values, "values");
        const PlString answer = store.oscMessage(message, c.control ? PlString(c.control) : PlString());
        EXPECT_EQ(answer.str(), c.answer);
        // Nothing happens on the play thread; the main thread recalls and
        // releases the OSC manager's wait.
        EXPECT_TRUE(layer->calls.empty());
        EXPECT_EQ(host.oscWaiting, c.layerCall ? 1 : 0);
        host.drainMainThread();
        EXPECT_EQ(host.oscWaiting, 0);
        if (c.layerCall) {
            ASSERT_EQ(layer->calls.size(), 1u);
            EXPECT_EQ(layer->calls[0], c.layerCall);
            EXPECT_EQ(master->calls.size(), 1u);
        } else {
            EXPECT_TRUE(layer->calls.empty());
        }
    }
    EXPECT_TRUE(layer2->calls.empty()); // not selected
}

TEST_F(PaletteRecallTest, PalettesRecallOnTheirFixtureTypeOnly) {
    PlDictionary item = ItemWithTitle("Blue");
    item.setObject(LayerCue(), "SingleCueData");
    store.storePaletteItem(item, 5, kPaletteClassPalette);
    store.recallPaletteItemID(5, kPaletteClassPalette, 14, nullptr, 0);
    ASSERT_EQ(layer->calls.size(), 1u);
    EXPECT_EQ(layer->calls[0], "recallPaletteItem '' mode " + std::to_string(14 | 0x800000));
    EXPECT_TRUE(master->calls.empty());
    EXPECT_EQ(host.log.back(), "edit Manual Change Recall Palette 5");

    // A media item goes to the selected layers with value recall only.
    PlDictionary media = ItemWithTitle("clip");
    media.setObject(PlDictionary::mutableDictionary(), "RawMediaLibItem");
    media.setObject(PlString("Media"), "kMediaTabCueValName");
    store.storePaletteItem(media, 6, kPaletteClassPalette);
    store.recallPaletteItemID(6, kPaletteClassPalette, 78, nullptr, 0);
    EXPECT_EQ(layer->calls.back(), "recallPaletteItem 'Media' mode 6");
    EXPECT_TRUE(master->calls.empty());

    // Presets with a fixture type reach that type only; empty items nothing.
    store.recallPaletteItemID(3, kPaletteClassPreset, 6, nullptr, 9188);
    EXPECT_EQ(master->calls.back(), "recallPreset 3 mode 6");
    EXPECT_EQ(layer->calls.size(), 2u);
    store.recallPaletteItemID(77, kPaletteClassPalette, 6, nullptr, 0);
    EXPECT_EQ(layer->calls.size(), 2u);
}

TEST_F(PaletteRecallTest, GroupsSelectTheirFixturesAndFollowRenames) {
    PlDictionary group = ItemWithTitle("G");
    group.setObject(PlArray::mutableArrayWithObjects({PlString("M1"), PlString("gone"), PlString("L1")}),
                    "FixtureNames");
    store.storePaletteItem(group, 2, kPaletteClassGroup);
    PlDictionary other = ItemWithTitle("H");
    other.setObject(PlArray::mutableArrayWithObjects({PlString("L2")}), "FixtureNames");
    store.storePaletteItem(other, 3, kPaletteClassGroup);
    store.recallPaletteItemID(2, kPaletteClassGroup, 6, nullptr, 0);
    EXPECT_EQ(host.log.back(), "selectGroup 2 M1 L1");

    host.endEvent();
    const std::size_t undos = host.undo->undoCount();
    store.updateGroupsWithOldNames(PlArray::arrayWithObjects({PlString("L1")}),
                                   PlArray::arrayWithObjects({PlString("B")}));
    host.endEvent();
    const PlArray names = store.__showDataForItemID(2, kPaletteClassGroup).arrayForKey("FixtureNames");
    EXPECT_EQ(names.componentsJoinedByString(",").str(), "M1,gone,B");
    EXPECT_EQ(store.__showDataForItemID(3, kPaletteClassGroup).arrayForKey("FixtureNames").componentsJoinedByString(",").str(),
              "L2");
    EXPECT_EQ(host.undo->undoCount(), undos + 1); // one step, for the changed group only
}

TEST_F(PaletteRecallTest, DeletingAPresetIsGuardedAndKeepsWhatFixturesStillHold) {
    layer->presets = {4};
    layer2->presets = {4};
    store.storePaletteItem(PlDictionary(), 4, kPaletteClassPreset);

    // The utilisation's warning stops the deletion: nothing changes.
    host.guardRefuses = true;
    store.deletePaletteItemID(4, kPaletteClassPreset, false);
    EXPECT_EQ(host.log.back(), "warn 4 all");
    EXPECT_TRUE(layer->calls.empty());
    EXPECT_FALSE(store.titleForItemID(4, kPaletteClassPreset).isNil());

    // From the selected fixtures only: L2 still holds it, the item stays.
    host.guardRefuses = false;
    store.deletePaletteItemID(4, kPaletteClassPreset, true);
    EXPECT_EQ(layer->calls.back(), "deletePreset 4");
    EXPECT_TRUE(layer2->calls.empty());
    EXPECT_FALSE(store.titleForItemID(4, kPaletteClassPreset).isNil());

    // From all fixtures: the item goes, in one undo step.
    host.endEvent();
    store.deletePaletteItemID(4, kPaletteClassPreset, false);
    host.endEvent();
    EXPECT_EQ(layer2->calls.back(), "deletePreset 4");
    EXPECT_TRUE(store.titleForItemID(4, kPaletteClassPreset).isNil());
    EXPECT_EQ(host.undo->undoActionName(), "Delete Preset 4");
    ASSERT_TRUE(host.undo->undo());
    EXPECT_FALSE(store.titleForItemID(4, kPaletteClassPreset).isNil());

    // Palettes have no guard.
    store.storePaletteItem(ItemWithTitle("p"), 8, kPaletteClassPalette);
    store.deletePaletteItemID(8, kPaletteClassPalette, false);
    EXPECT_EQ(store.__showDataForItemID(8, kPaletteClassPalette).count(), 0u);
}

TEST_F(PaletteRecallTest, CopyingAPresetAsksBeforeMerging) {
    struct Case {
        const char* name;
        std::set<int> scenes;
        bool targetHeld;
        int answer;
        const char* alert;   // nullptr: none
        const char* lastCall; // nullptr: nothing copied
    };
    const Case cases[] = {
        {"free", {}, false, 0, nullptr, "copyPreset 5 9"},
        {"held, merge", {}, true, 0, "alert Preset already exists", "copyPreset 5 9 merge"},
        {"held, delete and copy", {}, true, 1, "alert Preset already exists", "copyPreset 5 9"},
        {"held, cancel", {}, true, 2, "alert Preset already exists", nullptr},
        {"used by scenes, merge", {1, 2}, false, 0, "alert Preset Referenced!: Preset 9 is referenced by 2 scene(s)",
         "copyPreset 5 9 merge"},
        {"used by scenes, cancel", {1}, false, 1, "alert Preset Referenced!", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.loadPxPaletteShowData(StoreWithPalettes(2, {}));
        layer->calls.clear();
        layer->presets = {5};
        if (c.targetHeld) layer->presets.insert(9);
        host.usedScenes = c.scenes;
        host.answers = {c.answer};
        host.log.clear();
        store.copyPresetItem(ItemWithTitle("5 copy"), 5, 9);
        if (c.alert) {
            ASSERT_FALSE(host.log.empty());
            EXPECT_EQ(host.log.front().rfind(c.alert, 0), 0u) << host.log.front();
        }
        if (c.lastCall) {
            ASSERT_FALSE(layer->calls.empty());
            EXPECT_EQ(layer->calls.back(), c.lastCall);
            EXPECT_EQ(store.titleForItemID(9, kPaletteClassPreset).str(), "5 copy");
        } else {
            EXPECT_TRUE(layer->calls.empty());
            EXPECT_TRUE(store.titleForItemID(9, kPaletteClassPreset).isNil());
        }
    }
}

} // namespace
