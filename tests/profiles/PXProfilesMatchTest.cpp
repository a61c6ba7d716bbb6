#include "FixtureLibraryTestSupport.h"

#include "platform/foundation/PlData.h"

#include <cstring>

using namespace fixturelib;

namespace {

constexpr const char* kRoot = "Orvel Lighting-PExaV4-";
constexpr const char* kQP = "Orvel Lighting/PExaV4/";

// A small server of the current layout: its component profiles, quick
// patch, tables and kinds.
class V4Matching : public ::testing::Test {
protected:
    void SetUp() override {
        VLog::ResetFlood();
        folder.AddProfile(
            "PExaV4", "Master", 3,
            ParamXML("Misc_1", "Global Intensity", 1) + ParamXML("Color_1", "Red", 2) +
                ParamXML("Color_2", "Green", 3),
            "<helmar_group label=\"Master\"><helmar_tab/><param label=\"Global Intensity\"/></helmar_group>"
            "<helmar_group label=\"Colour\"><helmar_tab/><param label=\"Red\"/><param label=\"Green\"/>"
            "</helmar_group>");
        folder.AddProfile(
            "PExaV4", "Quillet Light", 2,
            ParamXML("Misc_1", "Light Intensity", 1) + ParamXML("Misc_2", "Light X", 2),
            "<helmar_group label=\"Quillet Light\"><helmar_tab/><param label=\"Light Intensity\"/>"
            "<param label=\"Light X\"/></helmar_group>");
        folder.AddProfile("PExaV4", "Camera", 3,
                          ParamXML("Misc_1", "Intensity", 1) +
                              ParamXML("Zoom", "Dolly", 2, 16, "home_value=\"32767\""),
                          "<helmar_group label=\"Output\"><helmar_tab/><param label=\"Intensity\"/>"
                          "<param label=\"Dolly\"/></helmar_group>");
        // Without a layout of its own: the profile's option makes its group.
        folder.AddProfile("PExaV4", "Shutter", 1, ParamXML("Misc_1", "Shutter 1a", 1));
        folder.AddProfile("PExaV4", "Keystone", 1,
                          ParamXML("Misc_1", "Key 1x", 1) + ParamXML("Misc_2", "Unplaced", 0));
        folder.AddProfile(
            "PExaV4", "Texture", 5,
            ParamXML("Color_1", "Library", 1, 8, "timing_channel=\"4\"", "<snap/>") +
                ParamXML("Color_2", "Texture", 2, 8, "", "<snap/>") + ParamXML("Color_3", "Opacity", 3) +
                ParamXML("Color_4", "xFade Type", 5),
            "<helmar_group label=\"Media\"><helmar_tab/><param label=\"Library\"/><param label=\"Texture\"/>"
            "<param label=\"Opacity\"/><param label=\"xFade Type\"/></helmar_group>"
            "<helmar_group label=\"Sync\"><helmar_tab/></helmar_group>");
        folder.AddProfile("PExaV4", "Effects", 2,
                          ParamXML("Misc_1", "Effect 1", 1) + ParamXML("Misc_2", "Object", 2),
                          "<helmar_group label=\"Effects\"><helmar_tab/><param label=\"Effect 1\"/>"
                          "<param label=\"Object\"/></helmar_group>");
        folder.AddProfile(
            "PExaV4", "Texture Odd", 2, ParamXML("Color_1", "Library", 1) + ParamXML("Color_2", "Hidden", 2),
            "<helmar_group label=\"Media\"><helmar_tab/><param label=\"Library\"/></helmar_group>");
        folder.AddQuickPatch("PExaV4",
                             DeviceXML("Global Master", {{"Master", 0},
                                                         {"Quillet Light", 3},
                                                         {"Quillet Light", 5},
                                                         {"Quillet Light", 7},
                                                         {"Quillet Light", 9},
                                                         {"Quillet Light", 11}}) +
                                 DeviceXML("Four Lights", {{"Master", 0},
                                                           {"Quillet Light", 3},
                                                           {"Quillet Light", 5},
                                                           {"Quillet Light", 7},
                                                           {"Quillet Light", 9}}) +
                                 DeviceXML("Output", {{"Camera", 10}, {"Shutter", 13}, {"Keystone", 14}}) +
                                 DeviceXML("Layer", {{"Texture", 0}, {"Effects", 5}}) +
                                 DeviceXML("Broken Layer", {{"Texture Old", 0}, {"Effects", 5}}) +
                                 DeviceXML("Odd Layer", {{"Texture Odd", 0}, {"Effects", 2}}) +
                                 DeviceXML("Helper", {{"Master", 0}}));
        folder.AddQuickPatch("PExaV4 Bexi", DeviceXML("Global Master", {{"Master", 0}}));
        profiles.setConsoleProfiles(folder.Library());

        PlDictionary master = Table({Row(33, "Global Intensity", "Orvel Lighting-PExaV4-Master"),
                                     Row(34, "Red", "Orvel Lighting-PExaV4-Master"),
                                     Row(35, "Green", "Orvel Lighting-PExaV4-Master"),
                                     Row(60, "Intensity", "Orvel Lighting-PExaV4-Camera"),
                                     Row(61, "Dolly", "Orvel Lighting-PExaV4-Camera"),
                                     Row(62, "Shutter 1a", "Orvel Lighting-PExaV4-Shutter"),
                                     Row(63, "Key 1x", "Orvel Lighting-PExaV4-Keystone")});
        for (int light = 0; light < 5; ++light) {
            for (auto [base, name] : {std::pair{40, "Light Intensity"}, std::pair{45, "Light X"}}) {
                PlDictionary row = Row(base + light, name, "Orvel Lighting-PExaV4-Quillet Light");
                if (light) row.setObject(N(light), "DuplicateGroupIndex");
                master.setObject(row, std::to_string(base + light));
            }
        }
        PlDictionary layer =
            Table({Row(1, "Library", "Orvel Lighting-PExaV4-Texture"),
                   Row(2, "xFade Time", "Orvel Lighting-PExaV4-Texture"),
                   Row(3, "Opacity", "Orvel Lighting-PExaV4-Texture"),
                   Row(4, "xFade Type", "Orvel Lighting-PExaV4-Texture"),
                   Row(5, "Effect 1", "Orvel Lighting-PExaV4-Effects"),
                   Row(6, "Object", "Orvel Lighting-PExaV4-Effects"), Row(28, "TimeLock", "")});
        profiles.setControlIdentTables(master, layer);
        profiles.updateControlIdents();
        profiles.setMatchingPexaV4(true);
    }

