// Reading a detected server: its texts, the comparison with the patch, what
// copying and sending choose, the confirmed reconfiguration steps, the list
// titles and the filtered-network explanations.

#include "views/patch/PxPatchDetect.h"

#include <gtest/gtest.h>

using namespace pxpatch;

namespace {

// Builds the status a detected server reports. The defaults are universe 1, version 4.2 and two
// output masters, so a test names only what it varies; a field not set here, such as isLoopback,
// keeps the struct's own default.
DetectedStatus Status(int profile, int layers, int universe = 1, int major = 4, int minor = 2, int masters = 2) {
    DetectedStatus s;
    s.profile = profile;
    s.layercount = layers;
    s.universe = universe;
    s.vMajor = major;
    s.vMinor = minor;
    s.masterCount = masters;
    return s;
}

// The baseline for Compare: server and patch hold the same values, so no flag is set and a test
// sees only the difference it makes. The texts are derived from the status, so a test that
// replaces the status has to build them again.
CompareInput Agreeing() {
    CompareInput in;
    in.status = Status(16, 4, 3);
    in.texts = DetectedTextsFor(in.status, -1);
    in.detectedProtocol = "ArtNet";
    in.protocolNeedsUpdate = false;
    // In order: protocol, universe text, DMX address text, profile, layer tag, output tag. The 2
    // matches the two masters that Status() reports by default.
    in.patch = {"ArtNet", "3", "1", 16, 4, 2};
    in.profileItemKnown = true;
    return in;
}

// Stands in for the operator and the server while ReconfigureServer runs. Questions, alerts and
// writes land in one log, so a test can check their order as well as their content. The steps
// capture this object by pointer, so it has to stay in place while they are used.
struct Script {
    std::vector<std::string> log;
    std::vector<bool> answers; // for each query in turn; true when exhausted
    size_t asked = 0;
    ReconfigureSteps steps() {
        ReconfigureSteps s;
        s.query = [this](const std::string& t) {
            log.push_back("query " + t);
            // Indexing a vector<bool> gives a proxy object, which the cast turns into a plain
            // bool. The counter moves only while answers remain; after that each question is
            // confirmed.
            return asked < answers.size() ? static_cast<bool>(answers[asked++]) : true;
        };
        s.alert = [this](const std::string& title, const std::string& text, const std::string& button) {
            log.push_back("alert " + title + ": " + text + " [" + button + "]");
        };
        s.setPref = [this](const std::string& n, const std::string& v) { log.push_back("set " + n + "=" + v); };
        s.profileSent = [this] { log.push_back("waiting"); };
        return s;
    }
};

} // namespace

// Profiles 7 and 9 count as dual: the reported total is split over two outputs, so 5 layers read
// as 2.5 per output, while the tag keeps the total of 5.
TEST(PatchDetect, DetectedTextsShowDualProfilesPerOutputAndOutputsFromVersionFour) {
    DetectedTexts t = DetectedTextsFor(Status(7, 5, 2), -1);
    EXPECT_EQ(t.layers, "2.5 per output, 5 total");
    EXPECT_EQ(t.layersTag, 5);
    EXPECT_EQ(t.universe, "2");
    EXPECT_EQ(t.dmxAddress, "1");
    EXPECT_TRUE(t.outputsShown);
    EXPECT_EQ(DetectedTextsFor(Status(9, 4), -1).layers, "2 per output, 4 total");
    // The second argument replaces the reported universe: 9 is shown although the status says 2.
    // The -1 used elsewhere leaves the reported value.
    EXPECT_EQ(DetectedTextsFor(Status(16, 4, 2), 9).universe, "9");
    EXPECT_FALSE(DetectedTextsFor(Status(3, 4, 1, 3, 9), -1).outputsShown);
}

