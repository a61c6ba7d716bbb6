#include "LogCapture.h"
#include "ParamStoreFixture.h"

#include "foundation/VCDesc.h"
#include "foundation/VLumData.h"
#include "foundation/VUtilities.h"
#include "runtime/SbPGlue.h"
#include "platform/archive/KeyedArchive.h"
#include "platform/foundation/PlDictionary.h"

namespace {

class VCueDataFormsTest : public ParamStoreFixture {
protected:
    TRef<VCueList*> List() { return hub->GetCueList(); }
    TRef<VBlob*> TDBlob(uint32_t id, const std::vector<uint8_t>& records, bool terminated = true) {
        return MakeBlob(198, 0, id, Concat({kCueNumberBytes, records, terminated ? kRecordsEnd : std::vector<uint8_t>{}}));
    }
    TRef<VStatusData*> Timed(TestProfile& p, unsigned index, uint16_t time, uint16_t delay) {
        TRef<VStatusData*> e = MakeStatus(p, {{0, 100}, {index, 3}});
        e->GetEntry().params[index].time = time;
        e->GetEntry().params[index].delay = delay;
        return e;
    }
};

TEST_F(VCueDataFormsTest, ACueNumberAloneConvertsToACueNumberAndTheEndOfTheLists) {
    TRef<VBlob*> tis = List()->BuildTISCueDataBlobFromTD(TDBlob(33, {}, false));
    ASSERT_TRUE(tis);
    EXPECT_EQ(tis->GetClassID(), 198);
    EXPECT_EQ(tis->GetSubClassID(), 0);
    EXPECT_EQ(tis->GetVersion(), 2);
    EXPECT_EQ(tis->GetIndex(), 33u);
    EXPECT_EQ(PayloadOf(tis), Concat({kCueNumberBytes, kRecordsEnd}));
    for (auto convert : {&VCueListBase::BuildTISCueDataBlobFromTD, &VCueListBase::BuildNSCueDataBlobFromTD,
                         &VCueListBase::BuildTDCueDataBlobFromTIS, &VCueListBase::BuildTDCueDataBlobFromNS})
        EXPECT_FALSE(((*List()).*convert)(MakeBlob(198, 0, 33))) << "a source without payload";
}

TEST_F(VCueDataFormsTest, TDToTISAndBackKeepsEveryChannelThatHasAProfile) {
    const auto three = ChannelRecord(3, 7, TD(spot, MakeStatus(spot, {{0, 200}, {1, 700}}, {{2, 12}})));
    const auto four = ChannelRecord(4, 33, {2, 0xAA, 0xBB});
    const auto five = ChannelRecord(5, 9, TD(wash, MakeStatus(wash, {{0, 10}, {4, 40000}})));
    for (bool terminated : {true, false}) {
        SCOPED_TRACE(terminated);
        TRef<VBlob*> td = TDBlob(7, Concat({three, four, five}), terminated);
        TRef<VBlob*> tis = List()->BuildTISCueDataBlobFromTD(td);
        ASSERT_TRUE(tis);
        std::vector<uint16_t> lists;
        const std::vector<uint8_t> payload = PayloadOf(tis);
        for (VCDesc d = VCDesc::CreateVCDesc(payload.data() + 4, uint32_t(payload.size() - 4)); !d.IsNull() && !d.IsTerminator();
             d = d.SafeNextDesc(0, payload.data() + payload.size())) {
            lists.push_back(d.GetKey());
            EXPECT_EQ(d.KeyItem(1).ToUInt32(), d.GetKey() == 3 ? 7u : 9u);
        }
        EXPECT_EQ(lists, (std::vector<uint16_t>{3, 5})) << "channel 4's type has no profile";

        TRef<VBlob*> back = List()->BuildTDCueDataBlobFromTIS(tis);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetVersion(), 2);
        EXPECT_EQ(PayloadOf(back), Concat({kCueNumberBytes, three, five, kRecordsEnd}));

        std::string text;
        List()->TISBlobToLogText(tis, text);
        const std::string b = Bullet();
        EXPECT_EQ(text, b + "CD Cue: 5.00\n" + b + "CDC Channel: 3\n" + b + "CDC Channel: 5\n");
    }
}

