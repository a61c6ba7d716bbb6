// The patch operations on a show of fixtures made from their entries: the
// conflict codes, adding fixtures and server collections, reconfiguring,
// deleting and reloading.

#include "app/PatchTestSupport.h"

#include "foundation/CapturedLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace patchtest;

namespace {

// The profile key of the server collection. AddServer uses it twice, as the reference handed on
// and as the key for fetching the dictionary, so AddTemplateProfiles must have run on the same
// Host first.
constexpr const char* kCollection = ".Pexa with Layers";

// A server collection of the older kind: the server, one master (20
// channels) and a layer template (200 channels).
void AddTemplateProfiles(Host& h) {
    PlDictionary collection = Profile(kPexaServerFixId, 1, "Pexa Server");
    collection.setObject(PlDictionary::mutableDictionaryWith({{"Type", PlString("Pexa Master")}, {"Sibling", PlNumber::of(0)}}),
                         "Pexa Master");
    // The template holds one layer entry however many layers a test wants. The layer count given
    // to AddServer decides how often it is repeated: 3 yields "Layer 1" to "Layer 3", with Sibling
    // counting up to 3.
    collection.setObject(PlDictionary::mutableDictionaryWith({{"Type", PlString("Pexa Layer")}, {"Sibling", PlNumber::of(1)}}),
                         "Layer 1");
    h.profiles.setObject(collection, kCollection);
    h.profiles.setObject(Profile(9186, 20), "Pexa Master");
    h.profiles.setObject(Profile(9187, 200), "Pexa Layer");
    // Same ids and channel counts as the plain pair above, so the layout comes out alike and the
    // profile reference alone tells which pair was chosen.
    h.profiles.setObject(Profile(9186, 20), "Pexa Master V38 Halvor");
    h.profiles.setObject(Profile(9187, 200), "Pexa Layer V38 Halvor");
    h.profiles.setObject(Profile(1, 40), "Dimmer40");
    h.profiles.setObject(Profile(1, 20), "Dimmer20");
    h.profiles.setObject(Profile(43, 0), "Serial");
    PlDictionary showController = Profile(42, 8, "Show Controller");
    // Show up again as h.grandMaster once the show controller has been added.
    showController.setObject(PlNumber::of(5), "GrandMasterIdent");
    h.profiles.setObject(showController, "Show Controller");
}

// Adds a server through addFixtureCollection directly, without the dialog path. The layer count
// travels as decimal text, and a negative one becomes a nil string, which is a different input
// from "0". A null primary likewise becomes a nil string, meaning the server is no backup.
void AddServer(Host& h, const char* name, PlDictionary location, int layers, int type = 8,
               const char* primary = nullptr) {
    h.ops.addFixtureCollection(PlString(name), PlString(kCollection), h.profiles.dictionaryForKey(kCollection),
                               location, layers < 0 ? PlString() : PlString::stringWithFormat("%d", layers), 0,
                               h.profiles, type, primary ? PlString(primary) : PlString(), nullptr);
}

// Builds a show entry by hand. Putting it straight into h.list gives the conflict check something
// to find without creating a fixture object, and also gets round the checks that addFixture makes.
// Without a name the "Name" key is left out altogether.
PlDictionary Entry(const char* profile, PlDictionary location, const char* name = nullptr) {
    PlDictionary entry = PlDictionary::mutableDictionaryWith(
        {{"FixtureLibraryWithVProfilesRef", PlString(profile)}, {"Location", location}});
    if (name) entry.setObject(PlString(name), "Name");
    return entry;
}

// A slot position that compares and prints as one value, so a failed expectation shows "3/1" in
// place of two separate numbers.
struct Addr {
    int universe;
    int address;
    bool operator==(const Addr&) const = default;
};
// Found by GoogleTest through argument-dependent lookup when it prints a failed comparison, so it
// has to stay in the namespace of Addr.
std::ostream& operator<<(std::ostream& out, const Addr& a) {
    return out << a.universe << "/" << a.address;
}
// Reads the position from the entry in the show, not from the fixture object. The universe is the
// sum of base and offset, so a child counts as being in universe 3 whether that is stored as 3+0
// or 2+1.
Addr At(Host& h, const std::string& name) {
    const PlDictionary l = h.location(name);
    return {l.intForKey("Universe") + l.intForKey("UniverseOffsetV4"), l.intForKey("DmxAddressOneBased")};
}

// ---- Conflict checks --------------------------------------------------------

TEST(PxPatchConflictTest, CodesAndMessagesOfEveryKindOfClash) {
    struct Case {
        const char* what;
        PlDictionary other; // nil: the show holds nothing else
        PlDictionary entry;
        int channels;
        // The name the fixture had before the edit. The entry of that name is left out of the
        // comparison; null means a new fixture.
        const char* oldName;
        // A set of bits, so several faults add up: universe 0 (0x002) together with address 0
        // (0x004) gives 0x006.
        int code;
        const char* message; // a part of it; null: no message
    };
    PlDictionary serial1 = Location("10.0.0.9", 0, 0, "SerialOverEthernet");
    serial1.setObject(PlNumber::of(4000), "IP_port");
    // Dictionaries are handles to shared content, so a plain assignment would let the port change
    // for serial3 reach serial1 as well. The deep copies keep the three apart.
    PlDictionary serial2 = serial1.deepMutableCopy().asDictionary();
    PlDictionary serial3 = serial1.deepMutableCopy().asDictionary();
    serial3.setObject(PlNumber::of(4001), "IP_port");
    // Overlaps are counted in whole slots: A on 1-40 and B on 30-49 share 30-40, which is length
    // 11, while B starting at 41 shares none. A fixture without a known profile counts as filling
    // slots 1-512, so A on 400-439 overlaps it with all 40 of its channels. Art-Net to two remote
    // addresses does not clash, but sACN does, as there the universe number alone decides. Rows
    // with code 0 and a message are warnings that do not block.
    const std::vector<Case> cases = {
        {"Art-Net universe 0 is fine", nullptr, Entry("Dimmer40", Location("10.0.0.5", 0, 1), "A"), 40, nullptr, 0, nullptr},
        {"sACN universe 0", nullptr, Entry("Dimmer40", Location("10.0.0.5", 0, 1, "sACN"), "A"), 40, nullptr, 0x002,
         "Out of range value for A.\nsACN universe of 0 is invalid\n(valid range 1 to 63999)"},
        {"sACN universe 0 and a bad address", nullptr, Entry("Dimmer40", Location("10.0.0.5", 0, 0, "sACN"), "A"), 40,
         nullptr, 0x006, "sACN universe of 0 is invalid"},
        {"sACN universe too high", nullptr, Entry("Dimmer40", Location("10.0.0.5", 64000, 1, "sACN"), "A"), 40,
         nullptr, 0x002, " sACN Universe 64000 (valid range 1 to 63999)\n Channel 1 (valid range 1-512)"},
        {"Art-Net universe 256 is fine", nullptr, Entry("Dimmer40", Location("10.0.0.5", 256, 1), "A"), 40,
         nullptr, 0, nullptr},
        {"the highest Port-Address is fine", nullptr, Entry("Dimmer40", Location("10.0.0.5", 32767, 1), "A"), 40,
         nullptr, 0, nullptr},
        {"Art-Net universe too high", nullptr, Entry("Dimmer40", Location("10.0.0.5", 32768, 1), "A"), 40, nullptr,
         0x002, "Out of range value for A.\n IP 10.0.0.5\n Artnet Universe 32768 (valid range 0 to 32767)"},
        {"Art-Net universe below 0", nullptr, Entry("Dimmer40", Location("10.0.0.5", -1, 1), "A"), 40, nullptr,
         0x002, "Artnet Universe -1 (valid range 0 to 32767)"},
        {"address 512 with one channel", nullptr, Entry("Dimmer40", Location("10.0.0.5", 1, 512), "A"), 1, nullptr, 0,
         nullptr},
        {"address 513", nullptr, Entry("Dimmer40", Location("10.0.0.5", 1, 513), "A"), 1, nullptr, 0x004,
         "Channel 513 (valid range 1-512)"},
        {"address that is no address", nullptr, Entry("Dimmer40", Location("10.0.0.256", 1, 1), "A"), 1, nullptr,
         0x001, "IP 10.0.0.256"},
        {"serial device with a bad address", nullptr, Entry("Serial", Location("nowhere", 0, 0, "Serial"), "A"), 1,
         nullptr, 0x001, "Artnet Universe"},
        {"self-assigned Art-Net address", nullptr, Entry("Dimmer40", Location("169.254.1.2", 1, 1), "A"), 1, nullptr,
         0x200, "169.254.1.2 is a self-assigned IP address"},
        {"other 169 addresses are not self-assigned", nullptr, Entry("Dimmer40", Location("169.1.2.3", 1, 1), "A"), 1,
         nullptr, 0, nullptr},
        {"nor is 169.253", nullptr, Entry("Dimmer40", Location("169.253.1.2", 1, 1, "sACN"), "A"), 1, nullptr, 0,
         nullptr},
        {"self-assigned serial address passes", nullptr,
         Entry("Serial", Location("169.254.1.2", 0, 0, "SerialOverEthernet"), "A"), 1, nullptr, 0, nullptr},
        {"same remote address, overlapping", Entry("Dimmer20", Location("10.0.0.5", 1, 30), "B"),
         Entry("Dimmer40", Location("10.0.0.5", 1, 1), "A"), 40, nullptr, 0x0C8,
         "Conflict between 'A' and 'B'.  \nERROR: IP address 10.0.0.5 and 10.0.0.5 are the same!  (Overlap at "
         "Artnet Universe 1, channel 30, length 11)."},
        {"same address, next slots", Entry("Dimmer20", Location("10.0.0.5", 1, 41), "B"),
         Entry("Dimmer40", Location("10.0.0.5", 1, 1), "A"), 40, nullptr, 0, nullptr},
        {"same address, other universe", Entry("Dimmer20", Location("10.0.0.5", 2, 1), "B"),
         Entry("Dimmer40", Location("10.0.0.5", 1, 1), "A"), 40, nullptr, 0, nullptr},
        {"different remote addresses", Entry("Dimmer20", Location("10.0.0.6", 1, 30), "B"),
         Entry("Dimmer40", Location("10.0.0.5", 1, 1), "A"), 40, nullptr, 0, nullptr},
        {"sACN on different remote addresses", Entry("Dimmer20", Location("10.0.0.6", 7, 30, "sACN"), "B"),
         Entry("Dimmer40", Location("10.0.0.5", 7, 1, "sACN"), "A"), 40, nullptr, 0x408,
         "ERROR: Pexas use same sACN Universe 7.\n(Overlap at sACN Universe 7, channel 30, length 11)."},
        {"both on this computer", Entry("Dimmer20", Location("192.168.9.9", 1, 30), "B"),
         Entry("Dimmer40", Location("127.0.0.1", 1, 1), "A"), 40, nullptr, 0x0B8,
         "ERROR: Local IP addresses 127.0.0.1 and 192.168.9.9 are on the same Pexa."},
        {"the other has no profile: it takes the whole universe", Entry("Missing", Location("10.0.0.5", 1, 1), "B"),
         Entry("Dimmer40", Location("10.0.0.5", 1, 400), "A"), 40, nullptr, 0x0C8, "channel 400, length 40"},
        {"broadcast address only warns", Entry("Dimmer20", Location("10.0.0.5", 1, 1), "B"),
         Entry("Dimmer40", Location("10.0.0.255", 1, 1), "A"), 40, nullptr, 0,
         "Broadcast IP addresses 10.0.0.255 and/or 10.0.0.5 are not fully supported!"},
        {"serial devices on one address and port", Entry("Serial", serial2, "B"), Entry("Serial", serial1, "A"), 1,
         nullptr, 0, "Conflict between 'A' and 'B'. Duplicate IP address 10.0.0.9 / port 4000"},
        {"serial devices on another port", Entry("Serial", serial3, "B"), Entry("Serial", serial1, "A"), 1, nullptr,
         0, nullptr},
        {"the fixture being moved is not its own clash", Entry("Dimmer20", Location("10.0.0.5", 1, 1), "B"),
         Entry("Dimmer40", Location("10.0.0.5", 1, 1), "B"), 40, "B", 0, nullptr},
    };
    // Each case gets its own Host, so an entry put in by one row cannot clash with the next.
    for (const Case& c : cases) {
        Host h;
        AddTemplateProfiles(h);
        h.localAddresses = {0xC0A80909};
        if (!c.other.isNil()) h.list.setObject(c.other, c.other.stringForKey("Name"));
        // The entry is passed in without being in the list, and the name under test is "A"
        // whatever the entry says. In the last row the old name "B" is what keeps the listed B
        // from being reported.
        const PxConflict result = h.ops.wouldCauseConflict(c.entry, PlString("A"),
                                                           c.oldName ? PlString(c.oldName) : PlString(), c.channels);
        EXPECT_EQ(result.code, c.code) << c.what;
        // A null message demands a nil result, so an unexpected warning fails the row even when
        // its code is 0. Otherwise a matching part of the text is enough.
        if (!c.message) {
            EXPECT_TRUE(result.message.isNil()) << c.what << ": " << result.message.str();
        } else {
            EXPECT_NE(result.message.str().find(c.message), std::string::npos) << c.what << ": " << result.message.str();
        }
    }
}

// With two layers the children fill slots 1-420 of universe 1, and the server is checked with 512
// channels at the same place. It overlaps all three children, so code 0 can only come from leaving
// its own family out.
TEST(PxPatchConflictTest, AServerIsNotComparedWithItsOwnMastersAndLayers) {
    Host h;
    AddTemplateProfiles(h);
    AddServer(h, "S", Location("10.0.0.5", 1, 1), 2);
    // Without the children in the list the check below would find nothing to compare and pass for
    // the wrong reason.
    ASSERT_TRUE(h.list.containsKey("S Layer 2"));
    PlDictionary moved = Entry(kCollection, Location("10.0.0.5", 1, 1), "S");
    EXPECT_EQ(h.ops.wouldCauseConflict(moved, PlString("S"), PlString("S"), 512).code, 0);
    // Another fixture on the same slots is.
    EXPECT_EQ(h.ops.wouldCauseConflict(Entry("Dimmer40", Location("10.0.0.5", 1, 30), "D"), PlString("D"), nullptr, 40)
                  .code,
              0x0C8);
}

// The return value means "go on": 1 for code 0, without showing an alert, and 0 once a conflict
// was shown and cancelled.
TEST(PxPatchConflictTest, ReportsShowTheMessageAsItIs) {
    ScriptedAlerts alerts;
    alerts.answers["ERROR adding fixture"] = "Cancel";
    Host h;
    EXPECT_EQ(h.ops.reportConflicts("ERROR adding fixture", 0, nullptr), 1);
    EXPECT_TRUE(alerts.shown.empty());
    // The message holds format specifiers on purpose. Device names entered by a user can end up in
    // such texts, so it has to reach the alert as plain text and must not be used as a format
    // string.
    EXPECT_EQ(h.ops.reportConflicts("ERROR adding fixture", 8, PlString("100% %@ %d")), 0);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].informativeText, "100% %@ %d");
    EXPECT_EQ(alerts.shown[0].buttons, std::vector<std::string>{"Cancel"});
}

