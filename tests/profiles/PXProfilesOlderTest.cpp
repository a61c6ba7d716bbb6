#include "FixtureLibraryTestSupport.h"

#include "platform/foundation/PlUserDefaults.h"

#include <map>

using namespace fixturelib;

namespace {

constexpr const char* kRoot = "Orvel Lighting-PExaV3-";

PlArray Group(std::initializer_list<PlObject> members) {
    PlArray g = PlArray::mutableArray();
    for (const PlObject& m : members) g.addObject(m);
    return g;
}

PlDictionary At(const char* name, int address, int type = 1) {
    return Entry(name, "", {{"DmxAddressOneBased", N(address)}, {"Type", N(type)}});
}

std::vector<std::string> TopGroupNames(const PlArray& parameters) {
    std::vector<std::string> names;
    for (const PlObject& o : parameters.objects())
        if (o.isArray()) names.push_back(o.asArray().firstObject().asString().str());
    return names;
}

// Servers of the older layouts: a layer of a texture and an object profile,
// an output master of lighting, camera and keystone parts.
class OlderMatching : public ::testing::Test {
protected:
    void SetUp() override {
        VLog::ResetFlood();
        const std::string texture = ParamXML("Color_1", "Library", 1, 8, "timing_channel=\"7\"") +
                                    ParamXML("Color_2", "Texture", 2) + ParamXML("Color_3", "Opacity", 3) +
                                    ParamXML("Zoom", "X Position", 4, 16) + ParamXML("Edge", "Red", 6);
        folder.AddProfile("PExaV3", "Texture", 7, texture);
        folder.AddProfile("PExaV3 Bexi", "Texture", 7, texture);
        folder.AddProfile("PExaV3", "Object", 3,
                          ParamXML("Misc_1", "Object", 1) + ParamXML("Misc_2", "X Spin", 2) +
                              ParamXML("Misc_3", "Effect 1", 3));
        folder.AddProfile("PExaV3", "Ambient Light", 1, ParamXML("Misc_1", "Ambient Intensity", 1));
        folder.AddProfile("PExaV3", "Spot Light", 1, ParamXML("Misc_1", "Spot Intensity", 1));
        folder.AddProfile("PExaV3", "Camera", 2,
                          ParamXML("Misc_1", "Intensity", 1) + ParamXML("Misc_2", "Dolly", 2));
        folder.AddQuickPatch("PExaV3", DeviceXML("Single Output", {{"Ambient Light", 0},
                                                                   {"Spot Light", 4},
                                                                   {"Spot Light", 8},
                                                                   {"Spot Light", 12},
                                                                   {"Spot Light", 16},
                                                                   {"Camera", 20},
                                                                   {"Keystone", 22},
                                                                   {"Unnamed Part", 23}}));
        profiles.setConsoleProfiles(folder.Library());
        profiles.setControlIdentTables(
            Table({Row(1, "Ambient Intensity", "Orvel Lighting-PExaV3-Ambient Light"),
                   Row(73, "Intensity", "Orvel Lighting-PExaV3-Camera"),
                   Row(84, "Dolly", "Orvel Lighting-PExaV3-Camera")}),
            Table({Row(1, "Library", "Orvel Lighting-PExaV3-Texture"),
                   Row(2, "xFade Time", "Orvel Lighting-PExaV3-Texture"),
                   Row(3, "Opacity", "Orvel Lighting-PExaV3-Texture"),
                   Row(9, "X Position", "Orvel Lighting-PExaV3-Texture"),
                   Row(20, "Red", "Orvel Lighting-PExaV3-Texture"),
                   Row(54, "Object", "Orvel Lighting-PExaV3-Object"),
                   Row(64, "X Spin", "Orvel Lighting-PExaV3-Object"),
                   Row(41, "Effect 1", "Orvel Lighting-PExaV3-Object")}));
        profiles.updateControlIdents();
    }

    static PlDictionary Layer(const std::string& root, PlArray parameters) {
        return PlDictionary::mutableDictionaryWith({{"Type", PlString("Pexa Layer")},
                                                    {"FixID", N(9187)},
                                                    {"VProfileRoot", PlString(root)},
                                                    {"Parameters", parameters}});
    }

