#include "LogCapture.h"
#include "ShowDataTestSupport.h"

#include "foundation/VCDesc.h"
#include "foundation/VCDescStream.h"
#include "foundation/VOBufferStream.h"
#include "showdata/VCueStackData.h"
#include "showdata/VDynamicPalette.h"
#include "showdata/VLumDefaultsData.h"
#include "showdata/VShowData.h"

#include <cstring>

namespace {

using Change = RecordingShowData::Change;

std::vector<uint8_t> StackRecord(uint32_t flags, uint16_t rate = 100, uint8_t priority = 0) {
    CueStackRecord r{};
    r.flags = flags;
    r.rate = rate;
    r.priority = priority;
    std::vector<uint8_t> out(sizeof r);
    std::memcpy(out.data(), &r, sizeof r);
    return out;
}

class CueStoresTest : public ShowDataFixture {};

TEST_F(CueStoresTest, CueStackEditsAreClampedAndChangeTheStoredBlob) {
    TRef<VCueStackData*> stacks = hub->GetCueStacks();
    stacks->LoadBlob(MakeBlob(105, 0, 4, StackRecord(kCueStackValid)));
    TRef<VCueStackInfo*> info = stacks->GetCueStackInfo(4);
    struct Case {
        unsigned short rate;
        uint16_t storedRate;
        unsigned char priority;
        uint8_t storedPriority;
    } cases[] = {
        {0, 1, 0, 0}, {1, 1, 10, 10}, {999, 999, 11, 10}, {1000, 999, 200, 10}, {65535, 999, 255, 10}};
    for (const auto& c : cases) {
        info->SetRate(c.rate);
        info->SetPriority(c.priority);
        EXPECT_EQ(info->GetRate(), c.storedRate) << c.rate;
        EXPECT_EQ(info->GetPriority(), c.storedPriority) << int(c.priority);
    }
    info->SetLoop(true);
    info->SetIndependent(true);
    info->SetLoop(false);
    info->SetFollowTime(300);
    info->SetFF(kParamColorGroup);
    EXPECT_FALSE(info->GetLoop());
    EXPECT_TRUE(info->GetIndependent());
    const auto* stored = static_cast<const CueStackRecord*>(stacks->GetBlob(4)->GetDataPtr());
    EXPECT_EQ(stored->flags, kCueStackValid | kCueStackIndependent) << "the view edits the store's own blob";
    EXPECT_EQ(stored->followTime, 300);
    EXPECT_EQ(stored->filter, kParamColorGroup);
    info->CommitEdit();
    EXPECT_EQ(Drain().blobs.size(), 1u);
}

TEST_F(CueStoresTest, UnusableCueStackRecordsReadAsDefaultsAndRefuseEdits) {
    TRef<VCueStackData*> stacks = hub->GetCueStacks();
    stacks->LoadBlob(MakeBlob(105, 0, 1, StackRecord(0, 50, 5)));       // not valid
    stacks->LoadBlob(MakeBlob(105, 0, 2, std::vector<uint8_t>(27, 1))); // too short, valid bit set
    for (unsigned n : {1u, 2u, 3u, 1001u}) {
        TRef<VCueStackInfo*> info = stacks->GetCueStackInfo(n);
        info->SetRate(7);
        info->SetPriority(3);
        EXPECT_FALSE(info->IsStackValid()) << n;
        EXPECT_EQ(info->GetRate(), 100) << n;
        EXPECT_EQ(info->GetPriority(), 0) << n;
        EXPECT_TRUE(info->GetFF().IsEmpty()) << n;
    }
    EXPECT_EQ(static_cast<const CueStackRecord*>(stacks->GetBlob(1)->GetDataPtr())->rate, 50);
}

TEST_F(CueStoresTest, NextStackIDFindsTheFollowingStoredStack) {
    TRef<VCueStackData*> stacks = hub->GetCueStacks();
    for (uint32_t n : {1u, 7u, 1000u}) stacks->LoadBlob(MakeBlob(105, 0, n, StackRecord(kCueStackValid)));
    struct Case {
        unsigned after, next;
    } cases[] = {{0, 1}, {1, 7}, {6, 7}, {7, 1000}, {999, 1000}, {1000, 0}, {5000, 0}};
    for (const auto& c : cases) EXPECT_EQ(stacks->NextStackID(c.after), c.next) << c.after;
    stacks->LoadBlob(MakeBlob(105, 0, 1000, {}));
    EXPECT_EQ(stacks->NextStackID(7), 0u);
}

TEST_F(CueStoresTest, CueStackChangesAreReportedByKind) {
    TRef<VCueStackData*> stacks = hub->GetCueStacks();
    stacks->LoadBlob(EndBlob(105));
    hub->changes.clear();
    EXPECT_TRUE(stacks->LoadBlob(MakeBlob(105, 0, 3, {}))) << "an empty blob for an empty slot";
    stacks->LoadBlob(MakeBlob(105, 0, 3, StackRecord(1)));
    stacks->LoadBlob(MakeBlob(105, 0, 3, StackRecord(3)));
    stacks->LoadBlob(MakeBlob(105, 0, 3, {}));
    EXPECT_FALSE(stacks->LoadBlob(MakeBlob(105, 0, 1001, StackRecord(1))));
    EXPECT_FALSE(stacks->LoadBlob(MakeBlob(104, 0, 3, StackRecord(1))));
    EXPECT_EQ(hub->changes, (std::vector<Change>{{1, 105, 3, 0, 0}, {8, 105, 3, 0, 0}, {11, 105, 3, 0, 0}}));
}

// A dynamic-palette payload: one list per parameter ID with its key-value
// pairs, then two zero bytes.
std::vector<uint8_t>
Palette(const std::vector<std::pair<uint16_t, std::vector<std::pair<uint16_t, int>>>>& lists) {
    VCDescStream desc(256);
    for (const auto& [param, keys] : lists) {
        desc.OpenList(param);
        for (const auto& [key, value] : keys) desc.WriteSInt16(key, static_cast<int16_t>(value));
        desc.CloseList();
    }
    const uint16_t end = 0;
    desc.GetStream()->Write(&end, 2);
    const uint8_t* p = desc.GetStream()->GetBuffer();
    return std::vector<uint8_t>(p, p + desc.GetStream()->GetPosition());
}

TEST_F(CueStoresTest, APaletteFilterNamesTheParametersWithEntries) {
    TRef<VDynamicPalette*> palettes = hub->GetDynamicPalettes();
    palettes->LoadBlob(MakeBlob(104, 0, 3, Palette({{1, {{1, 1}}}, {5, {{3, 2}}}, {60, {{3, 2}}}})));
    const VFuncFilter filter = palettes->GetPaletteFilter(3);
    EXPECT_TRUE(filter.HasParam(1) && filter.HasParam(5));
    EXPECT_EQ(filter, VFuncFilter().SetParam(1).SetParam(5)) << "key 60 is no parameter";
    EXPECT_TRUE(palettes->GetPaletteFilter(4).IsEmpty());
}

TEST_F(CueStoresTest, APaletteEntryIsReadReplacedAndRemoved) {
    TRef<VDynamicPalette*> palettes = hub->GetDynamicPalettes();
    palettes->LoadBlob(MakeBlob(
        104, 0, 3,
        Palette({{2, {{1, 4}, {3, 6}, {4, -20}, {5, 30}, {6, 90}, {7, 2}}}, {9, {{3, 1}, {4, 5}}}})));
    DynamicPaletteInfo info;
    palettes->GetPaletteInfo(3, 2, info);
    EXPECT_EQ(info.key1, 4);
    EXPECT_EQ(info.dynType, 6);
    EXPECT_EQ(info.dynRate, -20);
    EXPECT_EQ(info.dynSize, 30);
    EXPECT_EQ(info.dynOrientation, 90);
    EXPECT_EQ(info.key7, 2);

    DynamicPaletteInfo replacement;
    replacement.key1 = 3;
    replacement.dynType = 2;
    replacement.dynRate = 11;
    palettes->SetPaletteInfo(replacement, 3, 9);
    ModelPosts posts = Drain();
    ASSERT_EQ(posts.blobs.size(), 1u) << "the rewritten item is handed to storage";
    palettes->GetPaletteInfo(3, 9, info);
    EXPECT_EQ(info.key1, 3);
    EXPECT_EQ(info.dynType, 2);
    EXPECT_EQ(info.dynRate, 11);
    EXPECT_EQ(info.key2, 0u);
    palettes->GetPaletteInfo(3, 2, info);
    EXPECT_EQ(info.dynRate, -20) << "the other entries are kept";

    DynamicPaletteInfo none;
    palettes->SetPaletteInfo(none, 3, 2);
    EXPECT_EQ(palettes->GetPaletteFilter(3), VFuncFilter().SetParam(9)) << "an all-zero entry is removed";

    DynamicPaletteInfo stop;
    stop.key1 = 7;
    palettes->SetPaletteInfo(stop, 3, 9);
    palettes->GetPaletteInfo(3, 9, info);
    EXPECT_EQ(info.key1, 1) << "an entry without dynamics type stops the parameter's dynamics";
    EXPECT_EQ(info.dynType, 0);
}

TEST_F(CueStoresTest, ADamagedPaletteReadsEmptyAndItemTenIsRebuiltAsStopAll) {
    TRef<VDynamicPalette*> palettes = hub->GetDynamicPalettes();
    const std::vector<uint8_t> damaged = {0x21, 0x7F, 0xFF, 0xFF, 0xFF, 0x01};
    palettes->LoadBlob(MakeBlob(104, 0, 3, damaged));
    palettes->LoadBlob(MakeBlob(104, 0, 10, damaged));
    DynamicPaletteInfo info;
    info.key1 = 9;
    {
        LogCapture log;
        palettes->GetPaletteInfo(3, 1, info);
        EXPECT_EQ(info.key1, 0);
        EXPECT_TRUE(palettes->GetPaletteFilter(3).IsEmpty());
        EXPECT_TRUE(log.Contains("Ignoring Invalid dynamic palette 3 show data.")) << log.Text();
        EXPECT_TRUE(log.Contains("Sanity check failed for dynamic palette item 3")) << log.Text();
    }
    palettes->GetPaletteInfo(10, 1, info);
    EXPECT_EQ(info.key1, 0) << "the call reads the damaged record it was made for";
    EXPECT_EQ(Drain().blobs.size(), 1u) << "the rebuilt item is stored";
    EXPECT_EQ(palettes->GetPaletteFilter(10), kParamAllUsed);
    palettes->GetPaletteInfo(10, 14, info);
    EXPECT_EQ(info.key1, 1);
    EXPECT_EQ(info.dynType, 0);
}

TEST_F(CueStoresTest, TheStopAllRecordCoversEveryParameterInUse) {
    BlobHeader* record = VDynamicPalette::FixupStopAllDynamic(500);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->classID, 104);
    EXPECT_EQ(record->index, 500u);
    EXPECT_EQ(record->version, 1);
    EXPECT_EQ(record->stampSeconds, 0u);
    EXPECT_EQ(VCDesc::SanityCheck(record + 1, record->length - 24, 0xFFFF, false), 0u);
    const auto* end = reinterpret_cast<const uint8_t*>(record) + record->length;
    EXPECT_EQ(end[-1], 0);
    EXPECT_EQ(end[-2], 0);
    std::free(record);
    EXPECT_EQ(VDynamicPalette::FixupStopAllDynamic(0), nullptr);
    EXPECT_EQ(VDynamicPalette::FixupStopAllDynamic(501), nullptr);
}