// ---- Adding -----------------------------------------------------------------

TEST(PxPatchAddTest, TemplateLayoutPlacesChildrenOneAfterTheOther) {
    Host h;
    AddTemplateProfiles(h);
    AddServer(h, "S", Location("10.0.0.5", 2, 1), 3);
    // Creation order is server, master, then layers counting up. The tree order checked below is
    // another one.
    EXPECT_EQ(h.created, (std::vector<std::string>{"S", "S Pexa Master", "S Layer 1", "S Layer 2", "S Layer 3"}));
    // The master starts on the server's own slot and each child follows the one before: 1-20,
    // 21-220, 221-420. Layer 3 would need 421-620, and as a fixture is not split over two
    // universes it starts at slot 1 of universe 3.
    EXPECT_EQ(At(h, "S Pexa Master"), (Addr{2, 1}));
    EXPECT_EQ(At(h, "S Layer 1"), (Addr{2, 21}));
    EXPECT_EQ(At(h, "S Layer 2"), (Addr{2, 221}));
    EXPECT_EQ(At(h, "S Layer 3"), (Addr{3, 1}));
    EXPECT_EQ(h.list.dictionaryForKey("S Layer 3").intForKey("Sibling"), 3);
    EXPECT_EQ(h.list.dictionaryForKey("S Layer 3").stringForKey("Parent").str(), "S");
    // The type given to the collection is stored in the server's entry, where later reconfiguring
    // compares it with the requested one.
    EXPECT_EQ(h.list.dictionaryForKey("S").intForKey("PexaProfileType"), 8);
    // The tree: the server, then its children.
    EXPECT_EQ(h.order(), (std::vector<std::string>{"S", "S Layer 3", "S Layer 2", "S Layer 1", "S Pexa Master"}));
    // The master is a child but not a layer, so it is not counted here.
    EXPECT_EQ(h.fixture("S")->numLayerChildren(), 3);
}

