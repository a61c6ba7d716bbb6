#include "showdata/VBlobFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "foundation/VEventUtil.h"
#include "foundation/VMsg.h"
#include "showdata/BlobFileFixture.h"
#include "showdata/LogCapture.h"

namespace {

using Entry = VBlobFile::TableEntry;

class BlobFileTest : public BlobFileFixture {};

Bytes Header(uint8_t clean, uint32_t count) {
    Bytes b = {clean, 1, 1, 1};
    PutU32(b, 4, count);
    return b;
}

void PutEntry(Bytes& b, int i, Entry e) {
    PutU32(b, 8 + 8 * i, e.offset);
    PutU32(b, 12 + 8 * i, e.length);
}

Entry EntryAt(const Bytes& b, size_t at) {
    return {U32At(b, at), U32At(b, at + 4)};
}

Bytes Padded(Bytes record) {
    record.resize((record.size() + 7) & ~size_t(7), 0);
    return record;
}

TEST_F(BlobFileTest, ANewFileHoldsItsHeaderAndAnEmptyTable) {
    VBlobFile f(Spec(), 3, true);
    EXPECT_TRUE(f.OpenOK());
    EXPECT_EQ(f.GetBlobCount(), 3);
    Bytes expected = Header(1, 3);
    expected.resize(8 + 4 * 8, 0);
    EXPECT_EQ(FileBytes(), expected);
    EXPECT_EQ(f.ReadBlob(2), nullptr);
    EXPECT_EQ(f.GetError(), 0) << "an empty slot is no error";
}

TEST_F(BlobFileTest, ARecordIsStoredPaddedToEightBytesAsOtherReadersExpect) {
    Bytes record = MakeRecord(199, 0, 1, 6, 1);
    ASSERT_EQ(record.size(), 30u);
    {
        VBlobFile f(Spec(), 2, true);
        EXPECT_EQ(f.WriteBlob(1, record.data(), 30), 0);
        EXPECT_EQ(f.GetBlobSize(1), 32);
        EXPECT_EQ(StoredArea(f, 1), Padded(record));
        f.CloseFile();
    }
    Bytes expected = Header(1, 2);
    expected.resize(32, 0);
    PutEntry(expected, 1, {32, 32});
    Bytes area = Padded(record);
    expected.insert(expected.end(), area.begin(), area.end());
    EXPECT_EQ(FileBytes(), expected);
}

TEST_F(BlobFileTest, ReadingIntoABufferReportsWhetherTheWholeAreaFitted) {
    Bytes record = MakeRecord(199, 0, 1, 6, 2);
    VBlobFile f(Spec(), 2, true);
    ASSERT_EQ(f.WriteBlob(1, record.data(), 30), 0);
    struct Case {
        int slot;
        int capacity;
        bool zeroFill;
        bool whole;
        int capacityAfter;
        size_t bytesRead;
    };
    const Case cases[] = {
        {1, 40, true, true, 32, 32},  {1, 40, false, true, 32, 32}, {1, 32, true, true, 32, 32},
        {1, 10, true, false, 10, 10}, {2, 16, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes buffer(48, 0xEE);
        int capacity = c.capacity;
        EXPECT_EQ(f.ReadBlob(c.slot, buffer.data(), capacity, c.zeroFill), c.whole) << c.capacity;
        EXPECT_EQ(capacity, c.capacityAfter) << c.capacity;
        Bytes area = Padded(record);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.bytesRead, area.begin())) << c.capacity;
        uint8_t rest = c.zeroFill ? 0 : 0xEE;
        for (int i = static_cast<int>(c.bytesRead); i < c.capacity; ++i)
            ASSERT_EQ(buffer[i], rest) << c.capacity;
        EXPECT_EQ(buffer[c.capacity], 0xEE) << "wrote past the capacity";
    }
}