TEST_F(VCueDataFormsTest, ADamagedTISStreamIsRefusedWithALogLine) {
    std::vector<uint8_t> payload = Concat({kCueNumberBytes, {0x03, 0xF0, 0xFF, 0xFF, 0x7F}});
    LogCapture log;
    EXPECT_FALSE(List()->BuildTDCueDataBlobFromTIS(MakeBlob(198, 0, 2, payload)));
    EXPECT_TRUE(log.Contains("damaged descriptor stream"));
    std::string text;
    List()->TISBlobToLogText(MakeBlob(198, 0, 2, payload), text);
    EXPECT_EQ(text, std::string(Bullet()) + "CD Cue: 5.00\n") << "the channels end quietly";
}

TEST_F(VCueDataFormsTest, TheNSFormArchivesOneDictionaryPerChannelAndCannotComeBackWithoutAnInverse) {
    TRef<VBlob*> td = TDBlob(9, Concat({ChannelRecord(3, 7, TD(spot, MakeStatus(spot, {{0, 200}}))),
                                        ChannelRecord(4, 33, {0}),
                                        ChannelRecord(12, 9, TD(wash, MakeStatus(wash, {{4, 5}})))}));
    TRef<VBlob*> ns = List()->BuildNSCueDataBlobFromTD(td);
    ASSERT_TRUE(ns);
    EXPECT_EQ(ns->GetVersion(), 0);
    EXPECT_EQ(ns->GetIndex(), 9u);
    const std::vector<uint8_t> payload = PayloadOf(ns);
    std::string error;
    platform::PlObject root = platform::KeyedUnarchiver::unarchivedObject(payload.data(), payload.size(), {}, &error);
    ASSERT_TRUE(root.isDictionary()) << error;
    platform::PlDictionary d = root.asDictionary();
    EXPECT_EQ(d.count(), 2u);
    EXPECT_TRUE(d.objectForKey("3").asDictionary().containsKey("0"));
    EXPECT_TRUE(d.objectForKey("12").asDictionary().containsKey("4"));

    LogCapture log;
    EXPECT_FALSE(List()->BuildTDCueDataBlobFromNS(ns));
    EXPECT_TRUE(log.Contains("channel 3 cannot be read back"));
    EXPECT_FALSE(List()->BuildTDCueDataBlobFromNS(MakeBlob(198, 0, 9, {1, 2, 3})));
}

