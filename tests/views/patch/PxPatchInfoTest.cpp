// The patch dialog's decisions without its window: the snapshot equality
// that tells an edited patch, the four kinds' Location dictionaries, serial
// ports, default names, counts and limits, and the backup choices.

#include "views/patch/PxPatchInfo.h"

#include <gtest/gtest.h>

#include <set>

using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

namespace {

PxPatchInfo Base() {
    return PxPatchInfo::patchInfoWithIP("10.0.0.5", "ArtNet", "3", "1", 16, 4, 2, std::nullopt, false, false, 0,
                                        false);
}

} // namespace

TEST(PxPatchInfo, EqualityReadsOnlyThePatchKeysAndTheirValues) {
    struct Case {
        const char* what;
        PxPatchInfo other;
        bool equal;
    };
    auto with = [](auto edit) {
        PxPatchInfo i = Base();
        const PlDictionary d = PlDictionary::mutableDictionaryWithDictionary(i.loc);
        edit(i, d);
        i.loc = d;
        return i;
    };
    const Case cases[] = {
        {"same fields", Base(), true},
        {"universe with leading zeros",
         PxPatchInfo::patchInfoWithIP("10.0.0.5", "ArtNet", "003", "1", 16, 4, 2, std::nullopt, false, false, 0, false),
         true},
        {"universe as text vs number", with([](PxPatchInfo&, const PlDictionary& d) { d.setObject(PlString("3"), "Universe"); }), true},
        {"an unrelated key", with([](PxPatchInfo&, const PlDictionary& d) { d.setObject(PlString("x"), "Other"); }), true},
        {"other universe",
         PxPatchInfo::patchInfoWithIP("10.0.0.5", "ArtNet", "4", "1", 16, 4, 2, std::nullopt, false, false, 0, false),
         false},
        {"other address", with([](PxPatchInfo&, const PlDictionary& d) { d.setObject(PlString("10.0.0.6"), "IP_addr"); }), false},
        {"other protocol", with([](PxPatchInfo&, const PlDictionary& d) { d.setObject(PlString("sACN"), "Protocol"); }), false},
        {"DMX address", with([](PxPatchInfo&, const PlDictionary& d) { d.setObject(PlNumber::numberWithInt(2), "DmxAddressOneBased"); }), false},
        {"Art-Net off", with([](PxPatchInfo&, const PlDictionary& d) { d.setObject(PlNumber::numberWithBool(true), "DisableArtnet"); }), false},
        {"pass-through on", with([](PxPatchInfo&, const PlDictionary& d) { d.setObject(PlNumber::numberWithBool(true), "enablePassthroughArtnet"); }), false},
        {"pass-through universe", with([](PxPatchInfo&, const PlDictionary& d) { d.setObject(PlNumber::numberWithInt(9), "passthroughArtnetUniv"); }), false},
        {"sACN pass-through", with([](PxPatchInfo&, const PlDictionary& d) { d.setObject(PlNumber::numberWithBool(true), "enablePassthroughSACN"); }), false},
        {"profile", with([](PxPatchInfo& i, const PlDictionary&) { i.pexaProfileType = 17; }), false},
        {"layers", with([](PxPatchInfo& i, const PlDictionary&) { i.numLayers = 5; }), false},
        {"outputs", with([](PxPatchInfo& i, const PlDictionary&) { i.numOutputs = 1; }), false},
        {"a primary where none was", with([](PxPatchInfo& i, const PlDictionary&) { i.primaryServerName = "Main"; }), false},
    };
    const PxPatchInfo base = Base();
    for (const Case& c : cases) {
        EXPECT_EQ(base.isEqual(&c.other), c.equal) << c.what;
        EXPECT_EQ(c.other.isEqual(&base), c.equal) << c.what << " (reversed)";
    }
    EXPECT_FALSE(base.isEqual(nullptr));
    PxPatchInfo a = Base(), b = Base();
    a.primaryServerName = "Main";
    b.primaryServerName = "Main";
    EXPECT_TRUE(a.isEqual(&b));
    b.primaryServerName = "Other";
    EXPECT_FALSE(a.isEqual(&b));
}

