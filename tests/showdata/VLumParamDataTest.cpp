#include "ShowDataTestSupport.h"

#include "runtime/SbPGlue.h"
#include "showdata/VLumParamData.h"
#include "showdata/VShowData.h"

#include <cstring>

namespace {

struct Rec {
    uint16_t key;
    uint8_t type;
    std::vector<uint8_t> stream;
};

// A channel-keyed payload (u16 key, type, length, bytes), or a palette
// payload (type, length, bytes); cue data starts with its cue number.
std::vector<uint8_t> Payload(const std::vector<Rec>& records, bool palette = false, bool cueData = false) {
    std::vector<uint8_t> out;
    if (cueData) out = {0xF4, 0x01, 0x00, 0x00};
    for (const Rec& r : records) {
        if (!palette) {
            out.push_back(static_cast<uint8_t>(r.key & 0xFF));
            out.push_back(static_cast<uint8_t>(r.key >> 8));
        }
        out.push_back(r.type);
        out.push_back(static_cast<uint8_t>(r.stream.size()));
        out.insert(out.end(), r.stream.begin(), r.stream.end());
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::vector<uint8_t> PayloadOf(const TRef<VBlob*>& blob) {
    const auto* p = static_cast<const uint8_t*>(blob->GetDataPtr());
    return std::vector<uint8_t>(p, p + blob->GetDataLength());
}

std::vector<int> Bits(const VChannelBits& bits) {
    std::vector<int> out;
    for (int i = bits.FirstBit(); i >= 0; i = bits.NextBit(i)) out.push_back(i + 1);
    return out;
}

class VLumParamDataTest : public ShowDataFixture {};

TEST_F(VLumParamDataTest, EachClassKeysItsRecordsItsOwnWay) {
    TRef<VLumParamData*> cues = new VLumParamData(198);
    TRef<VLumParamData*> presets = new VLumParamData(124);
    TRef<VLumParamData*> colours = new VLumParamData(125);
    EXPECT_EQ(cues->GetMaxItems(), 10000u);
    EXPECT_EQ(presets->GetMaxItems(), 1000u);
    EXPECT_TRUE(colours->IsPalette());
    EXPECT_EQ(TRef<VLumParamData*>(new VLumParamData(150))->GetMaxItems(), 0u);

    EXPECT_TRUE(
        cues->LoadBlob(MakeBlob(198, 0, 10000, Payload({{3, 7, {1, 2}}, {2000, 9, {}}}, false, true))));
    EXPECT_EQ(cues->GetDataChannels(10000), (std::vector<uint16_t>{3, 2000})) << "the cue number is skipped";
    EXPECT_TRUE(presets->LoadBlob(MakeBlob(124, 0, 1, Payload({{5, 4, {9}}, {1, 4, {8}}}))));
    EXPECT_EQ(presets->GetDataChannels(1), (std::vector<uint16_t>{1, 5}));
    EXPECT_TRUE(colours->LoadBlob(MakeBlob(125, 0, 1000, Payload({{0, 12, {1}}, {0, 40, {2, 3}}}, true))));
    EXPECT_EQ(colours->GetDataChannels(1000), (std::vector<uint16_t>{12, 40}))
        << "palettes are keyed by device type";
    EXPECT_EQ(colours->GetItem(1000)->GetChannelPtr(40)[1], 2)
        << "the record address designates its type byte";

    EXPECT_FALSE(presets->LoadBlob(MakeBlob(125, 0, 1, Payload({}))));
    EXPECT_FALSE(presets->LoadBlob(MakeBlob(124, 0, 0, Payload({}))));
    EXPECT_FALSE(presets->LoadBlob(MakeBlob(124, 0, 1001, Payload({}))));
    EXPECT_TRUE(presets->GetDataChannels(1001).empty());
}

TEST_F(VLumParamDataTest, ARecordRunningPastThePayloadEndsTheParse) {
    TRef<VLumParamData*> presets = new VLumParamData(124);
    std::vector<uint8_t> payload = Payload({{1, 4, {1}}, {2, 4, {1, 2, 3, 4, 5, 6}}});
    payload.resize(payload.size() - 5);
    presets->LoadBlob(MakeBlob(124, 0, 3, payload));
    EXPECT_EQ(presets->GetDataChannels(3), std::vector<uint16_t>{1});
    presets->LoadBlob(MakeBlob(124, 0, 3, {}));
    EXPECT_TRUE(presets->GetDataChannels(3).empty());
    EXPECT_TRUE(presets->GetDataIndexes(0).empty());
}

TEST_F(VLumParamDataTest, UsedDeviceTypesLeaveOutZeroAnd255) {
    TRef<VLumParamData*> cues = new VLumParamData(198);
    cues->LoadBlob(MakeBlob(198, 0, 1, Payload({{1, 7, {}}, {2, 0, {}}, {3, 255, {}}}, false, true)));
    cues->LoadBlob(MakeBlob(198, 0, 9, Payload({{1, 254, {}}}, false, true)));
    EXPECT_EQ(cues->GetUsedDeviceTypes(), (std::set<uint8_t>{7, 254}));
    EXPECT_EQ(cues->GetDataIndexes(0), (std::vector<uint32_t>{1, 9}));
}

TEST_F(VLumParamDataTest, ChangedChannels) {
    TRef<VLumParamData*> presets = new VLumParamData(124);
    TRef<VBlob*> before =
        MakeBlob(124, 0, 1, Payload({{1, 4, {1}}, {2, 4, {1}}, {3, 4, {1}}, {4, 4, {1}}, {2000, 4, {}}}));
    TRef<VBlob*> after =
        MakeBlob(124, 0, 1, Payload({{1, 4, {1}}, {2, 5, {1}}, {3, 4, {2}}, {4, 4, {1, 0}}, {9, 4, {}}}));
    EXPECT_EQ(Bits(presets->GetChangedChannels(before, after)), (std::vector<int>{2, 3, 4, 9, 2000}));
    EXPECT_EQ(Bits(presets->GetChangedChannels(TRef<VBlob*>(), after)), (std::vector<int>{1, 2, 3, 4, 9}));
}

TEST_F(VLumParamDataTest, BadChannelsAreLeftOutOfTheItemsChannels) {
    TRef<VLumParamData*> presets = new VLumParamData(124);
    presets->LoadBlob(MakeBlob(124, 0, 2, Payload({{1, 4, {}}, {2, 4, {}}, {2000, 6, {}}})));
    presets->ComputeBadChannels({{1, 4}, {2, 5}, {2000, 7}});
    EXPECT_EQ(presets->GetDataChannels(2), std::vector<uint16_t>{1});
    presets->ComputeBadChannels({{1, 4}, {2, 4}, {2000, 6}});
    EXPECT_EQ(presets->GetDataChannels(2), (std::vector<uint16_t>{1, 2, 2000}));
}

TEST_F(VLumParamDataTest, ACommitMergesEachChangedItemIntoANewBlob) {
    TRef<VLumParamData*> presets = hub->GetPresets();
    presets->LoadBlob(MakeBlob(124, 0, 3, Payload({{1, 4, {1}}, {5, 4, {5}}, {9, 4, {9}}})));
    const uint32_t session = hub->NewSession();
    TRef<VDataEditSession*> edit = presets->GetSession(session);
    ASSERT_TRUE(edit);
    const uint8_t stream[] = {0x77};
    edit->SetRecord(5, 3, 8, stream, 1);
    edit->SetRecord(2, 3, 4, stream, 1);
    edit->DeleteData(9, 3);
    edit->SetRecord(1, 7, 4, stream, 1);
    edit->SetRecord(1, 7, 6, stream, 1); // the later change of a pair wins
    EXPECT_EQ(presets->GetDataStatus(9, 3, session), 1);
    EXPECT_EQ(presets->GetDataStatus(9, 3, 0), 4) << "another session's change";
    EXPECT_EQ(presets->GetDataType(9, 3, session), 4) << "a deletion has no type; the stored one shows";
    EXPECT_EQ(presets->GetDataType(5, 3, session), 8);
    EXPECT_EQ(Bits(presets->GetModifiedChannels(session)), (std::vector<int>{1, 2, 5, 9}));
    hub->CommitSession(session, false);
    ModelPosts posts = Drain();
    ASSERT_EQ(posts.blobs.size(), 2u);
    EXPECT_EQ(posts.blobs[0]->GetIndex(), 3u) << "item 3 before item 7";
    EXPECT_EQ(PayloadOf(posts.blobs[0]), Payload({{1, 4, {1}}, {2, 4, {0x77}}, {5, 8, {0x77}}}));
    EXPECT_EQ(posts.blobs[0]->GetVersion(), 1);
    EXPECT_EQ(posts.blobs[1]->GetIndex(), 7u);
    EXPECT_EQ(PayloadOf(posts.blobs[1]), Payload({{1, 6, {0x77}}}));
    EXPECT_EQ(presets->GetDataStatus(5, 3, session), 0) << "a commit empties the session";
    EXPECT_TRUE(presets->IsSessionIDUsed(session));
}

TEST_F(VLumParamDataTest, AMergedPaletteEndsWithTwoZeroBytes) {
    TRef<VLumParamData*> colours = hub->GetColourPalettes();
    colours->LoadBlob(MakeBlob(125, 0, 1, Payload({{0, 12, {1}}}, true)));
    const uint32_t session = hub->NewSession();
    const uint8_t stream[] = {0x55, 0x66};
    colours->GetSession(session)->SetRecord(30, 1, 30, stream, 2);
    hub->CommitSession(session, true);
    ModelPosts posts = Drain();
    ASSERT_EQ(posts.blobs.size(), 1u);
    EXPECT_EQ(PayloadOf(posts.blobs[0]), (std::vector<uint8_t>{12, 1, 1, 30, 2, 0x55, 0x66, 0, 0}));
    bool primaryTold = false;
    for (const auto& n : posts.notes) primaryTold |= n.tag == 193 && n.value1 == 1010 && n.value2 == 1;
    EXPECT_TRUE(primaryTold) << "a commit with notify tells the primary which item changed";

    colours->GetSession(session)->SetRecord(31, 1, 31, stream, 2);
    clock.Advance(std::chrono::seconds(5));
    colours->CommitSession(session, true);
    EXPECT_TRUE(hub->GetColourPaletteChanged());
    EXPECT_FALSE(hub->GetBeamPaletteChanged());
    EXPECT_EQ(hub->GetReloadTime(), SbPGlue::GetMilliS());
}

TEST_F(VLumParamDataTest, CommittingCueDataWritesNoBlob) {
    TRef<VLumParamData*> cues = hub->GetCueData();
    const uint32_t session = hub->NewSession();
    const uint8_t stream[] = {1};
    cues->GetSession(session)->SetRecord(1, 4, 4, stream, 1);
    hub->CommitSession(session, false);
    EXPECT_TRUE(Drain().blobs.empty());
    EXPECT_EQ(cues->GetDataStatus(1, 4, session), 0);
}

TEST_F(VLumParamDataTest, ANewerBlobUnderAnOpenSessionMarksItsChangedKeysAsConflicts) {
    TRef<VLumParamData*> presets = hub->GetPresets();
    presets->LoadBlob(MakeBlob(124, 0, 3, Payload({{1, 4, {1}}, {2, 4, {2}}})));
    const uint32_t session = hub->NewSession();
    const uint8_t stream[] = {9};
    presets->GetSession(session)->SetRecord(2, 3, 4, stream, 1);
    presets->LoadBlob(MakeBlob(124, 0, 3, Payload({{1, 4, {1}}, {2, 4, {3}}})));
    EXPECT_EQ(presets->GetDataStatus(2, 3, session), 3) << "changed here and underneath";
    EXPECT_EQ(presets->GetDataStatus(1, 3, session), 0);
}

} // namespace
