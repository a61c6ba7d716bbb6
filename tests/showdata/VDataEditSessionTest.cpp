#include "ParamStoreFixture.h"

#include "LogCapture.h"

#include "runtime/SbPGlue.h"

namespace {

class VDataEditSessionTest : public ParamStoreFixture {};

TEST_F(VDataEditSessionTest, TheLatestChangeOfAPairIsReadBackAndCommittedAsTheItemsNewBlob) {
    TRef<VLumParamData*> presets = hub->GetPresets();
    const uint32_t s = presets->NewSession(0);
    ASSERT_EQ(s, 1u);
    presets->SetData(MakeStatus(spot, {{0, 100}}), 3, 12, kFFAllParms, s);
    TRef<VStatusData*> second = MakeStatus(spot, {{0, 200}, {1, 5}});
    presets->SetData(second, 3, 12, kParamColorGroup, s);

    EXPECT_EQ(presets->GetDataStatus(3, 12, s), 1);
    EXPECT_EQ(presets->GetDataStatus(3, 12, 0), 4) << "a change of another session";
    EXPECT_EQ(presets->GetDataStatus(4, 12, s), 0);
    EXPECT_EQ(presets->GetDataType(3, 12, s), 7);
    VStatusDataIterator read = presets->GetData(3, 12, false, s);
    EXPECT_TRUE(read.IsOnLine());
    EXPECT_EQ(read.GetParam(0)->value, 200);
    EXPECT_EQ(read.GetParam(1)->value, 5);
    EXPECT_EQ(ops.presetFilters.back(), kParamColorGroup) << "the filter goes to the preset writer";
    EXPECT_EQ(presets->GetModifiedIndexes(s), (std::set<uint32_t>{12}));
    EXPECT_TRUE(presets->GetModifiedChannels(s).Get(2));

    Drain();
    presets->CommitSession(s, false);
    std::vector<TRef<VBlob*>> saved = Saved();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->GetClassID(), 124);
    EXPECT_EQ(saved[0]->GetIndex(), 12u);
    EXPECT_EQ(saved[0]->GetVersion(), 1);
    EXPECT_EQ(PayloadOf(saved[0]), Concat({ChannelRecord(3, 7, TD(spot, second)), kRecordsEnd}));
    EXPECT_EQ(presets->GetDataStatus(3, 12, s), 0) << "a commit empties the session";
    EXPECT_TRUE(presets->IsSessionIDUsed(s)) << "and leaves it open";
}

TEST_F(VDataEditSessionTest, ACueChannelAtZeroIntensityIsKeptOnlyWithAPresetReference) {
    struct Case {
        uint16_t intensity;
        uint16_t reference;
        bool kept;
    } cases[] = {
        {0, 0, false}, {0, 1000, true}, {0, 1, true}, {0, 1001, false}, {0, 0x8005, false}, {5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.intensity << "/" << c.reference);
        TRef<VLumParamData*> cues = hub->GetCueData();
        const uint32_t s = cues->NewSession(0);
        cues->SetData(MakeStatus(spot, {{0, c.intensity}}, {{0, c.reference}}), 8, 40, kFFAllParms, s);
        EXPECT_EQ(cues->GetDataStatus(8, 40, s), 1) << "a deletion is a change too";
        EXPECT_EQ(cues->GetDataType(8, 40, s), c.kept ? 7 : 0);
        EXPECT_EQ(cues->GetEditData(8, 40, false, s)->GetEntry().online, c.kept);
        cues->DeleteSession(s);
    }
}