TEST(PxPatchInfo, TheWholeLocationIsKeptAsAnImmutableCopy) {
    const PlDictionary loc = PlDictionary::mutableDictionaryWith({{"IP_addr", PlString("1.2.3.4")}});
    const PxPatchInfo info = PxPatchInfo::patchInfo(loc, 0, 0, 0, std::nullopt);
    loc.setObject(PlString("9.9.9.9"), "IP_addr");
    EXPECT_EQ(info.loc.stringForKey("IP_addr").str(), "1.2.3.4");
}

TEST(PatchLocations, EachKindWritesItsKeysWithTheirTypes) {
    pxpatch::ServerFields f;
    f.ip = "192.168.0.7";
    f.protocol = "sACN";
    f.universe = "12";
    f.dmxAddress = "101";
    f.disableArtnet = true;
    f.enablePassthroughSACN = true;
    f.passthroughArtnetUniv = 4;
    const PlDictionary server = pxpatch::ServerLocation(f);
    EXPECT_EQ(server.keys(), (std::vector<std::string>{"DisableArtnet", "DmxAddressOneBased", "IP_addr", "Protocol",
                                                       "Universe", "enablePassthroughArtnet", "enablePassthroughSACN",
                                                       "passthroughArtnetUniv"}));
    EXPECT_EQ(server.stringForKey("Protocol").str(), "sACN");
    EXPECT_TRUE(server.objectForKey("Universe").isNumber());
    EXPECT_EQ(server.intForKey("Universe"), 12);
    EXPECT_EQ(server.intForKey("DmxAddressOneBased"), 101);
    EXPECT_TRUE(server.boolForKey("DisableArtnet"));
    EXPECT_TRUE(server.boolForKey("enablePassthroughSACN"));
    EXPECT_FALSE(server.boolForKey("enablePassthroughArtnet"));
    EXPECT_EQ(server.intForKey("passthroughArtnetUniv"), 4);

    const PlDictionary serial = pxpatch::SerialDeviceLocation(true, "(0x02)", "(0x03)", true, "10.0.0.9", 4352);
    EXPECT_EQ(serial.stringForKey("Protocol").str(), "SerialOverEthernet TCP");
    EXPECT_TRUE(serial.objectForKey("IP_port").isString());
    EXPECT_EQ(serial.stringForKey("IP_port").str(), "4352");
    EXPECT_EQ(serial.stringForKey("ProtocolHeader").str(), "(0x02)");
    EXPECT_EQ(serial.stringForKey("ProtocolFooter").str(), "(0x03)");
    EXPECT_TRUE(serial.boolForKey("ProtocolDisconnect"));
    EXPECT_EQ(pxpatch::SerialDeviceLocation(false, "", "", false, "1.2.3.4", 1).stringForKey("Protocol").str(),
              "SerialOverEthernet UDP");

    const PlDictionary remote = pxpatch::RemoteControllerLocation("ArtNet", "7", "33", "10.0.0.20");
    EXPECT_EQ(remote.keys(), (std::vector<std::string>{"DmxAddressOneBased", "IP_addr", "Protocol", "Universe"}));
    EXPECT_TRUE(remote.objectForKey("Universe").isNumber());
    EXPECT_EQ(remote.intForKey("DmxAddressOneBased"), 33);

    const PlDictionary show = pxpatch::ShowControlLocation();
    EXPECT_EQ(show.stringForKey("Protocol").str(), "ShowControl");
    EXPECT_EQ(show.stringForKey("IP_addr").str(), "0.0.0.0");
    // The show controller's universe and address are texts, not numbers.
    EXPECT_TRUE(show.objectForKey("Universe").isString());
    EXPECT_EQ(show.stringForKey("Universe").str(), "255");
    EXPECT_TRUE(show.objectForKey("DmxAddressOneBased").isString());
    EXPECT_EQ(show.stringForKey("DmxAddressOneBased").str(), "1");
}

