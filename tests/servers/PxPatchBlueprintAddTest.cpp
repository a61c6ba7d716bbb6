// Current servers patched and reshaped through the application's patch
// operations with the blueprints these conventions make.

#include "servers/PxPatchCommon.h"

#include "app/PatchTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace patchtest;

namespace {

constexpr const char* kCollection = ".Pexa with Layers";

struct BlueprintAdd : testing::Test {
    BlueprintAdd() {
        PxPatchCommon::installInApplication();
        h.profiles.setObject(Profile(kPexaServerFixId, 1, "Pexa Server"), kCollection);
        auto add = [&](int type, int gm, int output, int layer) {
            const PlString suffix = PxPatchCommon::profileSuffixForProfile(type);
            h.profiles.setObject(Profile(9188, gm), PxPatchCommon::globalMasterProfileName(suffix));
            h.profiles.setObject(Profile(9186, output), PxPatchCommon::outputProfileName(suffix));
            h.profiles.setObject(Profile(9187, layer), PxPatchCommon::layerProfileName(suffix));
        };
        add(16, 50, 93, 81);
        add(18, 5, 40, 52);
    }
    ~BlueprintAdd() override { InstallPatchBlueprintMaker(nullptr); }

    void AddServer(const char* name, int type, int outputs, int layers) {
        h.ops.addFixtureCollection(PlString(name), PlString(kCollection), h.profiles.dictionaryForKey(kCollection),
                                   Location("10.0.0.5", 3, 1), PlString::stringWithFormat("%d", layers), outputs,
                                   h.profiles, type, nullptr, nullptr);
    }
    struct Place {
        int offset;
        int address;
        bool operator==(const Place&) const = default;
    };
    Place At(const std::string& name) {
        const PlDictionary l = h.location(name);
        EXPECT_EQ(l.intForKey("Universe"), 3) << name;
        return {l.intForKey("UniverseOffsetV4"), l.intForKey("DmxAddressOneBased")};
    }