std::vector<uint8_t>
Records(const std::vector<std::tuple<uint16_t, uint8_t, std::vector<uint8_t>>>& records) {
    std::vector<uint8_t> out;
    for (const auto& [channel, type, bytes] : records) {
        out.push_back(static_cast<uint8_t>(channel & 0xFF));
        out.push_back(static_cast<uint8_t>(channel >> 8));
        out.push_back(type);
        out.push_back(static_cast<uint8_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

TEST_F(CueStoresTest, LuminaireDefaultsNameTheDeviceTypesOfTheirRecords) {
    TRef<VLumDefaultsData*> defaults = hub->GetLumDefaults();
    defaults->LoadBlob(MakeBlob(203, 0, 1, Records({{1, 7, {1, 2}}, {2, 0, {}}, {0, 9, {}}, {3, 12, {}}})));
    defaults->LoadBlob(MakeBlob(203, 0, 2, Records({{2001, 40, {}}, {5, 41, {}}})));
    defaults->LoadBlob(MakeBlob(203, 0, 59, Records({{9, 8, {1, 2, 3}}})));
    std::vector<uint8_t> cut = Records({{4, 30, {}}, {5, 31, {1, 2, 3, 4}}});
    cut.resize(cut.size() - 2);
    defaults->LoadBlob(MakeBlob(203, 0, 3, cut));
    EXPECT_FALSE(defaults->LoadBlob(MakeBlob(203, 0, 60, Records({{1, 50, {}}}))));
    LogCapture log;
    EXPECT_EQ(defaults->GetUsedDeviceTypes(), (std::set<uint8_t>{0, 7, 8, 30, 31}));
    EXPECT_TRUE(log.Contains("Dowloader Catch")) << "the record cut off by the item's end";
    EXPECT_TRUE(log.Contains("Used Default Data Device Types"));
}

TEST_F(CueStoresTest, LuminaireDefaultsKeepTheirItemsWithoutReportingChanges) {
    TRef<VLumDefaultsData*> defaults = hub->GetLumDefaults();
    defaults->LoadBlob(EndBlob(203));
    EXPECT_EQ(Drain().LoadedBits(), std::vector<uint32_t>{0x400000});
    hub->changes.clear();
    defaults->LoadBlob(MakeBlob(203, 0, 4, Records({{1, 7, {}}})));
    EXPECT_TRUE(defaults->GetLumDefaultsInfo(4)->GetBlob());
    TRef<VLumDefaultsInfo*> held = defaults->GetLumDefaultsInfo(4);
    defaults->LoadBlob(MakeBlob(203, 0, 4, {}));
    EXPECT_FALSE(defaults->GetBlob(4));
    EXPECT_TRUE(held->GetBlob()) << "a view keeps its blob alive";
    EXPECT_TRUE(hub->changes.empty());
}

} // namespace
