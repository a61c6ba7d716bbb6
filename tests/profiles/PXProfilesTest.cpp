#include "FixtureLibraryTestSupport.h"

#include "profiles/VProfileValueRange.h"

#include "platform/foundation/PlData.h"
#include "platform/foundation/PlString.h"

#include <cstring>

using namespace fixturelib;

namespace {

constexpr const char* kTexture = "Orvel Lighting-PExaV4-Texture";
constexpr const char* kEffects = "Orvel Lighting-PExaV4-Effects";

class PXProfilesTest : public ::testing::Test {
protected:
    void SetUp() override { VLog::ResetFlood(); }

    void UseTables(PlDictionary master, PlDictionary layer) {
        profiles.setControlIdentTables(master, layer);
        profiles.updateControlIdents();
    }

    PXProfiles profiles;
};

// A parameter whose value ranges carry the given global identifiers.
PlRef<VProfileParam> ParamWithRanges(std::initializer_list<const char*> ids, const char* label = "Anything") {
    std::string xml = std::string("<param param_name=\"Zoom\" label=\"") + label + "\" dmx_channel=\"3\">";
    int low = 0;
    for (const char* id : ids) {
        xml += "<linear_range id=\"" + std::string(id) + "\" l_lim=\"" + std::to_string(low) + "\" h_lim=\"" +
               std::to_string(low + 9) + "\"/>";
        low += 10;
    }
    return Param(xml + "</param>");
}

PlData RangesOf(std::initializer_list<const char*> ids) {
    return PXProfiles::encodedValueRanges(*ParamWithRanges(ids));
}

} // namespace

TEST_F(PXProfilesTest, LooksIdentifiersUpInTheTableOfTheFixtureType) {
    UseTables(Table({Row(40, "Global Intensity", "Orvel Lighting-PExaV4-Master")}),
              Table({Row(3, "Opacity", kTexture)}));
    struct Case {
        int ident, fixId;
        const char* name; // nullptr: no entry
    } cases[] = {
        {40, PXProfiles::kGlobalMasterFixId, "Global Intensity"},
        {40, PXProfiles::kOutputMasterFixId, "Global Intensity"},
        {40, PXProfiles::kLayerFixId, nullptr},
        {3, PXProfiles::kLayerFixId, "Opacity"},
        {3, PXProfiles::kServerFixId, nullptr},
        {41, PXProfiles::kGlobalMasterFixId, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ident) + " " + std::to_string(c.fixId));
        PlDictionary d = profiles.pxProfileDictForControlIdent(c.ident, c.fixId);
        EXPECT_EQ(d.isNil(), c.name == nullptr);
        EXPECT_EQ(profiles.nameForControlIdent(c.ident, c.fixId).str(), c.name ? c.name : "");
    }
}

TEST_F(PXProfilesTest, IndexesTheTablesByNameAndDropsRowsThatCannotServe) {
    PlDictionary layer = Table({Row(9, "Red", kTexture), Row(2, "Red", kEffects), Row(5, "Blue", kTexture)});
    layer.setObject(PlString("not a row"), "7");
    layer.setObject(Row(8, "Wrong key", kTexture), "12");
    layer.setObject(Row(0, "Zero", kTexture), "0");
    layer.setObject(Row(1, "Word key", kTexture), "one");
    PlDictionary nameless = Row(6, "", kTexture);
    nameless.removeObjectForKey("Name");
    layer.setObject(nameless, "6");
    PlDictionary ranged = Row(4, "Green", kTexture, {{"valueRanges", RangesOf({"green_a", "green_b"})}});
    layer.setObject(ranged, "4");

    LogCapture log;
    UseTables(PlDictionary(), layer);
    const std::string text = log.Text();

    const PlArray reds = profiles.layerControlNames().arrayForKey("Red");
    ASSERT_EQ(reds.count(), 2u);
    EXPECT_EQ(reds[0].asDictionary().intForKey("ID"), 2);
    EXPECT_EQ(reds[1].asDictionary().intForKey("ID"), 9);
    EXPECT_EQ(profiles.maxControlIdent(), 9);
    for (const char* key : {"7", "12", "0", "one", "6"}) {
        EXPECT_TRUE(layer.objectForKey(key).isNil()) << key;
        EXPECT_NE(text.find(std::string("Control identifier '") + key + "'"), std::string::npos) << key;
    }
    const PlArray decoded = layer.dictionaryForKey("4").arrayForKey("decodedValueRanges");
    ASSERT_EQ(decoded.count(), 2u);
    EXPECT_EQ(decoded[1].as<VProfileValueRange>()->globalID(), "green_b");
    EXPECT_TRUE(profiles.masterControlNames().isNil());
}