    ScriptedAlerts alerts;
    Host h;
};

TEST_F(BlueprintAdd, AServerArrivesWithItsMastersAndLayers) {
    AddServer("S", 16, 4, 8);
    struct Expect {
        const char* name;
        int offset, address, sibling;
    };
    const Expect expected[] = {
        {"S Master", 0, 1, 0},    {"S Output 1", 0, 51, 1}, {"S Output 4", 0, 330, 4}, {"S Layer 1", 1, 1, 5},
        {"S Layer 6", 1, 406, 10}, {"S Layer 7", 2, 1, 11}, {"S Layer 8", 2, 82, 12},
    };
    for (const Expect& e : expected) {
        ASSERT_TRUE(h.list.containsKey(e.name)) << e.name;
        EXPECT_EQ(At(e.name), (Place{e.offset, e.address})) << e.name;
        const PlDictionary entry = h.list.dictionaryForKey(e.name);
        EXPECT_EQ(entry.intForKey("Sibling"), e.sibling) << e.name;
        EXPECT_EQ(entry.stringForKey("Parent").str(), "S");
        EXPECT_EQ(entry.stringForKey("fixtureNamePrefix").str(), "S");
    }
    EXPECT_EQ(h.list.dictionaryForKey("S Layer 8").stringForKey("FixtureLibraryWithVProfilesRef").str(), "Pexa Layer V4");
    EXPECT_EQ(h.list.dictionaryForKey("S").intForKey("PexaProfileType"), 16);
    EXPECT_EQ(h.list.count(), 14u);
    Fixture* server = h.fixture("S");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->numChildren(), 13);
    EXPECT_EQ(server->numLayerChildren(), 8);
    EXPECT_EQ(server->numOutputMasterChildren(), 4);
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(BlueprintAdd, ATypeWithoutBlueprintsIsABadProfileType) {
    h.ops.addFixtureCollection(PlString("S"), PlString(kCollection), h.profiles.dictionaryForKey(kCollection),
                               Location("10.0.0.5", 3, 1), PlString("2"), 1, h.profiles, 19, nullptr, nullptr);
    EXPECT_EQ(alerts.count("Bad Profile Type"), 1);
    EXPECT_EQ(h.list.count(), 0u);
}

// A blueprint that would put a layer past slot 512 stops the whole server;
// one ending on slot 512 fits.
TEST_F(BlueprintAdd, ABlueprintPassingSlot512AddsNothing) {
    h.profiles.setObject(Profile(9187, 200), "Wide Layer");
    for (int address : {314, 313}) {
        Host host;
        host.profiles = h.profiles;
        host.edited = h.profiles;
        host.blueprints = [address](int, int, int, const PlDictionary&, int) {
            PlArray entries = PlArray::mutableArray();
            entries.addObject(PlDictionary::mutableDictionaryWith({{"Type", PlString("Wide Layer")},
                                                                   {"suffix", PlString("Layer 1")},
                                                                   {"Sibling", PlNumber::of(1)},
                                                                   {"UniverseOffsetV4", PlNumber::of(1)},
                                                                   {"DmxAddressOneBased", PlNumber::of(address)}}));
            return PlDictionary::mutableDictionaryWith({{kPxPatchKeyBlueprints, entries}});
        };
        alerts.shown.clear();
        host.ops.addFixtureCollection(PlString("S"), PlString(kCollection), h.profiles.dictionaryForKey(kCollection),
                                      Location("10.0.0.5", 3, 1), PlString("1"), 0, host.profiles, 16, nullptr, nullptr);
        if (address == 314) {
            ASSERT_EQ(alerts.count("Conflict"), 1);
            EXPECT_EQ(alerts.find("Conflict")->informativeText,
                      "ERROR patching Pexa.  DMX address 314+200=514 is greater than 512, beyond end of Universe 4");
            EXPECT_EQ(host.list.count(), 0u) << "not even the server";
        } else {
            EXPECT_TRUE(alerts.shown.empty());
            EXPECT_TRUE(host.list.containsKey("S Layer 1"));
        }
    }
}

TEST_F(BlueprintAdd, AClashStopsTheServerBeforeAnythingIsStored) {
    h.list.setObject(PlDictionary::mutableDictionaryWith({{"FixtureLibraryWithVProfilesRef", PlString("Pexa Layer V4")},
                                                          {"Name", PlString("Other")},
                                                          {"Location", Location("10.0.0.5", 4, 100)}}),
                     "Other");
    AddServer("S", 16, 1, 2);
    EXPECT_EQ(alerts.count("Conflict Resolution Help"), 1);
    EXPECT_EQ(h.list.count(), 1u);
}

TEST_F(BlueprintAdd, AnIncompatibleTypeTakesTheServersLayerLimit) {
    h.onCreate = [](Fixture& f) { f.serverObject = true; };
    AddServer("S", 16, 2, 8);
    ASSERT_EQ(h.fixture("S")->numChildren(), 11);
    h.layerLimit = 4;
    alerts.answers["Switching to different DMX Profile"] = "OK to proceed";
    PlDictionary r = PlDictionary::mutableDictionaryWith({{"FixtureName", PlString("S")},
                                                          {"Location", Location("10.0.0.5", 3, 1)},
                                                          {"PexaProfileType", PlNumber::of(18)},
                                                          {"NewLayerCount", PlNumber::of(8)},
                                                          {"NewOutputCount", PlNumber::of(2)},
                                                          {"NewChildCount", PlNumber::of(11)}});
    EXPECT_NE(h.ops.reconfigureFixture(r), nullptr);
    EXPECT_EQ(alerts.count("Switching to different DMX Profile"), 1);
    for (int n = 5; n <= 8; ++n) EXPECT_FALSE(h.list.containsKey("S Layer " + std::to_string(n))) << n;
    Fixture* server = h.fixture("S");
    EXPECT_EQ(server->numChildren(), 7);
    EXPECT_EQ(server->numLayerChildren(), 4);
    EXPECT_EQ(h.list.dictionaryForKey("S Layer 4").stringForKey("FixtureLibraryWithVProfilesRef").str(),
              "Pexa Layer V4 Bexi");
    EXPECT_EQ(h.fixture("S Layer 4")->convertedTo.size(), 1u);
    // The children sit where the new type's blueprint puts them.
    EXPECT_EQ(At("S Output 2"), (Place{0, 46}));
    EXPECT_EQ(At("S Layer 1"), (Place{0, 86}));
    EXPECT_EQ(At("S Layer 4"), (Place{0, 242}));
    EXPECT_TRUE(gRelaunchRequiredForPatchChg);
}

} // namespace
