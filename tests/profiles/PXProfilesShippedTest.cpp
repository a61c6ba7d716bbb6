// The fixture library, profiles, quick patches and identifier tables the
// program ships, as the build assembles them.

#include "FixtureLibraryTestSupport.h"

#include "platform/foundation/PlBundle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

using namespace fixturelib;

namespace {

struct Shipped {
    PXProfiles profiles;
    PlDictionary library;
    PlDictionary matched;
    std::size_t masterRows = 0, layerRows = 0;
};

Shipped* sShipped = nullptr;

class ShippedLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* build = std::getenv("PX_BUILD_DIR");
        ASSERT_TRUE(build) << "the tests run with PX_BUILD_DIR";
        platform::PlBundle::setResourcePathForTesting(std::string(build) + "/resources");
        sShipped = new Shipped();
        sShipped->profiles.setConsoleProfiles(TRef<VConsoleProfiles*>(new VConsoleProfiles(nullptr)));
        const PlString path = platform::PlBundle::mainBundle().pathForResource("FixtureLibrary", "plist");
        ASSERT_FALSE(path.isNil());
        sShipped->library = PlDictionary::dictionaryWithContentsOfFile(path);
        ASSERT_FALSE(sShipped->library.isNil());
        sShipped->profiles.updateControlIdents();
        sShipped->masterRows = sShipped->profiles.masterControlIdents().count();
        sShipped->layerRows = sShipped->profiles.layerControlIdents().count();
        sShipped->profiles.setupTempProfiles(sShipped->library);
        sShipped->matched = sShipped->profiles.tempUpdatedProfiles();
    }
    static void TearDownTestSuite() {
        delete sShipped;
        sShipped = nullptr;
        platform::PlBundle::setResourcePathForTesting("");
    }

    static PlDictionary Kind(const std::string& name) { return sShipped->matched.dictionaryForKey(name); }

    static std::vector<PlDictionary> Entries(const std::string& kind) {
        std::vector<PlDictionary> all;
        CollectEntries(Kind(kind).arrayForKey("Parameters"), all);
        return all;
    }

    // The entries of that name, in layout order.
    static std::vector<PlDictionary> Named(const std::string& kind, const std::string& name) {
        std::vector<PlDictionary> out;
        for (const PlDictionary& e : Entries(kind))
            if (e.stringForKey("Name").str() == name) out.push_back(e);
        return out;
    }
};

const char* const kCurrent[] = {"V4", "V4 Halvor", "V4 Bexi"};

} // namespace