TEST_F(BlobFileTest, RewritesGoToAFreeAreaAndGiveTheOldOneBack) {
    OpenBlobFile f(Spec(), 2, true);
    Bytes a = MakeRecord(199, 0, 1, 6, 1), b = MakeRecord(199, 0, 1, 4, 2), c = MakeRecord(199, 0, 1, 8, 3),
          d = MakeRecord(199, 0, 1, 16, 4);
    ASSERT_EQ(f.WriteBlob(1, a.data(), int(a.size())), 0);
    EXPECT_EQ(f.GetTableEntry(1), (Entry{32, 32}));

    // Same padded length: the new record goes behind, the old area onto a
    // new 512-byte free list at the end of the file.
    ASSERT_EQ(f.WriteBlob(1, b.data(), int(b.size())), 0);
    EXPECT_EQ(f.GetTableEntry(1), (Entry{64, 32}));
    EXPECT_EQ(f.GetTableEntry(0), (Entry{96, 512}));
    EXPECT_EQ(f.GetFreeList()[0], (Entry{32, 32}));
    EXPECT_EQ(FileBytes().size(), 608u);
    EXPECT_EQ(RecordIn(StoredArea(f, 1)), b);

    // The freed area fits exactly and is taken again; the file does not grow.
    ASSERT_EQ(f.WriteBlob(1, c.data(), int(c.size())), 0);
    EXPECT_EQ(f.GetTableEntry(1), (Entry{32, 32}));
    EXPECT_EQ(f.GetFreeList()[0], (Entry{64, 32}));
    EXPECT_EQ(FileBytes().size(), 608u);

    // Longer: placed at the end; the area given back joins its free neighbour.
    ASSERT_EQ(f.WriteBlob(1, d.data(), int(d.size())), 0);
    EXPECT_EQ(f.GetTableEntry(1), (Entry{608, 40}));
    EXPECT_EQ(f.GetFreeList()[0], (Entry{32, 64}));
    EXPECT_EQ(RecordIn(StoredArea(f, 1)), d);
    f.CloseFile();

    Bytes file = FileBytes();
    EXPECT_EQ(EntryAt(file, 96), (Entry{32, 64})) << "a clean close writes the free list back";
    EXPECT_EQ(file[0], 1);
}

TEST_F(BlobFileTest, ErasingEmptiesTheSlotAndFreesItsArea) {
    OpenBlobFile f(Spec(), 3, true);
    Bytes a = MakeRecord(199, 0, 2, 6, 1);
    ASSERT_EQ(f.WriteBlob(2, a.data(), int(a.size())), 0);
    ASSERT_EQ(f.WriteBlob(2, a.data(), 0), 0);
    EXPECT_EQ(f.GetTableEntry(2), (Entry{}));
    EXPECT_EQ(f.GetBlobSize(2), 0);
    EXPECT_EQ(f.ReadBlob(2), nullptr);
    EXPECT_EQ(f.GetFreeList()[0], (Entry{40, 32}));
    EXPECT_EQ(f.WriteBlob(3, a.data(), 0), 0) << "erasing an empty slot does nothing";
}

// Free areas are set up at offsets far behind the file; the allocator only
// works on the list here.
struct FitCase {
    const char* what;
    std::vector<Entry> areas;
    uint32_t request;
    uint32_t expected; // 0: the end of the file
    std::vector<Entry> after;
};

