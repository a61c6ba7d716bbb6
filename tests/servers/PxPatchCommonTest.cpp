#include "servers/PxPatchCommon.h"

#include "foundation/CapturedLog.h"
#include "foundation/OvLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

namespace {

PlDictionary Library(int type, int gm, int output, int layer) {
    const PlString suffix = PxPatchCommon::profileSuffixForProfile(type);
    PlDictionary library = PlDictionary::mutableDictionary();
    auto add = [&](const PlString& name, int channels) {
        library.setObject(PlDictionary::mutableDictionaryWith({{"Channels", PlNumber::of(channels)}}), name);
    };
    add(PxPatchCommon::globalMasterProfileName(suffix), gm);
    add(PxPatchCommon::outputProfileName(suffix), output);
    add(PxPatchCommon::layerProfileName(suffix), layer);
    return library;
}

struct Place {
    std::string suffix;
    int sibling;
    int offset;
    int address;
    bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Place& p) {
    return out << p.suffix << " sibling " << p.sibling << " at " << p.offset << "/" << p.address;
}

std::vector<Place> Places(const PlDictionary& blueprint) {
    std::vector<Place> places;
    const PlArray entries = blueprint.arrayForKey(kPxPatchKeyBlueprints);
    for (size_t i = 0; i < entries.count(); ++i) {
        const PlDictionary e = entries.objectAtIndex(i).asDictionary();
        places.push_back({e.stringForKey("suffix").str(), e.intForKey("Sibling"), e.intForKey("UniverseOffsetV4"),
                          e.intForKey("DmxAddressOneBased")});
    }
    return places;
}

TEST(PxPatchCommonTest, ProfileTypesHaveTheirNames) {
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "v1.x Profile"},  {2, "Pexa Orsak"},           {6, "Quenta v3.10 Pan Dual"},
        {7, "Quenta v3.10 Dual Ind"}, {9, "Dual Stereoscopic"}, {11, "Halvor Pan Wide v3.6"},
        {15, "Bexi Pan Wide v3.8"}, {16, "Quenta v4.x"},   {18, "Bexi v4.x"},
        {19, "Unknown"},      {200, "Unknown"},            {-1, "Unknown"},
    };
    for (const auto& [type, name] : cases) EXPECT_EQ(PxPatchCommon::profileNameForProfile(type).str(), name) << type;
}

TEST(PxPatchCommonTest, BlueprintsPlaceEveryServerTypeItServes) {
    struct Case {
        const char* what;
        int type, gm, output, layer, outputs, layers;
        std::vector<Place> places;
    };
    const std::vector<Case> cases = {
        {"type 16, 4 outputs, 8 layers",
         16, 50, 93, 81, 4, 8,
         {{"Master", 0, 0, 1},
          {"Output 1", 1, 0, 51},
          {"Output 2", 2, 0, 144},
          {"Output 3", 3, 0, 237},
          {"Output 4", 4, 0, 330},
          {"Layer 1", 5, 1, 1},
          {"Layer 2", 6, 1, 82},
          {"Layer 3", 7, 1, 163},
          {"Layer 4", 8, 1, 244},
          {"Layer 5", 9, 1, 325},
          {"Layer 6", 10, 1, 406},
          {"Layer 7", 11, 2, 1},
          {"Layer 8", 12, 2, 82}}},
        {"type 16, the fifth output opens a universe",
         16, 50, 93, 81, 5, 1,
         {{"Master", 0, 0, 1},
          {"Output 1", 1, 0, 51},
          {"Output 2", 2, 0, 144},
          {"Output 3", 3, 0, 237},
          {"Output 4", 4, 0, 330},
          {"Output 5", 5, 1, 1},
          {"Layer 1", 6, 2, 1}}},
        {"type 17 without outputs: layers still begin the next universe",
         17, 50, 63, 58, 0, 2,
         {{"Master", 0, 0, 1}, {"Layer 1", 1, 1, 1}, {"Layer 2", 2, 1, 59}}},
        {"type 18 continues in the same universe",
         18, 5, 40, 52, 2, 4,
         {{"Master", 0, 0, 1},
          {"Output 1", 1, 0, 6},
          {"Output 2", 2, 0, 46},
          {"Layer 1", 3, 0, 86},
          {"Layer 2", 4, 0, 138},
          {"Layer 3", 5, 0, 190},
          {"Layer 4", 6, 0, 242}}},
        // The second layer would run from 314 to slot 513: it moves on.
        {"a layer that would pass slot 512 opens a universe",
         18, 112, 1, 200, 1, 3,
         {{"Master", 0, 0, 1}, {"Output 1", 1, 0, 113}, {"Layer 1", 2, 0, 114}, {"Layer 2", 3, 1, 1},
          {"Layer 3", 4, 1, 201}}},
        {"a layer may end on slot 512",
         18, 111, 1, 200, 1, 3,
         {{"Master", 0, 0, 1}, {"Output 1", 1, 0, 112}, {"Layer 1", 2, 0, 113}, {"Layer 2", 3, 0, 313},
          {"Layer 3", 4, 1, 1}}},
        {"a layer may end on slot 511",
         18, 110, 1, 200, 1, 3,
         {{"Master", 0, 0, 1}, {"Output 1", 1, 0, 111}, {"Layer 1", 2, 0, 112}, {"Layer 2", 3, 0, 312},
          {"Layer 3", 4, 1, 1}}},
    };
    for (const Case& c : cases) {
        const PlDictionary blueprint = PxPatchCommon::createBlueprints(
            77, c.outputs, c.layers, Library(c.type, c.gm, c.output, c.layer), c.type);
        ASSERT_FALSE(blueprint.isNil()) << c.what;
        EXPECT_EQ(blueprint.intForKey(kPxPatchKeyBlueprintsVersion), 2) << c.what;
        EXPECT_EQ(Places(blueprint), c.places) << c.what;
    }
}

