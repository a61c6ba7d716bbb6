#include "ProfileHubTestSupport.h"

#include "profiles/VPatchProfiles.h"
#include "profiles/VProfile.h"

#include "foundation/VCDescStream.h"
#include "foundation/VOBufferStream.h"
#include "foundation/VStr255.h"
#include "showdata/VBlob.h"

#include "platform/foundation/PlData.h"
#include "platform/foundation/PlString.h"

#include <cstring>

using namespace librarytest;

namespace {

const char* kXML =
    "<profile><mappings number_of_dmx_channels=\"2\">"
    "<param param_name=\"Intensity\" dmx_channel=\"1\"/><param param_name=\"Pan\" dmx_channel=\"2\" "
    "h_lim=\"200\"/></mappings></profile>";

// A profile record of the identifier, at the index; with ownType its legacy
// section states a device type of its own. Stamped unless told otherwise.
TRef<VBlob*> Record(const std::string& id, uint32_t index, uint8_t ownType = 0, bool stamped = true) {
    VOBufferStream out(256);
    out.WriteBlobHeader(189, 0, 1, 0);
    VCDescStream d(&out, false);
    const std::size_t a = id.find('/'), b = id.find('/', a + 1);
    d.OpenList(1);
    d.WriteCFString(27, platform::PlString(id.substr(0, a)));
    d.WriteCFString(28, platform::PlString(id.substr(a + 1, b - a - 1)));
    d.WriteCFString(29, platform::PlString(id.substr(b + 1)));
    d.CloseList();
    d.WriteUInt32(2, 3500000000u);
    d.WriteCompressedData(4, kXML, static_cast<uint32_t>(std::strlen(kXML)));
    if (ownType) d.WriteCompressedData(5, &ownType, 1);
    const uint8_t end[2] = {0, 0};
    out.Write(end, 2);
    out.WriteAtPosition(out.GetPosition(), 20u);
    auto* h = reinterpret_cast<BlobHeader*>(out.DetachBuffer());
    h->index = index;
    if (stamped) VBlob::SetTimeStamp(h);
    return new VBlob(h, 0, false);
}

TRef<VBlob*> HeaderOnly(uint32_t index) {
    return new VBlob(nullptr, 0, 189, 0, index, 1);
}

// The legacy section of the records above carries the profile's own type.
void ReadOwnType(VProfile& profile, uint16_t key, const platform::PlData& section) {
    if (key == 5 && section.length() == 1) profile.mLumPInfo.mDeviceType = section.bytes()[0];
}

class ShowProfileSet : public ProfileHubFixture {
protected:
    void SetUp() override {
        ProfileHubFixture::SetUp();
        VProfile::InstallLegacySectionReader(ReadOwnType);
    }
    void TearDown() override {
        VProfile::InstallLegacySectionReader(nullptr);
        ProfileHubFixture::TearDown();
    }
    std::string IDIn(int slot) {
        VProfile* p = Set()->GetPatchProfile(static_cast<uint8_t>(slot));
        return p ? p->GetID() : std::string();
    }
};

} // namespace