    static PlArray LayerParameters() {
        PlArray p = PlArray::mutableArray();
        p.addObject(Group({PlString("Media"), At("Library", 1, 10), At("Opacity", 3)}));
        p.addObject(Group({PlString("Sync"), PlString(".Tab")}));
        return p;
    }

    static PlDictionary Master(PlArray parameters) {
        return PlDictionary::mutableDictionaryWith({{"Type", PlString("Pexa Master")},
                                                    {"FixID", N(9186)},
                                                    {"VProfileRoot", PlString(kRoot)},
                                                    {"Parameters", parameters}});
    }

    static PlArray MasterParameters() {
        PlArray lighting =
            Group({PlString("Lighting"), PlString(".Tab"), Group({PlString("Ambient"), At("Ambient", 1)})});
        for (int spot = 0; spot < 4; ++spot)
            lighting.addObject(Group({PlString("Spot"), At("Spot", 5 + 4 * spot)}));
        PlArray p = PlArray::mutableArray();
        p.addObject(lighting);
        p.addObject(Group({PlString("Output"), PlString(".Tab"), At("Intensity", 21)}));
        return p;
    }

    ProfileFolder folder;
    PXProfiles profiles;
};

} // namespace

TEST_F(OlderMatching, ALayerTiesItsEntriesAndFillsTheStandardGroups) {
    const PlDictionary kind = Layer(kRoot, LayerParameters());
    const PlDictionary matched = profiles.deprecated_matchVProfile(kind, "");
    ASSERT_FALSE(matched.isIdenticalTo(kind));
    EXPECT_EQ(matched.intForKey("Channels"), 10);
    const PlArray info = matched.arrayForKey("VProfileMatchInfo");
    ASSERT_EQ(info.count(), 2u);
    EXPECT_EQ(info[0].asDictionary().stringForKey("VProfileName").str(), "Orvel Lighting-PExaV3-Texture");
    EXPECT_EQ(info[1].asDictionary().intForKey("parentDmxOffset"), 7);

    const PlArray params = matched.arrayForKey("Parameters");
    EXPECT_EQ(TopGroupNames(params), (std::vector<std::string>{"Media", "Geometry", "Effects", "Object",
                                                               "Animation", "Rotate", "Spin", "Sync"}));
    EXPECT_EQ(TopGroupNames(PXProfiles::findGroupByName("Geometry", params)),
              (std::vector<std::string>{"Size", "Position"}));
    EXPECT_EQ(EntryNames(PXProfiles::findGroupByName("Media", params)),
              (std::vector<std::string>{"Library", "Opacity", "xFade Time", "Red"}));

    struct Case {
        const char* name;
        const char* group;
        int address, type, ident;
    } cases[] = {
        {"Library", "Media", 1, 10, 1}, {"xFade Time", "Media", 7, 11, 2},
        {"Opacity", "Media", 3, 1, 3},  {"X Position", "Position", 4, 2, 9},
        {"Red", "Media", 6, 1, 20},     {"Object", "Object", 8, 1, 54},
        {"X Spin", "Spin", 9, 1, 64},   {"Effect 1", "Effects", 10, 1, 41},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlDictionary e = EntryNamed(PXProfiles::findGroupByName(c.group, params), c.name);
        ASSERT_FALSE(e.isNil());
        EXPECT_EQ(e.intForKey("DmxAddressOneBased"), c.address);
        EXPECT_EQ(e.intForKey("Type"), c.type);
        EXPECT_EQ(e.intForKey("ID"), c.ident);
    }
    EXPECT_FALSE(EntryNamed(params, "Library").objectForKey("ParamInfo2").isNil());
    EXPECT_TRUE(EntryNamed(params, "Texture").isNil());
}

TEST_F(OlderMatching, AnEditionWithoutObjectsMatchesItsTextureOnly) {
    const PlDictionary matched =
        profiles.deprecated_matchVProfile(Layer("Orvel Lighting-PExaV3 Bexi-", LayerParameters()), "");
    EXPECT_EQ(matched.intForKey("Channels"), 7);
    EXPECT_EQ(matched.arrayForKey("VProfileMatchInfo").count(), 1u);
    EXPECT_EQ(TopGroupNames(matched.arrayForKey("Parameters")),
              (std::vector<std::string>{"Media", "Geometry", "Effects", "Object", "Rotate", "Sync"}));
}