TEST_F(ShippedLibrary, EveryServerKindMatchesWithTheChannelsItsLayoutExpects) {
    struct Case {
        const char* kind;
        int channels;
        std::size_t components;
    } cases[] = {
        {"Pexa Global Master V4", 50, 6},
        {"Pexa Master V4", 93, 3},
        {"Pexa Layer V4", 81, 2},
        {"Pexa Global Master V4 Halvor", 50, 6},
        {"Pexa Master V4 Halvor", 63, 3},
        {"Pexa Layer V4 Halvor", 58, 2},
        {"Pexa Global Master V4 Bexi", 5, 1},
        {"Pexa Master V4 Bexi", 40, 3},
        {"Pexa Layer V4 Bexi", 52, 2},
        {"Pexa Master", 57, 8},
        {"Pexa Master Panoramic Dual", 94, 11},
        {"Pexa Layer", 68, 2},
        {"Pexa Master V3 Halvor", 57, 8},
        {"Pexa Layer V3 Halvor", 40, 1},
        {"Pexa Master V38 Halvor", 57, 8},
        {"Pexa Layer V38 Halvor", 40, 1},
        {"Pexa Master V38 Bexi", 57, 8},
        {"Pexa Layer V38 Bexi", 40, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const PlDictionary kind = Kind(c.kind);
        ASSERT_FALSE(kind.isNil());
        EXPECT_EQ(kind.intForKey("Channels"), c.channels);
        EXPECT_EQ(kind.arrayForKey("VProfileMatchInfo").count(), c.components);

        std::set<int> idents;
        for (const PlDictionary& e : Entries(c.kind)) {
            const std::string name = e.stringForKey("Name").str();
            const int ident = e.intForKey("ID");
            EXPECT_TRUE(ident > 0 && ident < 256) << name << " " << ident;
            EXPECT_TRUE(idents.insert(ident).second) << name << " shares " << ident;
            const int address = e.intForKey("DmxAddressOneBased");
            if (e.objectForKey("DmxAddressOneBased").isNil()) continue;
            const int width = e.intForKey("Type") == 2 || e.intForKey("Type") == 10 ? 2 : 1;
            EXPECT_TRUE(address >= 1 && address + width - 1 <= c.channels) << name << " at " << address;
            EXPECT_FALSE(e.objectForKey("mEncoderSensitivity").isNil()) << name;
        }
    }
}

TEST_F(ShippedLibrary, EveryShippedParameterHasItsIdentifierInTheTables) {
    EXPECT_EQ(sShipped->profiles.masterControlIdents().count(), sShipped->masterRows);
    EXPECT_EQ(sShipped->profiles.layerControlIdents().count(), sShipped->layerRows);
    EXPECT_LT(sShipped->profiles.maxControlIdent(), 256);
}

TEST_F(ShippedLibrary, AGlobalMasterCarriesItsLightsAsDuplicateGroups) {
    const PlDictionary kind = Kind("Pexa Global Master V4");
    std::vector<int> offsets;
    for (const PlObject& o : kind.arrayForKey("VProfileMatchInfo").objects())
        offsets.push_back(o.asDictionary().intForKey("parentDmxOffset"));
    EXPECT_EQ(offsets, (std::vector<int>{0, 10, 18, 26, 34, 42}));

    const auto global = Named("Pexa Global Master V4", "Global Intensity");
    ASSERT_EQ(global.size(), 1u);
    EXPECT_EQ(global[0].intForKey("DmxAddressOneBased"), 1);
    EXPECT_EQ(global[0].intForKey("ID"), 33);
    EXPECT_EQ(global[0].intForKey("Mastered"), 1);

    const auto lights = Named("Pexa Global Master V4", "Light Intensity");
    ASSERT_EQ(lights.size(), 5u);
    std::set<int> idents;
    for (int light = 0; light < 5; ++light) {
        SCOPED_TRACE(light);
        EXPECT_EQ(lights[light].intForKey("DmxAddressOneBased"), 11 + 8 * light);
        EXPECT_EQ(lights[light].intForKey("DuplicateGroupIndex"), light);
        idents.insert(lights[light].intForKey("ID"));
        EXPECT_EQ(sShipped->profiles.pxProfileDictForControlIdent(lights[light].intForKey("ID"), 9188)
                      .stringForKey("Name")
                      .str(),
                  "Light Intensity");
    }
    EXPECT_EQ(idents.size(), 5u);
    // The edition without lights has the same master under the same identifiers.
    EXPECT_EQ(Named("Pexa Global Master V4 Bexi", "Global Intensity")[0].intForKey("ID"), 33);
    EXPECT_TRUE(Named("Pexa Global Master V4 Bexi", "Light Intensity").empty());
}

TEST_F(ShippedLibrary, AnOutputMasterPlacesCameraShutterAndKeystone) {
    struct Case {
        const char* kind;
        const char* name;
        int address, type, ident;
    } cases[] = {
        {"Pexa Master V4", "Intensity", 1, 1, 73},
        {"Pexa Master V4", "Dolly", 18, 2, 84},
        {"Pexa Master V4", "Shutter 1a", 38, 2, 97},
        {"Pexa Master V4", "Key 1x", 62, 2, 0},
        {"Pexa Master V4 Halvor", "Intensity", 1, 1, 73},
        {"Pexa Master V4 Halvor", "Key 1x", 40, 2, 0},
        {"Pexa Master V4 Bexi", "Shutter 1a", 9, 2, 97},
        {"Pexa Master V4 Bexi", "Key 1x", 21, 2, 0},
        {"Pexa Master", "Intensity", 21, 1, 73},
        {"Pexa Master Panoramic Dual", "Intensity", 21, 1, 73},
    };
    const int key1x = Named("Pexa Master V4", "Key 1x")[0].intForKey("ID");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.name);
        PlDictionary found;
        for (const PlDictionary& e : Named(c.kind, c.name))
            if (e.intForKey("DmxAddressOneBased") == c.address) found = e;
        ASSERT_FALSE(found.isNil());
        EXPECT_EQ(found.intForKey("Type"), c.type);
        EXPECT_EQ(found.intForKey("ID"), c.ident ? c.ident : key1x);
    }
}