TEST_F(ShowProfileSet, ARecordLoadsIntoTheSlotItsIndexNames) {
    VPatchProfiles& set = *Set();
    ASSERT_EQ(set.LoadRecord(Record("A/B/C", 7)), 7);
    VProfile* p = set.GetPatchProfile(uint8_t(7));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetDeviceType(), 7);
    StatusEntryProfileInfo info{};
    set.GetStatusEntryInfo(info, 7);
    EXPECT_EQ(info.deviceType, 7);
    EXPECT_FALSE(set.IsDirty(7)) << "a stamped record is as stored";

    struct Case {
        const char* what;
        TRef<VBlob*> blob;
        uint8_t answer;
        std::string slot7; // what slot 7 holds afterwards
    } cases[] = {
        {"index 0", Record("X/Y/Z", 0), 0, "A/B/C"},
        {"index 256", Record("X/Y/Z", 256), 0, "A/B/C"},
        {"index 263, whose low byte is 7", Record("X/Y/Z", 263), 0, "A/B/C"},
        {"a torn record",
         [] {
             TRef<VBlob*> b = Record("X/Y/Z", 7);
             std::memset(static_cast<uint8_t*>(b->GetDataPtr()) + 30, 0xEE, b->GetDataLength() - 30);
             return b;
         }(),
         0, "A/B/C"},
        {"no record", TRef<VBlob*>(), 0, "A/B/C"},
        {"a header-only record", HeaderOnly(7), 0, ""},
    };
    for (auto& c : cases) {
        EXPECT_EQ(set.LoadRecord(c.blob), c.answer) << c.what;
        EXPECT_EQ(IDIn(7), c.slot7) << c.what;
    }
    EXPECT_TRUE(Saved().empty()) << "loading saves nothing";

    // An unstamped record arrives dirty.
    ASSERT_EQ(set.LoadRecord(Record("A/B/C", 8, 0, false)), 8);
    EXPECT_TRUE(set.IsDirty(8));
    set.Commit();
    EXPECT_FALSE(set.IsDirty(8));
    std::vector<TRef<VBlob*>> saved = Saved();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->GetIndex(), 8u);
    EXPECT_NE(saved[0]->GetHeader()->stampSeconds, 0u);
}

TEST_F(ShowProfileSet, AddInstallsTheRecordInTheSlotItAnswers) {
    VPatchProfiles& set = *Set();
    set.LoadRecord(Record("Old/Five/X", 5));
    struct Case {
        const char* what;
        TRef<VBlob*> blob;
        uint8_t deviceType;
        bool force;
        uint8_t answer;
    } cases[] = {
        {"a new profile goes to the first free slot from 101", Record("A/One/X", 40), 0, false, 101},
        {"one already present answers its slot", Record("A/One/X", 0), 0, false, 101},
        {"forced, it gets another slot", Record("A/One/X", 0), 0, true, 102},
        {"a device type given is the slot", Record("A/Two/X", 50), 9, false, 9},
        {"a profile's own type is the slot", Record("A/Three/X", 77, 5), 0, false, 5},
        {"forced, its own type does not count", Record("A/Four/X", 0, 6), 0, true, 103},
    };
    for (auto& c : cases) {
        const uint8_t slot = set.Add(c.blob, c.deviceType, c.force);
        EXPECT_EQ(slot, c.answer) << c.what;
        VProfile* p = set.GetPatchProfile(slot);
        ASSERT_NE(p, nullptr) << c.what;
        EXPECT_EQ(p->GetDeviceType(), c.answer) << c.what;
        EXPECT_EQ(p->GetBlob()->GetIndex(), c.answer) << c.what << ": the record names its slot";
        EXPECT_FALSE(set.IsDirty(slot)) << c.what;
    }
    // The records were not installed where their own indexes pointed.
    EXPECT_EQ(IDIn(40), "");
    EXPECT_EQ(IDIn(50), "");
    EXPECT_EQ(IDIn(77), "");
    EXPECT_EQ(IDIn(5), "A/Three/X") << "the profile of its own type 5 replaced what slot 5 held";

    // Every add was saved with its slot and a stamp; the repeated one saved nothing.
    std::vector<uint32_t> indexes;
    for (const auto& b : Saved()) {
        indexes.push_back(b->GetIndex());
        EXPECT_NE(b->GetHeader()->stampSeconds, 0u);
    }
    EXPECT_EQ(indexes, (std::vector<uint32_t>{101, 102, 9, 5, 103}));
}