    static PlDictionary Kind(const std::string& type, int fixId, const std::string& device,
                             PlArray custom = PlArray()) {
        PlDictionary k =
            PlDictionary::mutableDictionaryWith({{"Type", PlString(type)},
                                                 {"FixID", N(fixId)},
                                                 {"DefaultQuickPatchName", PlString(kQP + device)},
                                                 {"VProfileRoot", PlString(kRoot)},
                                                 {"Parameters", PlArray::mutableArray()}});
        if (!custom.isNil()) k.setObject(custom, "CustomParameters");
        return k;
    }

    static PlArray Group(const char* name, std::initializer_list<PlDictionary> entries) {
        PlArray g = PlArray::mutableArray();
        g.addObject(PlString(name));
        for (const PlDictionary& e : entries) g.addObject(e);
        return g;
    }

    static PlArray LayerCustom() {
        PlArray custom = PlArray::mutableArray();
        custom.addObject(Group("Media", {Entry("Library", "", {{"Type", N(10)}})}));
        custom.addObject(
            Group("Sync", {Entry("TimeLock", "", {{"ID", N(28)}, {"Type", N(14)}, {"SupportValue", N(2)}})}));
        return custom;
    }

    std::vector<int> ParentOffsets(const PlDictionary& kind) {
        std::vector<int> offsets;
        for (const PlObject& o : kind.arrayForKey("VProfileMatchInfo").objects())
            offsets.push_back(o.asDictionary().intForKey("parentDmxOffset"));
        return offsets;
    }

    ProfileFolder folder;
    PXProfiles profiles;
};

} // namespace