TEST_F(ShippedLibrary, ALayerHasItsMediaPairTimingChannelsAndSyncControls) {
    for (const char* edition : kCurrent) {
        const std::string kind = std::string("Pexa Layer ") + edition;
        SCOPED_TRACE(kind);
        const auto library = Named(kind, "Library");
        ASSERT_EQ(library.size(), 1u);
        EXPECT_EQ(library[0].intForKey("Type"), 10);
        EXPECT_EQ(library[0].intForKey("DmxAddressOneBased"), 1);
        EXPECT_EQ(library[0].intForKey("ID"), 1);
        ParamInfo second;
        ASSERT_EQ(library[0].dataForKey("ParamInfo2").length(), sizeof second);
        std::memcpy(&second, library[0].dataForKey("ParamInfo2").bytes(), sizeof second);
        EXPECT_EQ(second.mDmxChannelOffset, 1);
        EXPECT_TRUE(Named(kind, "Texture").empty());

        const auto fade = Named(kind, "xFade Time");
        ASSERT_EQ(fade.size(), 1u);
        EXPECT_EQ(fade[0].intForKey("Type"), 11);
        EXPECT_EQ(fade[0].intForKey("DmxAddressOneBased"), 10);
        EXPECT_EQ(fade[0].intForKey("ID"), 2);

        const PlDictionary kindDict = Kind(kind);
        const int effectsOffset =
            kindDict.arrayForKey("VProfileMatchInfo")[1].asDictionary().intForKey("parentDmxOffset");
        const auto objectFade = Named(kind, "Object xFade Time");
        ASSERT_EQ(objectFade.size(), 1u);
        EXPECT_EQ(objectFade[0].intForKey("DmxAddressOneBased"),
                  effectsOffset + (std::string(edition) == "V4" ? 15 : 9));

        const PlArray sync = PXProfiles::findGroupByName("Sync", kindDict.arrayForKey("Parameters"));
        EXPECT_EQ(EntryNames(sync), (std::vector<std::string>{"Sync Stream", "Sync Offset", "TimeLock",
                                                              "Use Global TimeLock"}));
        EXPECT_EQ(Named(kind, "Sync Stream")[0].intForKey("SyncStreamManageable"), 1);
        EXPECT_EQ(Named(kind, "Use Global TimeLock")[0].intForKey("SyncStreamManager"), 1);
        EXPECT_EQ(Named(kind, "TimeLock")[0].intForKey("SupportValue"), 2);
    }
}

TEST_F(ShippedLibrary, OlderLayoutsTakeTheirEntriesAndTheStandardGroups) {
    // The spot lights are known by their addresses.
    const auto spots = Named("Pexa Master", "Spot Intensity");
    ASSERT_EQ(spots.size(), 4u);
    for (std::size_t i = 0; i < spots.size(); ++i)
        EXPECT_EQ(spots[i].intForKey("ID"), 5 + 4 * static_cast<int>(i));
    // The second output of the dual layout has its own groups and identifiers.
    std::map<int, int> intensities; // address to identifier
    for (const PlDictionary& e : Named("Pexa Master Panoramic Dual", "Intensity"))
        intensities[e.intForKey("DmxAddressOneBased")] = e.intForKey("ID");
    ASSERT_EQ(intensities.size(), 2u);
    EXPECT_EQ(intensities[21], 73);
    ASSERT_TRUE(intensities.count(58));
    EXPECT_NE(intensities[58], 73);
    EXPECT_EQ(sShipped->profiles.pxProfileDictForControlIdent(intensities[58], 9186)
                  .dictionaryForKey("VProfileDict")
                  .stringForKey("VProfileName")
                  .str(),
              "Orvel Lighting-PExaV3-Camera 2");

    std::vector<std::string> tabs;
    for (const PlObject& o : Kind("Pexa Layer").arrayForKey("Parameters").objects())
        if (o.isArray()) tabs.push_back(o.asArray().firstObject().asString().str());
    EXPECT_EQ(tabs, (std::vector<std::string>{"Media", "Colour", "Geometry", "Effects", "Object", "Animation",
                                              "Rotate", "Spin", "Sync"}));
    const PlArray position =
        PXProfiles::findGroupByName("Position", Kind("Pexa Layer").arrayForKey("Parameters"));
    EXPECT_EQ(EntryNames(position),
              (std::vector<std::string>{"X Position", "Y Position", "Z Position", "Object X Position",
                                        "Object Y Position", "Object Z Position"}));
    EXPECT_EQ(Named("Pexa Layer", "Library")[0].intForKey("ID"), 1);
    EXPECT_EQ(Named("Pexa Layer", "Object xFade Time")[0].intForKey("DmxAddressOneBased"), 43);
    EXPECT_EQ(Named("Pexa Layer V4", "Object")[0].intForKey("ID"),
              Named("Pexa Layer", "Object")[0].intForKey("ID"));
}