TEST_F(VCueDataFormsTest, PresetUtilisationCollectsReferencesAndMarksMalformedCues) {
    const auto refers = ChannelRecord(3, 7, TD(spot, MakeStatus(spot, {{0, 1}, {2, 4}}, {{1, 12}})));
    const auto refers2 = ChannelRecord(8, 7, TD(spot, MakeStatus(spot, {{0, 1}}, {{2, 12}, {1, 1000}})));
    struct Case {
        const char* name;
        uint32_t id;
        std::vector<uint8_t> payload;
        bool bad;
        std::vector<uint32_t> presets;
    } cases[] = {
        {"well formed", 4, Concat({kCueNumberBytes, refers, refers2, kRecordsEnd}), false, {12, 1000}},
        {"no terminator", 4, Concat({kCueNumberBytes, refers}), true, {12}},
        {"channel 0 before the end", 4, Concat({kCueNumberBytes, refers, kRecordsEnd, refers2}), true, {12}},
        {"channel cut by the end", 4, Concat({kCueNumberBytes, refers, {8}}), true, {12}},
        {"type 0", 4, Concat({kCueNumberBytes, refers, ChannelRecord(5, 0, {0}), refers2, kRecordsEnd}), true, {12}},
        {"type without profile", 4, Concat({kCueNumberBytes, ChannelRecord(5, 40, {0}), refers, kRecordsEnd}), true, {}},
        {"beyond the cue IDs", 10001, Concat({kCueNumberBytes, refers}), false, {12}},
        {"cue number alone", 4, kCueNumberBytes, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List()->GetBadCueData().ClearAll();
        VPresetUtilizationBuilder builder;
        List()->GetPresetUtilizations(MakeBlob(198, 0, c.id, c.payload), builder);
        std::vector<uint32_t> presets;
        for (const auto& u : builder.GetUtilizations()) {
            presets.push_back(u.preset);
            EXPECT_TRUE(u.channels.Get(2) || u.channels.Get(7));
        }
        EXPECT_EQ(presets, c.presets);
        EXPECT_EQ(List()->GetBadCueData().Get(c.id <= 10000 ? c.id : 0), c.bad);
    }
}

TEST_F(VCueDataFormsTest, AChannelsMaximumTimeCountsFilteredTimesAndOnlyTimedDownTimes) {
    const uint16_t s150 = VLumData::PackTime(150, false), s50 = VLumData::PackTime(50, false);
    const uint16_t s400 = VLumData::PackTime(400, false);
    struct Case {
        const char* name;
        VFuncFilter filter;
        uint16_t downTime;
        uint32_t expected;
    } cases[] = {
        {"inside the filter", kFullFilter, 0, 200},
        {"outside it", VFuncFilter().SetParam(1), 0, 0},
        {"a longer down time", kFullFilter, s400, 400},
        {"a down rate does not count", kFullFilter, 0xC000 | 500, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRef<VStatusData*> e = Timed(spot, 2, s150, s50);
        e->GetEntry().downTime = c.downTime;
        const std::vector<uint8_t> td = TD(spot, e);
        VIBufferStream in(td.data() + 1, td[0]);
        EXPECT_EQ(List()->GetChannelMaxTime(3, in, c.filter, 7, td[0]), c.expected);
    }
    VIBufferStream none(nullptr, 0);
    EXPECT_EQ(List()->GetChannelMaxTime(3, none, kFullFilter, 40, 0), 0u) << "a type without profile";
}

TEST_F(VCueDataFormsTest, AChangedMaximumCueTimeIsReportedToThePrimary) {
    TRef<VCue*> cue = List()->NewCue(500, 4);
    ASSERT_TRUE(cue);
    const uint16_t s150 = VLumData::PackTime(150, false), s50 = VLumData::PackTime(50, false);
    TRef<VBlob*> td = TDBlob(4, Concat({ChannelRecord(3, 7, TD(spot, Timed(spot, 1, s150, s50))),
                                        ChannelRecord(9, 7, TD(spot, Timed(spot, 2, s50, 0)))}));
    auto sent = [this] {
        std::vector<std::pair<uint32_t, uint16_t>> out;
        for (auto& m : DrainQueue(kCommQueueID).msgs) {
            if (m->GetMsgID() != 54) continue;
            EXPECT_EQ(m->GetMsgDest(), 10001) << "this console is its own primary";
            uint32_t number;
            uint16_t packed;
            std::memcpy(&number, m->GetDataPtr(), 4);
            std::memcpy(&packed, m->GetDataPtr() + 4, 2);
            out.emplace_back(number, packed);
        }
        return out;
    };
    sent();
    List()->SetMaxCueTime(td, 500);
    EXPECT_EQ(sent(), (std::vector<std::pair<uint32_t, uint16_t>>{{500, VLumData::PackTime(200, false)}}));
    cue->SetMaxCueTime(200);
    List()->SetMaxCueTime(td, 500);
    EXPECT_TRUE(sent().empty()) << "unchanged";
    List()->SetMaxCueTime(td, 600);
    EXPECT_TRUE(sent().empty()) << "no cue of that number";
    List()->SetMaxCueTime(MakeBlob(198, 0, 4), 600);
    EXPECT_EQ(sent(), (std::vector<std::pair<uint32_t, uint16_t>>{{600, 0}})) << "no channel data";
}

} // namespace