TEST_F(PXProfilesTest, ScoresTableEntriesForAParameterWithoutAnExactMatch) {
    struct Case {
        const char* what;
        std::vector<PlDictionary> rows;
        std::string name, component;
        int duplicateGroupIndex;
        std::vector<const char*> paramRanges;
        std::vector<int> alreadyGiven;
        int expected; // 0: a new identifier
    } cases[] = {
        {"same name in a component the entry's contains",
         {Row(7, "Opacity", kTexture)},
         "Opacity",
         kTexture,
         0,
         {},
         {},
         7},
        {"same name in another component", {Row(7, "Opacity", kEffects)}, "Opacity", kTexture, 0, {}, {}, 7},
        {"one shared value range is too little",
         {Row(7, "Dimmer", kEffects, {{"valueRanges", RangesOf({"r_a"})}})},
         "Opacity",
         kTexture,
         0,
         {"r_a", "r_b"},
         {},
         0},
        {"two shared value ranges",
         {Row(7, "Dimmer", kEffects, {{"valueRanges", RangesOf({"r_a", "r_b"})}})},
         "Opacity",
         kTexture,
         0,
         {"r_a", "r_b"},
         {},
         7},
        {"one shared volume range",
         {Row(7, "Level", kEffects, {{"valueRanges", RangesOf({"audio_volume"})}})},
         "Loudness",
         kTexture,
         0,
         {"audio_volume"},
         {},
         7},
        {"equal scores: the lower identifier",
         {Row(12, "Opacity", kEffects), Row(8, "Opacity", kEffects)},
         "Opacity",
         kTexture,
         0,
         {},
         {},
         8},
        {"a former name",
         {Row(7, "Alpha", kEffects, {{"LegacyName", PlString("opacity")}})},
         "Opacity",
         kTexture,
         0,
         {},
         {},
         7},
        {"a version-4 name beats a plain name",
         {Row(5, "Opacity", kEffects), Row(6, "Alpha", kEffects, {{"V4Name", PlString("Opacity")}})},
         "Opacity",
         kTexture,
         0,
         {},
         {},
         6},
        {"a component match beats another component",
         {Row(5, "Alpha", kEffects, {{"LegacyName", PlString("Opacity")}}),
          Row(6, "Alpha", kTexture, {{"LegacyName", PlString("Opacity")}})},
         "Opacity",
         kTexture,
         0,
         {},
         {},
         6},
        {"another duplicate group", {Row(7, "Opacity", kTexture)}, "Opacity", kTexture, 1, {}, {}, 0},
        {"the exact row is given out already",
         {Row(7, "Opacity", kTexture)},
         "Opacity",
         kTexture,
         0,
         {},
         {7},
         0},
        {"nothing alike", {Row(7, "Red", kTexture)}, "Opacity", kTexture, 0, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PXProfiles p;
        PlDictionary table = PlDictionary::mutableDictionary();
        int largest = 0;
        for (const PlDictionary& r : c.rows) {
            table.setObject(r.deepMutableCopy(), std::to_string(r.intForKey("ID")));
            largest = std::max(largest, r.intForKey("ID"));
        }
        p.setControlIdentTables(PlDictionary::mutableDictionary(), table);
        p.updateControlIdents();
        p.setMatchingPxFixId(PXProfiles::kLayerFixId);
        p.setDuplicateGroupIndex(c.duplicateGroupIndex);
        for (int given : c.alreadyGiven) {
            PlDictionary other = Entry("Other", kTexture, {{"ID", N(given)}});
            p.setMatchingPxFixId(0);
            p.setControlIdent(other, nullptr);
            p.setMatchingPxFixId(PXProfiles::kLayerFixId);
        }
        PlDictionary entry = Entry(c.name, c.component);
        std::vector<const char*> ids = c.paramRanges;
        PlRef<VProfileParam> param;
        if (!ids.empty()) {
            std::string xml = "<param param_name=\"Zoom\">";
            int low = 0;
            for (const char* id : ids) {
                xml += "<linear_range id=\"" + std::string(id) + "\" l_lim=\"" + std::to_string(low) +
                       "\" h_lim=\"" + std::to_string(low + 9) + "\"/>";
                low += 10;
            }
            param = Param(xml + "</param>");
        }
        p.setControlIdent(entry, param.get());
        const int expected = c.expected ? c.expected : largest + 1;
        EXPECT_EQ(entry.intForKey("ID"), expected);
        EXPECT_TRUE(p.currentMatchedIdents().count(expected));
        EXPECT_EQ(entry.intForKey("DuplicateGroupIndex"), c.duplicateGroupIndex);
        if (!c.expected) {
            const PlDictionary made = table.dictionaryForKey(std::to_string(expected));
            ASSERT_FALSE(made.isNil());
            EXPECT_EQ(made.stringForKey("Name").str(), c.name);
            EXPECT_EQ(made.intForKey("DuplicateGroupIndex"), c.duplicateGroupIndex);
            EXPECT_GE(p.maxControlIdent(), expected);
        }
    }
}

TEST_F(PXProfilesTest, ANewIdentifierFollowsTheLargestKey) {
    UseTables(Table({}), Table({Row(612, "Red", kTexture), Row(33, "Green", kTexture)}));
    profiles.setMatchingPxFixId(PXProfiles::kLayerFixId);
    PlDictionary entry = Entry("Sparkle", kTexture);
    profiles.setControlIdent(entry, nullptr);
    EXPECT_EQ(entry.intForKey("ID"), 613);
    EXPECT_GE(profiles.maxControlIdent(), 613);
    EXPECT_EQ(profiles.pxProfileDictForControlIdent(613, PXProfiles::kLayerFixId).stringForKey("Name").str(),
              "Sparkle");
    // The row now names the parameter, so the next kind finds it again.
    PXProfiles& same = profiles;
    same.resetForNextProfile();
    PlDictionary again = Entry("Sparkle", kTexture);
    same.setControlIdent(again, nullptr);
    EXPECT_EQ(again.intForKey("ID"), 613);
}

TEST_F(PXProfilesTest, AMissingTableStillGivesDistinctIdentifiers) {
    UseTables(PlDictionary(), PlDictionary());
    profiles.setMatchingPxFixId(PXProfiles::kLayerFixId);
    PlDictionary a = Entry("A", kTexture), b = Entry("B", kTexture);
    profiles.setControlIdent(a, nullptr);
    profiles.setControlIdent(b, nullptr);
    EXPECT_NE(a.intForKey("ID"), b.intForKey("ID"));
    EXPECT_GT(a.intForKey("ID"), 0);
}

TEST_F(PXProfilesTest, SpotLightsTakeTheirAddressAsIdentifier) {
    UseTables(Table({Row(40, "Spot Intensity", "Orvel Lighting-PExaV3-Camera")}), Table({}));
    profiles.setMatchingPxFixId(PXProfiles::kOutputMasterFixId);
    PlDictionary spot =
        Entry("Spot Intensity", "Orvel Lighting-PExaV3-Spot Light", {{"DmxAddressOneBased", N(9)}});
    profiles.setControlIdent(spot, nullptr);
    EXPECT_EQ(spot.intForKey("ID"), 9);
}

TEST_F(PXProfilesTest, OtherFixturesKeepTheirOwnIdentifiers) {
    UseTables(Table({Row(2, "Level", "")}), Table({}));
    profiles.setMatchingPxFixId(42);
    PlDictionary own = Entry("Level", "", {{"ID", N(2)}});
    PlDictionary twice = Entry("Again", "", {{"ID", N(2)}});
    PlDictionary none = Entry("Nothing", "");
    LogCapture log;
    profiles.setControlIdent(own, nullptr);
    profiles.setControlIdent(twice, nullptr);
    profiles.setControlIdent(none, nullptr);
    EXPECT_EQ(own.intForKey("ID"), 2);
    EXPECT_TRUE(none.objectForKey("ID").isNil());
    EXPECT_TRUE(log.Contains("Duplicate ID 2 for Again in Profile"));
    EXPECT_TRUE(log.Contains("Missing ID for Nothing in Profile"));
    EXPECT_EQ(profiles.currentMatchedIdents().size(), 1u);
}

TEST_F(PXProfilesTest, FillsAnEntryFromItsProfileParameter) {
    UseTables(Table({}), Table({Row(20, "X Position", kTexture)}));
    profiles.setMatchingPxFixId(PXProfiles::kLayerFixId);
    profiles.setParentDmxOffset(40);
    PlRef<VProfileParam> sixteen = Param(
        "<param param_name=\"Zoom\" label=\"X Position\" short_label=\"X Pos\" dmx_channel=\"3\" bits=\"16\" "
        "home_value=\"32767\"><snap/><linear_range id=\"x_range\" l_lim=\"0\" h_lim=\"65535\"/></param>");
    PlDictionary component = PlDictionary::mutableDictionaryWith({{"VProfileName", PlString(kTexture)}});
    PlDictionary entry = Entry("X Position", "", {{"Type", N(0)}});
    profiles.update(entry, *sixteen, component);

    EXPECT_EQ(entry.intForKey("VDefault"), 32767);
    EXPECT_EQ(entry.intForKey("Snap"), 1);
    EXPECT_EQ(entry.intForKey("Type"), 2);
    EXPECT_EQ(entry.intForKey("ID"), 20);
    EXPECT_EQ(entry.stringForKey("encoderLabel").str(), "X Pos");
    EXPECT_TRUE(entry.dictionaryForKey("VProfileDict").isIdenticalTo(component));
    ParamInfo record;
    PXProfiles::getVParamInfo(&record, entry);
    EXPECT_EQ(std::memcmp(&record, &sixteen->info(), sizeof record), 0);
    const PlArray ranges = PXProfiles::decodedValueRanges(entry);
    ASSERT_EQ(ranges.count(), 1u);
    EXPECT_EQ(ranges[0].as<VProfileValueRange>()->globalID(), "x_range");
    EXPECT_EQ(ranges[0].as<VProfileValueRange>()->highLimit(), 65535);

    PlRef<VProfileParam> eight = Param("<param param_name=\"Edge\" label=\"Aspect\" dmx_channel=\"4\"/>");
    PlDictionary typed = Entry("Aspect", "", {{"Type", N(2)}});
    profiles.update(typed, *eight, component);
    EXPECT_EQ(typed.intForKey("Type"), 1);
    EXPECT_TRUE(typed.objectForKey("Snap").isNil());
}

TEST_F(PXProfilesTest, APairEntryTakesTheRecordsOfBothItsChannels) {
    UseTables(Table({}), Table({Row(1, "Library", kTexture)}));
    profiles.setMatchingPxFixId(PXProfiles::kLayerFixId);
    profiles.setParentDmxOffset(0);
    PlRef<VProfileParam> folder =
        Param("<param param_name=\"Color_1\" label=\"Library\" dmx_channel=\"1\"/>");
    PlRef<VProfileParam> file = Param("<param param_name=\"Color_2\" label=\"Texture\" dmx_channel=\"2\"/>");
    PlDictionary component = PlDictionary::mutableDictionaryWith({{"VProfileName", PlString(kTexture)}});

    PlDictionary pair = Entry("Library", "", {{"Type", N(10)}, {"DmxAddressOneBased", N(1)}});
    profiles.update(pair, *folder, component);
    profiles.update(pair, *file, component);
    EXPECT_EQ(pair.stringForKey("Name").str(), "Library");
    EXPECT_EQ(pair.intForKey("Type"), 10);
    EXPECT_EQ(pair.intForKey("ID"), 1);
    ParamInfo first, second;
    PXProfiles::getVParamInfo(&first, pair);
    EXPECT_EQ(first.mParamID, folder->info().mParamID);
    const PlData info2 = pair.dataForKey("ParamInfo2");
    ASSERT_EQ(info2.length(), sizeof(ParamInfo));
    std::memcpy(&second, info2.bytes(), sizeof second);
    EXPECT_EQ(second.mParamID, file->info().mParamID);

    // At its own base address the entry takes only the second record.
    PlDictionary atBase = Entry("Keep", "", {{"Type", N(10)}, {"DmxAddressOneBased", N(1)}});
    profiles.update(atBase, *file, component);
    EXPECT_EQ(atBase.stringForKey("Name").str(), "Keep");
    EXPECT_TRUE(atBase.objectForKey("mEncoderSensitivity").isNil());
    EXPECT_FALSE(atBase.objectForKey("ParamInfo2").isNil());

    LogCapture log;
    PlDictionary elsewhere = Entry("Far", "", {{"Type", N(10)}, {"DmxAddressOneBased", N(9)}});
    profiles.update(elsewhere, *file, component);
    EXPECT_TRUE(log.Contains("lib/file dmx address mismatch.  FixtureLibrary.plist does not match VProfile"));
    EXPECT_EQ(elsewhere.stringForKey("Name").str(), "Far");
}

TEST_F(PXProfilesTest, ATimingChannelGetsAnEntryBeforeTheFadeType) {
    UseTables(Table({}), Table({Row(7, "xFade Time", kTexture), Row(55, "Object xFade Time", kEffects)}));
    profiles.setMatchingPxFixId(PXProfiles::kLayerFixId);
    struct Case {
        const char* label;
        int parent;
        const char* other; // the third entry of the group
        const char* timingName;
        int timingIdent;
        std::vector<std::string> order;
    } cases[] = {
        {"Library", 0, "xFade Type", "xFade Time", 7, {"Library", "Opacity", "xFade Time", "xFade Type"}},
        {"Object", 40, "Blend", "Object xFade Time", 55, {"Object", "Opacity", "Blend", "Object xFade Time"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        profiles.resetForNextProfile();
        profiles.setParentDmxOffset(c.parent);
        PlArray group = Strings({"Media", ".Tab"});
        PlDictionary entry = Entry(c.label, "");
        group.addObject(entry);
        group.addObject(Entry("Opacity", ""));
        group.addObject(Entry(c.other, ""));
        profiles.setCurrentGroup(group);
        PlRef<VProfileParam> param = Param(std::string("<param param_name=\"Color_1\" label=\"") + c.label +
                                           "\" dmx_channel=\"1\" timing_channel=\"10\"/>");
        profiles.update(entry, *param, PlDictionary::mutableDictionary());
        EXPECT_EQ(entry.intForKey("Snap"), 1);
        const PlDictionary timing = EntryNamed(group, c.timingName);
        ASSERT_FALSE(timing.isNil());
        EXPECT_EQ(timing.intForKey("Type"), 11);
        EXPECT_EQ(timing.intForKey("DmxAddressOneBased"), c.parent + 10);
        EXPECT_EQ(timing.intForKey("ID"), c.timingIdent);
        EXPECT_EQ(EntryNames(group), c.order);
    }
}

TEST_F(PXProfilesTest, ATimingChannelWithoutAGroupIsReported) {
    UseTables(Table({}), Table({}));
    profiles.setMatchingPxFixId(PXProfiles::kLayerFixId);
    PlRef<VProfileParam> param =
        Param("<param param_name=\"Color_1\" label=\"Library\" dmx_channel=\"1\" timing_channel=\"3\"/>");
    LogCapture log;
    PlDictionary entry = Entry("Library", "");
    profiles.update(entry, *param, PlDictionary::mutableDictionary());
    EXPECT_TRUE(log.Contains("Profile group not found for xFade Time"));
}

TEST_F(PXProfilesTest, ReadsTheParameterRecordOfAnEntry) {
    ParamInfo filled;
    std::memset(&filled, 0x5A, sizeof filled);
    PXProfiles::getVParamInfo(&filled, Entry("None", ""));
    const ParamInfo zero{};
    EXPECT_EQ(std::memcmp(&filled, &zero, sizeof filled), 0);

    const unsigned char shortRecord[4] = {7, 2, 9, 9};
    PlDictionary bad =
        Entry("Short", "", {{"mEncoderSensitivity", platform::PlData::dataWithBytes(shortRecord, 4)}});
    LogCapture log;
    PXProfiles::getVParamInfo(&filled, bad);
    EXPECT_TRUE(log.Contains("bad ParamInfo length in profile!"));
    EXPECT_EQ(filled.mParamID, 7);
    EXPECT_EQ(filled.mDmxChannelOffset, 2);
    EXPECT_EQ(filled.mHomeVal, 0);
    PXProfiles::getVParamInfo(nullptr, bad);
}

TEST_F(PXProfilesTest, OrdersValuesAndEntries) {
    PlArray values = PlArray::mutableArray();
    for (int v : {5, 0, -3, 2, 9}) values.addObject(N(v));
    values.sortUsingComparator(PXProfiles::sortByIntValue);
    std::vector<int> got;
    for (const PlObject& o : values.objects()) got.push_back(o.intValue());
    EXPECT_EQ(got, (std::vector<int>{2, 5, 9, -3, 0}));

    PlRef<VProfileParam> a = Param("<param param_name=\"Zoom\" dmx_channel=\"4\"/>");
    PlRef<VProfileParam> b = Param("<param param_name=\"Edge\"/>");
    EXPECT_TRUE(PXProfiles::sortByVParamDmxChannel(b.get(), a.get()));
    EXPECT_FALSE(PXProfiles::sortByVParamDmxChannel(a.get(), b.get()));
    EXPECT_TRUE(PXProfiles::sortByVParamDmxChannel(nullptr, a.get()));

    PlArray entries = PlArray::mutableArray();
    for (int address : {12, 0, 3}) entries.addObject(Entry("e", "", {{"DmxAddressOneBased", N(address)}}));
    entries.sortUsingComparator(PXProfiles::sortByDmxChannel);
    EXPECT_EQ(entries[0].asDictionary().intForKey("DmxAddressOneBased"), 3);
    EXPECT_EQ(entries[2].asDictionary().intForKey("DmxAddressOneBased"), 0);
}

TEST_F(PXProfilesTest, DropsTheMatchedCopyOnAProfileUpdate) {
    profiles.setTempUpdatedProfiles(PlDictionary::mutableDictionary());
    profiles.updateConsoleProfiles(false);
    EXPECT_TRUE(profiles.tempUpdatedProfiles().isNil());
    EXPECT_TRUE(profiles.getQuickPatchOptions().isNil());
}