TEST_F(ShippedLibrary, MatchingAgainGivesTheSameLibrary) {
    sShipped->profiles.setupTempProfiles(sShipped->library);
    EXPECT_TRUE(sShipped->profiles.tempUpdatedProfiles().isEqual(sShipped->matched));
    // The server itself passes through as it is.
    EXPECT_TRUE(Kind(".Pexa with Layers").isEqual(sShipped->library.dictionaryForKey(".Pexa with Layers")));
}

TEST_F(ShippedLibrary, TheSerialDeviceKindTheDialogAddsPassesThroughWithItsCommandParameter) {
    // The patch dialog adds serial devices by this kind's name.
    const PlDictionary kind = Kind("Serial Device");
    ASSERT_FALSE(kind.isNil());
    EXPECT_TRUE(kind.isEqual(sShipped->library.dictionaryForKey("Serial Device")));
    EXPECT_EQ(kind.intForKey("FixID"), 43);
    EXPECT_EQ(kind.stringForKey("SupportFile").str(), "SerialDevice_support");
    const std::vector<PlDictionary> commands = Entries("Serial Device");
    ASSERT_EQ(commands.size(), 1u);
    // The engine sends the text of a control-1 record only.
    EXPECT_EQ(commands[0].intForKey("ID"), 1);
    EXPECT_EQ(commands[0].intForKey("Type"), 15);
    EXPECT_EQ(commands[0].intForKey("SupportValue"), 1);
    EXPECT_EQ(commands[0].stringForKey("CustomValueEditor").str(), "ValueEditorSerialCommand");
}

TEST_F(ShippedLibrary, TheShowControllerKindTheDialogAddsPassesThroughWithItsGrandMasterAndTexts) {
    // The patch dialog adds the show controller by this kind's name and the
    // patch operations recognise it by its type.
    const PlDictionary kind = Kind("Show Controller");
    ASSERT_FALSE(kind.isNil());
    EXPECT_TRUE(kind.isEqual(sShipped->library.dictionaryForKey("Show Controller")));
    EXPECT_EQ(kind.intForKey("FixID"), 42);
    EXPECT_EQ(kind.stringForKey("Type").str(), "Show Controller");
    EXPECT_EQ(kind.stringForKey("SupportFile").str(), "_ShowController");

    const std::vector<PlDictionary> gm = Named("Show Controller", "Grand Master");
    ASSERT_EQ(gm.size(), 1u);
    // The grand master is read as an 8-bit level over 255; it starts at full so
    // patching one leaves every server's output as it was, and it does not
    // follow itself.
    EXPECT_GT(gm[0].intForKey("ID"), 0);
    EXPECT_EQ(gm[0].intForKey("Type"), 1);
    EXPECT_EQ(gm[0].intForKey("Default"), 255);
    EXPECT_FALSE(gm[0].containsKey("Mastered"));
    EXPECT_FALSE(gm[0].containsKey("SupportValue"));

    // The engine acts on the texts of controls 1 (a timecode) and 3 (a
    // sequence name), each by its own support value.
    struct Text {
        int id, supportValue;
    };
    std::set<int> ids;
    for (const PlDictionary& e : Entries("Show Controller")) ids.insert(e.intForKey("ID"));
    EXPECT_EQ(ids.size(), Entries("Show Controller").size()) << "identifiers are unique";
    for (const Text t : {Text{1, 1}, Text{3, 3}}) {
        SCOPED_TRACE(t.id);
        const auto& all = Entries("Show Controller");
        const auto found = std::find_if(all.begin(), all.end(),
                                        [&](const PlDictionary& e) { return e.intForKey("ID") == t.id; });
        ASSERT_NE(found, all.end());
        EXPECT_EQ(found->intForKey("Type"), 15);
        EXPECT_EQ(found->intForKey("SupportValue"), t.supportValue);
    }
}