TEST_F(OlderMatching, ALayerWithEveryGroupGetsNoNewOnes) {
    PlArray params = PlArray::mutableArray();
    params.addObject(Group({PlString("Media"), At("Library", 1, 10)}));
    for (const char* tab :
         {"Geometry", "Size", "Position", "Effects", "3D", "Animation", "Rotate", "Spin", "Sync"})
        params.addObject(Group({PlString(tab), PlString(".Tab")}));
    const PlDictionary matched = profiles.deprecated_matchVProfile(Layer(kRoot, params), "");
    const PlArray result = matched.arrayForKey("Parameters");
    EXPECT_EQ(result.count(), 10u);
    // "3D" stands for the object group.
    EXPECT_EQ(EntryNames(PXProfiles::findGroupByName("3D", result)), (std::vector<std::string>{"Object"}));
    EXPECT_EQ(EntryNames(PXProfiles::findGroupByName("Position", result)),
              (std::vector<std::string>{"X Position"}));
}

TEST_F(OlderMatching, OverlappingEntriesLeaveTheLayerUnmatched) {
    PlArray params = LayerParameters();
    params[0].asArray().addObject(At("Opacity Again", 3));
    const PlDictionary kind = Layer(kRoot, params);
    LogCapture log;
    EXPECT_TRUE(profiles.deprecated_matchVProfile(kind, "").isIdenticalTo(kind));
    EXPECT_TRUE(log.Contains("overlap dmx addr 2 ")) << log.Text();
}

TEST_F(OlderMatching, MissingLayerProfilesLeaveTheKindAsItWas) {
    ProfileFolder bare;
    bare.AddProfile("PExaV9", "Texture", 1, ParamXML("Misc_1", "Opacity", 1));
    profiles.setConsoleProfiles(bare.Library());
    const PlDictionary withObject = Layer(kRoot, LayerParameters());
    {
        LogCapture log;
        EXPECT_TRUE(profiles.deprecated_matchVProfile(withObject, "").isIdenticalTo(withObject));
        EXPECT_TRUE(log.Contains("ERROR: Matching Profile not found for Orvel Lighting-PExaV3-Object"));
    }
    const PlDictionary noMain = Layer("Orvel Lighting-PExaV3 Halvor-", LayerParameters());
    VLog::ResetFlood(); // lines alike in their beginning are held back for a while
    LogCapture log;
    const PlDictionary answered = profiles.deprecated_matchVProfile(noMain, "");
    EXPECT_TRUE(log.Contains("ERROR: Matching Profile not found for Orvel Lighting-PExaV3 Halvor-Texture"));
    EXPECT_TRUE(answered.isEqual(noMain));
    EXPECT_TRUE(answered.objectForKey("VProfileMatchInfo").isNil());
}

TEST_F(OlderMatching, AnOutputMasterTakesItsLightingGroupAndMakesGroupsForTheRest) {
    const PlDictionary kind = Master(MasterParameters());
    LogCapture log;
    const PlDictionary matched =
        profiles.deprecated_matchVProfile(kind, "Orvel Lighting/PExaV3/Single Output");
    ASSERT_FALSE(matched.isIdenticalTo(kind));
    EXPECT_TRUE(log.Contains("ERROR: Matching Profile not found for Orvel Lighting/PExaV3/Single Output "
                             "Orvel Lighting-PExaV3-Keystone"));
    EXPECT_EQ(matched.intForKey("Channels"), 22);
    EXPECT_EQ(matched.arrayForKey("VProfileMatchInfo").count(), 6u);

    const PlArray params = matched.arrayForKey("Parameters");
    EXPECT_EQ(TopGroupNames(params), (std::vector<std::string>{"Lighting", "Camera", "Output"}));
    const PlArray lighting = params[0].asArray();
    EXPECT_EQ(EntryNamed(lighting[2].asArray(), "Ambient Intensity").intForKey("ID"), 1);
    for (int spot = 0; spot < 4; ++spot) {
        const PlDictionary e = lighting[3 + spot].asArray()[1].asDictionary();
        EXPECT_EQ(e.stringForKey("Name").str(), "Spot Intensity");
        EXPECT_EQ(e.intForKey("ID"), 5 + 4 * spot) << "a spot light is known by its address";
    }
    EXPECT_EQ(EntryNamed(params, "Intensity").intForKey("ID"), 73);
    const PlArray camera = params[1].asArray();
    EXPECT_EQ(camera[1].asString().str(), ".Tab");
    EXPECT_EQ(camera[2].asString().str(), ".Summary,0");
    const PlDictionary dolly = EntryNamed(camera, "Dolly");
    EXPECT_EQ(dolly.intForKey("DmxAddressOneBased"), 22);
    EXPECT_EQ(dolly.intForKey("ID"), 84);
}