TEST_F(BlobFileTest, BestFitTakesAnExactAreaWholeOrCutsTheSmallestSurplus) {
    const std::vector<FitCase> cases = {
        {"exact fit taken whole", {{1000, 48}, {2000, 40}}, 40, 2000, {{1000, 48}, {0, 40}}},
        {"smallest surplus cut from the front", {{1000, 48}, {2000, 40}}, 24, 2000, {{1000, 48}, {2024, 16}}},
        {"equal surplus: the earlier one", {{1000, 48}, {2000, 48}}, 40, 1000, {{1040, 8}, {2000, 48}}},
        {"first exact fit wins",
         {{1000, 48}, {2000, 40}, {3000, 40}},
         40,
         2000,
         {{1000, 48}, {0, 40}, {3000, 40}}},
        {"nothing fits: the end of the file", {{1000, 16}}, 40, 0, {{1000, 16}}},
    };
    int n = 0;
    for (const FitCase& c : cases) {
        std::string name = "fit" + std::to_string(n++);
        OpenBlobFile f(Spec(name), 1, true);
        for (const Entry& e : c.areas) f.NewFreeSpot(e);
        EXPECT_EQ(f.GetTableEntry(0), (Entry{24, 512})) << c.what << ": the first area freed makes the list";
        int64_t end = static_cast<int64_t>(FileBytes(name).size());
        uint32_t at = f.GetFreeSpot(c.request);
        EXPECT_EQ(at, c.expected ? c.expected : end) << c.what;
        for (size_t i = 0; i < c.after.size(); ++i) {
            Entry e = f.GetFreeList()[i];
            if (c.after[i].offset == 0) {
                EXPECT_EQ(e.offset, 0u) << c.what << " entry " << i;
            } else {
                EXPECT_EQ(e, c.after[i]) << c.what << " entry " << i;
            }
        }
        if (!c.expected) {
            EXPECT_EQ(FileBytes(name).size(), end + c.request) << c.what;
        }
    }
}

struct MergeCase {
    const char* what;
    Entry freed;
    std::vector<Entry> after;
};

TEST_F(BlobFileTest, AFreedAreaJoinsTheFirstNeighbourFound) {
    const std::vector<MergeCase> cases = {
        {"touches free areas on both sides: joins only the first", {1016, 8}, {{1000, 24}, {1024, 8}}},
        {"ends where a free area begins", {992, 8}, {{992, 24}, {1024, 8}}},
        {"begins where a free area ends", {1032, 8}, {{1000, 16}, {1024, 16}}},
        {"touches nothing: the first unused entry", {2000, 8}, {{1000, 16}, {1024, 8}, {2000, 8}}},
    };
    int n = 0;
    for (const MergeCase& c : cases) {
        std::string name = "merge" + std::to_string(n++);
        OpenBlobFile f(Spec(name), 1, true);
        f.NewFreeSpot({1000, 16});
        f.NewFreeSpot({1024, 8});
        f.NewFreeSpot(c.freed);
        for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(f.GetFreeList()[i], c.after[i]) << c.what;
        EXPECT_EQ(f.GetFreeList()[c.after.size()].offset, 0u) << c.what;
    }
}

TEST_F(BlobFileTest, AFullFreeListMovesToANewPlaceOneStepLonger) {
    OpenBlobFile f(Spec(), 1, true);
    for (uint32_t k = 0; k < 64; ++k) f.NewFreeSpot({10000 + 100 * k, 8});
    EXPECT_EQ(f.GetTableEntry(0), (Entry{24, 512}));
    EXPECT_EQ(FileBytes().size(), 536u);

    f.NewFreeSpot({20000, 8});
    EXPECT_EQ(f.GetTableEntry(0), (Entry{536, 1024})) << "the old list's area is not given back";
    Bytes file = FileBytes();
    ASSERT_EQ(file.size(), 1560u);
    EXPECT_EQ(EntryAt(file, 8), (Entry{536, 1024})) << "the table entry is on disk at once";
    for (uint32_t k = 0; k < 64; ++k) EXPECT_EQ(EntryAt(file, 536 + 8 * k), (Entry{10000 + 100 * k, 8}));
    EXPECT_EQ(EntryAt(file, 536 + 8 * 64), (Entry{20000, 8}));
    for (uint32_t k = 65; k < 128; ++k) EXPECT_EQ(U32At(file, 536 + 8 * k), 0u);
}