TEST(PxPatchAddTest, TemplateLayoutUsesSlot512AndMovesOnPastIt) {
    struct Case {
        int masterAt;
        Addr layer;
        // The expected passthrough universe. It has to climb in step with the fixture's universe:
        // when the layer goes from 2 to 3, 9 becomes 10.
        int passthrough;
    } const cases[] = {
        // The master ends at 312: the 200-slot layer ends on slot 512.
        {293, {2, 313}, 9},
        // One further on, the layer would end on 513: it opens the next universe.
        {294, {3, 1}, 10},
    };
    // The two start slots are neighbours on either side of the limit, so a bound that is off by
    // one fails one of the rows.
    for (const Case& c : cases) {
        Host h;
        AddTemplateProfiles(h);
        PlDictionary location = Location("10.0.0.5", 2, c.masterAt);
        // The passthrough settings are given for the server alone; the layer's value read below
        // was derived from them during the layout.
        location.setObject(PlNumber::of(1), "enablePassthroughArtnet");
        location.setObject(PlNumber::of(9), "passthroughArtnetUniv");
        AddServer(h, "S", location, 1);
        EXPECT_EQ(At(h, "S Pexa Master"), (Addr{2, c.masterAt}));
        EXPECT_EQ(At(h, "S Layer 1"), c.layer) << c.masterAt;
        EXPECT_EQ(h.location("S Layer 1").intForKey("passthroughArtnetUniv"), c.passthrough) << c.masterAt;
    }
}