TEST_F(OlderMatching, OutputMastersWithoutAUsableLayoutStayOrAreEmpty) {
    PlArray params = MasterParameters();
    params[1].asArray().addObject(At("Intensity Again", 21));
    const PlDictionary overlapping = Master(params);
    EXPECT_TRUE(profiles.deprecated_matchVProfile(overlapping, "Orvel Lighting/PExaV3/Single Output")
                    .isIdenticalTo(overlapping));

    const PlDictionary unknown = Master(MasterParameters());
    const PlDictionary empty = profiles.deprecated_matchVProfile(unknown, "Orvel Lighting/PExaV3/Nothing");
    EXPECT_FALSE(empty.isIdenticalTo(unknown));
    EXPECT_EQ(empty.intForKey("Channels"), 0);
    EXPECT_TRUE(empty.objectForKey("VProfileMatchInfo").isNil());
}

TEST_F(OlderMatching, AnotherKindTiesItsEntriesToItsOneProfile) {
    PlArray params = PlArray::mutableArray();
    params.addObject(
        Group({PlString("Controls"), Entry("Level", "", {{"DmxAddressOneBased", N(1)}, {"ID", N(9)}}),
               Entry("Frozen", "", {{"DmxAddressOneBased", N(2)}, {"FixState", N(1)}, {"ID", N(10)}})}));
    const PlDictionary kind =
        PlDictionary::mutableDictionaryWith({{"Type", PlString("Helper")},
                                             {"VProfileRoot", PlString("Orvel Lighting-PExaV3-Camera")},
                                             {"Parameters", params}});
    LogCapture log;
    const PlDictionary matched = profiles.deprecated_matchVProfile(kind, "");
    EXPECT_EQ(matched.intForKey("Channels"), 2);
    EXPECT_TRUE(matched.objectForKey("VProfileMatchInfo").isNil());
    const PlDictionary level = EntryNamed(matched.arrayForKey("Parameters"), "Intensity");
    EXPECT_EQ(level.intForKey("ID"), 9);
    EXPECT_FALSE(level.objectForKey("mEncoderSensitivity").isNil());
    EXPECT_TRUE(EntryNamed(matched.arrayForKey("Parameters"), "Frozen").objectForKey("VProfileDict").isNil());
    EXPECT_TRUE(log.Contains("Profile group not found for Dolly"));

    PlDictionary rootless = kind.deepMutableCopy().asDictionary();
    rootless.removeObjectForKey("VProfileRoot");
    EXPECT_TRUE(profiles.deprecated_matchVProfile(rootless, "").isIdenticalTo(rootless));
}