// Each case makes its edit on a fresh agreeing input and names the exact flags expected, so a flag
// set in addition fails as well as a missing one.
TEST(PatchDetect, EachDifferenceSetsItsFlagAndMark) {
    struct Case {
        const char* what;
        std::function<void(CompareInput&)> edit;
        int flags;
    };
    // Protocol and outputs share one flag. The universe is compared as text, so "03" differs from
    // "3". A value that cannot be judged yet, such as a protocol still to be updated or a layer
    // count not chosen, is no difference.
    const Case cases[] = {
        {"agreeing", [](CompareInput&) {}, 0},
        {"protocol", [](CompareInput& i) { i.patch.protocol = "sACN"; }, kDiffProtocolOrOutputs},
        {"protocol not yet known", [](CompareInput& i) { i.patch.protocol = "sACN"; i.protocolNeedsUpdate = true; }, 0},
        {"universe", [](CompareInput& i) { i.patch.universe = "4"; }, kDiffUniverse},
        {"universe text of the same value still differs", [](CompareInput& i) { i.patch.universe = "03"; }, kDiffUniverse},
        {"dual partner holds the universe",
         [](CompareInput& i) { i.patch.universe = "4"; i.dualPartnerUniverseMatches = true; }, 0},
        {"DMX address", [](CompareInput& i) { i.patch.dmxAddress = "2"; }, kDiffDmxAddress},
        {"profile", [](CompareInput& i) { i.patch.subProfile = 17; }, kDiffProfile},
        {"profile not offered", [](CompareInput& i) { i.profileItemKnown = false; }, kDiffProfile},
        {"layers", [](CompareInput& i) { i.patch.layerTag = 5; }, kDiffLayers},
        {"no layer chosen", [](CompareInput& i) { i.patch.layerTag = 0; }, 0},
        {"outputs", [](CompareInput& i) { i.patch.outputTag = 3; }, kDiffProtocolOrOutputs},
        {"outputs below profile 16 do not count",
         [](CompareInput& i) {
             // Both sides move to profile 3, so the profile itself still agrees and only the
             // outputs differ, 3 against 2. Below profile 16 that difference is ignored.
             i.status.profile = 3;
             i.patch.subProfile = 3;
             i.patch.outputTag = 3;
         },
         0},
    };
    for (const Case& c : cases) {
        CompareInput in = Agreeing();
        c.edit(in);
        const Comparison got = Compare(in);
        EXPECT_EQ(got.flags, c.flags) << c.what;
    }
    // The same profile difference, 17 against 16, is marked in two ways: yellow when the pop-up
    // hides the item of the patched profile, green when it shows it.
    CompareInput in = Agreeing();
    in.patch.subProfile = 17;
    in.profileItemHidden = true;
    EXPECT_EQ(Compare(in).profile, Mark::Yellow);
    in.profileItemHidden = false;
    EXPECT_EQ(Compare(in).profile, Mark::Green);
}

// With a dual profile the patch's layer tag counts layers per output, while the server reports the
// total. A total of 5 is 2.5 per output and differs from 3; a total of 6 is 3 per output and
// agrees.
TEST(PatchDetect, DualProfilesCompareLayersPerOutputAndMarkOnlyThatPart) {
    CompareInput in = Agreeing();
    in.status = Status(7, 5, 3);
    in.texts = DetectedTextsFor(in.status, -1);
    in.patch.subProfile = 7;
    in.patch.layerTag = 3; // 3 per output is not 2.5
    Comparison c = Compare(in);
    EXPECT_EQ(c.flags & kDiffLayers, kDiffLayers);
    // The marked length covers the per-output part only, here the first 15 characters, and leaves
    // " 5 total" unmarked.
    EXPECT_EQ(in.texts.layers.substr(0, c.layersMarkedLength), "2.5 per output,");
    in.status = Status(7, 6, 3);
    in.texts = DetectedTextsFor(in.status, -1);
    EXPECT_EQ(Compare(in).flags & kDiffLayers, 0);
}

// The warning needs sACN, a loopback address and an old version together. The minor version is
// compared as a whole number, so 3.10 is newer than 3.9 and is no longer warned about.
TEST(PatchDetect, OldServersOnLoopbackAreWarnedOffSacn) {
    CompareInput in = Agreeing();
    in.status = Status(16, 4, 3, 3, 9);
    in.status.isLoopback = true;
    in.patch.protocol = "sACN";
    const Comparison c = Compare(in);
    EXPECT_EQ(c.protocol, Mark::Red);
    EXPECT_EQ(c.protocolText.value_or(""), "sACN loopback old Pexa version");
    ASSERT_TRUE(c.boxTitle);
    in.status.vMinor = 10;
    EXPECT_FALSE(Compare(in).protocolText);
}