// A count of zero stops the whole collection, not just its layers: neither the server nor its
// master is left in the list, and no fixture object is made.
TEST(PxPatchAddTest, NoLayerCountAddsNothing) {
    Host h;
    AddTemplateProfiles(h);
    AddServer(h, "S", Location("10.0.0.5", 2, 1), 0);
    EXPECT_EQ(h.list.count(), 0u);
    EXPECT_TRUE(h.created.empty());
}

// Type 12 changes which profiles the children refer to, while their names stay the same. Code that
// looks for a child by name therefore works for the older types too.
TEST(PxPatchAddTest, OlderServerTypesTakeTheirOwnProfiles) {
    Host h;
    AddTemplateProfiles(h);
    AddServer(h, "S", Location("10.0.0.5", 2, 1), 1, 12);
    EXPECT_EQ(h.list.dictionaryForKey("S Pexa Master").stringForKey("FixtureLibraryWithVProfilesRef").str(),
              "Pexa Master V38 Halvor");
    EXPECT_EQ(h.list.dictionaryForKey("S Layer 1").stringForKey("FixtureLibraryWithVProfilesRef").str(),
              "Pexa Layer V38 Halvor");
}

// The layout checks one child at a time and does not roll back. "Other" sits on slots 300-319, so
// the master (1-20) and layer 1 (21-220) go in, and layer 2 (221-420) is the first to clash. A
// caller must be ready for a server with fewer layers than it asked for.
TEST(PxPatchAddTest, AClashStopsTheTemplateLayoutButKeepsWhatCameBefore) {
    ScriptedAlerts alerts;
    Host h;
    AddTemplateProfiles(h);
    h.list.setObject(Entry("Dimmer20", Location("10.0.0.5", 2, 300), "Other"), "Other");
    AddServer(h, "S", Location("10.0.0.5", 2, 1), 3);
    EXPECT_TRUE(h.list.containsKey("S Layer 1"));
    EXPECT_FALSE(h.list.containsKey("S Layer 2"));
    // One alert although layer 3 was still to come: the loop ends at the first clash and does not
    // report each remaining child.
    EXPECT_EQ(alerts.count("ERROR adding fixture"), 1);
    EXPECT_EQ(alerts.count("Conflict Resolution Help"), 1);
}

TEST(PxPatchAddTest, OneFixtureIsCheckedAndAddedOnce) {
    ScriptedAlerts alerts;
    Host h;
    AddTemplateProfiles(h);
    // This one call has to fill the list, the tree and the set of created fixtures; the checks
    // that follow look at the first two.
    h.ops.addFixture(PlString("D"), PlString("Dimmer40"), Location("10.0.0.5", 1, 1));
    ASSERT_TRUE(h.list.containsKey("D"));
    EXPECT_EQ(h.list.dictionaryForKey("D").stringForKey("fixtureNamePrefix").str(), "D");
    EXPECT_EQ(h.order(), std::vector<std::string>{"D"});

    // Again under the same name: refused, with the offer to restore.
    alerts.answers["ERROR adding existing Fixture"] = "Restore an autosaved showfile";
    h.ops.addFixture(PlString("D"), PlString("Dimmer40"), Location("10.0.0.6", 1, 1));
    EXPECT_EQ(h.restores, 1);
    EXPECT_EQ(h.created.size(), 1u);
    EXPECT_EQ(h.location("D").stringForKey("IP_addr").str(), "10.0.0.5");

    // On top of it under another name: the clash is shown and nothing added.
    h.ops.addFixture(PlString("E"), PlString("Dimmer40"), Location("10.0.0.5", 1, 10));
    EXPECT_FALSE(h.list.containsKey("E"));
    EXPECT_EQ(alerts.count("ERROR adding fixture"), 1);

    // An unknown profile is only logged.
    const auto lines = CapturedLogLines([&] { h.ops.addFixture(PlString("F"), PlString("Nope"), Location("10.0.0.7", 1, 1)); });
    EXPECT_EQ(CountContaining(lines, "Error - fixture 'Nope' not found"), 1);
    EXPECT_FALSE(h.list.containsKey("F"));
}