TEST_F(BlobFileTest, IndexesOutsideTheSlotsAreRefusedWithTheirError) {
    gConsoleID = 9001;
    VBlobFile f(Spec(), 4, true);
    Bytes record = MakeRecord(199, 0, 5, 4, 1);
    for (int index : {0, -1, 5}) {
        LogCapture log;
        EXPECT_EQ(f.WriteBlob(index, record.data(), int(record.size())), 3) << index;
        EXPECT_EQ(f.GetError(), VBlobFile::kIndexErr) << index;
        EXPECT_TRUE(log.HasLine(std::string("Show File Write Error: 1099 C: 199") +
                                VEventUtil::Instance()->ClassToString(199) +
                                " SC: 0 i: 5 Len: 28 V: 1 CID: 9001 •••• Failed after 3tries"))
            << log.Text();
        EXPECT_EQ(f.ReadBlob(index), nullptr);
        EXPECT_EQ(f.GetError(), VBlobFile::kIndexErr);
        EXPECT_EQ(f.GetBlobSize(index), 0);
    }
}

TEST_F(BlobFileTest, AFileLeftOpenForWritingIsNotCleanAtTheNextOpen) {
    Bytes record = MakeRecord(199, 0, 1, 4, 1);
    {
        VBlobFile f(Spec(), 2, true);
        ASSERT_EQ(f.WriteBlob(1, record.data(), int(record.size())), 0);
        EXPECT_EQ(FileBytes()[0], 0) << "open for writing";
    } // no CloseFile: as after a crash
    EXPECT_EQ(FileBytes()[0], 0);
    {
        VBlobFile reader(Spec(), 2, false);
        EXPECT_EQ(reader.Sanity(199, 0, 2), VBlobFile::kNotClosedCleanly);
    }
    {
        VBlobFile next(Spec(), 2, true);
        EXPECT_FALSE(next.OpenOK());
        EXPECT_EQ(RecordIn(StoredArea(next, 1)), record);
    }
    VBlobFile again(Spec(), 2, true);
    EXPECT_TRUE(again.OpenOK()) << "the last object closed it cleanly";
    EXPECT_EQ(again.Sanity(199, 0, 2), 0u);
}

TEST_F(BlobFileTest, SanityFindsEachKindOfDamage) {
    {
        VBlobFile f(Spec(), 3, true);
        Bytes r1 = MakeRecord(199, 0, 1, 6, 1), r2 = MakeRecord(199, 0, 2, 12, 2);
        ASSERT_EQ(f.WriteBlob(1, r1.data(), int(r1.size())), 0);
        ASSERT_EQ(f.WriteBlob(2, r2.data(), int(r2.size())), 0);
        f.CloseFile();
    }
    const Bytes good = FileBytes();
    const Entry slot1 = EntryAt(good, 16), slot2 = EntryAt(good, 24);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
        uint32_t expectedCount;
        uint64_t result;
    };
    const std::vector<Case> cases = {
        {"sound", [](Bytes&) {}, 3, 0},
        {"another count expected", [](Bytes&) {}, 4, 0x400000},
        {"not closed cleanly", [](Bytes& b) { b[0] = 0; }, 3, 0x800000},
        {"shorter than its table", [](Bytes& b) { b.resize(30); }, 3, 0x8000000},
        {"shorter than its header", [](Bytes& b) { b.resize(5); }, 3, 0x10000000},
        {"nothing in it", [](Bytes& b) { b.clear(); }, 3, 0x20000000},
        {"a slot past the end",
         [&](Bytes& b) {
             PutEntry(b, 2, {slot2.offset, 4000});
         },
         3, 0x80000 + 1},
        {"a slot in the table",
         [&](Bytes& b) {
             PutEntry(b, 2, {16, slot2.length});
         },
         3, 0x40000 + 1},
        {"a record of another index",
         [&](Bytes& b) {
             Bytes r = MakeRecord(199, 0, 7, 6, 1);
             std::copy(r.begin(), r.end(), b.begin() + slot1.offset);
         },
         3, uint64_t(0x2000) << 32},
        {"a damaged payload", [&](Bytes& b) { b[slot2.offset + 30] ^= 0x10; }, 3,
         (uint64_t(0x800000) << 32) + 1},
        {"an area too small for a header",
         [&](Bytes& b) {
             PutEntry(b, 1, {slot1.offset, 16});
         },
         3, (uint64_t(0x80000000) << 32) + 1},
        {"two faults add up",
         [&](Bytes& b) {
             PutEntry(b, 1, {slot1.offset, 4000});
             PutEntry(b, 2, {8, 8});
         },
         3, 0x80000 + 0x40000 + 2},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.spoil(b);
        WriteFileBytes(b, "Case");
        VBlobFile f(Spec("Case"), 3, false);
        EXPECT_EQ(f.Sanity(199, 0, c.expectedCount), c.result) << c.what;
    }
}