// Copying from a dual profile halves the total and rounds up, 5 to 3, and sending doubles it
// again, 3 to 6. Other profiles keep the count up to the limit in the last argument, and a
// reported 0 is copied as that limit. Output counts are held between 1 and 32.
TEST(PatchDetect, CopyingAndSendingChooseCounts) {
    EXPECT_EQ(CopiedLayerTag(5, 7, 8), 3);
    EXPECT_EQ(CopiedLayerTag(5, 16, 8), 5);
    EXPECT_EQ(CopiedLayerTag(12, 16, 8), 8);
    EXPECT_EQ(CopiedLayerTag(0, 16, 8), 8);
    EXPECT_EQ(CopiedOutputTitle(40), 32);
    EXPECT_EQ(CopiedOutputTitle(0), 1);
    EXPECT_EQ(SentLayerCount(3, 7, 8), 6);
    // Doubling 8 gives 16, but the dual profile sends 12 at most here, which is more than the 8
    // passed as limit.
    EXPECT_EQ(SentLayerCount(8, 9, 8), 12);
    EXPECT_EQ(SentLayerCount(10, 16, 8), 8);
}

// Each value that differs is asked about and then written before the next question comes: profile,
// layers, masters, protocol, universe. Only the profile write is followed by the waiting step.
TEST(PatchReconfigure, StepsAskInOrderAndStopOnCancel) {
    ReconfigureRequest r;
    r.profile = 17;
    r.profileName = "Wide";
    r.layers = 6;
    r.masters = 3;
    r.universe = 9;
    r.protocolIndex = 1;
    r.protocolTitle = "sACN";
    r.detectedProtocol = "ArtNet";
    r.protocolNeedsUpdate = false;
    Script all;
    ReconfigureServer(Status(16, 4, 1), true, r, all.steps());
    EXPECT_EQ(all.log, (std::vector<std::string>{"query Confirm change DMX Profile to 'Wide'", "set DMX_Profile=17",
                                                 "waiting", "query Confirm change Layer Count to 6",
                                                 "set Layer Count=6", "query Confirm change DMX Master Count to 3",
                                                 "set DMX_MasterCount=3", "query Confirm change Protocol to sACN",
                                                 "set DMX_Protocol=1", "query Confirm change DMX Universe to 9",
                                                 "set DMX Universe=9"}));
    // The profile is confirmed and the layer count declined. The log ends with the declined
    // question, so neither that value nor any later one was written or asked about.
    Script cancelLayers;
    cancelLayers.answers = {true, false};
    ReconfigureServer(Status(16, 4, 1), true, r, cancelLayers.steps());
    EXPECT_EQ(cancelLayers.log.back(), "query Confirm change Layer Count to 6");

    // A server that does not run, and one that reports no layers, are left alone without a
    // question. Both calls write to the same log, so its being empty covers both.
    Script notRunning;
    ReconfigureServer(Status(16, 4, 1), false, r, notRunning.steps());
    ReconfigureServer(Status(16, 0, 1), true, r, notRunning.steps());
    EXPECT_TRUE(notRunning.log.empty());
}

// Profile 10 is refused at version 3.5 and asked about from 3.6 on. The refusal ends the run: its
// alert is the whole log.
TEST(PatchReconfigure, VersionsVariantsAndDualIndependentUniverse) {
    ReconfigureRequest r;
    r.profile = 10;
    r.profileName = "Ten";
    Script old;
    ReconfigureServer(Status(3, 4, 0, 3, 5), true, r, old.steps());
    EXPECT_EQ(old.log, (std::vector<std::string>{"alert Pexa Version: Pexa version 3.5 cannot use DMX Profile 'Ten' [Cancel]"}));
    Script newer;
    ReconfigureServer(Status(3, 4, 0, 3, 6), true, r, newer.steps());
    EXPECT_EQ(newer.log.front(), "query Confirm change DMX Profile to 'Ten'");

    // The Halvor variant only gets a warning. The question about the profile follows it, unlike
    // after the version refusal above.
    r.profile = 16;
    r.profileName = "Quenta";
    r.variant = "Pexa Halvor 2";
    Script halvor;
    ReconfigureServer(Status(3, 4, 0), true, r, halvor.steps());
    EXPECT_EQ(halvor.log.front(), "alert Pexa Version: Warning: Pexa Halvor cannot use 'Pexa Quenta' profile [OK]");
    EXPECT_EQ(halvor.log[1], "query Confirm change DMX Profile to 'Quenta'");

    // The request's layer count is the total, and the question splits it for the operator: 6 is 3
    // per output. The universe differs, 4 against 0, yet it is neither asked about nor sent; an
    // explaining alert ends the run instead.
    ReconfigureRequest dual;
    dual.profile = 7;
    dual.layers = 6;
    dual.universe = 4;
    Script d;
    ReconfigureServer(Status(7, 4, 0), true, dual, d.steps());
    EXPECT_EQ(d.log.front(), "query Confirm change Layer Count to 6 (3 per output, 6 total)");
    EXPECT_EQ(d.log.back().rfind("alert Dual Independent", 0), 0u);
    for (const std::string& line : d.log) EXPECT_EQ(line.find("DMX Universe"), std::string::npos);
}