TEST_F(VDataEditSessionTest, ABlobChangedUnderneathMarksOnlyItsChangedKeysAsConflicts) {
    TRef<VLumParamData*> presets = hub->GetPresets();
    const auto a = TD(spot, MakeStatus(spot, {{0, 10}}));
    const auto b = TD(spot, MakeStatus(spot, {{0, 20}}));
    ASSERT_TRUE(presets->LoadBlob(MakeBlob(124, 0, 4, Concat({ChannelRecord(3, 7, a), ChannelRecord(5, 7, a), kRecordsEnd}))));
    const uint32_t s = presets->NewSession(0);
    presets->SetData(MakeStatus(spot, {{0, 99}}), 3, 4, kFFAllParms, s);
    presets->SetData(MakeStatus(spot, {{0, 98}}), 5, 4, kFFAllParms, s);

    presets->LoadBlob(MakeBlob(124, 0, 4, Concat({ChannelRecord(3, 7, b), ChannelRecord(5, 7, a), kRecordsEnd})));
    EXPECT_EQ(presets->GetDataStatus(3, 4, s), 3);
    EXPECT_EQ(presets->GetDataStatus(5, 4, s), 1);
    std::vector<uint16_t> keys{5, 3};
    EXPECT_EQ(presets->GetDataStatus(keys, 4, s), 3);
    EXPECT_EQ(keys, (std::vector<uint16_t>{3, 5})) << "the list is sorted in place";
    EXPECT_EQ(presets->GetData(3, 4, false, s).GetParam(0)->value, 20) << "a conflicting change is not read";
    EXPECT_EQ(presets->GetData(5, 4, false, s).GetParam(0)->value, 98);
    EXPECT_EQ(presets->GetEditData(3, 4, false, s)->GetEntry().params[0].value, 99)
        << "but the session's own copy is still what it edits";
}

TEST_F(VDataEditSessionTest, TheStoreDecodesAPairOnceAndItsIteratorFollowsTheCache) {
    TRef<VLumParamData*> presets = hub->GetPresets();
    presets->LoadBlob(MakeBlob(124, 0, 2,
                               Concat({ChannelRecord(1, 7, TD(spot, MakeStatus(spot, {{0, 11}}))),
                                       ChannelRecord(2, 9, TD(wash, MakeStatus(wash, {{4, 40000}}))), kRecordsEnd})));
    const int before = ops.decodes;
    VStatusDataIterator first = presets->GetData(1, 2, false, 0);
    presets->GetData(1, 2, true, 0);
    EXPECT_EQ(ops.decodes, before + 1) << "the resolve flag is not part of the cache key";
    EXPECT_EQ(first.GetParam(0)->value, 11);
    presets->GetData(2, 2, false, 0);
    EXPECT_EQ(ops.decodes, before + 2);
    EXPECT_EQ(first.GetDeviceType(), 9) << "an earlier iterator designates the new entry";
    EXPECT_EQ(first.GetParam(4)->value, 40000);
    EXPECT_FALSE(presets->GetData(3, 2, false, 0).IsOnLine()) << "a key without record";
    EXPECT_FALSE(presets->GetData(1, 1001, false, 0).IsOnLine()) << "an item beyond the class";

    Profiles()->profiles.erase(9);
    presets->LoadBlob(MakeBlob(124, 0, 2, Concat({ChannelRecord(2, 9, TD(wash, MakeStatus(wash, {{4, 1}}))), kRecordsEnd})));
    EXPECT_FALSE(presets->GetData(2, 2, false, 0).IsOnLine()) << "a type without profile decodes to nothing";
}

TEST_F(VDataEditSessionTest, CueDataResolvesMissingValuesFromThePresetsItRefersTo) {
    hub->GetPresets()->LoadBlob(
        MakeBlob(124, 0, 5, Concat({ChannelRecord(3, 7, TD(spot, MakeStatus(spot, {{0, 1}, {1, 77}}))), kRecordsEnd})));
    TRef<VLumParamData*> cues = hub->GetCueData();
    cues->LoadBlob(MakeBlob(198, 0, 1,
                            Concat({kCueNumberBytes,
                                    ChannelRecord(3, 7, TD(spot, MakeStatus(spot, {{0, 50}, {2, 9}}, {{1, 5}}))),
                                    kRecordsEnd})));
    TRef<VStatusData*> plain = cues->GetEditData(3, 1, false, 0);
    EXPECT_FALSE(plain->GetEntry().params[1].flags & kStatusValueFlag);
    cues->LoadBlob(MakeBlob(198, 0, 1,
                            Concat({kCueNumberBytes,
                                    ChannelRecord(3, 7, TD(spot, MakeStatus(spot, {{0, 50}, {2, 9}}, {{1, 5}}))),
                                    kRecordsEnd})));
    const StatusParam* resolved = cues->GetData(3, 1, true, 0).GetParam(1);
    EXPECT_TRUE(resolved->flags & kStatusValueFlag);
    EXPECT_EQ(resolved->value, 77);
    EXPECT_EQ(resolved->reference, 5) << "the reference stays";
}