TEST(OlderLayerGroups, ALabelChoosesTheGroupOfANewParameter) {
    struct Case {
        const char* label;
        int slot;
    } cases[] = {
        {"X Position", 4}, {"Object Position", 4}, {"Scale", 3},     {"Aspect", 3},     {"Anim Speed", 7},
        {"Z Spin", 9},     {"Object Library", 6},  {"Effect 2", 5},  {"fx mix", 5},     {"Z Rotate", 8},
        {"Blend Mode", 5}, {"Drevik Blend", 5},    {"Play Mode", 1}, {"Play Speed", 1}, {"xFade Type", 1},
        {"Transition", 1}, {"Opacity", 0},         {"Red", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(PXProfiles::profileGroupForLayerParam(
                      *Param(std::string("<param param_name=\"Zoom\" label=\"") + c.label + "\"/>")),
                  c.slot);
    }
}

TEST(OlderLayerGroups, FlatteningKeepsOnlyWhatCanBeEdited) {
    PlArray inner = Group({PlString("Inner"), Entry("B", "")});
    PlArray outer = Group({PlString("Outer"), Entry("A", ""), inner});
    outer.addObject(PlArray::arrayWithObjects({PlString("Frozen")}));
    outer.addObject(N(4));
    PlArray flat = PlArray::mutableArray();
    VLog::ResetFlood();
    LogCapture log;
    PXProfiles::deprecated_recursiveFlattenObjects(outer, flat);
    EXPECT_EQ(flat.count(), 4u);
    EXPECT_EQ(flat[3].asDictionary().stringForKey("Name").str(), "B");
    EXPECT_TRUE(log.Contains("profile not mutable"));
}

// ---------------------------------------------------------------------------
// Profile dates

namespace {

class ProfileDates : public ::testing::Test {
protected:
    void SetUp() override {
        VLog::ResetFlood();
        defaults = platform::PlUserDefaults::standardUserDefaults();
        defaults->removeObjectForKey("profileDates");
        defaults->removeObjectForKey(PXProfiles::kDeveloperChecksKey);
        defaults->removeObjectForKey(PXProfiles::kSourceServerKey);
        profiles.setConsoleProfiles(folder.Library());
        PXProfiles::DeveloperHooks hooks;
        hooks.bundlePath = [this] { return bundle; };
        hooks.rawProfileFolder = [this] { return raw; };
        hooks.fileExists = [this](const std::string& path) { return files.count(path) > 0; };
        hooks.modificationTime = [this](const std::string& path) {
            return files.count(path) ? files[path] : 0.0;
        };
        hooks.runTool = [this](const std::vector<std::string>& argv) {
            runs.push_back(argv);
            return outputs.count(argv.back()) ? outputs[argv.back()] : std::string();
        };
        hooks.showNote = [this](const std::string& title, const std::string&) { notes.push_back(title); };
        hooks.runInBackground = [](std::function<void()> f) { f(); };
        hooks.runOnMainThread = [](std::function<void()> f) { f(); };
        profiles.setDeveloperHooks(hooks);
    }
    void TearDown() override {
        defaults->removeObjectForKey(PXProfiles::kDeveloperChecksKey);
        defaults->removeObjectForKey(PXProfiles::kSourceServerKey);
        defaults->removeObjectForKey("profileDates");
    }

    void DeveloperSetUp() {
        defaults->setBool(true, PXProfiles::kDeveloperChecksKey);
        bundle = "/src/Tree/CommonUI/Hollin/Application Deployment/Helmar";
        raw = "/src/Tree/CommonUI/Hollin/Application Deployment/Raw-Profiles";
        files[raw] = 1;
        files[header] = 1000; // 1970-01-01 00:16:40
        files["/usr/bin/svn"] = 1;
    }

    static PlDictionary Dates(const char* date) {
        return PlDictionary::mutableDictionaryWith({{"Raw-Profiles/a.VCtrl", PlString(date)}});
    }

    ProfileFolder folder;
    PXProfiles profiles;
    platform::PlRef<platform::PlUserDefaults> defaults;
    std::string bundle = "/opt/helmar", raw;
    const std::string header = "/src/Tree/Helmar/HollinGlue/PXProfiles.h";
    std::map<std::string, double> files;
    std::map<std::string, std::string> outputs;
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> notes;
};

} // namespace

TEST_F(ProfileDates, TheSavedDatesAreComparedWithTheShow) {
    struct Case {
        const char* saved;     // nullptr: no user default
        const char* showDates; // nullptr: none in the show
        bool changed;
    } cases[] = {
        {nullptr, nullptr, false},
        {"2024-01-01 00:00:00 +0000", "2024-01-01 00:00:00 +0000", false},
        {"2024-01-01 00:00:00 +0000", "2023-01-01 00:00:00 +0000", true},
        {"2024-01-01 00:00:00 +0000", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.saved ? c.saved : "-") + " / " + (c.showDates ? c.showDates : "-"));
        VLog::ResetFlood();
        if (c.saved)
            defaults->setObject(Dates(c.saved), "profileDates");
        else
            defaults->removeObjectForKey("profileDates");
        PlDictionary show = PlDictionary::mutableDictionary();
        if (c.showDates) show.setObject(Dates(c.showDates), "profileDates");
        PlDictionary dates;
        LogCapture log;
        EXPECT_EQ(profiles.compareXmlProfileDates(&dates, show), c.changed);
        EXPECT_EQ(log.Contains("Profile dates differ in show data.  Forcing profiles update."), c.changed);
        EXPECT_EQ(dates.isNil(), c.saved == nullptr);
    }
    EXPECT_TRUE(notes.empty());
}