TEST(PxPatchCommonTest, BlueprintEntriesNameTheirProfilesAndLayers) {
    const PlDictionary blueprint = PxPatchCommon::createBlueprints(1, 1, 2, Library(16, 50, 93, 81), 16);
    const PlArray entries = blueprint.arrayForKey(kPxPatchKeyBlueprints);
    ASSERT_EQ(entries.count(), 4u);
    const std::vector<std::string> types = {"Pexa Global Master V4", "Pexa Master V4", "Pexa Layer V4",
                                            "Pexa Layer V4"};
    for (size_t i = 0; i < entries.count(); ++i) {
        const PlDictionary e = entries.objectAtIndex(i).asDictionary();
        EXPECT_EQ(e.stringForKey("Type").str(), types[i]);
        EXPECT_EQ(e.containsKey("LayerNum"), i >= 2);
        if (i >= 2) {
            EXPECT_EQ(e.intForKey("LayerNum"), static_cast<int>(i) - 1);
        }
    }
}

TEST(PxPatchCommonTest, OtherTypesGetNoBlueprint) {
    for (int type : {0, 7, 15, 19}) {
        PlDictionary blueprint;
        OvLogResetFloodState();
        const auto lines = CapturedLogLines(
            [&] { blueprint = PxPatchCommon::createBlueprints(1, 1, 1, Library(16, 50, 93, 81), type); });
        EXPECT_TRUE(blueprint.isNil()) << type;
        EXPECT_EQ(CountContaining(lines, "bad profile type"), 1) << type;
    }
}

TEST(PxPatchCommonTest, ChannelCountsThatDisagreeAreReportedAndStillPlaced) {
    PlDictionary blueprint;
    const auto lines = CapturedLogLines(
        [&] { blueprint = PxPatchCommon::createBlueprints(1, 3, 0, Library(16, 50, 92, 81), 16); });
    EXPECT_EQ(CountContaining(lines, "Profile 'Pexa Master V4' Output 1 dmx offset mismatch"), 0);
    EXPECT_EQ(CountContaining(lines, "Profile 'Pexa Master V4' Output 2 dmx offset mismatch 143 vs. 144"), 1);
    EXPECT_EQ(CountContaining(lines, "Profile 'Pexa Master V4' Output 3 dmx offset mismatch 235 vs. 237"), 1);
    EXPECT_EQ(Places(blueprint).size(), 4u);
}

TEST(PxPatchCommonTest, LayersStopAtTheLastUniverse) {
    // One 300-channel layer per universe: layers begin in offset 1 and the
    // twelfth fills offset 12, the last one there is.
    PlDictionary blueprint;
    const auto lines = CapturedLogLines(
        [&] { blueprint = PxPatchCommon::createBlueprints(1, 0, 14, Library(16, 50, 93, 300), 16); });
    const std::vector<Place> places = Places(blueprint);
    ASSERT_EQ(places.size(), 13u);
    EXPECT_EQ(places.back(), (Place{"Layer 12", 12, 12, 1}));
    EXPECT_EQ(CountContaining(lines, "Layer 13 too many dmx universes"), 1);
}