TEST_F(VDataEditSessionTest, ACommitMergesItemByItemAndCueDataIsNeverWrittenHere) {
    TRef<VLumParamData*> presets = hub->GetPresets();
    const uint32_t s = presets->NewSession(0);
    presets->SetData(MakeStatus(spot, {{0, 1}}), 2, 7, kFFAllParms, s);
    presets->SetData(MakeStatus(spot, {{0, 2}}), 1, 3, kFFAllParms, s);
    presets->SetData(MakeStatus(spot, {{0, 3}}), 9, 3, kFFAllParms, s);
    Drain();
    presets->CommitSession(s, false);
    std::vector<TRef<VBlob*>> saved = Saved();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]->GetIndex(), 3u);
    EXPECT_EQ(saved[1]->GetIndex(), 7u);

    TRef<VLumParamData*> cues = hub->GetCueData();
    const uint32_t c = cues->NewSession(0);
    cues->SetData(MakeStatus(spot, {{0, 1}}), 2, 7, kFFAllParms, c);
    cues->CommitSession(c, false);
    EXPECT_TRUE(Saved().empty());
    EXPECT_EQ(cues->GetDataStatus(2, 7, c), 0);
}

TEST_F(VDataEditSessionTest, AMergeKeepsKeysAscendingWhateverOrderTheOldRecordsHad) {
    struct Case {
        const char* name;
        uint16_t classID;
        std::vector<uint16_t> oldKeys;
        std::vector<uint16_t> expected;
    } cases[] = {
        {"ascending", 124, {1, 5, 9}, {1, 3, 9, 12}},
        {"out of order", 124, {9, 1, 5}, {1, 3, 9, 12}},
        {"palette", 125, {5, 9, 1}, {1, 3, 9, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool palette = c.classID == 125;
        TRef<VLumParamData*> store = hub->GetParamStore(c.classID);
        std::vector<uint8_t> payload;
        for (uint16_t k : c.oldKeys) payload = Concat({payload, ChannelRecord(k, palette ? uint8_t(k) : uint8_t(7), {1, uint8_t(k)}, palette)});
        payload = Concat({payload, kRecordsEnd});
        ASSERT_TRUE(store->LoadBlob(MakeBlob(c.classID, 0, 2, payload)));
        const uint32_t s = store->NewSession(0);
        TRef<VDataEditSession*> session = store->GetSession(s);
        const uint8_t three = 3, twelve = 12;
        session->SetRecord(3, 2, palette ? 3 : 7, &three, 1);
        session->DeleteData(5, 2);
        session->SetRecord(12, 2, palette ? 12 : 7, &twelve, 1);
        Drain();
        store->CommitSession(s, false);
        std::vector<TRef<VBlob*>> saved = Saved();
        ASSERT_EQ(saved.size(), 1u);
        store->LoadBlob(saved[0]);
        EXPECT_EQ(store->GetDataChannels(2), c.expected);
        const std::vector<uint8_t> merged = PayloadOf(saved[0]);
        ASSERT_GE(merged.size(), 2u);
        EXPECT_EQ(std::vector<uint8_t>(merged.end() - 2, merged.end()), kRecordsEnd);
        store->DeleteSession(s);
    }
}

TEST_F(VDataEditSessionTest, KeyListStatusAndIndexesFindItemsChangedForAnyListedKey) {
    TRef<VLumParamData*> presets = hub->GetPresets();
    const auto td = TD(spot, MakeStatus(spot, {{0, 10}}));
    presets->LoadBlob(MakeBlob(124, 0, 1, Concat({ChannelRecord(3, 7, td), kRecordsEnd})));
    presets->LoadBlob(MakeBlob(124, 0, 2, Concat({ChannelRecord(4, 7, td), kRecordsEnd})));
    const uint32_t s = presets->NewSession(0);
    presets->SetData(MakeStatus(spot, {{0, 10}}), 8, 2, kFFAllParms, s);
    presets->SetData(MakeStatus(spot, {{0, 10}}), 8, 9, kFFAllParms, s);

    std::vector<uint16_t> three{3};
    std::vector<uint16_t> range{3, 6, 8};
    EXPECT_EQ(presets->GetDataIndexes(3, s), (std::vector<uint32_t>{1}));
    EXPECT_EQ(presets->GetDataIndexes(8, s), (std::vector<uint32_t>{2}))
        << "item 9 has no blob, so its change is not listed";
    EXPECT_EQ(presets->GetDataIndexes(8, 0), (std::vector<uint32_t>{})) << "another session's change";
    EXPECT_EQ(presets->GetDataIndexes(three, s), (std::vector<uint32_t>{1}));
    EXPECT_EQ(presets->GetDataIndexes(range, s), (std::vector<uint32_t>{1, 2}));
    std::vector<uint16_t> none;
    EXPECT_EQ(presets->GetDataStatus(none, 2, s), 0);
}

TEST_F(VDataEditSessionTest, CopiesRefuseMissingTypesAndProfilesAndConvertBetweenLayouts) {
    {
        LogCapture log;
        hub->GetColourPalettes()->CopyPaletteData(0, 9, false, 0);
        hub->GetColourPalettes()->CopyPaletteData(7, 33, false, 0);
        hub->GetPresets()->CopyChannelData(1, 2, 33, 0);
        EXPECT_TRUE(log.Contains("••• Error: VLumParamData::CopyPaletteData failed.  Bad source or destination types."));
        EXPECT_TRUE(log.Contains("••• Error: VLumParamData::CopyPaletteData failed.  Bad destination or source profile."));
        EXPECT_TRUE(log.Contains("••• Error: VLumParamData::CopyChannelData failed.  Bad destination type or missing prifile"));
    }
    EXPECT_TRUE(Saved().empty());

    struct Case {
        bool onlyMissing;
        std::vector<uint32_t> itemsWritten;
    } cases[] = {{false, {1, 2}}, {true, {1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onlyMissing);
        TRef<VLumParamData*> colours = hub->GetColourPalettes();
        colours->LoadBlob(MakeBlob(125, 0, 1, Concat({ChannelRecord(7, 7, TD(spot, MakeStatus(spot, {{0, 33}})), true), kRecordsEnd})));
        colours->LoadBlob(MakeBlob(125, 0, 2, Concat({ChannelRecord(9, 9, TD(wash, MakeStatus(wash, {{0, 44}})), true), kRecordsEnd})));
        ops.conversions.clear();
        Drain();
        colours->CopyPaletteData(7, 9, c.onlyMissing, 0);
        std::vector<TRef<VBlob*>> saved = Saved();
        std::vector<uint32_t> written;
        for (auto& b : saved) written.push_back(b->GetIndex());
        EXPECT_EQ(written, c.itemsWritten);
        EXPECT_EQ(ops.conversions, (std::vector<TestProfileOps::Conversion>{{7, 9, false}}));
        colours->LoadBlob(saved[0]);
        EXPECT_EQ(colours->GetDataChannels(1), (std::vector<uint16_t>{7, 9}));
        EXPECT_EQ(colours->GetData(9, 1, false, 0).GetParam(0)->value, 33);
        if (!c.onlyMissing) {
            EXPECT_EQ(PayloadOf(saved[1]), kRecordsEnd) << "item 2 had no source data";
        }
        EXPECT_TRUE(hub->GetColourPaletteChanged()) << "an own session commits with notify";
        hub->SetColourPaletteChanged(false);
    }

    TRef<VLumParamData*> presets = hub->GetPresets();
    presets->LoadBlob(MakeBlob(124, 0, 6, Concat({ChannelRecord(3, 7, TD(spot, MakeStatus(spot, {{0, 12}}))), kRecordsEnd})));
    ops.conversions.clear();
    Drain();
    presets->CopyChannelData(3, 8, 9, 0);
    std::vector<TRef<VBlob*>> saved = Saved();
    ASSERT_EQ(saved.size(), 1u);
    presets->LoadBlob(saved[0]);
    EXPECT_EQ(presets->GetDataChannels(6), (std::vector<uint16_t>{3, 8}));
    EXPECT_EQ(presets->GetDataType(8, 6, 0), 9);
    EXPECT_EQ(ops.conversions, (std::vector<TestProfileOps::Conversion>{{7, 9, true}}));
}

TEST_F(VDataEditSessionTest, DeletingAKeyEverywhereAsksTheHubToReloadIt) {
    TRef<VLumParamData*> presets = hub->GetPresets();
    const auto td = TD(spot, MakeStatus(spot, {{0, 10}}));
    presets->LoadBlob(MakeBlob(124, 0, 1, Concat({ChannelRecord(3, 7, td), kRecordsEnd})));
    presets->LoadBlob(MakeBlob(124, 0, 4, Concat({ChannelRecord(3, 7, td), ChannelRecord(5, 7, td), kRecordsEnd})));
    AdvanceMs(5000);
    const uint32_t s = presets->NewSession(0);
    presets->DeleteData(3, s);
    EXPECT_EQ(presets->GetModifiedIndexes(s), (std::set<uint32_t>{1, 4}));
    EXPECT_TRUE(hub->GetReloadChannels().Get(2));
    EXPECT_EQ(hub->GetReloadTime(), SbPGlue::GetMilliS());

    Profiles();
    LoadedPatch()->channelTypes = {{11, 9}, {12, 7}, {13, 9}};
    hub->GetReloadChannels().ClearAll();
    const uint32_t p = hub->GetColourPalettes()->NewSession(0);
    hub->GetColourPalettes()->DeleteData(9, p);
    EXPECT_EQ(hub->GetReloadChannels().CountBits(), 2) << "a palette key reloads the channels of its type";
    EXPECT_TRUE(hub->GetReloadChannels().Get(10));
    EXPECT_TRUE(hub->GetReloadChannels().Get(12));
}

TEST_F(VDataEditSessionTest, ConvertingDataTypesRewritesMappedRecordsAndLeavesUnconvertibleOnes) {
    TRef<VLumParamData*> presets = hub->GetPresets();
    presets->LoadBlob(MakeBlob(124, 0, 2,
                               Concat({ChannelRecord(1, 7, TD(spot, MakeStatus(spot, {{0, 10}}))),
                                       ChannelRecord(2, 33, {1, 0}), kRecordsEnd})));
    uint8_t map[256] = {};
    map[7] = 9;
    map[33] = 7;
    const uint32_t s = presets->NewSession(0);
    Drain();
    LogCapture log;
    presets->ConvertChannelDataType(map, s, nullptr, true);
    EXPECT_TRUE(log.Contains("not converted to type 7: missing profile"));
    std::vector<TRef<VBlob*>> saved = Saved();
    ASSERT_EQ(saved.size(), 1u);
    presets->LoadBlob(saved[0]);
    EXPECT_EQ(presets->GetDataType(1, 2, 0), 9);
    EXPECT_EQ(presets->GetDataType(2, 2, 0), 33) << "kept as recorded";
}

} // namespace

namespace {

// A profile writer whose length byte claims more than it wrote.
class OverclaimingOps : public TestProfileOps {
public:
    void StatusToTDPresetStream(VProfile*, VOBufferStream& out, VStatusDataMutableIterator&, VFuncFilter) override {
        const uint8_t bytes[] = {200, 1, 2, 3};
        out.Write(bytes, sizeof bytes);
    }
};

class VDataEditSessionBoundTest : public ParamStoreFixture {};

TEST_F(VDataEditSessionBoundTest, ARecordSaysNoMoreThanTheWriterWrote) {
    OverclaimingOps overclaiming;
    TRef<VLumParamData*> presets = hub->GetPresets();
    const uint32_t s = presets->NewSession(0);
    presets->SetData(MakeStatus(spot, {{0, 1}}), 3, 1, kFFAllParms, s);
    Drain();
    presets->CommitSession(s, false);
    std::vector<TRef<VBlob*>> saved = Saved();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(PayloadOf(saved[0]), Concat({{3, 0, 7, 3, 1, 2, 3}, kRecordsEnd}));
}

} // namespace