TEST_F(ShowProfileSet, WithTheOnDemandSlotsFullAnAddTakesTheSmallestUnusedOne) {
    VPatchProfiles& set = *Set();
    for (int t = 101; t <= 255; ++t) ASSERT_EQ(set.LoadRecord(Record("F/" + std::to_string(t) + "/X", t)), t);
    for (int t = 101; t <= 255; ++t)
        if (t != 140 && t != 170) Patch()->used.insert(static_cast<uint8_t>(t));
    EXPECT_EQ(set.GetUnusedDMXTypes(), (std::set<uint8_t>{140, 170}));
    EXPECT_EQ(set.Add(Record("New/One/X", 0), 0, true), 140);
    EXPECT_EQ(IDIn(140), "New/One/X");

    Patch()->used.insert(140);
    Patch()->used.insert(170);
    EXPECT_EQ(set.Add(Record("New/Two/X", 0), 0, true), 0) << "no slot is left";
    Saved();
}

TEST_F(ShowProfileSet, AddingALibraryProfileLeavesTheLibrarysRecordAlone) {
    TRef<VProfile*> installed =
        Library()->GetConsoleProfile("Acme/Spot/Standard", kConsoleProfileLibraryOnly);
    ASSERT_TRUE(installed);
    const BlobHeader before = *installed->GetBlob()->GetHeader();
    testing::internal::CaptureStdout();
    const uint8_t slot = Set()->Add(VStr255("Acme/Spot/Standard"), false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(slot, 101);
    EXPECT_NE(out.find("Device: Acme/Spot/Standard  Used in VPatchProfiles::Add"), std::string::npos) << out;
    const BlobHeader after = *installed->GetBlob()->GetHeader();
    EXPECT_EQ(after.index, before.index);
    EXPECT_EQ(after.stampSeconds, before.stampSeconds);
    EXPECT_EQ(after.checkSum, before.checkSum);
    EXPECT_NE(Set()->GetPatchProfile(uint8_t(101))->GetBlob().Get(), installed->GetBlob().Get());

    testing::internal::CaptureStdout();
    EXPECT_EQ(Set()->Add(VStr255("acme-spot-standard"), false), 101) << "found in the show, ignoring case";
    EXPECT_EQ(Set()->Add(VStr255("Acme/Nothing/X"), false), 0);
    testing::internal::GetCapturedStdout();
    Saved();
}

TEST_F(ShowProfileSet, NamesMatchIdentifiersAndDisplayNamesIgnoringCaseButNotDeprecatedProfiles) {
    VPatchProfiles& set = *Set();
    set.LoadRecord(Record("Acme/Spot/Standard", 255));
    set.LoadRecord(Record("Acme/Wash/-", 30));
    struct Case {
        std::string name;
        uint8_t slot;
    } cases[] = {
        {"Acme/Spot/Standard", 255},
        {"acme/spot/standard", 255},
        {"ACME-SPOT-STANDARD", 255},
        {"Acme-Wash--", 30},
        {"Acme/Wash", 0},
        {"Acme/Sp\xC3\xB6t/Standard", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set.GetPatchDevice(c.name), c.slot) << c.name;
        VProfile* p = set.GetPatchProfile(c.name);
        EXPECT_EQ(p, c.slot ? set.GetPatchProfile(c.slot) : nullptr) << c.name;
    }
    EXPECT_EQ(set.GetFixtureIDs(), (std::vector<std::string>{"Acme/Wash/-", "Acme/Spot/Standard"}));

    // Marking stores the deprecated record; the profile built from it is
    // passed over by every name lookup.
    set.MarkProfileAsDeprecated(VStr255("Acme/Spot/Standard"));
    std::vector<TRef<VBlob*>> saved = Saved();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->GetIndex(), 255u);
    ASSERT_EQ(set.LoadRecord(saved[0]), 255);
    EXPECT_EQ(set.GetPatchDevice(std::string("Acme/Spot/Standard")), 0);
    EXPECT_EQ(set.GetPatchProfile(std::string("Acme-Spot-Standard")), nullptr);
    EXPECT_NE(set.GetPatchProfile(uint8_t(255)), nullptr);
    EXPECT_EQ(set.GetDeprecatedTypes(), std::set<uint8_t>{255});
    set.MarkProfileAsDeprecated(VStr255("Acme/Spot/Standard"));
    EXPECT_TRUE(Saved().empty()) << "found by no name, it is not marked again";
}