TEST_F(BlobFileTest, DamagedTableEntriesAreRefusedAndNeverRead) {
    {
        VBlobFile f(Spec(), 3, true);
        Bytes r1 = MakeRecord(199, 0, 1, 6, 1), r2 = MakeRecord(199, 0, 2, 12, 2),
              r3 = MakeRecord(199, 0, 3, 2, 3);
        ASSERT_EQ(f.WriteBlob(1, r1.data(), int(r1.size())), 0);
        ASSERT_EQ(f.WriteBlob(2, r2.data(), int(r2.size())), 0);
        ASSERT_EQ(f.WriteBlob(3, r3.data(), int(r3.size())), 0);
        f.CloseFile();
    }
    const Bytes good = FileBytes();
    const Entry slot1 = EntryAt(good, 16), slot2 = EntryAt(good, 24);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
        std::vector<int> refused;
        int error;
    };
    const std::vector<Case> cases = {
        {"an area past the end",
         [&](Bytes& b) {
             PutEntry(b, 2, {slot2.offset, 1u << 30});
         },
         {2},
         VBlobFile::kPastEndErr},
        {"an offset far past the end",
         [&](Bytes& b) {
             PutEntry(b, 2, {0xFFFFFFF8u, 64});
         },
         {2},
         VBlobFile::kPastEndErr},
        {"an area in the table",
         [&](Bytes& b) {
             PutEntry(b, 2, {8, 32});
         },
         {2},
         VBlobFile::kBadPositionErr},
        {"two areas overlap",
         [&](Bytes& b) {
             PutEntry(b, 2, {slot1.offset + 8, slot2.length});
         },
         {1, 2},
         VBlobFile::kBadPositionErr},
        {"a record longer than its area",
         [&](Bytes& b) { PutU32(b, slot1.offset + 20, 4000); },
         {1},
         VBlobFile::kPastEndErr},
        {"a record shorter than a header",
         [&](Bytes& b) { PutU32(b, slot1.offset + 20, 12); },
         {1},
         VBlobFile::kPastEndErr},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.spoil(b);
        WriteFileBytes(b, "Case");
        LogCapture log;
        VBlobFile f(Spec("Case"), 3, false);
        for (int slot = 1; slot <= 3; ++slot) {
            bool refused = std::find(c.refused.begin(), c.refused.end(), slot) != c.refused.end();
            void* p = f.ReadBlob(slot);
            EXPECT_EQ(p == nullptr, refused) << c.what << " slot " << slot;
            std::free(p);
            if (refused) {
                EXPECT_EQ(f.GetError(), c.error) << c.what << " slot " << slot;
            }
        }
        if (c.error == VBlobFile::kBadPositionErr || c.refused != std::vector<int>{1}) {
            EXPECT_TRUE(log.Contains("damaged table entries refused")) << c.what << "\n" << log.Text();
        }
    }
}

TEST_F(BlobFileTest, ACountTheFileCannotHoldIsRefusedBeforeAnythingIsAllocated) {
    Bytes b = Header(1, 0xFFFFFFFF);
    b.resize(64, 0);
    WriteFileBytes(b);
    LogCapture log;
    VBlobFile f(Spec(), 2, false);
    EXPECT_EQ(f.GetBlobCount(), INT32_MAX);
    EXPECT_EQ(f.ReadBlob(1), nullptr);
    EXPECT_EQ(f.GetError(), VBlobFile::kPastEndErr);
    EXPECT_TRUE(log.Contains("do not hold the table")) << log.Text();
    EXPECT_EQ(f.Sanity(199, 0, 2), VBlobFile::kCountDiffers | VBlobFile::kShorterThanTable);
}