TEST(PatchLocations, SerialPortsAndAddresses) {
    const struct {
        const char* text;
        std::uint16_t port;
    } ports[] = {
        {"4352", 4352},          {"PJLink (4352)", 4352}, {"  23 ", 23},       {"Telnet(23) port", 23},
        {"no digits", 0},        {"", 0},                 {"0", 0},            {"70000", 0},
        {"99999999999999", 0},   {"(x)", 0},              {"1 (2)", 2},        {"abc123def", 123},
    };
    for (const auto& p : ports) EXPECT_EQ(pxpatch::ParseSerialPort(p.text), p.port) << p.text;
    EXPECT_EQ(pxpatch::FromFirstParenthesis("STX (0x02)"), "(0x02)");
    EXPECT_EQ(pxpatch::FromFirstParenthesis("plain"), "plain");
    EXPECT_FALSE(pxpatch::IsSendableAddress(0));
    EXPECT_FALSE(pxpatch::IsSendableAddress(0x0A0000FF));
    EXPECT_TRUE(pxpatch::IsSendableAddress(0x0A000001));
}

TEST(PatchDefaultNames, TheFirstUniqueCandidateFixedNamesThenNumbered) {
    const auto& names = pxpatch::DefaultNames();
    std::set<char> initials;
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i][0], static_cast<char>('A' + i));
        initials.insert(names[i][0]);
    }
    EXPECT_EQ(initials.size(), 26u);

    std::set<std::string> taken;
    auto unique = [&](const std::string& n) { return taken.count(n) == 0; };
    EXPECT_EQ(pxpatch::DefaultName(unique), names[0]);
    taken.insert(names[0]);
    taken.insert(names[1]);
    EXPECT_EQ(pxpatch::DefaultName(unique), names[2]);
    for (const char* n : names) taken.insert(n);
    EXPECT_EQ(pxpatch::DefaultName(unique), "Pexa26");
    taken.insert("Pexa26");
    taken.insert("Pexa27");
    EXPECT_EQ(pxpatch::DefaultName(unique), "Pexa28");
}

TEST(PatchCounts, LayersOutputsChildrenAndTheLimit) {
    const struct {
        const char* layers;
        int subProfile;
        const char* outputs;
        pxpatch::ServerCounts want;
    } cases[] = {
        {"4", 3, "Not Applicable", {4, 1, 5}},
        {"4", 15, "8", {4, 1, 5}},      // outputs count only from profile 16
        {"4", 16, "3", {4, 3, 8}},
        {"4", 16, "Choose...", {4, 1, 6}},
        {"", 16, "2", {0, 2, 3}},
    };
    for (const auto& c : cases) {
        const pxpatch::ServerCounts got = pxpatch::CountsFor(c.layers, c.subProfile, c.outputs);
        EXPECT_EQ(got.layers, c.want.layers) << c.layers << "/" << c.subProfile;
        EXPECT_EQ(got.outputs, c.want.outputs) << c.layers << "/" << c.subProfile;
        EXPECT_EQ(got.children, c.want.children) << c.layers << "/" << c.subProfile;
    }
    EXPECT_EQ(pxpatch::LimitLayerTitle("24", 8), "8");
    EXPECT_EQ(pxpatch::LimitLayerTitle("8", 8), "8");
    EXPECT_EQ(pxpatch::LimitLayerTitle("3", 8), "3");
}

TEST(PatchBackups, WhichServersMayBeAPrimary) {
    using pxpatch::BackupCandidate;
    const std::optional<std::string> changing = std::string("Backup");
    const struct {
        const char* what;
        BackupCandidate candidate;
        std::optional<std::string> changing;
        bool excluded;
    } cases[] = {
        {"another server", {"Main", 9185, "10.0.0.1", std::nullopt}, changing, false},
        {"itself", {"Backup", 9185, "10.0.0.1", std::nullopt}, changing, true},
        {"same address as typed", {"Main", 9185, "10.0.0.2", std::nullopt}, changing, true},
        {"not a server", {"Proj", 43, "10.0.0.1", std::nullopt}, changing, true},
        {"itself a backup", {"Main", 9185, "10.0.0.1", std::string("Other")}, changing, true},
        {"while adding", {"Main", 9185, "10.0.0.1", std::nullopt}, std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pxpatch::ExcludedFromBackupChoices(c.candidate, c.changing, "10.0.0.2"), c.excluded) << c.what;
}