TEST_F(ShowProfileSet, EmptySlotsAnswerAsAnEmptyDeviceAndTypes21And22AsIntensity) {
    VPatchProfiles& set = *Set();
    struct Case {
        uint8_t slot;
        bool intensityMask;
        int status, preset, cue;
    } cases[] = {{21, true, 1, 0, 0}, {22, true, 1, 1, 1}, {23, false, 0, 0, 0}, {1, false, 0, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(set.GetParamBits(c.slot) == kParamIntensityGroup, c.intensityMask) << int(c.slot);
        EXPECT_EQ(set.GetParamBits(c.slot).IsEmpty(), !c.intensityMask) << int(c.slot);
        EXPECT_EQ(set.GetStatusParamFlagSize(c.slot), c.status) << int(c.slot);
        EXPECT_EQ(set.GetPresetParamFlagSize(c.slot), c.preset) << int(c.slot);
        EXPECT_EQ(set.GetCueParamFlagSize(c.slot), c.cue) << int(c.slot);
        EXPECT_EQ(set.GetPatchBits(c.slot), 0u);
        EXPECT_EQ(set.GetNumDMXAddresses(c.slot), 0);
        EXPECT_EQ(set.GetDeviceID(c.slot), "");
    }
    TypeLabelNames labels[kNumProfileParams];
    EXPECT_FALSE(set.GetProfileLabels(40, labels));
    EXPECT_STREQ(labels[0].encoderName, "Inten");
    EXPECT_STREQ(labels[2].dynamicName, "M Spin");
    EXPECT_STREQ(labels[30].dynamicName, "ctrl");
    EXPECT_STREQ(labels[58].defaultTwo, "max");
    EXPECT_EQ(set.GetBeamOffset(40), (std::array<float, 3>{0, 0, 0}));
    StatusEntryProfileInfo info{};
    info.deviceType = 0xAB;
    info.usedParams.SetParam(3);
    set.GetStatusEntryInfo(info, 40);
    EXPECT_EQ(info.deviceType, 0);
    EXPECT_TRUE(info.usedParams.IsEmpty());

    // A filled slot answers from its profile.
    set.LoadRecord(Record("A/B/C", 40));
    EXPECT_EQ(set.GetNumDMXAddresses(40), 2);
    EXPECT_EQ(set.GetMaxPanValue(40), 200);
    EXPECT_EQ(set.GetMaxTiltValue(40), 0);
    EXPECT_TRUE(set.GetParamBits(40).HasParam(2));
    EXPECT_TRUE(set.GetProfileLabels(40, labels));
}

TEST_F(ShowProfileSet, DeletingASlotStoresItsEmptyRecord) {
    VPatchProfiles& set = *Set();
    set.LoadRecord(Record("A/B/C", 120));
    set.DeleteDeviceProfile(120);
    EXPECT_EQ(set.GetPatchProfile(uint8_t(120)), nullptr);
    std::vector<TRef<VBlob*>> saved = Saved();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->GetClassID(), 189);
    EXPECT_EQ(saved[0]->GetIndex(), 120u);
    EXPECT_EQ(saved[0]->GetLength(), 24u);
    EXPECT_NE(saved[0]->GetHeader()->stampSeconds, 0u);
}

TEST_F(ShowProfileSet, TheHubLoadsTheShowsProfileRecordsIntoTheSet) {
    Hub()->HandleShowBlob(Record("Acme/Spot/Standard", 12));
    EXPECT_EQ(IDIn(12), "Acme/Spot/Standard");
    EXPECT_EQ(Hub()->GetPatchProfile(uint8_t(12)), Set()->GetPatchProfile(uint8_t(12)));
    EXPECT_EQ(Hub()->GetPatchProfile(VStr255("acme-spot-standard")), Set()->GetPatchProfile(uint8_t(12)));
}