TEST(PxPatchCommonTest, LongTitlesAreShortenedStepByStep) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Opacity", "Opacity"},
        {"Short object", "Short object"},
        {"Rotation Control Speed", "Rot Ctrl Speed"},
        {"Move object X pos", "Move obj X pos"},
        {"Object Rotate", "Obj Rotate"},
        {"Big control knob", "Big ctrl knob"},
        {"Translation X", "Translate X"},
        {"ROTATION SPEED", "ROTate SPEED"},
        {"Use Proj Camera", "Use Proj Camera"},
    };
    for (const auto& [title, shortened] : cases)
        EXPECT_EQ(PxPatchCommon::trimParameterTitle(PlString(title)).str(), shortened) << title;
}

TEST(PxPatchCommonTest, FlatParametersAreTrimmedAndMediaGetsAFileChannel) {
    PlArray layout = PlArray::mutableArray();
    PlArray group = PlArray::mutableArray();
    group.addObject(PlDictionary::mutableDictionaryWith({{"Name", PlString("Rotation Control Speed")},
                                                         {"DmxAddressOneBased", PlNumber::of(4)},
                                                         {"valueRanges", PlArray::mutableArray()}}));
    group.addObject(PlDictionary::mutableDictionaryWith({{"Name", PlString("Unpatched")},
                                                         {"DmxAddressOneBased", PlNumber::of(0)}}));
    layout.addObject(group);
    layout.addObject(PlDictionary::mutableDictionaryWith({{"Name", PlString("Library")},
                                                          {"Type", PlNumber::of(10)},
                                                          {"DmxAddressOneBased", PlNumber::of(1)}}));
    PlArray flat = PlArray::mutableArray();
    PxPatchCommon::addParametersFromArray(layout, flat);
    ASSERT_EQ(flat.count(), 3u);
    const PlDictionary first = flat.objectAtIndex(0).asDictionary();
    EXPECT_EQ(first.stringForKey("Name").str(), "Rot Ctrl Speed");
    EXPECT_FALSE(first.containsKey("valueRanges"));
    const PlDictionary library = flat.objectAtIndex(1).asDictionary();
    const PlDictionary file = flat.objectAtIndex(2).asDictionary();
    EXPECT_EQ(library.intForKey("Type"), 1);
    EXPECT_EQ(file.stringForKey("Name").str(), "File");
    EXPECT_EQ(file.intForKey("DmxAddressOneBased"), 2);
}

// The layout record's check of each entry: a zero-based address whose
// fixture ends on slot 512 is sound, one that passes it is reported.
TEST(PxPatchCommonTest, LayoutEntriesMayEndOnSlot512) {
    const PlDictionary profile = PlDictionary::mutableDictionaryWith({{"Channels", PlNumber::of(200)}});
    for (const auto& [offset, reported] : {std::pair{312, false}, std::pair{313, true}, std::pair{-1, true}}) {
        PxPatchDMXLayout layout;
        PxPatchDMXEntry entry;
        OvLogResetFloodState();
        const auto lines = CapturedLogLines(
            [&] { PxPatchCommon::initPatchDMX_Default(layout, entry, 1, offset, profile); });
        EXPECT_EQ(CountContaining(lines, "bad blueprints fixAddrOffset"), reported ? 1 : 0) << offset;
        EXPECT_EQ(entry.fixAddrOffset, offset);
    }
}

TEST(PxPatchCommonTest, LayoutRecordFollowsTheKeptBlueprints) {
    PxPatchCommon::setPxPatchProfilesFlat(Library(18, 5, 40, 52));
    PxPatchDMXLayout layout;
    PxPatchCommon::initPatchDMX(layout, true, 18, 2, 1);
    EXPECT_EQ(layout.globalMaster.univOffset, 0);
    EXPECT_EQ(layout.globalMaster.fixAddrOffset, 0);
    EXPECT_EQ(layout.outputs[1].fixAddrOffset, 5);
    EXPECT_EQ(layout.layers[1].fixAddrOffset, 45);
    EXPECT_EQ(layout.layers[2].fixAddrOffset, 97);
    EXPECT_EQ(layout.layers[3].fixAddrOffset, -1);

    PxPatchCommon::initPatchDMX(layout, false, 12, 8, 1);
    EXPECT_TRUE(layout.sevenOrMoreLayers);
    EXPECT_EQ(layout.globalMaster.univOffset, -1);
    PxPatchCommon::setPxPatchProfilesFlat(nullptr);
}

} // namespace