// The sum is held at the limits of int. Plain addition of 2147483647 and 1 would be signed
// overflow, which is undefined in C++, and the values come from a show entry that can hold any
// number.
TEST(PxPatchAddTest, ThePatchLogsSumOfAUniverseAndItsOffsetStopsAtAnIntsEdge) {
    Host h;
    // The values are 64 bits wide as they go into the entry. The lowest int is spelled -2147483647
    // - 1 because 2147483648 on its own does not fit an int.
    const struct Case {
        std::int64_t universe;
        std::int64_t offset;
        const char* said;
    } cases[] = {
        {3, 1, "univ base+offset 3+1 = 4, addr 1"},
        {2147483647, 1, "univ base+offset 2147483647+1 = 2147483647, addr 1"},
        {-2147483647 - 1, -1, "univ base+offset -2147483648+-1 = -2147483648, addr 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        PlDictionary location = Location("10.0.0.5", 1, 1);
        location.setObject(PlNumber::numberWithInteger(c.universe), "Universe");
        location.setObject(PlNumber::numberWithInteger(c.offset), "UniverseOffsetV4");
        // For this log line a location is enough; the entry refers to no profile and is not in the
        // show's list.
        const PlDictionary entry = PlDictionary::mutableDictionaryWith({{"Location", location}});
        const auto lines = CapturedLogLines([&] { h.ops.logPatch(entry, PlString("S")); });
        EXPECT_EQ(CountContaining(lines, c.said), 1);
    }
}

// The limit is kept at the point where the fixture object is made. The second entry is put into
// the list by hand to get past addFixture, and addFixtureWithName must still answer null and
// create nothing.
TEST(PxPatchAddTest, OnlyOneShowController) {
    Host h;
    AddTemplateProfiles(h);
    // A show controller has no IP address, universe or slot, so its location consists of the
    // protocol alone.
    PlDictionary control = PlDictionary::mutableDictionaryWith({{"Protocol", PlString("ShowControl")}});
    h.ops.addFixture(PlString("Show Control"), PlString("Show Controller"), control);
    ASSERT_NE(h.ops.showController(), nullptr);
    EXPECT_EQ(h.grandMaster, 5);
    h.list.setObject(Entry("Show Controller", control, "Show Control 2"), "Show Control 2");
    EXPECT_EQ(h.ops.addFixtureWithName(PlString("Show Control 2"), h.profiles), nullptr);
    EXPECT_EQ(h.created.size(), 1u);
}

// Unlike addFixture, which just logs an unknown profile, addFixtureWithName works from an entry
// that is already in the show. A missing profile there means the show itself is broken, so the
// user is told.
TEST(PxPatchAddTest, AnEntryWithoutItsProfileEndsInTheShowAlert) {
    Host h;
    h.list.setObject(Entry("Nope", Location("10.0.0.5", 1, 1), "X"), "X");
    EXPECT_EQ(h.ops.addFixtureWithName(PlString("X"), h.profiles), nullptr);
    ASSERT_EQ(h.showAlerts.size(), 1u);
    EXPECT_EQ(h.showAlerts[0], "|Could not load show due to invalid profile reference.|0");
}

// The dialog path does more than addFixture: it also selects the new fixture, opens its panel and
// gets the play thread going again. The first scene depends on the show having been empty, so the
// second fixture must leave the count at 1.
TEST(PxPatchAddTest, TheFirstFixtureOfAnEmptySceneShowMakesAScene) {
    Host h;
    AddTemplateProfiles(h);
    h.sceneMode = true;
    h.ops.addFixtureFromDialog(PlString("D"), Location("10.0.0.5", 1, 1), nullptr, 0, h.profiles, 0,
                               PlString("Dimmer40"), nullptr);
    EXPECT_EQ(h.firstScenes, 1);
    EXPECT_EQ(h.selected, "D");
    EXPECT_EQ(h.panelShown, "D") << "the added fixture's panel opens";
    EXPECT_TRUE(h.playing) << "the play thread runs again";
    h.ops.addFixtureFromDialog(PlString("E"), Location("10.0.0.6", 1, 1), nullptr, 0, h.profiles, 0,
                               PlString("Dimmer40"), nullptr);
    EXPECT_EQ(h.firstScenes, 1);
}

TEST(PxPatchAddTest, DualIndependentServersComeInOrderedPairs) {
    Host h;
    AddTemplateProfiles(h);
    // The hook runs while fixtures are being created, so it has to be in place before the first
    // dialog call.
    h.onCreate = [](Fixture& f) {
        if (f.fixtureName() == "Main") f.serverUniverse = 4;
    };
    // The backup of Main, added first so that the order has work to do.
    h.ops.addFixtureFromDialog(PlString("Spare"), Location("10.0.0.8", 4, 1), PlString("1"), 0, h.profiles, 7,
                               PlString(kCollection), PlString("Main"));
    // Type 7 makes the dialog path add a partner as well, named with an "R" at the end and placed
    // one universe higher: Main in 4 gives MainR in 5, and the partner's layer goes along.
    h.ops.addFixtureFromDialog(PlString("Main"), Location("10.0.0.5", 4, 1), PlString("1"), 0, h.profiles, 7,
                               PlString(kCollection), nullptr);
    ASSERT_TRUE(h.list.containsKey("MainR"));
    EXPECT_EQ(h.location("MainR").intForKey("Universe"), 5);
    EXPECT_EQ(h.location("MainR Layer 1").intForKey("Universe"), 5);
    EXPECT_EQ(h.list.dictionaryForKey("MainR").intForKey("PexaProfileType"), 7);
    // The backup got its own partner, whose primary is Main's partner.
    ASSERT_TRUE(h.list.containsKey("SpareR"));
    EXPECT_EQ(h.list.dictionaryForKey("SpareR").stringForKey("primaryServerName").str(), "");

    const std::vector<std::string> order = h.order();
    // Gives a name's place in the tree. A name that is missing gives the length of the list, not
    // an error.
    auto at = [&](const char* n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
    // Main, its layer and its master take three places, so the partner stands at offset 3. Spare
    // and its children must not come between them, although they were added earlier.
    EXPECT_EQ(at("MainR"), at("Main") + 3) << "the partner follows Main and its two children";
    EXPECT_EQ(h.fixture("Main")->backupServerNames(), std::vector<std::string>{"Spare"});
}

// Suppression is remembered by title, not by text: the later calls carry other messages and are
// still kept from showing. The operator loses nothing, as the text moves to the status line.
TEST(PxPatchAddTest, SuppressedAlertsGoToTheStatusLine) {
    ScriptedAlerts alerts;
    Host h;
    alerts.suppress = true;
    h.ops.alertWithSuppression("Odd universe", "Note: check it");
    // Reset so that the second call is quiet because of what was remembered and not because of the
    // scripted answer.
    alerts.suppress = false;
    h.ops.alertWithSuppression("Odd universe", "Note: check it again");
    EXPECT_EQ(alerts.count("Odd universe"), 1);
    EXPECT_EQ(alerts.shown[0].style, platform::AlertStyle::Informational);
    EXPECT_TRUE(alerts.shown[0].showsSuppressionButton);
    EXPECT_EQ(h.statusTexts, std::vector<std::string>{"Note: check it again"});
    // A new show (another controller) keeps the table for the whole run.
    Host other;
    // The memory outlives a Host, so another test that expects this alert to appear should use a
    // title of its own.
    other.ops.alertWithSuppression("Odd universe", "still quiet");
    EXPECT_EQ(alerts.count("Odd universe"), 1);
}

// The rule works in both directions: "Stag" begins "Stage", and "Stage Left" begins with it.
// Children carry their server's name in front, as in "Stage Layer 1", so a name that begins
// another could be taken for part of that family.
TEST(PxPatchAddTest, NamesMustNotStartOneAnother) {
    Host h;
    AddTemplateProfiles(h);
    AddServer(h, "Stage", Location("10.0.0.5", 1, 1), 1);
    for (const auto& [candidate, unique] : std::vector<std::pair<const char*, bool>>{
             {"Stage", false}, {"Stag", false}, {"Stage Left", false}, {"Front", true}}) {
        EXPECT_EQ(h.ops.isFixtureNameUnique(candidate), unique) << candidate;
    }
}

// While drawing is not allowed the call does nothing at all, and it leaves nothing behind: after
// the second call each counter stands at 1, not 2. Server and layer are both notified.
TEST(PxPatchAddTest, AChangedServerListRedrawsOnlyWhenDrawingIsSafe) {
    Host h;
    AddTemplateProfiles(h);
    AddServer(h, "S", Location("10.0.0.5", 1, 1), 1);
    h.safeToDraw = false;
    h.ops.pexaServersChanged(0x40);
    EXPECT_EQ(h.viewRefreshes, 0);
    EXPECT_EQ(h.fixture("S Layer 1")->statusChanges, 0);
    h.safeToDraw = true;
    h.ops.pexaServersChanged(0x40);
    EXPECT_EQ(h.viewRefreshes, 1);
    EXPECT_EQ(h.fixture("S Layer 1")->statusChanges, 1);
    EXPECT_EQ(h.fixture("S")->statusChanges, 1);
}

// ---- Reconfiguring ------------------------------------------------------------

struct ReconfigureFixture : testing::Test {
    ReconfigureFixture() {
        AddTemplateProfiles(h);
        AddServer(h, "S", Location("10.0.0.5", 1, 1), 3);
    }
    // As the configuration dialog builds it: the counts always come along.
    PlDictionary Request(PlDictionary location, int type = 0, int layers = 3) {
        // The child count includes the master, so 3 layers give 4 children. A count that differs
        // from the present one is a request to add or delete layers, so tests that change the
        // number must pass it here.
        PlDictionary r = PlDictionary::mutableDictionaryWith({{"FixtureName", PlString("S")},
                                                              {"Location", location},
                                                              {"NewLayerCount", PlNumber::of(layers)},
                                                              {"NewOutputCount", PlNumber::of(0)},
                                                              {"NewChildCount", PlNumber::of(layers + 1)}});
        // Without this key the server keeps its type, and the question about switching profiles
        // does not come up.
        if (type) r.setObject(PlNumber::of(type), "PexaProfileType");
        return r;
    }
    // Declared before the Host, so it is built first and destroyed last and is there for the
    // Host's whole life.
    ScriptedAlerts alerts;
    Host h;
};

// The conflict check has to come before the first change. An unchanged entry and an empty list of
// moves together show that neither the show data nor the fixture object was touched.
TEST_F(ReconfigureFixture, AClashChangesNothing) {
    h.list.setObject(Entry("Dimmer20", Location("10.0.0.9", 3, 1), "D"), "D");
    EXPECT_EQ(h.ops.reconfigureFixture(Request(Location("10.0.0.9", 3, 1))), nullptr);
    EXPECT_EQ(alerts.count("ERROR adding/editing fixture"), 1);
    EXPECT_EQ(At(h, "S"), (Addr{1, 1}));
    EXPECT_TRUE(h.fixture("S")->moves.empty());
}

TEST_F(ReconfigureFixture, MovingAServerMovesItsChildrenByTheirOwnSizes) {
    // A plain move hands back the server's existing fixture.
    EXPECT_EQ(h.ops.reconfigureFixture(Request(Location("10.0.0.6", 4, 301))), h.fixture("S"));
    EXPECT_EQ(At(h, "S"), (Addr{4, 301}));
    // Server and master share one start slot, and the layers follow behind the master. Master
    // 301-320 leaves 321 for layer 1; layer 2 fits on 201-400 of universe 5, and layer 3 would
    // need 401-600, so it opens universe 6.
    EXPECT_EQ(At(h, "S Pexa Master"), (Addr{4, 301}));
    // 321 + 200 would end past slot 512.
    EXPECT_EQ(At(h, "S Layer 1"), (Addr{5, 1}));
    EXPECT_EQ(At(h, "S Layer 2"), (Addr{5, 201}));
    EXPECT_EQ(At(h, "S Layer 3"), (Addr{6, 1}));
    EXPECT_EQ(h.location("S Layer 3").stringForKey("IP_addr").str(), "10.0.0.6");
    EXPECT_EQ(h.fixture("S")->dialogs, 1) << "no relaunch needed: the dialog opens again";
}

TEST_F(ReconfigureFixture, AVersion4ServerCannotGoBack) {
    // The entry returned is the live one in the show, so this sets the type without going through
    // the switch that is being tested.
    h.list.dictionaryForKey("S").setObject(PlNumber::of(20), "PexaProfileType");
    EXPECT_EQ(h.ops.reconfigureFixture(Request(Location("10.0.0.6", 4, 1), 12)), nullptr);
    EXPECT_EQ(alerts.count("Sorry!"), 1);
    EXPECT_EQ(alerts.find("Sorry!")->informativeText, "Cannot revert a version 4 profile to a version 3 profile");
    EXPECT_EQ(At(h, "S"), (Addr{1, 1}));
}

// No answer is scripted for the question, and without a clear "OK to proceed" the switch from type
// 8 to 12 must not happen. The new address in the same request is dropped with it.
TEST_F(ReconfigureFixture, ASwitchTheOperatorCancelsChangesNothing) {
    EXPECT_EQ(h.ops.reconfigureFixture(Request(Location("10.0.0.6", 4, 1), 12)), nullptr);
    EXPECT_EQ(alerts.count("Switching to different DMX Profile"), 1);
    EXPECT_EQ(At(h, "S"), (Addr{1, 1}));
}

TEST_F(ReconfigureFixture, TooManyLayersForStereoscopicAreCutToSix) {
    // S already has three layers; adding the collection again under the same name brings it to
    // nine. With the master that makes the ten children checked next.
    AddServer(h, "S", Location("10.0.0.5", 1, 1), 9);
    ASSERT_EQ(h.fixture("S")->numChildren(), 10);
    // Two separate questions need a yes: one for the other profile and one for the loss of layers.
    // If either were left unanswered, the layers would not be expected to go.
    alerts.answers["Switching to different DMX Profile"] = "OK to proceed";
    alerts.answers["Will lose layers"] = "OK to proceed";
    // The request asks for nine layers and the limit for this type wins, so layers 7 to 9 are
    // deleted from the end and layer 6 is the last to stay.
    h.ops.reconfigureFixture(Request(Location("10.0.0.5", 1, 1), kPexaProfileStereoscopic, 9));
    EXPECT_EQ(alerts.count("Will lose layers"), 1);
    for (int n = 7; n <= 9; ++n) EXPECT_FALSE(h.list.containsKey("S Layer " + std::to_string(n))) << n;
    EXPECT_TRUE(h.list.containsKey("S Layer 6"));
    EXPECT_EQ(h.list.dictionaryForKey("S").intForKey("PexaProfileType"), kPexaProfileStereoscopic);
    EXPECT_TRUE(gRelaunchRequiredForPatchChg);
}

// The same request is used three times with a new name each time. This works because the first two
// are refused, so "S" is still the name to look up when the third arrives.
TEST_F(ReconfigureFixture, NamesWithPartWordsAreRefused) {
    PlDictionary r = Request(Location("10.0.0.5", 1, 1));
    r.setObject(PlString("Output Wall"), "NewFixtureName");
    h.ops.reconfigureFixture(r);
    EXPECT_EQ(alerts.count("Ignoring Name Change"), 1);
    EXPECT_TRUE(h.list.containsKey("S"));
    // The flag is a global, so this also relies on it being clear when the test begins.
    EXPECT_FALSE(gRelaunchRequiredForPatchChg);

    AddServer(h, "Wall", Location("10.0.0.7", 1, 1), 1);
    // Spaces around the name are ignored for the comparison, yet the message quotes the name as
    // typed, which is why the expected text has two spaces before "Wall" and one before the full
    // stop.
    r.setObject(PlString(" Wall "), "NewFixtureName");
    h.ops.reconfigureFixture(r);
    EXPECT_EQ(alerts.shown.back().informativeText, "Cannot change name to  Wall .\nIt conflicts with Wall");

    r.setObject(PlString("Front"), "NewFixtureName");
    h.ops.reconfigureFixture(r);
    // Renaming a server renames its children too, since their names begin with its own.
    EXPECT_TRUE(h.list.containsKey("Front Layer 3"));
    EXPECT_FALSE(h.list.containsKey("S"));
    EXPECT_TRUE(gRelaunchRequiredForPatchChg);
}

TEST_F(ReconfigureFixture, ADualPairIsAskedAboutOnce) {
    // Two layers keep S inside universe 1, where its partner does not reach.
    h.ops.deleteFixture("S Layer 3", true);
    AddServer(h, "SR", Location("10.0.0.5", 2, 1), 2, 7);
    // Both halves must already be of type 7, otherwise the request would count as a change of
    // profile and raise another question first.
    h.list.dictionaryForKey("S").setObject(PlNumber::of(7), "PexaProfileType");
    alerts.answers["'Dual Independent' mode"] = "Configure S & SR as pair (RECOMMENDED)";
    EXPECT_NE(h.ops.reconfigureFixture(Request(Location("10.0.0.5", 1, 1), 7, 2)), nullptr);
    // Accepting the pair configures SR as well, and that inner step must not ask the same question
    // again. SR stays one universe above S.
    EXPECT_EQ(alerts.count("'Dual Independent' mode"), 1);
    EXPECT_EQ(h.location("SR").intForKey("Universe"), 2);
}

TEST(PxPatchReconfigureTest, LeavingDualIndependentModeDeletesThePartnerOnlyWhenAsked) {
    struct Case {
        const char* answer;
        bool partnerStays;
        bool done;
    };
    // Cancel is the one answer that ends the whole operation: the result is null and S keeps type
    // 7. The other two both carry the switch through and differ in what happens to SR.
    const Case cases[] = {
        {"Delete other 'server' SR", false, true},
        {"Configure manually", true, true},
        {"Cancel", true, false},
    };
    // The first answer deletes fixtures, so each case needs a show and alerts of its own.
    for (const Case& c : cases) {
        ScriptedAlerts alerts;
        Host h;
        AddTemplateProfiles(h);
        // Two layers end at slot 420, which leaves universe 2 free for the partner.
        AddServer(h, "S", Location("10.0.0.5", 1, 1), 2, 7);
        AddServer(h, "SR", Location("10.0.0.5", 2, 1), 2, 7);
        // This question comes first and has to be accepted, or the one about the partner would not
        // be reached.
        alerts.answers["Switching to different DMX Profile"] = "OK to proceed";
        alerts.answers["Was 'Dual Independent' mode"] = c.answer;
        PlDictionary r = PlDictionary::mutableDictionaryWith({{"FixtureName", PlString("S")},
                                                              {"Location", Location("10.0.0.5", 1, 1)},
                                                              {"PexaProfileType", PlNumber::of(8)},
                                                              {"NewLayerCount", PlNumber::of(2)},
                                                              {"NewOutputCount", PlNumber::of(0)},
                                                              {"NewChildCount", PlNumber::of(3)}});
        PxPatchFixture* result = h.ops.reconfigureFixture(r);
        EXPECT_EQ(result != nullptr, c.done) << c.answer;
        EXPECT_EQ(alerts.count("Was 'Dual Independent' mode"), 1) << c.answer;
        EXPECT_EQ(h.list.containsKey("SR"), c.partnerStays) << c.answer;
        // Checked along with the server, since deleting the partner must not leave its children
        // behind in the list.
        EXPECT_EQ(h.list.containsKey("SR Layer 2"), c.partnerStays) << c.answer;
        EXPECT_EQ(h.list.dictionaryForKey("S").intForKey("PexaProfileType"), c.done ? 8 : 7) << c.answer;
    }
}

TEST_F(ReconfigureFixture, BackupServersTakeTheNewShapeAndKeepTheirPlace) {
    // The backup may use the same universe and slots as S because Art-Net to another remote
    // address is no clash.
    AddServer(h, "Spare", Location("10.0.0.8", 1, 1), 3, 8, "S");
    ASSERT_EQ(h.fixture("S")->backupServerNames(), std::vector<std::string>{"Spare"});
    EXPECT_NE(h.ops.reconfigureFixture(Request(Location("10.0.0.6", 2, 1), 0, 1)), nullptr);
    for (const char* server : {"S", "Spare"}) {
        EXPECT_TRUE(h.list.containsKey(std::string(server) + " Layer 1")) << server;
        EXPECT_FALSE(h.list.containsKey(std::string(server) + " Layer 2")) << server;
        EXPECT_FALSE(h.list.containsKey(std::string(server) + " Layer 3")) << server;
    }
    EXPECT_EQ(h.location("S Layer 1").stringForKey("IP_addr").str(), "10.0.0.6");
    EXPECT_EQ(h.location("Spare Layer 1").stringForKey("IP_addr").str(), "10.0.0.8");
    EXPECT_EQ(h.list.dictionaryForKey("Spare").stringForKey("primaryServerName").str(), "S");
}

// ---- Deleting and reloading ---------------------------------------------------------

TEST_F(ReconfigureFixture, DeletingAServerRemovesItsChildrenFirstAndOffersOneRelaunch) {
    // Set before the deletion because the path becomes part of the relaunch message.
    h.autosavePath = "/tmp/S autosave.pexashow";
    h.ops.deleteFixture("S", false);
    // Children go before the server so that none is left with a parent that no longer exists.
    EXPECT_EQ(h.released, (std::vector<std::string>{"S Pexa Master", "S Layer 1", "S Layer 2", "S Layer 3", "S"}));
    EXPECT_EQ(h.list.count(), 0u);
    EXPECT_TRUE(h.order().empty());
    // Five fixtures are deleted with one offer, so the deletions of the children must not each
    // make their own.
    ASSERT_EQ(h.relaunchOffers.size(), 1u);
    EXPECT_EQ(h.relaunchOffers[0], "Fixture(s) were deleted successfully.\nA copy of the show file was auto-saved:\n"
                                   "/tmp/S autosave.pexashow|Finish deleting fixture(s) (Relaunch)");
    EXPECT_TRUE(gRelaunchRequiredForPatchChg);
    EXPECT_TRUE(h.playing);
}

// With true as the second argument the caller takes over the ending: no relaunch is offered and
// the play thread stays stopped, so several deletions can follow one another. Whoever passes true
// has to see to both afterwards.
TEST_F(ReconfigureFixture, ADeferredDeletionLeavesThePlayThreadStopped) {
    h.ops.deleteFixture("S Layer 2", true);
    EXPECT_FALSE(h.list.containsKey("S Layer 2"));
    EXPECT_TRUE(h.relaunchOffers.empty());
    EXPECT_FALSE(h.playing);
    // A name that is not in the show deletes nothing, so even a deletion that is not deferred
    // makes no offer.
    h.ops.deleteFixture("nobody", false);
    EXPECT_TRUE(h.relaunchOffers.empty());
}

TEST_F(ReconfigureFixture, ReloadingCarriesTheEntryOverAndKeepsThePlace) {
    // This is the live entry, so the edits below prepare what the reload will read. They give it
    // an older address key, a key to be dropped and one to be carried over.
    PlDictionary layer = h.list.dictionaryForKey("S Layer 1");
    layer.dictionaryForKey("Location").setObject(PlNumber::of(21), "Address");
    layer.dictionaryForKey("Location").removeObjectForKey("DmxAddressOneBased");
    layer.setObject(PlString("stale"), "SomethingOld");
    layer.setObject(PlDictionary::mutableDictionary(), "ScenesMain");
    const auto before = h.order();
    PxPatchFixture* old = h.ops.fixtureWithName("S Layer 1");
    h.ops.reloadFixture("S Layer 1");
    // Fetched again from the list, because the entry is rebuilt by the reload and the handle from
    // before may still show the old content.
    const PlDictionary fresh = h.list.dictionaryForKey("S Layer 1");
    // The value under the older key "Address" moves to "DmxAddressOneBased", and the older key
    // goes away. Without this step layer 1 would lose its slot 21.
    EXPECT_EQ(fresh.dictionaryForKey("Location").intForKey("DmxAddressOneBased"), 21);
    EXPECT_FALSE(fresh.dictionaryForKey("Location").containsKey("Address"));
    // The new entry is not a plain copy: keys that are not meant to be carried over disappear,
    // while scenes and the parent stay.
    EXPECT_FALSE(fresh.containsKey("SomethingOld"));
    EXPECT_TRUE(fresh.containsKey("ScenesMain"));
    EXPECT_EQ(fresh.stringForKey("Parent").str(), "S");
    EXPECT_EQ(h.order(), before);
    // The fixture object is replaced, so pointers taken before a reload must be looked up again by
    // name.
    EXPECT_NE(h.ops.fixtureWithName("S Layer 1"), old);
    // The replaced object is still read here, so it has to be cleaned up but not yet destroyed
    // when reloadFixture returns.
    EXPECT_TRUE(static_cast<Fixture*>(old)->cleanedUp);
}

// The profile has to be found before anything is taken down. If the old fixture were released
// first, a missing profile would cost the user the fixture and its entry.
TEST_F(ReconfigureFixture, ReloadingWithoutItsProfileLeavesTheFixture) {
    h.list.dictionaryForKey("S Layer 1").setObject(PlString("Gone"), "FixtureLibraryWithVProfilesRef");
    h.ops.reloadFixture("S Layer 1");
    ASSERT_EQ(h.showAlerts.size(), 1u);
    EXPECT_EQ(h.showAlerts[0], "|Could not load/update show due to invalid profile reference.|0");
    EXPECT_NE(h.fixture("S Layer 1"), nullptr);
    EXPECT_TRUE(h.list.containsKey("S Layer 1"));
}

TEST_F(ReconfigureFixture, ReloadingAProfileRebuildsTheServerAndItsChildren) {
    h.ops.reloadFixtureProfile(PlDictionary::mutableDictionaryWith({{"FixtureName", PlString("S")}}));
    // The one creation counted is from the setup. The server object survives and just its children
    // are made anew, so layer 2 reaches two: once in the setup and once in the reload.
    EXPECT_EQ(std::count(h.created.begin(), h.created.end(), "S"), 1) << "a server collection is kept";
    EXPECT_EQ(std::count(h.created.begin(), h.created.end(), "S Layer 2"), 2);
    // Still the master and three layers: the old children must be taken off the server before the
    // new ones are attached, or there would be eight.
    EXPECT_EQ(h.fixture("S")->numChildren(), 4);
    EXPECT_TRUE(h.playing);
}

} // namespace