// Slots 1 to 3 of 32 bytes each, slot 3 erased again, so that its area is
// the one free area.
Bytes FileWithOneFreeArea(BlobFileFixture& fx, Entry& freed) {
    OpenBlobFile f(fx.Spec(), 4, true);
    for (uint32_t i = 1; i <= 3; ++i) {
        Bytes r = MakeRecord(199, 0, i, 6, i);
        EXPECT_EQ(f.WriteBlob(int(i), r.data(), int(r.size())), 0);
    }
    freed = f.GetTableEntry(3);
    EXPECT_EQ(f.WriteBlob(3, nullptr, 0), 0);
    f.CloseFile();
    return fx.FileBytes();
}

TEST_F(BlobFileTest, AFreeListThatClashesWithTheTableIsRebuiltBeforeUse) {
    Entry freed;
    Bytes b = FileWithOneFreeArea(*this, freed);
    PutEntry(b, 2, freed); // slot 2 now names the area the free list holds
    WriteFileBytes(b);

    LogCapture log;
    OpenBlobFile f(Spec(), 4, true);
    Bytes r4 = MakeRecord(199, 0, 4, 6, 4);
    ASSERT_EQ(f.WriteBlob(4, r4.data(), int(r4.size())), 0);
    EXPECT_NE(f.GetTableEntry(4).offset, freed.offset) << "an area in use is not handed out";
    EXPECT_EQ(RecordIn(StoredArea(f, 2)), MakeRecord(199, 0, 3, 6, 3)) << "what slot 2 names stays as it was";
    EXPECT_TRUE(log.Contains("free list rebuilt because it did not match the table")) << log.Text();
}

TEST_F(BlobFileTest, WritesIntoADamagedFileStayClearOfRefusedAreas) {
    Entry freed;
    Bytes b = FileWithOneFreeArea(*this, freed);
    PutEntry(b, 1, freed);
    PutEntry(b, 2, {freed.offset - 8, freed.length}); // slots 1 and 2 overlap each other and the free area
    WriteFileBytes(b);

    OpenBlobFile f(Spec(), 4, true);
    Bytes r4 = MakeRecord(199, 0, 4, 6, 4);
    ASSERT_EQ(f.WriteBlob(4, r4.data(), int(r4.size())), 0);
    Entry e4 = f.GetTableEntry(4);
    EXPECT_TRUE(e4.offset >= freed.offset + freed.length || e4.offset + e4.length <= freed.offset - 8)
        << "never inside what the refused slots claim";
    EXPECT_EQ(f.ReadBlob(1), nullptr);
    EXPECT_EQ(f.ReadBlob(2), nullptr);
    EXPECT_EQ(f.GetError(), VBlobFile::kBadPositionErr);

    Bytes r1 = MakeRecord(199, 0, 1, 6, 11);
    ASSERT_EQ(f.WriteBlob(1, r1.data(), int(r1.size())), 0) << "a refused slot can be written anew";
    EXPECT_EQ(RecordIn(StoredArea(f, 1)), r1);
    EXPECT_EQ(RecordIn(StoredArea(f, 4)), r4);
}

TEST_F(BlobFileTest, AnEntryPastTheEndIsDroppedAtTheNextCleanClose) {
    Entry freed;
    Bytes b = FileWithOneFreeArea(*this, freed);
    Entry slot2 = EntryAt(b, 24);
    PutEntry(b, 2, {slot2.offset, 1u << 20});
    WriteFileBytes(b);
    {
        OpenBlobFile f(Spec(), 4, true);
        EXPECT_EQ(f.ReadBlob(2), nullptr);
        EXPECT_EQ(f.GetError(), VBlobFile::kPastEndErr);
        EXPECT_EQ(RecordIn(StoredArea(f, 1)), MakeRecord(199, 0, 1, 6, 1)) << "its neighbours are untouched";
        Bytes r3 = MakeRecord(199, 0, 3, 6, 33);
        ASSERT_EQ(f.WriteBlob(3, r3.data(), int(r3.size())), 0);
        f.CloseFile();
    }
    VBlobFile reader(Spec(), 4, false);
    EXPECT_EQ(reader.ReadBlob(2), nullptr);
    EXPECT_EQ(reader.GetError(), 0) << "now simply empty";
    EXPECT_EQ(reader.Sanity(199, 0, 4), 0u);
}