TEST_F(V4Matching, AGlobalMasterTakesItsMasterAndFiveLights) {
    PlArray custom = PlArray::mutableArray();
    custom.addObject(Group("Master", {Entry("Global Intensity", "", {{"Mastered", N(1)}})}));
    const PlDictionary kind = Kind("Pexa Global Master V4", 9188, "Global Master", custom);
    const PlDictionary matched = profiles.matchVProfile(kind, kQP + std::string("Global Master"));
    ASSERT_FALSE(matched.isIdenticalTo(kind));
    EXPECT_EQ(matched.intForKey("Channels"), 13);
    EXPECT_EQ(ParentOffsets(matched), (std::vector<int>{0, 3, 5, 7, 9, 11}));
    EXPECT_TRUE(matched.objectForKey("CustomParameters").isNil());
    EXPECT_FALSE(kind.objectForKey("CustomParameters").isNil()) << "the library's own kind stays as it was";
    EXPECT_EQ(kind.arrayForKey("Parameters").count(), 0u);

    const PlArray params = matched.arrayForKey("Parameters");
    const PlDictionary global = EntryNamed(params, "Global Intensity");
    EXPECT_EQ(global.intForKey("DmxAddressOneBased"), 1);
    EXPECT_EQ(global.intForKey("ID"), 33);
    EXPECT_EQ(global.intForKey("Mastered"), 1);
    EXPECT_EQ(global.intForKey("Type"), 1);
    EXPECT_EQ(global.dictionaryForKey("VProfileDict").stringForKey("VProfileName").str(),
              "Orvel Lighting-PExaV4-Master");

    const PlArray lights = PXProfiles::findGroupByName("Quillet Light", params);
    std::vector<PlDictionary> entries;
    CollectEntries(lights, entries);
    ASSERT_EQ(entries.size(), 10u);
    for (int light = 0; light < 5; ++light) {
        SCOPED_TRACE(light);
        const PlDictionary intensity = entries[2 * light];
        EXPECT_EQ(intensity.stringForKey("Name").str(), "Light Intensity");
        EXPECT_EQ(intensity.intForKey("DmxAddressOneBased"), 4 + 2 * light);
        EXPECT_EQ(intensity.intForKey("ID"), 40 + light);
        EXPECT_EQ(entries[2 * light + 1].intForKey("ID"), 45 + light);
        EXPECT_EQ(intensity.objectForKey("DuplicateGroupIndex").isNil(), light == 0);
        if (light) {
            EXPECT_EQ(intensity.intForKey("DuplicateGroupIndex"), light);
        }
        EXPECT_EQ(intensity.dictionaryForKey("VProfileDict").intForKey("parentDmxOffset"), 3 + 2 * light);
    }
}

TEST_F(V4Matching, AGlobalMasterWithAMissingLightStaysUnmatched) {
    const PlDictionary kind = Kind("Pexa Global Master V4", 9188, "Four Lights");
    EXPECT_TRUE(profiles.matchVProfile(kind, kQP + std::string("Four Lights")).isIdenticalTo(kind));
}

TEST_F(V4Matching, TheSmallEditionNeedsOnlyItsMaster) {
    const PlDictionary kind = Kind("Pexa Global Master V4 Bexi", 9188, "Global Master");
    const PlDictionary matched = profiles.matchVProfile(kind, "Orvel Lighting/PExaV4 Bexi/Global Master");
    ASSERT_FALSE(matched.isIdenticalTo(kind));
    EXPECT_EQ(matched.intForKey("Channels"), 3);
    EXPECT_EQ(matched.arrayForKey("VProfileMatchInfo").count(), 1u);
}