TEST_F(ProfileDates, TheDeveloperReminderIsOffUnlessSwitchedOn) {
    profiles.reminder_to_update_PXProfiles_h(Dates("2024-01-01 00:00:00 +0000"));
    EXPECT_TRUE(notes.empty());
    EXPECT_TRUE(runs.empty());

    DeveloperSetUp();
    bundle = "/opt/helmar";
    profiles.reminder_to_update_PXProfiles_h(Dates("2024-01-01 00:00:00 +0000"));
    EXPECT_TRUE(notes.empty()) << "outside the deployment folder nothing is checked";
}

TEST_F(ProfileDates, AnUnexpectedSourceTreeGetsANote) {
    DeveloperSetUp();
    raw.clear();
    LogCapture log;
    profiles.reminder_to_update_PXProfiles_h(Dates("2024-01-01 00:00:00 +0000"));
    EXPECT_EQ(notes, (std::vector<std::string>{"Software Dev Note"}));
    EXPECT_TRUE(log.Contains("unexpected Raw-Profiles path"));
    EXPECT_TRUE(runs.empty());
}

TEST_F(ProfileDates, ChangedProfilesWithoutANewVersionRemindTheDeveloper) {
    DeveloperSetUp();
    defaults->setObject(PlString("https://source.example.net/repos"), PXProfiles::kSourceServerKey);
    outputs[raw] = "Index: Orvel Lighting-PExaV4-Texture.VCtrl\n+<param/>\n";
    profiles.reminder_to_update_PXProfiles_h(Dates("2024-01-01 00:00:00 +0000"));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"/usr/bin/svn", "diff", "--internal-diff", header}));
    EXPECT_EQ(runs[1], (std::vector<std::string>{"/usr/bin/svn", "diff", "--internal-diff", raw}));
    EXPECT_EQ(notes, (std::vector<std::string>{"Pexa Helmar-[Debug] PXProfiles reminder!"}));

    // Once per run.
    profiles.reminder_to_update_PXProfiles_h(Dates("2024-02-01 00:00:00 +0000"));
    EXPECT_EQ(runs.size(), 2u);
}

TEST_F(ProfileDates, TheSourceCheckStopsWhereItHasNothingToSay) {
    DeveloperSetUp();
    const PlDictionary paths =
        PlDictionary::dictionaryWith({{"pxProfilesCode", PlString(header)}, {"theRawPath", PlString(raw)}});
    struct Case {
        const char* what;
        const char* server;
        bool tool;
        const char* headerDiff;
        std::size_t runs;
    } cases[] = {
        {"no source server", "", true, "", 0},
        {"a server address that is no location", "source server", true, "", 0},
        {"no source-control client", "https://source.example.net/repos", false, "", 0},
        {"the version was raised", "https://source.example.net/repos", true,
         "+static constexpr int kPxProfilesVersion = 4029;\n", 1},
    };
    outputs[raw] = "Index: a.VQpat\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        runs.clear();
        notes.clear();
        defaults->setObject(PlString(c.server), PXProfiles::kSourceServerKey);
        if (c.tool)
            files["/usr/bin/svn"] = 1;
        else
            files.erase("/usr/bin/svn");
        outputs[header] = c.headerDiff;
        profiles.subversionCheck(paths);
        EXPECT_EQ(runs.size(), c.runs);
        EXPECT_TRUE(notes.empty());
    }
}