TEST_F(BlobFileTest, AFileOfTheSameLayoutFromElsewhereIsReadAndItsFreeListUsed) {
    // Laid out by hand: a 512-byte free list right behind the table with one
    // 40-byte area, records placed with a gap between them.
    Bytes r1 = MakeRecord(126, 0, 1, 8, 5), r2 = MakeRecord(126, 0, 2, 14, 6);
    Bytes b = Header(1, 2);
    b.resize(680, 0);
    PutEntry(b, 0, {32, 512});
    PutEntry(b, 1, {544, 32});
    PutEntry(b, 2, {640, 40});
    PutU32(b, 32, 600);
    PutU32(b, 36, 40);
    std::copy(r1.begin(), r1.end(), b.begin() + 544);
    std::copy(r2.begin(), r2.end(), b.begin() + 640);
    WriteFileBytes(b);

    OpenBlobFile f(Spec(), 2, true);
    EXPECT_TRUE(f.OpenOK());
    EXPECT_EQ(RecordIn(StoredArea(f, 1)), r1);
    EXPECT_EQ(RecordIn(StoredArea(f, 2)), r2);
    Bytes bigger = MakeRecord(126, 0, 1, 16, 7);
    ASSERT_EQ(f.WriteBlob(1, bigger.data(), int(bigger.size())), 0);
    EXPECT_EQ(f.GetTableEntry(1), (Entry{600, 40})) << "the stored free area is used";
    EXPECT_EQ(RecordIn(StoredArea(f, 1)), bigger);
    f.CloseFile();
    VBlobFile reader(Spec(), 2, false);
    EXPECT_EQ(reader.Sanity(126, 0, 2), 0u);
}

// After a crash the free list on disk is older than the table: it may name
// areas that records have taken since. Those must not be handed out again.
TEST_F(BlobFileTest, AStaleFreeListAfterACrashIsRebuiltFromTheTable) {
    Bytes r1 = MakeRecord(199, 0, 1, 6, 1), r2 = MakeRecord(199, 0, 2, 6, 2),
          r3 = MakeRecord(199, 0, 3, 6, 3), r4 = MakeRecord(199, 0, 4, 6, 4);
    {
        VBlobFile f(Spec(), 4, true);
        ASSERT_EQ(f.WriteBlob(1, r1.data(), int(r1.size())), 0);
        ASSERT_EQ(f.WriteBlob(2, r2.data(), int(r2.size())), 0);
        ASSERT_EQ(f.WriteBlob(3, r3.data(), int(r3.size())), 0);
        ASSERT_EQ(f.WriteBlob(2, r2.data(), 0), 0); // slot 2's area goes onto the free list
        f.CloseFile();
    }
    Entry freed;
    {
        OpenBlobFile f(Spec(), 4, true);
        freed = f.GetFreeList()[0];
        ASSERT_EQ(f.WriteBlob(4, r4.data(), int(r4.size())), 0);
        ASSERT_EQ(f.GetTableEntry(4), freed) << "slot 4 takes the freed area";
    } // crash: the list on disk still names that area as free
    ASSERT_EQ(EntryAt(FileBytes(), U32At(FileBytes(), 8)), freed);

    LogCapture log;
    OpenBlobFile f(Spec(), 4, true);
    EXPECT_FALSE(f.OpenOK());
    Bytes file = FileBytes();
    EXPECT_EQ(file[0], 1);
    EXPECT_EQ(EntryAt(file, U32At(file, 8)).offset, 0u)
        << "the rebuilt list is on disk before the file reads clean";
    Bytes again = MakeRecord(199, 0, 2, 6, 9);
    ASSERT_EQ(f.WriteBlob(2, again.data(), int(again.size())), 0);
    EXPECT_NE(f.GetTableEntry(2).offset, freed.offset);
    EXPECT_EQ(RecordIn(StoredArea(f, 4)), r4);
    EXPECT_EQ(RecordIn(StoredArea(f, 2)), again);
    EXPECT_TRUE(log.Contains("free list rebuilt after an unclean close")) << log.Text();
}