TEST_F(V4Matching, AnOutputMasterStartsAtItsCamera) {
    const PlDictionary kind = Kind("Pexa Master V4", 9186, "Output");
    const PlDictionary matched = profiles.matchVProfile(kind, kQP + std::string("Output"));
    ASSERT_FALSE(matched.isIdenticalTo(kind));
    EXPECT_EQ(matched.intForKey("Channels"), 5);
    EXPECT_EQ(ParentOffsets(matched), (std::vector<int>{0, 3, 4}));
    const PlArray params = matched.arrayForKey("Parameters");
    struct Case {
        const char* name;
        int address, ident, type;
    } cases[] = {
        {"Intensity", 1, 60, 1}, {"Dolly", 2, 61, 2}, {"Shutter 1a", 4, 62, 1}, {"Key 1x", 5, 63, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlDictionary e = EntryNamed(params, c.name);
        EXPECT_EQ(e.intForKey("DmxAddressOneBased"), c.address);
        EXPECT_EQ(e.intForKey("ID"), c.ident);
        EXPECT_EQ(e.intForKey("Type"), c.type);
    }
    EXPECT_EQ(EntryNamed(params, "Dolly").intForKey("VDefault"), 32767);
    // A parameter without a channel is listed by the made-up layout but never filled.
    EXPECT_TRUE(EntryNamed(params, "Unplaced").objectForKey("DmxAddressOneBased").isNil());
    EXPECT_TRUE(EntryNamed(params, "Unplaced").objectForKey("ID").isNil());
    // A profile without a layout brings its option, the tab mark and its entries.
    EXPECT_NE(params.indexOfObject(PlString("Shutter")), platform::kPlNotFound);
}

TEST_F(V4Matching, ALayerJoinsLibraryAndFileAndPlacesItsExtras) {
    const PlDictionary kind = Kind("Pexa Layer V4", 9187, "Layer", LayerCustom());
    const PlDictionary matched = profiles.matchVProfile(kind, kQP + std::string("Layer"));
    ASSERT_FALSE(matched.isIdenticalTo(kind));
    EXPECT_EQ(matched.intForKey("Channels"), 7);
    EXPECT_EQ(ParentOffsets(matched), (std::vector<int>{0, 5}));
    const PlArray params = matched.arrayForKey("Parameters");

    const PlArray media = PXProfiles::findGroupByName("Media", params);
    EXPECT_EQ(EntryNames(media),
              (std::vector<std::string>{"Library", "Opacity", "xFade Time", "xFade Type"}));
    const PlDictionary library = EntryNamed(params, "Library");
    EXPECT_EQ(library.intForKey("Type"), 10);
    EXPECT_EQ(library.intForKey("DmxAddressOneBased"), 1);
    EXPECT_EQ(library.intForKey("ID"), 1);
    EXPECT_EQ(library.intForKey("Snap"), 1);
    ParamInfo first, second;
    PXProfiles::getVParamInfo(&first, library);
    ASSERT_EQ(library.dataForKey("ParamInfo2").length(), sizeof(ParamInfo));
    std::memcpy(&second, library.dataForKey("ParamInfo2").bytes(), sizeof second);
    EXPECT_EQ(first.mDmxChannelOffset, 0);
    EXPECT_EQ(second.mDmxChannelOffset, 1);
    EXPECT_TRUE(EntryNamed(params, "Texture").isNil());

    const PlDictionary timing = EntryNamed(params, "xFade Time");
    EXPECT_EQ(timing.intForKey("Type"), 11);
    EXPECT_EQ(timing.intForKey("DmxAddressOneBased"), 4);
    EXPECT_EQ(timing.intForKey("ID"), 2);

    EXPECT_EQ(EntryNames(PXProfiles::findGroupByName("Sync", params)),
              (std::vector<std::string>{"TimeLock"}));
    EXPECT_EQ(EntryNamed(params, "TimeLock").intForKey("ID"), 28);
    const PlDictionary object = EntryNamed(params, "Object");
    EXPECT_EQ(object.intForKey("DmxAddressOneBased"), 7);
    EXPECT_EQ(object.intForKey("ID"), 6);

    std::vector<PlDictionary> all;
    CollectEntries(params, all);
    std::set<int> idents;
    for (const PlDictionary& e : all)
        EXPECT_TRUE(idents.insert(e.intForKey("ID")).second) << e.description().str();
}

TEST_F(V4Matching, AMissingComponentProfileIsSkipped) {
    const PlDictionary kind = Kind("Pexa Layer V4", 9187, "Broken Layer");
    LogCapture log;
    const PlDictionary matched = profiles.matchVProfile(kind, kQP + std::string("Broken Layer"));
    EXPECT_TRUE(log.Contains("ERROR: Matching Profile not found for Orvel Lighting/PExaV4/Broken Layer "
                             "Orvel Lighting-PExaV4-Texture Old"));
    ASSERT_FALSE(matched.isIdenticalTo(kind));
    EXPECT_EQ(ParentOffsets(matched), (std::vector<int>{5}));
    EXPECT_TRUE(EntryNamed(matched.arrayForKey("Parameters"), "Opacity").isNil());
    EXPECT_EQ(EntryNamed(matched.arrayForKey("Parameters"), "Object").intForKey("DmxAddressOneBased"), 7);
}

TEST_F(V4Matching, KindsThatCannotMatchStayAsTheyWere) {
    struct Case {
        const char* what;
        PlDictionary kind;
        std::string quickPatch;
        const char* logged; // nullptr: no error line
    } cases[] = {
        {"an unknown quick patch", Kind("Pexa Layer V4", 9187, "Nothing"), kQP + std::string("Nothing"),
         nullptr},
        {"a layout that lacks a parameter", Kind("Pexa Layer V4", 9187, "Odd Layer"),
         kQP + std::string("Odd Layer"),
         "ERROR: VProfile Param 'Hidden' not found in matching <helmar_groups>, profile Orvel "
         "Lighting-PExaV4-Texture Odd"},
        {"no profile root",
         [] {
             PlDictionary k = Kind("Pexa Layer V4", 9187, "Layer");
             k.removeObjectForKey("VProfileRoot");
             return k;
         }(),
         kQP + std::string("Layer"), nullptr},
        {"a custom entry on an address no parameter takes",
         [] {
             PlArray custom = LayerCustom();
             custom.addObject(Group("Media", {Entry("Ghost", "", {{"DmxAddressOneBased", N(40)}})}));
             return Kind("Pexa Layer V4", 9187, "Layer", custom);
         }(),
         kQP + std::string("Layer"), "ERROR: unmatched profile custom parameter 'Ghost'"},
        {"a custom extra without its group",
         [] {
             PlArray custom = LayerCustom();
             custom.addObject(Group("Nowhere", {Entry("Stray", "", {{"ID", N(30)}})}));
             return Kind("Pexa Layer V4", 9187, "Layer", custom);
         }(),
         kQP + std::string("Layer"), "ERROR: no group for custom parameter 'Stray'"},
        {"a kind matched before",
         [] {
             PlDictionary k = Kind("Pexa Layer V4", 9187, "Layer");
             k.setObject(PlArray::mutableArray(), "VProfileMatchInfo");
             return k;
         }(),
         kQP + std::string("Layer"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VLog::ResetFlood();
        LogCapture log;
        EXPECT_TRUE(profiles.matchVProfile(c.kind, c.quickPatch).isIdenticalTo(c.kind));
        if (c.logged)
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        else
            EXPECT_FALSE(log.Contains("ERROR")) << log.Text();
    }
}

TEST_F(V4Matching, AnotherKindWithARootIsCopiedWithItsExtras) {
    PlArray custom = PlArray::mutableArray();
    custom.addObject(Group("Extras", {Entry("Thing", "", {{"ID", N(5)}})}));
    PlDictionary kind = Kind("Helper", 36, "Helper", custom);
    kind.arrayForKey("Parameters").addObject(Strings({"Extras"}));
    const PlDictionary matched = profiles.matchVProfile(kind, kQP + std::string("Helper"));
    ASSERT_FALSE(matched.isIdenticalTo(kind));
    EXPECT_EQ(matched.intForKey("Channels"), 0);
    EXPECT_TRUE(matched.objectForKey("VProfileMatchInfo").isNil());
    EXPECT_EQ(EntryNames(PXProfiles::findGroupByName("Extras", matched.arrayForKey("Parameters"))),
              (std::vector<std::string>{"Thing"}));
}

TEST_F(V4Matching, SettingUpMatchesEveryKindOnce) {
    PlDictionary library = PlDictionary::mutableDictionary();
    library.setObject(Kind("Pexa Layer V4", 9187, "Layer", LayerCustom()), "Pexa Layer V4");
    library.setObject(Kind("Pexa Master V4", 9186, "Output"), "Pexa Master V4");
    PlDictionary older = Kind("Pexa Master", 9186, "Single");
    older.setObject(PlString("Orvel Lighting/PExaV3/Single Output"), "DefaultQuickPatchName");
    library.setObject(older, "Pexa Master");
    library.setObject(PlString("a note"), "Comment");
    library.setObject(PlDictionary::mutableDictionaryWith({{"Channels", N(3)}}), "Not a kind");
    library.setObject(PlDictionary::mutableDictionaryWith({{"Type", N(4)}}), "Bad type");
    const PlDictionary before = library.deepMutableCopy().asDictionary();

    LogCapture log;
    profiles.setupTempProfiles(library);
    const PlDictionary first = profiles.tempUpdatedProfiles();
    EXPECT_TRUE(log.Contains("Fixture library kind 'Bad type' has a Type that is no text"));
    EXPECT_TRUE(library.isEqual(before)) << "the library handed in is not changed";
    EXPECT_EQ(first.dictionaryForKey("Pexa Layer V4").intForKey("Channels"), 7);
    EXPECT_EQ(first.dictionaryForKey("Pexa Master V4").intForKey("Channels"), 5);
    EXPECT_EQ(first.stringForKey("Comment").str(), "a note");
    EXPECT_EQ(first.dictionaryForKey("Not a kind").intForKey("Channels"), 3);
    const PlDictionary dual = first.dictionaryForKey("Pexa Master Panoramic Dual");
    ASSERT_FALSE(dual.isNil());
    EXPECT_EQ(dual.stringForKey("Type").str(), "Pexa Master Panoramic Dual");
    EXPECT_EQ(dual.stringForKey("DefaultQuickPatchName").str(),
              "Orvel Lighting/PExaV3/Dual Output - Dual Panoramic");

    profiles.setupTempProfiles(library);
    EXPECT_TRUE(profiles.tempUpdatedProfiles().isEqual(first));
    EXPECT_FALSE(profiles.tempUpdatedProfiles().isIdenticalTo(first));
}

TEST_F(V4Matching, ALibraryThatIsNoPropertyListIsRefused) {
    PlDictionary library = PlDictionary::mutableDictionary();
    library.setObject(PlObject(Param("<param param_name=\"Zoom\"/>")), "Odd");
    EXPECT_THROW(profiles.setupTempProfiles(library), PXProfilesNotSerializable);
    EXPECT_THROW(profiles.setupTempProfiles(PlDictionary()), PXProfilesNotSerializable);
}

TEST_F(V4Matching, FindsGroupsAndParametersDepthFirst) {
    PlArray inner = Strings({"Inner"});
    inner.addObject(Entry("Deep", ""));
    PlArray tab = Strings({"Tab", ".Tab"});
    tab.addObject(inner);
    tab.addObject(Entry("Shallow", ""));
    PlArray groups = PlArray::mutableArray();
    groups.addObject(tab);
    groups.addObject(Strings({"Inner"}));

    EXPECT_TRUE(PXProfiles::findGroupByName("Inner", groups).isIdenticalTo(inner));
    EXPECT_TRUE(PXProfiles::findGroupByName("Missing", groups).isNil());
    PlDictionary found;
    EXPECT_TRUE(PXProfiles::findGroupForParam("Deep", groups, &found).isIdenticalTo(inner));
    EXPECT_EQ(found.stringForKey("Name").str(), "Deep");
    EXPECT_TRUE(PXProfiles::findGroupForParam("Shallow", groups, nullptr).isIdenticalTo(tab));
    EXPECT_TRUE(PXProfiles::findTab("Tab", groups).isIdenticalTo(tab));
    EXPECT_TRUE(PXProfiles::findTab("Inner", groups).isIdenticalTo(groups[1].asArray()));
    EXPECT_TRUE(PXProfiles::findTab("Deep", groups).isNil());
}