TEST(PatchDetectedList, Titles) {
    EXPECT_EQ(DetectedServerTitle("Alpha", 0x0A000005, false, std::nullopt, std::nullopt),
              "Alpha, IP Address 10.0.0.5");
    EXPECT_EQ(DetectedServerTitle("Alpha", 0x0A000005, true, std::nullopt, std::nullopt),
              "Alpha, IP Address 127.0.0.1 (Local)");
    EXPECT_EQ(DetectedServerTitle("Alpha", 0x0A000005, false, std::string("Main"), std::nullopt),
              "( Already Patched 'Main' ) Alpha, IP Address 10.0.0.5");
    // The last argument adds the server's network address to the "Already Patched" note, which
    // would otherwise be lost because the title itself shows loopback.
    EXPECT_EQ(DetectedServerTitle("Alpha", 0x0A000005, true, std::string("Main"), 0x0A000005u),
              "( Already Patched 'Main', Local IP '10.0.0.5' ) Alpha, IP Address 127.0.0.1 (Local)");
    EXPECT_EQ(FilteredPeerTitle("Beta", 0xC0A80102, std::nullopt), "DHCP net: Beta, IP Address 192.168.1.2");
}

TEST(PatchFilteredNetworks, SubnetsDecideBetweenDhcpAndReceiveOnly) {
    FilteredInterface eth{"Ethernet 2", 0x0A000507, 0xFF000000, "10.x.x.x", "10.0.5.7"};
    const FilteredExplanation dhcp = ExplainFilteredPeer(0x0A010203, "Alpha", eth);
    EXPECT_FALSE(dhcp.subnetMismatch);
    EXPECT_EQ(dhcp.title, "This Pexa is on a network using Dynamic Addressing (DHCP) 'Ethernet 2'");
    EXPECT_EQ(dhcp.body, "You are patching Pexa on DHCP network 'Ethernet 2' (10.0.5.7).\nAlpha with IP address 10.1.2.3.");
    EXPECT_FALSE(dhcp.further.empty());

    eth.mask = 0xFFFF0000;
    eth.subnetText = "10.0.x.x";
    const FilteredExplanation outside = ExplainFilteredPeer(0x0A010203, "Alpha", eth);
    EXPECT_TRUE(outside.subnetMismatch);
    EXPECT_EQ(outside.title, "Pexa Traffic on 'Ethernet 2' can Receive Only");
    EXPECT_EQ(outside.suggestedAddress, 0x0A010507u);
    EXPECT_NE(outside.body.find("Set 'Ethernet 2' manually to '10.1.5.7' to match Pexa subnet 10.1.x.x"),
              std::string::npos);
    EXPECT_NE(outside.fullText.find("Helmar is ignoring most traffic on this network.\nReselect Popup button for options.\n"),
              std::string::npos);

    // Here the peer already has the address that would be suggested. Taking it would make a
    // duplicate, so the text asks for unique addresses and suggests none.
    const FilteredExplanation same = ExplainFilteredPeer(0x0A010507, "Alpha", eth);
    EXPECT_NE(same.body.find("make sure that each machine has a unique IP address"), std::string::npos);
    EXPECT_EQ(same.body.find("Suggestion:"), std::string::npos);

    // Masked with 0, any two addresses would look equal. An interface without a mask is therefore
    // treated as a mismatch.
    FilteredInterface noMask{"en0", 0x0A000001, 0, "?", "10.0.0.1"};
    EXPECT_TRUE(ExplainFilteredPeer(0x0A000002, "A", noMask).subnetMismatch);
    EXPECT_TRUE(IsSelfAssigned(0xA9FE0102));
    EXPECT_EQ(SelfAssignedWarning(0xA9FE0102).rfind("169.254.1.2 is a self-assigned IP address", 0), 0u);
}