// A model of what each slot should hold, checked after every reopen.
struct Model {
    std::map<int, Bytes> slots;
    void Check(VBlobFile& f, int count, const char* when) {
        for (int i = 1; i <= count; ++i) {
            auto it = slots.find(i);
            Bytes got = RecordIn(StoredArea(f, i));
            if (it == slots.end()) {
                ASSERT_TRUE(got.empty()) << when << " slot " << i;
            } else {
                ASSERT_EQ(got, it->second) << when << " slot " << i;
            }
        }
    }
};

// No two stored areas overlap, none lies in the table or past the end.
void CheckLayout(const Bytes& file, int count) {
    uint64_t end = 8 + (uint64_t(count) + 1) * 8;
    std::vector<std::pair<uint64_t, uint64_t>> areas;
    for (int i = 0; i <= count; ++i) {
        Entry e = EntryAt(file, 8 + 8 * i);
        if (e.offset == 0 || e.length == 0) continue;
        ASSERT_GE(e.offset, end) << "slot " << i;
        ASSERT_LE(uint64_t(e.offset) + e.length, file.size()) << "slot " << i;
        areas.push_back({e.offset, uint64_t(e.offset) + e.length});
    }
    std::sort(areas.begin(), areas.end());
    for (size_t k = 1; k < areas.size(); ++k) ASSERT_LE(areas[k - 1].second, areas[k].first);
}

TEST_F(BlobFileTest, RandomWritesRewritesErasesAndReopensReadBackAndEndSound) {
    constexpr int kCount = 24;
    std::mt19937 rng(20240607);
    Model model;
    auto f = std::make_unique<VBlobFile>(Spec(), kCount, true);
    for (int step = 0; step < 1500; ++step) {
        int op = static_cast<int>(rng() % 100);
        int slot = 1 + static_cast<int>(rng() % kCount);
        if (op < 60) {
            // Mostly small records, now and then one far longer than a free-list step.
            uint32_t payload = rng() % 10 == 0 ? 600 + rng() % 3000 : rng() % 120;
            Bytes r = MakeRecord(137, 0, static_cast<uint32_t>(slot), payload, static_cast<uint32_t>(step));
            ASSERT_EQ(f->WriteBlob(slot, r.data(), int(r.size())), 0) << step;
            model.slots[slot] = r;
        } else if (op < 80) {
            ASSERT_EQ(f->WriteBlob(slot, nullptr, 0), 0) << step;
            model.slots.erase(slot);
        } else if (op < 88) {
            f->CloseFile();
            f = std::make_unique<VBlobFile>(Spec(), kCount, true);
            ASSERT_TRUE(f->OpenOK()) << step;
            model.Check(*f, kCount, "after a clean close");
        } else if (op < 94) {
            f.reset(); // left open, as after a crash
            f = std::make_unique<VBlobFile>(Spec(), kCount, true);
            model.Check(*f, kCount, "after an unclean close");
        } else {
            model.Check(*f, kCount, "while open");
        }
        if (step % 100 == 0) CheckLayout(FileBytes(), kCount);
    }
    f->CloseFile();
    CheckLayout(FileBytes(), kCount);
    VBlobFile reader(Spec(), kCount, false);
    model.Check(reader, kCount, "at the end");
    EXPECT_EQ(reader.Sanity(137, 0, kCount), 0u);
}

} // namespace
